// The C callback registry driven from C++ with the throwing fatal handler: the wrappers called
// directly with small lists and conditions (what the C functions receive, the published list
// and its withdrawal, the accessors' stops), the registration on case records, and the lid
// condition of a real case filled through the Dirichlet callback.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "api/api_session.hpp"
#include "api/vork_api.hpp"
#include "api/vork_api_user.hpp"
#include "bc/zero_dirichlet.hpp"
#include "common/time_state.hpp"
#include "field/field_list.hpp"
#include "fluid/fluid_scheme_base.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/log_capture.hpp"
#include "user_intf.hpp"

using namespace vork;
using namespace vork::test;

namespace {

// What the callbacks saw, and the probe they run while their list (if any) is published.
struct seen_t {
  std::vector<std::string> calls;  // kind of each call, in order
  std::string scheme;              // the scheme name's characters, by its length
  int len = -1;
  const char* scheme_at = nullptr;
  double t = -1.0;
  int tstep = -1;
  std::vector<int> idx;
  int n = -1;
};
seen_t seen;
std::function<void()> probe;

void run_probe() {
  if (probe) probe();
}
void take_name(const char* scheme, int len) {
  seen.scheme.assign(scheme, static_cast<size_t>(len));
  seen.len = len;
  seen.scheme_at = scheme;
}
void take_time(double t, int tstep) {
  seen.t = t;
  seen.tstep = tstep;
}

void cb_ic(const char* scheme, int len) {
  seen.calls.push_back("ic");
  take_name(scheme, len);
  run_probe();
}
void cb_pre(double t, int tstep) {
  seen.calls.push_back("pre");
  take_time(t, tstep);
  run_probe();
}
void cb_comp(double t, int tstep) {
  seen.calls.push_back("comp");
  take_time(t, tstep);
  run_probe();
}
void cb_dir(int* idx, int n, double t, int tstep) {
  seen.calls.push_back("dir");
  seen.idx.assign(idx, idx + n);
  seen.n = n;
  take_time(t, tstep);
  run_probe();
  // The list is the callback's own copy: scribbling on it must not reach the condition.
  for (int k = 0; k < n; ++k) idx[k] = -7;
}
void cb_mat(const char* scheme, int len, double t, int tstep) {
  seen.calls.push_back("mat");
  take_name(scheme, len);
  take_time(t, tstep);
  run_probe();
}
void cb_src(const char* scheme, int len, double t, int tstep) {
  seen.calls.push_back("src");
  take_name(scheme, len);
  take_time(t, tstep);
  run_probe();
}
// Second versions, to tell a replaced callback from the first.
void cb_pre2(double, int) { seen.calls.push_back("pre2"); }
void cb_comp2(double, int) { seen.calls.push_back("comp2"); }
void cb_comp3(double, int) { seen.calls.push_back("comp3"); }

// Two fields named like a fluid's properties, one boundary-value field, a condition with the
// mask of points (0, 4, 7), a time state at t = 0.25 after 7 steps; the registry holds all six
// callbacks.
struct CApiCallback : ::testing::Test {
  mesh_t msh;
  space_t Xh = make_space(2, 2, 2);
  dofmap_t dm;
  field_t rho, mu, ubc;
  field_list_t props, one;
  zero_dirichlet_t bc;
  time_state_t time;
  user_t user;

