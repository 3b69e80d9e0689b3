// The boundary-layer inflow: the six profiles through the condition, which component and
// coordinate each facet takes (by its normal, also on an element whose reference axes are
// turned), the passes that change nothing and the stops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/blasius.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::bc_box;

TEST(Blasius, ProfilesThroughTheCondition) {
  bc_box box;
  box.build(1, 1, 1, 2);
  struct row {
    const char* name;
    double half;  // at delta / 2 with u = 2
    double tol;
    bool cut_off;
  };
  const row rows[] = {
      {"linear", 1.0, 0.0, true},       {"quadratic", 1.5, 0.0, true},
      {"cubic", 1.375, 0.0, true},      {"quartic", 1.625, 0.0, true},
      {"sin", 2.0 * std::sin(M_PI / 4.0), 1e-15, true},
      {"tanh", 1.52590, 1e-5, false},
  };
  const double delta = 0.4;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    blasius_t bc;
    bc.init_from_components(box.coef, delta, {2.0, 2.0, 2.0}, r.name);
    EXPECT_EQ(bc.bla(0.0, delta, 2.0), 0.0);
    EXPECT_NEAR(bc.bla(delta / 2.0, delta, 2.0), r.half, r.tol);
    if (r.cut_off) {
      EXPECT_EQ(bc.bla(delta, delta, 2.0), 2.0);
      EXPECT_EQ(bc.bla(2.0 * delta, delta, 2.0), 2.0);
    } else {
      EXPECT_LT(bc.bla(2.0 * delta, delta, 2.0), 2.0);
      EXPECT_GT(bc.bla(2.0 * delta, delta, 2.0), 1.99);
    }
  }
}

// On the unit cube: facet 2 (y = 0) gives (0, f(x), 0), facet 4 (z = 0) gives (0, 0, f(y)),
// facet 0 (x = 0) gives (f(z), 0, 0); on the edge of facets 2 and 0 the later entry wins.
TEST(Blasius, ComponentAndCoordinateByFacet) {
  bc_box box;
  box.build(1, 1, 1, 3);
  blasius_t bc;
  json_file js = json_file::parse(
      R"({"delta": 2.0, "approximation": "linear  ", "freestream_velocity": [4.0, 8.0, 16.0]})");
  bc.init(box.coef, js);
  for (int32_t f : {2, 4, 0}) bc.mark_facet(f, 0);
  bc.finalize();
  const int32_t n = box.n();
  std::vector<double> u(n, 7.0), v(n, 7.0), w(n, 7.0), s(n, 7.0);
  bc.apply_vector(u.data(), v.data(), w.data(), n, nullptr, false);
  bc.apply_scalar(s.data(), n);
  EXPECT_EQ(u, std::vector<double>(n, 7.0));
  EXPECT_EQ(s, std::vector<double>(n, 7.0));
  bc.apply_vector(u.data(), v.data(), w.data(), n);
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t i = 0; i < 3; ++i) {
        const int32_t p = i + 3 * (j + 3 * k);
        const double x = box.ch.dof.x[p], y = box.ch.dof.y[p], z = box.ch.dof.z[p];
        std::array<double, 3> want = {7.0, 7.0, 7.0};
        if (j == 0) want = {0.0, 8.0 * x / 2.0, 0.0};
        if (k == 0 && !(j == 0)) want = {0.0, 0.0, 16.0 * y / 2.0};
        if (k == 0 && j == 0) want = {0.0, 0.0, 16.0 * y / 2.0};  // facet 4 after facet 2
        if (i == 0) want = {4.0 * z / 2.0, 0.0, 0.0};            // facet 0 last
        EXPECT_EQ(u[p], want[0]) << i << j << k;
        EXPECT_EQ(v[p], want[1]) << i << j << k;
        EXPECT_EQ(w[p], want[2]) << i << j << k;
      }
  // set_params switches the profile for the next application.
  bc.set_params({4.0, 8.0, 16.0}, 2.0, "quadratic");
  bc.apply_vector(u.data(), v.data(), w.data(), n);
  const int32_t mid = 1 + 3 * (0 + 3 * 1);  // (1, 0, 1): on facet 2 only, x = 0.5
  EXPECT_EQ(v[mid], 8.0 * (2 * 0.25 - 0.0625));
}

