#pragma once
// The domain of every case-file key whose values are bounded on their own: its numeric range
// (each bound open or closed), the element count of an array, the words a string may hold, and
// whether the key must be given. The getters of json_utils and json_utils_lookup consult this
// table whenever they read a key of a tracked case document (or a key given by its full path),
// so no read takes a value outside the domain, and every refusal names the key's path in the
// case file and the value it holds:
//   "Parameter case.time.max_dt_increase_factor is 0.5, but must be at least 1"
// Rules that tie two keys together (an end time above the start time) are checked where the
// second key is read.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "common/json_utils.hpp"

namespace vork {

struct json_domain {
  /// The key's path in the case file; "[]" stands for any position in a list
  /// ("case.point_zones[].x_bounds").
  std::string_view path;
  /// The words of a refusal: "<path> is <value>, but must be <rule>".
  std::string_view rule;
  // Numbers (a scalar, or every element of an array): lo <= v <= hi, a bound excluded when
  // open; every bounded real must be finite, and with `finite_inverse` so must 1 / v.
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  bool lo_open = false;
  bool hi_open = false;
  bool finite_inverse = false;
  /// Arrays: the element count, or -1 for any.
  int32_t length = -1;
  /// Arrays: each value at least the one before (times of a schedule, a lower and upper bound).
  bool ordered = false;
  /// Strings: the words allowed, separated by '|' ("single|double"); empty for any.
  std::string_view words;
  /// Strings: refuse an empty or blank one, white space alone of any kind (a file stem: ""
  /// would name files "0.f00000").
  bool nonblank = false;
  /// A key with a default in the getter that the case must nevertheless give.
  bool required = false;
  /// Words of the reader's own that lead the refusal ("Invalid start or end coordinates.").
  std::string_view lead;
};

/// Every bounded key of the case file.
std::span<const json_domain> json_domains();

/// The domain of `key` read from `json` (by its path in the case document), or null.
const json_domain* json_domain_of(const json_file& json, std::string_view key);

// Stops when the value read at `key` lies outside its domain; nothing without one.
void json_check_domain(const json_file& json, std::string_view key, double value);
void json_check_domain(const json_file& json, std::string_view key, std::string_view value);
void json_check_domain_array(const json_file& json, std::string_view key,
                             std::span<const double> values);
/// Stops when a text read at `key` holds a control character (a NUL, a tab, a line break):
/// every text a case gives is a name, a path or a word, and none of them holds one ("x\u0000y"
/// would name the file "x"). "Parameter <path> is "x\u0000y", but must be a text without
/// control characters (it holds U+0000 at character 2)". The string getters call it for every
/// text they read; a list of texts names the entry, counted from 0.
void json_check_text(const json_file& json, std::string_view key, std::string_view value);
void json_check_text_array(const json_file& json, std::string_view key,
                           std::span<const std::string> values);
/// Stops with the missing-key message when `key` is absent but its domain says it is required.
void json_check_required(const json_file& json, std::string_view key);

}  // namespace vork
