/*
 * Forms the pressure and velocity residuals with host loops over the local points. The pressure
 * part assembles f / rho minus the viscous term, sums it over shared points, takes its weak
 * divergence and subtracts the operator applied to p; the velocity part forms f - grad p - A u for
 * each component. Settings for the operator travel inside c_Xh, so they have to be in place before
 * Ax runs.
 */
#include "fluid/bcknd/sx/pnpn_res_sx.hpp"

#include "field/field.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/ax.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

void pnpn_prs_res_sx_t::compute(const field_t& p, field_t& p_res, const field_t& u,
                                const field_t& v, const field_t& w, const field_t& u_e,
                                const field_t& v_e, const field_t& w_e, const field_t& f_x,
                                const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
                                gs_t& gs_Xh, const facet_normal_t& bc_prs_surface,
                                const facet_normal_t& bc_sym_surface, const ax_t& Ax,
                                double bd, double dt, const field_t* mu, const field_t* rho,
                                void*) const {
  // ta1..3, wa1..3, then the two work fields of the curls.
  const scratch_fields<8> s;
  double *ta1 = s.x(0), *ta2 = s.x(1), *ta3 = s.x(2);
  double *wa1 = s.x(3), *wa2 = s.x(4), *wa3 = s.x(5);
  const int32_t n = c_Xh.dof->size();
  // Has to come first: it leaves the curl-curl term in wa1 to wa3 for the next loop and returns
  // the one density and one viscosity used at all points.
  const auto [rho1, mu1] = pnpn_prs_res_open(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                                             u_e, v_e, w_e, c_Xh, mu, rho);

  const double *B = c_Xh.B.data(), *Binv = c_Xh.Binv.data();
  // With wa = 3, mu = 0.5, rho = 2 and B = 4 this stores 4 * (1.5 / 2) = 3.
  for (int32_t i = 0; i < n; ++i) {
    wa1[i] = B[i] * ((wa1[i] * mu1) / rho1);
    wa2[i] = B[i] * ((wa2[i] * mu1) / rho1);
    wa3[i] = B[i] * ((wa3[i] * mu1) / rho1);
  }
  const double *fx = f_x.x(), *fy = f_y.x(), *fz = f_z.x();
  // The forcing is not multiplied by B here, so it has to arrive with the mass weight already in
  // it.
  for (int32_t i = 0; i < n; ++i) {
    ta1[i] = fx[i] / rho1 - wa1[i];
    ta2[i] = fy[i] / rho1 - wa2[i];
    ta3[i] = fz[i] / rho1 - wa3[i];
  }

  // Every rank takes part, also one without points.
  gs_Xh.op_r3(ta1, ta2, ta3, n, GS_OP_ADD);

  // Follows the gather-scatter so that Binv acts on the summed value of a shared point, not on one
  // element's share.
  for (int32_t i = 0; i < n; ++i) {
    ta1[i] = ta1[i] * Binv[i];
    ta2[i] = ta2[i] * Binv[i];
    ta3[i] = ta3[i] * Binv[i];
  }

  // p_res holds A p from here until the combining loop negates it; nothing may write to it in
  // between.
  Ax.compute(p_res.x(), p.x(), c_Xh, *p.msh(), *p.Xh());

  // Each call differentiates one component in its own direction, and the three results add up to
  // the divergence. The viscous values in wa can be overwritten because ta already contains them.
  cdtp(wa1, ta1, c_Xh.drdx.data(), c_Xh.dsdx.data(), c_Xh.dtdx.data(), c_Xh);
  cdtp(wa2, ta2, c_Xh.drdy.data(), c_Xh.dsdy.data(), c_Xh.dtdy.data(), c_Xh);
  cdtp(wa3, ta3, c_Xh.drdz.data(), c_Xh.dsdz.data(), c_Xh.dtdz.data(), c_Xh);

  double* pr = p_res.x();
  // With A p = 5 and wa = 1, 2, 4 the result is ((-5 + 1) + 2) + 4 = 2.
  for (int32_t i = 0; i < n; ++i) pr[i] = ((-pr[i] + wa1[i]) + wa2[i]) + wa3[i];

  double* const ta[3] = {ta1, ta2, ta3};
  double* const wa[3] = {wa1, wa2, wa3};
  // Goes last, since ta and wa are passed as writable arrays and their contents have been used up
  // by now.
  pnpn_prs_res_boundary_terms(pr, ta, wa, u, v, w, bc_prs_surface, bc_sym_surface, bd, dt, n);
}

void pnpn_vel_res_sx_t::compute(const ax_t& Ax, const field_t& u, const field_t& v,
                                const field_t& w, field_t& u_res, field_t& v_res,
                                field_t& w_res, const field_t& p, const field_t& f_x,
                                const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
                                const mesh_t& msh, const space_t& Xh, const field_t* mu,
                                const field_t* rho, double bd, double dt, int32_t n) const {
  // The second arguments are the fallbacks for a rank without points; its loops then do nothing,
  // but Ax and opgrad are still called.
  const double rho1 = pnpn_first_value(rho, 1.0);
  const double mu1 = pnpn_first_value(mu, 0.0);
  double *h1 = c_Xh.h1.data(), *h2 = c_Xh.h2.data();
  for (int32_t i = 0; i < n; ++i) {
    h1[i] = mu1;
    // With bd = 1.5, rho = 2 and dt = 0.01, h2 is 300.
    h2[i] = (bd * rho1) / dt;
  }
  // Needed before the three Ax calls so that h2 counts; it stays on after return, as do h1 and h2.
  c_Xh.ifh2 = true;

  Ax.compute(u_res.x(), u.x(), c_Xh, msh, Xh);
  Ax.compute(v_res.x(), v.x(), c_Xh, msh, Xh);
  Ax.compute(w_res.x(), w.x(), c_Xh, msh, Xh);

  const scratch_fields<3> s;
  double *ta1 = s.x(0), *ta2 = s.x(1), *ta3 = s.x(2);
  opgrad(ta1, ta2, ta3, p.x(), c_Xh);

  double *ur = u_res.x(), *vr = v_res.x(), *wr = w_res.x();
  const double *fx = f_x.x(), *fy = f_y.x(), *fz = f_z.x();
  // The residuals still hold A u here: f = 1, A u = 4 and a gradient of 2 give 1 + (-4 - 2) = -5.
  for (int32_t i = 0; i < n; ++i) {
    ur[i] = fx[i] + (-ur[i] - ta1[i]);
    vr[i] = fy[i] + (-vr[i] - ta2[i]);
    wr[i] = fz[i] + (-wr[i] - ta3[i]);
  }
}

}  // namespace vork
