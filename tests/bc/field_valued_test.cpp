// Conditions whose values come from fields filled by a hook: when the hook runs, what the
// passes do with the fields, the vector form's hook arguments, the wrong-rank and missing-key
// stops and the device forms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/field_dirichlet.hpp"
#include "bc/field_dirichlet_vector.hpp"
#include "bc/field_neumann.hpp"
#include "common/time_state.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::bc_box;

namespace {

// What the hooks saw.
int calls = 0;
std::vector<std::string> names;
// Compared by address only, to tell which object and which time state the condition handed to its
// hook.
const bc_t* seen_bc = nullptr;
const time_state_t* seen_time = nullptr;

// The hooks are plain functions that record into namespace-scope variables, so counts would leak
// from one test into the next without this reset.
void reset_hooks() {
  calls = 0;
  names.clear();
  seen_bc = nullptr;
  seen_time = nullptr;
}

// Field i of the list takes 10 (i + 1) + point index everywhere.
template <class B>
void fill_hook(field_list_t& fields, B& bc, const time_state_t* time) {
  ++calls;
  seen_bc = &bc;
  seen_time = time;
  names.clear();
  // The list has one entry for a scalar condition and three for the vector one; the recorded names
  // show which it was.
  for (int32_t i = 0; i < fields.size(); ++i) {
    names.push_back(fields.name(i));
    double* v = fields.x(i);
    // The value encodes both field and point: field 1 at point 4 holds 10 * 2 + 4 = 24, so a
    // mixed-up component or index shows in the comparison.
    for (int32_t p = 0; p < fields.item_size(i); ++p) v[p] = 10.0 * (i + 1) + p;
  }
}
// Counts the call and leaves the fields alone, so what a pass writes afterwards is what the
// condition itself put there.
template <class B>
void quiet_hook(field_list_t&, B&, const time_state_t*) {
  ++calls;
}
// A flux of 1 everywhere.
void unit_flux_hook(field_list_t& fields, field_neumann_t&, const time_state_t*) {
  ++calls;
  double* v = fields.x(0);
  for (int32_t p = 0; p < fields.item_size(0); ++p) v[p] = 1.0;
}

// Two elements along x with 27 points each: element 0 owns points 0 to 26, element 1 owns 27 to
// 53.
struct FieldValued : ::testing::Test {
  void SetUp() override {
    box.build(2, 1, 1, 3);
    reset_hooks();
  }
  std::vector<double> filled(double v) const { return std::vector<double>(box.n(), v); }
  bc_box box;
};

}  // namespace

// A strong pass runs the hook if updated is false, sets the flag, then copies the field to the
// masked points. Later passes reuse the field until the flag is cleared from outside.
TEST_F(FieldValued, FieldDirichletCallsItsHookOncePerCycle) {
  field_dirichlet_t bc;
  json_file js = json_file::parse(R"({"field_name": "inlet_values"})");
  bc.init(box.coef, js);
  EXPECT_EQ(bc.field_bc.name(), "inlet_values");
  bc.update = fill_hook<field_dirichlet_t>;
  bc.mark_facet(0, 0);
  bc.finalize();
  auto x = filled(-1.0);
  bc.apply_scalar(x.data(), box.n(), nullptr, false);  // a weak pass: nothing at all
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(bc.updated);
  EXPECT_EQ(x, filled(-1.0));
  time_state_t ts;
  bc.apply_scalar(x.data(), box.n(), &ts);
  // This pass hands over no time state. Had the hook run again, seen_time would now be null and
  // the check against &ts would fail.
  bc.apply_scalar(x.data(), box.n());
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(bc.updated);
  EXPECT_EQ(seen_bc, &bc);
  EXPECT_EQ(seen_time, &ts);
  // Facet 0 of element 0 is the plane i = 0: points 0, 3, 6 up to 24. The bound p < 27 keeps
  // element 1 out.
  for (int32_t p = 0; p < box.n(); ++p)
    EXPECT_EQ(x[p], p % 3 == 0 && p < 27 ? 10.0 + p : -1.0) << p;
  // Clearing the flag starts a new cycle. No pass here does that by itself, so a caller that
  // forgets it keeps the old values.
  bc.updated = false;
  bc.apply_scalar(x.data(), box.n());
  EXPECT_EQ(calls, 2);

  // A hook that writes nothing leaves the zeros of the fresh field at the mask.
  field_dirichlet_t silent;
  silent.init_from_components(box.coef, "s");
  silent.update = quiet_hook<field_dirichlet_t>;
  silent.mark_facet(0, 0);
  silent.finalize();
  auto y = filled(-1.0);
  silent.apply_scalar(y.data(), box.n());
  for (int32_t p = 0; p < box.n(); ++p) EXPECT_EQ(y[p], p % 3 == 0 && p < 27 ? 0.0 : -1.0);
  // free drops the hook: applying again stops instead of calling nothing.
  silent.free();
  EXPECT_EQ(silent.update, nullptr);
  // No facet is marked here, and the stop still comes: a missing hook is reported even when the
  // mask is empty.
  field_dirichlet_t unset;
  unset.init_from_components(box.coef, "s");
  unset.finalize();
  EXPECT_FATAL(unset.apply_scalar(y.data(), box.n()),
               "field_dirichlet_t applied before its update hook was set");
}

