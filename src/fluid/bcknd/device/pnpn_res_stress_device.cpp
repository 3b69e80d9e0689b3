#include "fluid/bcknd/device/pnpn_res_stress_device.hpp"

#include "device/device.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "fluid/bcknd/device/pnpn_res_device.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/operators.hpp"
#include "math/opr_device.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// The stress-form combination kernel (not part of this build: it returns and leaves its
// outputs). With g = 2 (ta1, ta2, ta3): wa1 -= g . (s11, s12, s13), wa2 -= g . (s12, s22,
// s23), wa3 -= g . (s13, s23, s33); then ta_k = f_k / rho - B (wa_k / rho), pointwise rho.
void prs_res_stress_part1(void* const (&)[3], void* const (&)[3], void* const (&)[6],
                          void* const (&)[3], void*, void*, int32_t, int32_t, int32_t) {}

}  // namespace

void pnpn_prs_res_stress_device_t::compute(
    const field_t& p, field_t& p_res, const field_t& u, const field_t& v, const field_t& w,
    const field_t& u_e, const field_t& v_e, const field_t& w_e, const field_t& f_x,
    const field_t& f_y, const field_t& f_z, coef_t& c_Xh, gs_t& gs_Xh,
    const facet_normal_t& bc_prs_surface, const facet_normal_t& bc_sym_surface, const ax_t& Ax,
    double bd, double dt, const field_t* mu, const field_t* rho, void* event) const {
  // 1. ta1-3, wa1-3, work1, work2, then s11, s22, s33, s12, s13, s23.
  const scratch_fields<14> s;
  field_t* const ta[3] = {&s[0], &s[1], &s[2]};
  field_t* const wa[3] = {&s[3], &s[4], &s[5]};
  void* const ta_d[3] = {ta[0]->x_d(), ta[1]->x_d(), ta[2]->x_d()};
  void* const wa_d[3] = {wa[0]->x_d(), wa[1]->x_d(), wa[2]->x_d()};
  void* const s_d[6] = {s[8].x_d(), s[9].x_d(), s[10].x_d(), s[11].x_d(), s[12].x_d(),
                        s[13].x_d()};
  const int32_t n = c_Xh.dof->size();
  const int32_t lxyz = c_Xh.Xh->lxyz;
  const int32_t nelv = c_Xh.msh->nelv;
  // 2. h1 = 1/rho, h2 = 0, no mass term.
  device_copy(c_Xh.h1_d, rho->x_d(), n);
  device_invcol1(c_Xh.h1_d, n);
  device_rzero(c_Xh.h2_d, n);
  c_Xh.ifh2 = false;
  // 3. wa = curl curl u_e.
  curl(*ta[0], *ta[1], *ta[2], u_e, v_e, w_e, s[6], s[7], c_Xh, event);
  curl(*wa[0], *wa[1], *wa[2], *ta[0], *ta[1], *ta[2], s[6], s[7], c_Xh, event);
  // 4. wa = mu curl curl u_e.
  for (void* a : wa_d) device_col2(a, mu->x_d(), n);
  // 5. The strain rate of the extrapolated velocity.
  strain_rate_d(s_d[0], s_d[1], s_d[2], s_d[3], s_d[4], s_d[5], u_e.x_d(), v_e.x_d(), w_e.x_d(),
                c_Xh);
  // 6. ta = grad mu.
  opr_device_dudxyz(ta_d[0], mu->x_d(), c_Xh.drdx_d, c_Xh.dsdx_d, c_Xh.dtdx_d, c_Xh);
  opr_device_dudxyz(ta_d[1], mu->x_d(), c_Xh.drdy_d, c_Xh.dsdy_d, c_Xh.dtdy_d, c_Xh);
  opr_device_dudxyz(ta_d[2], mu->x_d(), c_Xh.drdz_d, c_Xh.dsdz_d, c_Xh.dtdz_d, c_Xh);
  // 7.
  void* const f_d[3] = {f_x.x_d(), f_y.x_d(), f_z.x_d()};
  prs_res_stress_part1(ta_d, wa_d, s_d, f_d, rho->x_d(), c_Xh.B_d, lxyz, nelv, n);
  // 8. Summed over shared points without an event, not waited on.
  rotate_cyc_d(ta_d[0], ta_d[1], ta_d[2], 1, c_Xh);
  gs_Xh.op_r3(ta[0]->x(), ta[1]->x(), ta[2]->x(), n, GS_OP_ADD);
  rotate_cyc_d(ta_d[0], ta_d[1], ta_d[2], 0, c_Xh);
  // 9. Steps 6 to 13 of the plain residual.
  pnpn_prs_res_device_finish(ta, wa, p, p_res, u, v, w, c_Xh, bc_prs_surface, bc_sym_surface,
                             Ax, bd, dt, n);
}

void pnpn_vel_res_stress_device_t::compute(const ax_t& Ax, const field_t& u, const field_t& v,
                                           const field_t& w, field_t& u_res, field_t& v_res,
                                           field_t& w_res, const field_t& p,
                                           const field_t& f_x, const field_t& f_y,
                                           const field_t& f_z, coef_t& c_Xh,
                                           const mesh_t& msh, const space_t& Xh,
                                           const field_t* mu, const field_t* rho, double bd,
                                           double dt, int32_t n) const {
  // 1. h1 = mu, h2 = rho bd / dt, the mass term on.
  device_copy(c_Xh.h1_d, mu->x_d(), n);
  device_copy(c_Xh.h2_d, rho->x_d(), n);
  device_cmult(c_Xh.h2_d, bd / dt, n);
  c_Xh.ifh2 = true;
  // 2-5. As the plain residual.
  pnpn_vel_res_device_finish(Ax, u, v, w, u_res, v_res, w_res, p, f_x, f_y, f_z, c_Xh, msh, Xh,
                             n);
}

}  // namespace vork
