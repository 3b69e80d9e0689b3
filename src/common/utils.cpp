/*
 * Reads numbers and durations from text, converts point indices, cuts up file names and splits or
 * joins strings, with no state kept between calls. A duration runs through one path: the scalar
 * and vector readers pass over blank input, parse_duration takes fields off the front and checks
 * each, and the result is stored only if no error was reported. Errors end in duration_error,
 * which sets the caller's status or stops the program. The file-name functions rest on two
 * offsets, the last '/' and the suffix '.', taken on the name without trailing blanks so that they
 * fit the trimmed view being cut.
 */
#include "common/utils.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "common/env.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Removes blanks only; a leading tab stays and is skipped later by the number reader.
std::string_view trim_leading(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// The part of `rest` before the first `sep`, and `rest` moved past it. Without a `sep` the
// part is empty (a read error for the caller) and `rest` stays.
std::string_view take_part(std::string_view& rest, char sep) {
  const size_t p = rest.find(sep);
  if (p == std::string_view::npos) return {};
  std::string_view part = rest.substr(0, p);
  rest.remove_prefix(p + 1);
  return part;
}

// A free-format read ends at a blank, tab, comma or slash and drops what follows: a part of a
// duration must be its number alone ("10 min" is not 10 seconds). Blanks around it are fine.
bool single_item(std::string_view part) {
  const size_t first = part.find_first_not_of(" \t");
  if (first == std::string_view::npos) return true;  // empty: the read itself fails
  const size_t last = part.find_last_not_of(" \t");
  return part.substr(first, last - first + 1).find_first_of(" \t,/") == std::string_view::npos;
}

// Reads an integer part of a duration; false on a read error, text after the number, or a
// value out of [0, max].
bool duration_part(std::string_view part, int32_t max, int32_t& v) {
  return single_item(part) && read_int_free(part, v) && v >= 0 && v <= max;
}

// The largest int32_t, so the upper limit in duration_part cannot reject a value.
constexpr int32_t unbounded = 2147483647;
constexpr size_t split_piece_length = 100;

}  // namespace

bool read_real_free(std::string_view text, double& out) {
  size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  // A cleaned copy for strtod, which needs a terminated string and does not know a D exponent:
  // "1.5D3" becomes "1.5e3", read as 1500.
  std::string num;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) num += text[p++];
  // Counts digits on both sides of the point, so "5." and ".5" are numbers but "." or a lone sign
  // is not.
  size_t mantissa_digits = 0;
  while (p < text.size() && is_digit(text[p])) num += text[p++], ++mantissa_digits;
  if (p < text.size() && text[p] == '.') {
    num += text[p++];
    while (p < text.size() && is_digit(text[p])) num += text[p++], ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E' || text[p] == 'd' || text[p] == 'D')) {
    num += 'e';
    ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) num += text[p++];
    size_t exp_digits = 0;
    while (p < text.size() && is_digit(text[p])) num += text[p++], ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // The number must end at a separator: "3.5,7" gives 3.5, while "3.5abc" is refused.
  if (p < text.size() && text[p] != ' ' && text[p] != '\t' && text[p] != ',' && text[p] != '/')
    return false;
  const double v = std::strtod(num.c_str(), nullptr);
  // An exponent too large for a double, as in 1e999, comes back infinite and is refused; out is
  // written only after this last test.
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

void duration_error(std::string_view msg, int32_t* status) {
  // vork_error does not return: it ends the process or leaves by a handler's exception. The write
  // below therefore runs only with a status.
  if (status == nullptr) vork_error(msg);
  *status = 1;
}

// Each field is added as it is taken from the front, days first: "1-2:3:4" gives 86400 + 7200 +
// 180 + 4 = 93784.
double parse_duration(std::string_view s, int32_t* status) {
  if (status != nullptr) *status = 0;
  s = trim_trailing(trim_leading(s));
  const size_t c1 = s.find(':');
  const bool colon = c1 != std::string_view::npos;
  const bool two_colons = colon && s.find(':', c1 + 1) != std::string_view::npos;
  const bool dash = s.find('-') != std::string_view::npos;

  auto fail = [status](const char* what) {
    duration_error(std::string("Error parsing duration: ") + what, status);
    return 0.0;
  };
  // A dash is accepted only as the days separator of the full form, which also refuses a negative
  // "-5" and an exponent such as "1e-3".
  if (dash && !two_colons) return fail("Bad format");

  // The parts are summed in double precision: large leading fields cannot overflow.
  double total = 0.0;
  std::string_view rest = s;
  int32_t v = 0;
  if (dash) {
    if (!duration_part(take_part(rest, '-'), unbounded, v)) return fail("Invalid days value");
    total += 86400.0 * v;
  }
  if (two_colons) {
    // Only the leading field is unbounded: after days, hours stop at 23, and after hours, minutes
    // stop at 59. "90:00" is thus valid and gives 5400.
    if (!duration_part(take_part(rest, ':'), dash ? 23 : unbounded, v))
      return fail("Invalid hours value");
    total += 3600.0 * v;
  }
  if (colon) {
    if (!duration_part(take_part(rest, ':'), two_colons ? 59 : unbounded, v))
      return fail("Invalid minutes value");
    total += 60.0 * v;
  }
  double sec = 0.0;
  // Seconds alone may exceed 59, but not behind a colon: "90" passes, "1:60" fails. A third colon
  // is still in the rest here and makes the read fail.
  if (!single_item(rest) || !read_real_free(rest, sec) || sec < 0.0 || (colon && sec >= 60.0))
    return fail("Invalid seconds value");
  return total + sec;
}

