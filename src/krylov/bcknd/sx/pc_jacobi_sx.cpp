/*
 * Builds the inverse diagonal of the assembled operator and applies it as a pointwise product.
 * init stores the references and calls update, which clears d, lets a kernel add each element's
 * diagonal, and then has the shared CPU routine assemble and invert the result. solve only
 * multiplies by d, so update has to be called again whenever the coefficients change. The kernel
 * exists once with a compile-time order and once with a run-time order, both from the same
 * template body.
 */
#include "krylov/bcknd/sx/pc_jacobi_sx.hpp"

#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

template <int N>
void sx_kernel(double* d, const double* dxt, const double* dyt, const double* dzt,
               const double* G11, const double* G22, const double* G33, const double* G12,
               const double* G13, const double* G23, int32_t nelv, int32_t lx_rt) {
  // For N > 0 the order is a compile-time constant and lx_rt is ignored; N = 0 selects the
  // run-time value.
  const int32_t lx = N > 0 ? N : lx_rt;
  const auto sq = [](double a) { return a * a; };
  // Linear position with i fastest and the element slowest. For lx = 8, the point (1, 2, 3) of
  // element 4 is 1 + 8 * (2 + 8 * (3 + 8 * 4)) = 2257. The cast makes the element offset 64-bit
  // before it can overflow.
  const auto at = [&](int32_t i, int32_t j, int32_t k, int32_t e) {
    return i + lx * (j + lx * (k + static_cast<int64_t>(lx) * e));
  };
  for (int32_t l = 0; l < lx; ++l)
    for (int32_t k = 0; k < lx; ++k)
      for (int32_t j = 0; j < lx; ++j)
        for (int32_t i = 0; i < lx; ++i) {
          // These squares do not depend on the element, so they are formed once outside the
          // innermost loop. Summed over l, they weight the metric terms along the three grid lines
          // through the point.
          const double ax = sq(dxt[i + lx * l]), ay = sq(dyt[j + lx * l]), az = sq(dzt[k + lx * l]);
          for (int32_t e = 0; e < nelv; ++e) {
            const int64_t p = at(i, j, k, e);
            d[p] += G11[at(l, j, k, e)] * ax;
            d[p] += G22[at(i, l, k, e)] * ay;
            d[p] += G33[at(i, j, l, e)] * az;
          }
        }
  // With lx = 1 both vertex indices would be 0; a single pass keeps the same point from being
  // added several times.
  const int32_t nv = lx > 1 ? 2 : 1;
  const int32_t vtx[2] = {0, lx - 1};
  // The cross terms need the diagonal entries of the derivative matrices. On
  // Gauss-Lobatto-Legendre points these vanish at interior nodes, which is why visiting the
  // vertices is enough.
  const auto dx = [&](int32_t i) { return dxt[i + lx * i]; };
  const auto dy = [&](int32_t j) { return dyt[j + lx * j]; };
  const auto dz = [&](int32_t k) { return dzt[k + lx * k]; };
  // The three passes together add every cross product twice, as the symmetric metric tensor
  // requires: G12 comes from this pass and the second, G13 from this one and the third, G23 from
  // the second and the third.
  for (int32_t jj = 0; jj < nv; ++jj)
    for (int32_t kk = 0; kk < nv; ++kk)
      for (int32_t ii = 0; ii < nv; ++ii) {
        const int32_t i = vtx[ii], j = vtx[jj], k = vtx[kk];
        for (int32_t e = 0; e < nelv; ++e) {
          const int64_t p = at(i, j, k, e);
          d[p] = (d[p] + dy(j) * (G12[p] * dx(i))) + dz(k) * (G13[p] * dx(i));
        }
      }
  for (int32_t ii = 0; ii < nv; ++ii)
    for (int32_t kk = 0; kk < nv; ++kk)
      for (int32_t jj = 0; jj < nv; ++jj) {
        const int32_t i = vtx[ii], j = vtx[jj], k = vtx[kk];
        for (int32_t e = 0; e < nelv; ++e) {
          const int64_t p = at(i, j, k, e);
          d[p] = (d[p] + dx(i) * (G12[p] * dy(j))) + dz(k) * (G23[p] * dy(j));
        }
      }
  for (int32_t ii = 0; ii < nv; ++ii)
    for (int32_t jj = 0; jj < nv; ++jj)
      for (int32_t kk = 0; kk < nv; ++kk) {
        const int32_t i = vtx[ii], j = vtx[jj], k = vtx[kk];
        for (int32_t e = 0; e < nelv; ++e) {
          const int64_t p = at(i, j, k, e);
          d[p] = (d[p] + dx(i) * (G13[p] * dz(k))) + dy(j) * (G23[p] * dz(k));
        }
      }
}

