/*
 * Reads small map files written to a scratch folder, and two Nek5000 ones where available, through
 * the file front end into a map_t, then compares its imap and vertex arrays. The caller sizes the
 * map with init before the read, and those sizes say how many rows and ids are taken from the
 * file. A row gives one imap value followed by the vertex ids of that element, stored element
 * after element. The failure cases depend on the order of the checks: the file's existence, then
 * the output type, then the contents.
 */
#include "io/format/map_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "io/file.hpp"
#include "io/format/map.hpp"
#include "io_fixture.hpp"
#include "support/fatal.hpp"
#include "support/test_data.hpp"

using namespace vork;
using vork::test::nek_data_dir;

namespace {

// The helper returns the map and leaves the text printed by the read in out_, so a test can check
// both.
class MapFile : public test::io_dir_t {
 protected:
  // Reads `text` as a map file into a map of nel elements with nlv ids each.
  map_t read(const std::string& text, int32_t nel, int32_t nlv) {
    const std::string p = put("m.map", text);
    map_t m;
    m.init(nel, nlv);
    file_t f;
    f.init(p);
    // The capture spans only the read, so out_ holds that call's output and nothing else.
    testing::internal::CaptureStdout();
    f.read(m);
    out_ = testing::internal::GetCapturedStdout();
    return m;
  }
  std::string out_;
};

}  // namespace

TEST_F(MapFile, ColumnsGoToImapAndVertex) {
  // The header has seven numbers, but only its line is used up: the rows start on the next one.
  // Commas and blanks both separate ids, and imap keeps the file's values, 0 included.
  const map_t m = read(
      "  2 16 3 8 32 12 0\n"
      "  1  1 2 3 4 5 6 7 8\n"
      "  0  9,10,11,12 13 14 15 16\n",
      2, 8);
  EXPECT_EQ(m.imap, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(m.vertex,
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(out_, " Reading NEKTON map file " + path("m.map") + "\n");
}

TEST_F(MapFile, LineLayout) {
  struct row {
    const char* what;
    const char* text;
    std::vector<int32_t> imap, vertex;
  };
  // In "short line continues" the first row needs 1 + 4 values: 3 and 10 from one line, 11 12 13
  // from the next. The second row then starts on a fresh line. The headers here begin with 1 or 4
  // although the map has two elements, so they do not set its size.
  const std::vector<row> table = {
      // The header read takes its second value from the next line: rows start a line later.
      {"one-integer header",
       "4\n9 9 9 9 9\n1 2 3 4 5\n6 7 8 9 10\n",
       {1, 6},
       {2, 3, 4, 5, 7, 8, 9, 10}},
      {"short line continues",
       "1 2\n3 10\n11 12 13\n4 20, 21 22 23\n",
       {3, 4},
       {10, 11, 12, 13, 20, 21, 22, 23}},
      {"rest of a line skipped",
       "1 2 3\n5 1 2 3 4 99 text\n6 5 6 7 8\n",
       {5, 6},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"tabs and CRLF", "1\t2\r\n7\t1\t2\t3\t4\r\n8 5 6 7 8\r\n", {7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& r : table) {
    const map_t m = read(r.text, 2, 4);
    EXPECT_EQ(m.imap, r.imap) << r.what;
    EXPECT_EQ(m.vertex, r.vertex) << r.what;
  }
}

TEST_F(MapFile, NoElementsReadsTheHeaderOnly) {
  // With zero elements no row is read; otherwise the word "not" would stop the read.
  const map_t m = read("3 4\nnot numbers at all\n", 0, 8);
  EXPECT_TRUE(m.imap.empty());
  EXPECT_TRUE(m.vertex.empty());
}

TEST_F(MapFile, RealNek5000Files) {
  SKIP_WITHOUT_NEK_DATA("kov.map", "eddy_uv.map");
  const std::string kov = nek_data_dir() + "kov.map";
  map_t m;
  m.init(8, 4);
  file_t f;
  f.init(kov);
  testing::internal::CaptureStdout();
  f.read(m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Reading NEKTON map file " + kov + "\n");
  EXPECT_EQ(m.imap[0], 6);
  // Eight entries are the ids of the first two elements, four each.
  EXPECT_EQ((std::vector<int32_t>(m.vertex.begin(), m.vertex.begin() + 8)),
            (std::vector<int32_t>{12, 11, 6, 5, 11, 10, 5, 4}));

  map_t e;
  e.init(256, 4);
  f.init(nek_data_dir() + "eddy_uv.map");
  testing::internal::CaptureStdout();
  f.read(e);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(e.imap[0], 218);
  EXPECT_EQ(e.vertex[0], 256);
  EXPECT_EQ(e.vertex[3], 173);
  // Every vertex id is one of the 256 points of the doubly periodic 16 x 16 grid.
  for (int32_t i = 0; i < 256; ++i)
    for (int32_t k = 0; k < 4; ++k) {
      // Id k of element i is at 4 * i + k, with 4 the nlv given to init.
      const int32_t v = e.vertex[static_cast<size_t>(4 * i + k)];
      EXPECT_GE(v, 1);
      EXPECT_LE(v, 256);
    }
}

TEST_F(MapFile, Failures) {
  map_t m;
  m.init(2, 4);
  file_t f;
  // Naming a missing file is no error yet; the read is what stops.
  f.init(path("missing.map"));
  EXPECT_FATAL(f.read(m), "File does not exist: " + path("missing.map"));
  int32_t other = 0;
  // The existence check comes before the type check.
  EXPECT_FATAL(f.read(other), "File does not exist: " + path("missing.map"));

  f.init(put("ok.map", "1 2\n0 1 2 3 4\n0 5 6 7 8\n"));
  // The file exists now, so the same wrong argument gets as far as the type check.
  EXPECT_FATAL(f.read(other), "Invalid output data");
  EXPECT_FATAL(f.write(m), "Not implemented yet!");
  map_t freed;
  freed.init(2, 4);
  freed.free();
  EXPECT_FATAL(f.read(freed), "Invalid output data");  // arrays not sized for the counts

  // The message names the line where the read stopped.
  struct bad_t {
    const char *what, *text, *where;
  };
  const std::vector<bad_t> bad = {
      {"bad value", "1 2\n0 1 2 x 4\n0 5 6 7 8\n", " at line 2"},
      {"real for an integer", "1 2\n0 1 2 3.0 4\n0 5 6 7 8\n", " at line 2"},
      {"early end", "1 2\n0 1 2 3 4\n0 5 6\n", ": the file ends after line 3"},
      {"empty file", "", ": the file is empty"},
  };
  for (const auto& [what, text, where] : bad) {
    const std::string p = put("bad.map", text);
    f.init(p);
    testing::internal::CaptureStdout();
    SCOPED_TRACE(what);
    EXPECT_FATAL(f.read(m), "Error while reading " + p + where);
    // Ends the capture on each pass, since GoogleTest allows only one stdout capture at a time.
    testing::internal::GetCapturedStdout();
  }
}
