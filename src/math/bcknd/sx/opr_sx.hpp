#pragma once
// The vector-machine (SX) operator backend: per-order kernel families of the transposed weak
// derivative, the physical derivative, the convective term, the CFL number, the weighted
// reference components of a velocity and the dealiased convection of a scalar. Ordinary C++
// that no dispatcher of this build calls; a build for the vector machine routes the operator
// layer here with unchanged arguments.
//
// Every family follows one shape: the fixed-order member sx_<op>_lx<N> (N = 2..14 for cdtp,
// dudxyz, conv1 and cfl, 2..18 for set_convect_rst and convect_scalar), the generic member
// sx_<op>_lx taking lx last, the selector sx_<op>_kernel (the fixed member for a fixed lx,
// the generic one otherwise, reported through opr_kernel_hook with sx set) and the
// dispatcher opr_sx_<op>, which stops with "opr_sx_<op>: space must be 3-D with lx = ly = lz
// (lx = .., ly = .., lz = ..)" unless its space is cubic. All members of a family give the same
// bits. The kernels take no element range: elements 0..nelv-1, the element index as the long
// loop, each reference direction swept over the whole field; whole-field scratch arrays are
// taken from the heap on every call (also for no elements) and released before return. Every
// sum over m starts from 0.0 and adds its products in increasing m.
#include <cstdint>

#include "math/bcknd/cpu/opr_cpu.hpp"