  void SetUp() override {
    vork_api_user_reset_for_tests();
    seen = seen_t{};
    probe = nullptr;
    make_mesh(msh, 1);
    dm.init(msh, Xh);
    rho.init_external_dof(dm, "fluid_rho");
    mu.init_external_dof(dm, "fluid_mu");
    ubc.init_external_dof(dm, "u");
    props.append(rho);
    props.append(mu);
    one.append(ubc);
    bc.msk = {3, 0, 4, 7};
    time.t = 0.25;
    time.tstep = 7;
    vork_api_user_cb_register(user, cb_ic, cb_pre, cb_comp, cb_dir, cb_mat, cb_src);
  }
  void TearDown() override {
    probe = nullptr;
    vork_api_user_reset_for_tests();
  }
};

using accessor_t = std::function<void()>;
const std::vector<std::pair<const char*, accessor_t>>& accessors() {
  static const int pos = 1;
  static const std::vector<std::pair<const char*, accessor_t>> list = {
      {"vork_cb_field_by_name", [] { ::vork_cb_field_by_name("fluid_rho"); }},
      {"vork_cb_field_by_index", [] { ::vork_cb_field_by_index(&pos); }},
      {"vork_cb_field_name_at_index", [] { ::vork_cb_field_name_at_index(&pos, "fluid_rho"); }}};
  return list;
}

// The message an accessor stopped with, or "" when it returned.
std::string stop_of(const accessor_t& f) {
  try {
    f();
  } catch (const fatal_error& e) {
    return e.message();
  }
  return "";
}

}  // namespace

// No list outside the list wrappers, nor inside the initial-condition, preprocess and compute
// callbacks: every accessor stops.
TEST_F(CApiCallback, AccessorsStopWithoutAPublishedList) {
  for (const auto& [name, access] : accessors()) {
    SCOPED_TRACE(name);
    EXPECT_FATAL(access(), "Callback field list not defined");
    std::vector<std::string> stops;
    probe = [&, a = access] { stops.push_back(stop_of(a)); };
    vork_api_user_initial_condition("fluid", props);
    vork_api_user_preprocess(time);
    vork_api_user_compute(time);
    probe = nullptr;
    EXPECT_EQ(stops, std::vector<std::string>(3, "Callback field list not defined"));
  }
}

// Each list wrapper publishes its hook's list for the callback, and withdraws it afterwards;
// positions count from 1, and a name at another position is not the field there.
TEST_F(CApiCallback, ListWrappersPublishTheirList) {
  const int first = 1, second = 2;
  struct row {
    const char* kind;
    std::function<void()> call;
  };
  const std::vector<row> rows = {
      {"mat", [&] { vork_api_user_material_properties("fluid", props, time); }},
      {"src", [&] { vork_api_user_source_term("fluid", props, time); }},
      {"dir", [&] { vork_api_user_dirichlet_condition(props, bc, time); }}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    bool checked = false;
    probe = [&] {
      EXPECT_EQ(vork_api_cb_field_list, &props);
      EXPECT_EQ(::vork_cb_field_by_index(&first), rho.x());
      EXPECT_EQ(::vork_cb_field_by_index(&second), mu.x());
      EXPECT_EQ(::vork_cb_field_by_name("fluid_mu  "), mu.x());
      EXPECT_TRUE(::vork_cb_field_name_at_index(&first, "fluid_rho"));
      EXPECT_TRUE(::vork_cb_field_name_at_index(&second, "fluid_mu"));
      EXPECT_FALSE(::vork_cb_field_name_at_index(&second, "fluid_rho"));
      checked = true;
    };
    seen.calls.clear();
    r.call();
    EXPECT_TRUE(checked);
    EXPECT_EQ(seen.calls, std::vector<std::string>{r.kind});
    EXPECT_EQ(seen.t, 0.25);
    EXPECT_EQ(seen.tstep, 7);
    EXPECT_EQ(vork_api_cb_field_list, nullptr);
  }
}

