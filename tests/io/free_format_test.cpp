/*
 * Feeds short texts through string streams to the free-format reader and checks the values, line
 * numbers and position text it gives back. A reader keeps its place between calls, so the steps of
 * a test depend on their order: a read drops whatever is left of the last line it used, and the
 * next one starts on the line after. A failed read returns false, and where() then tells a bad
 * value from the end of the file.
 */
#include "io/format/free_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

using namespace vork;

TEST(FreeFormat, EachReadStartsOnANewLine) {
  std::istringstream in("1 2 3 rest\n4,5\n 6 ,7\n\n8\n");
  free_format_reader_t rd(in);
  int32_t a = 0, b = 0;
  // Takes 1 and gives up "2 3 rest" with the line, so the word is never tried as a number.
  ASSERT_TRUE(rd.read(a));
  EXPECT_EQ(a, 1);
  ASSERT_TRUE(rd.read(a, b));  // the line "4,5"
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  std::array<int32_t, 3> v{};
  EXPECT_EQ(rd.line_number(), 2);
  EXPECT_EQ(rd.where(), " at line 2");
  ASSERT_TRUE(rd.read(std::span<int32_t>(v)));  // " 6 ,7", then the empty line, then "8"
  EXPECT_EQ(v, (std::array<int32_t, 3>{6, 7, 8}));
  EXPECT_EQ(rd.line_number(), 5);
  EXPECT_FALSE(rd.read(a)) << "end of file";
  EXPECT_TRUE(rd.at_end());
  EXPECT_EQ(rd.where(), ": the file ends after line 5");
}

// A last line that no line end closes: a value cut short there is where the file ends; a
// read that wants more than such a line holds ends after it, as for any last line.
TEST(FreeFormat, FileCutInsideItsLastLine) {
  struct row_t {
    const char* text;
    int values;  // doubles asked of the second line
    const char* where;
  };
  const row_t rows[] = {
      {"1\n2.5 3.5E", 2, ": the file ends inside line 2"},
      {"1\n2.5 3.5", 3, ": the file ends after line 2"},
      {"1\n2.5 x\n", 2, " at line 2"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.text);
    std::istringstream in(r.text);
    free_format_reader_t rd(in);
    int32_t a = 0;
    ASSERT_TRUE(rd.read(a));
    std::array<double, 3> v{};
    // The span covers only the first r.values slots, so the row decides how much is wanted: in the
    // second row 2.5 and 3.5 are whole and only the third value is lacking.
    EXPECT_FALSE(rd.read(std::span<double>(v.data(), static_cast<size_t>(r.values))));
    EXPECT_EQ(rd.where(), r.where);
  }
}

TEST(FreeFormat, ValueForms) {
  // One line for each read below, in the same order; adding or dropping a read shifts the later
  // ones. A D exponent counts like an E: 3.D2 is 300 and 1d2 is 100.
  std::istringstream in(
      "  1.5 -2.5e1 3.D2 .25 1d2 7 -3.5E-1\n"
      "  C  'it''s' \"x y\"  w\n"
      "  1,,3\n"
      "  3*4 2*\n"
      "  9 / 10\n"
      "  'two\n");
  free_format_reader_t rd(in);
  std::array<double, 6> d{};
  float f = 0.0f;
  ASSERT_TRUE(rd.read(std::span<double>(d), f));
  EXPECT_EQ(d, (std::array<double, 6>{1.5, -25.0, 300.0, 0.25, 100.0, 7.0}));
  EXPECT_EQ(f, -0.35f);

  std::string s1, s2, s3, s4;
  ASSERT_TRUE(rd.read(s1, s2, s3, s4));
  EXPECT_EQ(s1, "C");
  EXPECT_EQ(s2, "it's");
  EXPECT_EQ(s3, "x y");
  EXPECT_EQ(s4, "w");

  // The -1 marks an untouched item: nothing stands between the two commas of "1,,3", so n[1] keeps
  // it.
  std::array<int32_t, 3> n{-1, -1, -1};
  ASSERT_TRUE(rd.read(std::span<int32_t>(n)));
  EXPECT_EQ(n, (std::array<int32_t, 3>{1, -1, 3})) << "a null value leaves the item";

  // "3*4" gives three fours and "2*" two nulls, which together use up the five items.
  std::array<int32_t, 5> r{0, 0, 0, -1, -1};
  ASSERT_TRUE(rd.read(std::span<int32_t>(r)));
  EXPECT_EQ(r, (std::array<int32_t, 5>{4, 4, 4, -1, -1}));

  int32_t a = 0, b = -1;
  ASSERT_TRUE(rd.read(a, b));
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, -1) << "a slash ends the read";

  ASSERT_TRUE(rd.read(s1));
  EXPECT_EQ(s1, "two") << "an open quote ends with its line";
}

TEST(FreeFormat, BadValues) {
  struct row {
    const char* text;
    bool real;
  };
  // 2147483648 is one more than an int32_t holds, and 1e999 is beyond the range of a double.
  for (const row& r :
       {row{"1.5\n", false}, row{"abc\n", false}, row{"2147483648\n", false}, row{"'7'\n", false},
        row{"0x10\n", true}, row{"1.0e\n", true}, row{"1e999\n", true}, row{"x\n", true}}) {
    std::istringstream in(r.text);
    free_format_reader_t rd(in);
    int32_t i = 0;
    double d = 0.0;
    EXPECT_FALSE(r.real ? rd.read(d) : rd.read(i)) << r.text;
  }
}

TEST(FreeFormat, LinesAsTheyStand) {
  std::istringstream in("a\n  b c\nd 1\n");
  free_format_reader_t rd(in);
  ASSERT_TRUE(rd.skip_line());
  std::string line;
  ASSERT_TRUE(rd.read_line(line));
  EXPECT_EQ(line, "  b c");
  std::string w;
  int32_t x = 0;
  ASSERT_TRUE(rd.read(w, x));
  EXPECT_EQ(w, "d");
  EXPECT_EQ(x, 1);
  EXPECT_FALSE(rd.skip_line());
  EXPECT_FALSE(rd.read_line(line));
}

TEST(FreeFormat, LineHandedBack) {
  // A line taken whole and handed back (or a part of it) is read again free-format, keeping
  // its number; a read that needs more goes on with the stream.
  std::istringstream in("x 1  2\n3 4\n");
  free_format_reader_t rd(in);
  std::string line;
  ASSERT_TRUE(rd.read_line(line));
  rd.unread_line(line.substr(2));
  std::array<int32_t, 3> v{};
  ASSERT_TRUE(rd.read(std::span<int32_t>(v)));
  EXPECT_EQ(v, (std::array<int32_t, 3>{1, 2, 3}));
  EXPECT_EQ(rd.line_number(), 2);
  EXPECT_FALSE(rd.read_line(line));
  EXPECT_TRUE(rd.at_end());

  std::istringstream bad("1 x\n");
  free_format_reader_t rb(bad);
  ASSERT_TRUE(rb.read_line(line));
  rb.unread_line(line);
  int32_t a = 0, b = 0;
  EXPECT_FALSE(rb.read(a, b));
  EXPECT_FALSE(rb.at_end());
  EXPECT_EQ(rb.where(), " at line 1");
}