namespace vork {

class coef_t;
class interpolator_t;
class space_t;

// ---- Transposed weak derivative: dtx = DrT (W dr) + DsT (W ds) + DtT (W dt), W = (B x) / J.
// Each sweep after r adds its finished sum to dtx; x is read (into W) before dtx is written,
// so the two may be one array. n is the point count (coef's dofmap size). Scratch W, T.

/// Over the nelv elements of coef's mesh with coef's space, B and jac.
void opr_sx_cdtp(double* dtx, const double* x, const double* dr, const double* ds,
                 const double* dt, const coef_t& coef);
template <int N>
void sx_cdtp_lx(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                const double* dxt, const double* dyt, const double* dzt, const double* B,
                const double* jac, int32_t nelv, int32_t n);
void sx_cdtp_lx(double* dtx, const double* x, const double* dr, const double* ds, const double* dt,
                const double* dxt, const double* dyt, const double* dzt, const double* B,
                const double* jac, int32_t nelv, int32_t n, int32_t lx);
void sx_cdtp_kernel(double* dtx, const double* x, const double* dr, const double* ds,
                    const double* dt, const double* dxt, const double* dyt, const double* dzt,
                    const double* B, const double* jac, int32_t nelv, int32_t n, int32_t lx);

// ---- Physical derivative: du = (((Dr u) dr + (Ds u) ds) + (Dt u) dt) jacinv. du never shares
// storage with the inputs. Scratch T.

/// Over the nelv elements of coef's mesh with coef's space and jacinv.
void opr_sx_dudxyz(double* du, const double* u, const double* dr, const double* ds,
                   const double* dt, const coef_t& coef);
template <int N>
void sx_dudxyz_lx(double* du, const double* u, const double* dr, const double* ds,
                  const double* dt, const double* dx, const double* dy, const double* dz,
                  const double* jacinv, int32_t nelv, int32_t n);
void sx_dudxyz_lx(double* du, const double* u, const double* dr, const double* ds,
                  const double* dt, const double* dx, const double* dy, const double* dz,
                  const double* jacinv, int32_t nelv, int32_t n, int32_t lx);
void sx_dudxyz_kernel(double* du, const double* u, const double* dr, const double* ds,
                      const double* dt, const double* dx, const double* dy, const double* dz,
                      const double* jacinv, int32_t nelv, int32_t n, int32_t lx);

// ---- Convective term: du = jacinv ((vx X + vy Y) + vz Z), X = (drdx ur + dsdx us) + dtdx ut,
// Y and Z alike. u is read before du is written. Scratch ur, us, ut.

/// The nelv elements given (not coef's mesh count) on the space Xh.
void opr_sx_conv1(double* du, const double* u, const double* vx, const double* vy,
                  const double* vz, const space_t& Xh, const coef_t& coef, int32_t nelv);
template <int N>
void sx_conv1_lx(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                 const double* dx, const double* dy, const double* dz, const opr_metrics_t& m,
                 const double* jacinv, int32_t nelv);
void sx_conv1_lx(double* du, const double* u, const double* vx, const double* vy, const double* vz,
                 const double* dx, const double* dy, const double* dz, const opr_metrics_t& m,
                 const double* jacinv, int32_t nelv, int32_t lx);
void sx_conv1_kernel(double* du, const double* u, const double* vx, const double* vy,
                     const double* vz, const double* dx, const double* dy, const double* dz,
                     const opr_metrics_t& m, const double* jacinv, int32_t nelv, int32_t lx);

// ---- CFL number: the largest (|dt vr dr_inv(i)| + |dt vs ds_inv(j)|) + |dt vt dt_inv(k)| over
// the points of this rank's nelv elements (0 for none), vr = ((u drdx + v drdy) + w drdz) jacinv
// and alike. Rank-local: the caller takes the maximum over ranks. No scratch, no dimension
// argument (3-D only).

double opr_sx_cfl(double dt, const double* u, const double* v, const double* w,
                  const space_t& Xh, const coef_t& coef, int32_t nelv);
template <int N>
double sx_cfl_lx(double dt, const double* u, const double* v, const double* w,
                 const opr_metrics_t& m, const double* dr_inv, const double* ds_inv,
                 const double* dt_inv, const double* jacinv, int32_t nelv);
double sx_cfl_lx(double dt, const double* u, const double* v, const double* w,
                 const opr_metrics_t& m, const double* dr_inv, const double* ds_inv,
                 const double* dt_inv, const double* jacinv, int32_t nelv, int32_t lx);
double sx_cfl_kernel(double dt, const double* u, const double* v, const double* w,
                     const opr_metrics_t& m, const double* dr_inv, const double* ds_inv,
                     const double* dt_inv, const double* jacinv, int32_t nelv, int32_t lx);

// ---- Weighted reference components: cr = w3 ((cx drdx + cy drdy) + cz drdz), cs and ct alike;
// the point loop outside, the element loop inside. No scratch.

/// Over the nelv elements of coef's mesh, w3 from Xh.
void opr_sx_set_convect_rst(double* cr, double* cs, double* ct, const double* cx,
                            const double* cy, const double* cz, const space_t& Xh,
                            const coef_t& coef);
template <int N>
void sx_set_convect_rst_lx(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                           const double* cz, const opr_metrics_t& m, const double* w3,
                           int32_t nelv);
void sx_set_convect_rst_lx(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                           const double* cz, const opr_metrics_t& m, const double* w3,
                           int32_t nelv, int32_t lx);
void sx_set_convect_rst_kernel(double* cr, double* cs, double* ct, const double* cx,
                               const double* cy, const double* cz, const opr_metrics_t& m,
                               const double* w3, int32_t nelv, int32_t lx);

// ---- Dealiased scalar convection: uc = (cr ur + cs us) + ct ut on the dealiasing space, one
// transposed interpolation of all elements to the solution space, one gather-scatter sum
// (collective, also with no elements) and the product with the inverse assembled mass.
// Scratch uc, ur, us, ut (released ut, us, ur, uc).

/// nelv from coef_dealias's mesh; space_dealias's lx selects the member. Both spaces are
/// checked on every rank before the sum.
void opr_sx_convect_scalar(double* du, const double* u, const double* cr, const double* cs,
                           const double* ct, const space_t& space_sol,
                           const space_t& space_dealias, const coef_t& coef_sol,
                           const coef_t& coef_dealias, const interpolator_t& sol_to_dealias);
template <int N>
void sx_convect_scalar_lx(double* du, const double* u, const double* cr, const double* cs,
                          const double* ct, const double* dx, const double* dy, const double* dz,
                          const space_t& space_sol, const coef_t& coef_sol,
                          const interpolator_t& sol_to_dealias, int32_t nelv);
void sx_convect_scalar_lx(double* du, const double* u, const double* cr, const double* cs,
                          const double* ct, const double* dx, const double* dy, const double* dz,
                          const space_t& space_sol, const coef_t& coef_sol,
                          const interpolator_t& sol_to_dealias, int32_t nelv, int32_t lx);
void sx_convect_scalar_kernel(double* du, const double* u, const double* cr, const double* cs,
                              const double* ct, const double* dx, const double* dy,
                              const double* dz, const space_t& space_sol,
                              const coef_t& coef_sol, const interpolator_t& sol_to_dealias,
                              int32_t nelv, int32_t lx);

}  // namespace vork
