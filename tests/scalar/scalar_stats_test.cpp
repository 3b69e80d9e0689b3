/*
 * Checks scalar_stats_t against fields whose averages are known in closed form. A stats_box
 * supplies the coefficients and the fields; init ties them to one mean per statistic, registered
 * globally under prefix plus name, and the tests read those means back by name or index. Fields
 * must be set before update runs, and the gradient means take their final form only in
 * make_strong_grad.
 */
#include "scalar/scalar_stats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sem/coef.hpp"
#include "support/fatal.hpp"
#include "support/stats_box.hpp"

namespace vork {
namespace {

using test::stats_box;

// The output order of the full set.
const std::vector<std::string> kFull = {
    "mean_s", "us",    "vs",    "ws",    "ss",    "sss",   "ssss",  "uss",   "vss",
    "wss",    "uus",   "vvs",   "wws",   "uvs",   "uws",   "vws",   "ps",    "pdsdx",
    "pdsdy",  "pdsdz", "udsdx", "udsdy", "udsdz", "vdsdx", "vdsdy", "vdsdz", "wdsdx",
    "wdsdy",  "wdsdz", "sdudx", "sdudy", "sdudz", "sdvdx", "sdvdy", "sdvdz", "sdwdx",
    "sdwdy",  "sdwdz", "ess",   "eus",   "evs",   "ews"};

// The five-entry set is the first five names of kFull, so one index loop checks both sets. Leaving
// out the set gives all 42, and "basics" ends up as "basic".
TEST(ScalarStats, SetsAndNames) {
  struct row {
    std::optional<std::string> set, name;
    int32_t n_stats;
    std::string stat_set, prefix;
  };
  const row rows[] = {
      {"basic", "S", 5, "basic", "S/"},
      {std::nullopt, std::nullopt, 42, "full", "scalar_stats/"},
      {"basics", "T", 5, "basic", "T/"},
      {"full", "U", 42, "full", "U/"},
  };
  for (const row& r : rows) {
    // Each row ends with its "other/" means registered, so the field count below holds only if the
    // next row starts from an empty registry.
    stats_box box(3, false, 1, 1, 1);
    scalar_stats_t st;
    st.init(box.b.coef, box.s, box.u, box.v, box.w, box.p, r.set, r.name);
    SCOPED_TRACE(r.prefix);
    EXPECT_EQ(st.n_stats, r.n_stats);
    EXPECT_EQ(st.stat_set, r.stat_set);
    ASSERT_EQ(st.stat_fields.size(), r.n_stats);
    EXPECT_EQ(vork_registry.n_fields(), r.n_stats);
    for (int32_t i = 0; i < r.n_stats; ++i)
      EXPECT_EQ(st.stat_fields.get_by_index(i), &stats_box::mean(r.prefix + kFull[i])) << i;
    EXPECT_EQ(st.dsdx.allocated(), r.n_stats == 42);
    EXPECT_EQ(st.uiuj_tmp.allocated(), r.n_stats == 42);
    if (r.n_stats == 5) {
      box.set(box.s, 3.0);
      st.update(1.0);
      st.make_strong_grad();
      // Three squared is exact in binary, so no tolerance is needed; make_strong_grad must leave
      // ss alone.
      EXPECT_EQ(stats_box::dev(stats_box::mean(r.prefix + "ss"), 9.0), 0.0);
    }
    // Another name works after free; the same one stops.
    st.free();
    st.init(box.b.coef, box.s, box.u, box.v, box.w, box.p, r.set, "other");
    EXPECT_TRUE(vork_registry.field_exists("other/mean_s"));
    EXPECT_FATAL(st.init(box.b.coef, box.s, box.u, box.v, box.w, box.p, r.set, "other"),
                 "Field with name other/mean_s is already registered");
  }
}

TEST(ScalarStats, UniformMoments) {
  stats_box box(3, true);
  scalar_stats_t st;
  st.init(box.b.coef, box.s, box.u, box.v, box.w, box.p);
  const double s = 3.0, u = 2.0, v = -1.0, w = 0.5, p = 4.0;
  box.set(box.s, s);
  box.set(box.u, u);
  box.set(box.v, v);
  box.set(box.w, w);
  box.set(box.p, p);
  // The fields stay constant between the updates, so the mean weighted 0.75 to 0.25 must equal the
  // plain product, such as u * s = 6.
  st.update(0.75);
  st.update(0.25);
  // Follows the first 17 names of kFull; the other 25 contain a derivative and vanish for uniform
  // fields.
  const double expected[17] = {s,         u * s,     v * s,     w * s,     s * s,     s * s * s,
                               81.0,      u * s * s, v * s * s, w * s * s, u * u * s, v * v * s,
                               w * w * s, u * v * s, u * w * s, v * w * s, p * s};
  for (int32_t i = 0; i < 42; ++i)
    EXPECT_LT(stats_box::dev(*st.stat_fields.get_by_index(i), i < 17 ? expected[i] : 0.0), 1e-12)
        << kFull[i];
}

TEST(ScalarStats, StrongGradientOfLinearScalar) {
  stats_box box(4, false);
  scalar_stats_t st;
  st.init(box.b.coef, box.s, box.u, box.v, box.w, box.p, std::nullopt, "G");
  box.set(box.s, [](double x, double, double) { return x; });
  box.set(box.u, [](double x, double y, double) { return x + y; });
  box.set(box.v, 0.0);
  box.set(box.w, 0.0);
  box.set(box.p, 2.0);
  st.update(1.0);
  const double* B = box.b.coef.B.data();
  // Before the conversion each gradient factor still carries the mass B: ds/dx = 1 is held as B,
  // so its square is B * B.
  EXPECT_LT(stats_box::dev(stats_box::mean("G/ess"), [&](int32_t i) { return B[i] * B[i]; }),
            1e-12);
  st.make_strong_grad();
  const double* x = box.b.ch.dof.x.data();
  const double* u = box.u.x();
  struct row {
    const char* name;
    std::function<double(int32_t)> value;
  };
  // With grad s = (1, 0, 0) and grad u = (1, 1, 0), s * du/dy is x.
  const row rows[] = {
      {"G/ess", [](int32_t) { return 1.0; }},
      {"G/eus", [](int32_t) { return 1.0; }},  // (1, 1, 0) . (1, 0, 0)
      {"G/evs", [](int32_t) { return 0.0; }},
      {"G/udsdx", [&](int32_t i) { return u[i]; }},
      {"G/udsdy", [](int32_t) { return 0.0; }},
      {"G/pdsdx", [](int32_t) { return 2.0; }},
      {"G/sdudx", [&](int32_t i) { return x[i]; }},
      {"G/sdudy", [&](int32_t i) { return x[i]; }},
      {"G/sdudz", [](int32_t) { return 0.0; }},
      {"G/ps", [&](int32_t i) { return 2.0 * x[i]; }},  // not a gradient mean: unchanged
  };
  for (const row& r : rows)
    EXPECT_LT(stats_box::dev(stats_box::mean(r.name), r.value), 1e-12) << r.name;
}

}  // namespace
}  // namespace vork
