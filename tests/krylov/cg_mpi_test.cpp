// Conjugate gradient and coupled conjugate gradient on the Poisson fixture, serially and
// across ranks: convergence to the exact solution, the iteration count and verdict at every
// limit, the batched solution update against point-by-point and textbook references, the
// global sums per iteration, and no allocation in a solve.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <array>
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
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/krylov_fctry.hpp"
#include "bc/bc_list.hpp"
#include "bc/zero_dirichlet.hpp"
#include "math/math.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "math/operators.hpp"
#include "support/box_mesh.hpp"
#include "support/poisson_fixture.hpp"
#include "mpi_counters.hpp"
#include "solver_checks.hpp"

using vork::test::mpi_counters;
using vork::test::mpi_counters_t;

long vork::test::counted_allocations_in(const std::function<void()>& f) {
  return allocations_in(f);
}

extern "C" int MPI_Allreduce(const void* sendbuf, void* recvbuf, int count,
                             MPI_Datatype datatype, MPI_Op op, MPI_Comm comm) {
  if (mpi_counters.allreduce < static_cast<long>(mpi_counters.counts.size()))
    mpi_counters.counts[static_cast<std::size_t>(mpi_counters.allreduce)] = count;
  ++mpi_counters.allreduce;
  return PMPI_Allreduce(sendbuf, recvbuf, count, datatype, op, comm);
}

extern "C" int MPI_Iallreduce(const void* sendbuf, void* recvbuf, int count,
                              MPI_Datatype datatype, MPI_Op op, MPI_Comm comm,
                              MPI_Request* request) {
  ++mpi_counters.iallreduce;
  if (sendbuf != MPI_IN_PLACE || count != 3) ++mpi_counters.iallreduce_other;
  return PMPI_Iallreduce(sendbuf, recvbuf, count, datatype, op, comm, request);
}

extern "C" int MPI_Wait(MPI_Request* request, MPI_Status* status) {
  ++mpi_counters.wait;
  return PMPI_Wait(request, status);
}

using namespace vork;
using test::all_zero;
using test::captured_log;
using test::coord_pc_t;
using test::global_max_abs;
using test::iteration_lines;
using test::poisson_fixture;
using test::poisson_options;
using vec = std::vector<double>;

namespace {

const std::string full_message =
    "The full Helmholtz operators cannot be applied to a single field. This error is common "
    "when turbulence modelling or variable material properties are on, but a velocity solver "
    "not supporting a coupled solve is selected. Fixed by setting the solver type to e.g. "
    "coupled_cg.";

// A diagonal operator: w = B c u point by point, c = 1 + x + 10 y + 100 z. After the
// gather-scatter sum it is diagonal with the assembled mass times c, so CG converges in as
// many iterations as the right-hand side has points of distinct B c. It also notes, at each
// call, whether the watched solution field is still zero on this rank.
class mass_ax_t final : public ax_t {
 public:
  const field_t* watched = nullptr;
  mutable std::vector<int> x_was_zero;

  static double weight(const coef_t& coef, int32_t i) {
    const dofmap_t& d = *coef.dof;
    return coef.B[i] * (1.0 + d.x[i] + 10.0 * d.y[i] + 100.0 * d.z[i]);
  }
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t&,
               const space_t&) const override {
    const int32_t n = static_cast<int32_t>(coef.B.size());
    for (int32_t i = 0; i < n; ++i) w[i] = weight(coef, i) * u[i];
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

}  // namespace

TEST(Cg, SolvesPoissonToTheExactSolution) {
  // The same iteration count on every rank count; the discrete solution approaches the exact
  // one spectrally as the order grows. Each tolerance lies well between two successive
  // residuals, so that rounding differences between rank counts cannot move the count.
  struct row {
    int32_t lx;
    double abs_tol;
    int32_t iters;
    double max_error;
  };
  double last_error = 1.0;
  for (const row& c : std::vector<row>{{4, 7e-10, 40, 1e-3}, {6, 9e-10, 75, 5e-6},
                                       {8, 1.1e-9, 108, 5e-8}}) {
    SCOPED_TRACE("lx " + std::to_string(c.lx));
    poisson_fixture fx;
    fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = c.lx});
    cg_t cg;
    cg.init(fx.n, 500, nullptr, std::nullopt, c.abs_tol);
    const ksp_monitor_t res = cg.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst,
                                       fx.chain.gs);
    const double err = fx.max_error(fx.x.x());
    EXPECT_TRUE(res.converged);
    EXPECT_EQ(res.iter, c.iters);
    EXPECT_LT(err, c.max_error);
    EXPECT_LT(res.res_final, c.abs_tol);
    EXPECT_LT(fx.residual_norm(fx.x.x()), 2 * c.abs_tol);
    vec zero(fx.n, 0.0);
    EXPECT_NEAR(res.res_start, fx.residual_norm(zero.data()), 1e-15 * res.res_start);
    EXPECT_LT(err, last_error / 10);
    last_error = err;
  }
}

