/*
 * Drives the common part of an incompressible scheme through a minimal test scheme on one or two
 * hexahedra: set-up from a JSON case, material properties, source terms, validation and the unique
 * point count. Most tests patch the base case, run build and then compare the captured log, the
 * scheme's members and the values in its fields. Fields live in the global registry and outlast a
 * scheme's free, so each set-up needs fresh registries unless a name clash is what is being
 * tested. User hooks are plain functions that report through globals, which the tests reset before
 * use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/checkpoint.hpp"
#include "common/format.hpp"
#include "common/time_state.hpp"
#include "fluid/fluid_fctry.hpp"
#include "fluid/fluid_pnpn.hpp"
#include "fluid/fluid_scheme_compressible_ns.hpp"
#include "fluid/scheme_fixture.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {
// Returns the log text of the set-up. The default user has no hooks of its own, so properties and
// sources come from the case.
std::string build(test::test_scheme_t& s, mesh_t& msh, int32_t lx, json_file& params,
                  user_t user = {}) {
  return test::build_scheme(s, msh, lx, params, user);
}
}  // namespace


// The log from the fluid section header on (the gather-scatter set-up logs before it).
std::string fluid_section(const std::string& log) {
  const auto at = log.find(" ------------Fluid");
  // Without the header the whole log comes back, so a failed comparison shows what was logged
  // instead.
  return at == std::string::npos ? log : log.substr(at);
}

// Members are destroyed in reverse order: the scheme goes before the registries that hold its
// fields and before the mesh it points to.
struct Scheme : ::testing::Test {
  mesh_t msh;
  test::fresh_registries reg;
  test::test_scheme_t s;
  void SetUp() override { test::box_mesh(msh, 2, 1, 1); }  // two hexahedra sharing a face
};

TEST_F(Scheme, InitLogsTheSetUp) {
  json_file params = test::fluid_case();
  EXPECT_EQ(fluid_section(build(s, msh, 3, params)),
            " ------------Fluid-------------\n"
            " Type       : Modular (Pn/Pn)\n"
            " Name       : fluid\n"
            " Read non-dimensional material properties\n"
            " Re         : 1.000000E+02\n"
            " rho        : 1.000000E+00\n"
            " mu         : 1.000000E-02\n"
            " Poly order : 2\n"
            " GLL points : 54\n"
            " Unique pts.: 45\n"
            " Dealias    : F\n"
            " Save bdry  : F\n"
            " Full stress: F\n"
            "\n"
            "  -------Velocity solver--------\n"
            "  Type       : (cg, jacobi)\n"
            "  Abs tol    : 1.000000E-06\n");
  // Two elements of 3 x 3 x 3 points make 54; the 9 points of the common face are counted twice,
  // which leaves 54 - 9 = 45 unique ones.
  EXPECT_EQ(s.global_point_count, 54);
  EXPECT_EQ(s.global_unique_point_count, 45);
  EXPECT_EQ(s.name, "fluid");
  EXPECT_EQ(s.mesh, &msh);
  EXPECT_FALSE(s.flow_rate_forcing);
  EXPECT_FALSE(s.freeze);
  EXPECT_EQ(s.velocity_projection_hold_steps, 5);
  EXPECT_EQ(s.pressure_projection_hold_steps, 5);
  ASSERT_NE(s.velocity_solver, nullptr);
  EXPECT_EQ(s.velocity_solver->max_iter, 1000);
  EXPECT_EQ(s.velocity_solver->abs_tol, 1e-6);
  // The solver refers to the preconditioner by plain pointer while the scheme owns it, so the
  // preconditioner has to outlive its use by the solver.
  EXPECT_EQ(s.velocity_solver->pc, s.velocity_pc.get());
  // The common set-up builds the velocity solver but leaves the pressure solver empty;
  // ValidateChecksInOrder has to make one by hand.
  EXPECT_EQ(s.pressure_solver, nullptr);
  // Registered fields; the right-hand sides are the scheme's own.
  for (const char* f : {"u", "v", "w", "p", "u_e", "v_e", "w_e", "fluid_mu", "fluid_mu_tot",
                        "fluid_rho"})
    EXPECT_TRUE(vork_registry.field_exists(f)) << f;
  EXPECT_FALSE(vork_registry.field_exists("fluid_rhs_x"));
  EXPECT_EQ(s.rhs_x->name(), "fluid_rhs_x");
  EXPECT_EQ(s.u, &vork_registry.get_field_by_name("u"));
  EXPECT_EQ(s.u_lag.size(), 2);
  // The lag series keeps a pointer to the registered field itself, not a copy, so it follows later
  // changes of u.
  EXPECT_EQ(s.u_lag.f(), s.u);
  EXPECT_EQ(vork_scratch_registry.dof(), &s.dofmap);
  // Defaults written back into the case.
  EXPECT_EQ(params["case"]["fluid"]["name"], "fluid");
  EXPECT_EQ(params["case"]["fluid"]["velocity_solver"]["max_iterations"], 1000);
  EXPECT_EQ(params["case"]["fluid"]["pressure_solver"]["projection_hold_steps"], 5);
  EXPECT_EQ(params["case"]["output_boundary"], false);
}

TEST_F(Scheme, SettingsFromTheCase) {
  // The patch is merged over the base case: keys named here replace or extend it, the others keep
  // their base values.
  json_file params = test::fluid_case(
      R"({"name": "air", "flow_rate_force": {}, "freeze": true, "full_stress_formulation": true,
          "velocity_solver": {"type": "coupled_cg", "max_iterations": 77,
                              "projection_space_size": 4},
          "pressure_solver": {"projection_reorthogonalize_basis": true},
          "strict_convergence": true})");
  const std::string log = build(s, msh, 3, params);
  EXPECT_NE(log.find(" Name       : air\n"), std::string::npos);
  EXPECT_NE(log.find(" Full stress: T\n"), std::string::npos);
  EXPECT_TRUE(s.flow_rate_forcing);  // an empty object is enough
  EXPECT_TRUE(s.freeze);
  EXPECT_TRUE(s.pressure_projection_reorthogonalize);
  EXPECT_TRUE(s.strict_convergence);
  // The key is absent from the patch, and strict_convergence does not switch it on.
  EXPECT_FALSE(s.allow_stabilization);
  EXPECT_EQ(s.velocity_projection_size, 4);
  EXPECT_EQ(s.velocity_solver->max_iter, 77);
  EXPECT_TRUE(vork_registry.field_exists("air_rho"));
}

TEST(SchemeInitOrder, PolyOrderIsTwoWideFromTen) {
  mesh_t msh;
  test::box_mesh(msh, 1, 1, 1);
  // The order is lx - 1. For lx = 8 it prints as "7" after one blank; for lx = 10 the field is two
  // wide, so 9 gets a second blank.
  for (const auto& [lx, line] : std::vector<std::pair<int, std::string>>{
           {8, " Poly order : 7\n"}, {10, " Poly order :  9\n"}}) {
    test::fresh_registries reg;
    test::test_scheme_t s;
    json_file params = test::fluid_case();
    EXPECT_NE(build(s, msh, lx, params).find(line), std::string::npos) << lx;
  }
}

TEST_F(Scheme, MissingKeysAndASecondSchemeStop) {
  struct row {
    const char* fluid;
    const char* numerics;
    const char* message;
  };
  // A null in the patch makes the key count as missing. The messages give the full path of the
  // key, and a null preconditioner is reported by its type key, the first one read from it.
  const std::vector<row> rows = {
      {"{}", R"({"dealias": null})", "Parameter case.numerics.dealias missing from the case file"},
      {R"({"velocity_solver": {"type": null}})", "{}",
       "Parameter case.fluid.velocity_solver.type missing from the case file"},
      {R"({"velocity_solver": {"preconditioner": null}})", "{}",
       "Parameter case.fluid.velocity_solver.preconditioner.type missing from the case file"},
      {R"({"velocity_solver": {"absolute_tolerance": null}})", "{}",
       "Parameter case.fluid.velocity_solver.absolute_tolerance missing from the case file"},
  };
  for (const auto& r : rows) {
    // Fresh registries for each row, since a set-up that stops half-way may already have
    // registered fields.
    test::fresh_registries fresh;
    test::test_scheme_t t;
    json_file params = test::fluid_case(r.fluid, r.numerics);
    EXPECT_FATAL(build(t, msh, 3, params), r.message);
  }
  json_file params = test::fluid_case();
  build(s, msh, 3, params);
  // Freeing the scheme leaves its fields in vork_registry, so the name u is still taken when the
  // second scheme registers its own.
  s.free();
  // The work pool follows one dofmap: it starts again for the next scheme, the field
  // registry does not.
  vork_scratch_registry.free();
  vork_scratch_registry.init();
  test::test_scheme_t again;
  EXPECT_FATAL(build(again, msh, 3, params), "Field with name u is already registered");
}

TEST(MaterialProperties, FromTheCaseFile) {
  mesh_t msh;
  test::box_mesh(msh, 1, 1, 1);
  struct row {
    const char* fluid;
    double rho, mu;
    const char* error;  // null: no error
  };
  const char* either =
      "To set the material properties for the fluid, either provide Re OR mu and rho in the "
      "case file.";
  // Re alone gives rho = 1 and mu = 1 / Re, so 100 becomes 0.01. Re next to either mu or rho is an
  // error, even with just one of them. Without Re, mu is read before rho, so with both absent the
  // message names mu. The integer 1 is refused: the value must be written as a real.
  const std::vector<row> rows = {
      {R"({"Re": 100.0})", 1.0, 0.01, nullptr},
      {R"({"Re": null, "mu": 0.5, "rho": 2.0})", 2.0, 0.5, nullptr},
      {R"({"Re": 100.0, "rho": 2.0})", 0, 0, either},
      {R"({"Re": 100.0, "mu": 2.0})", 0, 0, either},
      {R"({"Re": null})", 0, 0, "Parameter case.fluid.mu missing from the case file"},
      {R"({"Re": null, "mu": 0.5})", 0, 0, "Parameter case.fluid.rho missing from the case file"},
      {R"({"Re": null, "mu": 1, "rho": 2.0})", 0, 0,
       "Parameter case.fluid.mu is neither a real nor a string."},
  };
  for (const auto& r : rows) {
    test::fresh_registries reg;
    test::test_scheme_t s;
    json_file params = test::fluid_case(r.fluid);
    if (r.error != nullptr) {
      EXPECT_FATAL(build(s, msh, 2, params), r.error);
      continue;
    }
    const std::string log = build(s, msh, 2, params);
    for (field_t* f : {s.rho, s.mu, s.mu_tot}) ASSERT_NE(f, nullptr);
    for (int32_t i = 0; i < s.dofmap.size(); ++i) {
      ASSERT_EQ(s.rho->x()[i], r.rho);
      ASSERT_EQ(s.mu->x()[i], r.mu);
      ASSERT_EQ(s.mu_tot->x()[i], r.mu);
    }
    // With no user hook the scheme stores the dummy function, not null, so the pointer can be
    // compared against it to tell the two cases apart.
    EXPECT_EQ(s.user_material_properties, &dummy_user_material_properties);
    // The order of this list is a contract with user hooks, which reach the fields by index: 0 is
    // rho, 1 is mu.
    EXPECT_EQ(s.material_properties.get_by_index(0), s.rho);
    EXPECT_EQ(s.material_properties.get_by_index(1), s.mu);
    // The numbers are 13 wide and 1.000000E+00 takes 12 characters, so the blank after the colon
    // comes from the padding and not from the label.
    EXPECT_NE(log.find(" rho        :" + fmt_sci(r.rho, 13, 6) + "\n mu         :" +
                       fmt_sci(r.mu, 13, 6) + "\n"),
              std::string::npos)
        << log;
  }
}

TEST(MaterialProperties, VerboseLinesOfTheReynoldsNumber) {
  mesh_t msh;
  test::box_mesh(msh, 1, 1, 1);
  const std::string verbose =
      " Non-dimensional fluid material properties  input.\n"
      " Density will be set to 1, dynamic viscosity to 1/Re.\n";
  for (const char* level : {"1", "2"}) {
    test::fresh_registries reg;
    test::test_scheme_t s;
    json_file params = test::fluid_case();
    test::no_defaults_guard nd(false);
    user_t user;
    user_intf_init(user);
    test::scoped_env env;
    env.clear_log_variables().set("VORK_LOG_LEVEL", std::string(level));
    test::log_capture log;
    chkp_t chkp;
    s.init(msh, 2, params, user, chkp);
    const std::string text = log.finish();
    // One comparison covers both levels: the explanation must appear at level 2 and must be absent
    // at level 1.
    EXPECT_EQ(text.find(verbose) != std::string::npos, std::string(level) == "2") << text;
    EXPECT_NE(text.find(" Read non-dimensional material properties\n Re         : 1.000000E+02\n"),
              std::string::npos);
  }
}

namespace {
int hook_calls = 0;
time_state_t hook_time;
// Making mu depend on the time shows which time state the scheme passed: t = 0 gives 0.25 and t =
// 1 gives 1.25.
void set_properties(std::string_view name, field_list_t& props, const time_state_t& time) {
  ++hook_calls;
  hook_time = time;
  EXPECT_EQ(name, "fluid");
  *props.get_by_index(0) = 3.0;            // rho
  *props.get_by_index(1) = 0.25 + time.t;  // mu
}
}  // namespace

TEST(MaterialProperties, UserHookAndEddyViscosity) {
  mesh_t msh;
  test::box_mesh(msh, 1, 1, 1);
  test::fresh_registries reg;
  test::test_scheme_t s;
  // The keys are ignored, even a forbidden combination of them.
  json_file params = test::fluid_case(R"({"Re": 100.0, "mu": 1.0})");
  user_t user;
  user.material_properties = &set_properties;
  hook_calls = 0;
  // A value the set-up would not pass, so the zero found afterwards must have come from the hook's
  // argument.
  hook_time.t = -1.0;
  const std::string log = build(s, msh, 2, params, user);
  EXPECT_NE(log.find(" Material properties must be set in the user file!\n"), std::string::npos);
  EXPECT_EQ(log.find("Re         :"), std::string::npos);
  // The set-up calls the hook once, with a time state that is zero throughout, before any step has
  // been taken.
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(hook_time.t, 0.0);
  EXPECT_EQ(hook_time.dt, 0.0);
  EXPECT_EQ(hook_time.end_time, 0.0);
  for (double lag : hook_time.tlag) EXPECT_EQ(lag, 0.0);
  EXPECT_EQ(s.user_material_properties, &set_properties);
  EXPECT_EQ(s.rho->x()[0], 3.0);
  EXPECT_EQ(s.mu_tot->x()[0], 0.25);  // mu_tot follows mu after the hook

  // Without an eddy viscosity an update leaves mu_tot as it was, though the hook changed mu.
  time_state_t ts;
  ts.t = 1.0;
  s.update_material_properties(ts);
  EXPECT_EQ(hook_calls, 2);
  // The hook ran again, so mu = 0.25 + 1.0, while mu_tot keeps the value from the set-up. Only a
  // named eddy viscosity field makes an update recompute it.
  EXPECT_EQ(s.mu->x()[0], 1.25);
  EXPECT_EQ(s.mu_tot->x()[0], 0.25);

  // With one, mu_tot = mu + rho nut.
  vork_registry.add_field(s.dofmap, "nut");
  vork_registry.get_field_by_name("nut") = 0.1;
  // Trailing blanks are trimmed before the registry lookup, so this finds "nut".
  s.nut_field_name = "nut  ";
  s.update_material_properties(ts);
  // At every point 1.25 + 3.0 * 0.1 = 1.55, compared exactly, so the expected value is written as
  // the same sum instead of the literal.
  for (int32_t i = 0; i < s.dofmap.size(); ++i) ASSERT_EQ(s.mu_tot->x()[i], 1.25 + 3.0 * 0.1);
  // The name is looked up at each update, so a change takes effect at the next call and an unknown
  // field stops there.
  s.nut_field_name = "eddy";
  EXPECT_FATAL(s.update_material_properties(ts), "Field eddy could not be found in the registry");
}

TEST(MaterialProperties, EddyViscosityOfTheCaseValues) {
  mesh_t msh;
  test::box_mesh(msh, 1, 1, 1);
  test::fresh_registries reg;
  test::test_scheme_t s;
  json_file params = test::fluid_case(R"({"Re": null, "mu": 0.01, "rho": 2.0})");
  build(s, msh, 2, params);
  vork_registry.add_field(s.dofmap, "nut");
  vork_registry.get_field_by_name("nut") = 0.1;
  s.nut_field_name = "nut";
  s.update_material_properties(time_state_t{});
  // 0.01 + 2.0 * 0.1 = 0.21. The literal may differ from the computed sum in the last bits, hence
  // the comparison with a tolerance of a few units in the last place. The dummy hook leaves rho
  // and mu at their case values.
  for (int32_t i = 0; i < s.dofmap.size(); ++i) ASSERT_DOUBLE_EQ(s.mu_tot->x()[i], 0.21);
}

namespace {
int source_calls = 0;
// Writes components 0 and 2 and leaves 1 alone, so a mix-up of the components would show in the
// right-hand sides.
void add_source(std::string_view name, field_list_t& rhs, const time_state_t& time) {
  ++source_calls;
  EXPECT_EQ(name, "fluid");
  *rhs.get_by_index(0) = 1.0;
  *rhs.get_by_index(2) = time.t;
}
}  // namespace

TEST(FluidSource, TermsOfTheCase) {
  mesh_t msh;
  test::box_mesh(msh, 1, 1, 1);
  {
    // No array: zero right-hand sides.
    test::fresh_registries reg;
    test::test_scheme_t s;
    json_file params = test::fluid_case();
    build(s, msh, 2, params);
    *s.rhs_x = 5.0;
    // The right-hand side was filled with 5 just before, so the zeros show that compute clears old
    // values even when there are no terms to add.
    s.source_terms.compute(time_state_t{});
    for (field_t* f : {s.rhs_x.get(), s.rhs_y.get(), s.rhs_z.get()})
      for (int32_t i = 0; i < f->size(); ++i) ASSERT_EQ(f->x()[i], 0.0);
    EXPECT_TRUE(s.source_terms.source_terms.empty());
  }
  {
    // A user entry without the hook stops the set-up, naming the entry.
    test::fresh_registries reg;
    test::test_scheme_t s;
    json_file params = test::fluid_case(R"({"source_terms": [{"type": "user"}]})");
    EXPECT_FATAL(build(s, msh, 2, params),
                 "Dummy user defined source term set: Parameter type is \"user\", but must be a "
                 "built-in type when no user code gives a source term hook");
  }
  {
    // With the hook: point values times the mass matrix, inside the window only.
    test::fresh_registries reg;
    test::test_scheme_t s;
    json_file params = test::fluid_case(
        R"({"source_terms": [{"type": "user", "start_time": 1.0, "end_time": 2.0}]})");
    user_t user;
    user.source_term = &add_source;
    source_calls = 0;
    build(s, msh, 2, params, user);
    time_state_t ts;
    ts.t = 0.5;
    s.source_terms.compute(ts);
    // t = 0.5 lies before start_time = 1.0, so the hook is not called at all.
    EXPECT_EQ(source_calls, 0);
    ts.t = 2.0;
    s.source_terms.compute(ts);
    // t = 2.0 equals end_time and the hook still runs: the upper end belongs to the window.
    EXPECT_EQ(source_calls, 1);
    for (int32_t i = 0; i < s.dofmap.size(); ++i) {
      // The hook wrote 1 to x and t = 2 to z; each point value is then multiplied by the mass
      // matrix entry B of that point.
      ASSERT_EQ(s.rhs_x->x()[i], 1.0 * s.coef.B[i]);
      ASSERT_EQ(s.rhs_y->x()[i], 0.0);
      ASSERT_EQ(s.rhs_z->x()[i], 2.0 * s.coef.B[i]);
    }
  }
  {
    test::fresh_registries reg;
    test::test_scheme_t s;
    json_file params = test::fluid_case(R"({"source_terms": [{"type": "constant"}]})");
    // Other types come from the source-term factory, which reads their keys.
    EXPECT_FATAL(build(s, msh, 2, params), "Parameter values missing from the case file");
  }
}

// The checks run in the order registered, allocated, velocity solver, pressure solver. The test
// breaks them from last to first without repairing anything, so each new message shows that its
// check comes before those already failing.
TEST_F(Scheme, ValidateChecksInOrder) {
  json_file params = test::fluid_case();
  build(s, msh, 3, params);
  // Gives the scheme the pressure solver that the common set-up leaves out; without it the first
  // validate would stop.
  s.solver_factory(s.pressure_solver, s.dofmap.size(), "cg", 800, 1e-7, false);
  s.validate();  // ready
  s.pressure_solver.reset();
  EXPECT_FATAL(s.validate(), "No Krylov solver for pressure defined");
  s.velocity_solver->free();
  s.velocity_solver.reset();
  EXPECT_FATAL(s.validate(), "No Krylov solver for velocity defined");
  field_t never_allocated;
  // Points p at a field that exists but has no storage, so the registration check passes and the
  // allocation check stops.
  s.p = &never_allocated;
  EXPECT_FATAL(s.validate(), "Fields are not allocated");
  s.u = nullptr;
  EXPECT_FATAL(s.validate(), "Fields are not registered");
}

// A point held by k elements appears k times with weight 1 / k, so the weights add up to the
// number of distinct points, apart from rounding.
TEST(UniquePoints, RoundsTheSumOfInverseMultiplicities) {
  // Thirds and sixths whose sum in floating point may fall just short of the count.
  int short_sums = 0;
  for (const auto& [inv, copies] :
       std::vector<std::pair<double, int>>{{1.0 / 3.0, 3}, {1.0 / 6.0, 6}, {1.0 / 7.0, 7}}) {
    for (const int points : {1, 10, 1000, 12345}) {
      std::vector<double> mult(static_cast<size_t>(points * copies), inv);
      double sum = 0.0;
      for (double m : mult) sum += m;
      // A sum just under the count, such as 9.999... for 10 points, would lose a point if it were
      // truncated to an integer.
      if (sum < points) ++short_sums;
      EXPECT_EQ(fluid_unique_point_count(mult.data(), static_cast<int32_t>(mult.size())),
                points)
          << copies << " copies of " << points;
    }
  }
  EXPECT_GT(short_sums, 0);  // the fixture does hold sums that truncation would get wrong
  const std::vector<double> exact = {1.0, 0.5, 0.5, 0.25, 0.25, 0.25, 0.25};
  // 1 + 2 * 0.5 + 4 * 0.25 = 3: one point held once, one shared by two elements and one by four.
  // Powers of two add up without rounding.
  EXPECT_EQ(fluid_unique_point_count(exact.data(), 7), 3);
}
