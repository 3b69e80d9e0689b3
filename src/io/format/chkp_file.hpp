#pragma once
// Checkpoint files (suffix "chkp"): what a restart needs, as the checkpoint record registers
// it. A 24-byte header (int32 glb_nelv, gdim, lx, content word; real64 time) is followed
// without gaps by the sections of the registered groups in a fixed order, all real64 in native
// byte order:
//   u, v, w, p                                  always
//   lags of ulag, vlag, wlag                    bit 1
//   s                                           bit 2
//   tlag (10), dtlag (10)                       bit 4   (global: stored once)
//   abx1, abx2, aby1, aby2, abz1, abz2          bit 8
//   lags of slag, abs1, abs2                    bit 16
//   ale_x, ale_y, ale_z, ale_wx, ale_wy, ale_wz, lags of ale_wx_lag, ale_wy_lag, ale_wz_lag,
//   ale_blag, ale_blaglag; then the global ale_pivot_pos, ale_pivot_basis, ale_body_pos,
//   ale_body_basis                              bit 32
// A distributed section holds lx^gdim values per element in global element order, so the file
// does not depend on the number of ranks. Lag counts and the sizes of the per-body arrays are
// not stored: reader and writer take them from their records.
//
// All ranks of vork_comm write and read one file together with collective MPI-IO, one call per
// section, straight from and into the registered arrays when the orders agree. Every MPI-IO
// result is checked and agreed over the ranks; the reader checks the file's size against what
// its header and the record announce, and the time against its time lags, before it reads a
// section.
#include <mpi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "global_interpolation/global_interpolation.hpp"
#include "io/generic_file.hpp"
#include "sem/interpolation.hpp"

namespace vork {

class chkp_t;
class space_t;

/// Bits of the content word.
inline constexpr int32_t CHKP_VELOCITY_LAGS = 1;
inline constexpr int32_t CHKP_SCALAR = 2;
inline constexpr int32_t CHKP_TIME_LAGS = 4;
inline constexpr int32_t CHKP_VELOCITY_TERMS = 8;
inline constexpr int32_t CHKP_SCALAR_LAGS = 16;
inline constexpr int32_t CHKP_ALE = 32;

/// Why a restart cannot use a checkpoint: the message of its stop and the context line the
/// message comes under ("" for none).
struct chkp_fault_t {
  std::string context;
  std::string message;
};

class chkp_file_t : public generic_file_t {
 public:
  chkp_file_t() = default;
  /// Copies the name, numbering and reader pointers; the interpolators are not copied.
  chkp_file_t(const chkp_file_t& other);
  chkp_file_t& operator=(const chkp_file_t&) = delete;

  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<chkp_file_t>(*this);
  }
  /// The name the next write uses, without changing the counter: the unnumbered name with the
  /// overwrite flag, else the counter + 1 (the start counter while it is -1) before the suffix.
  std::string get_next_output_fname() const override;
  /// The checkpoint and its companion state file, each also under its temporary name.
  std::vector<std::string> get_next_output_fnames() const override;
  /// Fills the chkp_t `data` from the file of `get_fname`: every registered array the file
  /// holds, the time, and previous_space (the file's space). A time that is not finite or
  /// does not follow from the file's newest time lag and step, or step sizes that are not
  /// finite, zero or against the direction of time, stop every rank with "Checkpoint <name>
  /// holds an invalid time" before any value is replaced. Values of another order are
  /// interpolated element by element. With the record's previous_mesh loaded the file belongs
  /// to that mesh (distributed as when written): the case's points are found in it, within
  /// mesh2mesh_tol, and every section is evaluated there; a point not found there stops the
  /// read on every rank. Collective over vork_comm.
  void read(data_ref_t data) override;
  /// What read checks of the file before it opens it, for a caller that reads it later: the
  /// file of get_fname is there and is no directory, else every rank stops as read would.
  /// Collective over vork_comm.
  void check_readable() const;
  /// What read would stop on before it replaces any value of the record `c`, which holds the
  /// case's arrays: a file that cannot be opened or is shorter than its 24-byte header, a
  /// header that does not match the case (element count, with `compare_mesh` only: not while
  /// the record's previous mesh is still to be loaded; dimension; groups), a size that is not
  /// the one its header and the record lay out, an invalid time. Never stops: the fault, or no
  /// value (also for a record without the fluid's fields, which read refuses). The file of
  /// get_fname must be a file (check_readable). Collective over vork_comm.
  std::optional<chkp_fault_t> fault(const chkp_t& c, bool compare_mesh = true) const;
  /// Writes the chkp_t `data` with header time t (0.0 when absent); numbered unless the
  /// overwrite flag is set. A record of a case (its step count set) gets its companion file
  /// first (io/chkp_state). Stops with "Invalid data" for any other type and "Checkpoint not
  /// initialized" without u, v, w and p. Collective over vork_comm.
  void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
  void set_overwrite(bool overwrite) override { overwrite_ = overwrite; }
  /// Reads this rank's block of one distributed section of `nel` source elements at
  /// `byte_offset` into x (a field's values or a registered array), interpolated to sim_Xh
  /// when the file's order differs, or evaluated at the case's points onto another mesh (a
  /// `per_element` term from the old element overlapping each point's new element). Collective.
  void read_field(MPI_File fh, MPI_Offset byte_offset, double* x, int32_t nel,
                  bool per_element = false);

  space_t* chkp_Xh = nullptr;  // the space of the file's values (the record's previous_space)
  space_t* sim_Xh = nullptr;   // the space of the case's velocity
  interpolator_t space_interp;
  global_interpolation_t global_interp;  // set up only while reading onto another mesh
  bool mesh2mesh = false;

 private:
  // Onto another mesh, for the terms computed element by element: each point's owner found
  // inside the point's own element, used at the points it holds (from_element_).
  global_interpolation_t element_interp_;
  std::vector<char> from_element_;
  std::vector<double> element_values_;
  std::vector<double> read_array_;  // one section's values of another order; only during read
  std::string read_msg_;            // the read failure message of the file being read
};

/// The collective transfers (MPI_File_write_all, write_at_all, read_all, read_at_all) that
/// checkpoint writes and reads of this process have made; tests read it to see one call per
/// section.
extern int64_t chkp_file_transfer_calls;

}  // namespace vork
