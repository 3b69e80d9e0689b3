// Poisson solve by a Krylov solver (CG by default) with a diagonal (Jacobi) preconditioner on
// the deformed box, zero
// Dirichlet on all sides: iterations, time per iteration and its split into the operator
// (a timing wrapper of the operator), the gather-scatter (the runtime-statistics region
// "gather_scatter"), the global sums (wrappers of MPI_Allreduce, and of MPI_Iallreduce and
// MPI_Wait for the pipelined solver's overlapped reduction) and the rest, each as a
// share of the iteration, the best of a few solves, each figure the slowest rank's. The right-hand side is
// scaled to a start residual of 1; abs_tol 1e-8, max_iter 1000. The result is checked (the
// solve converged, the true residual meets the tolerance) before anything is timed.
// Run by hand: mpiexec -n 1 ./bench_poisson and mpiexec -n 4 ./bench_poisson
// [--solver cg|gmres|pipecg|cacg|bicgstab] [--projection L] [elements per edge, default 8]
// [lx, default 8] [solves, default 3]. The split shows the reductions pipecg overlaps and cacg
// saves. With --projection L it also runs 20 successive solves of a slowly changing
// right-hand side, plain and through a solution projection of L vectors (no hold steps), and
// prints the iterations each needed and those saved.
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bc/bc_list.hpp"
#include "bc/zero_dirichlet.hpp"
#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/projection.hpp"
#include "common/runtime_stats.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "krylov/krylov_fctry.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "time_step_controller.hpp"

namespace {
double allreduce_seconds = 0.0;
long allreduce_calls = 0;
}  // namespace

extern "C" int MPI_Allreduce(const void* sendbuf, void* recvbuf, int count,
                             MPI_Datatype datatype, MPI_Op op, MPI_Comm comm) {
  const double t0 = PMPI_Wtime();
  const int rc = PMPI_Allreduce(sendbuf, recvbuf, count, datatype, op, comm);
  allreduce_seconds += PMPI_Wtime() - t0;
  ++allreduce_calls;
  return rc;
}

// The non-blocking reduction of pipecg: its start and its wait count as global-sum time.
extern "C" int MPI_Iallreduce(const void* sendbuf, void* recvbuf, int count,
                              MPI_Datatype datatype, MPI_Op op, MPI_Comm comm,
                              MPI_Request* request) {
  const double t0 = PMPI_Wtime();
  const int rc = PMPI_Iallreduce(sendbuf, recvbuf, count, datatype, op, comm, request);
  allreduce_seconds += PMPI_Wtime() - t0;
  return rc;
}

extern "C" int MPI_Wait(MPI_Request* request, MPI_Status* status) {
  const double t0 = PMPI_Wtime();
  const int rc = PMPI_Wait(request, status);
  allreduce_seconds += PMPI_Wtime() - t0;
  return rc;
}

namespace {

using namespace vork;

// The operator, timed.
class timed_ax_t final : public ax_t {
 public:
  explicit timed_ax_t(const ax_t& a) : inner(a) {}
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
               const space_t& Xh) const override {
    const double t0 = MPI_Wtime();
    inner.compute(w, u, coef, msh, Xh);
    seconds += MPI_Wtime() - t0;
  }
  void compute_vector(double* au, double* av, double* aw, const double* u, const double* v,
                      const double* w, const coef_t& coef, const mesh_t& msh,
                      const space_t& Xh) const override {
    const double t0 = MPI_Wtime();
    inner.compute_vector(au, av, aw, u, v, w, coef, msh, Xh);
    seconds += MPI_Wtime() - t0;
  }
  const ax_t& inner;
  mutable double seconds = 0.0;
};

