// CSV tables on one rank: the number form, the append/overwrite/header rules of writing,
// the header rule and free list form of reading, and the failures.
#include "io/format/csv_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "io/file.hpp"
#include "io/io_fixture.hpp"
#include "math/matrix.hpp"
#include "math/vector.hpp"
#include "support/fatal.hpp"
#include "support/file_size_limit.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::read_file;

namespace {

class Csv : public test::io_dir_t {
 protected:
  // A matrix nrows x ncols whose entry (i, j) is 10*(i+1) + (j+1).
  static matrix_t numbered(int32_t nrows, int32_t ncols) {
    matrix_t m;
    m.init(nrows, ncols);
    for (int32_t i = 0; i < nrows; ++i)
      for (int32_t j = 0; j < ncols; ++j) m.x(i, j) = 10.0 * (i + 1) + (j + 1);
    return m;
  }
  static vector_t vec(const std::vector<double>& v) {
    vector_t x;
    x.init(static_cast<int32_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) x.x()[i] = v[i];
    return x;
  }
  static std::vector<double> values(const vector_t& v) {
    return std::vector<double>(v.x(), v.x() + v.size());
  }
  static std::vector<double> row(const matrix_t& m, int32_t i) {
    std::vector<double> r;
    for (int32_t j = 0; j < m.ncols(); ++j) r.push_back(m.x(i, j));
    return r;
  }
  // A table object as the front end makes it, with a header when one is given.
  file_t table(const std::string& name, std::optional<std::string> header = std::nullopt,
               std::optional<bool> overwrite = std::nullopt) const {
    file_t f;
    f.init(path(name), header, std::nullopt, std::nullopt, overwrite);
    return f;
  }
  static csv_file_t& csv(file_t& f) { return *static_cast<csv_file_t*>(f.file_type()); }
};

// What the log writes while `body` runs.
template <class F>
std::string logged(F&& body) {
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture log;
  body();
  return log.finish();
}

}  // namespace

// The 17-digit general form, through the one formatter and through a written row.
TEST_F(Csv, NumberForm) {
  struct row_t {
    double v;
    const char* text;
  };
  const std::vector<row_t> cases = {
      {1.0, "1.0000000000000000"},
      {0.1, "0.10000000000000001"},
      {0.0, "0.0000000000000000"},
      {0.05, "0.50000000000000003E-001"},
      {-2.5, "-2.5000000000000000"},
      {12345.678, "12345.678000000000"},
      {1e17, "0.10000000000000000E+018"},
      {-2.5e20, "-0.25000000000000000E+021"},
      // Around the ends of the fixed range: the rounded value decides.
      {0.09999999999999999, "0.99999999999999992E-001"},
      {99999999999999984.0, "99999999999999984."},
      {1e16, "10000000000000000."},
      {1e-300, "0.10000000000000000E-299"},
      {5e-324, "0.49406564584124654E-323"},
      {std::numeric_limits<double>::max(), "0.17976931348623157E+309"},
  };
  std::vector<double> v;
  std::string line;
  for (const auto& r : cases) {
    EXPECT_EQ(fmt_general17(r.v), r.text) << r.text;
    v.push_back(r.v);
    line += (line.empty() ? "" : ",") + std::string(r.text);
  }
  vector_t x = vec(v);
  file_t t = table("n.csv");
  t.write(x);
  EXPECT_EQ(read_file(path("n.csv")), line + "\n");
}

TEST_F(Csv, WriteMatrixWithTimeAndHeader) {
  matrix_t m = numbered(2, 3);
  file_t f = table("m.csv", "t,a,b,c");
  const std::string out = logged([&] { f.write(m, 0.5); });
  EXPECT_EQ(out, "Writing to " + path("m.csv") + "\n");
  EXPECT_EQ(read_file(path("m.csv")),
            "t,a,b,c\n"
            "0.50000000000000000,11.000000000000000,12.000000000000000,13.000000000000000\n"
            "0.50000000000000000,21.000000000000000,22.000000000000000,23.000000000000000\n");
  EXPECT_TRUE(csv(f).header_is_written());

  // One column: one value a row, time first when given; no time: the values alone.
  matrix_t c = numbered(2, 1);
  file_t g = table("c.csv");
  g.write(c, 2.0);
  g.write(c);
  EXPECT_EQ(read_file(path("c.csv")),
            "2.0000000000000000,11.000000000000000\n2.0000000000000000,21.000000000000000\n"
            "11.000000000000000\n21.000000000000000\n");
}

