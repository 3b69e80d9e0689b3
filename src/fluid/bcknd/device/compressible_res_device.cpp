#include "fluid/bcknd/device/compressible_res_device.hpp"

#include <cstdint>

#include "bc/bc_list.hpp"
#include "common/time_state.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "fluid/bcknd/device/compressible_ops_device.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/ax.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "time_schemes/runge_kutta_time_scheme.hpp"

namespace vork {

double compressible_res_device_gamma = 1.4;
bool compressible_res_device_add_physical_flux = false;
bool compressible_res_device_add_physical_stress = false;

namespace {

constexpr int n_fields = 5;  // rho, m_x, m_y, m_z, E
constexpr int max_stages = 4;

// "Nonzero" as the switches read it: NaN counts. The host values, this rank's points only.
bool any_nonzero(const field_t& f) {
  const double* a = f.x();
  for (int32_t i = 0; i < f.size(); ++i)
    if (!(a[i] == 0.0)) return true;
  return false;
}

// The kernels that are not part of this build: they return and leave their outputs.
// X_t = X_t + c k_X for the five conserved variables.
void stage_accumulate(void* const (&)[n_fields], void* const (&)[n_fields], double, int32_t) {}
// (f_x, f_y, f_z) = the inviscid flux of m_c: m_c m_d / rho + delta_cd p.
void inviscid_momentum_flux(void*, void*, void*, void*, void*, void*, void*, void*, int, int32_t) {}
// (f_x, f_y, f_z) = (E + p)(u, v, w).
void inviscid_energy_flux(void*, void*, void*, void*, void*, void*, void*, void*, int32_t) {}

// The shared-point sum of one term group: rho, the momentum triple in the common frame of
// cyclic boundaries, E.
void assemble(field_t& r, field_t& mx, field_t& my, field_t& mz, field_t& e, int32_t n,
              coef_t& coef, gs_t& gs) {
  gs.op_vector(r.x(), n, GS_OP_ADD);
  rotate_cyc_d(mx.x_d(), my.x_d(), mz.x_d(), 1, coef);
  gs.op_r3(mx.x(), my.x(), mz.x(), n, GS_OP_ADD);
  rotate_cyc_d(mx.x_d(), my.x_d(), mz.x_d(), 0, coef);
  gs.op_vector(e.x(), n, GS_OP_ADD);
}

}  // namespace

void compressible_res_device_create(std::unique_ptr<compressible_rhs_t>& object, double gamma) {
  object.reset();
  object = std::make_unique<compressible_res_device_t>();
  object->gamma = gamma;
  compressible_res_device_gamma = gamma;
}

void add_navier_stokes_flux_device(field_t& f_m_x, field_t& f_m_y, field_t& f_m_z,
                                   field_t& f_E, const field_t& rho, const field_t& p,
                                   const field_t& u, const field_t& v, const field_t& w,
                                   const field_t& mu, const field_t& kappa, const ax_t& ax_helm,
                                   const ax_t& ax_helm_full, coef_t& coef) {
  // 1. ux, uy, uz, vx, vy, vz, wx, wy, wz, sx, sy, sz, q, phi.
  const int32_t n = coef.dof->size();
  const scratch_fields<14> s;
  const auto d = [&s](int i) { return s[i].x_d(); };
  // 2. The nine velocity derivatives.
  grad_r4(s.x(0), s.x(1), s.x(2), u.x(), coef);
  grad_r4(s.x(3), s.x(4), s.x(5), v.x(), coef);
  grad_r4(s.x(6), s.x(7), s.x(8), w.x(), coef);
  // 3. q = mu div u, h1 = mu, phi the dissipation.
  compressible_ops_device_ns_flux_prepare(d(12), d(13), coef.h1_d, d(0), d(1), d(2), d(3), d(4),
                                          d(5), d(6), d(7), d(8), mu.x_d(), n);
  // 4. The stress operator with h1 = mu.
  ax_helm_full.compute_vector(s.x(9), s.x(10), s.x(11), u.x(), v.x(), w.x(), coef, *p.msh(),
                              *p.Xh());
  // 5. The weak gradient of q over the first derivative triple.
  opgrad(s.x(0), s.x(1), s.x(2), s.x(12), coef);
  // 6.
  compressible_ops_device_ns_flux_finalize(f_m_x.x_d(), f_m_y.x_d(), f_m_z.x_d(), f_E.x_d(),
                                           d(9), d(10), d(11), d(0), d(1), d(2), u.x_d(),
                                           v.x_d(), w.x_d(), coef.B_d, d(13), n);
  // 7. q = the temperature, h1 = kappa.
  compressible_ops_device_ns_flux_temperature(d(12), coef.h1_d, p.x_d(), rho.x_d(), kappa.x_d(),
                                              compressible_res_device_gamma, n);
  // 8. Heat conduction.
  ax_helm.compute(s.x(0), s.x(12), coef, *p.msh(), *p.Xh());
  device_add2(f_E.x_d(), d(0), n);
  // 9. The work fields go back here; h1 stays kappa.
}

void compressible_res_device_t::evaluate_rhs(
    field_t& rhs_rho, field_t& rhs_m_x, field_t& rhs_m_y, field_t& rhs_m_z, field_t& rhs_E,
    const field_t& rho, const field_t& m_x, const field_t& m_y, const field_t& m_z,
    const field_t& E, const field_t& p, const field_t& u, const field_t& v, const field_t& w,
    const ax_t& ax_helm, const ax_t& ax_helm_full, coef_t& coef, gs_t& gs, const field_t&,
    const field_t& visc, const field_t& mu, const field_t& kappa) const {
  // 1.
  const int32_t n = coef.dof->size();
  const scratch_fields<3> f;
  // 2.
  div_r4(rhs_rho.x(), m_x.x(), m_y.x(), m_z.x(), coef);
  // 3. The momentum fluxes direction by direction.
  field_t* const rhs_m[3] = {&rhs_m_x, &rhs_m_y, &rhs_m_z};
  for (int c = 0; c < 3; ++c) {
    inviscid_momentum_flux(f[0].x_d(), f[1].x_d(), f[2].x_d(), m_x.x_d(), m_y.x_d(), m_z.x_d(),
                           rho.x_d(), p.x_d(), c, n);
    div_r4(rhs_m[c]->x(), f.x(0), f.x(1), f.x(2), coef);
  }
  // 4. The energy flux.
  inviscid_energy_flux(f[0].x_d(), f[1].x_d(), f[2].x_d(), E.x_d(), p.x_d(), u.x_d(), v.x_d(),
                       w.x_d(), n);
  div_d(rhs_E.x_d(), f[0].x_d(), f[1].x_d(), f[2].x_d(), coef);
  // 5. The shared-point sums.
  assemble(rhs_rho, rhs_m_x, rhs_m_y, rhs_m_z, rhs_E, n, coef, gs);
  // 5a. Times the inverse multiplicity: shared points take the average of their element
  // values, as on the host.
  for (field_t* r : {&rhs_rho, &rhs_m_x, &rhs_m_y, &rhs_m_z, &rhs_E})
    device_col2(r->x_d(), coef.mult_d, n);
  // 6. vr, vx, vy, vz, ve; artificial diffusion, stiffness only, h1 = visc.
  const scratch_fields<5> vs;
  coef.ifh2 = false;
  device_copy(coef.h1_d, visc.x_d(), n);
  // 7.
  const mesh_t& msh = *p.msh();
  const space_t& Xh = *p.Xh();
  ax_helm.compute(vs.x(0), rho.x(), coef, msh, Xh);
  ax_helm.compute_vector(vs.x(1), vs.x(2), vs.x(3), m_x.x(), m_y.x(), m_z.x(), coef, msh, Xh);
  ax_helm.compute(vs.x(4), E.x(), coef, msh, Xh);
  // 8.
  if (compressible_res_device_add_physical_flux)
    add_navier_stokes_flux_device(vs[1], vs[2], vs[3], vs[4], rho, p, u, v, w, mu, kappa,
                                  ax_helm, ax_helm_full, coef);
  // 9.
  device_rone(coef.h1_d, n);
  // 10.
  assemble(vs[0], vs[1], vs[2], vs[3], vs[4], n, coef, gs);
  // 11-12. rhs_X = -rhs_X - Binv v_X.
  field_t* const rhs[n_fields] = {&rhs_rho, &rhs_m_x, &rhs_m_y, &rhs_m_z, &rhs_E};
  for (int k = 0; k < n_fields; ++k) device_col2(vs[k].x_d(), coef.Binv_d, n);
  for (int k = 0; k < n_fields; ++k) {
    device_cmult(rhs[k]->x_d(), -1.0, n);
    device_sub2(rhs[k]->x_d(), vs[k].x_d(), n);
  }
  // 13. The work fields go back here.
}

void compressible_res_device_t::advance_primitive_variables(
    field_t& rho, field_t& m_x, field_t& m_y, field_t& m_z, field_t& E, const field_t& p,
    const field_t&, const field_t&, const field_t&, const ax_t& ax_helm,
    const ax_t& ax_helm_full, coef_t& coef, gs_t& gs, const field_t& h, const field_t& visc,
    const field_t& mu, const field_t& kappa, bc_list_t& bcs_vel, const time_state_t& time,
    const runge_kutta_time_scheme_t& rk, double dt) const {
  // 1.
  const int32_t n = p.dof()->size();
  const int32_t s = rk.order();
  // 2. The stage derivatives, zeroed, variable by variable: k_X(stage) in slot 4 X + stage;
  // then rho_t, m_x_t, m_y_t, m_z_t, E_t, p_t, u_t, v_t, w_t, ke_t.
  const scratch_fields<max_stages * n_fields + 10> wk(max_stages * n_fields);
  const auto k = [&wk](int var, int stage) -> field_t& { return wk[max_stages * var + stage]; };
  constexpr int st = max_stages * n_fields;
  field_t* const q_t[n_fields] = {&wk[st], &wk[st + 1], &wk[st + 2], &wk[st + 3], &wk[st + 4]};
  field_t &p_t = wk[st + 5], &u_t = wk[st + 6], &v_t = wk[st + 7], &w_t = wk[st + 8];
  field_t& ke_t = wk[st + 9];
  // 3. This rank's points only.
  compressible_res_device_add_physical_stress = any_nonzero(mu);
  compressible_res_device_add_physical_flux =
      compressible_res_device_add_physical_stress || any_nonzero(kappa);
  field_t* const q[n_fields] = {&rho, &m_x, &m_y, &m_z, &E};
  void* const q_t_d[n_fields] = {q_t[0]->x_d(), q_t[1]->x_d(), q_t[2]->x_d(), q_t[3]->x_d(),
                                 q_t[4]->x_d()};
  // 4. The stages.
  for (int32_t i = 0; i < s; ++i) {
    for (int f = 0; f < n_fields; ++f) device_copy(q_t_d[f], q[f]->x_d(), n);  // 4.1
    for (int32_t j = 0; j < i; ++j) {                                             // 4.2
      void* const k_d[n_fields] = {k(0, j).x_d(), k(1, j).x_d(), k(2, j).x_d(), k(3, j).x_d(),
                                   k(4, j).x_d()};
      stage_accumulate(q_t_d, k_d, dt * rk.a_matrix(i, j), n);
    }
    compressible_ops_device_update_uvw(u_t.x_d(), v_t.x_d(), w_t.x_d(), q_t_d[1], q_t_d[2],  // 4.3
                                       q_t_d[3], q_t_d[0], n);
    if (compressible_res_device_add_physical_stress)                                // 4.4
      bcs_vel.apply_vector_array(u_t.x(), v_t.x(), w_t.x(), n, &time, true);
    compressible_ops_device_update_mxyz_p_ruvw(q_t_d[1], q_t_d[2], q_t_d[3], p_t.x_d(),  // 4.5
                                               ke_t.x_d(), u_t.x_d(), v_t.x_d(), w_t.x_d(),
                                               q_t_d[4], q_t_d[0],
                                               compressible_res_device_gamma, n);
    evaluate_rhs(k(0, i), k(1, i), k(2, i), k(3, i), k(4, i), *q_t[0], *q_t[1], *q_t[2],  // 4.6
                 *q_t[3], *q_t[4], p_t, u_t, v_t, w_t, ax_helm, ax_helm_full, coef, gs, h,
                 visc, mu, kappa);
  }
  // 5. X = X + dt b(i) k_X(i).
  void* const q_d[n_fields] = {rho.x_d(), m_x.x_d(), m_y.x_d(), m_z.x_d(), E.x_d()};
  for (int32_t i = 0; i < s; ++i) {
    void* const k_d[n_fields] = {k(0, i).x_d(), k(1, i).x_d(), k(2, i).x_d(), k(3, i).x_d(),
                                 k(4, i).x_d()};
    stage_accumulate(q_d, k_d, dt * rk.b_weights(i), n);
  }
  // 6. The work fields go back here.
}

}  // namespace vork