TEST(Cg, LimitsAndVerdicts) {
  // iter is the iterations done: the converging iteration, else the limit; a limit below 1
  // opens and closes the monitor without an iteration line.
  struct row {
    const char* what;
    bool zero_rhs;
    int32_t max_iter;
    std::optional<int32_t> niter;
    int32_t iter;
    bool converged;
    bool section;  // a monitor section is logged
  };
  const std::vector<row> cases = {
      {"zero right-hand side", true, 50, std::nullopt, 0, true, false},
      {"limit reached", false, 5, std::nullopt, 5, false, true},
      {"niter below max_iter", false, 100, 5, 5, false, true},
      {"limit of zero", false, 0, std::nullopt, 0, false, true},
      {"negative niter", false, 100, -3, 0, false, true},
  };
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = 5});
  for (const row& c : cases) {
    SCOPED_TRACE(c.what);
    cg_t cg;
    cg.init(fx.n, c.max_iter, nullptr, std::nullopt, 1e-10, true);
    const vec f = c.zero_rhs ? vec(fx.n, 0.0) : fx.f;
    std::fill(fx.x.x(), fx.x.x() + fx.n, 1.0);
    captured_log log;
    const ksp_monitor_t res =
        cg.solve(*fx.ax, fx.x, f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, c.niter);
    const std::string text = log.finish();
    EXPECT_EQ(res.iter, c.iter);
    EXPECT_EQ(res.converged, c.converged);
    EXPECT_EQ(res.name_view(), "");
    vec zero(fx.n, 0.0);
    EXPECT_NEAR(res.res_start, c.zero_rhs ? 0.0 : fx.residual_norm(zero.data()),
                1e-14 * res.res_start);
    if (c.iter == 0) {
      EXPECT_TRUE(all_zero(fx.x));
      EXPECT_EQ(res.res_final, res.res_start);
    } else {
      EXPECT_LT(res.res_final, res.res_start);
      EXPECT_NEAR(res.res_final, fx.residual_norm(fx.x.x()), 1e-9 * res.res_start);
    }
    if (pe_rank == 0) {
      EXPECT_EQ(text.find("Krylov monitor (CG)") != std::string::npos, c.section) << text;
      EXPECT_EQ(iteration_lines(text), c.section ? c.iter : 0) << text;
      if (!c.section) EXPECT_EQ(text, "");
    }
  }
}

