#include "coef_fixture.hpp"

namespace vork::test {

void coef_chain::build(int32_t lx) {
  if (msh.gdim == 2)
    Xh.init(GLL, lx, lx);
  else
    Xh.init(GLL, lx, lx, lx);
  dof.init(msh, Xh);
  gs.dofmap = &dof;
}

void coef_chain::map(const ref_map_t& f) {
  const double* pts = Xh.points.data();
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  for (int32_t e = 0; e < msh.nelv; ++e)
    for (int32_t k = 0; k < lz; ++k)
      for (int32_t j = 0; j < ly; ++j)
        for (int32_t i = 0; i < lx; ++i) {
          const double t = lz > 1 ? pts[k + 2 * lx] : 0.0;
          const auto p = f(pts[i], pts[j + lx], t, e);
          const int64_t n = idx(i, j, k, e);
          dof.x[n] = p[0];
          dof.y[n] = p[1];
          dof.z[n] = p[2];
        }
}

void coef_chain::map_vertices() {
  const bool three_d = msh.gdim == 3;
  map([&](double r, double s, double t, int32_t e) {
    std::array<double, 3> x{0.0, 0.0, 0.0};
    const int nv = three_d ? 8 : 4;
    for (int v = 0; v < nv; ++v) {
      double w = ((v & 1) ? 1.0 + r : 1.0 - r) * 0.5 * (((v >> 1) & 1) ? 1.0 + s : 1.0 - s) * 0.5;
      if (three_d) w *= (((v >> 2) & 1) ? 1.0 + t : 1.0 - t) * 0.5;
      const point_t& p = *msh.elements[e].e->point(v);
      for (int d = 0; d < 3; ++d) x[d] += w * p.x[d];
    }
    return x;
  });
}

}  // namespace vork::test
