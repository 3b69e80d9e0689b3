// HDF5 and VTKHDF formats in a build without HDF5: every file operation stops, the settings
// and the output names work, and the sub-cell orderings are computed.
#include "io/format/hdf5_file.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/file.hpp"
#include "io/format/vtkhdf_file.hpp"
#include "io/io_fixture.hpp"
#include "math/matrix.hpp"
#include "math/vector.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// Gives the tests their own suite name; put() and path() come from the scratch-folder fixture.
class Hdf5 : public test::io_dir_t {};

const char* const no_hdf5 = "Vork needs to be built with HDF5 support";

}  // namespace

TEST_F(Hdf5, EveryFileOperationStops) {
  // Both files exist but hold plain text, so neither a missing file nor valid contents can explain
  // the outcome.
  const std::string h5 = put("data.h5", "not really hdf5");
  const std::string vh = put("field.vtkhdf", "not really vtkhdf");
  hdf5_file_t h;
  h.init(h5);
  vtkhdf_file_t v;
  v.init(vh);
  int32_t i = 0;
  double r = 0.0;
  vector_t vec;
  vec.init(3);
  matrix_t mat;
  mat.init(2, 2);
  // The calls are wrapped so that each runs only inside EXPECT_FATAL. They capture by reference:
  // h, v, i, r, vec and mat must outlive the table.
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"read", [&] { h.read(vec); }},
      {"write", [&] { h.write(vec, 1.0); }},
      {"open r", [&] { h.open("r"); }},
      {"open w", [&] { h.open("w"); }},
      {"close", [&] { h.close(); }},
      {"set_group", [&] { h.set_group("fluid"); }},
      {"read_attribute", [&] { h.read_attribute("a", i); }},
      {"read_rp_attribute", [&] { h.read_rp_attribute("t", r); }},
      {"read_int_attribute", [&] { h.read_int_attribute("n", i); }},
      {"write_attribute", [&] { h.write_attribute("a", i); }},
      {"write_rp_attribute", [&] { h.write_rp_attribute("t", 1.0); }},
      {"write_int_attribute", [&] { h.write_int_attribute("n", 1); }},
      {"read_dataset", [&] { h.read_dataset("d", vec); }},
      {"read_matrix", [&] { h.read_matrix("m", mat); }},
      {"read_vector", [&] { h.read_vector("v", vec); }},
      {"write_dataset", [&] { h.write_dataset("d", vec); }},
      {"write_field", [&] { h.write_field(vec); }},
      {"write_matrix", [&] { h.write_matrix("m", mat); }},
      {"write_vector", [&] { h.write_vector("v", vec); }},
      {"vtkhdf read", [&] { v.read(vec); }},
      {"vtkhdf write", [&] { v.write(vec); }},
      {"vtkhdf write t", [&] { v.write(vec, 2.0); }},
  };
  for (const auto& [what, op] : ops) {
    SCOPED_TRACE(what);
    EXPECT_FATAL(op(), no_hdf5);
  }
  // Through the front end, for both HDF5 suffixes.
  for (const char* name : {"data.h5", "data.hdf5", "field.vtkhdf"}) {
    // No file data.hdf5 was put in the folder, yet the same message is expected: the stop must
    // come before any complaint about a missing file.
    file_t f;
    f.init(path(name));
    EXPECT_FATAL(f.read(vec), no_hdf5);
    EXPECT_FATAL(f.write(vec), no_hdf5);
  }
  // The stopped reads must not have touched the vector.
  EXPECT_EQ(vec.x()[0], 0.0);
}