TEST(Cg, BatchOfDirectionsAddedInOneSweep) {
  // Under the mass operator a right-hand side on k points of distinct mass converges in k
  // iterations. x stays zero until a batch of seven directions (or the last one) is added;
  // convergence in the iteration equal to max_iter is reported as not converged.
  struct row {
    int32_t points;
    int32_t max_iter;
    int32_t iter;
    bool converged;
  };
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = 5});
  mass_ax_t mass;
  mass.watched = &fx.x;
  for (const row& c : std::vector<row>{{4, 50, 4, true}, {4, 4, 4, true}, {10, 50, 10, true}}) {
    SCOPED_TRACE(std::to_string(c.points) + " points, max_iter " + std::to_string(c.max_iter));
    // Interior points of the element of global id 1, which no other element shares.
    vec f(fx.n, 0.0);
    std::vector<int32_t> picked;
    const int32_t lx = fx.chain.Xh.lx;
    if (fx.chain.msh.offset_el == 0 && fx.chain.msh.nelv > 0)
      for (int32_t k = 1; k < lx - 1 && static_cast<int32_t>(picked.size()) < c.points; ++k)
        for (int32_t j = 1; j < lx - 1 && static_cast<int32_t>(picked.size()) < c.points; ++j)
          for (int32_t i = 1; i < lx - 1 && static_cast<int32_t>(picked.size()) < c.points; ++i)
            picked.push_back(i + lx * (j + lx * k));
    for (int32_t p : picked) f[p] = 1.0;
    cg_t cg;
    cg.init(fx.n, c.max_iter, nullptr, std::nullopt, 1e-9);
    mass.x_was_zero.clear();
    const ksp_monitor_t res =
        cg.solve(mass, fx.x, f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    EXPECT_EQ(res.iter, c.iter);
    EXPECT_EQ(res.converged, c.converged);
    // One call per iteration, then the check of the result's true residual.
    ASSERT_EQ(static_cast<int32_t>(mass.x_was_zero.size()), c.iter + 1);
    for (int32_t call = 0; call < c.iter; ++call) {
      int zero = mass.x_was_zero[call];
      MPI_Allreduce(MPI_IN_PLACE, &zero, 1, MPI_INT, MPI_LAND, vork_comm);
      EXPECT_EQ(zero != 0, call < 7) << "operator call " << call + 1;
    }
    for (int32_t p : picked) {
      const double exact = 1.0 / mass_ax_t::weight(fx.coef, p);
      EXPECT_NEAR(fx.x.x()[p], exact, 1e-12 * exact);
      fx.x.x()[p] = 0.0;
    }
    EXPECT_TRUE(all_zero(fx.x));  // nothing anywhere else
  }
}

