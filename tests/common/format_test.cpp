#include "common/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vork;

TEST(Format, FixedWidthForms) {
  struct row {
    std::string got, want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<row> rows = {
      {fmt_int(42, 5), "   42"},
      {fmt_int(-42, 3), "-42"},
      {fmt_int(123456, 5), "*****"},
      {fmt_int(0, 1), "0"},
      {fmt_fixed(3.14159, 8, 3), "   3.142"},
      {fmt_fixed(-0.5, 5, 2), "-0.50"},
      {fmt_fixed(0.5, 3, 2), ".50"},
      {fmt_fixed(12345.0, 6, 2), "******"},
      {fmt_exp(1234.56, 11, 4), " 0.1235E+04"},
      {fmt_exp(-0.001, 11, 4), "-0.1000E-02"},
      {fmt_exp(0.0, 10, 4), "0.0000E+00"},
      {fmt_exp(1.0, 9, 4), ".1000E+01"},
      {fmt_exp(1.5e120, 10, 3), " 0.150+121"},
      {fmt_exp(1.0, 5, 4), "*****"},
      {fmt_exp(9.99996, 11, 4), " 0.1000E+02"},
      {fmt_sci(1234.5, 12, 4), "  1.2345E+03"},
      {fmt_sci(-2.5e-7, 10, 3), "-2.500E-07"},
      {fmt_sci(0.0, 9, 3), "0.000E+00"},
      {fmt_sci(1e200, 9, 2), "1.00E+200"},
      {fmt_sci(inf, 9, 2), " Infinity"},
      {strf("%d-%s", 3, "x"), "3-x"},
      {fmt_text("Iterations:", 22), "           Iterations:"},
      {fmt_text("abc", 3), "abc"},
      {fmt_text("abcdef", 4), "abcd"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(Format, ThreeDigitExponentsKeepTheirLetter) {
  // The scientific form keeps its 'E' beyond two exponent digits, one column wider than its
  // field where the field has no blank to spare; the forms of columns that must not move
  // (the exponent form, fmt_sci_columns) put the third digit in the letter's place. Every
  // two-digit form stays as it was.
  struct row {
    std::string got, want;
  };
  const std::vector<row> rows = {
      {fmt_sci(1e-200, 13, 7), "1.0000000E-200"},
      {fmt_sci(9.9998887e-321, 13, 7), "9.9998887E-321"},
      {fmt_sci(1e-100, 13, 7), "1.0000000E-100"},
      {fmt_sci(1e-99, 13, 7), "1.0000000E-99"},
      {fmt_sci(1e-7, 13, 7), "1.0000000E-07"},
      {fmt_sci(2.5e150, 18, 9), "  2.500000000E+150"},
      {fmt_sci(1e-200, 13, 6), "1.000000E-200"},
      {fmt_sci(1e-200, 12, 6), "1.000000E-200"},
      {fmt_sci(-1e-200, 13, 7), "*************"},
      {fmt_sci(-1e-20, 13, 6), "-1.000000E-20"},
      {fmt_sci_columns(1e-200, 18, 9), "   1.000000000-200"},
      {fmt_sci_columns(1.5e-3, 18, 9), "   1.500000000E-03"},
      {fmt_sci_columns(1.5e-3, 18, 9), fmt_sci(1.5e-3, 18, 9)},
      {fmt_exp(1e-200, 15, 9), "0.100000000-199"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
}
