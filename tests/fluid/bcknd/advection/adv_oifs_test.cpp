#include "fluid/bcknd/advection/adv_oifs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "fluid/advection_fctry.hpp"
#include "math/operators.hpp"
#include "registries/scratch_registry.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "time_schemes/time_scheme_controller.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
using fn3 = std::function<double(double, double, double)>;
constexpr double dt = 0.05;

// A box of 2 x 2 x 2 elements (lx 5) with its coefficients, a velocity with two lags, a
// scalar with two lags, the time levels of a run with a fixed step and its coefficient
// controller (BDF order rising 1, 2, 3 over the first steps).
struct oifs_run {
  test::coef_chain ch;
  coef_t coef;
  field_t u, v, w, s, fx, fy, fz, fs;
  field_series_t ulag, vlag, wlag, slag;
  std::array<double, 10> tlag{}, dtlag{};
  time_scheme_controller_t ctrl;
  int32_t n = 0;
  double t = 1.0;  // time of the current level

  explicit oifs_run(bool deformed) {
    test::box_options opt;
    opt.deformed = deformed;
    test::box_mesh(ch.msh, 2, 2, 2, opt);
    ch.build(5);
    coef.init_all(ch.gs);
    n = ch.dof.size();
    vork_scratch_registry.init(std::nullopt, std::nullopt, &ch.dof);
    for (field_t* f : {&u, &v, &w, &s, &fx, &fy, &fz, &fs}) f->init_external_dof(ch.dof);
    ulag.init(u, 2);
    vlag.init(v, 2);
    wlag.init(w, 2);
    slag.init(s, 2);
    ctrl.init(3);
    set_times();
  }
  ~oifs_run() { vork_scratch_registry.free(); }

  void set(field_t& f, const fn3& g) {
    for (int32_t i = 0; i < n; ++i) f.x()[i] = g(ch.dof.x[i], ch.dof.y[i], ch.dof.z[i]);
  }
  void set_times() {
    for (int k = 0; k < 10; ++k) {
      tlag[k] = t - k * dt;
      dtlag[k] = dt;
    }
  }
  // The velocity of time tt: smooth, not uniform, changing in time.
  void velocity(double tt) {
    set(u, [tt](double x, double y, double z) { return std::sin(x + tt) * std::cos(y) + 0.1 * z; });
    set(v, [tt](double x, double y, double z) { return 0.5 * std::cos(x * y - tt) - 0.2 * z; });
    set(w, [tt](double x, double y, double z) { return 0.3 * x * tt + std::sin(y + z); });
  }
  // Start of a step: coefficients for the step.
  void begin_step() { ctrl.set_coeffs(dtlag.data()); }
  // End of a step: the caller's lags shift, time advances, the next velocity.
  void end_step() {
    ulag.update();
    vlag.update();
    wlag.update();
    t += dt;
    set_times();
    velocity(t);
  }
  void make(adv_oifs_t& term, double cfl = 1.9, bool with_scalar = false) {
    term.init(7, coef, cfl, ulag, vlag, wlag, dtlag, tlag, ctrl, with_scalar ? &slag : nullptr);
  }
  void compute(adv_oifs_t& term) { term.compute(u, v, w, fx, fy, fz, ch.Xh, coef, n); }
  static vec values(const field_t& f) { return vec(f.x(), f.x() + f.size()); }
};

double max_abs(const vec& a) {
  double m = 0.0;
  for (double x : a) m = std::max(m, std::abs(x));
  return m;
}