TEST(Cg, MatchesPointwiseBatchAndTextbookPcg) {
  // A tail shorter than a block (700 points: no full block) and one full block plus a tail
  // (1500), serially; twenty iterations with a tolerance of 0 never stop early.
  struct row {
    poisson_options box;
    bool mass;  // the mass operator (2-D) instead of the stiffness
  };
  for (const row& c :
       std::vector<row>{{{.nx = 7, .ny = 4, .nz = 0, .lx = 5}, true},
                        {{.nx = 3, .ny = 2, .nz = 2, .lx = 5}, false}}) {
    poisson_fixture fx;
    fx.build(c.box);
    SCOPED_TRACE("points " + std::to_string(fx.n));
    mass_ax_t mass;
    const ax_t& ax = c.mass ? static_cast<const ax_t&>(mass) : *fx.ax;
    coord_pc_t pc(fx.chain.dof);
    cg_t cg;
    cg.init(fx.n, 20, &pc, std::nullopt, 0.0);
    const ksp_monitor_t res =
        cg.solve(ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    EXPECT_EQ(res.iter, 20);
    EXPECT_FALSE(res.converged);
    const vec batched = reference_cg(fx, ax, pc, 20, true);
    const vec textbook = reference_cg(fx, ax, pc, 20, false);
    int32_t differ = 0;
    vec diff(fx.n);
    for (int32_t i = 0; i < fx.n; ++i) {
      differ += fx.x.x()[i] != batched[i];
      diff[i] = fx.x.x()[i] - textbook[i];
    }
    // Beyond one peer the gather-scatter adds the peers' contributions in the order they
    // arrive, so two equal products may differ in the last bit: bitwise only up to two ranks.
    if (pe_size <= 2) EXPECT_EQ(differ, 0);
    EXPECT_LE(global_max_abs(diff.data(), fx.n), 1e-12 * global_max_abs(textbook.data(), fx.n));
  }
}

TEST(Cg, GlobalSumsAndNoAllocation) {
  // One global sum before the loop; per iteration three in the coupled solver and two in cg,
  // whose default preconditioner (the identity) works point by point, so that r.z shares
  // the sum of the residual norm. Nothing allocated in a solve.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = 5});
  field_t &y = fx.y, &z = fx.z;
  const vec zero(fx.n, 0.0);
  struct row {
    bool coupled;
    const vec* f;
    int32_t max_iter;
    int32_t iter;
  };
  // The coupled solve of three copies of f starts from a residual sqrt(3) times larger.
  for (const row& c : std::vector<row>{{false, &zero, 10, 0},
                                       {false, &fx.f, 12, 12},
                                       {false, &fx.f, 500, 51},
                                       {true, &zero, 10, 0},
                                       {true, &fx.f, 12, 12},
                                       {true, &fx.f, 500, 53}}) {
    SCOPED_TRACE(std::string(c.coupled ? "coupled" : "single") + " max_iter " +
                 std::to_string(c.max_iter));
    std::unique_ptr<ksp_t> s;
    if (c.coupled)
      s = std::make_unique<cg_cpld_t>();
    else
      s = std::make_unique<cg_t>();
    s->init(fx.n, c.max_iter, nullptr, std::nullopt, 1e-8);
    int32_t iter = -1;
    mpi_counters.reset();
    const long allocated = test::allocations_in([&] {
      if (c.coupled)
        iter = s->solve_coupled(*fx.ax, fx.x, y, z, c.f->data(), c.f->data(), c.f->data(),
                                fx.n, fx.coef, fx.blst, fx.blst, fx.blst, fx.chain.gs)[0]
                   .iter;
      else
        iter = s->solve(*fx.ax, fx.x, c.f->data(), fx.n, fx.coef, fx.blst, fx.chain.gs).iter;
    });
    const long sums = mpi_counters.allreduce;
    EXPECT_EQ(allocated, 0);
    ASSERT_EQ(iter, c.iter);
    // The start, each iteration's, and one for the true residual of a solve that iterated.
    EXPECT_EQ(sums, 1 + (c.coupled ? 3 : 2) * std::min(c.iter, c.max_iter) + (c.iter > 0));
  }
}

// The Poisson fixture on 3 x 2 x 2 elements of order 4 with its Jacobi preconditioner.
struct jacobi_poisson {
  poisson_fixture fx;
  jacobi_t pc;
  jacobi_poisson() {
    fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = 5});
    pc.init(fx.coef, fx.chain.dof, fx.chain.gs);
    pc.update();
  }
};

TEST(Cg, PointwisePreconditionerSharesTheNormSum) {
  // With the Jacobi preconditioner z and r.z of the next iteration are formed with the
  // residual and summed with its norm in one reduction of two values: the same bits as the
  // textbook order of three reductions per iteration, on every rank count.
  jacobi_poisson jp;
  poisson_fixture& fx = jp.fx;
  jacobi_t& pc = jp.pc;
  cg_t cg;
  cg.init(fx.n, 20, &pc, std::nullopt, 0.0);
  mpi_counters.reset();
  const ksp_monitor_t res = cg.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst,
                                     fx.chain.gs);
  const mpi_counters_t counted = mpi_counters;
  EXPECT_EQ(res.iter, 20);
  // The start, two per iteration, then the true residual of the result.
  ASSERT_EQ(counted.allreduce, 1 + 2 * 20 + 1);
  EXPECT_EQ(counted.counts[static_cast<std::size_t>(counted.allreduce - 1)], 1);
  // The first sum and then every second one carry the norm and r.z.
  for (long k = 0; k < counted.allreduce - 1; ++k)
    EXPECT_EQ(counted.counts[static_cast<std::size_t>(k)], k % 2 == 0 ? 2 : 1) << "sum " << k;
  const vec ref = reference_cg(fx, *fx.ax, pc, 20, true);
  int32_t differ = 0;
  for (int32_t i = 0; i < fx.n; ++i) differ += fx.x.x()[i] != ref[i];
  MPI_Allreduce(MPI_IN_PLACE, &differ, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  EXPECT_EQ(differ, 0);
}

