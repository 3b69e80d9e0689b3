#include "common/format.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vork {

namespace {

std::string pad(const std::string& s, int width) {
  if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

// Exponent field: "E+dd" for |e| <= 99; beyond, "E+ddd" with `letter`, else "+ddd" (the
// three digits take the letter's place, so that the field keeps its width).
std::string exp_field(int e, bool letter = false) {
  char buf[16];
  if (std::abs(e) <= 99) {
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
  } else {
    std::snprintf(buf, sizeof buf, "%s%c%03d", letter ? "E" : "", e < 0 ? '-' : '+', std::abs(e));
  }
  return buf;
}

// Significant digits and decimal exponent of |v| rounded to n digits: |v| = 0.d1..dn * 10^e10
// when `normalised`, else d1.d2..dn * 10^e.
void split_digits(double v, int n, std::string& digits, int& e) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*E", n > 0 ? n - 1 : 0, std::fabs(v));
  digits.clear();
  const char* p = buf;
  for (; *p && *p != 'E'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  e = (*p == 'E') ? std::atoi(p + 1) : 0;
}

}  // namespace

std::string strf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, ap2);
  va_end(ap2);
  return s;
}

std::string fmt_text(std::string_view text, int width) {
  if (width <= 0) return {};
  if (static_cast<int>(text.size()) >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string fmt_int(int64_t v, int width) {
  return pad(std::to_string(v), width);
}

std::string fmt_fixed(double v, int width, int digits) {
  if (!std::isfinite(v)) return pad(std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"), width);
  std::string s = strf("%.*f", digits, v);
  if (static_cast<int>(s.size()) > width) {
    // "0.5" may shrink to ".5", "-0.5" to "-.5".
    size_t z = (s[0] == '-') ? 1 : 0;
    if (s.size() > z + 1 && s[z] == '0' && s[z + 1] == '.') s.erase(z, 1);
  }
  return pad(s, width);
}

std::string fmt_exp(double v, int width, int digits) {
  if (!std::isfinite(v)) return pad(std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"), width);
  std::string d;
  int e = 0;
  if (v == 0.0) {
    d.assign(static_cast<size_t>(digits), '0');
  } else {
    split_digits(v, digits, d, e);
    e += 1;  // d1.d2.. * 10^e == 0.d1d2.. * 10^(e+1)
  }
  std::string sign = std::signbit(v) ? "-" : "";
  std::string s = sign + "0." + d + exp_field(e);
  if (static_cast<int>(s.size()) > width) s = sign + "." + d + exp_field(e);
  return pad(s, width);
}

namespace {

// d.ddd followed by the exponent field; see fmt_sci and fmt_sci_columns.
std::string sci_form(double v, int width, int digits, bool letter) {
  if (!std::isfinite(v)) return pad(std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"), width);
  std::string d;
  int e = 0;
  if (v == 0.0) {
    d.assign(static_cast<size_t>(digits + 1), '0');
  } else {
    split_digits(v, digits + 1, d, e);
  }
  std::string sign = std::signbit(v) ? "-" : "";
  std::string s = sign + d.substr(0, 1) + "." + d.substr(1) + exp_field(e, letter);
  // The letter of a three-digit exponent may take one column more than the field has.
  if (letter && std::abs(e) > 99 && static_cast<int>(s.size()) == width + 1) return s;
  return pad(s, width);
}

}  // namespace

std::string fmt_sci(double v, int width, int digits) { return sci_form(v, width, digits, true); }

std::string fmt_sci_columns(double v, int width, int digits) {
  return sci_form(v, width, digits, false);
}

std::string fmt_g(double v, int width, int digits) {
  const int n = width > 4 ? 4 : 0;  // trailing blanks of the fixed-point variant
  const std::string blanks(static_cast<size_t>(n), ' ');
  if (!std::isfinite(v) || digits < 1) return fmt_exp(v, width, digits);
  if (v == 0.0) return fmt_fixed(v, width - n, digits - 1) + blanks;
  std::string d;
  int e = 0;
  split_digits(v, digits, d, e);  // |v| rounds to d1.d2.. * 10^e
  const int k = e + 1;            // digits before the point
  if (k < 0 || k > digits) return fmt_exp(v, width, digits);
  if (k == digits) {  // no decimals: the point still ends the number ("12345.")
    std::string s = strf("%.0f.", v);
    if (static_cast<int>(s.size()) > width - n) s.assign(static_cast<size_t>(width - n), '*');
    return std::string(static_cast<size_t>(width - n) - s.size(), ' ') + s + blanks;
  }
  return fmt_fixed(v, width - n, digits - k) + blanks;
}

std::string fmt_general17(double v) {
  // The fixed-point branch of the G form without its padding; outside it an exponent form
  // that always carries three exponent digits.
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity");
  constexpr int n = 17;
  std::string d;
  int e = 0;  // |v| rounds to d1.d2..d17 * 10^e
  if (v != 0.0) split_digits(v, n, d, e);
  if (v == 0.0 || (e >= -1 && e < n)) {
    const std::string g = fmt_g(v, n + 8, n);
    const std::size_t a = g.find_first_not_of(' ');
    return g.substr(a, g.find_last_not_of(' ') - a + 1);
  }
  const int x = e + 1;  // 0.d1d2..d17 * 10^x
  return std::string(std::signbit(v) ? "-" : "") + "0." + d +
         strf("E%c%03d", x < 0 ? '-' : '+', std::abs(x));
}

}  // namespace vork
