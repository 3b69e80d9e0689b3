// The statistics outputs as a user's script reads their files: the 3-D and plane fld layouts
// with their slots, the CSV profile, the reset after each write, the start time, and the
// directions refused.
#include "simulation_components/stats_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "field/field.hpp"
#include "field/mean_field.hpp"
#include "probes_csv.hpp"
#include "registries/registry.hpp"
#include "sem/map_fixture.hpp"
#include "simulation_components/fluid_stats.hpp"
#include "support/fatal.hpp"
#include "support/fld_bytes.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

namespace vork {
namespace {

// Points per element direction. A CSV profile has one row for each of them in each layer, so 3
// layers along x make 9 rows per write and 2 layers make 6.
constexpr int32_t lx = 3;

// A 3 x 2 x 2 box periodic in x with the constant flow u, v, w, p = 1, 2, 3, 4 and an empty
// registry: the basic means are mean_p 4, mean_u/v/w 1/2/3, mean_pp 16, uu 1, vv 4, ww 9,
// uv 2, uw 3, vw 6.
struct const_flow {
  // Declared first because the fields are set up on its dofmap: members are destroyed in reverse
  // order, so the box outlives them.
  test::map_box b{3, 2, 2, lx, true};
  field_t u, v, w, p;
  fluid_stats_t stats;
  const_flow(const char* set) {
    // The registry is global. Each const_flow sets it up afresh and frees it again, so two of them
    // must not be alive at once.
    vork_registry.init();
    const char* names[4] = {"u", "v", "w", "p"};
    field_t* f[4] = {&u, &v, &w, &p};
    for (int i = 0; i < 4; ++i) {
      // The loop index gives the values: u is 1, v is 2, w is 3 and p is 4.
      f[i]->init_external_dof(b.ch.dof, names[i]);
      *f[i] = static_cast<double>(i + 1);
    }
    stats.init(b.coef, u, v, w, p, set);
  }
  ~const_flow() {
    // The statistics go before the registry, the reverse of the order in which they were set up.
    stats.free();
    vork_registry.free();
  }
};

// In list order, which the tests use as an index: entry j stands in CSV column 2 + j, after time
// and coordinate, and entry 4 + s in scalar slot s of an fld file.
const std::vector<double> basic_values = {4, 1, 2, 3, 16, 1, 4, 9, 2, 3, 6};

// Every value of component c of section s equals x.
void expect_all(const test::fld_bytes& f, const std::string& s, size_t c, double x) {
  // A failed ASSERT returns from this helper only, so the calling test goes on to its next check.
  const test::fld_bytes::section* sec = f.find(s);
  ASSERT_NE(sec, nullptr) << s;
  // With no values the loop below would leave dev at 0 and the check would pass without having
  // compared anything.
  ASSERT_GT(sec->comp.at(c).size(), 0u);
  double dev = 0.0;
  for (double y : sec->comp[c]) dev = std::fmax(dev, std::fabs(y - x));
  // The tolerance is that of 4-byte values as large as 16, not of the double precision means.
  EXPECT_LT(dev, 1e-5) << s << " " << c;
}

// Has no header handling: std::stod throws on a cell that does not start with a number, so a title
// row in the file would fail the test.
std::vector<std::vector<double>> csv_rows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : test::file_lines(path)) {
    std::vector<double> row;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

TEST(StatsOutput, ThreeDimensionalSeriesSlotsAndReset) {
  test::scoped_env env;
  env.clear_log_variables();
  const test::scratch_dir dir("stats_out3d");
  const_flow fl("basic");
  fluid_stats_output_t out;
  out.init(fl.stats, 0.0, "none", std::nullopt, dir.path().string() + "/");
  EXPECT_EQ(out.output_file.get_base_fname(), dir / "fluid_stats.fld");
  // The two weights add up to the 0.75 of the first write. Since the flow is constant, the means
  // are the same whatever the weights.
  fl.stats.update(0.5);
  fl.stats.update(0.25);
  out.sample(0.75);
  // Each write resets: nothing sampled since, so the second file holds zeros.
  for (int32_t i = 0; i < FLUID_STATS_BASIC; ++i) EXPECT_EQ(fl.stats.means[i].time, 0.0);
  out.sample(1.0);
  const test::fld_bytes f0 = test::read_fld_bytes(dir / "fluid_stats0.f00000");
  const test::fld_bytes f1 = test::read_fld_bytes(dir / "fluid_stats0.f00001");
  EXPECT_TRUE(std::filesystem::exists(dir / "fluid_stats0.nek5000"));
  EXPECT_EQ(f0.word, 4);
  // The tag by which an fld reader tells the byte order. A tolerance of zero makes this an exact
  // comparison.
  EXPECT_NEAR(f0.test_real, 6.54321F, 0.0F);
  // P, three of U, T and six scalars hold 1 + 3 + 1 + 6 = 11 values, the size of the basic set.
  EXPECT_EQ(f0.code, "XUPTS06");
  EXPECT_EQ(f1.code, "UPTS06");  // coordinates in the first file only
  EXPECT_EQ(f0.nel, 12);
  EXPECT_NEAR(f0.time, 0.75, 1e-12);
  // P = entry 1, U = entries 2-4, T = entry 5, S01-S06 = the rest in list order.
  expect_all(f0, "P", 0, basic_values[0]);
  for (size_t c = 0; c < 3; ++c) expect_all(f0, "U", c, basic_values[1 + c]);
  expect_all(f0, "T", 0, basic_values[4]);
  // S01 is entry 5 of the list (uu = 1) and S06 is entry 10 (vw = 6).
  for (int s = 1; s <= 6; ++s) expect_all(f0, "S0" + std::to_string(s), 0, basic_values[4 + s]);
  for (int s = 1; s <= 6; ++s) expect_all(f1, "S0" + std::to_string(s), 0, 0.0);
}

TEST(StatsOutput, PlaneFileReordersToTheThreeDimensionalSlots) {
  test::scoped_env env;
  env.clear_log_variables();
  const test::scratch_dir dir("stats_outplane");
  const_flow fl("basic");
  fluid_stats_output_t out;
  out.init(fl.stats, 0.0, "x", "fluid_stats0", dir.path().string() + "/");
  // Averaging along x leaves a y-z plane of 2 x 2 = 4 elements. A plane file has room for two
  // velocity components, hence the extra scalar at the end.
  EXPECT_EQ(out.output_dim, 2);
  fl.stats.update(1.0);
  out.sample(1.0);
  const test::fld_bytes f = test::read_fld_bytes(dir / "fluid_stats00.f00000");
  EXPECT_EQ(f.code, "XUPTS07");
  EXPECT_EQ(f.lz, 1);
  EXPECT_EQ(f.gdim, 2);
  EXPECT_EQ(f.nel, 4);
  // Sorted because the order of the elements in the file is free; what counts is that ids 1 to 4
  // appear once each.
  std::vector<int32_t> ids = f.ids;
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));
  expect_all(f, "P", 0, basic_values[0]);
  expect_all(f, "U", 0, basic_values[1]);
  expect_all(f, "U", 1, basic_values[2]);
  expect_all(f, "T", 0, basic_values[4]);
  for (int s = 1; s <= 6; ++s) expect_all(f, "S0" + std::to_string(s), 0, basic_values[4 + s]);
  expect_all(f, "S07", 0, basic_values[3]);  // mean_w, the third velocity component, last
}

