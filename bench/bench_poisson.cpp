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
// [--solver cg|gmres|pipecg|cacg|bicgstab|sx_cg|sx_pipecg|sx_gmres] [--projection L] [--pc hsmg]
// [elements per edge, default 8] [lx, default 8] [solves, default 3]. The split shows the
// reductions pipecg overlaps and cacg saves. With --projection L it also runs 20 successive
// solves of a slowly changing right-hand side, plain and through a solution projection of L
// vectors (no hold steps), and prints the iterations each needed and those saved. With
// --pc hsmg it also times one application of the hybrid Schwarz multigrid and of its fine
// Schwarz smoother, and prints the iterations of CG and GMRES with it against CG + Jacobi
// (to 1e-8, and to 1e-4 of the start residual) and whether the one-third mark is met; CG
// stalls with it (the Schwarz smoothers weight their summed correction on one side only), so
// the polynomial multigrid's CG and GMRES counts to 1e-8 follow for comparison. The
// vector-backend solvers (sx_*, built directly: the factory does not offer them) are also
// timed against their CPU twin in the same run: iterations per second of each and the ratio.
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
#include "common/utils_error.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/sx/cg_sx.hpp"
#include "krylov/bcknd/sx/gmres_sx.hpp"
#include "krylov/bcknd/sx/pipecg_sx.hpp"
#include "krylov/krylov_fctry.hpp"
#include "krylov/pc_hsmg.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "multigrid/phmg.hpp"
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

double slowest(double t) {
  PMPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return t;
}

