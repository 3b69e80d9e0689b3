// The vector-backend CG, pipelined CG and GMRES, serially and across ranks: against their CPU
// twins on the Poisson fixture, the edge cases of a solve (zero right-hand side, any x on
// entry, the limits and the verdict), exact convergence under an operator of k distinct
// eigenvalues on one element, the monitor text, the global sums of an iteration, and GMRES
// on ranks holding fewer points than its restart length.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/bcknd/cpu/gmres.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/cpu/pipecg.hpp"
#include "krylov/bcknd/sx/cg_sx.hpp"
#include "krylov/bcknd/sx/gmres_sx.hpp"
#include "krylov/bcknd/sx/pipecg_sx.hpp"
#include "math/math.hpp"
#include "mpi_counters.hpp"
#include "solver_checks.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;
using test::captured_log;
using test::global_max_abs;
using test::iteration_lines;
using test::mpi_counters;
using test::poisson_fixture;
using test::poisson_options;
using vec = std::vector<double>;

namespace {

const poisson_options box{.nx = 3, .ny = 2, .nz = 2, .lx = 5};

enum class kind { cg, pipecg, gmres };

struct solver_row {
  const char* name;
  kind k;
  const char* section;  // the monitor's section title
};

const solver_row solvers[] = {{"sx_cg", kind::cg, "Krylov monitor (CG)"},
                              {"sx_pipecg", kind::pipecg, "Krylov monitor (PipeCG)"},
                              {"sx_gmres", kind::gmres, "Krylov monitor (GMRES)"}};

std::unique_ptr<ksp_t> make_sx(kind k) {
  switch (k) {
    case kind::cg: return std::make_unique<sx_cg_t>();
    case kind::pipecg: return std::make_unique<sx_pipecg_t>();
    case kind::gmres: break;
  }
  return std::make_unique<sx_gmres_t>();
}

std::unique_ptr<ksp_t> make_cpu(kind k) {
  switch (k) {
    case kind::cg: return std::make_unique<cg_t>();
    case kind::pipecg: return std::make_unique<pipecg_t>();
    case kind::gmres: break;
  }
  return std::make_unique<gmres_t>();
}

// A solver of kind k, initialised for the fixture.
std::unique_ptr<ksp_t> make_sx(kind k, int32_t n, int32_t max_iter, double abs_tol,
                               pc_t* pc = nullptr, bool monitor = false) {
  auto s = make_sx(k);
  s->init(n, max_iter, pc, std::nullopt, abs_tol, monitor);
  return s;
}

ksp_monitor_t solve(ksp_t& s, poisson_fixture& fx, const ax_t& ax, const double* f,
                    std::optional<int32_t> niter = std::nullopt) {
  return s.solve(ax, fx.x, f, fx.n, fx.coef, fx.blst, fx.chain.gs, niter);
}

double max_diff(const double* a, const double* b, int32_t n) {
  vec d(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) d[i] = a[i] - b[i];
  return global_max_abs(d.data(), n);
}

// w = d(i) u(i) with d = 1 + (a + b + c) mod k at point (a, b, c) of an lx = 5 element: on
// one element (whose gather-scatter is the identity) and under the Dirichlet mask, an
// operator with exactly k distinct eigenvalues on the 27 interior points, all excited by a
// right-hand side of ones. It counts its calls and keeps a copy of its input at call
// `keep_call` (from 0), with whether that input was the solution field itself.
class k_diag_ax_t final : public ax_t {
 public:
  explicit k_diag_ax_t(int32_t k_) : k(k_) {}
  double d(int32_t i) const { return 1.0 + (i % 5 + (i / 5) % 5 + (i / 25) % 5) % k; }
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t&,
               const space_t&) const override {
    const int32_t n = static_cast<int32_t>(coef.B.size());
    if (calls == keep_call) {
      kept.assign(u, u + n);
      kept_was_x = u == x_data;
    }
    ++calls;
    for (int32_t i = 0; i < n; ++i) w[i] = d(i) * u[i];
  }
  void compute_vector(double*, double*, double*, const double*, const double*, const double*,
                      const coef_t&, const mesh_t&, const space_t&) const override {}
  int32_t k;
  const double* x_data = nullptr;
  long keep_call = -1;
  mutable long calls = 0;
  mutable vec kept;
  mutable bool kept_was_x = false;
};