// One hexahedron whose reference axes are turned (r along y, s along z, t along x): its
// facet 0 lies in the plane y = 0, so it carries the y component as a function of x.
TEST(Blasius, TurnedElementFollowsTheNormal) {
  vork::test::coef_chain ch;
  {
    vork::test::stdio_capture quiet;
    ch.msh.init_nelv(3, 1);
    point_t p[8];
    for (int v = 0; v < 8; ++v) {
      const int a = v & 1, b = (v >> 1) & 1, c = (v >> 2) & 1;
      p[v] = point_t(c, a, b, 1 + v);
    }
    ch.msh.add_hex(0, 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    ch.msh.finalize();
    quiet.finish();
  }
  ch.build(3);
  coef_t coef;
  coef.init_all(ch.gs);
  blasius_t bc;
  bc.init_from_components(coef, 1.0, {1.0, 2.0, 3.0}, "linear");
  bc.mark_facet(0, 0);
  bc.finalize();
  const int32_t n = ch.dof.size();
  std::vector<double> u(n, 7.0), v(n, 7.0), w(n, 7.0);
  bc.apply_vector(u.data(), v.data(), w.data(), n);
  for (int32_t m = 1; m <= bc.msk[0]; ++m) {
    const int32_t k = bc.msk[m];
    EXPECT_EQ(ch.dof.y[k], 0.0);
    EXPECT_EQ(u[k], 0.0);
    EXPECT_EQ(v[k], 2.0 * ch.dof.x[k]);
    EXPECT_EQ(w[k], 0.0);
  }
}

TEST(Blasius, Stops) {
  bc_box box;
  box.build(1, 1, 1, 2);
  vork_const_registry.init();
  vork_const_registry.add_real_scalar(0.25, "bl_thickness");
  struct row {
    const char* json;
    const char* message;  // none: accepted
  };
  const row rows[] = {
      {R"({"delta": 1.0, "approximation": "Linear", "freestream_velocity": [1.0, 0.0, 0.0]})",
       R"(Invalid Blasius approximation: Parameter approximation is "Linear", but must be )"
       R"("linear", "quadratic", "cubic", "quartic", "sin" or "tanh")"},
      {R"({"delta": 1.0, "approximation": "Linear", "freestream_velocity": [1.0, 0.0]})",
       "The uinf keyword for the blasius profile should be an  array of 3 reals"},
      {R"({"delta": 1.0, "approximation": "cubic"})",
       "Parameter freestream_velocity missing from the case file"},
      // Every profile divides the wall distance by the thickness.
      {R"({"delta": 0.0, "approximation": "sin", "freestream_velocity": [1.0, 0.0, 0.0]})",
       "Blasius profile parameter delta must be positive: Parameter delta is 0.0, but must be "
       "positive"},
      {R"({"delta": -0.25, "approximation": "tanh", "freestream_velocity": [1.0, 0.0, 0.0]})",
       "Blasius profile parameter delta must be positive: Parameter delta is -0.25, but must be "
       "positive"},
      {R"({"delta": "bl_thickness", "approximation": "tanh", "freestream_velocity": [1.0, 0.0, 0.0]})",
       nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.json);
    blasius_t bc;
    json_file js = json_file::parse(r.json);
    if (r.message != nullptr) {
      EXPECT_FATAL(bc.init(box.coef, js), r.message);
      continue;
    }
    bc.init(box.coef, js);
    EXPECT_EQ(bc.delta, 0.25);
    bc.mark_facet(0, 0);
    EXPECT_FATAL(bc.finalize(false), "For blasius_t, only_facets has to be true.");
    bc.finalize(true);
    int dev = 0;
    EXPECT_NO_THROW(bc.apply_vector_dev(&dev, &dev, &dev, nullptr, false));
    EXPECT_NO_THROW(bc.apply_scalar_dev(&dev));
    EXPECT_FATAL(bc.apply_vector_dev(&dev, &dev, &dev), "No device backend configured");
  }
  vork_const_registry.free();
}
