// The Taylor-Green example for N steps (default 50): mean wall time per step and nanoseconds
// per point and step over all ranks' points, the first 5 steps dropped.
//   mpiexec -n 4 build/bench/taylor_green [N] [example directory, default examples/taylor_green]
// The case runs in its own directory with outputs off; its log goes to standard output as usual.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "case.hpp"
#include "case_steps.hpp"
#include "comm/comm.hpp"
#include "common/vork.hpp"

namespace {
constexpr int warm_up = 5;
}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 50;
  vork::bench::case_steps = steps;
  const std::string dir = argc > 2 ? argv[2] : "examples/taylor_green";
  if (steps <= warm_up || ::chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "usage: taylor_green [N > %d] [example directory]\n", warm_up);
    return 2;
  }
  vork::case_t c;
  c.user.startup = vork::bench::case_settings;
  vork::vork_init(c, "case.json");

  const std::vector<double> wall = vork::bench::run_case_steps(c, [](int) {});

  double sum = 0.0;
  for (int s = warm_up; s < steps; ++s) sum += wall[static_cast<size_t>(s)];
  const double mean = sum / (steps - warm_up);
  const double lx = c.fluid->space.lx;
  const double points = static_cast<double>(c.mesh.glb_nelv) * lx * lx * lx;
  if (vork::pe_rank == 0)
    std::printf("taylor_green: %d steps (first %d dropped), %.0f points on %d ranks: %.6e s per "
                "step, %.3f ns per point-step\n",
                steps, warm_up, points, static_cast<int>(vork::pe_size), mean,
                mean / points * 1e9);
  vork::vork_finalize(c);
  return 0;
}