// The lines of a monitor section on rank 0: the indentation of its header row, then the
// rows that follow the hyphen line, without that indentation.
struct monitor_text {
  bool has_section = false, header_ok = false;
  std::vector<std::string> rows;
};

monitor_text parse_monitor(const std::string& text, const std::string& section) {
  monitor_text out;
  std::istringstream in(text);
  std::string line, indent;
  int stage = 0;  // 0 before the section, 1 its title seen, 2 header seen, 3 rows
  for (; std::getline(in, line);) {
    if (stage == 0 && line.find(section) != std::string::npos) {
      out.has_section = true;
      stage = 1;
    } else if (stage == 1 && !line.empty()) {
      const std::string h = " Iter.          Residual";
      const std::size_t at = line.size() >= h.size() ? line.size() - h.size() : 0;
      indent = line.substr(0, at);
      out.header_ok = line.substr(at) == h &&
                      indent.find_first_not_of(' ') == std::string::npos;
      stage = 2;
    } else if (stage == 2) {
      out.header_ok = out.header_ok && line == indent + std::string(25, '-');
      stage = 3;
    } else if (stage == 3) {
      if (line.compare(0, indent.size(), indent) != 0 || line.size() == indent.size()) break;
      const std::string row = line.substr(indent.size());
      if (row.find_first_not_of(' ') == std::string::npos ||
          !std::isdigit(static_cast<unsigned char>(row[row.find_first_not_of(' ')])))
        break;
      out.rows.push_back(row);
    }
  }
  return out;
}

std::string monitor_row(int32_t iter, double residual) {
  return fmt_int(iter, 6) + fmt_exp(residual, 18, 9);
}

}  // namespace

TEST(SxKrylovTwin, MatchesTheCpuSolverOnPoisson) {
  // Same arithmetic up to rounding: the count within 1, the solutions within 1e-10, the true
  // residual of the returned x within 10 abs_tol, with the identity and with Jacobi.
  poisson_fixture fx;
  fx.build(box);
  jacobi_t jacobi;
  jacobi.init(fx.coef, fx.chain.dof, fx.chain.gs);
  const double tol = 1e-11;
  for (const solver_row& sr : solvers)
    for (pc_t* pc : {static_cast<pc_t*>(nullptr), static_cast<pc_t*>(&jacobi)}) {
      SCOPED_TRACE(std::string(sr.name) + (pc == nullptr ? " identity" : " Jacobi"));
      auto cpu = make_cpu(sr.k);
      cpu->init(fx.n, 500, pc, std::nullopt, tol);
      const ksp_monitor_t rc = solve(*cpu, fx, *fx.ax, fx.f.data());
      const vec x_cpu(fx.x.x(), fx.x.x() + fx.n);
      auto sx = make_sx(sr.k, fx.n, 500, tol, pc);
      const ksp_monitor_t rs = solve(*sx, fx, *fx.ax, fx.f.data());
      EXPECT_TRUE(rc.converged);
      EXPECT_TRUE(rs.converged);
      EXPECT_GT(rs.iter, 20);
      EXPECT_LE(std::abs(rs.iter - rc.iter), 1) << rs.iter << " vs " << rc.iter;
      EXPECT_NEAR(rs.res_start, rc.res_start, 1e-14 * rc.res_start);
      EXPECT_LE(rs.res_final, tol);
      EXPECT_LE(max_diff(fx.x.x(), x_cpu.data(), fx.n), 1e-10);
      EXPECT_LE(fx.residual_norm(fx.x.x()), 10 * tol);
      EXPECT_EQ(rs.name_view(), "");
    }
}