TEST_F(FieldValued, FieldNeumannAddsTheGatheredFlux) {
  field_neumann_t bc;
  json_file js = json_file::parse(R"({"field_name": "q"})");
  bc.init(box.coef, js);
  // The case-file form marks the condition as weak, but the passes go by their own argument: the
  // call below without one counts as strong and adds nothing.
  EXPECT_FALSE(bc.strong);
  bc.update = unit_flux_hook;
  bc.mark_facet(2, 0);
  bc.mark_facet(4, 0);
  EXPECT_FATAL(bc.finalize(false), "For field_neumann_t, only_facets has to be true.");
  bc.finalize();
  // Two facets of 9 points each. The three points on their common edge are kept twice, once per
  // facet, so that each entry can carry its own area weight.
  ASSERT_EQ(bc.flux.size(), 18);
  auto x = filled(0.0);
  bc.apply_scalar(x.data(), box.n());  // strong: nothing
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(x, filled(0.0));
  bc.apply_scalar(x.data(), box.n(), nullptr, false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bc.flux.x()[0], 1.0);
  for (int32_t i = 0; i < 3; ++i)  // the shared edge j = k = 0: one contribution per facet
    EXPECT_EQ(x[i], box.coef.get_area(i, 0, 0, 0, 2) + box.coef.get_area(i, 0, 0, 0, 4)) << i;
  // Point 3 is (0, 1, 0), which has k = 0 but not j = 0, so only facet 4 contributes.
  EXPECT_EQ(x[3], box.coef.get_area(0, 1, 0, 0, 4));
  // Within the cycle the flux is reused: the same terms again, no further call.
  bc.apply_scalar(x.data(), box.n(), nullptr, false);
  EXPECT_EQ(calls, 1);
  // The pass adds to x instead of assigning, so a second pass over an uncleared x doubles the
  // term.
  EXPECT_EQ(x[3], 2.0 * box.coef.get_area(0, 1, 0, 0, 4));
}

TEST_F(FieldValued, FieldDirichletVectorHandsItsXPartToTheHook) {
  field_dirichlet_vector_t bc;
  json_file js = json_file::object();
  bc.init(box.coef, js);
  // The hook has the scalar condition's type, since the vector form passes its bc_u as the
  // condition argument along with all three fields.
  bc.update = fill_hook<field_dirichlet_t>;
  bc.mark_facet(1, 1);
  bc.finalize();
  // The parts carry the same mask as the whole, so a hook that is given bc_u can read the marked
  // points from it.
  EXPECT_EQ(bc.bc_u.msk, bc.msk);
  EXPECT_EQ(bc.bc_w.msk, bc.msk);
  auto x = filled(-1.0), y = filled(-1.0), z = filled(-1.0);
  bc.apply_vector(x.data(), y.data(), z.data(), box.n(), nullptr, false);
  EXPECT_EQ(calls, 0);
  bc.apply_vector(x.data(), y.data(), z.data(), box.n());
  bc.apply_vector(x.data(), y.data(), z.data(), box.n());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(names, (std::vector<std::string>{"u", "v", "w"}));
  EXPECT_EQ(seen_bc, &bc.bc_u);
  EXPECT_TRUE(bc.updated);
  // The cycle is tracked on the outer object alone. A new cycle therefore starts by clearing
  // bc.updated, not the flags of the parts.
  EXPECT_FALSE(bc.bc_u.updated);
  EXPECT_FALSE(bc.bc_v.updated);
  for (int32_t m = 1; m <= bc.msk[0]; ++m) {
    // Entry 0 of a mask holds the count and the point indices start at entry 1, hence the loop
    // from 1 to msk[0] inclusive.
    const int32_t k = bc.msk[m];
    EXPECT_EQ(x[k], 10.0 + k);
    EXPECT_EQ(y[k], 20.0 + k);
    EXPECT_EQ(z[k], 30.0 + k);
  }
  EXPECT_EQ(x[0], -1.0);
}

