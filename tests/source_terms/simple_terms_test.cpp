// The constant, field and translation terms through a handler (forcing = term values times
// the mass matrix) and their set-up errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "source_terms/field_source_term.hpp"
#include "source_terms/source_term_fctry.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using point_fn = std::function<double(double, double, double)>;
const point_fn zero = [](double, double, double) { return 0.0; };

// The forcing of `entries` on 1 or 3 fields, divided by B, against expected point values.
struct value_case {
  const char* what;
  const char* entries;
  int nfields;
  point_fn u;                   // velocity x component ("v", "w" are 0)
  std::vector<double> expected;  // per field, before the mass matrix
  // Zero selects an exact comparison with expected * B; another value compares the forcing divided
  // by B within this tolerance.
  double tol;
};

}  // namespace

// Translation adds the domain velocity dotted with the gradient of the velocity component. For u =
// 2x, a domain velocity of (1, 0, 0) gives 1 * 2 = 2 on the first field, while (0, 3, 0) gives 3 *
// 0 = 0. Left out, the domain velocity acts as zero. Field names not registered beforehand
// contribute zeros.
TEST(SimpleTerms, ForcingBeforeTheMassMatrix) {
  const point_fn two_x = [](double x, double, double) { return 2.0 * x; };
  const std::vector<value_case> cases = {
      {"constant on a scalar", R"([{"type": "constant", "values": [2.0]}])", 1, zero, {2.0}, 0},
      {"constant in z", R"([{"type": "constant", "values": [0.0, 0.0, -9.81]}])", 3, zero,
       {0.0, 0.0, -9.81}, 0},
      {"unregistered field", R"([{"type": "field", "field_names": ["fx", "fy", "fz"]}])", 3,
       zero, {0.0, 0.0, 0.0}, 0},
      {"translation without velocity", R"([{"type": "translation"}])", 3, two_x,
       {0.0, 0.0, 0.0}, 0},
      {"translation along x", R"([{"type": "translation", "domain_velocity": [1.0, 0.0, 0.0]}])",
       3, two_x, {2.0, 0.0, 0.0}, 1e-12},
      {"translation along y of u = 2x",
       R"([{"type": "translation", "domain_velocity": [0.0, 3.0, 0.0]}])", 3, two_x,
       {0.0, 0.0, 0.0}, 1e-12},
  };
  for (const auto& c : cases) {
    test::source_box b;
    b.velocity(c.u, zero, zero);
    test::list_handler_t h;
    user_t user;
    h.init(c.nfields == 1 ? b.rhs1 : b.rhs3, b.coef, user, "fluid");
    h.add_json_source_terms(json_file{{"st", json_file::parse(c.entries)}}, "st");
    // Leftover values that the handler has to clear before it adds its terms: the scalar constant
    // case expects 2 B, not (3 + 2) B.
    b.set_rhs(3.0);
    h.compute(time_state_t{});
    for (int k = 0; k < c.nfields; ++k)
      for (int32_t i = 0; i < b.n; ++i) {
        const double got = b.f[k].x()[i];
        // Exact cases multiply the expectation by B, since dividing the forcing by B could round
        // away from the constant. The two cases with a moving domain depend on numerical
        // derivatives and need the tolerance.
        if (c.tol == 0.0)
          ASSERT_EQ(got, c.expected[k] * b.coef.B[i]) << c.what << ", field " << k;
        else
          ASSERT_NEAR(got / b.coef.B[i], c.expected[k], c.tol) << c.what << ", field " << k;
      }
  }
}

// t0 is a registered real constant, yet the constant and field terms refuse it: their window takes
// literal numbers, unlike the translation window tested further down.
TEST(SimpleTerms, SetUpErrors) {
  test::expect_setup_errors({
      {R"({"type": "constant", "values": [1.0, 2.0]})", 1,
       "Number of fields and values inconsistent. Parameter values is [1.0,2.0], but must be 1 "
       "number, one for each field the term adds to"},
      {R"({"type": "constant"})", 1, "Parameter values missing from the case file"},
      {R"({"type": "constant", "values": [1.0], "start_time": "t0"})", 1,
       "Parameter start_time present, but is not a real"},
      {R"({"type": "field", "field_names": ["a", "b"]})", 3,
       "Number of fields and field names inconsistent."},
      {R"({"type": "field", "field_names": ["a"], "end_time": "t0"})", 1,
       "Parameter end_time present, but is not a real"},
      {R"({"type": "translation", "domain_velocity": [1.0, 0.0]})", 3,
       "The domain velocity should have 3 components. Parameter domain_velocity is [1.0,0.0], "
       "but must be 3 numbers (x, y, z)"},
      {R"({"type": "translation"})", 1, "Number of fields for the translation force must be 3."},
  });
}

// heat exists before set-up and later does not: the field term registers a missing name itself. It
// holds pointers to the registry's fields, not copies, so a value written to later after set-up
// still reaches the next compute.
TEST(SimpleTerms, FieldTermSharesRegisteredFields) {
  test::source_box b;
  vork_registry.add_field(b.ch.dof, "heat");
  b.fill(vork_registry.get_field_by_name("heat"), [](double x, double y, double) { return x - y; });
  test::list_handler_t h;
  user_t user;
  h.init(b.rhs1, b.coef, user, "s");
  h.add_json_source_terms(json_file::parse(R"({"st": [{"type": "field", "field_names": ["heat"]},
      {"type": "field", "field_names": ["later"]}]})"),
                          "st");
  ASSERT_TRUE(vork_registry.field_exists("later"));
  auto* t = dynamic_cast<field_source_term_t*>(h.source_terms[1].source_term.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->source_fields.get_by_index(0), &vork_registry.get_field_by_name("later"));
  vork_registry.get_field_by_name("later") = 1.0;  // written by other code afterwards
  h.compute(time_state_t{});
  // The parentheses follow the handler's order: terms are added in list order and B is applied
  // once at the end. With x = 2 and y = 0.5 the sum is 1.5 + 1 = 2.5, times B.
  for (int32_t i = 0; i < b.n; ++i)
    ASSERT_EQ(b.f[0].x()[i], ((b.ch.dof.x[i] - b.ch.dof.y[i]) + 1.0) * b.coef.B[i]);
}

TEST(SimpleTerms, TranslationWindowMayNameAConstant) {
  test::source_box b;
  vork_const_registry.add_real_scalar(2.5, "t_on");
  std::unique_ptr<source_term_t> slot;
  // Kept in a variable because the factory changes the entry, and the check at the end reads the
  // default end time back from it.
  json_file entry = json_file::parse(R"({"type": "translation", "start_time": "t_on"})");
  source_term_factory(slot, entry, b.rhs3, b.coef, "fluid");
  EXPECT_EQ(slot->start_time, 2.5);
  EXPECT_EQ(entry["end_time"], 1.7976931348623157e+308);  // the default written back
}
