/*
 * Advances the compressible equations by one explicit Runge-Kutta step on the host.
 * advance_primitive_variables builds each stage state from the start values and the earlier
 * derivatives, recovers velocity and pressure, and has evaluate_rhs store the stage's derivative;
 * the solution itself changes only after the last stage. evaluate_rhs takes the divergence of the
 * Euler fluxes, gathers the weak diffusion terms separately, and sums both over shared points
 * through assemble. The coefficient object is shared working state: h1 is overwritten with each
 * diffusion coefficient just before the operator that reads it, so these steps cannot be reordered
 * freely.
 */
#include "fluid/bcknd/cpu/compressible_res_cpu.hpp"

#include "bc/bc_list.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "fluid/bcknd/cpu/compressible_ops_cpu.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/ax.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "time_schemes/runge_kutta_time_scheme.hpp"

namespace vork {

double compressible_res_cpu_gamma = 1.4;
bool compressible_res_cpu_add_physical_flux = false;
bool compressible_res_cpu_add_physical_stress = false;

namespace {

constexpr int n_fields = 5;  // rho, m_x, m_y, m_z, E
// Sizes the table of stage derivatives. rk.order() serves as the stage count and must stay within
// this bound, because it indexes the table directly.
constexpr int max_stages = 4;

// "Nonzero" as the switches read it: NaN counts.
bool any_nonzero(const double* a, int32_t n) {
  // NaN == 0.0 is false, so the negated test accepts NaN, while -0.0 equals 0.0 and is passed
  // over.
  for (int32_t i = 0; i < n; ++i)
    if (!(a[i] == 0.0)) return true;
  return false;
}

// q_f = q_f + k_f c at every point, the five fields in one loop.
void add_stage(double* const q[n_fields], field_t* const k[n_fields], double c, int32_t n) {
  const double *k0 = k[0]->x(), *k1 = k[1]->x(), *k2 = k[2]->x(), *k3 = k[3]->x();
  const double* k4 = k[4]->x();
  double *q0 = q[0], *q1 = q[1], *q2 = q[2], *q3 = q[3], *q4 = q[4];
  for (int32_t l = 0; l < n; ++l) {
    q0[l] = q0[l] + k0[l] * c;
    q1[l] = q1[l] + k1[l] * c;
    q2[l] = q2[l] + k2[l] * c;
    q3[l] = q3[l] + k3[l] * c;
    q4[l] = q4[l] + k4[l] * c;
  }
}

// Summation of one term group: rho, the momentum triple (rotated into the common frame at
// cyclic points and back), E.
void assemble(double* r, double* mx, double* my, double* mz, double* e, int32_t n,
              coef_t& coef, gs_t& gs) {
  // Scalars have the same value in every frame, so rho and E are summed directly; only the
  // momentum components need the rotation around their sum.
  gs.op_vector(r, n, GS_OP_ADD);
  rotate_cyc_r4(mx, my, mz, 1, coef);
  gs.op_r3(mx, my, mz, n, GS_OP_ADD);
  rotate_cyc_r4(mx, my, mz, 0, coef);
  gs.op_vector(e, n, GS_OP_ADD);
}

// The stress, viscous heating and heat conduction added to the weak-term accumulators of
// the momentum and the energy. Leaves coef.h1 = kappa.
void add_navier_stokes_flux_cpu(double* a_mx, double* a_my, double* a_mz, double* a_E,
                                const field_t& rho, const field_t& p, const field_t& u,
                                const field_t& v, const field_t& w, const field_t& mu,
                                const field_t& kappa, const ax_t& ax_helm,
                                const ax_t& ax_helm_full, coef_t& coef) {
  // Two thirds, so that the diagonal stresses sum to zero: 2 D - 3 * (2/3) D = 0.
  constexpr double c = 0.6666666666666666;
  const double gamma = compressible_res_cpu_gamma;
  const int32_t n = coef.dof->size();
  // These 20 fields are held on top of the 8 of evaluate_rhs and the 30 of the step, which makes
  // the peak of 58.
  const scratch_fields<20> s;
  double *dudx = s.x(0), *dudy = s.x(1), *dudz = s.x(2);
  double *dvdx = s.x(3), *dvdy = s.x(4), *dvdz = s.x(5);
  double *dwdx = s.x(6), *dwdy = s.x(7), *dwdz = s.x(8);
  double *sx = s.x(9), *sy = s.x(10), *sz = s.x(11);
  double *txx = s.x(12), *tyy = s.x(13), *tzz = s.x(14);
  double *txy = s.x(15), *txz = s.x(16), *tyz = s.x(17);
  double *q = s.x(18), *phi = s.x(19);

  grad_r4(dudx, dudy, dudz, u.x(), coef);
  grad_r4(dvdx, dvdy, dvdz, v.x(), coef);
  grad_r4(dwdx, dwdy, dwdz, w.x(), coef);

  const double* m = mu.x();
  double* h1 = coef.h1.data();
  for (int32_t i = 0; i < n; ++i) {
    const double D = dudx[i] + dvdy[i] + dwdz[i];
    q[i] = m[i] * D;
    // ax_helm_full reads its coefficient from coef.h1, so mu must be in place before that call.
    h1[i] = m[i];
    txx[i] = (2.0 * dudx[i] - c * D) * m[i];
    tyy[i] = (2.0 * dvdy[i] - c * D) * m[i];
    tzz[i] = (2.0 * dwdz[i] - c * D) * m[i];
    txy[i] = m[i] * (dvdx[i] + dudy[i]);
    txz[i] = m[i] * (dwdx[i] + dudz[i]);
    tyz[i] = m[i] * (dwdy[i] + dvdz[i]);
    // Heating as stress times velocity gradient. The stress is symmetric, so each shear stress
    // appears once, with the sum of its two derivatives. For dudx = 1 alone and mu = 1, txx = 4/3
    // and phi = 4/3.
    phi[i] = txx[i] * dudx[i] + tyy[i] * dvdy[i] + tzz[i] * dwdz[i] +
             txy[i] * (dvdx[i] + dudy[i]) + txz[i] * (dwdx[i] + dudz[i]) +
             tyz[i] * (dwdy[i] + dvdz[i]);
  }

  ax_helm_full.compute_vector(sx, sy, sz, u.x(), v.x(), w.x(), coef, *p.msh(), *p.Xh());

  // The velocity derivatives are spent: their storage takes the weighted gradient of q,
  // the specific internal energy and its diffusion.
  double *gx = dudx, *gy = dudy, *gz = dudz, *e = dvdx, *t = dvdy;
  opgrad(gx, gy, gz, q, coef);

  const double *uu = u.x(), *vv = v.x(), *ww = w.x(), *B = coef.B.data();
  const double *pp = p.x(), *r = rho.x(), *k = kappa.x();
  for (int32_t i = 0; i < n; ++i) {
    sx[i] = sx[i] - c * gx[i];
    sy[i] = sy[i] - c * gy[i];
    sz[i] = sz[i] - c * gz[i];
    a_mx[i] += sx[i];
    a_my[i] += sy[i];
    a_mz[i] += sz[i];
    // sx, sy and sz come from integrated operators and already carry the quadrature weight; phi is
    // a plain point value, so it alone is multiplied by B.
    a_E[i] = a_E[i] + uu[i] * sx[i] + vv[i] * sy[i] + ww[i] * sz[i] - phi[i] * B[i];
    // kappa therefore acts on the gradient of internal energy per unit mass, not on a temperature.
    // p = 1, rho = 1 and gamma = 1.4 give e = 2.5.
    e[i] = pp[i] / ((gamma - 1.0) * r[i]);
    // h1 may change from mu to kappa only here: the stress operator has finished with it and the
    // heat conduction below needs the new value.
    h1[i] = k[i];
  }

  ax_helm.compute(t, e, coef, *p.msh(), *p.Xh());
  for (int32_t i = 0; i < n; ++i) a_E[i] += t[i];
}

}  // namespace

// Writes minus the flux divergence minus the diffusion into the rhs fields. These also serve as
// storage for the divergence while the state is still being read, so they must not share memory
// with the state. The caller supplies p and velocity consistent with rho, momentum and E; nothing
// here recomputes them. On return coef.h1 is 1 and coef.ifh2 is false.
void compressible_res_cpu_t::evaluate_rhs(
    field_t& rhs_rho, field_t& rhs_m_x, field_t& rhs_m_y, field_t& rhs_m_z, field_t& rhs_E,
    const field_t& rho, const field_t& m_x, const field_t& m_y, const field_t& m_z,
    const field_t& E, const field_t& p, const field_t& u, const field_t& v, const field_t& w,
    const ax_t& ax_helm, const ax_t& ax_helm_full, coef_t& coef, gs_t& gs, const field_t&,
    const field_t& visc, const field_t& mu, const field_t& kappa) const {
  const int32_t n = coef.dof->size();
  const scratch_fields<8> s;
  double *fx = s.x(0), *fy = s.x(1), *fz = s.x(2);
  double *a_rho = s.x(3), *a_mx = s.x(4), *a_my = s.x(5), *a_mz = s.x(6), *a_E = s.x(7);

  double *r_rho = rhs_rho.x(), *r_mx = rhs_m_x.x(), *r_my = rhs_m_y.x();
  double *r_mz = rhs_m_z.x(), *r_E = rhs_E.x();
  const double *r = rho.x(), *mx = m_x.x(), *my = m_y.x(), *mz = m_z.x(), *e = E.x();
  const double *pp = p.x(), *uu = u.x(), *vv = v.x(), *ww = w.x();

  // Euler fluxes in strong divergence form.
  div_r4(r_rho, mx, my, mz, coef);
  // Momentum flux m m / rho with the pressure on the diagonal only. rho = 2, m = (4, 2, 0) and p =
  // 1 give the x-momentum flux (9, 4, 0).
  for (int32_t i = 0; i < n; ++i) {
    fx[i] = pp[i] + mx[i] * mx[i] / r[i];
    fy[i] = my[i] * mx[i] / r[i];
    fz[i] = mz[i] * mx[i] / r[i];
  }
  div_r4(r_mx, fx, fy, fz, coef);
  for (int32_t i = 0; i < n; ++i) {
    fx[i] = mx[i] * my[i] / r[i];
    fy[i] = pp[i] + my[i] * my[i] / r[i];
    fz[i] = mz[i] * my[i] / r[i];
  }
  div_r4(r_my, fx, fy, fz, coef);
  for (int32_t i = 0; i < n; ++i) {
    fx[i] = mx[i] * mz[i] / r[i];
    fy[i] = my[i] * mz[i] / r[i];
    fz[i] = pp[i] + mz[i] * mz[i] / r[i];
  }
  div_r4(r_mz, fx, fy, fz, coef);
  // The energy flux uses the velocity argument, whereas the momentum fluxes above divide m by rho,
  // so the two must describe the same state.
  for (int32_t i = 0; i < n; ++i) {
    fx[i] = uu[i] * (pp[i] + e[i]);
    fy[i] = vv[i] * (pp[i] + e[i]);
    fz[i] = ww[i] * (pp[i] + e[i]);
  }
  div_r4(r_E, fx, fy, fz, coef);

  // Shared points take the mass-weighted average of their element values, sum(B f) / sum(B),
  // which keeps the scheme conservative on graded meshes (see evaluate_rhs).
  const double *B = coef.B.data(), *Binv = coef.Binv.data(), *nu = visc.x();
  // Two elements meeting at a point with values 1 and 4 and masses 1 and 3 give (1 + 12) / 4 =
  // 3.25, where a plain average would give 2.5.
  for (int32_t i = 0; i < n; ++i) {
    r_rho[i] = r_rho[i] * B[i];
    r_mx[i] = r_mx[i] * B[i];
    r_my[i] = r_my[i] * B[i];
    r_mz[i] = r_mz[i] * B[i];
    r_E[i] = r_E[i] * B[i];
  }
  assemble(r_rho, r_mx, r_my, r_mz, r_E, n, coef, gs);
  double* h1 = coef.h1.data();
  for (int32_t i = 0; i < n; ++i) {
    r_rho[i] = r_rho[i] * Binv[i];
    r_mx[i] = r_mx[i] * Binv[i];
    r_my[i] = r_my[i] * Binv[i];
    r_mz[i] = r_mz[i] * Binv[i];
    r_E[i] = r_E[i] * Binv[i];
    // The diffusion operators below take their coefficient from h1, so nu has to be loaded before
    // the first of them.
    h1[i] = nu[i];
  }

  // Artificial diffusion of all five fields: stiffness only, h1 = nu.
  coef.ifh2 = false;
  const mesh_t& msh = *p.msh();
  const space_t& Xh = *p.Xh();
  ax_helm.compute(a_rho, r, coef, msh, Xh);
  ax_helm.compute_vector(a_mx, a_my, a_mz, mx, my, mz, coef, msh, Xh);
  ax_helm.compute(a_E, e, coef, msh, Xh);

  // Has to follow the three calls above, since it replaces nu in h1 by mu and then kappa. It adds
  // to the accumulators before they are assembled, so the sequence of gather-scatter calls does
  // not depend on the switch. Density receives no physical term.
  if (compressible_res_cpu_add_physical_flux)
    add_navier_stokes_flux_cpu(a_mx, a_my, a_mz, a_E, rho, p, u, v, w, mu, kappa, ax_helm,
                               ax_helm_full, coef);

  assemble(a_rho, a_mx, a_my, a_mz, a_E, n, coef, gs);
  // The weak terms were not multiplied by B beforehand, as the operators already integrate;
  // dividing by the summed mass is all they need. The divergence was averaged earlier and enters
  // as it is.
  for (int32_t i = 0; i < n; ++i) {
    r_rho[i] = -r_rho[i] - a_rho[i] * Binv[i];
    r_mx[i] = -r_mx[i] - a_mx[i] * Binv[i];
    r_my[i] = -r_my[i] - a_my[i] * Binv[i];
    r_mz[i] = -r_mz[i] - a_mz[i] * Binv[i];
    r_E[i] = -r_E[i] - a_E[i] * Binv[i];
    // Resets the coefficient so that nu, mu or kappa does not carry over into a later operator
    // call that reads h1.
    h1[i] = 1.0;
  }
}

// Only rho, momentum and E are advanced. p and the velocity are const here and still belong to the
// old state on return; p merely supplies the point count, and the stage values of pressure and
// velocity live in scratch fields.
void compressible_res_cpu_t::advance_primitive_variables(
    field_t& rho, field_t& m_x, field_t& m_y, field_t& m_z, field_t& E, const field_t& p,
    const field_t&, const field_t&, const field_t&, const ax_t& ax_helm,
    const ax_t& ax_helm_full, coef_t& coef, gs_t& gs, const field_t& h, const field_t& visc,
    const field_t& mu, const field_t& kappa, bc_list_t& bcs_vel, const time_state_t& time,
    const runge_kutta_time_scheme_t& rk, double dt) const {
  const int32_t n = p.dof()->size();
  const int32_t s = rk.order();
  // Slots 0-19: the stage derivatives k[stage][field], zeroed; 20-29 the stage state.
  const scratch_fields<max_stages * n_fields + 10> w(max_stages * n_fields);
  field_t* k[max_stages][n_fields];
  for (int i = 0; i < max_stages; ++i)
    for (int f = 0; f < n_fields; ++f) k[i][f] = &w[n_fields * i + f];
  constexpr int st = max_stages * n_fields;
  field_t *srho = &w[st], *smx = &w[st + 1], *smy = &w[st + 2], *smz = &w[st + 3];
  field_t *sE = &w[st + 4], *sp = &w[st + 5], *sK = &w[st + 6];
  field_t *su = &w[st + 7], *sv = &w[st + 8], *sw = &w[st + 9];

  // Both switches are decided once per step, before the first stage, so all stages solve the same
  // equations. With mu and kappa zero everywhere only the Euler fluxes and the artificial
  // diffusion remain.
  compressible_res_cpu_add_physical_stress = any_nonzero(mu.x(), n);
  // A nonzero kappa with zero mu adds the physical flux but leaves the stage velocity without its
  // boundary conditions.
  compressible_res_cpu_add_physical_flux =
      compressible_res_cpu_add_physical_stress || any_nonzero(kappa.x(), n);

  double* const q[n_fields] = {rho.x(), m_x.x(), m_y.x(), m_z.x(), E.x()};
  double* const sq[n_fields] = {srho->x(), smx->x(), smy->x(), smz->x(), sE->x()};
  // Every stage starts again from q, which must stay unchanged until the loop ends. Only
  // derivatives with j < i are read, so the scheme has to be explicit; stage 0 is evaluated at the
  // start values themselves.
  for (int32_t i = 0; i < s; ++i) {
    for (int f = 0; f < n_fields; ++f) {
      const double* a = q[f];
      double* b = sq[f];
      for (int32_t l = 0; l < n; ++l) b[l] = a[l];
    }
    for (int32_t j = 0; j < i; ++j) add_stage(sq, k[j], dt * rk.a_matrix(i, j), n);
    compressible_ops_cpu_update_uvw(su->x(), sv->x(), sw->x(), smx->x(), smy->x(), smz->x(),
                                    srho->x(), n);
    // The conditions act on velocity, so they belong between the two conversions: the next call
    // carries them into momentum, kinetic energy and pressure. E is left alone, so a changed
    // kinetic energy shifts the pressure instead.
    if (compressible_res_cpu_add_physical_stress)
      bcs_vel.apply_vector_array(su->x(), sv->x(), sw->x(), n, &time, true);
    compressible_ops_cpu_update_mxyz_p_ruvw(smx->x(), smy->x(), smz->x(), sp->x(), sK->x(),
                                            su->x(), sv->x(), sw->x(), sE->x(), srho->x(),
                                            compressible_res_cpu_gamma, n);
    evaluate_rhs(*k[i][0], *k[i][1], *k[i][2], *k[i][3], *k[i][4], *srho, *smx, *smy, *smz,
                 *sE, *sp, *su, *sv, *sw, ax_helm, ax_helm_full, coef, gs, h, visc, mu, kappa);
  }

  // With weights that sum to 1, a derivative k that is the same in every stage changes q by dt *
  // k.
  for (int32_t i = 0; i < s; ++i) add_stage(q, k[i], dt * rk.b_weights(i), n);
}

}  // namespace vork