TEST_F(FieldValued, WrongRanksAndMissingKeys) {
  field_dirichlet_t d;
  field_neumann_t q;
  field_dirichlet_vector_t v;
  // The conditions are neither finalized nor given a hook. The wrong-rank message must still be
  // the one that appears, so that check has to come first.
  d.init_from_components(box.coef, "d");
  q.init_from_components(box.coef, "q");
  v.init_from_components(box.coef);
  auto x = filled(0.0);
  int dev = 0;
  struct row {
    std::function<void()> f;
    const char* message;
  };
  const char* dm = "field_dirichlet cannot apply vector BCs. Use field_dirichlet_vector instead!";
  const char* vm = "field_dirichlet_vector cannot apply scalar BCs. Use field_dirichlet instead!";
  const char* qm = "field_neumann cannot apply vector BCs.";
  const row rows[] = {
      {[&] { d.apply_vector(x.data(), x.data(), x.data(), box.n()); }, dm},
      {[&] { d.apply_vector_dev(&dev, &dev, &dev); }, dm},
      {[&] { v.apply_scalar(x.data(), box.n()); }, vm},
      {[&] { v.apply_scalar_dev(&dev); }, vm},
      {[&] { q.apply_vector(x.data(), x.data(), x.data(), box.n(), nullptr, false); }, qm},
      {[&] { q.apply_vector_dev(&dev, &dev, &dev); }, qm},
  };
  for (const row& r : rows) EXPECT_FATAL(r.f(), r.message);
  json_file none = json_file::object();
  field_dirichlet_t d2;
  field_neumann_t q2;
  EXPECT_FATAL(d2.init(box.coef, none), "Parameter field_name missing from the case file");
  EXPECT_FATAL(q2.init(box.coef, none), "Parameter field_name missing from the case file");
}

// With work, the hook runs (and the Neumann gather) before the device step stops; an empty
// mask returns after the hook.
TEST_F(FieldValued, DeviceForms) {
  int dev = 0;
  void* p = &dev;
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "marked" : "empty");
    reset_hooks();
    field_dirichlet_t d;
    field_neumann_t q;
    field_dirichlet_vector_t v;
    d.init_from_components(box.coef, "d");
    q.init_from_components(box.coef, "q");
    v.init_from_components(box.coef);
    d.update = fill_hook<field_dirichlet_t>;
    v.update = fill_hook<field_dirichlet_t>;
    q.update = unit_flux_hook;
    // The three types share only the bc_t interface for marking and finalizing; their hooks differ
    // in type and are set one by one above.
    for (bc_t* bc : std::initializer_list<bc_t*>{&d, &q, &v}) {
      if (marked) bc->mark_facet(0, 0);
      bc->finalize();
    }
    // Each condition is first given the pass it ignores, weak for the Dirichlet one and strong for
    // the Neumann one. Neither may run its hook, even with marked facets.
    EXPECT_NO_THROW(d.apply_scalar_dev(p, nullptr, false));
    EXPECT_NO_THROW(q.apply_scalar_dev(p));
    EXPECT_EQ(calls, 0);
    if (!marked) {
      EXPECT_NO_THROW(d.apply_scalar_dev(p));
      EXPECT_NO_THROW(q.apply_scalar_dev(p, nullptr, false));
      EXPECT_NO_THROW(v.apply_vector_dev(p, p, p));
      EXPECT_EQ(calls, 3);
      continue;
    }
    EXPECT_FATAL(d.apply_scalar_dev(p), "no device backend configured");
    EXPECT_FATAL(q.apply_scalar_dev(p, nullptr, false), "No device backend configured");
    EXPECT_EQ(q.flux.x()[0], 1.0);  // gathered on the host first
    EXPECT_FATAL(v.apply_vector_dev(p, p, p), "no device backend configured");
    // Three calls although all three passes stopped: each hook ran before its stop.
    EXPECT_EQ(calls, 3);
  }
}
