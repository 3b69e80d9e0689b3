/*
 * Computes what the pressure and velocity solves start from: the forcing minus the viscous,
 * pressure and operator terms, point by point. The pressure residual builds a vector from forcing
 * and viscous stress, assembles it across elements, takes its weak divergence and subtracts the
 * operator applied to p. The velocity residual subtracts the coupled operator applied to the
 * velocity, and then the pressure gradient, from the forcing. Both first overwrite h1, h2 and ifh2
 * in the shared c_Xh, so those coefficients belong to whichever compute ran last.
 */
#include "fluid/stress_formulation/pnpn_res_stress_cpu.hpp"

#include "bc/facet_normal.hpp"
#include "field/field.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

void pnpn_prs_res_stress_cpu_t::compute(const field_t& p, field_t& p_res, const field_t& u,
                                        const field_t& v, const field_t& w, const field_t& u_e,
                                        const field_t& v_e, const field_t& w_e,
                                        const field_t& f_x, const field_t& f_y,
                                        const field_t& f_z, coef_t& c_Xh, gs_t& gs_Xh,
                                        const facet_normal_t& bc_prs_surface,
                                        const facet_normal_t& bc_sym_surface, const ax_t& Ax,
                                        double bd, double dt, const field_t* mu,
                                        const field_t* rho, void*) const {
  // va 0-2, vb 3-5, work 6-8, strain rate 9-14 (s11, s22, s33, s12, s13, s23).
  const scratch_fields<15> s;
  double* const va[3] = {s.x(0), s.x(1), s.x(2)};
  double* const vb[3] = {s.x(3), s.x(4), s.x(5)};
  double* const wk[3] = {s.x(6), s.x(7), s.x(8)};
  double *s11 = s.x(9), *s22 = s.x(10), *s33 = s.x(11);
  double *s12 = s.x(12), *s13 = s.x(13), *s23 = s.x(14);
  const int32_t n = c_Xh.dof->size();
  const double* r = rho->x();
  const double* m = mu->x();

  // Coefficients for the Ax call further down: 1/rho at each point (rho = 4 gives 0.25) and no
  // zeroth-order part.
  double *h1 = c_Xh.h1.data(), *h2 = c_Xh.h2.data();
  for (int32_t i = 0; i < n; ++i) {
    h1[i] = 1.0 / r[i];
    h2[i] = 0.0;
  }
  c_Xh.ifh2 = false;

  // The second curl reads the first one's result from s[0..2], so the order is fixed. s[6] and
  // s[7] are only work space here and are free again for wk below.
  curl(s[0], s[1], s[2], u_e, v_e, w_e, s[6], s[7], c_Xh);
  curl(s[3], s[4], s[5], s[0], s[1], s[2], s[6], s[7], c_Xh);
  for (double* c : vb) col2(c, m, n);

  // The variable-viscosity term 2 S(u_e) grad(mu), subtracted: vb = mu curl curl u_e - ...
  strain_rate_r4(s11, s22, s33, s12, s13, s23, u_e.x(), v_e.x(), w_e.x(), c_Xh);
  // va is no longer needed once the second curl is done, so it now takes grad(mu), one component
  // per axis.
  dudxyz_r4(va[0], m, c_Xh.drdx.data(), c_Xh.dsdx.data(), c_Xh.dtdx.data(), c_Xh);
  dudxyz_r4(va[1], m, c_Xh.drdy.data(), c_Xh.dsdy.data(), c_Xh.dtdy.data(), c_Xh);
  dudxyz_r4(va[2], m, c_Xh.drdz.data(), c_Xh.dsdz.data(), c_Xh.dtdz.data(), c_Xh);
  for (double* c : va) cmult(c, 2.0, n);
  // S is symmetric, so its rows are put together from six fields: s12, s13 and s23 each appear in
  // two rows.
  vdot3(wk[0], va[0], va[1], va[2], s11, s12, s13, n);
  vdot3(wk[1], va[0], va[1], va[2], s12, s22, s23, n);
  vdot3(wk[2], va[0], va[1], va[2], s13, s23, s33, n);
  for (int c = 0; c < 3; ++c) sub2(vb[c], wk[c], n);

  const double* B = c_Xh.B.data();
  const double* f[3] = {f_x.x(), f_y.x(), f_z.x()};
  // The viscous part is a point value and gets the mass weight B here; the forcing is used as it
  // comes, without B. With f = 6, rho = 2, B = 0.5 and vb = 4 the result is 3 - 0.5 * 2 = 2.
  for (int c = 0; c < 3; ++c)
    for (int32_t i = 0; i < n; ++i) va[c][i] = f[c][i] / r[i] - B[i] * (vb[c][i] / r[i]);

  // The sum over shared points must happen between the two rotations: flag 1 before it, flag 0
  // after it to turn back. Binv then takes the mass weight out of the summed values.
  rotate_cyc_r4(va[0], va[1], va[2], 1, c_Xh);
  gs_Xh.op_r3(va[0], va[1], va[2], n, GS_OP_ADD);
  rotate_cyc_r4(va[0], va[1], va[2], 0, c_Xh);
  for (double* c : va) col2(c, c_Xh.Binv.data(), n);

  // Each component is paired with the metrics of its own axis; the three parts are added up below.
  // This overwrites vb, whose viscous term is already contained in va.
  cdtp(vb[0], va[0], c_Xh.drdx.data(), c_Xh.dsdx.data(), c_Xh.dtdx.data(), c_Xh);
  cdtp(vb[1], va[1], c_Xh.drdy.data(), c_Xh.dsdy.data(), c_Xh.dtdy.data(), c_Xh);
  cdtp(vb[2], va[2], c_Xh.drdz.data(), c_Xh.dsdz.data(), c_Xh.dtdz.data(), c_Xh);

  // p_res first serves as the output of the operator, and the loop below then replaces it by the
  // divergence minus that value.
  Ax.compute(p_res.x(), p.x(), c_Xh, *p.msh(), *p.Xh());
  double* pr = p_res.x();
  for (int32_t i = 0; i < n; ++i) pr[i] = (vb[0][i] + vb[1][i] + vb[2][i]) - pr[i];

  pnpn_prs_res_boundary_terms(pr, va, vb, u, v, w, bc_prs_surface, bc_sym_surface, bd, dt, n);
}