TEST(SxKrylovTwin, CoupledSolveIsThreeSolvesInOrder) {
  // x, y, z in this order, each its own solve from zero with its own count: fy = 0 returns at
  // once, fz = f / 1000 starts smaller and needs fewer iterations to the same tolerance.
  poisson_fixture fx;
  fx.build(box);
  const vec zero(fx.n, 0.0);
  vec fz(fx.f);
  for (double& v : fz) v *= 1e-3;
  for (const solver_row& sr : solvers) {
    SCOPED_TRACE(sr.name);
    auto s = make_sx(sr.k, fx.n, 500, 1e-10);
    const ksp_monitor_t alone_x = solve(*s, fx, *fx.ax, fx.f.data());
    const vec x_alone(fx.x.x(), fx.x.x() + fx.n);
    const ksp_monitor_t alone_z = solve(*s, fx, *fx.ax, fz.data());
    for (field_t* u : {&fx.x, &fx.y, &fx.z}) std::fill(u->x(), u->x() + fx.n, 3.0);
    const auto res = s->solve_coupled(*fx.ax, fx.x, fx.y, fx.z, fx.f.data(), zero.data(),
                                      fz.data(), fx.n, fx.coef, fx.blst, fx.blst, fx.blst,
                                      fx.chain.gs);
    EXPECT_LE(std::abs(res[0].iter - alone_x.iter), 1);
    EXPECT_NEAR(res[0].res_start, alone_x.res_start, 1e-14 * alone_x.res_start);
    EXPECT_EQ(res[1].iter, 0);
    EXPECT_EQ(res[1].res_start, 0.0);
    EXPECT_TRUE(res[1].converged);
    EXPECT_LE(std::abs(res[2].iter - alone_z.iter), 1);
    EXPECT_NEAR(res[2].res_start, 1e-3 * alone_x.res_start, 1e-14 * alone_x.res_start);
    EXPECT_LT(res[2].iter + 1, res[0].iter);
    for (const ksp_monitor_t& r : res) {
      EXPECT_TRUE(r.converged);
      EXPECT_EQ(r.name_view(), "");
    }
    EXPECT_LE(max_diff(fx.x.x(), x_alone.data(), fx.n), 1e-10);
    EXPECT_EQ(global_max_abs(fx.y.x(), fx.n), 0.0);
    EXPECT_LE(fx.residual_norm(fx.x.x()), 1e-9);
  }
}

TEST(SxKrylovEdges, ZeroRightHandSideAndAnyIncomingX) {
  // f = 0: x = 0, count 0, residuals 0, converged; CG and PipeCG write nothing, GMRES opens
  // and closes its section without rows. A NaN-filled x is overwritten in every case.
  poisson_fixture fx;
  fx.build(box);
  const vec zero(fx.n, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const solver_row& sr : solvers) {
    SCOPED_TRACE(sr.name);
    auto s = make_sx(sr.k, fx.n, 500, 1e-10, nullptr, true);
    std::fill(fx.x.x(), fx.x.x() + fx.n, nan);
    captured_log log;
    const ksp_monitor_t r0 = solve(*s, fx, *fx.ax, zero.data());
    const std::string text = log.finish();
    EXPECT_EQ(r0.iter, 0);
    EXPECT_EQ(r0.res_start, 0.0);
    EXPECT_EQ(r0.res_final, 0.0);
    EXPECT_TRUE(r0.converged);
    EXPECT_EQ(global_max_abs(fx.x.x(), fx.n), 0.0);  // NaN would not compare equal
    if (pe_rank == 0) {
      if (sr.k == kind::gmres) {
        const monitor_text m = parse_monitor(text, sr.section);
        EXPECT_TRUE(m.has_section) << text;
        EXPECT_TRUE(m.header_ok) << text;
        EXPECT_EQ(m.rows.size(), 0u) << text;
      } else {
        EXPECT_EQ(text, "");
      }
    }

    s->monitor = false;
    const ksp_monitor_t from_zero = solve(*s, fx, *fx.ax, fx.f.data());
    const vec x_ref(fx.x.x(), fx.x.x() + fx.n);
    std::fill(fx.x.x(), fx.x.x() + fx.n, nan);
    const ksp_monitor_t from_nan = solve(*s, fx, *fx.ax, fx.f.data());
    EXPECT_TRUE(from_nan.converged);
    EXPECT_LE(std::abs(from_nan.iter - from_zero.iter), 1);
    EXPECT_LE(max_diff(fx.x.x(), x_ref.data(), fx.n), 1e-12);
    EXPECT_LE(fx.residual_norm(fx.x.x()), 1e-9);
  }
}

