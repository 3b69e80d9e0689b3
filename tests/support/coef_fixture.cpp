/*
 * Sets up a space, dofmap and gather-scatter for a test, then overwrites the dofmap's coordinates
 * in place; build must precede map, which uses the space's points.
 */
#include "coef_fixture.hpp"

#include "support/log_capture.hpp"

namespace vork::test {

void coef_chain::build(int32_t lx) {
  if (msh.gdim == 2)
    Xh.init(GLL, lx, lx);
  else
    Xh.init(GLL, lx, lx, lx);
  dof.init(msh, Xh);
  {
    stdio_capture quiet;
    gs.init(dof);
    quiet.finish();
  }
}

void coef_chain::map(const ref_map_t& f) {
  const double* pts = Xh.points.data();
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  for (int32_t e = 0; e < msh.nelv; ++e)
    for (int32_t k = 0; k < lz; ++k)
      for (int32_t j = 0; j < ly; ++j)
        for (int32_t i = 0; i < lx; ++i) {
          // The r, s and t points lie in columns of length lx: with lx = 4, t starts at 8.
          const double t = lz > 1 ? pts[k + 2 * lx] : 0.0;
          const auto p = f(pts[i], pts[j + lx], t, e);
          const int64_t n = idx(i, j, k, e);
          dof.x[n] = p[0];
          dof.y[n] = p[1];
          dof.z[n] = p[2];
        }
}

}  // namespace vork::test
