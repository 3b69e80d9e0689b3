// Conjugate gradient and coupled conjugate gradient on the Poisson fixture, serially and
// across ranks: convergence to the exact solution, the iteration count and verdict at every
// limit, the batched solution update against point-by-point and textbook references, the
// global sums per iteration, and no allocation in a solve.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/bcknd/cpu/cg_cpld.hpp"
#include "math/math.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

namespace {
long allreduce_calls = 0;
}  // namespace

extern "C" int MPI_Allreduce(const void* sendbuf, void* recvbuf, int count,
                             MPI_Datatype datatype, MPI_Op op, MPI_Comm comm) {
  ++allreduce_calls;
  return PMPI_Allreduce(sendbuf, recvbuf, count, datatype, op, comm);
}

using namespace vork;
using test::poisson_fixture;
using test::poisson_options;
using vec = std::vector<double>;

namespace {

const std::string full_message =
    "The full Helmholtz operators cannot be applied to a single field. This error is common "
    "when turbulence modelling or variable material properties are on, but a velocity solver "
    "not supporting a coupled solve is selected. Fixed by setting the solver type to e.g. "
    "coupledcg.";

// The element mass: w = B u point by point. After the gather-scatter sum it is the assembled
// (diagonal) mass matrix, so CG converges in as many iterations as the right-hand side has
// distinct eigen-components. It also notes, at each call, whether the watched solution field
// is still zero on this rank.
class mass_ax_t final : public ax_t {
 public:
  const field_t* watched = nullptr;
  mutable std::vector<int> x_was_zero;

  void compute(double* w, const double* u, const coef_t& coef, const mesh_t&,
               const space_t&) const override {
    const int32_t n = static_cast<int32_t>(coef.B.size());
    for (int32_t i = 0; i < n; ++i) w[i] = coef.B[i] * u[i];
    if (watched != nullptr) {
      const double* x = watched->x();
      x_was_zero.push_back(std::all_of(x, x + n, [](double v) { return v == 0.0; }));
    }
  }
  void compute_vector(double* au, double* av, double* aw, const double* u, const double* v,
                      const double* w, const coef_t& coef, const mesh_t& msh,
                      const space_t& Xh) const override {
    compute(au, u, coef, msh, Xh);
    compute(av, v, coef, msh, Xh);
    compute(aw, w, coef, msh, Xh);
  }
};

// A symmetric diagonal preconditioner with the same weight on every copy of a point.
class coord_pc_t final : public pc_t {
 public:
  explicit coord_pc_t(const dofmap_t& dof) {
    d.resize(static_cast<std::size_t>(dof.size()));
    for (std::size_t i = 0; i < d.size(); ++i)
      d[i] = 1.0 / (1.0 + 0.1 * (dof.x[i] + 2.0 * dof.y[i] + 3.0 * dof.z[i]));
  }
  void update() override {}
  void solve(double* z, const double* r, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) z[i] = r[i] * d[i];
  }
  vec d;
};

// `iters` iterations of preconditioned CG from zero. batched: the solver's own arithmetic
// with the seven-direction update done point by point; otherwise the textbook form that
// updates x in every iteration.
vec reference_cg(poisson_fixture& fx, const ax_t& ax, pc_t& pc, int32_t iters, bool batched) {
  const int32_t n = fx.n;
  const double* mult = fx.coef.mult.data();
  vec x(n, 0.0), r = fx.f, z(n), w(n), p(static_cast<std::size_t>(n) * 7, 0.0), alpha(7);
  int32_t prev = 6, cur = 0;
  double rtz1 = 1.0;
  for (int32_t it = 1; it <= iters; ++it) {
    pc.solve(z.data(), r.data(), n);
    const double rtz2 = rtz1;
    rtz1 = glsc3(r.data(), mult, z.data(), n);
    const double beta = it == 1 ? 0.0 : rtz1 / rtz2;
    double* pc_ = p.data() + static_cast<std::size_t>(cur) * n;
    const double* pp = p.data() + static_cast<std::size_t>(prev) * n;
    for (int32_t i = 0; i < n; ++i) pc_[i] = pp[i] * beta + z[i];
    ax.compute(w.data(), pc_, fx.coef, fx.chain.msh, fx.chain.Xh);
    fx.chain.gs.op_vector(w.data(), n, 1);
    fx.blst.apply_scalar_array(w.data(), n);
    const double a = rtz1 / glsc3(w.data(), mult, pc_, n);
    for (int32_t i = 0; i < n; ++i) r[i] = r[i] - w[i] * a;
    if (!batched) {
      for (int32_t i = 0; i < n; ++i) x[i] += a * pc_[i];
      prev = cur;
      cur = cur == 6 ? 0 : cur + 1;
      continue;
    }
    alpha[cur] = a;
    if (cur == 6 || it == iters) {
      for (int32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (int32_t l = 0; l <= cur; ++l) s = s + p[static_cast<std::size_t>(l) * n + i] * alpha[l];
        x[i] = x[i] + s;
      }
      prev = cur;
      cur = 0;
    } else {
      prev = cur;
      ++cur;
    }
  }
  return x;
}

double global_max_abs(const double* a, int32_t n) {
  double m = 0.0;
  for (int32_t i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i]));
  MPI_Allreduce(MPI_IN_PLACE, &m, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return m;
}

bool all_zero(const field_t& f) { return global_max_abs(f.x(), f.size()) == 0.0; }

// Monitor lines of one iteration in a log text: lines whose first non-blank is a digit.
int iteration_lines(const std::string& text) {
  std::istringstream in(text);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    const auto a = line.find_first_not_of(' ');
    if (a != std::string::npos && std::isdigit(static_cast<unsigned char>(line[a]))) ++count;
  }
  return count;
}

struct captured_log {
  test::scoped_env env;
  std::unique_ptr<test::log_capture> cap;
  captured_log() {
    env.clear_log_variables();
    cap = std::make_unique<test::log_capture>();
  }
  std::string finish() { return cap->finish(); }
};

}  // namespace

TEST(Cg, SolvesPoissonToTheExactSolution) {
  // The same iteration count on every rank count; the discrete solution approaches the exact
  // one spectrally as the order grows.
  struct row {
    int32_t lx;
    int32_t iters;
    double max_error;
  };
  double last_error = 1.0;
  for (const row& c : std::vector<row>{{4, 44, 1e-3}, {6, 82, 5e-6}, {8, 121, 2e-8}}) {
    SCOPED_TRACE("lx " + std::to_string(c.lx));
    poisson_fixture fx;
    fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = c.lx});
    cg_t cg;
    cg.init(fx.n, 500, nullptr, std::nullopt, 1e-10);
    const ksp_monitor_t res = cg.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst,
                                       fx.chain.gs);
    const double err = fx.max_error(fx.x.x());
    EXPECT_TRUE(res.converged);
    EXPECT_EQ(res.iter, c.iters);
    EXPECT_LT(err, c.max_error);
    EXPECT_LT(res.res_final, 1e-10);
    EXPECT_LT(fx.residual_norm(fx.x.x()), 2e-10);
    vec zero(fx.n, 0.0);
    EXPECT_NEAR(res.res_start, fx.residual_norm(zero.data()), 1e-15 * res.res_start);
    EXPECT_LT(err, last_error / 10);
    last_error = err;
  }
}
