/*
 * Turns the lines of a text stream into typed values by list-directed rules. read_items starts on
 * a new line and asks next_value for one word per array element; next_value moves through
 * skip_blanks, which pulls further lines from next_line when the current one runs out. line_ and
 * pos_ hold the place in the text, while after_value_ and the repeat members carry separator and
 * repeat state from one value to the next within a single read.
 */
#include "io/format/free_format.hpp"

#include <utility>

#include "common/env.hpp"
#include "common/utils.hpp"

namespace vork {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_word(char c) { return is_blank(c) || c == ',' || c == '/'; }

}  // namespace

bool free_format_reader_t::next_line(std::string& line) {
  if (has_unread_) {
    has_unread_ = false;
    line = std::move(unread_);
    unread_.clear();
    return true;
  }
  if (!std::getline(in_, line)) {
    at_end_ = true;
    return false;
  }
  // A successful getline that also reaches the end of the file means no line end closed this line;
  // where() needs that to report a value cut short.
  cut_ = in_.eof();
  ++line_number_;
  return true;
}

bool free_format_reader_t::read_line(std::string& line) {
  at_end_ = false;
  if (!next_line(line)) return false;
  line_.clear();
  pos_ = 0;
  return true;
}

std::string free_format_reader_t::where() const {
  if (!at_end_ && cut_) return ": the file ends inside line " + std::to_string(line_number_);
  if (!at_end_) return " at line " + std::to_string(line_number_);
  if (line_number_ == 0) return ": the file is empty";
  return ": the file ends after line " + std::to_string(line_number_);
}

void free_format_reader_t::unread_line(std::string text) {
  unread_ = std::move(text);
  has_unread_ = true;
}

bool free_format_reader_t::skip_blanks() {
  for (;;) {
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    if (pos_ < line_.size()) return true;
    if (!next_line(line_)) return false;
    pos_ = 0;
  }
}

bool free_format_reader_t::next_value(std::string& value, bool& null, bool& stop, bool& quoted) {
  null = stop = quoted = false;
  if (repeat_ > 0) {
    --repeat_;
    value = repeat_value_;
    null = repeat_null_;
    quoted = repeat_quoted_;
    return true;
  }
  if (!skip_blanks()) return false;
  // The comma is consumed only when the next value is asked for. So "1,,3" gives 1, then a null
  // for the second comma, then 3, and a line ending in a comma simply continues on the next.
  if (after_value_) {
    after_value_ = false;
    if (line_[pos_] == ',') {  // the separator of the value before
      ++pos_;
      if (!skip_blanks()) return false;
    }
  }
  const char c = line_[pos_];
  if (c == '/') {
    stop = true;
    return true;
  }
  if (c == ',') {  // nothing between two separators
    ++pos_;
    null = true;
    return true;
  }
  value.clear();
  if (c == '\'' || c == '"') {
    quoted = true;
    ++pos_;
    while (pos_ < line_.size()) {
      if (line_[pos_] == c) {
        // A doubled quote inside quoted text stands for one: 'it''s' gives it's.
        if (pos_ + 1 < line_.size() && line_[pos_ + 1] == c) {
          value.push_back(c);
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      value.push_back(line_[pos_++]);
    }
  } else {
    while (pos_ < line_.size() && !ends_word(line_[pos_])) value.push_back(line_[pos_++]);
    // "r*v" and "r*": a repeat count in front of a value or of a null value.
    const std::size_t star = value.find('*');
    int32_t r = 0;
    // The count must start with a digit and be positive, so "0*5" stays an ordinary word.
    if (star != std::string::npos && star > 0 && read_int_free(value.substr(0, star), r) &&
        value[0] >= '0' && value[0] <= '9' && r > 0) {
      std::string rest = value.substr(star + 1);
      repeat_null_ = rest.empty();
      repeat_quoted_ = false;
      if (!rest.empty() && (rest[0] == '\'' || rest[0] == '"')) {
        const char q = rest[0];
        repeat_quoted_ = true;
        rest = rest.substr(1);
        if (!rest.empty() && rest.back() == q) rest.pop_back();
      }
      repeat_value_ = rest;
      // For "3*7" repeat_ becomes 3 and the call below hands out the first 7, leaving two for
      // later calls.
      repeat_ = r;
      after_value_ = true;
      return next_value(value, null, stop, quoted);
    }
  }
  after_value_ = true;
  return true;
}

bool free_format_reader_t::read_items(std::span<const item_t> items) {
  after_value_ = false;
  repeat_ = 0;
  at_end_ = false;
  const bool got_line = next_line(line_);
  pos_ = 0;
  if (!got_line) return false;
  bool ok = true;
  bool stopped = false;
  for (const item_t& it : items) {
    for (std::size_t k = 0; k < it.n && ok && !stopped; ++k) {
      std::string v;
      bool null = false, stop = false, quoted = false;
      if (!next_value(v, null, stop, quoted)) {
        ok = false;
        break;
      }
      if (stop) {
        stopped = true;
        break;
      }
      // A null value still uses up its element: with "1,,3" the second element keeps its old
      // content and the third becomes 3.
      if (null) continue;
      switch (it.kind) {
        case kind_t::i32: {
          int32_t x = 0;
          // Quoted text is refused for numbers, so '12' in quotes fails the read.
          if (quoted || !read_int_free(v, x))
            ok = false;
          else
            static_cast<int32_t*>(it.p)[k] = x;
          break;
        }
        case kind_t::f32:
        case kind_t::f64: {
          double x = 0.0;
          if (quoted || !read_real_free(v, x))
            ok = false;
          else if (it.kind == kind_t::f64)
            static_cast<double*>(it.p)[k] = x;
          else
            static_cast<float*>(it.p)[k] = static_cast<float>(x);
          break;
        }
        case kind_t::text:
          *static_cast<std::string*>(it.p) = v;
          break;
        case kind_t::none:
          break;
      }
    }
    if (!ok || stopped) break;
  }
  // The rest of the last line used is skipped.
  line_.clear();
  pos_ = 0;
  repeat_ = 0;
  return ok;
}

}  // namespace vork
