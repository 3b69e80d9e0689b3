/*
 * Checks the running flow statistics: the names, number and order of the means in each set, their
 * values for flows with known moments, and the results derived from them. Calls follow one path:
 * init registers the means under a name prefix, update adds a weighted sample, and
 * make_strong_grad or post_process then works on the accumulated means. The means sit in the
 * global registry and outlive free, so a second init needs another name while they are registered.
 * A stats_box supplies the mesh and the u, v, w and p fields from which the samples are taken.
 */
#include "simulation_components/fluid_stats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sem/coef.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/stats_box.hpp"

namespace vork {
namespace {

using test::stats_box;

// The output order of the full set.
const std::vector<std::string> kFull = {
    "mean_p",     "mean_u",     "mean_v",     "mean_w",     "mean_pp",    "mean_uu",
    "mean_vv",    "mean_ww",    "mean_uv",    "mean_uw",    "mean_vw",    "mean_uuu",
    "mean_vvv",   "mean_www",   "mean_uuv",   "mean_uuw",   "mean_uvv",   "mean_uvw",
    "mean_vvw",   "mean_uww",   "mean_vww",   "mean_uuuu",  "mean_vvvv",  "mean_wwww",
    "mean_ppp",   "mean_pppp",  "mean_pu",    "mean_pv",    "mean_pw",    "mean_pdudx",
    "mean_pdudy", "mean_pdudz", "mean_pdvdx", "mean_pdvdy", "mean_pdvdz", "mean_pdwdx",
    "mean_pdwdy", "mean_pdwdz", "mean_e11",   "mean_e22",   "mean_e33",   "mean_e12",
    "mean_e13",   "mean_e23"};

// The "Field <name> added to the registry" lines of a debug log, in order.
std::vector<std::string> added_fields(const std::string& log) {
  // "Field N/mean_u added to the registry" yields "N/mean_u". A line counts only if the tail comes
  // before its end, so a message that starts alike but ends otherwise is passed over.
  std::vector<std::string> names;
  const std::string head = "Field ", tail = " added to the registry";
  size_t at = 0;
  while ((at = log.find(head, at)) != std::string::npos) {
    const size_t end = log.find(tail, at);
    const size_t eol = log.find('\n', at);
    if (end != std::string::npos && end < eol) names.push_back(log.substr(at + 6, end - at - 6));
    // Going on from the line end gives at most one name per line. If the last line has no newline,
    // at becomes npos, the next find returns npos too, and the loop ends.
    at = eol;
  }
  return names;
}

TEST(FluidStats, SetsNamesAndOrders) {
  struct row {
    std::optional<std::string> set, name;
    int32_t n_stats;
    std::string stat_set, prefix;
  };
  // "basicXY" selects the basic set and is stored as "basic", whereas "Basic" selects all 44 means
  // and is stored as given. Without a name the prefix comes from "fluid_stats".
  const row rows[] = {
      {"basic", "N", 11, "basic", "N/"},
      {std::nullopt, std::nullopt, 44, "full", "fluid_stats/"},
      {"basicXY", "A", 11, "basic", "A/"},
      {"Basic", "B", 44, "Basic", "B/"},
  };
  for (const row& r : rows) {
    // A new box for each row: the field count below is exact, so means left from the row before
    // would break it.
    stats_box box(3, false, 1, 1, 1);
    fluid_stats_t st;
    std::string log;
    {
      test::scoped_env env;
      // The log settings of the caller's environment are cleared first, so that only the level set
      // here decides whether the registry's debug lines reach the capture.
      env.clear_log_variables();
      env.set("VORK_LOG_LEVEL", "10");
      test::log_capture cap;
      st.init(box.b.coef, box.u, box.v, box.w, box.p, r.set, r.name);
      log = cap.finish();
    }
    SCOPED_TRACE(r.prefix + r.stat_set);
    EXPECT_EQ(st.n_stats, r.n_stats);
    EXPECT_EQ(st.stat_set, r.stat_set);
    ASSERT_EQ(st.stat_fields.size(), r.n_stats);
    for (int32_t i = 0; i < r.n_stats; ++i) {
      EXPECT_EQ(st.stat_fields.get_by_index(i)->name(), r.prefix + kFull[i]);
      // The list entry and the registered field must be one object, so that a mean looked up by
      // name shows what update accumulates.
      EXPECT_EQ(st.stat_fields.get_by_index(i), &stats_box::mean(r.prefix + kFull[i]));
    }
    EXPECT_EQ(vork_registry.n_fields(), r.n_stats);
    // The work fields for velocity gradients belong to the full set only; the basic set has no
    // mean that needs them.
    EXPECT_EQ(st.dudx.allocated(), r.n_stats == 44);
    EXPECT_EQ(st.dwdz.allocated(), r.n_stats == 44);
    // Registration: the basic means u, v, w, p, uu, vv, ww, uv, uw, vw, pp, then rows 12-44.
    std::vector<std::string> order = {"mean_u",  "mean_v",  "mean_w",  "mean_p",
                                      "mean_uu", "mean_vv", "mean_ww", "mean_uv",
                                      "mean_uw", "mean_vw", "mean_pp"};
    // From index 11 on, registration and output order agree. Before that they differ: mean_p is
    // registered fourth but comes first in the output.
    for (int32_t i = 11; i < r.n_stats; ++i) order.push_back(kFull[i]);
    for (auto& o : order) o = r.prefix + o;
    EXPECT_EQ(added_fields(log), order);
    // The basic set has no gradient means: the conversion leaves everything alone.
    if (r.n_stats == 11) {
      // One sample of u = 2 gives mean_uu = 4, which must still be exactly 4 after the conversion.
      box.set(box.u, 2.0);
      st.update(1.0);
      st.make_strong_grad();
      EXPECT_EQ(stats_box::dev(stats_box::mean(r.prefix + "mean_uu"), 4.0), 0.0);
    }
    // free keeps the set and the registered means; the same name again stops.
    st.free();
    EXPECT_EQ(st.n_stats, r.n_stats);
    EXPECT_EQ(st.stat_set, r.stat_set);
    EXPECT_TRUE(vork_registry.field_exists(r.prefix + "mean_u"));
    // mean_u is the first mean to be registered, so it is the name on which a repeated init stops.
    EXPECT_FATAL(st.init(box.b.coef, box.u, box.v, box.w, box.p, r.set, r.name),
                 "Field with name " + r.prefix + "mean_u is already registered");
  }
}

TEST(FluidStats, UniformFlowMoments) {
  stats_box box(3, true);
  fluid_stats_t st;
  st.init(box.b.coef, box.u, box.v, box.w, box.p, std::nullopt, "U");
  const double p = 0.5, u = 2.0, v = 3.0, w = -1.0;
  box.set(box.p, p);
  box.set(box.u, u);
  box.set(box.v, v);
  box.set(box.w, w);
  // The weights add up to 2.25, not 1. The fields stay constant, so the means equal the plain
  // products only if update divides by the accumulated weight.
  for (const double k : {0.5, 0.25, 1.5}) st.update(k);
  // The values follow kFull: mean_uvw, for example, is 3 * -1 * 2 = -6, and 16, 81 and 1 are the
  // fourth powers of u, v and w.
  const double expected[29] = {p,         u,         v,         w,         p * p,     u * u,
                               v * v,     w * w,     u * v,     u * w,     v * w,     u * u * u,
                               v * v * v, w * w * w, u * u * v, u * u * w, v * v * u, v * w * u,
                               v * v * w, w * w * u, w * w * v, 16.0,      81.0,      1.0,
                               p * p * p, p * p * p * p, p * u, p * v,  p * w};
  for (int32_t i = 0; i < 44; ++i) {
    // The 15 means from index 29 on contain velocity gradients, which vanish in a uniform flow.
    const double e = i < 29 ? expected[i] : 0.0;
    EXPECT_NEAR(stats_box::dev(*st.stat_fields.get_by_index(i), e), 0.0, 1e-12) << kFull[i];
  }
}

TEST(FluidStats, StrongGradientOfLinearFlow) {
  stats_box box(4, false);
  fluid_stats_t st;
  st.init(box.b.coef, box.u, box.v, box.w, box.p, "full", "G");
  box.set(box.u, [](double x, double, double) { return x; });
  box.set(box.v, [](double, double y, double) { return 2.0 * y; });
  box.set(box.w, 0.0);
  box.set(box.p, 1.0);
  st.update(0.5);
  st.update(0.5);
  const double* B = box.b.coef.B.data();
  // Before the conversion the means hold B and B squared times the pointwise products.
  EXPECT_LT(stats_box::dev(stats_box::mean("G/mean_e11"), [&](int32_t i) { return B[i] * B[i]; }),
            1e-12);
  EXPECT_LT(stats_box::dev(stats_box::mean("G/mean_pdudx"), [&](int32_t i) { return B[i]; }),
            1e-12);
  // The conversion has to remove B twice from mean_e11 but once from mean_pdudx, so the two groups
  // of means need different scaling. Calling it before the checks above would make them fail.
  st.make_strong_grad();
  struct row {
    const char* name;
    double value;
  };
  // du/dx = 1 and dv/dy = 2 are the only nonzero gradients. Hence e22 is 2 * 2 = 4, e12 is 0
  // because u and v share no gradient direction, and with p = 1 the mean pdvdy is 2.
  const row rows[] = {{"G/mean_e11", 1.0},   {"G/mean_e22", 4.0},   {"G/mean_e33", 0.0},
                      {"G/mean_e12", 0.0},   {"G/mean_pdudx", 1.0}, {"G/mean_pdvdy", 2.0},
                      {"G/mean_pdudy", 0.0}, {"G/mean_pdwdz", 0.0}};
  for (const row& r : rows)
    EXPECT_LT(stats_box::dev(stats_box::mean(r.name), r.value), 1e-12) << r.name;
  // Means without gradients are left as they were.
  EXPECT_LT(stats_box::dev(stats_box::mean("G/mean_uu"),
                           [&](int32_t i) { return box.u.x()[i] * box.u.x()[i]; }),
            1e-13);
}

TEST(FluidStats, PostProcess) {
  stats_box box(4, false);
  fluid_stats_t st;
  st.init(box.b.coef, box.u, box.v, box.w, box.p, std::nullopt, "P");
  // Two equal-weight samples: u = x + 1 and x + 3, v = 2 and 4, w = 0, p = 1 and -1.
  for (const double d : {1.0, 3.0}) {
    // Over both samples the mean of u is x + 2, that of v is 3 and that of p is 0.
    box.set(box.u, [d](double x, double, double) { return x + d; });
    box.set(box.v, d + 1.0);
    box.set(box.w, 0.0);
    box.set(box.p, 2.0 - d);
    st.update(1.0);
  }
  std::vector<field_t> out(9);
  for (auto& f : out) f.init_external_dof(box.b.ch.dof);
  auto list = [&](int32_t n) {
    field_list_t l;
    l.init(n);
    for (int32_t i = 0; i < n; ++i) l.assign_to_field(i, out[i]);
    return l;
  };
  // All three lists refer to the same out fields, so each post_process call overwrites the results
  // of the one before and has to be checked before the next. out must not be resized while the
  // lists are in use.
  field_list_t mean = list(4), rey = list(7), grad = list(9);
  st.post_process(&mean);
  EXPECT_LT(stats_box::dev(out[0], [&](int32_t i) { return box.b.ch.dof.x[i] + 2.0; }), 1e-13);
  EXPECT_EQ(stats_box::dev(out[1], 3.0), 0.0);
  EXPECT_EQ(stats_box::dev(out[3], 0.0), 0.0);
  st.post_process(nullptr, &rey);
  // Variances: p 1, u 1, v 1, w 0; covariances uv 1, uw 0, vw 0.
  const double var[7] = {1.0, 1.0, 1.0, 0.0, 1.0, 0.0, 0.0};
  for (int i = 0; i < 7; ++i) EXPECT_LT(stats_box::dev(out[i], var[i]), 1e-12) << i;
  st.post_process(nullptr, nullptr, nullptr, nullptr, nullptr, &grad);
  // The mean velocity is (x + 2, 3, 0), so du/dx = 1 is the only nonzero entry.
  const double g[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_LT(stats_box::dev(out[i], g[i]), 1e-12) << i;

  field_list_t a = list(1), b = list(1), c = list(1), d = list(1);
  test::stdio_capture cap;
  // These four requests print a warning each and let the run go on, in argument order. The text is
  // compared in full, so any change to the messages has to be repeated here.
  st.post_process(nullptr, nullptr, &a, &b, &c, nullptr, &d);
  const auto r = cap.finish();
  EXPECT_EQ(r.out,
            " *** WARNING: Presssure skewness stat not implemented in fluid_stats, process stats "
            "in python instead ***\n"
            " *** WARNING: Presssure flatness stat not implemented in fluid_stats, process stats "
            "in python instead ***\n"
            " *** WARNING: Skewness tensor stat not implemented in fluid_stats, process stats in "
            "python instead ***\n"
            " *** WARNING: Dissipation tensor stat not implemented in fluid_stats, process stats "
            "in python instead ***\n");

  // Lists too short for what they receive stop before anything is written.
  field_list_t short_mean = list(3), short_rey = list(6), short_grad = list(8);
  const char* msg = "fluid_stats: post_process list too short or set basic";
  EXPECT_FATAL(st.post_process(&short_mean), msg);
  EXPECT_FATAL(st.post_process(nullptr, &short_rey), msg);
  EXPECT_FATAL(st.post_process(nullptr, nullptr, nullptr, nullptr, nullptr, &short_grad), msg);
  fluid_stats_t basic;
  // The means of st are still registered under "P", so this second instance on the same box needs
  // another prefix.
  basic.init(box.b.coef, box.u, box.v, box.w, box.p, "basic", "Pb");
  basic.update(1.0);
  // grad has its full 9 fields here; the stop comes from the basic set, which cannot supply the
  // mean gradients.
  EXPECT_FATAL(basic.post_process(nullptr, nullptr, nullptr, nullptr, nullptr, &grad), msg);
  basic.post_process(nullptr, &rey);  // the basic means suffice for the Reynolds stresses
}

TEST(FluidStats, UpdateAllocatesNothing) {
  stats_box box(4, true);
  fluid_stats_t st;
  st.init(box.b.coef, box.u, box.v, box.w, box.p, std::nullopt, "A");
  box.set(box.u, [](double x, double y, double z) { return x * y + z; });
  st.update(0.1);  // the operators' scratch fields come into being here
  // The count covers update, the conversion and reset, so memory taken by any of them after the
  // first sample fails the test.
  EXPECT_EQ(test::allocations_in([&] {
              for (int i = 0; i < 3; ++i) st.update(0.1);
              st.make_strong_grad();
              st.reset();
            }),
            0);
}

}  // namespace
}  // namespace vork
