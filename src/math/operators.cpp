#include "math/operators.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

void rotate_cyc_r1(double*, double*, double*, int32_t, const coef_t& coef) {
  if (coef.cyclic) vork_error("Rotation of cyclic points is not available");
}

double cfl(double dt, const field_t& u, const field_t& v, const field_t& w, const space_t& Xh,
           const coef_t& coef, int32_t nelv, int32_t gdim) {
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  const double *ux = u.x(), *vx = v.x(), *wx = w.x();
  double c = 0.0;
  for (int32_t e = 0; e < nelv; ++e) {
    for (int32_t k = 0; k < (gdim == 3 ? lz : 1); ++k) {
      for (int32_t j = 0; j < ly; ++j) {
        for (int32_t i = 0; i < lx; ++i) {
          const int64_t p = i + static_cast<int64_t>(lx) * (j + static_cast<int64_t>(ly) *
                                                                   (k + static_cast<int64_t>(lz) * e));
          const double ji = coef.jacinv[p];
          double value;
          if (gdim == 3) {
            const double ur = ji * (ux[p] * coef.drdx[p] + vx[p] * coef.drdy[p] + wx[p] * coef.drdz[p]);
            const double us = ji * (ux[p] * coef.dsdx[p] + vx[p] * coef.dsdy[p] + wx[p] * coef.dsdz[p]);
            const double ut = ji * (ux[p] * coef.dtdx[p] + vx[p] * coef.dtdy[p] + wx[p] * coef.dtdz[p]);
            value = std::abs(dt * ur * Xh.inv_spacing_x[i]) + std::abs(dt * us * Xh.inv_spacing_y[j]) +
                    std::abs(dt * ut * Xh.inv_spacing_z[k]);
          } else {
            const double ur = ji * (ux[p] * coef.drdx[p] + vx[p] * coef.drdy[p]);
            const double us = ji * (ux[p] * coef.dsdx[p] + vx[p] * coef.dsdy[p]);
            value = std::abs(dt * ur * Xh.inv_spacing_x[i]) + std::abs(dt * us * Xh.inv_spacing_y[j]);
          }
          c = std::max(c, value);
        }
      }
    }
  }
  MPI_Allreduce(MPI_IN_PLACE, &c, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return c;
}

}  // namespace vork
