/*
 * Evaluates the convection of a scalar on the dealiasing points and brings the result back to the
 * solution space. The derivatives of u along r, s and t are multiplied by cr, cs and ct, mapped to
 * the solution points, summed over shared points and scaled by Binv. opr_sx_convect_scalar checks
 * both spaces and takes the derivative matrices from the dealiasing one. sx_convect_scalar_kernel
 * then selects a fixed or run-time order from that space's lx. Two point counts are therefore in
 * play, and input and output fields differ in length.
 */
#include <cstdint>

#include "gs/gather_scatter.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "math/bcknd/cpu/cpu_opgrad.hpp"
#include "math/bcknd/sx/opr_sx.hpp"
#include "math/bcknd/sx/sx_sweeps.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace sx_detail;

namespace {

template <int N>
void convect_scalar_sweeps(double* du, const double* u, const double* cr, const double* cs,
                           const double* ct, const double* dx, const double* dy, const double* dz,
                           const space_t& space_sol, const coef_t& coef_sol,
                           const interpolator_t& sol_to_dealias, int32_t nelv, int32_t lx) {
  // Points per element on the dealiasing side; the scratch blocks, u, cr, cs and ct follow this
  // count.
  const int64_t n3 = cube(N > 0 ? N : lx);
  const int64_t size = n3 * nelv;
  // uc, ur, us, ut in that order; released ut, us, ur, uc.
  const auto uc = scratch(size);
  const auto ur = scratch(size);
  const auto us = scratch(size);
  const auto ut = scratch(size);
  // Length of du on the solution side. With 12 dealiasing points per direction, 8 solution points
  // and nelv = 10, size is 17280 and n is 512 * 10 = 5120. The product is formed in 64 bits, but
  // the total must still fit in int32_t.
  const int32_t n = static_cast<int32_t>(static_cast<int64_t>(space_sol.lxyz) * nelv);
  sweep_r<N>(ur.get(), u, dx, lx, nelv);
  sweep_s<N>(us.get(), u, dy, lx, nelv);
  sweep_t<N>(ut.get(), u, dz, lx, nelv);
  {
    // The restrict promise holds because each pointer comes from its own scratch block. It frees
    // the compiler from assuming that a store to c changes r, s or t.
    double* __restrict c = uc.get();
    const double *__restrict r = ur.get(), *__restrict s = us.get(), *__restrict t = ut.get();
    // Points run outside and elements inside, which gives a long inner loop with stride n3 even
    // when an element has few points.
    for (int64_t p = 0; p < n3; ++p)
      for (int64_t e = 0; e < nelv; ++e) {
        const int64_t q = p + n3 * e;
        // No metric or Jacobian appears here: cr, cs and ct must already be the convecting field
        // in reference directions, the form set_convect_rst_points produces.
        c[q] = (cr[q] * r[q] + cs[q] * s[q]) + ct[q] * t[q];
      }
  }
  // The mapping must precede the sum and the scaling, as both work on the n solution values in du
  // and not on the dealiasing points.
  sol_to_dealias.map(du, uc.get(), nelv, space_sol);
  coef_sol.gs_h->op_r4(du, n, GS_OP_ADD);
  // Binv comes after the sum so that it multiplies the full value of a shared point rather than
  // one element's part.
  col2(du, coef_sol.Binv.data(), n);
}

}  // namespace

template <int N>
void sx_convect_scalar_lx(double* du, const double* u, const double* cr, const double* cs,
                          const double* ct, const double* dx, const double* dy, const double* dz,
                          const space_t& space_sol, const coef_t& coef_sol,
                          const interpolator_t& sol_to_dealias, int32_t nelv) {
  // The bounds differ from the opr_min_order and opr_max_order used by the CFL and gradient
  // kernels; the table and its index below use this same range.
  static_assert(N >= cpu_lx18_min_order && N <= cpu_lx18_max_order);
  convect_scalar_sweeps<N>(du, u, cr, cs, ct, dx, dy, dz, space_sol, coef_sol, sol_to_dealias,
                           nelv, N);
}

void sx_convect_scalar_lx(double* du, const double* u, const double* cr, const double* cs,
                          const double* ct, const double* dx, const double* dy, const double* dz,
                          const space_t& space_sol, const coef_t& coef_sol,
                          const interpolator_t& sol_to_dealias, int32_t nelv, int32_t lx) {
  convect_scalar_sweeps<0>(du, u, cr, cs, ct, dx, dy, dz, space_sol, coef_sol, sol_to_dealias,
                           nelv, lx);
}

#define VORK_SX_CONVECT_SCALAR_LX(N)                                                          \
  template void sx_convect_scalar_lx<N>(double*, const double*, const double*, const double*, \
                                        const double*, const double*, const double*,          \
                                        const double*, const space_t&, const coef_t&,         \
                                        const interpolator_t&, int32_t);
VORK_SX_LX18_ORDERS(VORK_SX_CONVECT_SCALAR_LX)
#undef VORK_SX_CONVECT_SCALAR_LX

namespace {
constexpr auto fixed = opr_fixed_table<cpu_lx18_min_order, cpu_lx18_max_order>(
    []<int N>() { return &sx_convect_scalar_lx<N>; });
}  // namespace

void sx_convect_scalar_kernel(double* du, const double* u, const double* cr, const double* cs,
                              const double* ct, const double* dx, const double* dy,
                              const double* dz, const space_t& space_sol,
                              const coef_t& coef_sol, const interpolator_t& sol_to_dealias,
                              int32_t nelv, int32_t lx) {
  // lx is the dealiasing order here, so it is that space, not the solution space, that decides
  // whether a fixed instantiation is used.
  const int32_t order = cpu_lx18_order(lx);
  opr_report_kernel({opr_kernel::convect_scalar, false, order, du, u, true});
  if (order > 0)
    fixed[order - cpu_lx18_min_order](du, u, cr, cs, ct, dx, dy, dz, space_sol, coef_sol,
                                      sol_to_dealias, nelv);
  else
    sx_convect_scalar_lx(du, u, cr, cs, ct, dx, dy, dz, space_sol, coef_sol, sol_to_dealias, nelv,
                         lx);
}

void opr_sx_convect_scalar(double* du, const double* u, const double* cr, const double* cs,
                           const double* ct, const space_t& space_sol,
                           const space_t& space_dealias, const coef_t& coef_sol,
                           const coef_t& coef_dealias, const interpolator_t& sol_to_dealias) {
  // Both checks on every rank before the collective sum.
  ax_helm_check_space(space_sol, "opr_sx_convect_scalar");
  ax_helm_check_space(space_dealias, "opr_sx_convect_scalar");
  // nelv comes from the mesh of the dealiasing coefficients and is used for both sides, so the two
  // coefficient sets must describe the same elements.
  sx_convect_scalar_kernel(du, u, cr, cs, ct, space_dealias.deriv_x.data(),
                           space_dealias.deriv_y.data(), space_dealias.deriv_z.data(), space_sol,
                           coef_sol, sol_to_dealias, coef_dealias.msh->nelv, space_dealias.lx);
}

}  // namespace vork