TEST(StatsOutput, ProfilesAndFullSet) {
  test::scoped_env env;
  env.clear_log_variables();
  struct row {
    const char* set;
    const char* dir;
    size_t columns;
    size_t layers;     // element layers along the kept direction
    const char* code;  // of an fld output
  };
  // Columns are time, coordinate and the means: 2 + 11 = 13 for basic, 2 + 44 = 46 for full. The
  // fld code agrees, as 3 + 1 + 1 + 39 = 44. Averaging over yz keeps x with its 3 layers, over zx
  // keeps y with 2; "zx" shows that the letters may come in either order.
  const row rows[] = {{"basic", "yz", 13, 3, nullptr},
                      {"full", "zx", 46, 2, nullptr},
                      {"full", "none", 0, 0, "XUPTS39"}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.set) + " " + r.dir);
    const test::scratch_dir dir("stats_outcsv");
    const_flow fl(r.set);
    fluid_stats_output_t out;
    out.init(fl.stats, 0.0, r.dir, "st", dir.path().string() + "/");
    // The first write resets the means, so the second one holds its own 0.5 of sampling and must
    // give the same values again.
    for (double t : {0.5, 1.0}) {
      fl.stats.update(0.5);
      out.sample(t);
    }
    if (r.code != nullptr) {
      EXPECT_EQ(test::read_fld_bytes(dir / "st0.f00000").code, r.code);
      continue;
    }
    const auto rows_read = csv_rows(dir / "st.csv");
    // Appended: two writes of n_el_lvls * lx lines, lowest level first.
    const size_t per_write = r.layers * lx;
    ASSERT_EQ(rows_read.size(), 2 * per_write);
    for (size_t i = 0; i < rows_read.size(); ++i) {
      ASSERT_EQ(rows_read[i].size(), r.columns);
      EXPECT_EQ(rows_read[i][0], i < per_write ? 0.5 : 1.0);
      // Neighbouring layers both write the level they share, so equal coordinates are allowed and
      // only a step downwards fails.
      if (i % per_write != 0) EXPECT_GT(rows_read[i][1], rows_read[i - 1][1] - 1e-12);
      // The full set starts with the 11 basic means, so this check serves both sets.
      for (size_t j = 0; j < basic_values.size(); ++j)
        EXPECT_NEAR(rows_read[i][2 + j], basic_values[j], 1e-10) << j;
    }
  }
}

