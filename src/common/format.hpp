#pragma once
// Fixed-width number forms used by log lines and text files. Every module formats numbers
// through these helpers rather than its own printf tricks, so the forms stay identical.
#include <cstdint>
#include <string>
#include <string_view>

namespace vork {

/// printf into a std::string.
std::string strf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// Text right-aligned in `width` characters (a longer text keeps its first `width`).
std::string fmt_text(std::string_view text, int width);

/// Integer right-aligned in `width` characters; `width` asterisks when it does not fit.
std::string fmt_int(int64_t v, int width);

/// Fixed point with `digits` decimals right-aligned in `width`; asterisks when it does not fit.
/// A leading "0" before the point is dropped when that makes it fit.
std::string fmt_fixed(double v, int width, int digits);

/// Normalised exponent form "0.dddE+xx" with `digits` digits after the point, right-aligned
/// in `width`. Exponents beyond two digits drop the 'E' ("0.123+100"). The leading "0" is
/// dropped when that makes it fit; asterisks when even that does not.
std::string fmt_exp(double v, int width, int digits);

/// Scientific form "d.dddE+xx" with `digits` digits after the point, right-aligned in `width`;
/// exponents beyond two digits keep their 'E' ("1.0000000E-200"), taking one column more than
/// `width` when the field has no blank to spare; asterisks when it does not fit.
std::string fmt_sci(double v, int width, int digits);

/// fmt_sci for columns that must not move: exponents beyond two digits drop the 'E'
/// ("1.000000000-200"), as fmt_exp's do.
std::string fmt_sci_columns(double v, int width, int digits);

/// General form Gw.d: for 0.1 <= |v| < 10^digits (judged after rounding to `digits`
/// significant digits) fixed point with digits - k decimals, k the digits before the point,
/// in width - 4 characters followed by four blanks; zero as fixed point with digits - 1
/// decimals and four blanks; any other value in the exponent form of fmt_exp.
std::string fmt_g(double v, int width, int digits);

/// Shortest general form with all 17 significant digits, no blanks: magnitudes in
/// [0.1, 1e17) in fixed notation (1.0000000000000000, 0.10000000000000001), zero as
/// 0.0000000000000000, anything else as "0.<17 digits>E<sign><3 digits>"
/// (0.50000000000000003E-001). A minus sign leads negative values. The digits are those of
/// the correctly rounded 17-digit decimal, not of a shortest round-trip form.
std::string fmt_general17(double v);

}  // namespace vork
