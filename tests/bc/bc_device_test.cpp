// The device entry points of this build and the device forms of the strong conditions: no
// backend, so any call with work stops; nothing to do returns.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bc/bc_fixture.hpp"
#include "bc/bc_list.hpp"
#include "bc/bcknd/device/device_dirichlet.hpp"
#include "bc/bcknd/device/device_dong_outflow.hpp"
#include "bc/bcknd/device/device_inflow.hpp"
#include "bc/bcknd/device/device_inhom_dirichlet.hpp"
#include "bc/bcknd/device/device_neumann.hpp"
#include "bc/bcknd/device/device_symmetry.hpp"
#include "bc/bcknd/device/device_zero_dirichlet.hpp"
#include "bc/dirichlet.hpp"
#include "bc/dong_outflow.hpp"
#include "bc/facet_normal.hpp"
#include "bc/neumann.hpp"
#include "bc/shear_stress.hpp"
#include "bc/symmetry.hpp"
#include "bc/inflow.hpp"
#include "bc/no_slip.hpp"
#include "bc/zero_dirichlet.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::bc_box;

namespace {
// The moving wall's vector form and apply_surfvec_dev are expected to stop with a lower-case
// spelling instead, written out where they are checked.
constexpr const char* kNoBackend = "No device backend configured";
}

// Calls the entry points directly, without a condition or a box, to pin down how each one treats a
// count of zero, a negative count and a count of one.
TEST(BcDevice, EntryPoints) {
  int b = 0;
  // One int stands in for every device pointer. That is enough only as long as no call reads or
  // writes through it, which holds while each one returns or stops first.
  void* p = &b;
  const double g[3] = {1, 2, 3};
  struct row {
    const char* name;
    std::function<void(int32_t m)> call;
    // True if a count of zero or less returns quietly; false if the function stops whatever the
    // count.
    bool returns_on_zero;
  };
  // The lambdas put m in every mask count, so symmetry gets it three times; the 3 in the neumann
  // rows stays fixed and does not make a zero count into work.
  const row rows[] = {
      {"dirichlet scalar", [&](int32_t m) { device_dirichlet_apply_scalar(p, p, 1.0, m, p); }, false},
      {"dirichlet vector",
       [&](int32_t m) { device_dirichlet_apply_vector(p, p, p, p, 1.0, m, p); }, false},
      {"inflow", [&](int32_t m) { device_inflow_apply_vector(p, p, p, p, g, m, p); }, false},
      {"zero vector", [&](int32_t m) { device_zero_dirichlet_apply_vector(p, p, p, p, m, p); }, false},
      {"zero scalar", [&](int32_t m) { device_zero_dirichlet_apply_scalar(p, p, m, p); }, false},
      {"symmetry",
       [&](int32_t m) { device_symmetry_apply_vector(p, p, p, p, p, p, m, m, m, p); }, false},
      {"neumann scalar",
       [&](int32_t m) { device_neumann_apply_scalar(p, p, p, p, p, 3, m, p); }, true},
      {"neumann vector",
       [&](int32_t m) { device_neumann_apply_vector(p, p, p, p, p, p, p, p, p, 3, m, p); }, true},
      {"inhom vector",
       [&](int32_t m) { device_inhom_dirichlet_apply_vector(p, p, p, p, p, p, p, m, p); }, true},
      {"inhom scalar", [&](int32_t m) { device_inhom_dirichlet_apply_scalar(p, p, p, m, p); }, true},
      {"dong outflow",
       [&](int32_t m) {
         device_dong_outflow_apply_scalar(p, p, p, p, p, p, p, p, 1.0, 0.01, m, p);
       },
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.returns_on_zero) {
      EXPECT_NO_THROW(r.call(0));
      // A negative count has to behave like zero, so the early return cannot be a plain comparison
      // with 0.
      EXPECT_NO_THROW(r.call(-1));
    } else {
      EXPECT_FATAL(r.call(0), kNoBackend);
    }
    // One point is the least work there can be, and it stops both groups.
    EXPECT_FATAL(r.call(1), kNoBackend);
  }
}

