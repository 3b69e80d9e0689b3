/*
 * Averages fields along one direction of small box meshes and checks both places the result goes:
 * back into the fields, where each point gets the value of its column, and into a plane data set
 * with two coordinates per point. init_char must run first, since it sets up the layers, the
 * height and idx_2d, which ties plane points to mesh points. When the averaged direction is not
 * periodic, it logs a warning and the results are not line means.
 */
#include "sem/map_2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/fld_file_data.hpp"
#include "sem/map_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

namespace vork {
namespace {

using test::map_box;

const char* kOpen = "map_2d: averaged direction is not periodic; averages are not line means";

// Occurrences of `what` in `text`.
int count(const std::string& text, const std::string& what) {
  int c = 0;
  // Resuming one character past a hit counts overlapping matches too: "aa" occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++c;
  return c;
}

// init_char with the log captured; returns the log.
std::string init_logged(map_2d_t& m, map_box& b, const char* dir) {
  test::scoped_env env;
  env.clear_log_variables();
  // The capture has to start before init_char, which is where the warning is written.
  test::log_capture cap;
  m.init_char(b.coef, dir, 1e-7);
  return cap.finish();
}

TEST(Map2d, LineAveragesOfPeriodicBox) {
  struct row {
    int32_t nx;
    bool turned;
  };
  // A single periodic layer is its own neighbour, the smallest case; the last row flips every odd
  // element, so the local order differs within a column.
  for (const row& r : {row{1, false}, row{3, false}, row{4, false}, row{3, true}}) {
    SCOPED_TRACE(r.nx);
    const int32_t lx = 4, ny = 2, nz = 2;
    map_box b(r.nx, ny, nz, lx, true, [&](int32_t g) {
      return r.turned && g % 2 == 1 ? test::kFlipXZ : test::kPlain;
    });
    map_2d_t m;
    EXPECT_EQ(count(init_logged(m, b, "x"), kOpen), 0);
    EXPECT_EQ(m.layer_map.n_el_lvls, r.nx);
    EXPECT_NEAR(m.domain_height, r.nx, 1e-13);
    // f = g(y, z) + x^2 averages to g + L^2/3; h = y is constant along x.
    auto g = [](double y, double z) { return 1.0 + y * z - 0.5 * z * z; };
    field_t f, h;
    f.init_external_dof(b.ch.dof);
    h.init_external_dof(b.ch.dof);
    const dofmap_t& d = b.ch.dof;
    for (int32_t i = 0; i < f.size(); ++i) {
      f.x()[i] = g(d.y[i], d.z[i]) + d.x[i] * d.x[i];
      h.x()[i] = d.y[i];
    }
    field_list_t l;
    l.init(2);
    l.assign_to_field(0, f);
    l.assign_to_field(1, h);
    fld_file_data_t out;
    m.average_field_list(out, l);
    // For three layers this is 9 / 3 = 3, for one layer 1/3.
    const double L2 = r.nx * r.nx / 3.0;
    // The averaging overwrote f and h, so the expected values come from the formulas and not from
    // the fields.
    for (int32_t i = 0; i < f.size(); ++i) {
      EXPECT_NEAR(f.x()[i], g(d.y[i], d.z[i]) + L2, 1e-12) << i;
      EXPECT_NEAR(h.x()[i], d.y[i], 1e-12) << i;
    }
    const int32_t n2d = ny * nz * lx * lx;
    EXPECT_EQ(out.gdim, 2);
    EXPECT_EQ(out.lx, lx);
    EXPECT_EQ(out.ly, lx);
    EXPECT_EQ(out.lz, 1);
    EXPECT_EQ(out.nelv, ny * nz);
    EXPECT_EQ(out.glb_nelv, ny * nz);
    EXPECT_EQ(out.offset_el, 0);
    // Plane element ids count from 1.
    EXPECT_EQ(out.idx, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(out.size(), 2);
    ASSERT_EQ(out.x.size(), n2d);
    ASSERT_EQ(out.u.size(), n2d);
    ASSERT_EQ(out.v.size(), n2d);
    for (int32_t i = 0; i < n2d; ++i) {
      // idx_2d names, for each plane point, a mesh point on its column; the two remaining
      // coordinates must match that point exactly.
      const int32_t p = m.idx_2d[i];
      EXPECT_EQ(out.x.x()[i], d.z[p]);  // averaged x: (z, y)
      EXPECT_EQ(out.y.x()[i], d.y[p]);
      EXPECT_NEAR(out.u.x()[i], g(d.y[p], d.z[p]) + L2, 1e-12);
      EXPECT_NEAR(out.v.x()[i], d.y[p], 1e-12);
    }
  }
}

TEST(Map2d, CoordinatesOfEachDirection) {
  map_box b(2, 1, 1, 3);  // not periodic: only the coordinates matter here
  struct row {
    const char* dir;
    int32_t a, c1, c2;  // averaged direction, the two coordinates (0 = x)
  };
  for (const row& r : {row{"y", 2, 0, 2}, row{"z", 3, 0, 1}}) {
    map_2d_t m;
    init_logged(m, b, r.dir);
    EXPECT_EQ(m.dir, r.a);
    field_t f;
    f.init_external_dof(b.ch.dof);
    field_list_t l;
    l.init(1);
    l.assign_to_field(0, f);
    fld_file_data_t out;
    m.average_field_list(out, l);
    const double* c[3] = {b.ch.dof.x.data(), b.ch.dof.y.data(), b.ch.dof.z.data()};
    // Averaging along y or z leaves both elements, each with a plane of 3 * 3 points.
    ASSERT_EQ(out.x.size(), 2 * 9);
    for (int32_t i = 0; i < out.x.size(); ++i) {
      EXPECT_EQ(out.x.x()[i], c[r.c1][m.idx_2d[i]]) << r.dir;
      EXPECT_EQ(out.y.x()[i], c[r.c2][m.idx_2d[i]]) << r.dir;
    }
  }
  map_2d_t m;
  // Upper case, two letters, an empty string and an unknown letter are each refused.
  for (const char* d : {"X", "xy", "", "w"})
    EXPECT_FATAL(m.init_char(b.coef, d, 1e-7), "Direction not supported, map_2d");
}

TEST(Map2d, OpenColumnWarnsOnceAndKeepsTheNumbers) {
  // Three layers along z, not periodic, each with its index-0 plane at its low end and the
  // values s1, s2, s3: the bottom layer ends with 2 s1 + s2, the height with 2 + 1.
  map_box b(1, 1, 3, 3);
  map_2d_t m;
  EXPECT_EQ(count(init_logged(m, b, "z"), kOpen), 1);
  EXPECT_EQ(m.domain_height, 3.0);
  // Powers of ten keep the share of each layer readable: (2 * 1 + 10) / 3 = 4, while the true line
  // mean would be 37. The test pins the value 4 for this open column, so a change of weighting
  // shows up here.
  const double s[3] = {1.0, 10.0, 100.0};
  field_t f;
  f.init_external_dof(b.ch.dof);
  const int32_t lxyz = b.ch.Xh.lxyz;
  for (int32_t e = 0; e < 3; ++e) std::fill_n(f.x() + e * lxyz, lxyz, s[e]);
  field_list_t l;
  l.init(1);
  l.assign_to_field(0, f);
  fld_file_data_t out;
  m.average_field_list(out, l);
  ASSERT_EQ(out.u.size(), 9);
  for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(out.u.x()[i], (2 * s[0] + s[1]) / 3.0, 1e-13);
}

TEST(Map2d, AverageOfDataSet) {
  map_box b(3, 1, 2, 3, true);
  map_2d_t m;
  init_logged(m, b, "x");
  fld_file_data_t in, out;
  const int32_t n = b.ch.dof.size();
  in.init_n_fields(6, n);  // u .. t and one scalar
  for (int32_t i = 0; i < n; ++i) {
    const double x = b.ch.dof.x[i], z = b.ch.dof.z[i];
    in.u.x()[i] = x;
    in.s[0].x()[i] = z + x * x;
  }
  // average changes its input as well: afterwards in holds the column means and out their plane
  // values.
  m.average(out, in);
  EXPECT_EQ(out.size(), 6);
  for (int32_t i = 0; i < n; ++i) {
    // Over [0, 3] x has mean 1.5 and x^2 has mean 3, while z is constant along the column.
    EXPECT_NEAR(in.u.x()[i], 1.5, 1e-12);
    EXPECT_NEAR(in.s[0].x()[i], b.ch.dof.z[i] + 3.0, 1e-12);
  }
  for (int32_t i = 0; i < out.u.size(); ++i) {
    EXPECT_NEAR(out.u.x()[i], 1.5, 1e-12);
    EXPECT_NEAR(out.s[0].x()[i], out.x.x()[i] + 3.0, 1e-12);  // first coordinate z
  }
}

}  // namespace
}  // namespace vork