TEST_F(Csv, AppendOverwriteAndHeaderOnce) {
  const std::string old = "old line\n";
  vector_t a = vec({1.0, 2.0});
  vector_t b = vec({3.0});

  // Overwrite with a header: the old file goes at the first write only.
  put("h.csv", old);
  file_t f = table("h.csv", "x,y", true);
  f.write(a);
  f.write(b);
  EXPECT_EQ(read_file(path("h.csv")),
            "x,y\n1.0000000000000000,2.0000000000000000\n3.0000000000000000\n");

  // Overwrite with a blank header: every write replaces the file.
  put("b.csv", old);
  file_t g = table("b.csv", "   ", true);
  g.write(a);
  g.write(b);
  EXPECT_EQ(read_file(path("b.csv")), "3.0000000000000000\n");

  // Without overwrite rows are appended, and each object writes its header once, also
  // into a file that holds one already.
  put("a.csv", old);
  file_t p = table("a.csv", "x,y");
  p.write(b);
  p.write(b);
  file_t q = table("a.csv", "x,y");
  q.write(b);
  EXPECT_EQ(read_file(path("a.csv")), old +
                                          "x,y\n3.0000000000000000\n3.0000000000000000\n"
                                          "x,y\n3.0000000000000000\n");

  // A header set after the header was written is never written.
  file_t r = table("late.csv", "first");
  r.write(b);
  r.set_header("second");
  r.write(b);
  EXPECT_EQ(read_file(path("late.csv")), "first\n3.0000000000000000\n3.0000000000000000\n");
}

TEST_F(Csv, SetHeaderTrimsAndCuts) {
  csv_file_t c;
  EXPECT_TRUE(c.serial());
  c.set_header("  a,b   ");
  EXPECT_EQ(c.header(), "  a,b");
  c.set_header(std::string(1030, 'h'));
  EXPECT_EQ(c.header(), std::string(1024, 'h'));
  EXPECT_FALSE(c.header_is_written());
}

// The header rule goes by the line count: more lines than rows (or than one, for a vector)
// makes the first line a header, whatever it holds.
TEST_F(Csv, ReadHeaderRule) {
  const std::string rows = "1,2\n3,4\n5,6\n7,8\n";
  struct case_t {
    std::string text;
    std::string header;
    std::vector<double> first_row;
    std::vector<double> last_row;
  };
  const std::vector<case_t> matrix_cases = {
      {rows, "", {1, 2}, {7, 8}},
      {"a,b\n" + rows, "a,b", {1, 2}, {7, 8}},
      {"a,b\n" + rows + "9,9\nx\n", "a,b", {1, 2}, {7, 8}},
  };
  for (const auto& c : matrix_cases) {
    put("m.csv", c.text);
    file_t f = table("m.csv");
    matrix_t m;
    m.init(4, 2);
    f.read(m);
    EXPECT_EQ(csv(f).header(), c.header) << c.text;
    EXPECT_EQ(row(m, 0), c.first_row) << c.text;
    EXPECT_EQ(row(m, 3), c.last_row) << c.text;
  }

  // One line: all entries from it. Three lines: the first is taken as header, also when it
  // is data, and the entries come from the lines after it.
  struct vcase_t {
    std::string text;
    std::string header;
    std::vector<double> v;
  };
  const std::vector<vcase_t> vector_cases = {
      {"1,2,3,4\n", "", {1, 2, 3, 4}},
      {"1,2\n3,4\n5,6\n", "1,2", {3, 4, 5, 6}},
  };
  for (const auto& c : vector_cases) {
    put("v.csv", c.text);
    file_t f = table("v.csv");
    vector_t v = vec({0, 0, 0, 0});
    f.read(v);
    EXPECT_EQ(csv(f).header(), c.header) << c.text;
    EXPECT_EQ(values(v), c.v) << c.text;
  }

  // A header longer than 80 characters is kept cut to 80.
  const std::string long_header = std::string(79, 'x') + "yz  tail";
  put("l.csv", long_header + "\n1,2\n");
  file_t f = table("l.csv");
  matrix_t m;
  m.init(1, 2);
  f.read(m);
  EXPECT_EQ(csv(f).header(), std::string(79, 'x') + "y");
  EXPECT_EQ(row(m, 0), (std::vector<double>{1, 2}));
}

