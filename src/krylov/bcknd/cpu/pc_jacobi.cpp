/*
 * Builds a diagonal preconditioner for the element-wise Helmholtz operator and applies it as a
 * pointwise product. init stores the borrowed references, sizes d and runs update, which lets the
 * dispatcher pick a kernel for the element-local stiffness diagonal and then passes d on for
 * scaling, summation over shared points and inversion. solve only reads d, so after a coefficient
 * change update has to run before the next solve. Fixed-size and runtime-size kernels share one
 * body, so an edit there reaches both.
 */
#include "krylov/bcknd/cpu/pc_jacobi.hpp"

#include "gs/gather_scatter.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// The one body of the kernel family: N > 0 fixes the point count, N = 0 takes lx_rt.
template <int N>
void jacobi_kernel(double* d, const double* dxt, const double* dyt, const double* dzt,
                   const double* G11, const double* G22, const double* G33, const double* G12,
                   const double* G13, const double* G23, const std::vector<bool>& deformed,
                   int32_t nelv, int32_t lx_rt) {
  const int32_t lx = N > 0 ? N : lx_rt;
  // The cast comes before the products, so lxyz and the element offsets lxyz * e are computed in
  // 64 bits.
  const int64_t lxyz = static_cast<int64_t>(lx) * lx * lx;
  const auto sq = [](double a) { return a * a; };
  // The vertex indices {0, lx-1} as a set: one index when lx is 1.
  const int32_t nv = lx > 1 ? 2 : 1;
  // At lx = 1 both entries are 0; nv = 1 then keeps the loops below from adding the same point
  // twice.
  const int32_t vtx[2] = {0, lx - 1};
  for (int32_t e = 0; e < nelv; ++e) {
    double* de = d + lxyz * e;
    const int64_t o = lxyz * e;
    // Index inside one element, i fastest: with lx = 8, at(1, 2, 3) = 1 + 8 * (2 + 8 * 3) = 209.
    const auto at = [&](int32_t i, int32_t j, int32_t k) { return i + lx * (j + lx * k); };
    for (int64_t p = 0; p < lxyz; ++p) de[p] = 0.0;
    // dxt(i, l) is the derivative at point l of the basis function of point i, so the squares
    // weighted by G11 along the line give the diagonal entry of the r-r stiffness term. l stays
    // outermost so that each entry is summed in ascending l.
    for (int32_t l = 0; l < lx; ++l)
      for (int32_t k = 0; k < lx; ++k)
        for (int32_t j = 0; j < lx; ++j)
          for (int32_t i = 0; i < lx; ++i)
            de[at(i, j, k)] += G11[o + at(l, j, k)] * sq(dxt[i + lx * l]);
    for (int32_t l = 0; l < lx; ++l)
      for (int32_t k = 0; k < lx; ++k)
        for (int32_t j = 0; j < lx; ++j)
          for (int32_t i = 0; i < lx; ++i)
            de[at(i, j, k)] += G22[o + at(i, l, k)] * sq(dyt[j + lx * l]);
    for (int32_t l = 0; l < lx; ++l)
      for (int32_t k = 0; k < lx; ++k)
        for (int32_t j = 0; j < lx; ++j)
          for (int32_t i = 0; i < lx; ++i)
            de[at(i, j, k)] += G33[o + at(i, j, l)] * sq(dzt[k + lx * l]);
    // Undeformed elements take no cross terms, so their G12, G13 and G23 are never read here.
    if (!deformed[e]) continue;
    const auto dx = [&](int32_t i) { return dxt[i + lx * i]; };
    const auto dy = [&](int32_t j) { return dyt[j + lx * j]; };
    const auto dz = [&](int32_t k) { return dzt[k + lx * k]; };
    // Each cross product appears in two of the three passes, G12 in the first and second, G13 in
    // the first and third, G23 in the second and third, which gives the factor 2 of a symmetric
    // tensor. Vertices suffice for Gauss-Lobatto points, where the diagonal of the derivative
    // matrix is zero except at its two ends.
    for (int32_t jj = 0; jj < nv; ++jj)
      for (int32_t kk = 0; kk < nv; ++kk)
        for (int32_t ii = 0; ii < nv; ++ii) {
          const int32_t i = vtx[ii], j = vtx[jj], k = vtx[kk];
          const int64_t p = at(i, j, k);
          de[p] = (de[p] + dy(j) * (G12[o + p] * dx(i))) + dz(k) * (G13[o + p] * dx(i));
        }
    for (int32_t ii = 0; ii < nv; ++ii)
      for (int32_t kk = 0; kk < nv; ++kk)
        for (int32_t jj = 0; jj < nv; ++jj) {
          const int32_t i = vtx[ii], j = vtx[jj], k = vtx[kk];
          const int64_t p = at(i, j, k);
          de[p] = (de[p] + dx(i) * (G12[o + p] * dy(j))) + dz(k) * (G23[o + p] * dy(j));
        }
    for (int32_t ii = 0; ii < nv; ++ii)
      for (int32_t jj = 0; jj < nv; ++jj)
        for (int32_t kk = 0; kk < nv; ++kk) {
          const int32_t i = vtx[ii], j = vtx[jj], k = vtx[kk];
          const int64_t p = at(i, j, k);
          de[p] = (de[p] + dx(i) * (G13[o + p] * dz(k))) + dy(j) * (G23[o + p] * dz(k));
        }
  }
}

