// The growth rate of the Rayleigh-Benard mode at Ra 1725, Pr 1 (free-fall units, box 2.016 x 1,
// 4 x 4 x 1 elements, order 7, rigid plates, from the conduction state plus a perturbation of
// 1e-3) at time_order 2 and 3 over the fixed steps 0.1, 0.05, 0.025, 0.0125: the rate
// (1/2) d ln E / dt of the kinetic energy between t = T0 and t = T1 (default 100 and 200, after
// the other modes have decayed), the differences of successive rates and the order
// log2 of their ratio. The runs' logs go to DIR/log_o<order>_dt<dt>.txt. Not part of CI.
//   mpiexec -n 2 build/bench/rayleigh_benard [DIR, default /tmp] [T0] [T1]
// The CI test TimeOrder.RayleighBenardCouplingConvergesAtTheTimeOrder checks the same
// cell's order over a short run.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/rayleigh_benard.hpp"
#include "comm/comm.hpp"
#include "common/vork.hpp"

int main(int argc, char** argv) {
  namespace rb = vork::test::rayleigh_benard;
  vork::vork_init();
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const double t0 = argc > 2 ? std::atof(argv[2]) : 100.0;
  const double t1 = argc > 3 ? std::atof(argv[3]) : 200.0;
  const std::string mesh = dir + "/rayleigh_benard.re2";
  rb::write_mesh(mesh);
  const int out = ::dup(1);
  const std::vector<double> steps = {0.1, 0.05, 0.025, 0.0125};
  std::vector<std::vector<double>> rates;
  for (int order = 2; order <= 3; ++order) {
    rates.emplace_back();
    for (double dt : steps) {
      char name[256];
      std::snprintf(name, sizeof name, "%s/log_o%d_dt%g.txt", dir.c_str(), order, dt);
      std::fflush(stdout);
      const int log = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, 1);
      ::close(log);
      rb::run_t r;
      r.time_order = order;
      r.dt = dt;
      r.end_time = t1;
      const double start = MPI_Wtime();
      const rb::result_t res = rb::run(mesh, dir, r);
      const double wall = MPI_Wtime() - start;
      std::fflush(stdout);
      ::dup2(out, 1);
      rates.back().push_back(rb::growth_rate(res, t0, t1));
      if (vork::pe_rank == 0)
        std::printf("time_order %d dt %-7g growth rate %.9e  (%.0f s)\n", order, dt,
                    rates.back().back(), wall);
      std::fflush(stdout);
    }
  }
  if (vork::pe_rank == 0) {
    std::printf("\ngrowth rate between t = %g and %g\n%-8s %-16s %-12s %-6s %-16s %-12s %-6s\n",
                t0, t1, "dt", "order 2", "difference", "obs. p", "order 3", "difference",
                "obs. p");
    for (size_t i = 0; i < steps.size(); ++i) {
      std::printf("%-8g", steps[i]);
      for (const std::vector<double>& g : rates) {
        std::printf(" %-16.9e", g[i]);
        if (i == 0) {
          std::printf(" %-12s %-6s", "", "");
          continue;
        }
        const double d = g[i] - g[i - 1];
        std::printf(" %-12.3e", d);
        const double q = i > 1 ? (g[i - 1] - g[i - 2]) / d : 0.0;
        if (q > 0.0) std::printf(" %-6.2f", std::log2(q));
        else std::printf(" %-6s", i > 1 ? "sign" : "");  // the differences change sign
      }
      std::printf("\n");
    }
    std::printf("order 2 - order 3 at the smallest step: %.3e\n",
                rates[0].back() - rates[1].back());
  }
  ::close(out);
  vork::vork_finalize();
  return 0;
}
