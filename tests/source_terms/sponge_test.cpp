// The sponge term: its base flows, what it adds and its set-up errors.
#include <gtest/gtest.h>

#include <vector>

#include "source_terms/source_term_fixture.hpp"
#include "source_terms/sponge_source_term.hpp"

using namespace vork;

namespace {

const auto zero = [](double, double, double) { return 0.0; };
const auto half = [](double, double, double) { return 0.5; };

// A box with velocity (0.5, 0, 0) and a fringe of 1 under the name the sponge looks up by default.
// A test calls make to build a term from JSON and expect to run it; fringe values may be changed
// in between through the registry.
struct sponge_box {
  test::source_box b;
  sponge_box() {
    b.velocity(half, zero, zero);
    vork_registry.add_field(b.ch.dof, "sponge_fringe");
    vork_registry.get_field_by_name("sponge_fringe") = 1.0;
  }
  // Goes through the factory, as a case file would, so the type lookup and the JSON checks are
  // exercised too. The caller owns the term, which works on the fields of this box and must not be
  // computed after the box is gone.
  std::unique_ptr<source_term_t> make(const char* entry) {
    std::unique_ptr<source_term_t> slot;
    json_file j = json_file::parse(entry);
    source_term_factory(slot, j, b.rhs3, b.coef, "fluid");
    return slot;
  }
  // Forcing component c at every point, from rhs 0.
  void expect(source_term_t& t, const std::array<double, 3>& f) {
    // The term adds to the right-hand side, so starting from zero leaves exactly its own
    // contribution to compare.
    b.set_rhs(0.0);
    t.compute_wrapper(test::at_time(0.0));
    for (int c = 0; c < 3; ++c)
      for (int32_t i = 0; i < b.n; ++i) ASSERT_EQ(b.f[c].x()[i], f[c]) << "component " << c;
  }
};

}  // namespace

TEST(Sponge, ConstantBaseFlow) {
  struct value_case {
    const char* entry;
    double fringe;
    std::array<double, 3> forcing;
  };
  // The forcing must be fringe * amplitude * (base flow - velocity). The last case gives 0.5 * 1 *
  // (0.5 - 0.5) = 0 in x, 0.5 * 3 * (1 - 0) = 1.5 in y and 0.5 * -1 * (2 - 0) = -1 in z; its
  // method name is accepted with two blanks at the end.
  const std::vector<value_case> cases = {
      // 2 (1 - 0.5) in x; the base flow and the velocity agree in y and z.
      {R"({"type": "sponge", "amplitudes": [2.0, 2.0, 2.0],
          "baseflow": {"method": "constant", "value": [1.0, 0.0, 0.0]}})", 1.0, {1.0, 0.0, 0.0}},
      {R"({"type": "sponge", "amplitudes": [2.0, 2.0, 2.0],
          "baseflow": {"method": "constant", "value": [1.0, 0.0, 0.0]}})", 0.0, {0.0, 0.0, 0.0}},
      // A fourth value is ignored; trailing blanks of the method are not.
      {R"({"type": "sponge", "amplitudes": [1.0, 3.0, -1.0],
          "baseflow": {"method": "constant  ", "value": [0.5, 1.0, 2.0, 9.0]}})", 0.5,
       {0.0, 1.5, -1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // A new box for each case, because a second sponge with the same prefix would stop on the base
    // flow names already registered.
    sponge_box s;
    vork_registry.get_field_by_name("sponge_fringe") = c.fringe;
    auto t = s.make(c.entry);
    auto* sp = dynamic_cast<sponge_source_term_t*>(t.get());
    ASSERT_NE(sp, nullptr);
    // A constant base flow is ready after set-up, before any compute; the prefix is the default,
    // as no case names one.
    EXPECT_TRUE(sp->baseflow_set);
    EXPECT_EQ(sp->baseflow_registry_prefix, "sponge_bf");
    s.expect(*t, c.forcing);
  }
}