TEST(Cg, CoupledSolveSideBySideMatchesThreeSolves) {
  // With Jacobi the three systems iterate side by side: every component gets the bits, the
  // iteration count and the residuals of a solve of its own, also when one starts converged,
  // one converges early or the limit stops them, and the step's sums share one reduction.
  jacobi_poisson jp;
  poisson_fixture& fx = jp.fx;
  jacobi_t& pc = jp.pc;
  const dofmap_t& dof = fx.chain.dof;
  vec fy(fx.n), small(fx.n);
  for (int32_t i = 0; i < fx.n; ++i) {
    fy[i] = fx.f[i] * (1.0 + 0.3 * dof.x[i] - 0.2 * dof.y[i]);
    small[i] = 1e-6 * fx.f[i];
  }
  const vec zero(fx.n, 0.0);
  enum class stop { at_start, early, limit };
  struct row {
    const char* what;
    const vec* fz;
    int32_t max_iter;
    stop third;  // how the third system's solve ends
  };
  for (const row& c : std::vector<row>{{"third starts converged", &zero, 200, stop::at_start},
                                       {"third converges early", &small, 200, stop::early},
                                       {"limit stops all", &small, 9, stop::limit}}) {
    SCOPED_TRACE(c.what);
    const double* rhs[3] = {fx.f.data(), fy.data(), c.fz->data()};
    cg_t one;
    one.init(fx.n, c.max_iter, &pc, std::nullopt, 1e-9);
    std::array<ksp_monitor_t, 3> alone;
    std::array<vec, 3> x_alone;
    long sums_alone = 0;
    for (int k = 0; k < 3; ++k) {
      mpi_counters.reset();
      alone[k] = one.solve(*fx.ax, fx.x, rhs[k], fx.n, fx.coef, fx.blst, fx.chain.gs);
      sums_alone = std::max(sums_alone, mpi_counters.allreduce);
      x_alone[k].assign(fx.x.x(), fx.x.x() + fx.n);
    }
    cg_t side;
    side.init(fx.n, c.max_iter, &pc, std::nullopt, 1e-9);
    mpi_counters.reset();
    const auto res = side.solve_coupled(*fx.ax, fx.x, fx.y, fx.z, rhs[0], rhs[1], rhs[2], fx.n,
                                        fx.coef, fx.blst, fx.blst, fx.blst, fx.chain.gs);
    // As many reductions as the longest of the three solves alone.
    EXPECT_EQ(mpi_counters.allreduce, sums_alone);
    field_t* out[3] = {&fx.x, &fx.y, &fx.z};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("component " + std::to_string(k));
      EXPECT_EQ(res[k].iter, alone[k].iter);
      EXPECT_EQ(res[k].converged, alone[k].converged);
      EXPECT_EQ(res[k].res_start, alone[k].res_start);
      EXPECT_EQ(res[k].res_final, alone[k].res_final);
      int32_t differ = 0;
      for (int32_t i = 0; i < fx.n; ++i) differ += out[k]->x()[i] != x_alone[k][i];
      MPI_Allreduce(MPI_IN_PLACE, &differ, 1, MPI_INT32_T, MPI_SUM, vork_comm);
      EXPECT_EQ(differ, 0);
    }
    // The cases are what they say.
    if (c.third == stop::limit) {
      for (const ksp_monitor_t& a : alone) EXPECT_EQ(a.iter, c.max_iter);
    } else {
      EXPECT_TRUE(alone[0].converged);
      EXPECT_GT(alone[0].iter, alone[2].iter + 1);
      if (c.third == stop::at_start) EXPECT_EQ(alone[2].iter, 0);
    }
  }
}