TEST_F(Hdf5, SettersStore) {
  hdf5_file_t h;
  h.init("d.h5");
  EXPECT_EQ(h.precision(), -1);
  EXPECT_FALSE(h.overwrite());
  h.set_precision(4);
  h.set_overwrite(true);
  EXPECT_EQ(h.precision(), 4);
  EXPECT_TRUE(h.overwrite());

  vtkhdf_file_t v;
  v.init("f.vtkhdf");
  EXPECT_EQ(v.precision(), -1);
  EXPECT_FALSE(v.subdivide());
  EXPECT_EQ(v.amr(), 0);
  EXPECT_FALSE(v.serial());
  v.set_precision(8);
  v.set_subdivide(true);
  v.set_overwrite(true);
  v.enable_amr();
  EXPECT_EQ(v.precision(), 8);
  EXPECT_TRUE(v.subdivide());
  EXPECT_TRUE(v.overwrite());
  EXPECT_EQ(v.amr(), 0);
  EXPECT_EQ(vtkhdf_version, (std::array<int32_t, 2>{2, 6}));

  // The front end gives an HDF5 object no precision, a VTKHDF object its own.
  file_t f;
  // The warning is printed by init, so the capture has to start before it.
  testing::internal::CaptureStdout();
  f.init("d.h5", std::nullopt, 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " *** WARNING: No precision strategy defined for h5 files ***\n");
  // The suffix decides which type file_type() points to, so this cast is valid only after an init
  // with an h5 name. The 8 passed to init is not taken over, and the default -1 remains.
  EXPECT_EQ(static_cast<hdf5_file_t*>(f.file_type())->precision(), -1);
  // The same front end is set up again for another format, so the pointer has to be fetched anew
  // and cast to the type of the new suffix.
  f.init("f.vtkhdf", std::nullopt, 8);
  EXPECT_EQ(static_cast<vtkhdf_file_t*>(f.file_type())->precision(), 8);
}

TEST_F(Hdf5, NextOutputName) {
  struct case_t {
    const char* fname;
    int32_t counter;
    int32_t start;
    bool overwrite;
    const char* next;
  };
  // Without overwrite the number is counter + 1, or the start counter while the counter is still
  // -1: 4 gives 00005, and -1 with start 7 gives 00007. With overwrite the counter itself is used,
  // and -1 leaves the name bare. The digits go before the last '.', so "run.1.hdf5" with number 1
  // becomes "run.1" + "00001" + ".hdf5".
  const std::vector<case_t> cases = {
      {"restart.h5", -1, 0, false, "restart00000.h5"},
      {"restart.h5", 4, 0, false, "restart00005.h5"},
      {"restart.h5", 4, 0, true, "restart00004.h5"},
      {"restart.h5", -1, 0, true, "restart.h5"},
      {"restart.h5", -1, 7, false, "restart00007.h5"},
      {"out/run.1.hdf5", 0, 0, false, "out/run.100001.hdf5"},
      {"restart", -1, 0, false, "restart00000"},  // no '.': the digits go at the end
      {"restart.h5", 99998, 0, false, "restart99999.h5"},
  };
  for (const auto& c : cases) {
    hdf5_file_t h;
    h.init(c.fname);
    h.set_counter(c.counter);
    h.set_start_counter(c.start);
    h.set_overwrite(c.overwrite);
    // The query must not advance the counter or rewrite the stored name, or a second call would
    // give the next number.
    EXPECT_EQ(h.get_next_output_fname(), c.next) << c.fname << " " << c.counter;
    EXPECT_EQ(h.get_next_output_fname(), c.next) << "asking again changes nothing";
    EXPECT_EQ(h.get_counter(), c.counter);
    EXPECT_EQ(file_get_fname(h), c.fname);
  }
  // A number that does not fit five digits stops, as for every numbered file.
  hdf5_file_t h;
  h.init("restart.h5");
  // The next number would be 99999 + 1 = 100000, one digit too many.
  h.set_counter(99999);
  EXPECT_FATAL(h.get_next_output_fname(),
               "File counter 100000 does not fit the five-digit name of restart.h5");
  // With the counter at -1 the start counter is used as it stands, so -3 reaches the range check
  // instead of being raised to 0.
  h.set_counter(-1);
  h.set_start_counter(-3);
  EXPECT_FATAL(h.get_next_output_fname(),
               "File counter -3 does not fit the five-digit name of restart.h5");
}