TEST(SxKrylovEdges, LimitsOfASolve) {
  // The loop run out: every solver reports the limit, and x holds the updates made (CG's and
  // GMRES's reported residual is that of x). A limit of 0: CG and PipeCG report 0 with the
  // start residual and an empty monitor section. A passed limit holds
  // for that call only.
  poisson_fixture fx;
  fx.build(box);
  vec zero(fx.n, 0.0);
  const double r0 = fx.residual_norm(zero.data());
  struct row {
    const char* what;
    kind k;
    int32_t max_iter;
    std::optional<int32_t> niter;
    int32_t iter;
  };
  const std::vector<row> rows = {
      {"CG run out", kind::cg, 5, std::nullopt, 5},
      {"PipeCG run out", kind::pipecg, 5, std::nullopt, 5},
      {"GMRES run out in mid-cycle", kind::gmres, 5, std::nullopt, 5},
      {"CG passed limit", kind::cg, 500, 7, 7},
      {"PipeCG passed limit", kind::pipecg, 500, 7, 7},
      {"GMRES passed limit", kind::gmres, 500, 7, 7},
      {"CG limit 0", kind::cg, 500, 0, 0},
      {"PipeCG limit 0", kind::pipecg, 500, 0, 0},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    const solver_row& sr = solvers[static_cast<int>(c.k)];
    auto s = make_sx(c.k, fx.n, c.max_iter, 1e-10, nullptr, true);
    captured_log log;
    const ksp_monitor_t res = solve(*s, fx, *fx.ax, fx.f.data(), c.niter);
    const std::string text = log.finish();
    EXPECT_EQ(res.iter, c.iter);
    EXPECT_FALSE(res.converged);
    EXPECT_NEAR(res.res_start, r0, 1e-14 * r0);
    if (c.k == kind::pipecg && c.niter != 0) {
      // The last iteration updates x after its test: x holds limit updates (the iterate of
      // CG after as many iterations), the reported residual is that of the one before.
      const int32_t limit = c.iter;
      const double x_res = fx.residual_norm(fx.x.x());
      sx_cg_t cg;
      cg.init(fx.n, 500, nullptr, std::nullopt, 0.0);
      EXPECT_NEAR(x_res, solve(cg, fx, *fx.ax, fx.f.data(), limit).res_final, 1e-8 * r0);
      EXPECT_NEAR(res.res_final, solve(cg, fx, *fx.ax, fx.f.data(), limit - 1).res_final,
                  1e-8 * r0);
    } else {
      EXPECT_NEAR(fx.residual_norm(fx.x.x()), res.res_final, 1e-8 * r0);
    }
    if (c.niter == 0) {
      EXPECT_EQ(res.res_final, res.res_start);
      EXPECT_EQ(global_max_abs(fx.x.x(), fx.n), 0.0);
    } else {
      EXPECT_NE(res.res_final, res.res_start);
      EXPECT_GT(global_max_abs(fx.x.x(), fx.n), 0.0);
    }
    if (pe_rank == 0) {
      const monitor_text m = parse_monitor(text, sr.section);
      EXPECT_TRUE(m.has_section && m.header_ok) << text;
      // One row per iteration run.
      const std::size_t run = static_cast<std::size_t>(c.iter);
      EXPECT_EQ(m.rows.size(), run) << text;
      EXPECT_EQ(iteration_lines(text), static_cast<int>(run)) << text;
    }
    if (c.niter.has_value()) {
      // The next call without a limit runs to convergence under max_iter.
      const ksp_monitor_t full = solve(*s, fx, *fx.ax, fx.f.data());
      EXPECT_TRUE(full.converged);
      EXPECT_GT(full.iter, c.iter + 10);
    }
  }
}