// A list wrapper entered from inside a list callback stops and leaves the outer list
// published; a callback that stops withdraws its list on the way out.
TEST_F(CApiCallback, OneListAtATimeAndWithdrawnWhenACallbackStops) {
  const int first = 1;
  std::string inner;
  int entered = 0;
  probe = [&] {
    if (++entered > 1) return;  // the inner wrapper's callback is never reached
    inner = stop_of([&] { vork_api_user_source_term("fluid", one, time); });
    EXPECT_EQ(::vork_cb_field_by_index(&first), rho.x());
    EXPECT_FATAL(vork_api_set_cb_field_list(one), "Callback field list already defined");
  };
  vork_api_user_material_properties("fluid", props, time);
  EXPECT_EQ(inner, "Callback field list already defined");
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(vork_api_cb_field_list, nullptr);

  const int outside = 5;
  probe = [&] { ::vork_cb_field_by_index(&outside); };
  EXPECT_FATAL(vork_api_user_dirichlet_condition(one, bc, time),
               "Callback field index 5 out of range (1 to 1)");
  EXPECT_EQ(vork_api_cb_field_list, nullptr);
  EXPECT_FATAL(::vork_cb_field_by_index(&first), "Callback field list not defined");
}

// Positions outside 1 to the number of fields stop with their range, for both accessors that
// take a position (the list look-up itself has no check).
TEST_F(CApiCallback, PositionsOutsideTheListStop) {
  for (const int pos : {0, 2, 3, -1}) {
    SCOPED_TRACE(pos);
    const std::string expected =
        "Callback field index " + std::to_string(pos) + " out of range (1 to 1)";
    std::vector<std::string> stops;
    probe = [&] {
      stops.push_back(stop_of([&] { ::vork_cb_field_by_index(&pos); }));
      stops.push_back(stop_of([&] { ::vork_cb_field_name_at_index(&pos, "u"); }));
    };
    vork_api_user_dirichlet_condition(one, bc, time);
    EXPECT_EQ(stops, std::vector<std::string>(2, expected));
  }
  // The last position of a longer list is in range.
  const int last = 2;
  probe = [&] { EXPECT_EQ(::vork_cb_field_by_index(&last), mu.x()); };
  vork_api_user_material_properties("fluid", props, time);
}

// A name that no published field carries: rank 0 lists the fields on the error stream, then
// the look-up stops; the same for the name test.
TEST_F(CApiCallback, UnknownNameListsTheFieldsAndStops) {
  const int first = 1;
  const std::vector<std::pair<const char*, accessor_t>> rows = {
      {"by name", [] { ::vork_cb_field_by_name("nope"); }},
      {"name at index", [&] { ::vork_cb_field_name_at_index(&first, "nope"); }}};
  for (const auto& [what, access] : rows) {
    SCOPED_TRACE(what);
    std::string message;
    stdio_capture cap;
    probe = [&, a = access] { message = stop_of(a); };
    vork_api_user_material_properties("fluid", props, time);
    const std::string err = cap.finish().err;
    EXPECT_EQ(message, "No field with name nope found in list");
    if (pe_rank == 0) {
      EXPECT_NE(err.find("Current field list contents:\n"), std::string::npos) << err;
      EXPECT_NE(err.find(" - fluid_rho"), std::string::npos) << err;
      EXPECT_NE(err.find(" - fluid_mu"), std::string::npos) << err;
    }
  }
}

// The scheme name reaches the named callbacks as a copy without trailing blanks, with its
// length; the time and step of the time state reach the timed ones.
TEST_F(CApiCallback, ArgumentsReachTheCallbacksAsCValues) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"fluid", "fluid"}, {"scalar one   ", "scalar one"}, {"", ""}, {"   ", ""}};
  for (const auto& [given, expected] : names) {
    SCOPED_TRACE("[" + given + "]");
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"ic", [&] { vork_api_user_initial_condition(given, props); }},
        {"mat", [&] { vork_api_user_material_properties(given, props, time); }},
        {"src", [&] { vork_api_user_source_term(given, props, time); }}};
    for (const auto& [kind, call] : calls) {
      SCOPED_TRACE(kind);
      seen = seen_t{};
      call();
      EXPECT_EQ(seen.calls, std::vector<std::string>{kind});
      EXPECT_EQ(seen.len, static_cast<int>(expected.size()));
      EXPECT_EQ(seen.scheme, expected);
      EXPECT_NE(seen.scheme_at, given.data());  // a copy, released after the call
    }
  }
  for (const auto& [kind, call] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"pre", [&] { vork_api_user_preprocess(time); }},
           {"comp", [&] { vork_api_user_compute(time); }}}) {
    seen = seen_t{};
    call();
    EXPECT_EQ(seen.calls, std::vector<std::string>{kind});
    EXPECT_EQ(seen.t, 0.25);
    EXPECT_EQ(seen.tstep, 7);
  }
}

