// The compressible wave example for N steps (default 40): mean wall time per step and
// nanoseconds per point and step over all ranks' points, the first 5 steps dropped. Run it
// under mpiexec -n 1 and -n N: the ratio of the two figures is the parallel efficiency.
//   mpiexec -n 4 build/bench/bench_compressible_wave [N] [example directory,
//                                                     default examples/compressible_wave]
// Checked before the figure is printed: the uniform pressure stays uniform.
#include <cmath>

#include "../examples/compressible_wave/density_wave.hpp"
#include "common/vork.hpp"
#include "example_run.hpp"

int main(int argc, char** argv) {
  if (!vork::bench::example_args(argc, argv, "bench_compressible_wave", 40,
                                 "examples/compressible_wave"))
    return 2;
  vork::case_t c;
  c.user.startup = vork::bench::case_settings;
  c.user.initial_conditions = compressible_wave::density_wave;
  vork::vork_init(c, "case.json");
  const double mean = vork::bench::time_example_steps(c);
  double worst = 0.0;
  const vork::field_t& p = *c.fluid->p;
  for (int32_t i = 0; i < p.size(); ++i) worst = std::fmax(worst, std::fabs(p.x()[i] - 1.0));
  MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork::vork_comm);
  if (worst <= 1e-10)
    vork::bench::print_example("compressible_wave", c, mean);
  else if (vork::pe_rank == 0)
    std::printf("compressible_wave: the pressure left 1 by %g, no figure\n", worst);
  vork::vork_finalize(c);
  return 0;
}