TEST(KrylovSolvers, AllocateNothingInASolve) {
  // Every solver of the factory, through a restart of GMRES and several blocks of the
  // batched updates; communication-avoiding CG allocates only its eleven small dense arrays.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = 5});
  for (const char* name : {"cg", "gmres", "pipecg", "cacg", "bicgstab", "coupled_cg"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<ksp_t> s;
    {
      test::stdio_capture quiet;
      krylov_solver_factory(s, fx.n, name, 40, 1e-12);
      quiet.finish();
    }
    const bool coupled = std::string(name) == "coupled_cg";
    int32_t iter = 0;
    const long allocated = test::allocations_in([&] {
      if (coupled)
        iter = s->solve_coupled(*fx.ax, fx.x, fx.y, fx.z, fx.f.data(), fx.f.data(),
                                fx.f.data(), fx.n, fx.coef, fx.blst, fx.blst, fx.blst,
                                fx.chain.gs)[0]
                   .iter;
      else
        iter = s->solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs).iter;
    });
    EXPECT_GE(iter, 31);
    EXPECT_EQ(allocated, std::string(name) == "cacg" ? 11 : 0);
  }
}

TEST(CgCoupled, ThreeComponentsAsOneSystem) {
  // The component-wise Helmholtz operator: the coupled solve gives the three separate
  // solutions (to the tolerance) and three identical records.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = 5});
  field_t &y = fx.y, &z = fx.z;
  vec fy(fx.f), fz(fx.n);
  for (int32_t i = 0; i < fx.n; ++i) {
    fy[i] *= -2.0;
    fz[i] = fx.f[i] * fx.chain.dof.x[i];
  }
  cg_cpld_t cpld;
  cpld.init(fx.n, 500, nullptr, std::nullopt, 1e-10);
  captured_log log;
  cpld.monitor = true;
  const auto res = cpld.solve_coupled(*fx.ax, fx.x, y, z, fx.f.data(), fy.data(), fz.data(),
                                      fx.n, fx.coef, fx.blst, fx.blst, fx.blst, fx.chain.gs);
  const std::string text = log.finish();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(res[k].iter, res[0].iter);
    EXPECT_EQ(res[k].res_start, res[0].res_start);
    EXPECT_EQ(res[k].res_final, res[0].res_final);
    EXPECT_EQ(res[k].converged, res[0].converged);
    EXPECT_EQ(res[k].name_view(), "");
  }
  EXPECT_TRUE(res[0].converged);
  EXPECT_LT(res[0].res_final, 1e-10);
  EXPECT_LT(fx.max_error(fx.x.x()), 1e-4);
  if (pe_rank == 0) {
    EXPECT_NE(text.find("Krylov monitor (cpldCG)"), std::string::npos);
    EXPECT_EQ(text.find("Krylov monitor (cpldCG)", text.find("cpldCG") + 1), std::string::npos);
    EXPECT_EQ(iteration_lines(text), res[0].iter);
  }

  cg_t cg;
  cg.init(fx.n, 500, nullptr, std::nullopt, 1e-12);
  field_t xs, ys, zs;
  xs.init_external_dof(fx.chain.dof);
  ys.init_external_dof(fx.chain.dof);
  zs.init_external_dof(fx.chain.dof);
  const auto sep = cg.solve_coupled(*fx.ax, xs, ys, zs, fx.f.data(), fy.data(), fz.data(),
                                    fx.n, fx.coef, fx.blst, fx.blst, fx.blst, fx.chain.gs);
  for (const auto& r : sep) EXPECT_TRUE(r.converged);
  EXPECT_NE(sep[0].iter, sep[2].iter);  // three solves, three counts
  for (auto [a, b] : {std::pair<field_t*, field_t*>{&fx.x, &xs}, {&y, &ys}, {&z, &zs}}) {
    vec d(fx.n);
    for (int32_t i = 0; i < fx.n; ++i) d[i] = a->x()[i] - b->x()[i];
    EXPECT_LT(global_max_abs(d.data(), fx.n), 1e-7 * global_max_abs(b->x(), fx.n));
  }
}