TEST(Sponge, SetUpErrors) {
  // On a box with the velocity and the fringe registered.
  for (const auto& c : std::vector<test::setup_error_case>{
           {R"({"type": "sponge", "amplitudes": [1.0, 1.0, 1.0, 1.0],
               "baseflow": {"method": "user"}})", 3,
            "(SPONGE) Expected 3 elements for 'amplitudes': Parameter amplitudes is "
            "[1.0,1.0,1.0,1.0], but must be 3 numbers (x, y, z)"},
           {R"({"type": "sponge", "amplitudes": [1.0, 1.0, 1.0],
               "baseflow": {"method": "constant", "value": [1.0, 0.0]}})", 3,
            "(SPONGE) Expected 3 elements for 'value': Parameter value is [1.0,0.0], but must "
            "be 3 numbers (u, v, w)"},
           {R"({"type": "sponge", "amplitudes": [1.0, 1.0, 1.0], "baseflow": {"method": "foo"}})",
            3, "(SPONGE) foo is not a valid method. Parameter method is \"foo\", but must be "
               "\"constant\", \"field\" or \"user\""},
           {R"({"type": "sponge", "amplitudes": [1.0, 1.0, 1.0]})", 3,
            "Parameter baseflow missing from the case file"},
           {R"({"type": "sponge", "baseflow": {"method": "user"}})", 3,
            "Parameter amplitudes missing from the case file"},
           {R"({"type": "sponge", "amplitudes": [1.0, 1.0, 1.0], "baseflow": {"method": "user"}})",
            1, "Number of fields for the sponge source term must be 3."},
       }) {
    SCOPED_TRACE(c.entry);
    sponge_box s;
    std::unique_ptr<source_term_t> slot;
    json_file entry = json_file::parse(c.entry);
    // The entry with one field has valid JSON, so it is the single-component right-hand side that
    // stops it.
    EXPECT_FATAL(source_term_factory(slot, entry, c.nfields == 1 ? s.b.rhs1 : s.b.rhs3, s.b.coef,
                                     "fluid"),
                 c.message);
  }
  // A second sponge with the same prefix.
  sponge_box s;
  const char* entry = R"({"type": "sponge", "amplitudes": [1.0, 1.0, 1.0],
      "baseflow": {"method": "constant", "value": [1.0, 0.0, 0.0]}})";
  // This set-up registers the base flow under sponge_bf, so the next one with the same entry stops
  // at the first name, sponge_bf_u.
  auto first = s.make(entry);
  EXPECT_FATAL(s.make(entry), "Field with name sponge_bf_u is already registered");
}

// With the user method, set-up only notes the names. The fields may be registered later, up to the
// first compute, which looks for the base flow first and then for the fringe.
TEST(SpongeFirstCompute, FieldsAreLookedUpAtTheFirstStep) {
  sponge_box s;
  const char* user = R"({"type": "sponge", "amplitudes": [1.0, 1.0, 1.0],
      "fringe_registry_name": "zone", "baseflow": {"method": "user"}})";
  auto t = s.make(user);  // nothing needed yet
  EXPECT_FATAL(t->compute_wrapper(test::at_time(0.0)),
               "SPONGE: No baseflow set (searching for sponge_bf_u)");
  for (const char* c : {"sponge_bf_u", "sponge_bf_v", "sponge_bf_w"})
    vork_registry.add_field(s.b.ch.dof, c);
  vork_registry.get_field_by_name("sponge_bf_w") = 4.0;
  // The base flow is now found and the search gets as far as the fringe. A failed lookup is not
  // final: the next compute tries again.
  EXPECT_FATAL(t->compute_wrapper(test::at_time(0.0)),
               "SPONGE: No fringe field set (zone not found)");
  vork_registry.add_field(s.b.ch.dof, "zone");  // registered after init
  vork_registry.get_field_by_name("zone") = 0.25;
  // The amplitudes are 1 and only w of the base flow was set, so the forcing is -0.125 in x, 0 in
  // y and 1 in z.
  s.expect(*t, {0.25 * (0.0 - 0.5), 0.0, 0.25 * 4.0});

  // Set up again (another prefix): the lookup is made again.
  auto* sp = dynamic_cast<sponge_source_term_t*>(t.get());
  // The same object now gets a constant base flow under a new prefix. If it kept the fields found
  // earlier, x would stay at -0.125 instead of 0.25 * (2.5 - 0.5) = 0.5.
  sp->init_constant(s.b.rhs3, s.b.coef, 0.0, 1.0, {1.0, 1.0, 1.0}, "zone", "other", false,
                    "unused", {2.5, 0.0, 0.0});
  EXPECT_TRUE(sp->first_compute);
  s.expect(*t, {0.25 * (2.5 - 0.5), 0.0, 0.0});
  // Freeing the term drops its pointers but leaves the fields in the registry, so other_u can
  // still be found afterwards.
  t->free();
  EXPECT_EQ(sp->u_bf, nullptr);
  EXPECT_TRUE(vork_registry.field_exists("other_u"));
}
