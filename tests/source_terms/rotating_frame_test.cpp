// Coriolis and centrifugal terms: the rotation vector from its three forms, the kernels and
// the set-up errors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "source_terms/centrifugal_source_term.hpp"
#include "source_terms/coriolis_source_term.hpp"
#include "source_terms/source_term_fctry.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

const auto one = [](double, double, double) { return 1.0; };
const auto zero = [](double, double, double) { return 0.0; };

// The parsed entry is a named local because the factory writes defaults back into it. The term
// works on fields and factors owned by b, so callers declare b before the returned pointer, and
// the term is destroyed first.
std::unique_ptr<source_term_t> make(test::source_box& b, const char* entry) {
  std::unique_ptr<source_term_t> slot;
  json_file j = json_file::parse(entry);
  source_term_factory(slot, j, b.rhs3, b.coef, "fluid");
  return slot;
}

}  // namespace

// Precedence of the forms: rotation_vector wins over the rest, omega with phi gives (0, omega cos
// phi, omega sin phi) and wins over f, and f alone gives (0, 0, f/2). In the fourth case omega has
// no phi, so f = 8 decides and the z component is 4. No velocity is registered, since set-up alone
// does not need one.
TEST(RotatingFrame, CoriolisRotationVectorForms) {
  constexpr double pi = 3.141592653589793;
  struct form_case {
    const char* entry;
    std::array<double, 3> omega, u_geo;
  };
  const std::vector<form_case> cases = {
      {R"({"type": "coriolis", "f": 2.0})", {0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}},
      {R"({"type": "coriolis", "omega": 1.0, "phi": 90.0})",
       {0.0, std::cos(90.0 * pi / 180.0), std::sin(90.0 * pi / 180.0)},
       {0.0, 0.0, 0.0}},
      {R"({"type": "coriolis", "omega": 2.0, "phi": 30.0, "f": 8.0})",
       {0.0, 2.0 * std::cos(30.0 * pi / 180.0), 2.0 * std::sin(30.0 * pi / 180.0)},
       {0.0, 0.0, 0.0}},
      {R"({"type": "coriolis", "omega": 1.0, "f": 8.0})", {0.0, 0.0, 4.0}, {0.0, 0.0, 0.0}},
      {R"({"type": "coriolis", "rotation_vector": [0.1, 0.2, 0.3], "omega": 1.0, "phi": 4.0,
          "f": 8.0, "geostrophic_wind": [5.0, 6.0, 7.0]})",
       {0.1, 0.2, 0.3},
       {5.0, 6.0, 7.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    test::source_box b;
    auto slot = make(b, c.entry);
    auto* t = dynamic_cast<coriolis_source_term_t*>(slot.get());
    ASSERT_NE(t, nullptr);
    // Exact equality relies on the term converting degrees as the table does, phi * pi / 180 in
    // that order; another grouping may differ in the last bit.
    EXPECT_EQ(t->omega, c.omega);
    EXPECT_EQ(t->u_geo, c.u_geo);
  }
  // The y component for phi = 90 is the rounding of cos(pi/2), not 0.
  EXPECT_NE(cases[1].omega[1], 0.0);
}