// Point Jacobi: the inverse of the assembled diagonal of the stiffness operator (h1 = 1),
// masked points kept at 1.
class diag_pc_t final : public pc_t {
 public:
  diag_pc_t(const coef_t& coef, gs_t& gs, bc_list_t& blst) {
    const space_t& Xh = *coef.Xh;
    const int32_t lx = Xh.lx, nelv = coef.msh->nelv;
    const int32_t n = lx * lx * lx * nelv;
    const double* D = Xh.deriv_x.data();  // D[a + lx*b]: derivative at a of polynomial b
    auto at = [lx](int32_t i, int32_t j, int32_t k, int32_t e) {
      return i + lx * (j + lx * (k + lx * e));
    };
    d.assign(static_cast<std::size_t>(n), 0.0);
    for (int32_t e = 0; e < nelv; ++e)
      for (int32_t k = 0; k < lx; ++k)
        for (int32_t j = 0; j < lx; ++j)
          for (int32_t i = 0; i < lx; ++i) {
            double s = 0.0;
            for (int32_t l = 0; l < lx; ++l) {
              s += D[l + lx * i] * D[l + lx * i] * coef.G11[at(l, j, k, e)];
              s += D[l + lx * j] * D[l + lx * j] * coef.G22[at(i, l, k, e)];
              s += D[l + lx * k] * D[l + lx * k] * coef.G33[at(i, j, l, e)];
            }
            const int32_t p = at(i, j, k, e);
            s += 2.0 * D[i + lx * i] * D[j + lx * j] * coef.G12[p];
            s += 2.0 * D[i + lx * i] * D[k + lx * k] * coef.G13[p];
            s += 2.0 * D[j + lx * j] * D[k + lx * k] * coef.G23[p];
            d[p] = s * coef.h1[p];
          }
    gs.op_vector(d.data(), n, 1);
    std::vector<double> ones(static_cast<std::size_t>(n), 1.0);
    blst.apply_scalar_array(ones.data(), n);
    for (int32_t p = 0; p < n; ++p) d[p] = ones[p] == 0.0 ? 1.0 : 1.0 / d[p];
  }
  void update() override {}
  void solve(double* z, const double* r, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) z[i] = r[i] * d[i];
  }
  std::vector<double> d;
};

