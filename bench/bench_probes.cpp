// Probes with 10^5 points on a deformed box of 16^3 elements at lx 6, run by hand (Release):
// build/bench/bench_probes, and under mpiexec -n 4. Three costs in one run, as ratios to the
// per-sample evaluation: the set-up (one point search and redistribution, the coordinate
// gather and write), one sample (two fields evaluated at the local points, no
// communication) and one output (the value gather to rank 0 and the write of the block),
// with the gather alone beside it.
// The sampled values are checked before anything is timed.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "box_mesh.hpp"
#include "case.hpp"
#include "comm/comm.hpp"
#include "registries/registry.hpp"
#include "simulation_components/probes.hpp"
#include "still_scheme.hpp"
#include "timing.hpp"

using namespace vork;

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  int status = 0;
  {
    const int32_t n_el = 16, lx = 6, n_points = 100000;
    vork_registry.init();
    case_t c;
    bench::build_box(c.mesh, n_el, {.deform = 0.2});
    c.mesh.finalize();
    c.time.init_from_components(0.0, 1.0, 0.1);
    c.fluid = std::make_unique<bench::still_scheme_t>();
    c.fluid->init(c.mesh, lx, c.params, c.user, c.checkpoint);
    dofmap_t& dm = c.fluid->dofmap;
    field_t& u = vork_registry.get_field_by_name("u");
    field_t& v = vork_registry.get_field_by_name("v");
    for (int32_t i = 0; i < u.size(); ++i) {
      u.x()[i] = dm.x[i];
      v.x()[i] = dm.y[i] + dm.z[i];
    }
    std::string dir = std::filesystem::temp_directory_path() /
                      ("vork_bench_probes_" + std::to_string(::getpid()));
    int32_t len = static_cast<int32_t>(dir.size());
    MPI_Bcast(&len, 1, MPI_INT32_T, 0, vork_comm);
    dir.resize(static_cast<std::size_t>(len));
    MPI_Bcast(dir.data(), len, MPI_CHAR, 0, vork_comm);
    if (pe_rank == 0) std::filesystem::create_directories(dir);
    c.output_directory = dir + "/";

    auto make = [&](probes_t& p, const char* output) {
      p.free();
      p.init_base_from_controllers_properties(c, -1, "never", 0, "tsteps", 1, output, 1);
      p.field_names = {"u", "v"};
      p.field_count = 2;
      p.sampled_fields = {&u, &v};
      if (pe_rank == 0) {
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> r(0.5, n_el - 0.5);
        std::vector<double> pts(3 * static_cast<std::size_t>(n_points));
        for (double& q : pts) q = r(gen);
        p.append_points(pts.data(), n_points);
      }
      p.total_points = n_points;
      p.init_with_tolerance(dm, "bench_probes.csv", "probes", 2.220446049250313e-13, 0.01);
    };

    probes_t p;
    MPI_Barrier(vork_comm);
    const double t0 = MPI_Wtime();
    make(p, "never");
    MPI_Barrier(vork_comm);
    const double t_setup = MPI_Wtime() - t0;

    time_state_t ts;
    ts.tstep = 1;
    ts.t = 0.1;
    p.compute(ts);
    double worst = 0.0;
    const auto n = static_cast<std::size_t>(p.local_points);
    for (std::size_t j = 0; j < n; ++j) {
      worst = std::max(worst, std::fabs(p.local_values[j] - p.xyz[3 * j]));
      worst = std::max(worst, std::fabs(p.local_values[n + j] - p.xyz[3 * j + 1] - p.xyz[3 * j + 2]));
    }
    MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    if (worst > 1e-10) {
      if (pe_rank == 0) std::printf("MISMATCH: %.3e\n", worst);
      status = 1;
    } else {
      const double t_sample = bench::seconds_per_call([&] { p.compute(ts); });
      probes_t q;
      make(q, "tsteps");
      // Each call samples and appends a block of 10^5 lines: the best of five calls, the file
      // removed after each so that it stays small.
      double t_both = 1e300;
      for (int r = 0; r < 5; ++r) {
        MPI_Barrier(vork_comm);
        const double t1 = MPI_Wtime();
        q.compute(ts);
        MPI_Barrier(vork_comm);
        t_both = std::min(t_both, MPI_Wtime() - t1);
        if (pe_rank == 0) std::filesystem::remove(dir + "/bench_probes.csv");
      }
      const double t_output = std::max(t_both - t_sample, 0.0);
      // The gather alone, with the component's counts and offsets (counted on rank 0).
      std::vector<int32_t> counts(q.rank_counts), displs(q.rank_offsets);
      for (std::size_t r = 0; r < counts.size(); ++r) {
        counts[r] *= 2;
        displs[r] *= 2;
      }
      std::vector<double> all(pe_rank == 0 ? 2 * static_cast<std::size_t>(n_points) : 1);
      const double t_gather = bench::seconds_per_call([&] {
        MPI_Gatherv(q.local_values_by_field.data(), 2 * q.local_points, MPI_DOUBLE, all.data(),
                    counts.data(), displs.data(), MPI_DOUBLE, 0, vork_comm);
      });
      if (pe_rank == 0) {
        std::printf("%d ranks, %d elements, lx %d, %d points\n", pe_size, c.mesh.glb_nelv, lx,
                    n_points);
        std::printf("  set-up (search, redistribution, coordinates): %.4f s = %.0f samples\n",
                    t_setup, t_setup / t_sample);
        std::printf("  one sample (2 fields, local):                 %.6f s = %.0f points/s\n",
                    t_sample, 2.0 * n_points / t_sample);
        std::printf("  one output (gather to rank 0 and write):      %.6f s = %.1f samples\n",
                    t_output, t_output / t_sample);
        std::printf("    of which the gather:                        %.6f s = %.2f samples\n",
                    t_gather, t_gather / t_sample);
      }
      q.free();
    }
    p.free();
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) std::filesystem::remove_all(dir);
    vork_registry.free();
  }
  comm_free();
  MPI_Finalize();
  return status;
}