TEST(RotatingFrame, CoriolisKernel) {
  test::source_box b;
  b.velocity(one, zero, zero);
  auto slot = make(b, R"({"type": "coriolis", "f": 2.0})");
  // Starting from 0.5 instead of 0 shows that the term adds to the field. With Omega = (0, 0, 1)
  // and u = (1, 0, 0), Omega x u is (0, 1, 0), so y alone changes, to 0.5 - 2 = -1.5.
  b.set_rhs(0.5);
  slot->compute_wrapper(time_state_t{});
  for (int32_t i = 0; i < b.n; ++i) {
    ASSERT_EQ(b.f[0].x()[i], 0.5);
    ASSERT_EQ(b.f[1].x()[i], 0.5 - 2.0);
    ASSERT_EQ(b.f[2].x()[i], 0.5);
  }
  // f <- f - 2 Omega x (u - U) at a general point, brackets formed first; a geostrophic wind
  // equal to the velocity gives nothing.
  const auto ux = [](double x, double, double) { return x; };
  const auto uy = [](double, double y, double z) { return y * z; };
  const auto uz = [](double x, double y, double) { return 1.0 - x * y; };
  b.velocity(ux, uy, uz);
  auto general = make(b, R"({"type": "coriolis", "rotation_vector": [0.3, -0.7, 1.1],
      "geostrophic_wind": [0.25, 0.5, -1.0]})");
  b.set_rhs(0.0);
  // compute is called directly, so the time window plays no part here.
  general->compute(time_state_t{});
  for (int32_t i = 0; i < b.n; ++i) {
    const double x = b.ch.dof.x[i], y = b.ch.dof.y[i], z = b.ch.dof.z[i];
    // The wind's z component is -1, hence the plus sign. At a point (1, 1, 1) the velocity is (1,
    // 1, 0), the differences are (0.75, 0.5, 1) and the three results are 2.5, -1.05 and -1.35.
    const double du = ux(x, y, z) - 0.25, dv = uy(x, y, z) - 0.5, dw = uz(x, y, z) + 1.0;
    // The comparisons are exact, so the kernel must keep this grouping: differences first, then
    // the cross product, then the factor 2. Algebraically equal rearrangements could round
    // differently.
    ASSERT_EQ(b.f[0].x()[i], 0.0 - 2.0 * (-0.7 * dw - 1.1 * dv));
    ASSERT_EQ(b.f[1].x()[i], 0.0 - 2.0 * (1.1 * du - 0.3 * dw));
    ASSERT_EQ(b.f[2].x()[i], 0.0 - 2.0 * (0.3 * dv - -0.7 * du));
  }
  b.velocity(one, one, one);
  auto still = make(b, R"({"type": "coriolis", "f": 3.0, "geostrophic_wind": [1.0, 1.0, 1.0]})");
  b.set_rhs(0.0);
  still->compute(time_state_t{});
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(b.f[k].x()[i], 0.0);
}

TEST(RotatingFrame, CentrifugalKernel) {
  test::source_box b;
  // The reference z of -3 has no constant here: Omega points along z, so the distance z + 3 is
  // only ever multiplied by zero.
  const double w = 1.5, px = 0.5, py = 1.25;
  auto slot = make(b, R"({"type": "centrifugal", "rotation_vector": [0.0, 0.0, 1.5],
      "reference_point": [0.5, 1.25, -3.0]})");
  b.set_rhs(0.0);
  slot->compute_wrapper(time_state_t{});
  for (int32_t i = 0; i < b.n; ++i) {
    const double rx = b.ch.dof.x[i] - px, ry = b.ch.dof.y[i] - py;
    // Omega x (Omega x r) = -w^2 (rx, ry, 0): the term adds w^2 (rx, ry, 0).
    const double ax = 0.0 * (b.ch.dof.z[i] + 3.0) - w * ry, ay = w * rx - 0.0;
    // ax and ay are Omega x r; the outer product gives (-w ay, w ax, 0) and the term subtracts it.
    // With x = 1, rx is 0.5, ay is 0.75 and the result is 1.125, which is w^2 rx. The exact checks
    // pin the order of operations, the near ones the closed formula, which may round differently.
    ASSERT_EQ(b.f[0].x()[i], 0.0 - (0.0 - w * ay));
    ASSERT_EQ(b.f[1].x()[i], 0.0 - (w * ax - 0.0));
    ASSERT_NEAR(b.f[0].x()[i], w * w * rx, 1e-14);
    ASSERT_NEAR(b.f[1].x()[i], w * w * ry, 1e-14);
    ASSERT_EQ(b.f[2].x()[i], 0.0);
  }
  // Nothing on the axis through the reference point along Omega.
  auto axis = make(b, R"({"type": "centrifugal", "rotation_vector": [1.0, 1.0, 1.0],
      "reference_point": [0.0, 0.0, 0.0]})");
  b.set_rhs(0.0);
  axis->compute(time_state_t{});
  for (int32_t i = 0; i < b.n; ++i) {
    const double x = b.ch.dof.x[i], y = b.ch.dof.y[i], z = b.ch.dof.z[i];
    // On the diagonal r is parallel to Omega and the products cancel pairwise, as x - x = 0
    // without rounding, so zero can be demanded exactly. Other points do feel a force and are
    // skipped.
    if (x != y || y != z) continue;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(b.f[k].x()[i], 0.0) << "at " << x;
  }
}