// Entry 0 belongs to opr_min_order, so callers index with lx minus that value.
constexpr auto fixed_kernels = opr_fixed_table([]<int N>() { return &sx_jacobi_update_lx<N>; });

}  // namespace

template <int N>
void sx_jacobi_update_lx(double* d, const double* dxt, const double* dyt, const double* dzt,
                         const double* G11, const double* G22, const double* G33,
                         const double* G12, const double* G13, const double* G23, int32_t nelv) {
  sx_kernel<N>(d, dxt, dyt, dzt, G11, G22, G33, G12, G13, G23, nelv, N);
}

void sx_jacobi_update_lx(double* d, const double* dxt, const double* dyt, const double* dzt,
                         const double* G11, const double* G22, const double* G33,
                         const double* G12, const double* G13, const double* G23, int32_t nelv,
                         int32_t lx) {
  sx_kernel<0>(d, dxt, dyt, dzt, G11, G22, G33, G12, G13, G23, nelv, lx);
}

void sx_jacobi_t::init(coef_t& c, dofmap_t& dm, gs_t& gs) {
  free();
  // Checked before any reference is stored, since the kernels use one lx for all three directions.
  ax_helm_check_space(*dm.Xh, "sx_jacobi");
  gs_h = &gs;
  dof = &dm;
  coef = &c;
  d.assign(dm.size(), 0.0);
  update();
}

// Valid only after init. The order and element count come from dof but the derivative matrices and
// metric terms from coef, so both must describe the same space and mesh.
void sx_jacobi_t::update() {
  const int32_t n = dof->size();
  // The kernels add to d, so the previous diagonal has to be cleared first.
  rzero(d.data(), n);
  const space_t& Xc = *coef->Xh;
  const int32_t lx = dof->Xh->lx, nelv = dof->msh->nelv;
  const double *dxt = Xc.deriv_x_t.data(), *dyt = Xc.deriv_y_t.data(), *dzt = Xc.deriv_z_t.data();
  if (opr_kernel_order(lx) > 0)
    fixed_kernels[lx - opr_min_order](d.data(), dxt, dyt, dzt, coef->G11.data(), coef->G22.data(),
                                  coef->G33.data(), coef->G12.data(), coef->G13.data(),
                                  coef->G23.data(), nelv);
  else
    sx_jacobi_update_lx(d.data(), dxt, dyt, dzt, coef->G11.data(), coef->G22.data(),
                        coef->G33.data(), coef->G12.data(), coef->G13.data(), coef->G23.data(),
                        nelv, lx);
  jacobi_assemble_invert(d.data(), *coef, *dof, *gs_h, !coef->ifh2);
}

// Each value is read before its own position is written, so z and r may be the same array.
void sx_jacobi_t::solve(double* z, const double* r, int32_t n) {
  const double* dd = d.data();
  for (int32_t i = 0; i < n; ++i) z[i] = r[i] * dd[i];
}

void sx_jacobi_t::free() {
  aligned_vector<double>().swap(d);
  dof = nullptr;
  gs_h = nullptr;
  coef = nullptr;
}

#define VORK_SX_JACOBI_FIXED(N)                                                                \
  template void sx_jacobi_update_lx<N>(double*, const double*, const double*, const double*,   \
                                       const double*, const double*, const double*,            \
                                       const double*, const double*, const double*, int32_t);
VORK_OPR_FIXED_ORDERS(VORK_SX_JACOBI_FIXED)
#undef VORK_SX_JACOBI_FIXED

}  // namespace vork