void read_duration_scalar(std::string_view s, double& out, int32_t* status) {
  if (status != nullptr) *status = 0;
  // Blank means not given, so it must return before parse_duration, which would report it as
  // invalid seconds.
  if (trim_trailing(s).empty()) return;
  const double t = parse_duration(s, status);
  if (status == nullptr || *status == 0) out = t;
}

void read_duration_vector(std::string_view s, std::span<double> out, int32_t* status) {
  if (status != nullptr) *status = 0;
  if (trim_trailing(s).empty()) return;
  // Tested after the blank check, so a blank string is no error whatever the size of the output.
  if (out.empty() || out.size() > 4) {
    duration_error("Error parsing duration: output array size must be 1 to 4", status);
    return;
  }
  const double total = parse_duration(s, status);
  if (status != nullptr && *status != 0) return;

  // Whole seconds split by integer division; exact for any duration below 2^53 seconds.
  const double w = std::trunc(total);
  double f = total - w;
  if (f < 0.0) f = 0.0;
  // For 93784.5 the whole part splits into 1 day, 2 hours, 3 minutes and 4 seconds, and the
  // fraction makes it 4.5 seconds.
  double days = std::floor(w / 86400.0);
  double hours = std::floor(std::fmod(w, 86400.0) / 3600.0);
  double minutes = std::floor(std::fmod(w, 3600.0) / 60.0);
  double seconds = std::fmod(w, 60.0) + f;
  if (seconds >= 60.0) {
    seconds -= 60.0;
    minutes += 1.0;
    if (minutes > 59.0) {
      minutes -= 60.0;
      hours += 1.0;
      if (hours > 23.0) {
        hours -= 24.0;
        days += 1.0;
      }
    }
  }
  switch (out.size()) {
    case 1:
      out[0] = total;
      break;
    case 2:
      // Units without an element of their own fold into the first one, so nothing is lost: 93784.5
      // gives 1563 minutes and 4.5 seconds here, 26 hours in the next case.
      out[0] = (days * 24.0 + hours) * 60.0 + minutes;
      out[1] = seconds;
      break;
    case 3:
      out[0] = days * 24.0 + hours;
      out[1] = minutes;
      out[2] = seconds;
      break;
    default:
      out[0] = days;
      out[1] = hours;
      out[2] = minutes;
      out[3] = seconds;
      break;
  }
}

std::array<int32_t, 4> nonlinear_index(int32_t n, int32_t lx, int32_t ly, int32_t lz) {
  const int32_t lxy = lx * ly;
  const int32_t lxyz = lxy * lz;
  // Takes off the largest stride first. With lx = ly = lz = 3, n = 50 gives e = 1, leaving 23; k =
  // 2, leaving 5; j = 1 and i = 2. The extents are divisors and must be at least 1.
  const int32_t e = n / lxyz;
  const int32_t k = (n - lxyz * e) / lxy;
  const int32_t j = (n - lxyz * e - lxy * k) / lx;
  const int32_t i = n - lxyz * e - lxy * k - lx * j;
  return {i, j, k, e};
}

bool index_is_on_facet(int32_t i, int32_t j, int32_t k, int32_t lx, int32_t ly, int32_t lz,
                       int32_t facet) {
  // Only the facet asked for is tested, so an edge or corner point is true for several facet
  // numbers.
  switch (facet) {
    case 0:
      return i == 0;
    case 1:
      return i == lx - 1;
    case 2:
      return j == 0;
    case 3:
      return j == ly - 1;
    case 4:
      return k == 0;
    case 5:
      return k == lz - 1;
    default:
      return false;
  }
}

int32_t extract_fld_file_index(std::string_view fname, int32_t default_index) {
  // Without a '.', filename_suffix returns the whole name, so a file called plainly "f00012" also
  // yields 12. The string is kept because s views it.
  const std::string suffix = filename_suffix(fname).substr(0, 80);
  const std::string_view s = trim_trailing(suffix);
  if (s.size() != 6 || s[0] != 'f') return default_index;
  int32_t index = 0;
  for (size_t p = 1; p < 6; ++p) {
    if (!is_digit(s[p])) return default_index;
    index = index * 10 + (s[p] - '0');
  }
  return index;
}