TEST_F(Csv, ReadFreeListForm) {
  // Commas and/or blanks; extra values ignored; a short line continues on the next, which
  // then does not start a row of its own.
  put("f.csv", "1 2, 3 99 98\n4,,\n5\n6 , 7  8\n9 10 11\n");
  file_t f = table("f.csv");
  matrix_t m;
  m.init(3, 3);
  m.x(0, 1) = -1.0;  // a null value leaves the entry as it was
  f.read(m);
  EXPECT_EQ(csv(f).header(), "1 2, 3 99 98") << "five lines, three rows: the first is a header";
  EXPECT_EQ(row(m, 0), (std::vector<double>{4, -1, 5}));
  EXPECT_EQ(row(m, 1), (std::vector<double>{6, 7, 8}));
  EXPECT_EQ(row(m, 2), (std::vector<double>{9, 10, 11}));
  // With four rows the first line is still a header, and the continued lines leave row 4
  // without any: the end of the file stops the read, the rows before it are filled.
  matrix_t four;
  four.init(4, 3);
  EXPECT_FATAL(f.read(four), "Error while reading " + path("f.csv"));
  EXPECT_EQ(row(four, 2), (std::vector<double>{9, 10, 11}));

  put("g.csv", "1.5e0 -0.25E1 7\n3 4\n5 6\n");
  file_t g = table("g.csv");
  matrix_t n;
  n.init(3, 2);
  g.read(n);
  EXPECT_EQ(csv(g).header(), "");
  EXPECT_EQ(row(n, 0), (std::vector<double>{1.5, -2.5}));
  EXPECT_EQ(row(n, 1), (std::vector<double>{3, 4}));
  EXPECT_EQ(row(n, 2), (std::vector<double>{5, 6}));
}

TEST_F(Csv, ReadLogsAndCountsLines) {
  put("r.csv", "1,2\n");
  file_t f = table("r.csv");
  vector_t v = vec({0, 0});
  EXPECT_EQ(logged([&] { f.read(v); }), "\nReading csv file " + path("r.csv") + "\n");

  struct case_t {
    std::string text;
    int32_t lines;
  };
  for (const auto& c : std::vector<case_t>{
           {"", 0}, {"\n", 1}, {"a\nb\n", 2}, {"a\nb", 2}, {"h\n\n1\n", 3}}) {
    put("n.csv", c.text);
    file_t g = table("n.csv");
    EXPECT_EQ(csv(g).count_lines(), c.lines) << c.text;
  }
}

TEST_F(Csv, Failures) {
  const std::string missing = path("none.csv");
  file_t f = table("none.csv");
  matrix_t m;
  m.init(1, 1);
  EXPECT_FATAL(f.read(m), "File does not exist: " + missing);
  EXPECT_FATAL(csv(f).count_lines(), "File does not exist: " + missing);

  put("d.csv", "1,2\nx,2\n");
  file_t d = table("d.csv");
  vector_t empty;
  matrix_t unallocated;
  int32_t other = 0;
  const std::string vec_msg =
      "Vector is not allocated. Use vector%init() to associate your array with a vector_t object";
  const std::string mat_msg =
      "Matrix is not allocated. Use matrix%init() to associate your array with a matrix_t object";
  EXPECT_FATAL(d.read(empty), vec_msg);
  EXPECT_FATAL(d.write(empty), vec_msg);
  EXPECT_FATAL(d.read(unallocated), mat_msg);
  EXPECT_FATAL(d.write(unallocated), mat_msg);
  EXPECT_FATAL(d.read(other), "Invalid data type for csv_file (expected: vector_t, matrix_t)");
  EXPECT_FATAL(d.write(other), "Invalid data. Expected vector_t or matrix_t");

  // A value that is not a number, and the end of the file, name the file.
  matrix_t two;
  two.init(2, 2);
  EXPECT_FATAL(d.read(two), "Error while reading " + path("d.csv"));
  vector_t three = vec({0, 0, 0});
  put("s.csv", "1,2\n");
  file_t s = table("s.csv");
  EXPECT_FATAL(s.read(three), "Error while reading " + path("s.csv"));

  // A name that cannot be opened for appending.
  std::filesystem::create_directory(path("dir.csv"));
  file_t w = table("dir.csv");
  vector_t one = vec({1});
  EXPECT_FATAL(w.write(one), "Error while opening " + path("dir.csv") + ": Is a directory");

  // Rows that do not reach the disk are reported, not lost silently. (No overwrite here: the
  // device must not be removed.)
  if (std::filesystem::exists("/dev/full")) {
    csv_file_t full;
    full.init("/dev/full");
    ASSERT_FALSE(full.overwrite());
    EXPECT_FATAL(full.write(one), "Error while writing /dev/full: No space left on device");
  }
}