TEST(CgCoupled, FullStressOperator) {
  // The coupled solver converges under the full-stress operator, which the separate solves
  // refuse.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = 5});
  std::unique_ptr<ax_t> full;
  ax_helm_factory(full, true);
  field_t &y = fx.y, &z = fx.z;
  const vec fy(fx.n, 0.0);
  vec fz(fx.f);
  for (double& v : fz) v *= 0.5;
  cg_cpld_t cpld;
  cpld.init(fx.n, 1000, nullptr, std::nullopt, 1e-10);
  const auto res = cpld.solve_coupled(*full, fx.x, y, z, fx.f.data(), fy.data(), fz.data(),
                                      fx.n, fx.coef, fx.blst, fx.blst, fx.blst, fx.chain.gs);
  EXPECT_TRUE(res[0].converged);
  EXPECT_GT(res[0].iter, 1);
  // The true residual of the coupled system.
  vec w1(fx.n), w2(fx.n), w3(fx.n), t(fx.n);
  full->compute_vector(w1.data(), w2.data(), w3.data(), fx.x.x(), y.x(), z.x(), fx.coef,
                       fx.chain.msh, fx.chain.Xh);
  fx.chain.gs.op_vector3(w1.data(), w2.data(), w3.data(), fx.n, 1);
  for (vec* w : {&w1, &w2, &w3}) fx.blst.apply_scalar_array(w->data(), fx.n);
  for (int32_t i = 0; i < fx.n; ++i) {
    const double a = fx.f[i] - w1[i], b = fy[i] - w2[i], c = fz[i] - w3[i];
    t[i] = a * a + b * b + c * c;
  }
  EXPECT_LT(std::sqrt(glsc2(t.data(), fx.coef.mult.data(), fx.n) / fx.coef.volume), 2e-10);
  EXPECT_GT(global_max_abs(y.x(), fx.n), 1e-3);  // the stress couples x and z into y

  cg_t cg;
  cg.init(fx.n, 10);
  EXPECT_FATAL(cg.solve_coupled(*full, fx.x, y, z, fx.f.data(), fy.data(), fz.data(), fx.n,
                                fx.coef, fx.blst, fx.blst, fx.blst, fx.chain.gs),
               full_message);
  EXPECT_FATAL(cpld.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs),
               "The cpldcg solver is only defined for coupled solves");
}

TEST(CgCoupled, LimitsAndMonitor) {
  struct row {
    const char* what;
    bool zero_rhs;
    int32_t max_iter;
    int32_t iter;
    bool converged;
  };
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = 5});
  field_t &y = fx.y, &z = fx.z;
  for (const row& c : std::vector<row>{{"zero right-hand side", true, 50, 0, true},
                                       {"limit of zero", false, 0, 0, false},
                                       {"limit reached", false, 5, 5, false}}) {
    SCOPED_TRACE(c.what);
    const vec f = c.zero_rhs ? vec(fx.n, 0.0) : fx.f;
    for (field_t* u : {&fx.x, &y, &z}) std::fill(u->x(), u->x() + fx.n, 3.0);
    cg_cpld_t cpld;
    cpld.init(fx.n, c.max_iter, nullptr, std::nullopt, 1e-10, true);
    captured_log log;
    const auto res = cpld.solve_coupled(*fx.ax, fx.x, y, z, f.data(), f.data(), f.data(),
                                        fx.n, fx.coef, fx.blst, fx.blst, fx.blst, fx.chain.gs);
    const std::string text = log.finish();
    for (const auto& r : res) {
      EXPECT_EQ(r.iter, c.iter);
      EXPECT_EQ(r.converged, c.converged);
      EXPECT_EQ(r.res_start, res[0].res_start);
    }
    if (c.iter == 0)
      for (field_t* u : {&fx.x, &y, &z}) EXPECT_TRUE(all_zero(*u));
    if (pe_rank == 0) {
      EXPECT_EQ(text.empty(), c.zero_rhs) << text;
      EXPECT_EQ(iteration_lines(text), c.iter);
    }
  }
}

