/*
 * Averages fields over two directions of small box meshes and checks the resulting profile along
 * the third. init_char takes the averaged letters and sets the kept direction, the number of
 * element layers and a level for each mesh point, so it has to run before the averaging. Box
 * elements have unit size, from which the expected coordinates and means follow. Rejected
 * directions, the warning for open averaged directions and elements with turned local axes are
 * covered too.
 */
#include "sem/map_1d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <string>
#include <optional>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "math/matrix.hpp"
#include "math/vector.hpp"
#include "sem/map_2d.hpp"
#include "sem/map_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/fatal.hpp"

namespace vork {
namespace {

using test::map_box;

// avg of the fields f(x, y, z) over the map's levels.
matrix_t profile(map_1d_t& m, map_box& b, const std::vector<test::xyz_fn_t>& fns) {
  // Sized before the loop because the list refers to these fields, and growing the vector would
  // move them.
  std::vector<field_t> f(fns.size());
  field_list_t l;
  l.init(static_cast<int32_t>(fns.size()));
  for (size_t j = 0; j < fns.size(); ++j) {
    f[j].init_external_dof(b.ch.dof);
    for (int32_t i = 0; i < f[j].size(); ++i)
      f[j].x()[i] = fns[j](b.ch.dof.x[i], b.ch.dof.y[i], b.ch.dof.z[i]);
    l.assign_to_field(static_cast<int32_t>(j), f[j]);
  }
  matrix_t avg;
  // Column 0 of the result is the coordinate along the kept direction; field j is in column j + 1.
  m.average_field_list(avg, l);
  return avg;
}

double max_diff(const matrix_t& a, const matrix_t& b) {
  EXPECT_EQ(a.nrows(), b.nrows());
  EXPECT_EQ(a.ncols(), b.ncols());
  double d = 0.0;
  // The smaller size bounds the loop, so a shape mismatch is reported above without reading past
  // the end of either matrix.
  for (int32_t i = 0; i < std::min(a.size(), b.size()); ++i)
    d = std::max(d, std::fabs(a.x()[i] - b.x()[i]));
  return d;
}

TEST(Map1d, LevelsOfLayeredBox) {
  const int32_t lx = 6;
  map_box b(2, 3, 4, lx);
  map_1d_t m;
  m.init_char(b.coef, "xy", 1e-7);
  EXPECT_EQ(m.dir, 3);
  EXPECT_EQ(m.n_el_lvls, 4);
  EXPECT_EQ(m.n_gll_lvls, 24);
  const matrix_t avg = profile(m, b,
                               {[](double, double, double z) { return z; },
                                [](double x, double y, double) { return x * y + 1.0; }});
  ASSERT_EQ(avg.nrows(), 24);
  ASSERT_EQ(avg.ncols(), 3);
  const double* r = b.ch.Xh.points.data();
  for (int32_t l = 0; l < 24; ++l) {
    // Integer division picks the layer: level 13 is layer 2, point 1, so z = 2 + (1 + r[1]) / 2.
    const double z = l / lx + (1.0 + r[l % lx]) / 2.0;  // layer, then the point in it
    EXPECT_NEAR(avg.x(l, 0), z, 1e-13) << l;
    EXPECT_EQ(avg.x(l, 1), avg.x(l, 0)) << l;  // f = z
    EXPECT_NEAR(avg.x(l, 2), 2.5, 1e-13) << l;  // mean x = 1, mean y = 1.5
    // Equal neighbours are allowed, with room for round-off, because the plane shared by two
    // layers has a level in each.
    if (l > 0) EXPECT_GE(avg.x(l, 0), avg.x(l - 1, 0) - 1e-13);
  }
  // The plane between two layers appears twice.
  for (int32_t L = 1; L < 4; ++L) EXPECT_NEAR(avg.x(L * lx - 1, 0), avg.x(L * lx, 0), 1e-13);
  EXPECT_NEAR(avg.x(5, 0), 1.0, 1e-13);

  map_1d_t yx;
  yx.init_char(b.coef, "yx", 1e-7);
  EXPECT_EQ(max_diff(profile(yx, b, {[](double, double, double z) { return z; },
                                     [](double x, double y, double) { return x * y + 1.0; }}),
                     avg),
            0.0);

  // Keep x: two layers; keep y: three.
  struct row {
    const char* dir;
    // Directions count from 1, so averaging over y and z keeps 1, the x direction with its two
    // layers.
    int32_t keep, layers;
  };
  for (const row& k : {row{"yz", 1, 2}, row{"zy", 1, 2}, row{"xz", 2, 3}, row{"zx", 2, 3}}) {
    map_1d_t mk;
    mk.init_char(b.coef, k.dir, 1e-7);
    EXPECT_EQ(mk.dir, k.keep) << k.dir;
    EXPECT_EQ(mk.n_el_lvls, k.layers) << k.dir;
    EXPECT_EQ(mk.n_gll_lvls, k.layers * lx) << k.dir;
  }
  m.free();
  EXPECT_EQ(m.n_gll_lvls, 0);
  EXPECT_TRUE(m.pt_lvl.empty());
  // Freeing drops the levels but keeps the tolerance.
  EXPECT_EQ(m.tol, 1e-7);
}

TEST(Map1d, SingleLayerAndErrors) {
  map_box b(2, 2, 1, 3);
  map_1d_t m;
  // Unlike init_char, init takes the number of the kept direction, 1 to 3; the values 0 and 4
  // below lie just outside.
  m.init(b.coef, 3, 1e-7);
  EXPECT_EQ(m.n_el_lvls, 1);
  EXPECT_EQ(m.n_gll_lvls, 3);
  for (const char* d : {"XY", "x", "xyz", "zz", ""})
    EXPECT_FATAL(m.init_char(b.coef, d, 1e-7), "homogenous direction not supported");
  for (const int32_t d : {0, 4})
    EXPECT_FATAL(m.init(b.coef, d, 1e-7), "Invalid dir for geopmetric comm");
}

// An average over directions that do not both close on themselves is reported once, with
// the component being set up when there is one; the layers along the kept direction (which
// is never averaged) do not count.
TEST(Map1d, OpenAveragedDirectionsWarnOnce) {
  struct row {
    bool periodic_x;
    const char* dir;
    const char* context;
    const char* warning;
  };
  const std::vector<row> rows = {
      {false, "xy", nullptr,
       "*** WARNING: map_1d: averaged directions xy are not periodic; averages are not plane "
       "means  ***\n"},
      // x closes, y does not.
      {true, "yx", "simulation component 3 (type fluid_stats) of case.simulation_components",
       "*** WARNING: map_1d: averaged directions yx are not periodic; averages are not plane "
       "means (in simulation component 3 (type fluid_stats) of case.simulation_components)  "
       "***\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.dir);
    map_box b(3, 2, 2, 3, r.periodic_x);
    map_1d_t m;
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture cap;
    {
      std::optional<fatal_context_t> where;
      // The context must exist while init_char runs for its text to enter the warning; the
      // optional leaves it out for the row that has none.
      if (r.context != nullptr) where.emplace(r.context);
      m.init_char(b.coef, r.dir, 1e-7);
    }
    const std::string log = cap.finish();
    if (pe_rank != 0) continue;
    // Equal first and last positions mean at most one warning; the next check rules out none at
    // all.
    EXPECT_EQ(log.find("WARNING"), log.rfind("WARNING")) << log;
    EXPECT_NE(log.find(r.warning), std::string::npos) << log;
  }
  // Averaging along the periodic x alone closes every column: no word.
  map_box b(3, 2, 2, 3, true);
  map_2d_t plane;
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture cap;
  plane.init_char(b.coef, "x", 1e-7);
  EXPECT_EQ(cap.finish().find("WARNING"), std::string::npos);
}

TEST(Map1d, TurnedElementsNumberLevelsUpward) {
  const int32_t lx = 5;
  map_box plain(2, 3, 4, lx);
  // Elements cycle through flipped, r along z and plain, so neighbours disagree about their local
  // axes while the geometry stays that of the plain box.
  map_box turned(2, 3, 4, lx, false, [](int32_t g) {
    return g % 3 == 0 ? test::kFlipXZ : g % 3 == 1 ? test::kRAlongZ : test::kPlain;
  });
  map_1d_t a, c;
  a.init_char(plain.coef, "xy", 1e-7);
  c.init_char(turned.coef, "xy", 1e-7);
  // dir_el is the local axis, counted from 0, that runs along z. A flip reverses that axis without
  // replacing it, so flipped elements still give 2.
  for (int32_t e = 0; e < turned.ch.msh.nelv; ++e)
    EXPECT_EQ(c.dir_el[e], e % 3 == 0 ? 2 : e % 3 == 1 ? 0 : 2) << e;
  // Levels rise with z inside every element.
  const double* z = turned.ch.dof.z.data();
  for (int32_t i = 0; i < turned.ch.dof.size(); ++i)
    EXPECT_NEAR(z[i], c.pt_lvl[i] / lx + (1.0 + turned.ch.Xh.points[c.pt_lvl[i] % lx]) / 2.0,
                1e-13);
  const std::vector<test::xyz_fn_t> fns = {
      [](double x, double y, double z) { return std::sin(z) + x * y; },
      [](double x, double, double z) { return z * z - x; }};
  // Both meshes cover the same box, so their profiles may differ only by round-off.
  EXPECT_LT(max_diff(profile(c, turned, fns), profile(a, plain, fns)), 1e-13);
}

}  // namespace
}  // namespace vork