// A solver by name with Jacobi, abs_tol 1e-8 and max_iter 1000: the vector-backend ones built
// directly, the others through the factory.
std::unique_ptr<ksp_t> make_solver(const std::string& name, int32_t n, pc_t& pc) {
  std::unique_ptr<ksp_t> s;
  if (name == "sx_cg") s = std::make_unique<sx_cg_t>();
  if (name == "sx_pipecg") s = std::make_unique<sx_pipecg_t>();
  if (name == "sx_gmres") s = std::make_unique<sx_gmres_t>();
  if (s)
    s->init(n, 1000, &pc, std::nullopt, 1e-8);
  else
    krylov_solver_factory(s, n, name, 1000, 1e-8, &pc);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  comm_init();
  std::string solver = "cg";
  bool with_hsmg = false;
  int32_t projection_space = 0;
  std::vector<int32_t> num;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--solver" && a + 1 < argc)
      solver = argv[++a];
    else if (arg == "--pc" && a + 1 < argc)
      with_hsmg = std::string(argv[++a]) == "hsmg";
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
    jacobi_t jacobi;
    jacobi.init(coef, dof, gs);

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
    std::unique_ptr<ksp_t> ksp = make_solver(solver, n, jacobi);

    // Check first: the solve converged and its true residual meets the tolerance.
    std::vector<double> w(static_cast<std::size_t>(n));
    const auto checked = [&](ksp_t& s, ksp_monitor_t& res) {
      res = s.solve(*ax, x, f.data(), n, coef, blst, gs);
      ax->compute(w.data(), x.x(), coef, msh, Xh);
      gs.op_vector(w.data(), n, 1);
      blst.apply_scalar_array(w.data(), n);
      for (int32_t i = 0; i < n; ++i) w[i] = f[i] - w[i];
      const double true_res =
          std::sqrt(glsc3(w.data(), w.data(), coef.mult.data(), n) / coef.volume);
      if (res.converged && true_res <= 1e-7) return true;
      if (pe_rank == 0)
        std::printf("check failed: converged %d, iterations %d, true residual %.3e\n",
                    res.converged, res.iter, true_res);
      return false;
    };
    // Iterations per second of the best of `solves` solves, the slowest rank's.
    const auto iterations_per_second = [&](ksp_t& s) {
      double best = 1e300;
      int32_t iters = 0;
      for (int k = 0; k < solves; ++k) {
        MPI_Barrier(vork_comm);
        const double t0 = MPI_Wtime();
        iters = s.solve(*ax, x, f.data(), n, coef, blst, gs).iter;
        best = std::min(best, slowest(MPI_Wtime() - t0));
      }
      return iters / best;
    };
    ksp_monitor_t res;
    if (!checked(*ksp, res)) {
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
      if (solver.rfind("sx_", 0) == 0) {
        const std::string twin = solver.substr(3);
        std::unique_ptr<ksp_t> cpu = make_solver(twin, n, jacobi);
        ksp_monitor_t res_cpu;
        if (!checked(*cpu, res_cpu)) {
          status = 1;
        } else {
          // Alternate the two, best of three rounds each, so that both see the same load.
          double ips_sx = 0.0, ips_cpu = 0.0;
          for (int round = 0; round < 3; ++round) {
            ips_sx = std::max(ips_sx, iterations_per_second(*ksp));
            ips_cpu = std::max(ips_cpu, iterations_per_second(*cpu));
          }
          if (pe_rank == 0)
            std::printf("iterations per second: %s %.1f (%d iterations), %s %.1f (%d "
                        "iterations), ratio %.3f\n",
                        solver.c_str(), ips_sx, res.iter, twin.c_str(), ips_cpu, res_cpu.iter,
                        ips_sx / ips_cpu);
        }
      }
    }
    if (with_hsmg && status == 0) {
      // Facet type 1 on the Dirichlet facets, as the flow scheme marks them.
      for (int32_t e = 0; e < msh.nelv; ++e)
        for (int32_t fc = 0; fc < 6; ++fc)
          if (msh.facet_neigh[fc + 6 * e] == 0) msh.facet_type[fc + 6 * e] = 1;
      hsmg_t hsmg;
      json_file params = json_file::object();
      hsmg.init(coef, blst, params);
      std::vector<double> z(static_cast<std::size_t>(n)), rw(static_cast<std::size_t>(n));
      // Best of five batches of ten applications, slowest rank.
      const auto per_application = [&](auto&& apply) {
        double best_batch = 1e300;
        for (int b = 0; b < 5; ++b) {
          MPI_Barrier(vork_comm);
          const double t0 = MPI_Wtime();
          for (int a = 0; a < 10; ++a) apply();
          best_batch = std::min(best_batch, slowest(MPI_Wtime() - t0) / 10);
        }
        return best_batch;
      };
      const double t_hsmg = per_application([&] { hsmg.solve(z.data(), f.data(), n); });
      const double t_smooth = per_application([&] {
        std::copy(f.begin(), f.end(), rw.begin());
        hsmg.schwarz_fine.compute(z.data(), rw.data());
      });
      // Iterations of one solver with one preconditioner to the tolerance tol; -1 when the
      // solver is not built (its factory stops, caught here).
      const auto iterations = [&](const char* name, pc_t& pc, double tol, bool& converged) {
        const auto saved = set_fatal_handler(throwing_fatal_handler);
        std::unique_ptr<ksp_t> s;
        try {
          krylov_solver_factory(s, n, name, 1000, tol, &pc);
        } catch (const fatal_error&) {
          s.reset();
        }
        set_fatal_handler(saved);
        if (!s) return -1;
        const ksp_monitor_t r = s->solve(*ax, x, f.data(), n, coef, blst, gs);
        converged = r.converged;
        return static_cast<int>(r.iter);
      };
      bool cj = false, ch = false, gh = false, cj4 = false, ch4 = false;
      const int it_cj = iterations("cg", jacobi, 1e-8, cj);
      const int it_ch = iterations("cg", hsmg, 1e-8, ch);
      const int it_gh = iterations("gmres", hsmg, 1e-8, gh);
      const int it_cj4 = iterations("cg", jacobi, 1e-4, cj4);
      const int it_ch4 = iterations("cg", hsmg, 1e-4, ch4);
      // The polynomial multigrid with its default Jacobi-accelerated smoothing is symmetric:
      // CG takes it as well as GMRES does.
      phmg_t phmg;
      {
        json_file pparams = json_file::object();
        phmg.init(coef, blst, pparams);
      }
      bool cp = false, gp = false;
      const int it_cp = iterations("cg", phmg, 1e-8, cp);
      const int it_gp = iterations("gmres", phmg, 1e-8, gp);
      if (pe_rank == 0) {
        const auto state = [](int it, bool c) {
          return it < 0 ? "not built" : (c ? "converged" : "not converged");
        };
        std::printf("HSMG (%d levels, middle lx %d): %.1f microseconds per application, "
                    "fine Schwarz smoother %.1f microseconds per application\n",
                    hsmg.nlevels, hsmg.Xh_mid.lx, 1e6 * t_hsmg, 1e6 * t_smooth);
        std::printf("to 1e-8: CG + Jacobi %d (%s), CG + HSMG %d (%s), GMRES + HSMG %d (%s)\n",
                    it_cj, state(it_cj, cj), it_ch, state(it_ch, ch), it_gh, state(it_gh, gh));
        std::printf("to 1e-4: CG + Jacobi %d (%s), CG + HSMG %d (%s)\n", it_cj4,
                    state(it_cj4, cj4), it_ch4, state(it_ch4, ch4));
        std::printf("to 1e-8: CG + PHMG %d (%s), GMRES + PHMG %d (%s)\n", it_cp,
                    state(it_cp, cp), it_gp, state(it_gp, gp));
        std::printf("one-third mark to 1e-8: CG %s, GMRES %s\n",
                    ch && 3 * it_ch <= it_cj ? "met" : "not met",
                    gh && 3 * it_gh <= it_cj ? "met" : "not met");
      }
    }
  }
  comm_free();
  return status;
}