namespace {

// The blocks of a table as a reader that skips blank lines finds them: a block starts at each
// header line; every other line must hold `ncols` numbers, or the file is unreadable ("").
std::vector<std::vector<std::string>> blocks_of(const std::string& text, const std::string& header,
                                                std::size_t ncols, bool& readable) {
  std::vector<std::vector<std::string>> blocks;
  readable = true;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line == header) {
      blocks.emplace_back();
      continue;
    }
    std::size_t fields = 1;
    for (char c : line) fields += c == ',' ? 1 : 0;
    char* end = nullptr;
    std::strtod(line.c_str() + line.rfind(',') + 1, &end);
    if (blocks.empty() || fields != ncols || *end != '\0') readable = false;
    if (!blocks.empty()) blocks.back().push_back(line);
  }
  return blocks;
}

}  // namespace

// A run stopped during a write leaves the table's last line torn; the restarted run's rows
// (header first) start a line of their own, after the torn line is cut and logged once.
TEST_F(Csv, AppendAfterATornLastRow) {
  const std::string row1 = "1.0000000000000000,2.0000000000000000";
  const std::string row2 = "3.0000000000000000,4.0000000000000000";
  struct case_t {
    const char* what;
    std::string before;  // the earlier run's file
    std::string kept;    // what of it stays
    std::size_t cut;     // bytes cut
  };
  const std::vector<case_t> cases = {
      {"torn row", "x,y\n" + row1 + "\n3.00000000", "x,y\n" + row1 + "\n", 10},
      {"torn header", "x,", "", 2},
      {"empty row", "x,y\n" + row1 + "\n\n", "x,y\n" + row1 + "\n\n", 0},
      {"whole row", "x,y\n" + row1 + "\n", "x,y\n" + row1 + "\n", 0},
      {"empty file", "", "", 0},
  };
  matrix_t m;
  m.init(1, 2);
  m.x(0, 0) = 3.0;
  m.x(0, 1) = 4.0;
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = path("t.csv");
    put("t.csv", c.before);
    file_t f = table("t.csv", "x,y");
    const std::string out = logged([&] {
      f.write(m);
      f.write(m);
    });
    const std::string cut_line = "Cut a last line of " + std::to_string(c.cut) +
                                 " bytes without a newline from " + name + "\n";
    const std::string writing = "Writing to " + name + "\n";
    EXPECT_EQ(out, c.cut > 0 ? writing + cut_line + writing : writing + writing);
    const std::string text = read_file(name);
    EXPECT_EQ(text, c.kept + "x,y\n" + row2 + "\n" + row2 + "\n");
    bool readable = false;
    const auto blocks = blocks_of(text, "x,y", 2, readable);
    EXPECT_TRUE(readable);
    const bool had_rows = c.kept.find(row1) != std::string::npos;
    ASSERT_EQ(blocks.size(), had_rows ? 2u : 1u);
    if (had_rows) EXPECT_EQ(blocks[0], std::vector<std::string>{row1});
    EXPECT_EQ(blocks.back(), (std::vector<std::string>{row2, row2}));
  }
}

// A write that fails midway (the disk fills up) leaves the table as it was before the block,
// never a torn row, and says why.
TEST_F(Csv, FailedWriteLeavesWholeRows) {
  const std::string name = put("f.csv", "x,y\n1.0000000000000000,2.0000000000000000\n");
  const std::string before = read_file(name);
  matrix_t m = numbered(4, 2);  // four rows of 38 bytes
  file_t f = table("f.csv");
  {
    test::file_size_limit_t limit(before.size() + 50);
    EXPECT_FATAL(f.write(m, 1.0), "Error while writing " + name + ": File too large");
  }
  EXPECT_EQ(read_file(name), before);
}
