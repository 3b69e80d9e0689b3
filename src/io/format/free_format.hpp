#pragma once
// Free-format (list-directed) reading of text files, as nek5000's map and rea files are read.
// Each read starts on a new line and takes its values in order; blanks, tabs or a comma
// separate values, a line with too few values continues on the next, and whatever is left of
// the last line used is skipped. Two commas with nothing between them leave a value as it was
// (a null value), "r*v" stands for r times v, and a '/' ends the read, leaving the remaining
// values as they were.
#include <cstdint>
#include <istream>
#include <span>
#include <string>

namespace vork {

class free_format_reader_t {
 public:
  explicit free_format_reader_t(std::istream& in) : in_(in) {}

  /// One read of the listed items: int32_t&, float&, double&, std::string& (a word, or a
  /// quoted text) and spans of int32_t, float or double. False when a value does not fit its
  /// item or the file ends first; the items read so far keep their new values.
  template <class... Items>
  bool read(Items&&... items) {
    item_t list[] = {item_t(items)..., item_t()};
    return read_items(std::span<const item_t>(list, sizeof...(Items)));
  }

  /// Skips one line; false at the end of the file.
  bool skip_line() { return read(); }
  /// The next line as it stands, for fixed-layout reads; false at the end of the file.
  bool read_line(std::string& line);
  /// Makes `text` the next line to read, in place of the stream's; it keeps the number of the
  /// line it came from. For a line taken whole that is to be read free-format after all.
  void unread_line(std::string text);

  /// The number of the last line taken from the stream, from 1 (0 before the first).
  int64_t line_number() const { return line_number_; }
  /// Whether the last read or skip failed because the file ended.
  bool at_end() const { return at_end_; }
  /// Where the last read stopped, for messages: " at line N", or ": the file ends after line
  /// N" when the file ended first (": the file is empty" before any line), or ": the file ends
  /// inside line N" for a value that does not read on a last line that no line end closes (a
  /// file cut inside a number).
  std::string where() const;

 private:
  enum class kind_t { none, i32, f32, f64, text };
  struct item_t {
    item_t() = default;
    item_t(int32_t& v) : kind(kind_t::i32), p(&v) {}
    item_t(float& v) : kind(kind_t::f32), p(&v) {}
    item_t(double& v) : kind(kind_t::f64), p(&v) {}
    item_t(std::string& v) : kind(kind_t::text), p(&v) {}
    item_t(std::span<int32_t> v) : kind(kind_t::i32), p(v.data()), n(v.size()) {}
    item_t(std::span<float> v) : kind(kind_t::f32), p(v.data()), n(v.size()) {}
    item_t(std::span<double> v) : kind(kind_t::f64), p(v.data()), n(v.size()) {}
    kind_t kind = kind_t::none;
    void* p = nullptr;
    std::size_t n = 1;
  };

  bool read_items(std::span<const item_t> items);
  // The next line: the one handed back, else the stream's.
  bool next_line(std::string& line);
  // Moves to the next character that is not a blank, reading further lines as needed;
  // false at the end of the file.
  bool skip_blanks();
  // The next value as text; `null` when it is a null value, `stop` at a '/'.
  bool next_value(std::string& value, bool& null, bool& stop, bool& quoted);

  std::istream& in_;
  std::string line_;
  std::size_t pos_ = 0;
  std::string unread_;
  bool has_unread_ = false;
  int64_t line_number_ = 0;
  bool at_end_ = false;
  bool cut_ = false;  // the last line taken from the stream ends the file without a line end
  // State of one read.
  bool after_value_ = false;  // a value was taken and its separator is not consumed yet
  int64_t repeat_ = 0;        // values still to come from an "r*v"
  std::string repeat_value_;
  bool repeat_null_ = false;
  bool repeat_quoted_ = false;
};

}  // namespace vork