// Slot 0 belongs to order opr_min_order, hence the subtraction in the dispatcher.
constexpr auto fixed_kernels = opr_fixed_table([]<int N>() { return &jacobi_update_lx<N>; });

}  // namespace

template <int N>
void jacobi_update_lx(double* d, const double* dxt, const double* dyt, const double* dzt,
                      const double* G11, const double* G22, const double* G33, const double* G12,
                      const double* G13, const double* G23, const std::vector<bool>& deformed,
                      int32_t nelv) {
  jacobi_kernel<N>(d, dxt, dyt, dzt, G11, G22, G33, G12, G13, G23, deformed, nelv, N);
}

void jacobi_update_lx(double* d, const double* dxt, const double* dyt, const double* dzt,
                      const double* G11, const double* G22, const double* G33, const double* G12,
                      const double* G13, const double* G23, const std::vector<bool>& deformed,
                      int32_t nelv, int32_t lx) {
  jacobi_kernel<0>(d, dxt, dyt, dzt, G11, G22, G33, G12, G13, G23, deformed, nelv, lx);
}

void jacobi_update_dispatch(double* d, const double* dxt, const double* dyt, const double* dzt,
                            const double* G11, const double* G22, const double* G33,
                            const double* G12, const double* G13, const double* G23,
                            const std::vector<bool>& deformed, int32_t nelv, int32_t lx) {
  // The order test also guards the subscript: a size without a fixed kernel must not reach the
  // table.
  if (opr_kernel_order(lx) > 0)
    fixed_kernels[lx - opr_min_order](d, dxt, dyt, dzt, G11, G22, G33, G12, G13, G23, deformed, nelv);
  else
    jacobi_update_lx(d, dxt, dyt, dzt, G11, G22, G33, G12, G13, G23, deformed, nelv, lx);
}

void jacobi_assemble_invert(double* d, const coef_t& coef, const dofmap_t& dof, gs_t& gs_h,
                            bool mean) {
  const int32_t k = coef.dof->size();
  // h1 scales the stiffness part alone, so this must precede the addition of h2 B.
  col2(d, coef.h1.data(), k);
  if (coef.ifh2) addcol3(d, coef.h2.data(), coef.B.data(), k);
  const int32_t n = dof.size();
  // Summation has to come before inversion. Copies holding 2 and 3 both become 5 and then 0.2,
  // whereas inverting first would give 0.5 + 0.333 = 0.833. With mean and a multiplicity factor of
  // 0.5, the 5 becomes 2.5 and the result 0.4.
  gs_h.op_r4(d, n, GS_OP_ADD);
  if (mean) col2(d, coef.mult.data(), n);
  invcol1(d, n);
}

void jacobi_t::init(coef_t& c, dofmap_t& dm, gs_t& gs) {
  free();
  // Checked before the references are stored, so a rejected space leaves them null.
  ax_helm_check_space(*dm.Xh, "jacobi");
  gs_h = &gs;
  dof = &dm;
  coef = &c;
  // The kernel writes through a raw pointer, so d needs its full size before update runs.
  d.assign(dm.size(), 0.0);
  update();
}

// Needs the references set by init. The kernel zeroes each element first, so repeated calls don't
// accumulate.
void jacobi_t::update() {
  const space_t& Xh = *dof->Xh;
  const mesh_t& msh = *dof->msh;
  jacobi_update_dispatch(d.data(), Xh.deriv_x_t.data(), Xh.deriv_y_t.data(), Xh.deriv_z_t.data(),
                         coef->G11.data(), coef->G22.data(), coef->G33.data(), coef->G12.data(),
                         coef->G13.data(), coef->G23.data(), msh.dfrmd_el, msh.nelv, Xh.lx);
  jacobi_assemble_invert(d.data(), *coef, *dof, *gs_h);
}

void jacobi_t::solve(double* z, const double* r, int32_t n) {
  const double* dd = d.data();
  // n must not exceed the size of d. Each value depends on its own index only, so z and r may be
  // the same array.
  for (int32_t i = 0; i < n; ++i) z[i] = r[i] * dd[i];
}

void jacobi_t::free() {
  // Swapping with an empty temporary gives the storage back; clear() would keep the capacity.
  aligned_vector<double>().swap(d);
  dof = nullptr;
  gs_h = nullptr;
  coef = nullptr;
}

#define VORK_JACOBI_FIXED(N)                                                                   \
  template void jacobi_update_lx<N>(double*, const double*, const double*, const double*,     \
                                    const double*, const double*, const double*, const double*, \
                                    const double*, const double*, const std::vector<bool>&,    \
                                    int32_t);
// The template bodies live in this source file, so callers elsewhere that name a fixed order link
// against these explicit instantiations.
VORK_OPR_FIXED_ORDERS(VORK_JACOBI_FIXED)
#undef VORK_JACOBI_FIXED

}  // namespace vork
