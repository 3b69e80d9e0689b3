/*
 * Table-driven checks of the text and index helpers: durations, point indices, file names,
 * directories, and splitting and joining of strings. Most tests hold rows of an input with its
 * expected results and run each row through the function, tracing the input so that a failing row
 * can be found. Duration errors are checked both ways: without a status pointer the call stops,
 * with one it returns and sets the status to 1. The directory test is the one that touches the
 * disk, below a temporary directory that it removes at its end.
 */
#include "common/utils.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {

// A row has either seconds or error, and the loop picks its branch by whether seconds is set. A
// new row must therefore leave the other one as nullopt or nullptr.
struct duration_row {
  const char* text;
  std::optional<double> seconds;  // absent: the error below
  const char* error;
};

// Fields count from the right: "1:30" is 1 * 60 + 30 = 90 s and "1:30:00" is 5400 s. The leading
// field may be of any size, but the ones after it must stay below 24, 60 and 60, so "24:00:00" is
// 86400 s while "1-24:00:00" is refused. With days, all three other fields are needed. A '-' is
// taken as the mark after the days, so "-5" and "1e-3" are a bad format, not a negative number or
// an exponent.
const std::vector<duration_row> duration_table = {
    {"3600", 3600.0, nullptr},
    {"  1:30", 90.0, nullptr},
    {"1:30  ", 90.0, nullptr},
    {"1:30:00", 5400.0, nullptr},
    {"90:00", 5400.0, nullptr},
    {"30:00:00", 108000.0, nullptr},
    {"24:00:00", 86400.0, nullptr},
    {"2-00:00:00", 172800.0, nullptr},
    {"1-23:59:59.5", 172799.5, nullptr},
    {"0.5", 0.5, nullptr},
    {"1e3", 1000.0, nullptr},
    {"1D2", 100.0, nullptr},
    {"1:0.5", 60.5, nullptr},
    // Leading fields are unbounded; products that overflow a 4-byte integer are still right.
    {"100000-0:0:0", 8.64e9, nullptr},
    {"1-12:00", std::nullopt, "Error parsing duration: Bad format"},
    {"-5", std::nullopt, "Error parsing duration: Bad format"},
    {"1e-3", std::nullopt, "Error parsing duration: Bad format"},
    {"x-1:00:00", std::nullopt, "Error parsing duration: Invalid days value"},
    {"1.5-1:00:00", std::nullopt, "Error parsing duration: Invalid days value"},
    {"1-24:00:00", std::nullopt, "Error parsing duration: Invalid hours value"},
    {"1-30:00:00", std::nullopt, "Error parsing duration: Invalid hours value"},
    {"a:00:00", std::nullopt, "Error parsing duration: Invalid hours value"},
    {"1:60:00", std::nullopt, "Error parsing duration: Invalid minutes value"},
    {"1::5", std::nullopt, "Error parsing duration: Invalid minutes value"},
    {"1:00:60", std::nullopt, "Error parsing duration: Invalid seconds value"},
    {"0:60", std::nullopt, "Error parsing duration: Invalid seconds value"},
    {"1:61", std::nullopt, "Error parsing duration: Invalid seconds value"},
    {"abc", std::nullopt, "Error parsing duration: Invalid seconds value"},
    {"1:", std::nullopt, "Error parsing duration: Invalid seconds value"},
    {"inf", std::nullopt, "Error parsing duration: Invalid seconds value"},
    {"nan", std::nullopt, "Error parsing duration: Invalid seconds value"},
    // Text after a number is refused, not dropped as a free-format read would drop it.
    {"10 min", std::nullopt, "Error parsing duration: Invalid seconds value"},
    {"10,5", std::nullopt, "Error parsing duration: Invalid seconds value"},
    {"1:30/2", std::nullopt, "Error parsing duration: Invalid seconds value"},
    {"1 x:30", std::nullopt, "Error parsing duration: Invalid minutes value"},
    {"1 2:00:00", std::nullopt, "Error parsing duration: Invalid hours value"},
    {"1 d-1:00:00", std::nullopt, "Error parsing duration: Invalid days value"},
    {"1: 30 ", 90.0, nullptr},
    {"\t10", 10.0, nullptr},
};

}  // namespace