void create_directory(std::string_view path, int32_t mode) {
  path = trim_trailing(path);
  const size_t slash = path.rfind('/');
  // Parents come first, since mkdir makes one level: "a/b/c" creates a, a/b, then a/b/c. The path
  // shrinks at each call, and the empty one left of a leading '/' ends the recursion.
  if (slash != std::string_view::npos) create_directory(path.substr(0, slash), mode);
  if (path.empty()) return;
  // Failures (existing directory, no permission) are ignored on purpose.
  (void)::mkdir(std::string(path).c_str(), static_cast<mode_t>(mode));
}

std::size_t filename_tslash_pos(std::string_view fname) { return trim_trailing(fname).rfind('/'); }

std::size_t filename_suffix_pos(std::string_view fname) {
  const std::string_view f = trim_trailing(fname);
  const size_t dot = f.rfind('.');
  const size_t slash = f.rfind('/');
  if (dot == std::string_view::npos) return dot;
  // In "out.d/field" the last '.' belongs to the directory; taking it would give the suffix
  // "d/field".
  if (slash != std::string_view::npos && dot < slash) return std::string_view::npos;
  return dot;
}

std::string filename_suffix(std::string_view fname) {
  const std::string_view f = trim_trailing(fname);
  const size_t dot = filename_suffix_pos(f);
  return std::string(dot == std::string_view::npos ? f : f.substr(dot + 1));
}

std::string filename_name(std::string_view fname) {
  const std::string_view f = trim_trailing(fname);
  const size_t slash = filename_tslash_pos(f);
  const size_t dot = filename_suffix_pos(f);
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  // A suffix '.' always lies after the last '/', so end is never below start; "dir/" gives an
  // empty name.
  const size_t end = dot == std::string_view::npos ? f.size() : dot;
  return std::string(trim_trailing(f.substr(start, end - start)));
}

std::string filename_path(std::string_view fname) {
  const std::string_view f = trim_trailing(fname);
  const size_t slash = filename_tslash_pos(f);
  return slash == std::string_view::npos ? std::string("./") : std::string(f.substr(0, slash + 1));
}

void filename_split(std::string_view fname, std::string& path, std::string& name,
                    std::string& suffix) {
  const std::string_view f = trim_trailing(fname);
  const size_t dot = filename_suffix_pos(f);
  path = filename_path(f);
  name = filename_name(f);
  // Unlike filename_suffix, a missing suffix is empty here, so the pieces can be joined again:
  // "a/b.f00001" gives "a/", "b" and ".f00001".
  suffix = dot == std::string_view::npos ? std::string() : std::string(f.substr(dot));
}

std::string filename_chsuffix(std::string_view fname, std::string_view new_suffix) {
  const std::string_view f = trim_trailing(fname);
  const size_t dot = filename_suffix_pos(f);
  if (dot == std::string_view::npos) return std::string(f) + "." + std::string(new_suffix);
  // The '.' is kept from the old name, so a new_suffix starting with its own '.' would double it.
  return std::string(f.substr(0, dot + 1)) + std::string(new_suffix);
}

std::vector<std::string> split_string(std::string_view s, std::string_view delims) {
  std::string_view rest = trim_trailing(s);
  if (rest.empty()) return {std::string()};
  auto piece = [](std::string_view p) {
    // The cut comes before the trim, and leading blanks stay: "a, b" split at ',' gives "a" and "
    // b".
    return std::string(trim_trailing(p.substr(0, split_piece_length)));
  };
  // Delimiters are counted over the whole string, trailing blanks included; pieces are taken
  // from the trimmed string, so a blank delimiter among trailing blanks leaves empty pieces.
  size_t n = 1;
  for (char c : s)
    if (delims.find(c) != std::string_view::npos) ++n;
  std::vector<std::string> out(n);
  size_t filled = 0;
  // One slot is held back for the remainder stored after the loop. Splitting "a b" plus two
  // trailing blanks at ' ' makes four slots: "a", "b" and two left empty.
  while (filled + 1 < n) {
    const size_t p = rest.find_first_of(delims);
    if (p == std::string_view::npos) break;
    out[filled++] = piece(rest.substr(0, p));
    rest = trim_trailing(rest.substr(p + 1));
  }
  out[filled] = piece(rest);
  return out;
}

std::string concat_string_array(const std::vector<std::string>& parts, std::string_view sep,
                                bool sep_first) {
  std::string out;
  if (sep_first) out += sep;
  for (size_t p = 0; p < parts.size(); ++p) {
    // Empty elements keep their separators: "a", "", "b" joined by "," give "a,,b".
    if (p > 0) out += sep;
    out += trim_trailing(parts[p]);
  }
  return out;
}

}  // namespace vork