// The device forms return on an empty mask and on a pass that is not theirs; with work they
// reach an entry point and stop. Through the list too.
TEST(BcDevice, ConditionsReachTheEntryPointsOnlyWithWork) {
  // Each row runs twice, with an empty mask and with one marked facet, calling the condition
  // directly and through a list of one.
  bc_box box;
  box.build(1, 1, 1, 2);
  vork_registry.init();
  for (const char* n : {"wm_x", "wm_y", "wm_z"}) vork_registry.add_field(box.ch.dof, n);
  int b = 0;
  void* p = &b;
  struct row {
    const char* name;
    // Makes a new condition for each run, since a condition can be finalized only once after its
    // init.
    std::function<std::unique_ptr<bc_t>()> make;
    bool scalar_works;        // the scalar device form has work with a mask
    const char* vector_stop;  // message of the vector device form with work
  };
  // inflow has no scalar form with work, so its scalar call returns even when marked. The moving
  // wall differs from the resting one only in the message of its vector form.
  const row rows[] = {
      {"dirichlet", [] { return std::make_unique<dirichlet_t>(); }, true, kNoBackend},
      {"zero_dirichlet", [] { return std::make_unique<zero_dirichlet_t>(); }, true, kNoBackend},
      {"no_slip", [] { return std::make_unique<no_slip_t>(); }, true, kNoBackend},
      {"inflow", [] { return std::make_unique<inflow_t>(); }, false, kNoBackend},
      {"moving no_slip", [] { return std::make_unique<no_slip_t>(); }, true,
       "no device backend configured"},
  };
  for (const row& r : rows)
    for (const bool marked : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (marked ? " marked" : " empty"));
      auto bc = r.make();
      // The row's name selects the parameters, so renaming "moving no_slip" or "dirichlet" changes
      // what is tested. dirichlet takes a single number as its value, the others three components.
      json_file js = json_file::parse(std::string(r.name) == "moving no_slip"
                                          ? R"({"value": [1.0, 2.0, 3.0], "moving": true})"
                                          : R"({"value": [1.0, 2.0, 3.0]})");
      if (std::string(r.name) == "dirichlet") js = json_file::parse(R"({"value": 1.0})");
      bc->init(box.coef, js);
      // Without this the condition is still finalized, with a mask of no points.
      if (marked) bc->mark_facet(1, 0);
      bc->finalize();
      bc_list_t l;
      l.init();
      l.append(*bc);
      // A weak pass is never theirs.
      EXPECT_NO_THROW(bc->apply_vector_dev(p, p, p, nullptr, false));
      EXPECT_NO_THROW(bc->apply_scalar_dev(p, nullptr, false));
      EXPECT_NO_THROW(l.apply_vector_device(p, p, p, nullptr, false));
      // With the flag absent the pass is a strong one, so here the empty mask alone makes the
      // calls return.
      if (!marked) {
        EXPECT_NO_THROW(bc->apply_vector_dev(p, p, p));
        EXPECT_NO_THROW(bc->apply_scalar_dev(p));
        EXPECT_NO_THROW(l.apply_scalar_device(p));
        continue;
      }
      EXPECT_FATAL(bc->apply_vector_dev(p, p, p), r.vector_stop);
      // An explicit true must end like the absent flag of the call before it.
      EXPECT_FATAL(l.apply_vector_device(p, p, p, nullptr, true), r.vector_stop);
      if (r.scalar_works)
        EXPECT_FATAL(l.apply_scalar_device(p), kNoBackend);
      else
        EXPECT_NO_THROW(l.apply_scalar_device(p));
    }
  vork_registry.free();
}

// The device forms of the weak and composite conditions: nothing to do returns (a pass not
// theirs, an empty mask, a zero flux); with work they stop.
TEST(BcDevice, WeakAndCompositeConditions) {
  // Unlike the conditions of the test before, these do not share one rule on which pass has work:
  // flux works in the weak vector pass, sym in the strong vector pass, out in the strong scalar
  // pass, wall in both vector passes, and fn only in apply_surfvec_dev.
  bc_box box;
  box.build(1, 1, 1, 3);
  vork_registry.init();
  for (const char* n : {"u", "v", "w"}) vork_registry.add_field(box.ch.dof, n);
  int b = 0;
  void* p = &b;
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "marked" : "empty");
    // Built anew in each round because finalize may run only once per init. flux carries three
    // components, zero a single scalar flux of 0.
    neumann_t flux, zero;
    flux.init_from_components_array(box.coef, {1.0, 0.0, 0.0});
    zero.init_from_components_single(box.coef, 0.0);
    symmetry_t sym;
    sym.init_from_components(box.coef);
    shear_stress_t wall;
    wall.init_from_components(box.coef, {1.0, 0.0, 0.0});
    dong_outflow_t out;
    json_file js = json_file::object();
    out.init(box.coef, js);
    facet_normal_t fn;
    fn.init_from_components(box.coef);
    for (bc_t* bc : std::initializer_list<bc_t*>{&flux, &zero, &sym, &wall, &out, &fn}) {
      // Facet 1 of the only element, the same for all six conditions.
      if (marked) bc->mark_facet(1, 0);
      bc->finalize();
    }
    // Passes that are never theirs, and the zero flux.
    EXPECT_NO_THROW(flux.apply_vector_dev(p, p, p));
    EXPECT_NO_THROW(zero.apply_scalar_dev(p, nullptr, false));
    EXPECT_NO_THROW(sym.apply_vector_dev(p, p, p, nullptr, false));
    EXPECT_NO_THROW(sym.apply_scalar_dev(p));
    EXPECT_NO_THROW(out.apply_scalar_dev(p, nullptr, false));
    EXPECT_NO_THROW(out.apply_vector_dev(p, p, p));
    EXPECT_NO_THROW(fn.apply_vector_dev(p, p, p));
    if (!marked) {
      // The same six calls stop in the marked round below, so the empty mask is the only reason
      // they return here.
      EXPECT_NO_THROW(flux.apply_vector_dev(p, p, p, nullptr, false));
      EXPECT_NO_THROW(sym.apply_vector_dev(p, p, p));
      EXPECT_NO_THROW(wall.apply_vector_dev(p, p, p));
      EXPECT_NO_THROW(wall.apply_vector_dev(p, p, p, nullptr, false));
      EXPECT_NO_THROW(out.apply_scalar_dev(p));
      EXPECT_NO_THROW(fn.apply_surfvec_dev(p, p, p, p, p, p));
      continue;
    }
    EXPECT_FATAL(flux.apply_vector_dev(p, p, p, nullptr, false), kNoBackend);
    EXPECT_FATAL(sym.apply_vector_dev(p, p, p), kNoBackend);
    EXPECT_FATAL(wall.apply_vector_dev(p, p, p), kNoBackend);
    EXPECT_FATAL(wall.apply_vector_dev(p, p, p, nullptr, false), kNoBackend);
    EXPECT_FATAL(out.apply_scalar_dev(p), kNoBackend);
    // The message is spelled differently from kNoBackend here.
    EXPECT_FATAL(fn.apply_surfvec_dev(p, p, p, p, p, p), "no device backend configured");
  }
  vork_registry.free();
}