void pnpn_vel_res_stress_cpu_t::compute(const ax_t& Ax, const field_t& u, const field_t& v,
                                        const field_t& w, field_t& u_res, field_t& v_res,
                                        field_t& w_res, const field_t& p, const field_t& f_x,
                                        const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
                                        const mesh_t& msh, const space_t& Xh,
                                        const field_t* mu, const field_t* rho, double bd,
                                        double dt, int32_t n) const {
  const double* r = rho->x();
  const double* m = mu->x();
  const double dtbd = bd / dt;
  double *h1 = c_Xh.h1.data(), *h2 = c_Xh.h2.data();
  // h2 carries the time derivative: rho = 2, bd = 1.5 and dt = 0.01 give 300. dt must be nonzero,
  // and these values have to be in place before compute_vector receives c_Xh.
  for (int32_t i = 0; i < n; ++i) {
    h1[i] = m[i];
    h2[i] = r[i] * dtbd;
  }
  c_Xh.ifh2 = true;

  Ax.compute_vector(u_res.x(), v_res.x(), w_res.x(), u.x(), v.x(), w.x(), c_Xh, msh, Xh);

  const scratch_fields<3> g;
  opgrad(g.x(0), g.x(1), g.x(2), p.x(), c_Xh);
  double* res[3] = {u_res.x(), v_res.x(), w_res.x()};
  const double* f[3] = {f_x.x(), f_y.x(), f_z.x()};
  // The residual arrays still hold the operator result when this loop reads them: f = 5, operator
  // 2 and gradient 1 leave 2. No sum over shared points is done here, so the values remain per
  // element.
  for (int c = 0; c < 3; ++c)
    for (int32_t i = 0; i < n; ++i) res[c][i] = f[c][i] + (-res[c][i] - g.x(c)[i]);
}

}  // namespace vork
