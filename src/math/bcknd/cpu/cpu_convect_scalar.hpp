#pragma once
// Dealiased convective term of a scalar: u (on the fine Gauss space, lx_f points per
// direction) is differentiated in r, s and t, combined with the weighted reference components
// of the velocity, ud = (cr ur + cs us) + ct ut, taken back to the coarse GLL space by the
// transposed interpolation (one map per element), summed over shared points (one
// gather-scatter sum, collective, also with no elements) and multiplied by Binv:
//   du = Binv * sum_e (J^T x J^T x J^T) [cr D_r u + cs D_s u + ct D_t u]_e.
// Every derivative sum starts from 0.0 and adds its products in increasing l, in every member,
// so the fixed members cpu_convect_scalar_lx<N> (N = 2..18, four N^3 work arrays on the stack)
// and the generic member cpu_convect_scalar_lx (four heap blocks per call) give the same bits.
#include <cstdint>

#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"

namespace vork {

class coef_t;
class interpolator_t;
class space_t;

/// du (coarse, overwritten) from u, cr, cs, ct (fine) over the nelv elements of coef_GL's
/// mesh; Xh_GL selects the member. GLL_to_GL is built with the fine space first. Stops with
/// "opr_cpu_convect_scalar: space must be 3-D with lx = ly = lz (...)" unless both spaces are
/// cubic (checked on every rank before the collective sum).
void opr_cpu_convect_scalar(double* du, const double* u, const double* cr, const double* cs,
                            const double* ct, const space_t& Xh_GLL, const space_t& Xh_GL,
                            const coef_t& coef_GLL, const coef_t& coef_GL,
                            const interpolator_t& GLL_to_GL);

/// Member of fixed fine order N (2..18).
template <int N>
void cpu_convect_scalar_lx(double* du, const double* u, const double* cr, const double* cs,
                           const double* ct, const double* dx, const double* dy, const double* dz,
                           const space_t& Xh_GLL, const coef_t& coef_GLL,
                           const interpolator_t& GLL_to_GL, int32_t nelv);
/// Member of any fine order lx.
void cpu_convect_scalar_lx(double* du, const double* u, const double* cr, const double* cs,
                           const double* ct, const double* dx, const double* dy, const double* dz,
                           const space_t& Xh_GLL, const coef_t& coef_GLL,
                           const interpolator_t& GLL_to_GL, int32_t nelv, int32_t lx);

}  // namespace vork
