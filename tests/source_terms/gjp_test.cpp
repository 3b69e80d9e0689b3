// The gradient jump penalty: tau from its keys, exact values on a linear field, what gives no
// contribution, the scalar form and the set-up errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "source_terms/gradient_jump_penalty.hpp"
#include "source_terms/source_term_fixture.hpp"

using namespace vork;

namespace {

using point_fn = std::function<double(double, double, double)>;
const point_fn zero = [](double, double, double) { return 0.0; };
const point_fn one = [](double, double, double) { return 1.0; };
const point_fn x_plus_1 = [](double x, double, double) { return x + 1.0; };

// The entry is taken by non-const reference because the factory writes the defaults it used back
// into it, which the tests read afterwards. The flag picks a forcing list of one or three fields;
// for a scalar, name is the registry field whose jumps are penalised.
std::unique_ptr<source_term_t> make_gjp(test::source_box& b, json_file& entry, bool scalar,
                                        std::string_view name = "fluid") {
  std::unique_ptr<source_term_t> slot;
  source_term_factory(slot, entry, scalar ? b.rhs1 : b.rhs3, b.coef, name);
  return slot;
}

// Covers only the points held by this rank and gives 0 for an empty field.
double max_abs(const field_t& f) {
  double m = 0.0;
  for (int32_t i = 0; i < f.size(); ++i) m = std::max(m, std::fabs(f.x()[i]));
  return m;
}

}  // namespace

