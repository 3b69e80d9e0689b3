// The Boussinesq buoyancy term: keys, beta's default, the two-pass kernel.
#include <gtest/gtest.h>

#include <vector>

#include "common/time_state.hpp"
#include "source_terms/boussinesq_source_term.hpp"
#include "source_terms/source_term_fctry.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

TEST(Boussinesq, BetaDefaultsToTheInverseReference) {
  test::source_box b;
  vork_registry.add_field(b.ch.dof, "temperature");
  field_t& s = vork_registry.get_field_by_name("temperature");
  s = 300.0;
  s.x()[5] = 303.0;
  std::unique_ptr<source_term_t> slot;
  json_file entry = json_file::parse(
      R"({"type": "boussinesq", "g": [0.0, 0.0, -9.81], "reference_value": 300.0})");
  source_term_factory(slot, entry, b.rhs3, b.coef, "fluid");
  auto* t = dynamic_cast<boussinesq_source_term_t*>(slot.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->beta, 1.0 / 300.0);
  EXPECT_EQ(entry["beta"], 1.0 / 300.0);  // written back into the entry
  EXPECT_EQ(entry["scalar_field"], "temperature");
  EXPECT_EQ(t->s, &s);
  b.set_rhs(0.0);
  slot->compute_wrapper(time_state_t{});
  for (int32_t i = 0; i < b.n; ++i) {
    ASSERT_EQ(b.f[0].x()[i], 0.0);
    ASSERT_EQ(b.f[1].x()[i], 0.0);
    // Where the scalar equals the reference value nothing is added (to rounding).
    ASSERT_NEAR(b.f[2].x()[i], i == 5 ? 0.0981 : 0.0, 1e-13) << i;
  }
  // Two passes: f + (-(beta g)) s, then + ref (g beta).
  const double c = -(t->beta * -9.81);
  EXPECT_EQ(b.f[2].x()[5], (0.0 + c * 303.0) + 300.0 * (-9.81 * t->beta));
}

TEST(Boussinesq, RegistersAMissingScalarAndReadsConstants) {
  test::source_box b;
  vork_const_registry.add_real_scalar(2.0, "dT");
  std::unique_ptr<source_term_t> slot;
  json_file entry = json_file::parse(R"({"type": "boussinesq", "scalar_field": "salinity",
      "g": [1.0, 0.0, 0.0], "reference_value": 4.0, "beta": "dT"})");
  source_term_factory(slot, entry, b.rhs3, b.coef, "fluid");
  ASSERT_TRUE(vork_registry.field_exists("salinity"));
  auto* t = dynamic_cast<boussinesq_source_term_t*>(slot.get());
  EXPECT_EQ(t->beta, 2.0);
  EXPECT_EQ(entry["beta"], "dT");  // a constant's name stays
  // The new field is zero: the term adds beta ref g.
  b.set_rhs(0.0);
  slot->compute(time_state_t{});
  for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(b.f[0].x()[i], 8.0);
  // Once the scalars exist, a field the term had to register itself must be one of theirs.
  EXPECT_NO_THROW(t->check_fields({"temperature", "salinity"}));
  // The stop names the key it was read from.
  const std::string key = ". Parameter scalar_field is \"salinity\", but must be the name of a "
                          "scalar of the case";
  EXPECT_FATAL(t->check_fields({"temperature", "s_2"}),
               "Boussinesq term: scalar_field salinity is not a field of the case; its "
               "scalars: temperature, s_2" + key);
  EXPECT_FATAL(t->check_fields({}), "Boussinesq term: scalar_field salinity is not a field of "
                                    "the case; the case has no scalars" + key);
  slot->free();
  EXPECT_EQ(t->s, nullptr);
  EXPECT_TRUE(vork_registry.field_exists("salinity"));
}

// A field another part of the case made (the fluid's velocity) is no buoyancy scalar; one that
// user code registered without an owner is taken as it is.
TEST(Boussinesq, AFieldOfAnotherPartIsNoScalar) {
  test::source_box b;
  vork_registry.add_field(b.ch.dof, "u", false, "the fluid");
  vork_registry.add_field(b.ch.dof, "t_user");
  for (const char* name : {"u", "t_user"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<source_term_t> slot;
    json_file entry = json_file::parse(R"({"type": "boussinesq", "g": [1.0, 0.0, 0.0],
        "reference_value": 4.0})");
    entry["scalar_field"] = name;
    source_term_factory(slot, entry, b.rhs3, b.coef, "fluid");
    const auto* t = dynamic_cast<const boussinesq_source_term_t*>(slot.get());
    if (std::string(name) == "t_user") {
      EXPECT_NO_THROW(t->check_fields({"temperature"}));
      continue;
    }
    EXPECT_FATAL(t->check_fields({"temperature"}),
                 "Boussinesq term: scalar_field u is registered by the fluid, not by a scalar; "
                 "its scalars: temperature. Parameter scalar_field is \"u\", but must be the "
                 "name of a scalar of the case");
  }
}

TEST(Boussinesq, SetUpErrors) {
  test::expect_setup_errors({
      {R"({"type": "boussinesq"})", 1, "Boussinesq term expects 3 fields to work on."},
      {R"({"type": "boussinesq", "g": [0.0, -9.81], "reference_value": 1.0})", 3,
       "The gravity vector should have 3 components: Parameter g is [0.0,-9.81], but must be "
       "3 numbers (x, y, z)"},
      {R"({"type": "boussinesq", "reference_value": 1.0})", 3,
       "Parameter g missing from the case file"},
      {R"({"type": "boussinesq", "g": [0.0, 0.0, 1.0]})", 3,
       "Parameter reference_value missing from the case file"},
      {R"({"type": "boussinesq", "g": [0.0, 0.0, 1.0], "reference_value": 1.0,
          "start_time": "t0"})", 3,
       "Parameter start_time present, but is not a real"},
      {R"({"type": "boussinesq", "g": [0.0, 0.0, 1.0], "reference_value": 0.0})", 3,
       "Boussinesq term: beta defaults to 1 / reference_value, and reference_value is 0.0; "
       "give beta"},
  });
}
