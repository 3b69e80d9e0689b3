#include "io/mpi_io_check.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "comm/job_agreement.hpp"
#include "common/log.hpp"
#include "common/name_text.hpp"
#include "common/utils_error.hpp"
#include "io/generic_file.hpp"
#include "io/start_files.hpp"

namespace vork {

namespace {

// The system's reason of a failed MPI-IO call: the error class where it names one, else the
// errno the call left behind. 0 when none is known.
int reason_of(int rc, int err) {
  if (rc == MPI_SUCCESS) return err;
  int cls = MPI_ERR_OTHER;
  MPI_Error_class(rc, &cls);
  if (cls == MPI_ERR_NO_SPACE) return ENOSPC;
  if (cls == MPI_ERR_QUOTA) return EDQUOT;
  if (cls == MPI_ERR_ACCESS) return EACCES;
  if (cls == MPI_ERR_NO_SUCH_FILE) return ENOENT;
  if (cls == MPI_ERR_READ_ONLY) return EROFS;
  if (cls == MPI_ERR_FILE_EXISTS) return EEXIST;
  return err;
}

}  // namespace

bool mpi_io_ok(int rc, const MPI_Status* status, MPI_Datatype type, int expected) {
  if (rc != MPI_SUCCESS) return false;
  if (status == nullptr) return true;
  int count = 0;
  if (MPI_Get_count(status, type, &count) != MPI_SUCCESS) return false;
  return count == expected;
}

void mpi_io_agree(bool ok, std::string_view msg, MPI_Comm comm) {
  int failed = ok ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_LOR, comm);
  if (failed != 0) vork_error(msg);
}

namespace {
// What rank 0 finds at `name`, on every rank of `comm`: 0 anything else, 1 a directory, 2
// nothing (looked for only when `missing` is asked).
int rank0_file_state(const std::string& name, bool missing, MPI_Comm comm) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  int state = 0;
  if (rank == 0) {
    std::error_code ec;
    state = std::filesystem::is_directory(name, ec)              ? 1
            : missing && !std::filesystem::exists(name, ec) && !ec ? 2
                                                                  : 0;
  }
  MPI_Bcast(&state, 1, MPI_INT, 0, comm);
  return state;
}
}  // namespace

void mpi_io_agree_not_directory(const std::string& name, std::string_view msg, MPI_Comm comm) {
  if (rank0_file_state(name, false, comm) == 1) vork_error(with_reason(msg, EISDIR));
}

void mpi_io_agree_readable(const std::string& name, std::string_view msg, MPI_Comm comm) {
  const int state = rank0_file_state(name, true, comm);
  if (state == 1) vork_error(with_reason(msg, EISDIR));
  if (state == 2) {
    std::error_code ec;
    const std::string where = std::filesystem::absolute(name, ec).lexically_normal().string();
    vork_error(std::string(msg) + ": File does not exist" +
               (ec || where == name ? std::string() : ": " + where) + case_folder_note(name));
  }
}

void mpi_io_check(int rc, std::string_view msg, MPI_Comm comm) {
  mpi_io_agree(mpi_io_ok(rc), msg, comm);
}

void mpi_io_check(int rc, const MPI_Status& status, MPI_Datatype type, int expected,
                  std::string_view msg, MPI_Comm comm) {
  mpi_io_agree(mpi_io_ok(rc, &status, type, expected), msg, comm);
}

// ---- Files under their final name only when complete ---------------------------------------

std::string staged_name(const std::string& final_name) {
  const std::filesystem::path p(final_name);
  const std::string tmp = std::string(".").append(p.filename().string()).append(".tmp");
  return p.has_parent_path() ? (p.parent_path() / tmp).string() : tmp;
}

bool is_staged_name(std::string_view file_name) {
  constexpr std::string_view suffix = ".tmp";
  return file_name.size() > 1 + suffix.size() && file_name.front() == '.' &&
         file_name.substr(file_name.size() - suffix.size()) == suffix;
}

namespace {
// When this process began: a temporary file written since then belongs to a write going on
// now (another run in the same directory), not to one that was stopped.
const std::filesystem::file_time_type process_start = std::filesystem::file_time_type::clock::now();
}  // namespace

void remove_staged_leftovers(const std::string& directory) {
  if (pe_rank != 0) return;
  const std::filesystem::path dir = directory.empty() ? "." : directory;
  std::error_code ec;
  std::vector<std::filesystem::path> found;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_staged_name(it->path().filename().string()) || !it->is_regular_file(ec)) continue;
    const std::filesystem::file_time_type written = it->last_write_time(ec);
    if (!ec && written < process_start) found.push_back(it->path());
  }
  int32_t removed = 0;
  for (const std::filesystem::path& p : found)
    if (std::filesystem::remove(p, ec)) ++removed;
  if (removed > 0)
    vork_log.message("Removed " + std::to_string(removed) +
                     (removed == 1 ? " temporary file" : " temporary files") +
                     " of interrupted writes from " + dir.string());
}