TEST(SxKrylovEdges, VerdictAgainstMaxIterAndAbsTol) {
  // The verdict is the residual's alone, whatever the count, and lets a residual equal to
  // abs_tol pass; the loop's own test is strict. With r(c) the residual reported after a run
  // limited to c (c chosen so that no earlier report is as small):
  // - abs_tol between r(c) and the earlier ones: the solve leaves with count c, converged
  //   also when c is max_iter (its last allowed iteration);
  // - abs_tol = r(c), limit c passed: the loop does not leave early, yet the verdict passes.
  // One element under an operator of 7 distinct eigenvalues: no shared points, so that every
  // run repeats the same bits on any number of ranks.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 1, .ny = 1, .nz = 1, .lx = 5});
  vec f(fx.n, 1.0);
  fx.blst.apply_scalar_array(f.data(), fx.n);
  k_diag_ax_t diag(7);
  for (const solver_row& sr : solvers) {
    SCOPED_TRACE(sr.name);
    auto s = make_sx(sr.k, fx.n, 500, 0.0);
    vec reported(7);
    for (int32_t c = 1; c < 7; ++c) reported[c] = solve(*s, fx, diag, f.data(), c).res_final;
    const auto lowest_before = [&](int32_t k) {
      return *std::min_element(reported.begin() + 1, reported.begin() + k);
    };
    int32_t c = 3;
    while (c < 6 && reported[c] >= lowest_before(c)) ++c;
    ASSERT_LT(reported[c], lowest_before(c));
    const double between = std::sqrt(reported[c] * lowest_before(c));
    struct row {
      const char* what;
      int32_t max_iter;
      double abs_tol;
      std::optional<int32_t> niter;
      int32_t iter;
      bool converged;
    };
    for (const row& v : std::vector<row>{
             {"passes below max_iter", c + 1, between, std::nullopt, c, true},
             {"passes at max_iter", c, between, std::nullopt, c, true},
             {"equal to abs_tol at the passed limit", 500, reported[c], c, c, true},
             {"equal to abs_tol, max_iter reached", c, reported[c], c, c, true}}) {
      SCOPED_TRACE(v.what);
      s->max_iter = v.max_iter;
      s->abs_tol = v.abs_tol;
      const ksp_monitor_t res = solve(*s, fx, diag, f.data(), v.niter);
      EXPECT_EQ(res.iter, v.iter);
      EXPECT_EQ(res.converged, v.converged);
      EXPECT_EQ(res.res_final, reported[c]);
    }
  }
}

TEST(SxKrylovEdges, PipecgStartBelowTolerance) {
  // A start residual below abs_tol (but not zero): one iteration runs up to its test and the
  // loop leaves before any update; count 1, x = 0, converged; its one monitor row is the
  // start residual.
  poisson_fixture fx;
  fx.build(box);
  vec zero(fx.n, 0.0);
  const double r0 = fx.residual_norm(zero.data());
  auto s = make_sx(kind::pipecg, fx.n, 500, 2 * r0, nullptr, true);
  std::fill(fx.x.x(), fx.x.x() + fx.n, 1.0);
  captured_log log;
  const ksp_monitor_t res = solve(*s, fx, *fx.ax, fx.f.data());
  const std::string text = log.finish();
  EXPECT_EQ(res.iter, 1);
  EXPECT_TRUE(res.converged);
  EXPECT_EQ(res.res_final, res.res_start);
  EXPECT_EQ(global_max_abs(fx.x.x(), fx.n), 0.0);
  if (pe_rank == 0) {
    const monitor_text m = parse_monitor(text, "Krylov monitor (PipeCG)");
    ASSERT_EQ(m.rows.size(), 1u) << text;
    EXPECT_EQ(m.rows[0], monitor_row(1, res.res_start));
  }
}

TEST(SxKrylovOneElement, KDistinctEigenvalues) {
  // CG converges in k iterations; PipeCG reports k + 1 (its test precedes the update); GMRES
  // with a restart length of at least k in k steps; x is f / d in every case.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 1, .ny = 1, .nz = 1, .lx = 5});
  vec f(fx.n, 1.0);
  fx.blst.apply_scalar_array(f.data(), fx.n);
  for (int32_t k : {2, 3, 5}) {
    k_diag_ax_t diag(k);
    for (const solver_row& sr : solvers) {
      SCOPED_TRACE(std::string(sr.name) + " k " + std::to_string(k));
      auto s = make_sx(sr.k, fx.n, 100, 1e-9);
      const ksp_monitor_t res = solve(*s, fx, diag, f.data());
      EXPECT_EQ(res.iter, sr.k == kind::pipecg ? k + 1 : k);
      EXPECT_TRUE(res.converged);
      for (int32_t i = 0; i < fx.n; ++i)
        EXPECT_NEAR(fx.x.x()[i], f[i] / diag.d(i), 1e-12) << i;
    }
  }
}