TEST_F(Hdf5, VtkhdfSeriesName) {
  struct case_t {
    const char* fname;
    int32_t start;
    const char* name;
  };
  // The start counter goes after an underscore, without padding, before the last '.': "f.x.vtkhdf"
  // with 12 becomes "f.x_12.vtkhdf". A name without a folder gets "./" in front.
  const std::vector<case_t> cases = {
      {"field.vtkhdf", 0, "./field_0.vtkhdf"},
      {"out/field.vtkhdf", 3, "out/field_3.vtkhdf"},
      {"/abs/run/f.x.vtkhdf", 12, "/abs/run/f.x_12.vtkhdf"},
      {"field", 5, "./field_5"},
  };
  for (const auto& c : cases) {
    // Neither the counter nor the overwrite flag may change the name, so all six combinations
    // expect the same text.
    for (int32_t counter : {-1, 0, 41}) {
      for (bool overwrite : {false, true}) {
        vtkhdf_file_t v;
        v.init(c.fname);
        v.set_start_counter(c.start);
        v.set_counter(counter);
        v.set_overwrite(overwrite);
        EXPECT_EQ(v.vtkhdf_get_fname(), c.name) << c.fname;
        EXPECT_EQ(v.get_next_output_fname(), c.name) << c.fname;
      }
    }
  }
  // The inherited name query stays the numbered name.
  vtkhdf_file_t v;
  v.init("out/field.vtkhdf");
  // This query uses the counter itself, 2, not the number after it.
  v.set_counter(2);
  EXPECT_EQ(v.get_fname(), "out/field00002.vtkhdf");
}

TEST_F(Hdf5, SubcellOrderings) {
  // 3 x 3 points form 2 x 2 cells of four ids each, 16 in all; the two extra -9 entries show a
  // write past the end.
  std::vector<int32_t> quad(4 * 4 + 2, -9);
  subdivide_to_quad_ordering(quad.data(), 3, 3);
  // Ids are zero-based, point (i, j) being i + 3 * j, and each cell goes round its corners: the
  // first is 0, 1, then 4 and 3 on the row above.
  EXPECT_EQ(quad, (std::vector<int32_t>{0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 7, 6, 4, 5, 8, 7, -9, -9}));

  // Not square: the first index runs fastest across the cells.
  std::vector<int32_t> q32(8);
  subdivide_to_quad_ordering(q32.data(), 3, 2);
  EXPECT_EQ(q32, (std::vector<int32_t>{0, 1, 4, 3, 1, 2, 5, 4}));

  std::vector<int32_t> hex2(8 + 1, -9);
  subdivide_to_hex_ordering(hex2.data(), 2, 2, 2);
  // The lower face is listed round its corners, 0 1 3 2, then the upper one in the same order,
  // four higher.
  EXPECT_EQ(hex2, (std::vector<int32_t>{0, 1, 3, 2, 4, 5, 7, 6, -9}));

  std::vector<int32_t> hex3(8 * 8);
  subdivide_to_hex_ordering(hex3.data(), 3, 3, 3);
  // Returns the eight ids of cell c, which start at 8 * c.
  auto cell = [&](int c) {
    return std::vector<int32_t>(hex3.begin() + 8 * c, hex3.begin() + 8 * (c + 1));
  };
  EXPECT_EQ(cell(0), (std::vector<int32_t>{0, 1, 4, 3, 9, 10, 13, 12}));
  // Here the last index runs fastest, unlike the quads: with point i + 3 * j + 9 * k, cell 1
  // starts at point 9, one layer up, while the step in i comes only at cell 4, which starts at
  // point 1.
  EXPECT_EQ(cell(1), (std::vector<int32_t>{9, 10, 13, 12, 18, 19, 22, 21}));
  EXPECT_EQ(cell(4), (std::vector<int32_t>{1, 2, 5, 4, 10, 11, 14, 13}));
  EXPECT_EQ(cell(7), (std::vector<int32_t>{13, 14, 17, 16, 22, 23, 26, 25}));

  // A count of 1 forms no cell and leaves conn alone.
  std::vector<int32_t> untouched(8, -9);
  subdivide_to_quad_ordering(untouched.data(), 1, 3);
  subdivide_to_quad_ordering(untouched.data(), 3, 1);
  subdivide_to_hex_ordering(untouched.data(), 1, 3, 3);
  subdivide_to_hex_ordering(untouched.data(), 3, 3, 1);
  EXPECT_EQ(untouched, std::vector<int32_t>(8, -9));
}