TEST(Durations, ParseTable) {
  for (const auto& r : duration_table) {
    SCOPED_TRACE(r.text);
    if (r.seconds) {
      EXPECT_EQ(parse_duration(r.text), *r.seconds);
      // Starts at a value that is neither result, so a success that forgot to write the status
      // would show.
      int32_t status = 7;
      EXPECT_EQ(parse_duration(r.text, &status), *r.seconds);
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_FATAL(parse_duration(r.text), r.error);
      // Starts at the success value, so the 1 below must come from the call; the returned value on
      // an error is 0.0.
      int32_t status = 0;
      EXPECT_EQ(parse_duration(r.text, &status), 0.0);
      EXPECT_EQ(status, 1);
    }
  }
}

TEST(Durations, ScalarLeavesOutputOnBlankOrError) {
  // The marker -1.0 is no valid duration, so any write to the output would be seen. Blank text
  // counts as "not given": no stop and no change.
  double out = -1.0;
  read_duration_scalar("   ", out);
  EXPECT_EQ(out, -1.0);
  read_duration_scalar("", out);
  EXPECT_EQ(out, -1.0);

  int32_t status = 9;
  read_duration_scalar("1:61", out, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, -1.0);
  EXPECT_FATAL(read_duration_scalar("1:61", out), "Error parsing duration: Invalid seconds value");
  EXPECT_EQ(out, -1.0);

  // The status still holds 1 from the failed call, so this also shows that a success resets it to
  // 0.
  read_duration_scalar("1:00:00", out, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, 3600.0);
}

