/*
 * Forms the pressure and velocity residuals as right-hand side minus operator applied to the
 * current field. The pressure residual combines forcing and viscous part into one vector, averages
 * it across elements, applies weak derivatives to it and finishes with boundary terms. The
 * velocity residual applies a Helmholtz operator to each component and subtracts the pressure
 * gradient. It overwrites h1, h2 and ifh2 in the shared coefficients and leaves them set for
 * whatever uses the coefficients next.
 */
#include "fluid/bcknd/cpu/pnpn_res_cpu.hpp"

#include "bc/facet_normal.hpp"
#include "field/field.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/ax.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

void pnpn_prs_res_cpu_t::compute(const field_t& p, field_t& p_res, const field_t& u,
                                 const field_t& v, const field_t& w, const field_t& u_e,
                                 const field_t& v_e, const field_t& w_e, const field_t& f_x,
                                 const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
                                 gs_t& gs_Xh, const facet_normal_t& bc_prs_surface,
                                 const facet_normal_t& bc_sym_surface, const ax_t& Ax,
                                 double bd, double dt, const field_t* mu, const field_t* rho,
                                 void*) const {
  const scratch_fields<8> s;
  double *t1 = s.x(0), *t2 = s.x(1), *t3 = s.x(2);
  double *w1 = s.x(3), *w2 = s.x(4), *w3 = s.x(5);
  const int32_t n = c_Xh.dof->size();
  // w1, w2 and w3 share storage with s[3] to s[5], so this call must fill them before the loop
  // below reads them as the viscous vector.
  const auto [rho1, mu1] = pnpn_prs_res_open(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                                             u_e, v_e, w_e, c_Xh, mu, rho);

  // The mass matrix weights the viscous part only.
  const double *B = c_Xh.B.data(), *Binv = c_Xh.Binv.data();
  const double *fx = f_x.x(), *fy = f_y.x(), *fz = f_z.x();
  const double nu = mu1 / rho1;
  for (int32_t i = 0; i < n; ++i) {
    // The forcing has to arrive already mass-weighted. With f = 6, rho = 2, mu = 4, w = 1 and B =
    // 0.5 the result is 3 - 2 * 0.5 = 2.
    t1[i] = fx[i] / rho1 - nu * w1[i] * B[i];
    t2[i] = fy[i] / rho1 - nu * w2[i] * B[i];
    t3[i] = fz[i] / rho1 - nu * w3[i] * B[i];
  }

  // Components are summed over shared points in a common frame and then turned back; Binv below
  // makes the sums averages.
  rotate_cyc_r4(t1, t2, t3, 1, c_Xh);
  gs_Xh.op_r3(t1, t2, t3, n, GS_OP_ADD);
  rotate_cyc_r4(t1, t2, t3, 0, c_Xh);

  for (int32_t i = 0; i < n; ++i) {
    t1[i] = t1[i] * Binv[i];
    t2[i] = t2[i] * Binv[i];
    t3[i] = t3[i] * Binv[i];
  }

  // Each call uses the metric terms of one physical direction. The outputs reuse w1 to w3, whose
  // viscous values were consumed above.
  cdtp(w1, t1, c_Xh.drdx.data(), c_Xh.dsdx.data(), c_Xh.dtdx.data(), c_Xh);
  cdtp(w2, t2, c_Xh.drdy.data(), c_Xh.dsdy.data(), c_Xh.dtdy.data(), c_Xh);
  cdtp(w3, t3, c_Xh.drdz.data(), c_Xh.dsdz.data(), c_Xh.dtdz.data(), c_Xh);

  Ax.compute(p_res.x(), p.x(), c_Xh, *p.msh(), *p.Xh());

  double* pr = p_res.x();
  for (int32_t i = 0; i < n; ++i) pr[i] = -pr[i] + w1[i] + w2[i] + w3[i];

  double* const t[3] = {t1, t2, t3};
  double* const wa[3] = {w1, w2, w3};
  pnpn_prs_res_boundary_terms(pr, t, wa, u, v, w, bc_prs_surface, bc_sym_surface, bd, dt, n);
}

void pnpn_vel_res_cpu_t::compute(const ax_t& Ax, const field_t& u, const field_t& v,
                                 const field_t& w, field_t& u_res, field_t& v_res,
                                 field_t& w_res, const field_t& p, const field_t& f_x,
                                 const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
                                 const mesh_t& msh, const space_t& Xh, const field_t* mu,
                                 const field_t* rho, double bd, double dt, int32_t n) const {
  // One value stands for the whole field, so density and viscosity act as constants in this
  // residual.
  const double rho1 = pnpn_first_value(rho, 1.0);
  const double mu1 = pnpn_first_value(mu, 0.0);
  double *h1 = c_Xh.h1.data(), *h2 = c_Xh.h2.data();
  for (int32_t i = 0; i < n; ++i) {
    h1[i] = mu1;
    // Weight of the mass term: rho = 1, bd = 1.5 and dt = 0.01 give 150.
    h2[i] = rho1 * bd / dt;
  }
  // Must be set before the operator calls, which would otherwise leave out the h2 term.
  c_Xh.ifh2 = true;

  Ax.compute(u_res.x(), u.x(), c_Xh, msh, Xh);
  Ax.compute(v_res.x(), v.x(), c_Xh, msh, Xh);
  Ax.compute(w_res.x(), w.x(), c_Xh, msh, Xh);

  const scratch_fields<3> g;
  opgrad(g.x(0), g.x(1), g.x(2), p.x(), c_Xh);

  double *ur = u_res.x(), *vr = v_res.x(), *wr = w_res.x();
  const double *fx = f_x.x(), *fy = f_y.x(), *fz = f_z.x();
  const double *g1 = g.x(0), *g2 = g.x(1), *g3 = g.x(2);
  // The residual arrays enter holding the operator result and are turned into f - A u - grad p in
  // place. No sum over shared points is taken here.
  for (int32_t i = 0; i < n; ++i) {
    ur[i] = fx[i] + (-ur[i] - g1[i]);
    vr[i] = fy[i] + (-vr[i] - g2[i]);
    wr[i] = fz[i] + (-wr[i] - g3[i]);
  }
}

}  // namespace vork
