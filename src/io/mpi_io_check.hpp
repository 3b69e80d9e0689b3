#pragma once
// One check for the return codes of MPI-IO calls made by all ranks of a communicator together:
// the ranks agree on failure (one logical-or reduction that every rank reaches) and all stop
// with the caller's message, so no rank is left waiting in a later collective.
#include <mpi.h>

#include <string>
#include <string_view>

#include "comm/comm.hpp"

namespace vork {

/// True when `rc` is MPI_SUCCESS and, when `status` is given, it counts `expected` items
/// of `type`. Local.
bool mpi_io_ok(int rc, const MPI_Status* status = nullptr, MPI_Datatype type = MPI_DATATYPE_NULL,
               int expected = 0);

/// Collective over `comm`: stops on every rank with `msg` when the call failed on any rank.
void mpi_io_check(int rc, std::string_view msg, MPI_Comm comm = vork_comm);
/// As above, also requiring the transfer of `expected` items of `type` (`MPI_Get_count`).
void mpi_io_check(int rc, const MPI_Status& status, MPI_Datatype type, int expected,
                  std::string_view msg, MPI_Comm comm = vork_comm);
/// Collective over `comm`: stops on every rank with `msg` when `ok` is false on any rank.
void mpi_io_agree(bool ok, std::string_view msg, MPI_Comm comm = vork_comm);
/// Collective over `comm`, before a file is opened for a collective read: stops on every rank
/// with `msg` and the reason when `name` is a directory (rank 0 looks). MPI-IO opens a
/// directory, and its first collective read then fails on some ranks only.
void mpi_io_agree_not_directory(const std::string& name, std::string_view msg,
                                MPI_Comm comm = vork_comm);
/// The same, and when rank 0 does not find `name` the stop says so and where it looked: `msg`,
/// ": File does not exist", then ": " and the file's absolute path unless `name` is that, and
/// case_folder_note (a relative name beside a case file in another folder).
void mpi_io_agree_readable(const std::string& name, std::string_view msg,
                           MPI_Comm comm = vork_comm);

/// The temporary name under which `final_name` is written: the same directory, the file name
/// with a leading "." and the suffix ".tmp".
std::string staged_name(const std::string& final_name);
/// True for a file name (without directory) of that form: "." + name + ".tmp".
bool is_staged_name(std::string_view file_name);
/// Rank 0 removes every regular file of `directory` (the working directory when empty) whose
/// name is a temporary name and that was last written before this process began (left by a
/// write that was stopped, not one of another run going on), and logs their count; the other
/// ranks do nothing. Local.
void remove_staged_leftovers(const std::string& directory);

/// What stands at `name` where a write would make a regular file, as its message names it ("a
/// folder", "a fifo", "a socket", "a block device", "a character device", "a file that is not
/// a regular file"); empty when nothing does, or a regular file or a link to one (a write
/// replaces or appends to it). Local.
std::string place_taken_by(const std::string& name);
/// Why this process cannot make or replace files in the folder `folder` (one that exists), as
/// an errno (access with W_OK | X_OK: EACCES, EROFS, ...); 0 when it can. Local.
int folder_write_error(const std::string& folder);
/// Removes the file `name` unless a folder stands there (std::filesystem::remove would take an
/// empty one): a write that stops removes what it made, never a folder of the user's. Returns
/// whether a file went. Local.
bool remove_file(const std::string& name);

/// The output directory named by `given` (trailing blanks removed): "" for the working
/// directory, else the name ending in "/", which rank 0 creates with its parents when it does
/// not exist. Nothing is made before the whole name is judged: one that is too long for a file
/// name in it (FILE_NAME_LEN and path_too_long), one whose nearest existing folder this
/// process may not write into, and one that cannot be made stop every rank: "Could not create
/// the output directory <given>" and the reason, an existing one that cannot be written into
/// "Could not write into the output directory <given>" and the reason, under the context line
/// of the key that names it, case.output_directory. Collective over vork_comm.
std::string make_output_directory(std::string_view given);

/// A file written by the ranks of `comm` together under its temporary name and renamed over
/// its final name only when complete, so a stop during the write (a killed rank, a full disk)
/// never leaves a partial file under the final name, nor replaces the previous one. The checks
/// are those above, the message followed by the system's reason of the failing call (the same
/// on every rank); a stop while it is written (its own failure, or any other) removes the
/// temporary file of every staged file being written before the process ends. The object
/// removes it too when it goes out of scope without `commit`.
class staged_file_t {
 public:
  explicit staged_file_t(std::string final_name, MPI_Comm comm = vork_comm);
  staged_file_t(const staged_file_t&) = delete;
  staged_file_t& operator=(const staged_file_t&) = delete;
  ~staged_file_t();

  const std::string& name() const { return final_; }  // for messages
  const std::string& tmp_name() const { return tmp_; }  // to open and write
  /// Collective: as mpi_io_agree, the temporary file removed first on a failure.
  void agree(bool ok, int err, std::string_view msg);
  void check(int rc, std::string_view msg);
  void check(int rc, const MPI_Status& status, MPI_Datatype type, int expected,
             std::string_view msg);
  /// Collective, after every rank closed the file: rank 0 renames it over the final name after
  /// a barrier; a failure stops every rank with `msg` and the reason.
  void commit(std::string_view msg);
  /// Removes the temporary file of every staged file not yet committed (rank 0 of each). What
  /// a stop does first. Local.
  static void discard_all();

 private:
  void discard();

  std::string final_, tmp_;
  MPI_Comm comm_;
  bool root_ = false;
  bool done_ = false;
};

}  // namespace vork
