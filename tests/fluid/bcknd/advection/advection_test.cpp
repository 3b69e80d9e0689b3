#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "advection_box.hpp"
#include "field/field_series.hpp"
#include "fluid/advection_fctry.hpp"
#include "fluid/bcknd/advection/adv_dummy.hpp"
#include "fluid/bcknd/advection/adv_no_dealias.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "support/alloc_counter.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "time_schemes/time_scheme_controller.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// The caller's data the factory takes; only the OIFS term reads the lags and time levels.
struct factory_args {
  coef_t coef;
  field_series_t ulag, vlag, wlag;
  std::array<double, 10> dtlag{}, tlag{};
  time_scheme_controller_t ctrl;

  void make(std::unique_ptr<advection_t>& slot, json_file& params,
            std::optional<bool> use_dummy = std::nullopt) {
    advection_factory(slot, params, coef, ulag, vlag, wlag, dtlag, tlag, ctrl, use_dummy);
  }
};

int frees = 0, destroyed = 0;
struct counted_term : adv_dummy_t {
  void free() override { ++frees; }
  ~counted_term() override {
    EXPECT_EQ(frees, 1) << "free comes before the release";
    ++destroyed;
  }
};

}  // namespace

// use_dummy true gives the do-nothing term and reads no key: a numerics object without the
// required keys works and is left as it was.
TEST(AdvectionFactory, DummyReadsNoKey) {
  factory_args a;
  std::unique_ptr<advection_t> slot;
  json_file params = json_file::object();
  a.make(slot, params, true);
  EXPECT_EQ(typeid(*slot), typeid(adv_dummy_t));
  EXPECT_EQ(params.dump(), "{}");
  EXPECT_FATAL(a.make(slot, params, false), "Parameter dealias missing from the case file");
  EXPECT_EQ(params.dump(), "{}");
}

// All five keys are read in order whatever the choice, and the defaults are written back:
// the fine space's default point count is 3 (p + 1) / 2.
TEST(AdvectionFactory, KeysAndDefaults) {
  factory_args a;
  std::unique_ptr<advection_t> slot;
  json_file params = json_file::parse(R"({"dealias": false, "polynomial_order": 7})");
  a.make(slot, params);
  EXPECT_EQ(typeid(*slot), typeid(adv_no_dealias_t));
  EXPECT_EQ(params.dump(), R"({"dealias":false,"polynomial_order":7,"oifs":false,)"
                           R"("dealiased_polynomial_order":12,"oifs_target_cfl":1.9})");

  const std::pair<int, int> defaults[] = {{1, 3}, {2, 4},  {3, 6},  {4, 7},
                                          {5, 9}, {6, 10}, {7, 12}, {9, 15}};
  for (auto [order, lx_fine] : defaults) {
    json_file p = {{"dealias", false}, {"polynomial_order", order}};
    a.make(slot, p);
    EXPECT_EQ(p["dealiased_polynomial_order"], lx_fine) << order;
  }

  // Given values stay; a constant's name stands for its value and writes nothing.
  vork_const_registry.init();
  vork_const_registry.add_integer_scalar(5, "order");
  json_file q = json_file::parse(R"({"dealias": false, "polynomial_order": "order", "oifs": false,)"
                                 R"( "dealiased_polynomial_order": 8, "oifs_target_cfl": 3.5})");
  const std::string before = q.dump();
  a.make(slot, q);
  EXPECT_EQ(q.dump(), before);
  vork_const_registry.free();
}