// The step written out from its description, on fields of the test's own: levels added from
// the oldest, each interval covered in sub-steps with the convecting velocity interpolated in
// time through the newest nb of (R(u), R(lag 0 of the velocity)) at tlag[0], tlag[1].
std::array<vec, 3> transcription(oifs_run& r, adv_oifs_t& term, const vec (&prev)[3]) {
  dofmap_t& fine = term.dof_fine;
  const int32_t n_fine = fine.size(), nelv = r.ch.msh.nelv, nb = r.ctrl.bdf_order;
  std::array<field_t, 3> c, p;
  std::array<field_series_t, 3> hist;
  std::array<field_t, 9> at;
  for (auto& f : c) f.init_external_dof(fine);
  for (auto& f : at) f.init_external_dof(fine);
  for (auto& f : p) f.init_external_dof(r.ch.dof);
  vec uf(n_fine), vf(n_fine), wf(n_fine);
  auto R = [&](const double* a, const double* b, const double* d) {
    term.to_fine.map(uf.data(), a, nelv, term.space_fine);
    term.to_fine.map(vf.data(), b, nelv, term.space_fine);
    term.to_fine.map(wf.data(), d, nelv, term.space_fine);
    set_convect_rst(c[0], c[1], c[2], uf.data(), vf.data(), wf.data(), term.space_fine,
                    term.coef_fine);
  };
  for (int d = 0; d < 3; ++d) hist[d].init(c[d], 2);
  R(prev[0].data(), prev[1].data(), prev[2].data());
  for (int d = 0; d < 3; ++d) hist[d].lf(0) = c[d];
  R(r.u.x(), r.v.x(), r.w.x());
  field_list_t k1, k23, k4;
  field_list_t* lists[3] = {&k1, &k23, &k4};
  for (int l = 0; l < 3; ++l) {
    lists[l]->init(3);
    for (int i = 0; i < 3; ++i) lists[l]->assign_to_field(i, at[3 * l + i]);
  }
  time_interpolator_t ti;
  ti.init(nb);
  const field_t* cur[3] = {&r.u, &r.v, &r.w};
  field_series_t* lag[3] = {&r.ulag, &r.vlag, &r.wlag};
  for (auto& f : p) f = 0.0;
  double tau = r.tlag[nb - 1];
  for (int32_t ilag = nb; ilag >= 1; --ilag) {
    for (int d = 0; d < 3; ++d) {
      const double* level = ilag == 1 ? cur[d]->x() : lag[d]->lf(ilag - 2).x();
      for (int32_t i = 0; i < r.n; ++i)
        p[d].x()[i] = p[d].x()[i] + r.coef.B[i] * (r.ctrl.bdf(ilag) * level[i]);
    }
    const double dtau = r.dtlag[ilag - 1] / term.n_substeps;
    for (int32_t sub = 0; sub < term.n_substeps; ++sub) {
      const double times[3] = {tau, tau + dtau / 2.0, tau + dtau};
      for (int k = 0; k < 3; ++k)
        for (int d = 0; d < 3; ++d)
          ti.scalar(times[k], at[3 * k + d], hist[d], r.tlag.data(), n_fine);
      for (int d = 0; d < 3; ++d)
        convect_rk4(p[d], k1, k23, k4, r.ch.Xh, term.space_fine, r.coef, term.coef_fine,
                    term.to_fine, tau, dtau, r.n, nelv, n_fine);
      tau = tau + dtau;
    }
  }
  return {oifs_run::values(p[0]), oifs_run::values(p[1]), oifs_run::values(p[2])};
}

}  // namespace

// "oifs_target_cfl" sets the sub-steps per interval: max(1, trunc(cfl / 2)); "oifs" true
// wins over "dealias".
TEST(AdvOifs, SubStepsFromTheTargetCfl) {
  oifs_run r(true);
  std::unique_ptr<advection_t> slot;
  const std::pair<double, int32_t> rows[] = {{1.9, 1}, {4.0, 2}, {5.9, 2}, {0.0, 1}, {-1.0, 1}};
  for (auto [cfl, steps] : rows) {
    json_file params = {
        {"dealias", true}, {"polynomial_order", 4}, {"oifs", true}, {"oifs_target_cfl", cfl}};
    advection_factory(slot, params, r.coef, r.ulag, r.vlag, r.wlag, r.dtlag, r.tlag, r.ctrl);
    auto* term = dynamic_cast<adv_oifs_t*>(slot.get());
    ASSERT_NE(term, nullptr) << cfl;
    EXPECT_EQ(term->n_substeps, steps) << cfl;
    EXPECT_EQ(term->space_fine.lx, 7);
    EXPECT_EQ(term->space_fine.qtype, GL);
  }
}