// The Dirichlet callback gets the mask's points counted from 1 and their count, in a copy:
// its writes leave the condition's mask as it was. An empty mask gives a count of 0.
TEST_F(CApiCallback, DirichletGetsACopyOfTheMaskFromOne) {
  vork_api_user_dirichlet_condition(one, bc, time);
  EXPECT_EQ(seen.n, 3);
  EXPECT_EQ(seen.idx, (std::vector<int>{1, 5, 8}));
  EXPECT_EQ(bc.msk, (std::vector<int32_t>{3, 0, 4, 7}));
  bc.msk = {0};
  vork_api_user_dirichlet_condition(one, bc, time);
  EXPECT_EQ(seen.n, 0);
  EXPECT_TRUE(seen.idx.empty());
}

// Registration: all-null creates the registry and sets no hook; a null slot stops; a later
// registration replaces only what it passes, also for a case whose hooks already point at
// the wrappers.
TEST_F(CApiCallback, SetupRegistersOnlyWhatItIsGiven) {
  vork_api_user_reset_for_tests();
  vork_case* a = nullptr;
  vork_case* b = nullptr;
  ::vork_case_allocate(&a);
  ::vork_case_allocate(&b);
  ::vork_user_setup(&a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(vork_api_user_cb, nullptr);
  EXPECT_EQ(vork_api_user_cb->initial_condition, nullptr);
  EXPECT_EQ(vork_api_user_cb->source_term, nullptr);
  EXPECT_EQ(a->user.initial_conditions, nullptr);
  EXPECT_EQ(a->user.compute, nullptr);
  EXPECT_EQ(a->user.material_properties, nullptr);

  vork_case* empty = nullptr;
  EXPECT_FATAL(::vork_user_setup(&empty, cb_ic, nullptr, nullptr, nullptr, nullptr, nullptr),
               "Invalid Vork case");
  EXPECT_FATAL(::vork_user_setup(nullptr, cb_ic, nullptr, nullptr, nullptr, nullptr, nullptr),
               "Invalid Vork case");
  EXPECT_EQ(vork_api_user_cb->initial_condition, nullptr);

  ::vork_user_setup(&a, cb_ic, cb_pre, cb_comp, cb_dir, cb_mat, cb_src);
  EXPECT_EQ(a->user.initial_conditions, &vork_api_user_initial_condition);
  EXPECT_EQ(a->user.preprocess, &vork_api_user_preprocess);
  EXPECT_EQ(a->user.compute, &vork_api_user_compute);
  EXPECT_EQ(a->user.dirichlet_conditions, &vork_api_user_dirichlet_condition);
  EXPECT_EQ(a->user.material_properties, &vork_api_user_material_properties);
  EXPECT_EQ(a->user.source_term, &vork_api_user_source_term);
  // The hooks the registry does not own stay as they were.
  EXPECT_EQ(a->user.startup, nullptr);
  EXPECT_EQ(a->user.finalize, nullptr);
  EXPECT_EQ(a->user.neumann_conditions, nullptr);

  ::vork_user_setup(&b, nullptr, cb_pre2, cb_comp2, nullptr, nullptr, nullptr);
  EXPECT_EQ(b->user.initial_conditions, nullptr);
  EXPECT_EQ(b->user.compute, &vork_api_user_compute);
  ::vork_user_setup(&b, nullptr, nullptr, cb_comp3, nullptr, nullptr, nullptr);
  EXPECT_EQ(vork_api_user_cb->initial_condition, &cb_ic);
  EXPECT_EQ(vork_api_user_cb->preprocess, &cb_pre2);
  EXPECT_EQ(vork_api_user_cb->compute, &cb_comp3);
  EXPECT_EQ(vork_api_user_cb->source_term, &cb_src);

  // Case a's hooks reach the registry's current callbacks.
  seen.calls.clear();
  a->user.preprocess(time);
  a->user.compute(time);
  b->user.compute(time);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"pre2", "comp3", "comp3"}));
  delete a;
  delete b;
}

