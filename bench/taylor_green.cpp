// The Taylor-Green example for N steps (default 50): mean wall time per step and nanoseconds
// per point and step over all ranks' points, the first 5 steps dropped.
//   mpiexec -n 4 build/bench/taylor_green [N] [example directory, default examples/taylor_green]
// The case runs in its own directory with outputs off; its log goes to standard output as usual.
#include "common/vork.hpp"
#include "example_run.hpp"

int main(int argc, char** argv) {
  if (!vork::bench::example_args(argc, argv, "taylor_green", 50, "examples/taylor_green"))
    return 2;
  vork::case_t c;
  c.user.startup = vork::bench::case_settings;
  vork::vork_init(c, "case.json");
  const double mean = vork::bench::time_example_steps(c);
  vork::bench::print_example("taylor_green", c, mean);
  vork::vork_finalize(c);
  return 0;
}
