#include "io/format/csv_file.hpp"

#include <fcntl.h>
#include <mpi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>
#include <vector>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "io/format/free_format.hpp"
#include "io/mpi_io_check.hpp"
#include "io/start_files.hpp"
#include "math/matrix.hpp"
#include "math/vector.hpp"

namespace vork {

namespace {

constexpr std::size_t HEADER_LEN = 1024;
constexpr std::size_t READ_HEADER_LEN = 80;

// The container of a read or write is the vector or the matrix, whichever is set; neither
// stops with `invalid`, one without storage with its own message. Local.
template <class V, class M>
std::string allocation_fault(const V* vec, const M* mat, const char* invalid) {
  if (vec != nullptr) {
    // A vector_t holds storage exactly when it has entries.
    if (vec->size() <= 0)
      return "Vector is not allocated. Use vector%init() to associate your array with a "
             "vector_t object";
  } else if (mat != nullptr) {
    if (!mat->is_allocated())
      return "Matrix is not allocated. Use matrix%init() to associate your array with a "
             "matrix_t object";
  } else {
    return invalid;
  }
  return {};
}

template <class V, class M>
void check_allocated(const V* vec, const M* mat, const char* invalid) {
  const std::string fault = allocation_fault(vec, mat, invalid);
  if (!fault.empty()) vork_error(fault);
}

// Every rank learns rank 0's `failure` (empty: none) and, when there is one, stops with it;
// rank 0 alone reports it, so the message appears once and every rank ends with status 1.
void agree_on_root_failure(const std::string& failure) {
  int32_t n = pe_rank == 0 ? static_cast<int32_t>(failure.size()) : 0;
  MPI_Bcast(&n, 1, MPI_INT32_T, 0, vork_comm);
  if (n == 0) return;
  std::string msg = pe_rank == 0 ? failure : std::string(static_cast<std::size_t>(n), ' ');
  MPI_Bcast(msg.data(), n, MPI_CHAR, 0, vork_comm);
  if (pe_rank == 0) vork_error(msg);
  fatal(std::string(trim_trailing(msg)), "");
}

std::ifstream open_existing(const std::string& name) {
  std::ifstream in(name);
  if (!in) vork_error("Error while opening " + name);
  return in;
}

// The first line of the file as header: cut to 80 characters, trailing blanks removed.
std::string read_header(free_format_reader_t& rd, const std::string& name) {
  std::string line;
  if (!rd.read_line(line)) vork_error("Error while reading " + name);
  if (line.size() > READ_HEADER_LEN) line.resize(READ_HEADER_LEN);
  return std::string(trim_trailing(line));
}

// One data row: the optional time, then the values, joined by ",", ended by a newline.
void put_row(std::string& out, std::optional<double> t, const double* v, int32_t n,
             std::ptrdiff_t stride) {
  if (t) out += fmt_general17(*t);
  for (int32_t j = 0; j < n; ++j) {
    if (t || j > 0) out += ',';
    out += fmt_general17(v[j * stride]);
  }
  out += '\n';
}

}  // namespace

void csv_file_t::set_header(std::string_view hd) {
  hd = trim_trailing(hd);
  header_ = std::string(hd.substr(0, std::min(hd.size(), HEADER_LEN)));
  header_ = std::string(trim_trailing(header_));
}

int32_t csv_file_t::count_lines() const {
  check_exists();
  const std::string name = get_fname();
  std::ifstream in = open_existing(name);
  int32_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;  // any read error counts as the end
  return n;
}

void csv_file_t::read(data_ref_t data) {
  check_exists();
  vector_t* vec = data.get<vector_t>();
  matrix_t* mat = data.get<matrix_t>();
  check_allocated(vec, mat, "Invalid data type for csv_file (expected: vector_t, matrix_t)");
  if (pe_rank != 0) return;
  vork_log.newline();
  vork_log.message("Reading csv file " + get_fname());
  if (vec != nullptr)
    read_vector(*vec);
  else
    read_matrix(*mat);
}

void csv_file_t::read_matrix(matrix_t& mat) {
  const int32_t nlines = count_lines();
  const std::string name = get_fname();
  std::ifstream in = open_existing(name);
  free_format_reader_t rd(in);
  const int32_t nrows = mat.nrows();
  const int32_t ncols = mat.ncols();
  if (nlines > nrows) header_ = read_header(rd, name);
  std::vector<double> row(static_cast<std::size_t>(ncols));
  for (int32_t i = 0; i < nrows; ++i) {
    // A null value in the file leaves the entry as it was.
    for (int32_t j = 0; j < ncols; ++j) row[static_cast<std::size_t>(j)] = mat.x(i, j);
    const bool ok = rd.read(std::span<double>(row));
    for (int32_t j = 0; j < ncols; ++j) mat.x(i, j) = row[static_cast<std::size_t>(j)];
    if (!ok) vork_error("Error while reading " + name);
  }
}

void csv_file_t::read_vector(vector_t& vec) {
  const int32_t nlines = count_lines();
  const std::string name = get_fname();
  std::ifstream in = open_existing(name);
  free_format_reader_t rd(in);
  if (nlines > 1) header_ = read_header(rd, name);
  if (!rd.read(std::span<double>(vec.x(), static_cast<std::size_t>(vec.size()))))
    vork_error("Error while reading " + name);
}

void csv_file_t::write(data_ref_t data, std::optional<double> t) {
  std::string failure;
  if (pe_rank == 0) {
    const vector_t* vec = data.get<const vector_t>();
    const matrix_t* mat = data.get<const matrix_t>();
    failure = allocation_fault(vec, mat, "Invalid data. Expected vector_t or matrix_t");
    if (failure.empty()) {
      vork_log.message("Writing to " + get_fname());
      failure = vec != nullptr ? write_vector(*vec, t) : write_matrix(*mat, t);
    }
  }
  agree_on_root_failure(failure);
}

namespace {

// The length of `fd`'s content up to and including its last newline (0 when it has none).
off_t whole_lines_length(int fd, off_t size) {
  char buf[4096];
  off_t end = size;
  while (end > 0) {
    const off_t begin = std::max<off_t>(0, end - static_cast<off_t>(sizeof buf));
    const auto want = static_cast<std::size_t>(end - begin);
    if (::pread(fd, buf, want, begin) != static_cast<ssize_t>(want)) return size;  // leave it
    for (std::size_t i = want; i > 0; --i)
      if (buf[i - 1] == '\n') return begin + static_cast<off_t>(i);
    end = begin;
  }
  return 0;
}

}  // namespace

std::string csv_file_t::append_block(const std::string& block) {
  const std::string name = get_fname();
  if (overwrite_ && !header_is_written_) {
    vork_start_files.note_replaced(name);
    remove_file(name);  // nothing to do when there is no such file, nor for a folder
  }
  // Whether the rows go to a file there before (a first step that stops cuts it back to it).
  struct stat before {};
  const bool existed = vork_start_files.noting() && ::stat(name.c_str(), &before) == 0;
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_APPEND, 0666);
  if (fd < 0) return with_reason("Error while opening " + name, errno);
  struct stat st {};
  const off_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  off_t start = size;
  if (!tail_checked_) {
    // A row torn by a stop during an earlier run's write: the rows of this run start a line.
    tail_checked_ = true;
    start = whole_lines_length(fd, size);
    if (start < size) {
      if (::ftruncate(fd, start) != 0) {
        const int err = errno;
        ::close(fd);
        return with_reason("Error while writing " + name, err);
      }
      vork_log.message("Cut a last line of " + std::to_string(size - start) +
                       " bytes without a newline from " + name);
    }
  }
  vork_start_files.note_appended(
      name, existed ? std::optional<std::uintmax_t>(static_cast<std::uintmax_t>(start))
                    : std::nullopt);
  std::string all = header_.empty() || header_is_written_ ? std::string() : header_ + '\n';
  all += block;
  // One write of whole rows; a failure cuts the file back to where the block began, so a
  // full disk leaves no torn row behind.
  const char* p = all.data();
  std::size_t left = all.size();
  int err = 0;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (err != 0 && S_ISREG(st.st_mode)) (void)::ftruncate(fd, start);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return with_reason("Error while writing " + name, err);
  if (!header_.empty()) header_is_written_ = true;
  return {};
}

std::string csv_file_t::write_matrix(const matrix_t& mat, std::optional<double> t) {
  std::string block;
  for (int32_t i = 0; i < mat.nrows(); ++i)
    put_row(block, t, mat.x() + i, mat.ncols(), mat.nrows());
  return append_block(block);
}

std::string csv_file_t::write_vector(const vector_t& vec, std::optional<double> t) {
  std::string block;
  put_row(block, t, vec.x(), vec.size(), 1);
  return append_block(block);
}

}  // namespace vork