double slowest(double t) {
  PMPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  comm_init();
  std::string solver = "cg";
  int32_t projection_space = 0;
  std::vector<int32_t> num;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--solver" && a + 1 < argc)
      solver = argv[++a];
    else if (arg == "--projection" && a + 1 < argc)
      projection_space = std::atoi(argv[++a]);
    else
      num.push_back(std::atoi(argv[a]));
  }
  const int32_t ne = num.size() > 0 ? num[0] : 8;
  const int32_t lx = num.size() > 1 ? num[1] : 8;
  const int32_t solves = num.size() > 2 ? num[2] : 3;
  int status = 0;
  {
    mesh_t msh;
    bench::build_box(msh, ne, {.deform = 0.1});
    msh.finalize();
    space_t Xh;
    Xh.init(GLL, lx, lx, lx);
    dofmap_t dof;
    dof.init(msh, Xh);
    gs_t gs;
    gs.init(dof);
    coef_t coef;
    coef.init_all(gs);
    const int32_t n = dof.size();

    zero_dirichlet_t bc;
    bc.init_from_components(coef);
    for (int32_t e = 0; e < msh.nelv; ++e)
      for (int32_t f = 0; f < 6; ++f)
        if (msh.facet_neigh[f + 6 * e] == 0) bc.mark_facet(f, e);
    bc.finalize();
    bc_list_t blst;
    blst.init();
    blst.append(bc);

    std::unique_ptr<ax_t> ax;
    ax_helm_factory(ax, false);
    timed_ax_t timed(*ax);
    diag_pc_t jacobi(coef, gs, blst);

    // f = B g for the solution sin(pi x / ne) sin(pi y / ne) sin(pi z / ne), scaled to a start
    // residual of 1.
    const double k = 3.141592653589793 / ne;
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      f[i] = coef.B[i] * std::sin(k * dof.x[i]) * std::sin(k * dof.y[i]) * std::sin(k * dof.z[i]);
    gs.op_vector(f.data(), n, 1);
    blst.apply_scalar_array(f.data(), n);
    const double r0 = std::sqrt(glsc3(f.data(), f.data(), coef.mult.data(), n) / coef.volume);
    for (double& v : f) v /= r0;

    field_t x;
    x.init_external_dof(dof);
    std::unique_ptr<ksp_t> ksp;
    krylov_solver_factory(ksp, n, solver, 1000, 1e-8, &jacobi);

    // Check first.
    ksp_monitor_t res = ksp->solve(*ax, x, f.data(), n, coef, blst, gs);
    std::vector<double> w(static_cast<std::size_t>(n));
    ax->compute(w.data(), x.x(), coef, msh, Xh);
    gs.op_vector(w.data(), n, 1);
    blst.apply_scalar_array(w.data(), n);
    for (int32_t i = 0; i < n; ++i) w[i] = f[i] - w[i];
    const double true_res =
        std::sqrt(glsc3(w.data(), w.data(), coef.mult.data(), n) / coef.volume);
    if (!res.converged || true_res > 1e-7) {
      if (pe_rank == 0)
        std::printf("check failed: converged %d, iterations %d, true residual %.3e\n",
                    res.converged, res.iter, true_res);
      status = 1;
    } else {
      json_file stats_on = json_file::parse(R"({"case":{"runtime_statistics":{"enabled":true}}})");
      double best = 1e300, t_op = 0, t_gs = 0, t_red = 0;
      long sums = 0;
      for (int s = 0; s < solves; ++s) {
        vork_rt_stats.init(stats_on);
        timed.seconds = 0.0;
        allreduce_seconds = 0.0;
        allreduce_calls = 0;
        MPI_Barrier(vork_comm);
        const double t0 = MPI_Wtime();
        res = ksp->solve(timed, x, f.data(), n, coef, blst, gs);
        const double t = slowest(MPI_Wtime() - t0);
        if (t < best) {
          best = t;
          t_op = slowest(timed.seconds);
          t_gs = slowest(vork_rt_stats.total(5));
          t_red = slowest(allreduce_seconds);
          sums = allreduce_calls;
        }
      }
      vork_rt_stats.free();
      if (projection_space > 0) {
        // f_s = B g (1 + 0.05 sin(0.3 s (x + y + z) / ne)), g the solution's source, summed
        // and masked: a right-hand side that drifts from step to step.
        std::vector<double> g(static_cast<std::size_t>(n));
        for (int32_t i = 0; i < n; ++i)
          g[i] = coef.B[i] * std::sin(k * dof.x[i]) * std::sin(k * dof.y[i]) *
                 std::sin(k * dof.z[i]) / r0;
        projection_t proj;
        proj.init(n, projection_space, 0);
        time_step_controller_t fixed_dt;
        int32_t plain = 0, projected = 0;
        std::vector<double> b(static_cast<std::size_t>(n));
        for (int32_t step = 1; step <= 20; ++step) {
          for (int32_t i = 0; i < n; ++i)
            b[i] = g[i] * (1.0 + 0.05 * std::sin(0.3 * step * (dof.x[i] + dof.y[i] + dof.z[i]) / ne));
          gs.op_vector(b.data(), n, 1);
          blst.apply_scalar_array(b.data(), n);
          plain += ksp->solve(*ax, x, b.data(), n, coef, blst, gs).iter;
          proj.pre_solving(b.data(), step, coef, n, fixed_dt);
          projected += ksp->solve(*ax, x, b.data(), n, coef, blst, gs).iter;
          proj.post_solving(x.x(), *ax, coef, blst, gs, n, step, fixed_dt);
        }
        if (pe_rank == 0)
          std::printf("20 solves, projection of %d vectors: %d iterations plain, %d projected, "
                      "%d saved (%.1f%%)\n",
                      projection_space, plain, projected, plain - projected,
                      100.0 * (plain - projected) / plain);
      }
      const double it = res.iter;
      const double rest = best - t_op - t_gs - t_red;
      if (pe_rank == 0) {
        std::printf("box %d^3 deformed, lx %d, %d ranks, %lld points, %s + Jacobi\n", ne, lx,
                    pe_size, static_cast<long long>(ne) * ne * ne * lx * lx * lx,
                    solver.c_str());
        std::printf("iterations %d, start residual %.3e, final %.3e, %ld blocking global sums\n",
                    res.iter, res.res_start, res.res_final, sums);
        std::printf("%-16s %14s %8s\n", "per iteration", "microseconds", "share");
        std::printf("%-16s %14.1f %8.3f\n", "total", 1e6 * best / it, 1.0);
        std::printf("%-16s %14.1f %8.3f\n", "operator", 1e6 * t_op / it, t_op / best);
        std::printf("%-16s %14.1f %8.3f\n", "gather-scatter", 1e6 * t_gs / it, t_gs / best);
        std::printf("%-16s %14.1f %8.3f\n", "global sums", 1e6 * t_red / it, t_red / best);
        std::printf("%-16s %14.1f %8.3f\n", "rest", 1e6 * rest / it, rest / best);
      }
    }
  }
  comm_free();
  return status;
}
