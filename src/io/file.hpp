#pragma once
// The one front end of every file the framework reads or writes: picks the format object by
// the file-name suffix, configures it, and forwards reads, writes, options and numbering.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/generic_file.hpp"

namespace vork {

/// The suffix of `fname` as file_t::init reads it (cut at 80 characters, trailing blanks
/// dropped) and whether it names a format of the front end ("csv", "fld", "vmsh", ...).
std::string file_format_suffix(std::string_view fname);
bool file_format_known(std::string_view suffix);

class file_t {
 public:
  file_t() = default;
  /// A copy holds its own copy of the format object, of the same type with all its fields.
  file_t(const file_t& other);
  file_t& operator=(const file_t& other);
  file_t(file_t&&) noexcept = default;
  file_t& operator=(file_t&&) noexcept = default;
  ~file_t() { free(); }

  /// Creates the format object of the suffix of `fname` (any object held before is dropped
  /// first) and applies the given options. An unknown suffix stops with
  /// "Unknown file format: "<suffix>"". A layout is passed on for bp files only.
  void init(std::string_view fname, std::optional<std::string_view> header = std::nullopt,
            std::optional<int32_t> precision = std::nullopt,
            std::optional<int32_t> layout = std::nullopt,
            std::optional<bool> overwrite = std::nullopt);
  /// Drops the format object; nothing happens on an empty file_t.
  void free() { file_type_.reset(); }

  void read(data_ref_t data);
  void write(data_ref_t data, std::optional<double> t = std::nullopt);

  void set_header(std::string_view header);
  void set_precision(int32_t precision);
  void set_layout(int32_t layout);
  void set_overwrite(bool overwrite);
  void set_subdivide(bool subdivide);
  void set_counter(int32_t n);
  void set_start_counter(int32_t n);
  int32_t get_counter() const;
  std::string get_fname() const;
  std::string get_base_fname() const;

  /// The format object; null before init and after free.
  generic_file_t* file_type() const { return file_type_.get(); }

 private:
  generic_file_t& obj() const;

  std::unique_ptr<generic_file_t> file_type_;
};

/// Rank 0 looks whether `name` can be read and every rank of vork_comm takes its answer, so a
/// file that rank 0 alone reads stops every rank alike: "File does not exist: <name>",
/// "Error while opening <name>", or that message followed by ": it is a directory". Collective.
void stop_unless_readable_on_rank0(const std::string& name);

/// The first line of a CSV file of numbers that does not hold exactly `per_line` finite
/// numbers, as rank 0 reads it and every rank of vork_comm learns it: `line` counts from 1 (0:
/// every line is good) and `what` says what is wrong ("holds 4 values", "is empty",
/// "'x' is not a number", "'nan' is not a finite number"). Stops first as
/// stop_unless_readable_on_rank0. Collective.
struct csv_numbers_problem {
  int32_t line = 0;
  std::string what;
};
csv_numbers_problem check_csv_numbers_on_rank0(const std::string& name, int32_t per_line);

}  // namespace vork