std::string place_taken_by(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  switch (fs::status(name, ec).type()) {  // a link is judged by what it leads to
    case fs::file_type::not_found:
    case fs::file_type::regular:
    case fs::file_type::none:  // the status itself failed: the write reports its own reason
      return {};
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a fifo";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::character:
      return "a character device";
    default:
      return "a file that is not a regular file";
  }
}

int folder_write_error(const std::string& folder) {
  const std::string f = folder.empty() ? "." : folder;
  return ::access(f.c_str(), W_OK | X_OK) == 0 ? 0 : (errno != 0 ? errno : EACCES);
}

bool remove_file(const std::string& name) {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(name, ec))) return false;
  return std::filesystem::remove(name, ec);
}

std::string make_output_directory(std::string_view given) {
  const std::string name(trim_trailing(given));
  // White space alone, of any kind, names no folder: the working directory, as "" does.
  if (text_blank(name)) return {};
  const std::string dir = name.back() == '/' ? name : name + '/';
  // Judged whole before any folder of it is made, so a refused name leaves none behind.
  std::string fault;
  if (pe_rank == 0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string bare = dir.substr(0, dir.find_last_not_of('/') + 1);
    std::string why = path_too_long(bare.empty() ? dir : bare);
    // Every file of the run is named by the directory and its own name, which the file layer
    // holds to FILE_NAME_LEN characters.
    if (why.empty() && dir.size() >= FILE_NAME_LEN)
      why = "it has " + std::to_string(dir.size()) + " characters with its \"/\", and a file "
            "name in it, the directory included, may have at most " +
            std::to_string(FILE_NAME_LEN);
    if (!why.empty()) {
      fault = "The output directory " + name + " is too long for the file system: " + why +
              ". Give case.output_directory a shorter name";
    } else if (fs::is_directory(dir, ec)) {
      if (const int err = folder_write_error(dir))
        fault = with_reason("Could not write into the output directory " + name, err);
    } else {
      // The nearest folder of it that exists is where the first new one is made.
      fs::path up = fs::path(bare).parent_path();
      while (!up.empty() && !fs::exists(up, ec)) up = up.parent_path();
      int err = fs::is_directory(up.empty() ? fs::path(".") : up, ec)
                    ? folder_write_error(up.string())
                    : 0;
      if (err == 0) {
        fs::create_directories(dir, ec);
        if (ec) err = ec.value() != 0 ? ec.value() : EIO;
      }
      if (err != 0) fault = with_reason("Could not create the output directory " + name, err);
    }
  }
  {
    // Every caller makes the case's output directory: the stop names the key that gave it.
    const fatal_context_t where("case.output_directory = \"" + name + "\"");
    fault_agree(fault);
  }
  return dir;
}

namespace {
// The staged files being written now: a stop while one is (its own check, or that of another
// written with it, as the series file after its data file) removes every temporary.
std::vector<staged_file_t*>& live_staged() {
  static std::vector<staged_file_t*> live;
  return live;
}
const fatal_prelude_t discard_at_stop([] { staged_file_t::discard_all(); });
}  // namespace

staged_file_t::staged_file_t(std::string final_name, MPI_Comm comm)
    : final_(std::move(final_name)), tmp_(staged_name(final_)), comm_(comm) {
  int rank = 0;
  MPI_Comm_rank(comm_, &rank);
  root_ = rank == 0;
  live_staged().push_back(this);
}

staged_file_t::~staged_file_t() {
  std::erase(live_staged(), this);
  if (!done_) discard();
}

void staged_file_t::discard_all() {
  for (staged_file_t* f : live_staged())
    if (!f->done_) f->discard();
}

void staged_file_t::discard() {
  done_ = true;
  if (!root_) return;
  remove_file(tmp_);  // nothing to do when it was never created
}

void staged_file_t::agree(bool ok, int err, std::string_view msg) {
  int agreed[2] = {ok ? 0 : 1, ok ? 0 : err};
  MPI_Allreduce(MPI_IN_PLACE, agreed, 2, MPI_INT, MPI_MAX, comm_);
  if (agreed[0] == 0) return;
  discard();
  vork_error(with_reason(msg, agreed[1]));
}

void staged_file_t::check(int rc, std::string_view msg) {
  const int err = errno;
  agree(mpi_io_ok(rc), reason_of(rc, err), msg);
}

void staged_file_t::check(int rc, const MPI_Status& status, MPI_Datatype type, int expected,
                          std::string_view msg) {
  const int err = errno;
  agree(mpi_io_ok(rc, &status, type, expected), reason_of(rc, err), msg);
}

void staged_file_t::commit(std::string_view msg) {
  // Noted before the rename, while a file it replaces is still there to be kept.
  vork_start_files.note_replaced(final_);
  MPI_Barrier(comm_);  // every rank has closed the temporary file
  int err = 0;
  if (root_ && std::rename(tmp_.c_str(), final_.c_str()) != 0) err = errno;
  agree(err == 0, err, msg);
  done_ = true;
}

}  // namespace vork