TEST(Gjp, TauFromTheKeys) {
  struct tau_case {
    int32_t lx;
    const char* keys;
    double tau;
    std::vector<const char*> written, absent;
  };
  // The stored tau has the opposite sign of the keys. For lx = 2 it is minus the key tau (default
  // 0.02), and scaling_factor is ignored. Above that it is -factor * lx^-exponent: lx = 8 gives
  // -0.8 / 4096 = -1.953125e-4, and a factor of -2 with exponent 1 at lx = 4 gives 2 / 4 = 0.5.
  const std::vector<tau_case> cases = {
      {2, R"({})", -0.02, {"tau"}, {"scaling_factor", "scaling_exponent"}},
      {2, R"({"tau": -0.5, "scaling_factor": 3.0})", 0.5, {}, {"scaling_exponent"}},
      {8, R"({})", -1.953125e-4, {"scaling_factor", "scaling_exponent"}, {"tau"}},
      {6, R"({})", -(std::pow(6.0, -4.0) * 0.8), {"scaling_factor"}, {"tau"}},
      {4, R"({"scaling_factor": -2.0, "scaling_exponent": 1.0})", 2.0 / 4.0, {}, {"tau"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    test::source_box b(c.lx);
    // The velocity is needed even where only tau is tested, since set-up looks up u, v and w in
    // the registry and stops if they are missing.
    b.velocity(zero, zero, zero);
    json_file entry = json_file::parse(c.keys);
    entry["type"] = "gradient_jump_penalty";
    auto slot = make_gjp(b, entry, false);
    auto* t = dynamic_cast<gradient_jump_penalty_t*>(slot.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tau, c.tau);
    EXPECT_EQ(t->lx, c.lx);
    EXPECT_EQ(t->p, c.lx - 1);
    // Each element is stored with one extra layer of points on every side, hence lx + 2 per
    // direction. For lx = 2 and the 8 elements of the default box that is 64 * 8 = 512.
    EXPECT_EQ(t->n_large, (c.lx + 2) * (c.lx + 2) * (c.lx + 2) * 8);
    // Defaults are written back only for the form of tau in use, so the entry does not list keys
    // that had no effect.
    for (const char* k : c.written) EXPECT_TRUE(entry.contains(k)) << k;
    for (const char* k : c.absent) EXPECT_FALSE(entry.contains(k)) << k;
  }
  // The defaults written back.
  test::source_box b(8);
  b.velocity(zero, zero, zero);
  json_file entry = {{"type", "gradient_jump_penalty"}};
  make_gjp(b, entry, false);
  EXPECT_EQ(entry["scaling_factor"], 0.8);
  EXPECT_EQ(entry["scaling_exponent"], 4.0);
  EXPECT_EQ(entry["start_time"], 0.0);
}

// A field c + 1 of one coordinate c carried by the velocity component of c, equal to c + 1
// (momentum) or to 1 (scalar), on a row of three unit cubes along c: only the two end facets
// c = 0 and c = 3 penalise (interior jumps vanish, |u . n| is zero on the other facets). There
// the term is tau h^2 A |u.n| (du/dn) (n . grad xi) jacinv D(end, i_c) / B, which is
// 4 tau |u.n| D(end, i_c) / w(i_c), i_c the point index along c.
TEST(Gjp, LinearFieldPenalisedOnTheEndFacetsOnly) {
  const int32_t lx = 4;
  for (int d = 0; d < 3; ++d)
    for (const bool scalar : {false, true}) {
      SCOPED_TRACE(std::string(scalar ? "scalar" : "momentum") + " along " + "xyz"[d]);
      test::source_box b(lx, d == 0 ? 3 : 1, d == 1 ? 3 : 1, d == 2 ? 3 : 1);
      const point_fn c_plus_1 = [d](double x, double y, double z) {
        return (d == 0 ? x : d == 1 ? y : z) + 1.0;
      };
      // In the momentum form the field carries itself, so |u.n| is 1 at c = 0 and 4 at c = 3. In
      // the scalar form the velocity is 1 and both ends have |u.n| = 1.
      const point_fn carrier = scalar ? one : c_plus_1;
      b.velocity(d == 0 ? carrier : zero, d == 1 ? carrier : zero, d == 2 ? carrier : zero);
      if (scalar) {
        vork_registry.add_field(b.ch.dof, "temperature");
        b.fill(vork_registry.get_field_by_name("temperature"), c_plus_1);
      }
      const double un_first = 1.0, un_last = scalar ? 1.0 : 4.0;
      json_file entry =
          json_file::parse(R"({"type": "gradient_jump_penalty", "scaling_factor": 0.6})");
      auto slot = make_gjp(b, entry, scalar, scalar ? "temperature" : "fluid");
      // Tau is read from the term, so the check below holds whatever default exponent goes with
      // this lx.
      const double tau = dynamic_cast<gradient_jump_penalty_t*>(slot.get())->tau;
      b.set_rhs(0.0);
      slot->compute_wrapper(test::at_time(0.0));
      const space_t& Xh = b.ch.Xh;
      // The first index is the point where the derivative is taken, the second the basis function,
      // and the first runs fastest in memory.
      const auto D = [&](int32_t i, int32_t j) { return Xh.deriv_x[i + lx * j]; };
      const int32_t out = scalar ? 0 : d;  // the forcing field that gets the term
      for (int32_t e = 0; e < b.ch.msh.nelv; ++e) {
        // The row has one element in the other two directions, so the global element number is the
        // position along c, also when the row is split over ranks.
        const int32_t pos = b.ch.msh.offset_el + e;  // position of the element along c
        for (int32_t k = 0; k < lx; ++k)
          for (int32_t j = 0; j < lx; ++j)
            for (int32_t i = 0; i < lx; ++i) {
              const int32_t ic = d == 0 ? i : d == 1 ? j : k;
              double expected = 0.0;
              // The factor 4 comes from the unit cube: facet weights are w w / 4, volume weights w
              // w w / 8, and the reference coordinate changes by 2 per unit length, so (8 / 4) * 2
              // = 4. Both ends have the same sign, because the normal enters twice. The middle
              // element keeps 0.
              if (pos == 0) expected = 4.0 * tau * un_first * D(0, ic) / Xh.weight_x[ic];
              if (pos == 2) expected = 4.0 * tau * un_last * D(lx - 1, ic) / Xh.weight_x[ic];
              ASSERT_NEAR(b.f[out].x(i, j, k, e), expected, 1e-12)
                  << "element " << pos << " point " << i << j << k;
            }
      }
      if (!scalar) {
        // The other two velocity components are zero everywhere, so their jumps are zero without
        // rounding and equality can be asked for.
        for (int c = 0; c < 3; ++c)
          if (c != d) EXPECT_EQ(max_abs(b.f[c]), 0.0) << c;
      }
    }
}

// Separates the two factors of the term. First a constant scalar is carried by a moving flow, so
// the jumps vanish; then a varying scalar sits in a fluid at rest, so |u.n| vanishes.
TEST(Gjp, NoContributionForConstantsOrAtRest) {
  test::source_box b(5, 2, 2, 2);
  const point_fn wavy = [](double x, double y, double z) { return std::sin(3.0 * x) * y + z * z; };
  for (const bool at_rest : {false, true}) {
    if (at_rest)
      b.velocity(zero, zero, zero);
    else
      b.velocity(one, one, one);
    // The name is already registered on the second pass, which the last argument has to allow.
    vork_registry.add_field(b.ch.dof, "s", true);
    b.fill(vork_registry.get_field_by_name("s"), at_rest ? wavy : one);
    json_file entry = {{"type", "gradient_jump_penalty"}};
    auto slot = make_gjp(b, entry, true, "s");
    b.set_rhs(0.0);
    slot->compute(test::at_time(0.0));
    // The derivative of a constant is a sum that cancels only up to rounding, hence a small bound
    // and not 0.
    EXPECT_LT(max_abs(b.f[0]), 1e-12) << (at_rest ? "at rest" : "constant");
  }
}

TEST(Gjp, SetUpErrors) {
  test::expect_setup_errors({
      {R"({"type": "gradient_jump_penalty"})", 3, "Field u could not be found in the registry"},
  });
  test::source_box b;
  b.velocity(zero, zero, zero);
  field_list_t two;
  two.init(2);
  two.assign_to_field(0, b.f[0]);
  two.assign_to_field(1, b.f[1]);
  gradient_jump_penalty_t t;
  EXPECT_FATAL(t.init_from_components(b.coef, two, 0.0, 1.0, 0.8, 4.0, "fluid"),
               "The GJP source assumes either 3 or 1 RHS fields.");
  // A hexahedron has faces 0 to 5, so 6 is the first index out of range.
  EXPECT_FATAL(gjp_slot(6, 0, 0, 3), "The face index is not correct");
  // The term is freed after a set-up that failed halfway and then once more; both calls must cope
  // with members that were never filled or are already released.
  t.free();
  t.free();
}

TEST(Gjp, HexahedraOnly) {
  test::coef_chain ch;
  test::box_mesh_2d(ch.msh, 2, 2);
  ch.build(3);
  coef_t coef2;
  coef2.init_all(ch.gs);
  vork_registry.init();
  // With the velocity registered, a failed lookup of u cannot be what stops the set-up, and the
  // element type is what gets tested.
  for (const char* name : {"u", "v", "w"}) vork_registry.add_field(ch.dof, name);
  field_t f2[3];
  field_list_t rhs2;
  rhs2.init(3);
  for (int i = 0; i < 3; ++i) {
    f2[i].init_external_dof(ch.dof);
    rhs2.assign_to_field(i, f2[i]);
  }
  gradient_jump_penalty_t t;
  EXPECT_FATAL(t.init_from_components(coef2, rhs2, 0.0, 1.0, 0.8, 4.0, "fluid"),
               "Only Hexahedral element is supported now for gradient jump penalty");
  t.free();
  vork_registry.free();
}