// The first step (BDF order 1) carries B bdf(1) u over dtlag[0] under the convecting
// velocity of u held fixed; the second (order 2) covers the older interval first and then the
// newer one, the convecting velocity interpolated linearly (extrapolated past tlag[0]) between
// the two newest levels. Both equal their transcription bit for bit, over two sub-steps.
TEST(AdvOifs, StepsMatchTheirTranscription) {
  oifs_run r(true);
  adv_oifs_t term;
  r.make(term, 4.0);
  r.velocity(r.t);
  const vec zero(r.n, 0.0);
  vec prev[3] = {zero, zero, zero};
  for (int step = 1; step <= 2; ++step) {
    SCOPED_TRACE(step);
    r.begin_step();
    ASSERT_EQ(r.ctrl.bdf_order, step);
    const auto ref = transcription(r, term, prev);
    r.compute(term);
    EXPECT_EQ(r.values(r.fx), ref[0]);
    EXPECT_EQ(r.values(r.fy), ref[1]);
    EXPECT_EQ(r.values(r.fz), ref[2]);
    EXPECT_GT(max_abs(ref[0]), 0.0);
    prev[0] = r.values(r.u);
    prev[1] = r.values(r.v);
    prev[2] = r.values(r.w);
    r.end_step();
  }
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

// A spatially uniform velocity (different at each level) convects nothing: at order 3 the
// output is the sum of bdf(k) B (level k - 1), unchanged by the sub-steps.
TEST(AdvOifs, UniformVelocityKeepsTheWeightedLevels) {
  oifs_run r(true);
  adv_oifs_t term;
  r.make(term, 4.0);
  const double level[4][3] = {{1.0, 0.5, -0.2}, {0.9, 0.6, -0.1}, {0.8, 0.7, 0.0}, {0.7, 0.8, 0.1}};
  for (int step = 0; step < 3; ++step) {
    r.u = level[step][0];
    r.v = level[step][1];
    r.w = level[step][2];
    r.begin_step();
    r.compute(term);
    if (step < 2) {
      r.ulag.update();
      r.vlag.update();
      r.wlag.update();
      r.t += dt;
      r.set_times();
    }
  }
  ASSERT_EQ(r.ctrl.bdf_order, 3);
  const field_t* out[3] = {&r.fx, &r.fy, &r.fz};
  for (int d = 0; d < 3; ++d) {
    double sum = 0.0;
    for (int k = 1; k <= 3; ++k) sum += r.ctrl.bdf(k) * level[3 - k][d];
    for (int32_t i = 0; i < r.n; ++i)
      ASSERT_NEAR(out[d]->x()[i], sum * r.coef.B[i], 1e-12 * std::abs(r.coef.B[i])) << d;
  }
}

// On an affine box a linear scalar s = x under a uniform velocity c is carried exactly: each
// level arrives as B (x - c_x (t_new - t_k)), so at order 2
// fs = bdf(1) B (x - c_x dt) + bdf(2) B (x - 2 c_x dt).
TEST(AdvOifs, LinearScalarCarriedExactly) {
  oifs_run r(false);
  const double c[3] = {0.6, -0.3, 0.2};
  for (field_series_t* sl : {&r.ulag, &r.vlag, &r.wlag})
    for (int k = 0; k < 2; ++k) sl->lf(k) = c[sl == &r.ulag ? 0 : sl == &r.vlag ? 1 : 2];
  r.u = c[0];
  r.v = c[1];
  r.w = c[2];
  auto x_of = [](double x, double, double) { return x; };
  r.set(r.s, x_of);
  adv_oifs_t term;
  r.make(term, 4.0, true);
  r.begin_step();
  term.compute_scalar(r.u, r.v, r.w, r.s, r.fs, r.ch.Xh, r.coef, r.n);
  r.slag.update();
  r.t += dt;
  r.set_times();
  r.begin_step();
  term.compute_scalar(r.u, r.v, r.w, r.s, r.fs, r.ch.Xh, r.coef, r.n);
  ASSERT_EQ(r.ctrl.bdf_order, 2);
  for (int32_t i = 0; i < r.n; ++i) {
    const double x = r.ch.dof.x[i], B = r.coef.B[i];
    const double expect =
        r.ctrl.bdf(1) * B * (x - c[0] * dt) + r.ctrl.bdf(2) * B * (x - 2 * c[0] * dt);
    ASSERT_NEAR(r.fs.x()[i], expect, 1e-12 * r.coef.B[i] * 10) << i;
  }
}

// Each compute shifts the history by one level: after two computes on the same velocity the
// newest lag equals the current level. compute_ale and recompute_metrics change nothing.
TEST(AdvOifs, HistoryShiftAndInertOperations) {
  oifs_run r(true);
  adv_oifs_t term;
  r.make(term);
  r.velocity(r.t);
  r.begin_step();
  r.compute(term);
  r.compute(term);
  EXPECT_EQ(r.values(term.cr_lag.lf(0)), r.values(term.cr));
  EXPECT_EQ(r.values(term.cs_lag.lf(0)), r.values(term.cs));
  EXPECT_EQ(r.values(term.ct_lag.lf(0)), r.values(term.ct));

  const vec fx = r.values(r.fx), fy = r.values(r.fy), fz = r.values(r.fz), u = r.values(r.u);
  const vec fine(term.coef_fine.drdx.begin(), term.coef_fine.drdx.end());
  term.compute_ale(r.u, r.v, r.w, r.u, r.v, r.w, r.fx, r.fy, r.fz, r.ch.Xh, r.coef, r.n);
  for (double& a : r.coef.drdx) a *= 2.0;
  term.recompute_metrics(r.coef, true);
  EXPECT_EQ(r.values(r.fx), fx);
  EXPECT_EQ(r.values(r.fy), fy);
  EXPECT_EQ(r.values(r.fz), fz);
  EXPECT_EQ(r.values(r.u), u);
  EXPECT_EQ(vec(term.coef_fine.drdx.begin(), term.coef_fine.drdx.end()), fine);
}

// A term made at set-up whose velocity lags are restored afterwards (a restart) continues the
// uninterrupted run bit for bit once its history is rebuilt; without the rebuild its first
// steps convect with set-up levels and differ.
TEST(AdvOifs, RestartContinuesTheRun) {
  oifs_run a(true);
  adv_oifs_t term_a;
  a.make(term_a);
  a.velocity(a.t);
  std::vector<std::array<vec, 3>> out;
  std::array<vec, 3> cur;  // the state after step 3: current velocity and two lags each
  std::array<std::array<vec, 2>, 3> lags;
  double t_restart = 0.0;
  for (int step = 0; step < 5; ++step) {
    a.begin_step();
    a.compute(term_a);
    out.push_back({a.values(a.fx), a.values(a.fy), a.values(a.fz)});
    a.end_step();
    if (step != 2) continue;
    t_restart = a.t;
    field_series_t* al[3] = {&a.ulag, &a.vlag, &a.wlag};
    const field_t* ac[3] = {&a.u, &a.v, &a.w};
    for (int d = 0; d < 3; ++d) {
      cur[d] = a.values(*ac[d]);
      for (int k = 0; k < 2; ++k) lags[d][k] = a.values(al[d]->lf(k));
    }
  }
  // The restarted run: set up with zero lags, then the current level and the lags restored
  // as the run left them after step 3, the controller at the same order.
  for (bool rebuild : {true, false}) {
    SCOPED_TRACE(rebuild ? "rebuilt" : "not rebuilt");
    oifs_run b(true);
    adv_oifs_t term_b;
    b.make(term_b);
    for (int k = 0; k < 3; ++k) b.begin_step();
    b.t = t_restart;
    b.set_times();
    field_series_t* bl[3] = {&b.ulag, &b.vlag, &b.wlag};
    field_t* bc[3] = {&b.u, &b.v, &b.w};
    for (int d = 0; d < 3; ++d) {
      std::copy(cur[d].begin(), cur[d].end(), bc[d]->x());
      for (int k = 0; k < 2; ++k) std::copy(lags[d][k].begin(), lags[d][k].end(), bl[d]->lf(k).x());
    }
    if (rebuild) term_b.rebuild_history();
    for (int k = 0; k < 2; ++k) {
      b.begin_step();
      ASSERT_EQ(b.ctrl.bdf_order, 3);
      b.compute(term_b);
      const vec got[3] = {b.values(b.fx), b.values(b.fy), b.values(b.fz)};
      for (int d = 0; d < 3; ++d) {
        if (rebuild)
          EXPECT_EQ(got[d], out[3 + k][d]) << k << " " << d;
        else if (k == 0)
          EXPECT_NE(got[d], out[3 + k][d]) << k << " " << d;
      }
      b.end_step();
    }
  }
}

// A two-dimensional mesh and a scalar term without its lag series stop.
TEST(AdvOifs, Refusals) {
  oifs_run r(true);
  adv_oifs_t term;
  r.make(term);
  r.begin_step();
  EXPECT_FATAL(term.compute_scalar(r.u, r.v, r.w, r.s, r.fs, r.ch.Xh, r.coef, r.n),
               "adv_oifs: a scalar term needs the scalar's lag series");
  test::coef_chain flat;
  test::box_mesh_2d(flat.msh, 2, 1);
  flat.build(4);
  coef_t c2;
  c2.init_all(flat.gs);
  adv_oifs_t t2;
  EXPECT_FATAL(t2.init(6, c2, 1.9, r.ulag, r.vlag, r.wlag, r.dtlag, r.tlag, r.ctrl),
               "The advection term of \"oifs\": true needs a three-dimensional mesh");
}