// omega or phi alone is an incomplete pair and counts as no rotation given. Vectors that are too
// short or too long are both refused. The one-field rows hold otherwise valid entries, so the
// field count is what stops them.
TEST(RotatingFrame, SetUpErrors) {
  test::expect_setup_errors({
      {R"({"type": "coriolis", "omega": 1.0})", 3,
       "Specify either rotation_vector, phi and omega, or f  for the Coriolis source term."},
      {R"({"type": "coriolis", "phi": 1.0})", 3,
       "Specify either rotation_vector, phi and omega, or f  for the Coriolis source term."},
      {R"({"type": "coriolis", "rotation_vector": [1.0, 2.0]})", 3,
       "The rotation vector should have 3 components. Parameter rotation_vector is [1.0,2.0], "
       "but must be 3 numbers (x, y, z)"},
      {R"({"type": "coriolis", "f": 1.0, "geostrophic_wind": [1.0]})", 3,
       "The geostrophic wind should have 3 components. Parameter geostrophic_wind is [1.0], "
       "but must be 3 numbers (x, y, z)"},
      {R"({"type": "coriolis", "f": 1.0})", 1, "Number of fields for the Coriolis force must be 3."},
      {R"({"type": "centrifugal", "reference_point": [0.0, 0.0, 0.0]})", 3,
       "Specify rotation_vector for the centrifugal source term."},
      {R"({"type": "centrifugal", "rotation_vector": [0.0, 0.0, 1.0]})", 3,
       "Specify reference_point for the centrifugal source term."},
      {R"({"type": "centrifugal", "rotation_vector": [0.0, 1.0],
          "reference_point": [0.0, 0.0, 0.0]})", 3,
       "The rotation vector should have 3 components. Parameter rotation_vector is [0.0,1.0], "
       "but must be 3 numbers (x, y, z)"},
      {R"({"type": "centrifugal", "rotation_vector": [0.0, 0.0, 1.0],
          "reference_point": [0.0, 0.0, 0.0, 0.0]})", 3,
       "The reference point should have 3 components. Parameter reference_point is "
       "[0.0,0.0,0.0,0.0], but must be 3 numbers (x, y, z)"},
      {R"({"type": "centrifugal", "rotation_vector": [0.0, 0.0, 1.0],
          "reference_point": [0.0, 0.0, 0.0]})", 1,
       "Number of fields for the centrifugal force must be 3."},
  });
}

TEST(RotatingFrame, WindowAndVectorsMayNameConstants) {
  test::source_box b;
  // The constants have to exist before make, because names are resolved to values during set-up:
  // the checks below read them from the term without a compute.
  vork_const_registry.add_real_scalar(3.0, "t_spin_up");
  vork_const_registry.add_vector(3, "axis");
  vector_t& axis = vork_const_registry.get_vector_by_name("axis");
  // Just z is written; the omega expected below relies on a new registry vector starting at zero.
  axis.x()[2] = 0.25;
  auto slot = make(b, R"({"type": "centrifugal", "rotation_vector": "axis",
      "reference_point": [0.0, 0.0, 0.0], "end_time": "t_spin_up"})");
  auto* t = dynamic_cast<centrifugal_source_term_t*>(slot.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->end_time, 3.0);
  // The extra parentheses keep the commas of the array type from splitting the macro's arguments.
  EXPECT_EQ(t->omega, (std::array<double, 3>{0.0, 0.0, 0.25}));
}