TEST(Durations, VectorSplitsByArraySize) {
  struct row {
    size_t n;
    std::vector<double> expect;
  };
  // With fewer elements, the larger units fold into the first one kept. For 1 day, 2 h, 3 min, 4.5
  // s: three elements give 1 * 24 + 2 = 26 hours, two give 26 * 60 + 3 = 1563 minutes, and one
  // gives 1563 * 60 + 4.5 = 93784.5 seconds.
  const std::vector<row> rows = {
      {4, {1, 2, 3, 4.5}},
      {3, {26, 3, 4.5}},
      {2, {1563, 4.5}},
      {1, {93784.5}},
  };
  for (const auto& r : rows) {
    std::vector<double> out(r.n, -1.0);
    read_duration_vector("1-02:03:04.5", out);
    EXPECT_EQ(out, r.expect) << r.n;
  }

  std::vector<double> out(4, -1.0);
  read_duration_vector("  ", out);
  EXPECT_EQ(out, std::vector<double>(4, -1.0));
  int32_t status = 0;
  read_duration_vector("-5", out, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, std::vector<double>(4, -1.0));

  // Sizes outside 1 to 4 are errors like a bad text: they stop without a status pointer and set it
  // to 1 with one, and the array keeps its values.
  std::vector<double> five(5, -1.0), none;
  EXPECT_FATAL(read_duration_vector("10", five),
               "Error parsing duration: output array size must be 1 to 4");
  EXPECT_FATAL(read_duration_vector("10", none),
               "Error parsing duration: output array size must be 1 to 4");
  read_duration_vector("10", five, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(five, std::vector<double>(5, -1.0));
}

TEST(PointIndices, LinearAndNonlinearAreInverse) {
  // Three different extents, so that exchanging two of them in the formula changes the result.
  const int32_t lx = 3, ly = 4, lz = 5;
  EXPECT_EQ(linear_index(0, 0, 0, 0, lx, ly, lz), 0);
  EXPECT_EQ(linear_index(2, 3, 4, 0, lx, ly, lz), lx * ly * lz - 1);
  EXPECT_EQ(nonlinear_index(lx * ly * lz, lx, ly, lz), (std::array<int32_t, 4>{0, 0, 0, 1}));
  // The index is 1 + 6 + 36 + 360 = 403, with i running fastest and the element slowest.
  EXPECT_EQ(nonlinear_index(1 + lx * 2 + lx * ly * 3 + lx * ly * lz * 6, lx, ly, lz),
            (std::array<int32_t, 4>{1, 2, 3, 6}));
  // Three elements of 60 points each, so the round trip also crosses element borders.
  for (int32_t n = 0; n < lx * ly * lz * 3; ++n) {
    const auto [i, j, k, e] = nonlinear_index(n, lx, ly, lz);
    ASSERT_EQ(linear_index(i, j, k, e, lx, ly, lz), n);
    ASSERT_TRUE(i >= 0 && i < lx && j >= 0 && j < ly && k >= 0 && k < lz);
  }
}

TEST(PointIndices, OnFacet) {
  const int32_t lx = 3, ly = 4, lz = 5;
  struct row {
    int32_t i, j, k;
    // Facets come in pairs, low side then high side, for i, j and k; the high side is the extent
    // minus 1, since indices start at 0. An edge or corner point lies on several at once, as the
    // row {0, 3, 4} does.
    std::array<bool, 6> on;
  };
  const std::vector<row> rows = {
      {0, 1, 1, {true, false, false, false, false, false}},
      {2, 1, 1, {false, true, false, false, false, false}},
      {1, 0, 1, {false, false, true, false, false, false}},
      {1, 3, 1, {false, false, false, true, false, false}},
      {1, 1, 0, {false, false, false, false, true, false}},
      {1, 1, 4, {false, false, false, false, false, true}},
      {0, 3, 4, {true, false, false, true, false, true}},
      {1, 2, 3, {false, false, false, false, false, false}},
  };
  for (const auto& r : rows)
    for (int32_t f = 0; f < 6; ++f)
      EXPECT_EQ(index_is_on_facet(r.i, r.j, r.k, lx, ly, lz, f), r.on[static_cast<size_t>(f)])
          << r.i << r.j << r.k << " facet " << f;
  // A facet number outside 0 to 5 gives false and no stop, even for this corner point, which lies
  // on three facets.
  EXPECT_FALSE(index_is_on_facet(0, 0, 0, lx, ly, lz, -1));
  EXPECT_FALSE(index_is_on_facet(0, 0, 0, lx, ly, lz, 6));
}

TEST(FileNames, PiecesTable) {
  // Positions count from 0 and are npos when the character is absent. Without a suffix the
  // functions differ: filename_suffix gives back the whole name, directory included, while
  // filename_split gives an empty suffix. The split suffix also keeps its '.'.
  struct row {
    const char* fname;
    size_t dot, slash;
    const char* suffix;
    const char* name;
    const char* path;
    const char* split_suffix;
    const char* chsuffix;  // with the new suffix "vmsh"
  };
  const auto npos = std::string::npos;
  const std::vector<row> rows = {
      {"case.json", 4, npos, "json", "case", "./", ".json", "case.vmsh"},
      {"mesh.re2  ", 4, npos, "re2", "mesh", "./", ".re2", "mesh.vmsh"},
      {"dir/case", npos, 3, "dir/case", "case", "dir/", "", "dir/case.vmsh"},
      {"out/field.fld", 9, 3, "fld", "field", "out/", ".fld", "out/field.vmsh"},
      {"field", npos, npos, "field", "field", "./", "", "field.vmsh"},
      {"a.b.c", 3, npos, "c", "a.b", "./", ".c", "a.b.vmsh"},
      // A '.' inside a directory part starts no suffix.
      {"run.d/data", npos, 5, "run.d/data", "data", "run.d/", "", "run.d/data.vmsh"},
      {"../mesh", npos, 2, "../mesh", "mesh", "../", "", "../mesh.vmsh"},
      {"run.d/mesh.re2", 10, 5, "re2", "mesh", "run.d/", ".re2", "run.d/mesh.vmsh"},
      {"/abs/x.nek5000", 6, 4, "nek5000", "x", "/abs/", ".nek5000", "/abs/x.vmsh"},
      {"", npos, npos, "", "", "./", "", ".vmsh"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.fname);
    EXPECT_EQ(filename_suffix_pos(r.fname), r.dot);
    EXPECT_EQ(filename_tslash_pos(r.fname), r.slash);
    EXPECT_EQ(filename_suffix(r.fname), r.suffix);
    EXPECT_EQ(filename_name(r.fname), r.name);
    EXPECT_EQ(filename_path(r.fname), r.path);
    // Filled beforehand so that a piece left unwritten shows, above all the suffix that must
    // become empty.
    std::string path = "x", name = "x", suffix = "x";
    filename_split(r.fname, path, name, suffix);
    EXPECT_EQ(path, r.path);
    EXPECT_EQ(name, r.name);
    EXPECT_EQ(suffix, r.split_suffix);
    EXPECT_EQ(filename_chsuffix(r.fname, "vmsh"), r.chsuffix);
  }
  // The new suffix is used as given, blanks included.
  EXPECT_EQ(filename_chsuffix("mesh.re2", "vmsh "), "mesh.vmsh ");
}

TEST(FileNames, FieldFileIndex) {
  struct row {
    const char* fname;
    int32_t index;
  };
  // An index is read only from a name that ends, trailing blanks aside, in a lower-case 'f' and
  // exactly five digits; no '.' is needed before it. For the other rows the -1 passed as second
  // argument comes back.
  const std::vector<row> rows = {
      {"field0.f00012", 12}, {"out/fluid0.f00000", 0}, {"x.f99999  ", 99999},
      {"f00003", 3},         {"field0.fld", -1},       {"field0.f0001", -1},
      {"field0.f0001a", -1}, {"field0.F00001", -1},    {"field0.f000012", -1},
      {"run.f0/field", -1},  {"field0.f 0001", -1},    {"", -1},
  };
  for (const auto& r : rows) EXPECT_EQ(extract_fld_file_index(r.fname, -1), r.index) << r.fname;
}

TEST(FileNames, CreateDirectoryMakesParentsAndIsSilent) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/vork_utils_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  const std::string deep = base + "/a/b.d/c";
  // The trailing blanks are not part of the name: the stat below finds the directory without them.
  create_directory(deep + "  ");
  struct stat st {};
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  create_directory(deep);  // exists: nothing happens, nothing reported
  // The usual umask clears only group and other bits, so mode 0700 comes through unchanged and can
  // be compared exactly.
  create_directory(base + "/m", 0700);
  ASSERT_EQ(stat((base + "/m").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A path below a plain file cannot be made; that is silent too.
  const std::string file = base + "/plain";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  create_directory(file + "/sub");
  EXPECT_NE(stat((file + "/sub").c_str(), &st), 0);
  ASSERT_EQ(std::system(("rm -rf '" + base + "'").c_str()), 0);
}

TEST(Strings, SplitTable) {
  struct row {
    const char* s;
    const char* delims;
    std::vector<std::string> pieces;
  };
  // Each character of delims separates on its own, and neighbouring delimiters give an empty
  // piece. Pieces lose trailing blanks but keep leading ones, so "a, b ,c" gives " b". Blank or
  // empty text gives one empty piece, never an empty list.
  const std::vector<row> rows = {
      {"a,b,,c", ",", {"a", "b", "", "c"}},
      {"a, b ,c", ",", {"a", " b", "c"}},
      {"   ", ",", {""}},
      {"", ",", {""}},
      {"abc", ",", {"abc"}},
      {"a,", ",", {"a", ""}},
      {",a", ",", {"", "a"}},
      {"x y;z", " ;", {"x", "y", "z"}},
      // Blank delimiters among trailing blanks count, but the pieces they would start stay empty.
      {"a b  ", " ", {"a", "b", "", ""}},
  };
  for (const auto& r : rows) EXPECT_EQ(split_string(r.s, r.delims), r.pieces) << r.s;
  // A piece holds at most 100 characters. The other 20 are dropped and do not spill into the next
  // piece, which is still "z".
  const std::string longer(120, 'q');
  const auto cut = split_string(longer + ",z", ",");
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0], std::string(100, 'q'));
  EXPECT_EQ(cut[1], "z");
}

TEST(Strings, Concat) {
  // Trailing blanks are trimmed from the elements but not from the separator. The last argument
  // puts one more separator in front, and an empty element keeps its place between two separators.
  EXPECT_EQ(concat_string_array({"x ", "y"}, ", ", false), "x, y");
  EXPECT_EQ(concat_string_array({"x ", "y"}, ", ", true), ", x, y");
  EXPECT_EQ(concat_string_array({"only  "}, "/", false), "only");
  EXPECT_EQ(concat_string_array({"a", "", "b"}, "-", false), "a--b");
}