TEST(SxKrylovOneElement, GmresRestartsFromTheTrueResidual) {
  // m_restart 2 < k = 5: each later cycle starts with A x of the x the cycles before left
  // (the first such call sees exactly the x of a solve limited to one cycle); the start
  // residual is the first cycle's; one operator call per step plus one per restart.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 1, .ny = 1, .nz = 1, .lx = 5});
  vec f(fx.n, 1.0);
  fx.blst.apply_scalar_array(f.data(), fx.n);
  vec zero(fx.n, 0.0);
  k_diag_ax_t diag(5);
  sx_gmres_t g;
  g.m_restart = 2;
  g.init(fx.n, 200, nullptr, std::nullopt, 1e-9);
  solve(g, fx, diag, f.data(), 2);
  const vec x_one_cycle(fx.x.x(), fx.x.x() + fx.n);

  diag.calls = 0;
  diag.keep_call = 2;  // after the two steps of the first cycle
  diag.x_data = fx.x.x();
  const ksp_monitor_t res = solve(g, fx, diag, f.data());
  ASSERT_TRUE(res.converged);
  ASSERT_GT(res.iter, 4);
  const long cycles = (res.iter + 1) / 2;
  EXPECT_EQ(diag.calls, res.iter + cycles - 1);
  EXPECT_TRUE(diag.kept_was_x);
  ASSERT_EQ(diag.kept.size(), x_one_cycle.size());
  EXPECT_TRUE(std::equal(diag.kept.begin(), diag.kept.end(), x_one_cycle.begin()));
  EXPECT_GT(global_max_abs(x_one_cycle.data(), fx.n), 0.0);
  const double r0 = std::sqrt(glsc3(f.data(), f.data(), fx.coef.mult.data(), fx.n) /
                              fx.coef.volume);
  EXPECT_NEAR(res.res_start, r0, 1e-15 * r0);
  for (int32_t i = 0; i < fx.n; ++i) EXPECT_NEAR(fx.x.x()[i], f[i] / diag.d(i), 1e-9) << i;
}

TEST(SxKrylovOneElement, GmresBreaksDownOnTheIdentity) {
  // A = I: the first step's orthogonalised vector is exactly zero: converged, count 1, final
  // residual 0, no monitor row, x = f. Sixteen interior points of value 3 make v = f / 12
  // and h(1, 1) = 1 exact, so that the zero is exact.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 1, .ny = 1, .nz = 1, .lx = 5});
  vec f(fx.n, 0.0);
  int32_t set = 0;
  for (int32_t i = 0; i < fx.n && set < 16; ++i) {
    const int32_t a = i % 5, b = (i / 5) % 5, c = i / 25;
    if (a == 0 || a == 4 || b == 0 || b == 4 || c == 0 || c == 4) continue;
    f[i] = 3.0;
    ++set;
  }
  k_diag_ax_t identity(1);
  auto g = make_sx(kind::gmres, fx.n, 100, 1e-30, nullptr, true);
  captured_log log;
  const ksp_monitor_t res = solve(*g, fx, identity, f.data());
  const std::string text = log.finish();
  EXPECT_TRUE(res.converged);
  EXPECT_EQ(res.iter, 1);
  EXPECT_EQ(res.res_final, 0.0);
  EXPECT_GT(res.res_start, 0.0);
  if (pe_rank == 0) EXPECT_EQ(parse_monitor(text, "Krylov monitor (GMRES)").rows.size(), 0u);
  EXPECT_EQ(max_diff(fx.x.x(), f.data(), fx.n), 0.0);
}

TEST(SxKrylovMonitor, SectionHeaderAndOneRowPerIteration) {
  // The section title, the column header, 25 hyphens, then one row "(I6,E18.9)" per
  // iteration, the last one the final residual; PipeCG's first row is the start residual.
  poisson_fixture fx;
  fx.build(box);
  for (const solver_row& sr : solvers) {
    SCOPED_TRACE(sr.name);
    auto s = make_sx(sr.k, fx.n, 500, 1e-9, nullptr, true);
    captured_log log;
    const ksp_monitor_t res = solve(*s, fx, *fx.ax, fx.f.data());
    const std::string text = log.finish();
    ASSERT_TRUE(res.converged);
    if (pe_rank != 0) continue;
    const monitor_text m = parse_monitor(text, sr.section);
    EXPECT_TRUE(m.has_section) << text;
    EXPECT_TRUE(m.header_ok) << text;
    ASSERT_EQ(static_cast<int32_t>(m.rows.size()), res.iter) << text;
    for (int32_t i = 0; i < res.iter; ++i)
      EXPECT_EQ(m.rows[i].substr(0, 6), fmt_int(i + 1, 6)) << m.rows[i];
    EXPECT_EQ(m.rows.back(), monitor_row(res.iter, res.res_final));
    if (sr.k == kind::pipecg) EXPECT_EQ(m.rows.front(), monitor_row(1, res.res_start));
    EXPECT_EQ(iteration_lines(text), res.iter);
  }
}

