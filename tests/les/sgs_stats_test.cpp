/*
 * Checks the running means of subgrid stresses and scalar fluxes against values that follow by
 * hand from simple fields. Each test builds a stats_box, registers the input fields in the global
 * vork_registry under the names the statistics look up, then calls an init and one or more
 * updates. The registry is shared state, so inputs are registered before init, and a name can be
 * taken only once.
 */
#include <gtest/gtest.h>

#include <string>

#include "les/fluid_sgs_stats.hpp"
#include "les/scalar_sgs_stats.hpp"
#include "registries/scratch_registry.hpp"
#include "support/fatal.hpp"
#include "support/stats_box.hpp"

namespace vork {
namespace {

using test::stats_box;

// A registry field `name` on the box, set to c.
field_t& registered(stats_box& box, const std::string& name, double c) {
  vork_registry.add_field(box.b.ch.dof, name);
  field_t& f = vork_registry.get_field_by_name(name);
  box.set(f, c);
  return f;
}

TEST(SgsStats, FluidStressesOfShearFlow) {
  struct row {
    const char* name;
    double shear, uniform;  // u = y with nut = 1; u = 3 with nut = 2
  };
  // With nut = 1 and u = y, uv_sgs is nut * (du/dy + dv/dx) = 1 * (1 + 0) = 1. Uniform flow has no
  // gradients, which leaves only mean_nut at 2. The order of the rows is also the index order
  // expected of stat_fields.
  const row rows[] = {{"mean_nut", 1.0, 2.0}, {"uu_sgs", 0.0, 0.0}, {"vv_sgs", 0.0, 0.0},
                      {"ww_sgs", 0.0, 0.0},   {"uv_sgs", 1.0, 0.0}, {"uw_sgs", 0.0, 0.0},
                      {"vw_sgs", 0.0, 0.0}};
  for (const bool shear : {true, false}) {
    stats_box box(4, true);
    registered(box, "nut", shear ? 1.0 : 2.0);
    fluid_sgs_stats_t st;
    // The velocity is filled after init, so the means come out right only if update reads the
    // fields as they stand when it is called.
    st.init(box.b.coef, box.u, box.v, box.w);
    if (shear)
      box.set(box.u, [](double, double y, double) { return y; });
    else
      box.set(box.u, 3.0);
    box.set(box.v, 0.0);
    box.set(box.w, 0.0);
    st.update(0.5);
    st.update(1.5);
    ASSERT_EQ(st.stat_fields.size(), 7);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(st.stat_fields.get_by_index(i), &stats_box::mean(rows[i].name));
      const double want = shear ? rows[i].shear : rows[i].uniform;
      EXPECT_LT(stats_box::dev(stats_box::mean(rows[i].name), want), 1e-10)
          << rows[i].name << (shear ? " shear" : " uniform");
    }
    // Records without a name share the registered names: a second one is refused.
    fluid_sgs_stats_t second;
    EXPECT_FATAL(second.init(box.b.coef, box.u, box.v, box.w),
                 "Field with name mean_nut is already registered");
  }
}

TEST(SgsStats, ScalarFluxes) {
  stats_box box(4, true);
  vork_registry.add_field(box.b.ch.dof, "s");
  field_t& s = vork_registry.get_field_by_name("s");
  box.set(s, [](double x, double, double) { return x; });
  registered(box, "nut", 1.0);
  // Present but not wanted in the first half: a flux computed from this field would give 0.7 where
  // 1.0 / 0.5 = 2.0 is expected.
  registered(box, "alphat_s", 0.7);

  // From the eddy viscosity and a turbulent Prandtl number of 0.5.
  scalar_sgs_stats_t a;
  a.init_nut(box.b.coef, "s", "nut", 0.5);
  EXPECT_TRUE(a.nut_dependency);
  EXPECT_EQ(a.alphat->name(), "salphat_temp");
  a.update(1.0);
  EXPECT_LT(stats_box::dev(stats_box::mean("mean_salphat_temp"), 2.0), 1e-14);
  EXPECT_LT(stats_box::dev(stats_box::mean("salphatdsdx"), 2.0), 1e-10);
  a.free();
  EXPECT_EQ(a.alphat, nullptr);

  // From a registered diffusivity: the flux of s = x is alphat along x only.
  vork_registry.free();
  // Restarting the registry frees names such as salphatdsdx for the second object; it also drops
  // the inputs, so s and the diffusivity are registered again.
  vork_registry.init();
  vork_registry.add_field(box.b.ch.dof, "s");
  box.set(vork_registry.get_field_by_name("s"), [](double x, double, double) { return x; });
  registered(box, "alphat_s", 0.7);
  scalar_sgs_stats_t b;
  b.init_alphat(box.b.coef, "s", "alphat_s");
  b.update(0.5);
  b.update(0.5);
  const char* names[4] = {"mean_alphat_s", "salphatdsdx", "salphatdsdy", "salphatdsdz"};
  const double values[4] = {0.7, 0.7, 0.0, 0.0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.stat_fields.get_by_index(i), &stats_box::mean(names[i]));
    EXPECT_LT(stats_box::dev(stats_box::mean(names[i]), values[i]), 1e-10) << names[i];
  }
  b.reset();
  EXPECT_EQ(stats_box::dev(stats_box::mean("salphatdsdx"), 0.0), 0.0);
  EXPECT_FATAL(b.init_alphat(box.b.coef, "s", "alphat_t"),
               "Field alphat_t could not be found in the registry");
}

TEST(SgsStats, ScratchPoolUnchangedByUpdates) {
  stats_box box(3, false);
  registered(box, "nut", 1.0);
  vork_registry.add_field(box.b.ch.dof, "s");
  fluid_sgs_stats_t f;
  f.init(box.b.coef, box.u, box.v, box.w);
  scalar_sgs_stats_t s;
  s.init_nut(box.b.coef, "s", "nut", 0.9);
  // One update of each before counting, so that scratch fields created on first use are already
  // part of the baseline.
  f.update(0.1);
  s.update(0.1);
  const int32_t entries = vork_scratch_registry.get_n_entries();
  const int32_t size = vork_scratch_registry.get_size();
  for (int i = 0; i < 100; ++i) {
    f.update(0.1);
    s.update(0.1);
  }
  EXPECT_EQ(vork_scratch_registry.get_n_entries(), entries);
  EXPECT_EQ(vork_scratch_registry.get_size(), size);
  // Constant pool sizes alone do not show that each borrowed field was given back; a zero in-use
  // count does.
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

}  // namespace
}  // namespace vork
