#pragma once
// Timing a shipped example case step by step on the loop of case_steps.hpp: the command line
// ([N] [example directory]), the mean of the timed steps after the warm-up, and its line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "case_steps.hpp"

namespace vork::bench {

inline constexpr int example_warm_up = 5;

/// Reads [N] (else `steps`) into case_steps and changes into [directory] (else `dir`); false
/// after the usage line of `program`.
inline bool example_args(int argc, char** argv, const char* program, int steps,
                         const char* dir) {
  case_steps = argc > 1 ? std::atoi(argv[1]) : steps;
  const std::string d = argc > 2 ? argv[2] : dir;
  if (case_steps <= example_warm_up || ::chdir(d.c_str()) != 0) {
    std::fprintf(stderr, "usage: %s [N > %d] [example directory]\n", program, example_warm_up);
    return false;
  }
  return true;
}

/// The example's steps after vork_init (with case_settings as its start-up hook), the
/// simulation finalized after them: the mean wall time of the steps after the warm-up.
inline double time_example_steps(case_t& c) {
  const std::vector<double> wall = run_case_steps(c, [](int) {});
  double sum = 0.0;
  for (int s = example_warm_up; s < case_steps; ++s) sum += wall[static_cast<size_t>(s)];
  return sum / (case_steps - example_warm_up);
}

/// The line of the figures on rank 0: steps, points, ranks, s per step, ns per point-step.
inline void print_example(const char* name, const case_t& c, double mean) {
  const double lx = c.fluid->space.lx;
  const double points = static_cast<double>(c.mesh.glb_nelv) * lx * lx * lx;
  if (pe_rank == 0)
    std::printf("%s: %d steps (first %d dropped), %.0f points on %d ranks: %.6e s per step, "
                "%.3f ns per point-step\n",
                name, case_steps, example_warm_up, points, static_cast<int>(pe_size), mean,
                mean / points * 1e9);
}

}  // namespace vork::bench
