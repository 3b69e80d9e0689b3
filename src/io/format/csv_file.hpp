#pragma once
// Comma-separated tables: a vector_t or matrix_t read from, or appended to, a text file as
// rows of numbers, optionally after a time value, with a header line written once per object.
// Rows reach the file whole: a stop during an earlier write never leaves a torn row in front
// of later ones. Tables are serial: rank 0 reads and writes the data. A read needs no other
// rank (the existence and container checks run on every calling rank by itself); a write is
// collective, so that a failed write stops every rank.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/generic_file.hpp"

namespace vork {

class matrix_t;
class vector_t;

class csv_file_t : public generic_file_t {
 public:
  /// Serial from the start, so no check of a table ever waits for other ranks.
  csv_file_t() { serial_ = true; }

  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<csv_file_t>(*this);
  }

  /// Fills the vector_t or matrix_t (storage allocated) on rank 0; other ranks only check.
  void read(data_ref_t data) override;
  /// Appends the vector_t (one row) or matrix_t (one row per matrix row), after `t` when
  /// given, on rank 0, whose data alone is read and checked. Collective over vork_comm: a
  /// fault or a failed write stops every rank, with the message on rank 0 only.
  void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
  void set_overwrite(bool overwrite) override { overwrite_ = overwrite; }
  /// The header line: trailing blanks removed, cut to 1024 characters. Whether it has been
  /// written is not changed.
  void set_header(std::string_view hd);
  /// Number of lines of the file (0 when empty); stops when it is missing or unreadable.
  int32_t count_lines() const;

  /// The typed halves of read and write, called after the checks.
  void read_matrix(matrix_t& mat);
  void read_vector(vector_t& vec);
  /// The write halves return the failure's message (empty when the rows were written).
  std::string write_matrix(const matrix_t& mat, std::optional<double> t);
  std::string write_vector(const vector_t& vec, std::optional<double> t);
  /// Appends the whole rows of `block` (each ending in a newline), after the header when it
  /// is due, in one write: the one path of every table row to disk. Before the first append
  /// of this object, a last line of the file without a newline is cut (and logged). Local;
  /// returns the failure's message, or empty.
  std::string append_block(const std::string& block);

  /// The header; after a read that found one, its first 80 characters.
  const std::string& header() const { return header_; }
  bool header_is_written() const { return header_is_written_; }

 private:
  std::string header_;  // trailing blanks removed
  bool header_is_written_ = false;
  bool tail_checked_ = false;  // the torn-tail cut has been done (first append)
};

}  // namespace vork