// The required keys are required whatever the choice (the choice itself: AdvOifs, AdvDealias).
TEST(AdvectionFactory, RequiredKeys) {
  factory_args a;
  std::unique_ptr<advection_t> slot;
  struct row {
    const char* params;
    const char* fatal;
  };
  const row rows[] = {
      {R"({"polynomial_order": 3, "oifs": true})", "Parameter dealias missing from the case file"},
      {R"({"dealias": false, "oifs": true})",
       "Parameter polynomial_order missing from the case file"},
      {R"({"dealias": 1, "polynomial_order": 3})", "Parameter dealias is not a logical"},
      // The fine point count sizes the element's work arrays (its cube): the Gauss rule's
      // limit is checked before anything is allocated, with or without OIFS.
      {R"({"dealias": true, "polynomial_order": 3, "dealiased_polynomial_order": 100000})",
       "Parameter dealiased_polynomial_order is 100000, but must be 1 to 84"},
      {R"({"dealias": true, "polynomial_order": 3, "dealiased_polynomial_order": 0})",
       "Parameter dealiased_polynomial_order is 0, but must be 1 to 84"},
      {R"({"dealias": false, "oifs": true, "polynomial_order": 3,
           "dealiased_polynomial_order": 85})",
       "Parameter dealiased_polynomial_order is 85, but must be 1 to 84"},
  };
  for (const row& r : rows) {
    json_file p = json_file::parse(r.params);
    EXPECT_FATAL(a.make(slot, p), r.fatal);
  }
}

// A filled slot's term is freed, then released, before the new one is made.
TEST(AdvectionFactory, RefilledSlotFreesTheOldTerm) {
  factory_args a;
  frees = destroyed = 0;
  std::unique_ptr<advection_t> slot = std::make_unique<counted_term>();
  json_file params = json_file::parse(R"({"dealias": false, "polynomial_order": 3})");
  a.make(slot, params);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(typeid(*slot), typeid(adv_no_dealias_t));
  slot = std::make_unique<counted_term>();
  frees = destroyed = 0;
  a.make(slot, params, true);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(typeid(*slot), typeid(adv_dummy_t));
}

namespace {

// The deformed box of lx 6 with the checks of the plain term.
struct advection_box : ::testing::Test, test::advection_box {
  advection_box() : test::advection_box(6, true) {}
  // f equals before + c B at every point, to 1e-12 of the largest value.
  void expect_shift(const field_t& f, const vec& before, double c) const {
    double m = 0.0;
    for (double x : before) m = std::max(m, std::abs(x));
    for (int32_t i = 0; i < n; ++i)
      ASSERT_NEAR(f.x()[i], before[i] + c * coef.B[i], 1e-12 * m) << i;
  }
  void expect_pointwise(const field_t& f, const vec& before, const field_t& w) const {
    double m = 0.0;
    for (double x : before) m = std::max(m, std::abs(x));
    for (int32_t i = 0; i < n; ++i)
      ASSERT_NEAR(f.x()[i], before[i] - coef.B[i] * w.x()[i], 1e-12 * m) << i;
  }
};

using AdvectionPlain = advection_box;

}  // namespace