TEST(SxKrylovReductions, GlobalSumsOfAnIteration) {
  // CG: one blocking sum of one value before the loop and three per iteration. PipeCG: the
  // one blocking sum before the loop, then per iteration one non-blocking in-place sum of
  // three values and one wait. GMRES (m_restart 4, 10 steps): per cycle one sum for the
  // residual, then per step j one sum of j values and one of alpha.
  poisson_fixture fx;
  fx.build(box);
  jacobi_t jacobi;
  jacobi.init(fx.coef, fx.chain.dof, fx.chain.gs);
  for (pc_t* pc : {static_cast<pc_t*>(nullptr), static_cast<pc_t*>(&jacobi)}) {
    SCOPED_TRACE(pc == nullptr ? "identity" : "Jacobi");
    {
      auto s = make_sx(kind::cg, fx.n, 500, 1e-9, pc);
      mpi_counters.reset();
      const ksp_monitor_t res = solve(*s, fx, *fx.ax, fx.f.data());
      const test::mpi_counters_t counted = mpi_counters;
      ASSERT_TRUE(res.converged);
      ASSERT_EQ(counted.allreduce, 1 + 3 * res.iter);
      for (long i = 0; i < std::min<long>(counted.allreduce, 512); ++i)
        EXPECT_EQ(counted.counts[static_cast<std::size_t>(i)], 1) << i;
      EXPECT_EQ(counted.iallreduce, 0);
    }
    {
      auto s = make_sx(kind::pipecg, fx.n, 500, 1e-9, pc);
      mpi_counters.reset();
      const ksp_monitor_t res = solve(*s, fx, *fx.ax, fx.f.data());
      const test::mpi_counters_t counted = mpi_counters;
      ASSERT_TRUE(res.converged);
      EXPECT_EQ(counted.allreduce, 1);
      EXPECT_EQ(counted.counts[0], 1);
      EXPECT_EQ(counted.iallreduce, res.iter);
      EXPECT_EQ(counted.iallreduce_other, 0);
      EXPECT_EQ(counted.wait, res.iter);
    }
    {
      sx_gmres_t g;
      g.m_restart = 4;
      g.init(fx.n, 500, pc, std::nullopt, 0.0);
      mpi_counters.reset();
      const ksp_monitor_t res = solve(g, fx, *fx.ax, fx.f.data(), 10);
      const test::mpi_counters_t counted = mpi_counters;
      ASSERT_EQ(res.iter, 10);
      std::vector<int> expected;
      for (int32_t step = 0; step < 10; ++step) {
        const int j = step % 4 + 1;
        if (j == 1) expected.push_back(1);
        expected.push_back(j);
        expected.push_back(1);
      }
      ASSERT_EQ(counted.allreduce, static_cast<long>(expected.size()));
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), counted.counts.begin()));
      EXPECT_EQ(counted.iallreduce, 0);
    }
  }
}

TEST(SxGmres, RanksHoldingFewerPointsThanTheRestartLength) {
  // Two elements: at -n 4 two ranks hold no point, yet each step sums j <= 30 values of the
  // Hessenberg column; the receive buffer holds m_restart values, not n. Same solution as
  // the CPU GMRES.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 2, .ny = 1, .nz = 1, .lx = 5});
  sx_gmres_t g;
  g.init(fx.n, 500, nullptr, std::nullopt, 1e-11);
  EXPECT_EQ(g.reduce_buf.size(), 30u);
  const ksp_monitor_t res = solve(g, fx, *fx.ax, fx.f.data());
  const vec x_sx(fx.x.x(), fx.x.x() + fx.n);
  gmres_t cpu;
  cpu.init(fx.n, 500, nullptr, std::nullopt, 1e-11);
  const ksp_monitor_t rc = solve(cpu, fx, *fx.ax, fx.f.data());
  EXPECT_TRUE(res.converged);
  EXPECT_GT(res.iter, 5);
  EXPECT_LE(std::abs(res.iter - rc.iter), 1);
  EXPECT_LE(max_diff(x_sx.data(), fx.x.x(), fx.n), 1e-10);
  std::copy(x_sx.begin(), x_sx.end(), fx.x.x());
  EXPECT_LE(fx.residual_norm(fx.x.x()), 1e-10);
}
