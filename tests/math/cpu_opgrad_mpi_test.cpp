// The mass-weighted gradient on a deformed box: the gradient of a coordinate is the mass matrix
// in its own direction and vanishes in the others; the sum over all points is the volume, on
// any number of ranks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "comm/comm.hpp"
#include "math/bcknd/cpu/cpu_opgrad.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;

TEST(Opgrad, GradientOfCoordinatesIsTheMass) {
  for (int32_t lx : {4, 8}) {
    SCOPED_TRACE("lx = " + std::to_string(lx));
    test::coef_chain ch;
    {
      test::stdio_capture quiet;
      test::box_mesh(ch.msh, 3, 2, 2, test::box_options{.deformed = true});
      quiet.finish();
    }
    ch.build(lx);
    coef_t coef;
    coef.init_all(ch.gs);
    const int64_t n = ch.dof.size();
    const std::vector<double>* coords[3] = {&ch.dof.x, &ch.dof.y, &ch.dof.z};
    double bmax = 0.0;
    for (int64_t p = 0; p < n; ++p) bmax = std::max(bmax, coef.B[p]);
    for (int dir = 0; dir < 3; ++dir) {
      std::vector<double> g[3];
      for (auto& a : g) a.assign(n, NAN);
      opr_cpu_opgrad(g[0].data(), g[1].data(), g[2].data(), coords[dir]->data(), coef, 0,
                     ch.msh.nelv - 1);
      double sum = 0.0;
      for (int64_t p = 0; p < n; ++p) {
        for (int c = 0; c < 3; ++c) {
          if (c == dir)
            ASSERT_NEAR(g[c][p], coef.B[p], 1e-13 * coef.B[p]) << "point " << p;
          else
            ASSERT_NEAR(g[c][p], 0.0, 1e-13 * bmax) << "point " << p;
        }
        sum += g[dir][p];
      }
      MPI_Allreduce(MPI_IN_PLACE, &sum, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
      EXPECT_NEAR(sum, coef.volume, 1e-12 * coef.volume);
    }
  }
}