// A uniform velocity (1, 0, 0) convects nothing of itself; the scalar s = x is convected at
// unit rate, so B is subtracted from fs at every point.
TEST_F(AdvectionPlain, UniformVelocityAndLinearScalar) {
  adv_no_dealias_t term;
  term.init(coef);
  vx = 1.0;
  vy = 0.0;
  vz = 0.0;
  set(s, [](double x, double, double) { return x; });
  const vec fx0 = values(fx), fy0 = values(fy), fz0 = values(fz), fs0 = values(fs);
  term.compute(vx, vy, vz, fx, fy, fz, ch.Xh, coef, n);
  expect_shift(fx, fx0, 0.0);
  expect_shift(fy, fy0, 0.0);
  expect_shift(fz, fz0, 0.0);
  term.compute_scalar(vx, vy, vz, s, fs, ch.Xh, coef, n);
  expect_shift(fs, fs0, -1.0);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

// A linear shear v = (y, x, 0): v . grad v = (x, y, 0), so fx -= B x, fy -= B y, fz stays.
TEST_F(AdvectionPlain, ShearFlowKnownTerm) {
  adv_no_dealias_t term;
  set(vx, [](double, double y, double) { return y; });
  set(vy, [](double x, double, double) { return x; });
  vz = 0.0;
  field_t x, y;
  x.init_external_dof(ch.dof);
  y.init_external_dof(ch.dof);
  set(x, [](double a, double, double) { return a; });
  set(y, [](double, double b, double) { return b; });
  const vec fx0 = values(fx), fy0 = values(fy), fz0 = values(fz);
  term.compute(vx, vy, vz, fx, fy, fz, ch.Xh, coef, n);
  expect_pointwise(fx, fx0, x);
  expect_pointwise(fy, fy0, y);
  expect_shift(fz, fz0, 0.0);
}

// compute_ale adds B div(u_i w): with the mesh velocity along one axis and u = (x, y, z),
// exactly the component along that axis gains B; constant fields add nothing.
TEST_F(AdvectionPlain, MovingMeshTerm) {
  adv_no_dealias_t term;
  set(vx, [](double x, double, double) { return x; });
  set(vy, [](double, double y, double) { return y; });
  set(vz, [](double, double, double z) { return z; });
  field_t* f[3] = {&fx, &fy, &fz};
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    wx = axis == 0 ? 1.0 : 0.0;
    wy = axis == 1 ? 1.0 : 0.0;
    wz = axis == 2 ? 1.0 : 0.0;
    const vec before[3] = {values(fx), values(fy), values(fz)};
    term.compute_ale(vx, vy, vz, wx, wy, wz, fx, fy, fz, ch.Xh, coef, n);
    for (int c = 0; c < 3; ++c) expect_shift(*f[c], before[c], c == axis ? 1.0 : 0.0);
  }
  vx = 2.0;
  vy = -1.0;
  vz = 0.5;
  wx = 0.3;
  wy = 0.7;
  wz = -0.2;
  const vec before[3] = {values(fx), values(fy), values(fz)};
  term.compute_ale(vx, vy, vz, wx, wy, wz, fx, fy, fz, ch.Xh, coef, n);
  for (int c = 0; c < 3; ++c) expect_shift(*f[c], before[c], 0.0);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

// The do-nothing term leaves every argument as it was.
TEST_F(AdvectionPlain, DummyChangesNothing) {
  adv_dummy_t term;
  term.init(coef);
  for (field_t* g : {&vx, &vy, &vz, &wx, &wy, &wz, &s})
    set(*g, [](double x, double y, double z) { return x - y * z; });
  std::vector<vec> before;
  field_t* all[] = {&vx, &vy, &vz, &wx, &wy, &wz, &fx, &fy, &fz, &s, &fs};
  for (field_t* g : all) before.push_back(values(*g));
  term.compute(vx, vy, vz, fx, fy, fz, ch.Xh, coef, n, 0.1);
  term.compute_scalar(vx, vy, vz, s, fs, ch.Xh, coef, n);
  term.compute_ale(vx, vy, vz, wx, wy, wz, fx, fy, fz, ch.Xh, coef, n);
  term.recompute_metrics(coef, true);
  term.free();
  for (std::size_t k = 0; k < before.size(); ++k) EXPECT_EQ(values(*all[k]), before[k]) << k;
}

// After a warm-up call that fills the scratch pool, the plain term allocates nothing.
TEST_F(AdvectionPlain, AllocatesNothing) {
  adv_no_dealias_t term;
  vx = 1.0;
  vy = 2.0;
  vz = 3.0;
  auto all = [&] {
    term.compute(vx, vy, vz, fx, fy, fz, ch.Xh, coef, n);
    term.compute_scalar(vx, vy, vz, s, fs, ch.Xh, coef, n);
    term.compute_ale(vx, vy, vz, wx, wy, wz, fx, fy, fz, ch.Xh, coef, n);
  };
  all();
  EXPECT_EQ(test::allocations_in(all), 0);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}