TEST(StatsOutput, StartTimeAndNothingSampled) {
  test::scoped_env env;
  env.clear_log_variables();
  const test::scratch_dir dir("stats_outstart");
  const_flow fl("basic");
  fluid_stats_output_t out;
  out.init(fl.stats, 1.0, "none", "s", dir.path().string() + "/");
  fl.stats.update(0.5);
  out.sample(0.5);  // before the start: nothing written, nothing reset
  EXPECT_FALSE(std::filesystem::exists(dir / "s0.f00000"));
  EXPECT_EQ(fl.stats.means[1].time, 0.5);
  // Exactly at the start time a write is due. It gets number 0, since the refused call used up
  // none.
  out.sample(1.0);
  expect_all(test::read_fld_bytes(dir / "s0.f00000"), "U", 0, 1.0);
}

TEST(StatsOutput, UserMeansKeepListOrder) {
  test::scoped_env env;
  env.clear_log_variables();
  const test::scratch_dir dir("stats_outuser");
  const_flow fl("basic");
  mean_field_t means[2];
  means[0].init(fl.p, "user_stats/mean_p");
  means[1].init(fl.v, "user_stats/mean_v");
  struct row {
    const char* dir;
    int32_t n;
    const char* file;
    const char* code;
  };
  // The three outputs share one base name, so the start counter set below keeps their files apart
  // as .f00000, .f00001 and .f00002.
  const row rows[] = {{"none", 1, "user_stats0.f00000", "XP"},
                      {"x", 1, "user_stats0.f00001", "XU"},
                      {"x", 2, "user_stats0.f00002", "XU"}};
  int32_t counter = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.dir) + std::to_string(r.n));
    mean_field_output_t out;
    out.init(means, r.n, 0.0, fl.b.coef, r.dir, std::nullopt, dir.path().string() + "/");
    EXPECT_EQ(out.output_file.get_base_fname(), dir / "user_stats.fld");
    out.set_start_counter(counter++);
    // Both means are updated even when the output was given just the first one.
    for (auto& m : means) m.update(1.0);
    out.sample(1.0);
    const test::fld_bytes f = test::read_fld_bytes(dir / r.file);
    EXPECT_EQ(f.code, r.code);
    if (r.code[1] == 'P') {
      expect_all(f, "P", 0, 4.0);
    } else {
      expect_all(f, "U", 0, 4.0);
      expect_all(f, "U", 1, r.n == 1 ? 4.0 : 2.0);  // an empty v repeats u
    }
    // Only means handed to the output are reset. The second one is left out twice and grows to 1
    // (counter 1) and then 2 (counter 2), until the last row writes and clears both.
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(means[i].time, i < r.n ? 0.0 : 1.0 + counter - 1);
  }
}

TEST(StatsOutput, DirectionsRefused) {
  test::scoped_env env;
  env.clear_log_variables();
  const test::scratch_dir dir("stats_outbad");
  const_flow fl("basic");
  // Matching is exact: upper case, three letters and a valid word with a letter added are all
  // turned down at init.
  for (const char* d : {"XZ", "X", "xyz", "nonex"}) {
    SCOPED_TRACE(d);
    fluid_stats_output_t out;
    EXPECT_FATAL(out.init(fl.stats, 0.0, d, "b", dir.path().string() + "/"),
                 "homogenous direction not supported");
  }
}

}  // namespace
}  // namespace vork
