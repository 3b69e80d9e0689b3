#pragma once
// Operator variants of the small-matrix backend. The library itself is not part of this
// build: the reference-velocity conversion, the curl and the scalar convection are composed
// from the array kernels, gather-scatter and interpolation; the entries that would need the
// library (convective term, weak derivative, weighted gradient, physical derivative) return
// at once and leave every argument unchanged. No state; nothing in the library calls these.
#include <cstdint>

namespace vork {

class coef_t;
class interpolator_t;
class space_t;

/// cr = w3 ((cx drdx + cy drdy) + cz drdz), cs and ct alike, over the nelv elements of coef's
/// mesh. Stops with "opr_xsmm_set_convect_rst: space must be 3-D with lx = ly = lz (...)"
/// unless Xh is cubic.
void opr_xsmm_set_convect_rst(double* cr, double* cs, double* ct, const double* cx,
                              const double* cy, const double* cz, const space_t& Xh,
                              const coef_t& coef);
/// The curl of (u1, u2, u3) from opr_xsmm_dudxyz, weighted by B, summed at shared points and
/// weighted by Binv. As dudxyz writes nothing, the result is formed from what work1 and work2
/// hold on entry (in 2-D work1 is zeroed first for w2). No cyclic rotation. Collective.
void opr_xsmm_curl(double* w1, double* w2, double* w3, const double* u1, const double* u2,
                   const double* u3, double* work1, double* work2, const coef_t& coef);
/// The Gauss-point convective term mapped to the GLL points, summed at shared points and
/// multiplied by Binv. The Gauss-point term needs the library: its work array is zero here,
/// so du = 0; u, cr, cs, ct are not read. Collective.
void opr_xsmm_convect_scalar(double* du, const double* u, const double* cr, const double* cs,
                             const double* ct, const space_t& Xh_GLL, const space_t& Xh_GL,
                             const coef_t& coef_GLL, const coef_t& coef_GL,
                             const interpolator_t& GLL_to_GL);

/// Empty in this build: return at once, nothing is written.
void opr_xsmm_conv1(double* du, const double* u, const double* vx, const double* vy,
                    const double* vz, const space_t& Xh, const coef_t& coef);
void opr_xsmm_cdtp(double* dtx, const double* x, const double* dr, const double* ds,
                   const double* dt, const coef_t& coef);
void opr_xsmm_opgrad(double* ux, double* uy, double* uz, const double* u, const coef_t& coef);
void opr_xsmm_dudxyz(double* du, const double* u, const double* dr, const double* ds,
                     const double* dt, const coef_t& coef);

/// The module's private local gradients, reachable here for tests only.
namespace opr_xsmm_detail {
/// With m = n + 1: ur = D u, then us = u Dt (m x m each, column-major, through mxm).
void local_grad2(double* ur, double* us, const double* u, int32_t n, const double* D,
                 const double* Dt);
/// Empty in this build: nothing is written.
void local_grad3_xsmm(double* ur, double* us, double* ut, const double* u, int32_t n,
                      const double* D, const double* Dt);
}  // namespace opr_xsmm_detail

}  // namespace vork