namespace {

// What the lid callback writes at a point: a value that tells the points apart and is the
// same at every element's copy of a shared point (it follows the global point id).
double lid_value(int m) {
  int64_t* ids = nullptr;
  double *x = nullptr, *y = nullptr, *z = nullptr;
  ::vork_field_dofmap("u", &ids, &x, &y, &z);
  return 0.5 + 1e-3 * static_cast<double>(ids[m - 1] % 11);
}

void cb_lid(int* idx, int n, double t, int tstep) {
  seen.idx.assign(idx, idx + n);
  seen.n = n;
  take_time(t, tstep);
  const int first = 1, second = 2, third = 3;
  double* u = ::vork_cb_field_by_index(&first);
  double* v = ::vork_cb_field_by_index(&second);
  double* w = ::vork_cb_field_by_index(&third);
  for (int k = 0; k < n; ++k) {
    u[idx[k] - 1] = lid_value(idx[k]);
    v[idx[k] - 1] = 0.0;
    w[idx[k] - 1] = 0.0;
  }
}

}  // namespace

// The cavity with its lid filled by a Dirichlet callback: the callback gets the lid
// condition's own mask counted from 1, and after a step the values written through position 1
// at those points stand in the velocity at entry m - 1.
TEST(CApiCallbackCase, LidValuesFromTheDirichletCallbackReachTheSolution) {
  vork_api_user_reset_for_tests();
  seen = seen_t{};
  const shared_dir dir("capi_lid");
  const api_session session(dir.name());
  const std::string text = cavity_text(dir.name(), 2, 1,
                                       R"({"fluid": {"boundary_conditions": [
            {"type": "user_velocity", "zone_indices": [4]},
            {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6]}]}})");
  vork_case* slot = nullptr;
  ::vork_case_allocate(&slot);
  ::vork_user_setup(&slot, nullptr, nullptr, nullptr, cb_lid, nullptr, nullptr);
  init_case(text, &slot);
  ::vork_step(&slot);
  ASSERT_EQ(::vork_case_tstep(&slot), 1);
  EXPECT_EQ(seen.tstep, 1);
  EXPECT_DOUBLE_EQ(seen.t, 0.001);

  const bc_t& lid = slot->fluid->velocity_bcs.get(0);
  ASSERT_EQ(seen.n, lid.mask_size());
  std::vector<int> from_one;
  for (int32_t k = 1; k <= lid.mask_size(); ++k) from_one.push_back(lid.msk[k] + 1);
  EXPECT_EQ(seen.idx, from_one);

  // The walls come after the lid in the list: their no-slip overwrites the shared points.
  const bc_t& walls = slot->fluid->velocity_bcs.get(1);
  std::set<int> on_walls;
  for (int32_t k = 1; k <= walls.mask_size(); ++k) on_walls.insert(walls.msk[k] + 1);
  const double* u = ::vork_field("u");
  const int size = ::vork_field_size("u");
  int own = 0;
  for (const int m : seen.idx) {
    ASSERT_GE(m, 1);
    ASSERT_LE(m, size);
    if (on_walls.count(m) != 0) {
      EXPECT_EQ(u[m - 1], 0.0) << m;
    } else {
      EXPECT_NEAR(u[m - 1], lid_value(m), 1e-14) << m;
      ++own;
    }
  }
  EXPECT_GT(own, 0);
  ::vork_case_free(&slot);
  delete slot;
  reset_registries();
  vork_api_user_reset_for_tests();
}
