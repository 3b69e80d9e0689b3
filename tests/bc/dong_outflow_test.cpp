// The outflow pressure on the x+ side of one element: the value against the normal velocity
// and the kinetic energy, the defaults, the passes that change nothing and the stops.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/dong_outflow.hpp"
#include "field/field.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::bc_box;

namespace {

// One element with three points per direction, 27 in all, and a fresh registry for each test.
// SetUp leaves the velocity out, so that Stops can reach the missing-field stop.
struct DongOutflow : ::testing::Test {
  void SetUp() override {
    box.build(1, 1, 1, 3);
    vork_registry.init();
  }
  void TearDown() override { vork_registry.free(); }
  void register_velocity() {
    for (const char* n : {"u", "v", "w"}) vork_registry.add_field(box.ch.dof, n);
  }
  // Fills each component with one constant. The fields must be registered first; a change reaches
  // the next application without another finalize, which the loop over the rows relies on.
  void set_velocity(const std::array<double, 3>& vel) {
    const char* names[3] = {"u", "v", "w"};
    for (int c = 0; c < 3; ++c) vork_registry.get_field_by_name(names[c]) = vel[c];
  }
  bc_box box;
};

}  // namespace

TEST_F(DongOutflow, ValueAgainstNormalVelocity) {
  register_velocity();
  dong_outflow_t bc;
  json_file js = json_file::object();
  bc.init(box.coef, js);
  // init writes the defaults back into js, which started as an empty object; without that these
  // reads would find no number.
  EXPECT_EQ(js["delta"].get<double>(), 0.01);
  EXPECT_EQ(js["velocity_scale"].get<double>(), 1.0);
  bc.mark_facet(1, 0);  // x = 1, outward normal +x
  bc.finalize();
  ASSERT_EQ(bc.msk[0], 9);
  struct row {
    std::array<double, 3> vel;
    double value, tol;
  };
  // The values fit -0.5 |u|^2 S, with S = 0 for leaving, 1 for entering and 0.5 at vn = 0. The
  // tangential row gives -0.5 * 2 * 0.5 = -0.5, the same as -0.5 * 1 * 1 for entering.
  const row rows[] = {
      {{0.0, 0.0, 0.0}, 0.0, 0.0},     // no velocity
      {{1.0, 0.0, 0.0}, 0.0, 1e-15},   // leaving: vn = 1
      {{-1.0, 0.0, 0.0}, -0.5, 1e-15}, // entering: vn = -1
      {{0.0, 1.0, 1.0}, -0.5, 0.0},    // tangential: vn = 0, |u|^2 = 2
  };
  const int32_t n = box.n();
  for (const row& r : rows) {
    set_velocity(r.vel);
    std::vector<double> p(n, 3.0);
    bc.apply_scalar(p.data(), n, nullptr, false);
    EXPECT_EQ(p, std::vector<double>(n, 3.0));
    bc.apply_vector(p.data(), p.data(), p.data(), n);
    EXPECT_EQ(p, std::vector<double>(n, 3.0));
    bc.apply_scalar(p.data(), n);
    for (int32_t q = 0; q < n; ++q) {
      // i runs fastest, so q % 3 == 2 picks i = 2, the nine points of the plane x = 1.
      if (q % 3 == 2)
        EXPECT_NEAR(p[q], r.value, r.tol) << q;
      else
        EXPECT_EQ(p[q], 3.0) << q;
    }
  }
}

TEST_F(DongOutflow, Stops) {
  dong_outflow_t bc;
  json_file js = json_file::object();
  bc.init(box.coef, js);
  EXPECT_FATAL(bc.finalize(false), "For dong_outflow_t, only_facets has to be true.");
  // init accepted a registry without velocity fields; the lookup comes in finalize.
  EXPECT_FATAL(bc.finalize(true), "Field u could not be found in the registry");
  struct row {
    const char* json;
    const char* message;
  };
  const row rows[] = {
      {R"({"delta": 0.0})",
       "Parameter delta of dong_outflow_t must be positive: Parameter delta is 0.0, but must be "
       "positive"},
      {R"({"delta": -0.01})",
       "Parameter delta of dong_outflow_t must be positive: Parameter delta is -0.01, but must "
       "be positive"},
      {R"({"velocity_scale": 0.0})",
       "Parameter velocity_scale of dong_outflow_t must be positive: Parameter velocity_scale is "
       "0.0, but must be positive"},
  };
  for (const row& r : rows) {
    dong_outflow_t other;
    json_file j = json_file::parse(r.json);
    EXPECT_FATAL(other.init(box.coef, j), r.message);
  }
  // init frees first: the same object takes a second set-up.
  register_velocity();
  dong_outflow_t again;
  json_file a = json_file::parse(R"({"delta": 0.5, "velocity_scale": 2.0})");
  again.init(box.coef, a);
  again.mark_facet(1, 0);
  again.finalize();
  again.init(box.coef, a);
  // The second init also drops the finalized state, so facets have to be marked and finalized
  // again before use.
  EXPECT_FALSE(again.finalized());
  EXPECT_EQ(again.delta, 0.5);
  EXPECT_EQ(again.velocity_scale, 2.0);
}