TEST(CgCoupled, RotationallyPeriodicSector) {
  // A sector rho in [1, 2], theta in [0.3, 0.9], z in [-1, 1], periodic in theta (cyclic),
  // zero on the other sides; the azimuthal field u = phi(rho, z) e_theta with
  // phi = sin(pi (rho - 1)) cos(pi z / 2) solves -lap u = g e_theta,
  // g = (5 pi^2 / 4 + 1 / rho^2) phi - pi cos(pi (rho - 1)) cos(pi z / 2) / rho.
  // The coupled solver rotates the components of the periodic copies into one frame around
  // every sum and finds u; separate solves, which cannot, do not.
  const double pi = 3.141592653589793;
  test::coef_chain ch;
  test::box_mesh(ch.msh, 1, 1, 1, test::box_options{.finalize = false});
  if (ch.msh.nelv > 0) {  // both facets periodic, their points joined
    const tuple4_i4_t ids2 = ch.msh.get_facet_ids(2, 0), ids3 = ch.msh.get_facet_ids(3, 0);
    ch.msh.mark_periodic_facet(2, 0, 3, 0, ids3);
    ch.msh.mark_periodic_facet(3, 0, 2, 0, ids2);
    ch.msh.apply_periodic_facet(2, 0, 3, 0, ids3);
  }
  ch.msh.finalize();
  ch.build(7);
  ch.map([](double r, double s, double t, int32_t) {
    const double rho = 1.5 + 0.5 * r, th = 0.6 + 0.3 * s;
    return std::array<double, 3>{rho * std::cos(th), rho * std::sin(th), t};
  });
  coef_t coef;
  coef.init_all(ch.gs);
  coef.cyclic = true;
  coef.generate_cyclic();
  zero_dirichlet_t bc;
  bc.init_from_components(coef);
  if (ch.msh.nelv > 0)
    for (int32_t f : {0, 1, 4, 5}) bc.mark_facet(f, 0);
  bc.finalize();
  bc_list_t blst;
  blst.init();
  blst.append(bc);
  std::unique_ptr<ax_t> ax;
  ax_helm_factory(ax, false);

  const int32_t n = ch.dof.size();
  vec fx(n), fy(n), fz(n, 0.0), ux(n), uy(n);
  for (int32_t i = 0; i < n; ++i) {
    const double x = ch.dof.x[i], y = ch.dof.y[i], z = ch.dof.z[i];
    const double rho = std::hypot(x, y), th = std::atan2(y, x);
    const double a = std::sin(pi * (rho - 1.0)), b = std::cos(pi * z / 2.0);
    const double phi = a * b;
    const double g = (1.25 * pi * pi + 1.0 / (rho * rho)) * phi -
                     pi * std::cos(pi * (rho - 1.0)) * b / rho;
    fx[i] = coef.B[i] * g * -std::sin(th);
    fy[i] = coef.B[i] * g * std::cos(th);
    ux[i] = phi * -std::sin(th);
    uy[i] = phi * std::cos(th);
  }
  rotate_cyc_r1(fx.data(), fy.data(), fz.data(), 1, coef);
  ch.gs.op_vector3(fx.data(), fy.data(), fz.data(), n, 1);
  rotate_cyc_r1(fx.data(), fy.data(), fz.data(), 0, coef);
  for (vec* f : {&fx, &fy, &fz}) blst.apply_scalar_array(f->data(), n);

  field_t x, y, z;
  for (field_t* u : {&x, &y, &z}) u->init_external_dof(ch.dof);
  auto error = [&] {
    vec e(n);
    for (int32_t i = 0; i < n; ++i)
      e[i] = std::max({std::fabs(x.x()[i] - ux[i]), std::fabs(y.x()[i] - uy[i]),
                       std::fabs(z.x()[i])});
    return global_max_abs(e.data(), n);
  };
  cg_cpld_t cpld;
  cpld.init(n, 500, nullptr, std::nullopt, 1e-10);
  const auto res = cpld.solve_coupled(*ax, x, y, z, fx.data(), fy.data(), fz.data(), n, coef,
                                      blst, blst, blst, ch.gs);
  EXPECT_TRUE(res[0].converged);
  EXPECT_LT(error(), 1e-4);

  cg_t cg;
  cg.init(n, 500, nullptr, std::nullopt, 1e-10);
  cg.solve_coupled(*ax, x, y, z, fx.data(), fy.data(), fz.data(), n, coef, blst, blst, blst,
                   ch.gs);
  EXPECT_GT(error(), 1e-2);
}
