#include "io/format/csv_file.hpp"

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
#include "math/matrix.hpp"
#include "math/vector.hpp"

namespace vork {

namespace {

constexpr std::size_t HEADER_LEN = 1024;
constexpr std::size_t READ_HEADER_LEN = 80;

// The container of a read or write is the vector or the matrix, whichever is set; neither
// stops with `invalid`, one without storage with its own message. Local.
template <class V, class M>
void check_allocated(const V* vec, const M* mat, const char* invalid) {
  if (vec != nullptr) {
    // A vector_t holds storage exactly when it has entries.
    if (vec->size() <= 0)
      vork_error(
          "Vector is not allocated. Use vector%init() to associate your array with a vector_t "
          "object");
  } else if (mat != nullptr) {
    if (!mat->is_allocated())
      vork_error(
          "Matrix is not allocated. Use matrix%init() to associate your array with a matrix_t "
          "object");
  } else {
    vork_error(invalid);
  }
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

// One data row: the optional time, then the values, joined by ",".
void put_row(std::ofstream& out, std::optional<double> t, const double* v, int32_t n,
             std::ptrdiff_t stride) {
  std::string row;
  if (t) row = fmt_general17(*t);
  for (int32_t j = 0; j < n; ++j) {
    if (t || j > 0) row += ',';
    row += fmt_general17(v[j * stride]);
  }
  out << row << '\n';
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
  const vector_t* vec = data.get<const vector_t>();
  const matrix_t* mat = data.get<const matrix_t>();
  check_allocated(vec, mat, "Invalid data. Expected vector_t or matrix_t");
  if (pe_rank != 0) return;
  vork_log.message("Writing to " + get_fname());
  if (vec != nullptr)
    write_vector(*vec, t);
  else
    write_matrix(*mat, t);
}

namespace {

// Opens the table for appending after the overwrite step, and writes the header when due.
std::ofstream open_for_rows(const std::string& name, bool overwrite, const std::string& header,
                            bool& header_is_written) {
  if (overwrite && !header_is_written) {
    std::error_code ec;
    std::filesystem::remove(name, ec);  // nothing to do when there is no such file
  }
  std::ofstream out(name, std::ios::app);
  if (!out) vork_error("Error while opening " + name);
  if (!header.empty() && !header_is_written) {
    out << header << '\n';
    header_is_written = true;
  }
  return out;
}

void close_rows(std::ofstream& out, const std::string& name) {
  out.close();
  if (out.fail()) vork_error("Error while writing " + name);
}

}  // namespace

void csv_file_t::write_matrix(const matrix_t& mat, std::optional<double> t) {
  const std::string name = get_fname();
  std::ofstream out = open_for_rows(name, overwrite_, header_, header_is_written_);
  for (int32_t i = 0; i < mat.nrows(); ++i) put_row(out, t, mat.x() + i, mat.ncols(), mat.nrows());
  close_rows(out, name);
}

void csv_file_t::write_vector(const vector_t& vec, std::optional<double> t) {
  const std::string name = get_fname();
  std::ofstream out = open_for_rows(name, overwrite_, header_, header_is_written_);
  put_row(out, t, vec.x(), vec.size(), 1);
  close_rows(out, name);
}

}  // namespace vork
