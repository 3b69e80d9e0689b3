// The common set-up of a scalar scheme: material properties, eddy diffusivity, log, checks,
// release and the scalar's source terms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "scalar/scalar_fixture.hpp"
#include "support/alloc_counter.hpp"

using namespace vork;

// Checks what the common part of a scalar scheme sets up from its JSON parameters and what it does
// with them later. Building a scheme registers its fields under names that start with the scalar's
// name, fills the material properties from keys or a user hook, and creates the solver with its
// preconditioner. Later calls update the properties, validate the pieces, compute the source terms
// and free the scheme. The field, scratch and hook records are global, so names, counters and call
// order matter within a test.
TEST(ScalarMaterial, JsonKeysGiveTheFieldsOrStop) {
  struct row {
    const char* keys;
    double lambda, cp;
    const char* error;  // nullptr: set up
  };
  // Pe alone gives lambda = 1 / Pe and cp = 1, so 100.0 becomes 0.01. Pe next to either of the
  // other two keys is refused, lambda without cp stops on the missing key, and an integer Pe does
  // not count as a real.
  const std::vector<row> rows = {
      {R"({"Pe": 100.0})", 0.01, 1.0, nullptr},
      {R"({"lambda": 0.5, "cp": 2.0})", 0.5, 2.0, nullptr},
      {R"({"Pe": 100.0, "cp": 1.0})", 0, 0,
       "To set the material properties for the scalar, either provide Pe OR lambda and cp "
       "in the case file."},
      {R"({"Pe": 100.0, "lambda": 0.01})", 0, 0,
       "To set the material properties for the scalar, either provide Pe OR lambda and cp "
       "in the case file."},
      {R"({"Pe": 100})", 0, 0, "Parameter Pe is neither a real nor a string."},
      {R"({"lambda": 0.5})", 0, 0, "Parameter cp missing from the case file"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    test::scalar_box box;
    test::test_scalar_scheme_t s;
    json_file params = test::scalar_params("s", r.keys);
    if (r.error != nullptr) {
      EXPECT_FATAL(box.build(s, params), r.error);
      continue;
    }
    const std::string log = box.build(s, params);
    EXPECT_TRUE(test::all_equal(*s.lambda, r.lambda));
    EXPECT_TRUE(test::all_equal(*s.cp, r.cp));
    // Without an eddy diffusivity the total starts as a plain copy of lambda.
    for (int32_t i = 0; i < box.n; ++i) EXPECT_EQ(s.lambda_tot->x()[i], s.lambda->x()[i]);
    // The scheme points at the registry's own fields, so a change made through either is seen by
    // both.
    EXPECT_EQ(s.lambda, &vork_registry.get_field_by_name("s_lambda"));
    EXPECT_EQ(s.lambda_tot, &vork_registry.get_field_by_name("s_lambda_tot"));
    EXPECT_EQ(s.cp, &vork_registry.get_field_by_name("s_cp"));
    // cp comes first and lambda second. User hooks address the list by these positions, so
    // swapping them would exchange the two properties without any error.
    EXPECT_EQ(s.material_properties.get_by_index(0), s.cp);
    EXPECT_EQ(s.material_properties.get_by_index(1), s.lambda);
    EXPECT_EQ(s.user_material_properties, &dummy_user_material_properties);
    if (r.lambda == 0.01 && pe_rank == 0) {  // the log is written on rank 0
      EXPECT_TRUE(test::all_equal(*s.lambda, 1.0 / 100.0));
      EXPECT_NE(log.find(" Pe         : 1.000000E+02\n"), std::string::npos) << log;
      EXPECT_NE(log.find(" lambda     : 1.000000E-02\n cp         : 1.000000E+00\n"),
                std::string::npos)
          << log;
    }
  }
}

namespace {
int hook_calls = 0;
std::string hook_name;
void set_properties(std::string_view name, field_list_t& props, const time_state_t& time) {
  ++hook_calls;
  hook_name = std::string(name);
  *props.get_by_index(0) = 2.0;               // cp
  *props.get_by_index(1) = 0.125 + time.t;    // lambda
}
}  // namespace

TEST(ScalarMaterial, UserHookIgnoresTheKeysAndLambdaTotKeepsItsSetUpCopy) {
  test::scalar_box box;
  // Has to be in place before build, which already calls the hook once.
  box.user.material_properties = &set_properties;
  test::test_scalar_scheme_t s;
  // A forbidden combination of keys: the hook path never reads them.
  json_file params = test::scalar_params("temp", R"({"Pe": 100.0, "lambda": 1.0})");
  hook_calls = 0;
  const std::string log = box.build(s, params);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(hook_name, "temp");
  if (pe_rank == 0) {
    EXPECT_NE(log.find(" Material properties must be set in the user file!\n"),
              std::string::npos);
    EXPECT_EQ(log.find("lambda     :"), std::string::npos);
  }
  EXPECT_TRUE(test::all_equal(*s.cp, 2.0));
  EXPECT_TRUE(test::all_equal(*s.lambda_tot, 0.125));
  // Without "alphat" a hook that changes lambda in time leaves lambda_tot as it was set up.
  time_state_t time;
  time.t = 1.0;
  // The hook writes through the property list, so lambda itself moves to 1.125 while the separate
  // total field stays at 0.125.
  s.update_material_properties(time);
  EXPECT_EQ(hook_calls, 2);
  EXPECT_TRUE(test::all_equal(*s.lambda, 1.125));
  EXPECT_TRUE(test::all_equal(*s.lambda_tot, 0.125));
}

TEST(ScalarMaterial, ASecondSchemeOfTheSameNameStopsInTheRegistry) {
  test::scalar_box box;
  test::test_scalar_scheme_t a, b;
  json_file pa = test::scalar_params("s", R"({"Pe": 10.0})");
  json_file pb = test::scalar_params("s", R"({"Pe": 10.0})");
  box.build(a, pa);
  // The registry is shared by all schemes, so a scalar's name has to be unique in a run. The
  // message names the derived field s_lambda, not s.
  EXPECT_FATAL(box.build(b, pb), "Field with name s_lambda is already registered");
}

namespace {
// Smooth, distinct values at every point (the same on any rank count).
void fill_points(field_t& f, double scale) {
  // The factor depends on the local index and repeats after 11 points: 1.0, 3.59, 2.11 for i = 0,
  // 1, 2. Neighbours differ, so a value taken from the wrong point shows up.
  for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = scale * (1.0 + 0.37 * ((i * 7) % 11));
}
}  // namespace

TEST(ScalarEddy, AlphatAddsTheEddyDiffusivityBitForBit) {
  struct row {
    const char* alphat;
    bool nut;
    const char* error;
  };
  // With nut the eddy viscosity is divided by Pr_t to get a diffusivity; with alphat the field is
  // used as it stands and no Pr_t is needed.
  const std::vector<row> rows = {
      {R"({"nut_dependency": true, "Pr_t": 0.85, "nut_field": "nut"})", true, nullptr},
      {R"({"nut_dependency": false, "alphat_field": "alphat"})", false, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.alphat);
    test::scalar_box box;
    fill_points(box.rho, 1.5);
    test::test_scalar_scheme_t s;
    json_file params = test::scalar_params(
        "s", (std::string(R"({"lambda": 0.3, "cp": 1.7, "alphat": )") + r.alphat + "}").c_str());
    box.build(s, params);
    // The eddy field need exist only when the update runs.
    const char* eddy_name = r.nut ? "nut" : "alphat";
    // Set-up stores the name without looking the field up, which allows the field to be registered
    // after the scheme.
    EXPECT_FALSE(vork_registry.field_exists(eddy_name));
    vork_registry.add_field(box.ch.dof, eddy_name);
    field_t& eddy = vork_registry.get_field_by_name(eddy_name);
    fill_points(eddy, 0.01);
    // The work field goes back: later updates reuse it.
    s.update_material_properties(time_state_t{});
    // Counted after a first update, which may still enlarge the scratch pool. The second must
    // neither allocate nor add an entry, which would fail if the work field were not given back.
    const int32_t entries = vork_scratch_registry.get_n_entries();
    EXPECT_EQ(test::allocations_in([&] { s.update_material_properties(time_state_t{}); }), 0);
    EXPECT_EQ(vork_scratch_registry.get_n_entries(), entries);
    for (int32_t i = 0; i < box.n; ++i) {
      const double* cp = s.cp->x();
      const double* rho = box.rho.x();
      const double* e = eddy.x();
      // The grouping is deliberate, as the comparison is exact: multiplying by 1 / 0.85 can differ
      // in the last bit from dividing by 0.85. At i = 0, with rho 1.5 and an eddy value of 0.01,
      // the nut row gives about 0.3 + 0.02 * 1.5 = 0.33 and the alphat row about 0.3 + 0.017 * 1.5
      // = 0.3255.
      const double expected = r.nut ? 0.3 + ((e[i] * (1.0 / 0.85)) * cp[i]) * rho[i]
                                    : 0.3 + (cp[i] * e[i]) * rho[i];
      ASSERT_EQ(s.lambda_tot->x()[i], expected) << i;
    }
  }
}

TEST(ScalarEddy, BothEddyFieldsStopAtTheUpdate) {
  test::scalar_box box;
  test::test_scalar_scheme_t s;
  json_file params = test::scalar_params(
      "s", R"({"Pe": 10.0, "alphat": {"nut_dependency": true, "Pr_t": 0.85, "nut_field": "nut"}})");
  box.build(s, params);
  EXPECT_EQ(s.pr_t, 0.85);
  // Set by hand after the build, so both sources are named at once. Neither field is registered
  // here, yet the conflict is what gets reported.
  s.alphat_field = "alphat";
  EXPECT_FATAL(s.update_material_properties(time_state_t{}),
               "Conflicting definition of eddy diffusivity for the scalar equation");
  // "Pr_t" is a real key.
  test::test_scalar_scheme_t t;
  json_file bad = test::scalar_params(
      "t", R"({"Pe": 10.0, "alphat": {"nut_dependency": true, "Pr_t": 1, "nut_field": "nut"}})");
  EXPECT_FATAL(box.build(t, bad), "Parameter Pr_t is neither a real nor a string.");
}

TEST(ScalarSchemeLog, SectionLinesAndDefaultsWrittenBack) {
  test::scalar_box box;
  test::test_scalar_scheme_t s;
  json_file params = test::scalar_params("s", R"({"Pe": 100.0})");
  const std::string log = box.build(s, params);
  if (pe_rank == 0)
    EXPECT_EQ(log,
            "\n ------------Scalar------------\n"
            " Type       : Modular (Pn/Pn)\n"
            " Name       : s\n"
            " Ksp scalar : (cg, jacobi)\n"
            "  `-abs tol : 1.000000E-08\n"
            " Pe         : 1.000000E+02\n"
            " lambda     : 1.000000E-02\n"
            " cp         : 1.000000E+00\n");
  // These keys were not in the input: build stores the defaults it used in the caller's JSON
  // object.
  EXPECT_EQ(params["freeze"], false);
  EXPECT_EQ(params["solver"]["projection_space_size"], 0);
  EXPECT_EQ(params["solver"]["projection_hold_steps"], 5);
  EXPECT_EQ(params["solver"]["max_iterations"], 1000);
  EXPECT_EQ(params["solver"]["monitor"], false);
  EXPECT_EQ(s.projection_hold_steps, 5);
  EXPECT_NE(dynamic_cast<jacobi_t*>(s.pc.get()), nullptr);
  EXPECT_EQ(s.s, &vork_registry.get_field_by_name("s"));
  EXPECT_EQ(s.rhs->name(), "scalar_rhs");
  EXPECT_EQ(s.slag.size(), 2);

  // A long name is cut at 79 characters in the lines built in a buffer; the solver line is not.
  test::test_scalar_scheme_t t;
  // The label takes 13 characters, so the line would have 80 and loses its last q. The longest
  // field name made from it here, with _lambda_tot, has 78 and still fits.
  const std::string long_name(67, 'q');  // field names hold 80 characters
  json_file lp = test::scalar_params(long_name.c_str(), R"({"Pe": 100.0})");
  const std::string log2 = box.build(t, lp);
  const std::string cut = ("Name       : " + long_name).substr(0, 79);
  if (pe_rank == 0) EXPECT_NE(log2.find(" " + cut + "\n"), std::string::npos) << log2;
}

TEST(ScalarValidate, ChecksInOrderAndFreeIsHarmless) {
  test::scalar_box box;
  test::test_scalar_scheme_t s;
  // Must cope with a scheme whose pointers were never set.
  s.free();  // never initialised
  json_file params = test::scalar_params("s", R"({"Pe": 100.0})");
  box.build(s, params);
  s.validate();
  // Each row removes one more piece, last checked first, so the failing check is the row's.
  struct row {
    std::function<void()> remove;
    const char* message;
  };
  // Removed pieces stay removed. In the third row rho, params and rhs are all gone, and rhs is
  // named because it is checked before the other two. A new check needs its row at the matching
  // place in this reversed order.
  const std::vector<row> rows = {
      {[&] { s.rho = nullptr; }, "No density field defined"},
      {[&] { s.params = nullptr; }, "No parameters defined"},
      {[&] { s.rhs.reset(); }, "No rhs allocated"},
      {[&] { s.coef = nullptr; }, "No coefficients defined"},
      {[&] { s.dofmap = nullptr; }, "No dofmap defined"},
      {[&] { s.space = nullptr; }, "No function space defined"},
      {[&] { s.ksp.reset(); }, "No Krylov solver for velocity defined"},
      {[&] { s.w = nullptr; }, "Fields are not allocated"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.message);
    r.remove();
    EXPECT_FATAL(s.validate(), r.message);
  }
  // Runs on a scheme that has already lost most of its pieces, and then once more on an empty one.
  s.free();
  s.free();
  // Freeing drops the scheme's pointer but not the field behind it, so the name s_lambda stays
  // taken.
  EXPECT_EQ(s.lambda, nullptr);
  EXPECT_TRUE(vork_registry.field_exists("s_lambda"));  // the registry keeps its fields
}

namespace {
std::vector<std::string> source_names;
int32_t source_list_size = -1;
void source_hook(std::string_view name, field_list_t& rhs, const time_state_t&) {
  source_names.emplace_back(name);
  source_list_size = rhs.size();
  *rhs.get_by_index(0) = 1.0;
}
}  // namespace

TEST(ScalarSource, NoTermsGiveZeroAndUserTermsCallTheHookWithTheirNames) {
  test::scalar_box box;
  box.user.source_term = &source_hook;
  test::test_scalar_scheme_t plain, a, b;
  json_file p0 = test::scalar_params("plain", R"({"Pe": 100.0})");
  json_file pa = test::scalar_params("temp", R"({"Pe": 100.0, "source_terms": [{"type": "user"}]})");
  json_file pb = test::scalar_params("conc", R"({"Pe": 100.0, "source_terms": [{"type": "user"}]})");
  box.build(plain, p0);
  box.build(a, pa);
  box.build(b, pb);
  // Drops any names recorded so far, leaving those of the two steps below.
  source_names.clear();
  const time_state_t time;
  // The second step shows that compute starts afresh: a rhs that accumulated would end at twice
  // the mass matrix. The plain scheme is set to 5 before each compute and must come back as 0, so
  // having no terms still means clearing the field.
  for (int step = 0; step < 2; ++step) {
    *plain.rhs = 5.0;
    for (auto* s : {&plain, &a, &b}) s->source_term.compute(time);
  }
  EXPECT_TRUE(test::all_equal(*plain.rhs, 0.0));
  // The plain scheme comes first in the loop but has no user term, so it leaves no name here. The
  // other two share one hook and are told apart by the name passed to it.
  EXPECT_EQ(source_names, (std::vector<std::string>{"temp", "conc", "temp", "conc"}));
  EXPECT_EQ(source_list_size, 1);
  // The forcing is the hook's 1 times the mass matrix.
  for (int32_t i = 0; i < box.n; ++i) ASSERT_EQ(a.rhs->x()[i], box.coef.B[i]);
}

TEST(ScalarSchemeLog, PreconditionerByTypeAttachedToTheSolver) {
  struct row {
    const char* pc;
    std::function<bool(pc_t*)> is_type;
  };
  // A dynamic_cast of a null pointer gives null, so a preconditioner that was never created fails
  // the check as well.
  const std::vector<row> rows = {
      {"jacobi", [](pc_t* p) { return dynamic_cast<jacobi_t*>(p) != nullptr; }},
      {"ident", [](pc_t* p) { return dynamic_cast<ident_t*>(p) != nullptr; }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.pc);
    test::scalar_box box;
    test::test_scalar_scheme_t s;
    json_file params = test::scalar_params("s", R"({"Pe": 100.0})");
    params["solver"]["preconditioner"]["type"] = r.pc;
    box.build(s, params);
    EXPECT_TRUE(r.is_type(s.pc.get()));
    // The solver refers to the very object that the scheme holds, not to one of its own, so
    // replacing s.pc alone would leave the solver with the old pointer.
    EXPECT_EQ(s.ksp->pc, s.pc.get());
    s.free();
    EXPECT_EQ(s.pc, nullptr);
    EXPECT_EQ(s.ksp, nullptr);
  }
}
