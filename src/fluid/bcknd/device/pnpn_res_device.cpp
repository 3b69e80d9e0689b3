#include "fluid/bcknd/device/pnpn_res_device.hpp"

#include "bc/facet_normal.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"
#include "field/field.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/ax.hpp"
#include "math/mathops.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

namespace {

// The combination kernels (not part of this build: they return and leave their outputs).
// ta_k = f_k / rho - (mu / rho) wa_k B, k = 1, 2, 3.
void prs_res_part1(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, double,
                   double, int32_t) {}
// p_res = (wa1 + wa2 + wa3) - p_res.
void prs_res_part2(void*, void*, void*, void*, int32_t) {}
// p_res = p_res - dtbd (ta1 + ta2 + ta3) - (wa1 + wa2 + wa3).
void prs_res_part3(void*, void*, void*, void*, double, void*, void*, void*, int32_t) {}
// u_res = f_x - ta1 - u_res, and likewise v_res, w_res.
void vel_res_update(void*, void*, void*, void*, void*, void*, void*, void*, void*, int32_t) {}

}  // namespace

void pnpn_prs_res_device_finish(field_t* const (&ta)[3], field_t* const (&wa)[3],
                                const field_t& p, field_t& p_res, const field_t& u,
                                const field_t& v, const field_t& w, coef_t& c_Xh,
                                const facet_normal_t& bc_prs_surface,
                                const facet_normal_t& bc_sym_surface, const ax_t& Ax,
                                double bd, double dt, int32_t n) {
  const int32_t gdim = c_Xh.msh->gdim;
  // 6. Times the inverse mass matrix.
  device_opcolv(ta[0]->x_d(), ta[1]->x_d(), ta[2]->x_d(), c_Xh.Binv_d, gdim, n);
  // 7. The weak divergence terms.
  cdtp(wa[0]->x(), ta[0]->x(), c_Xh.drdx.data(), c_Xh.dsdx.data(), c_Xh.dtdx.data(), c_Xh);
  cdtp(wa[1]->x(), ta[1]->x(), c_Xh.drdy.data(), c_Xh.dsdy.data(), c_Xh.dtdy.data(), c_Xh);
  cdtp(wa[2]->x(), ta[2]->x(), c_Xh.drdz.data(), c_Xh.dsdz.data(), c_Xh.dtdz.data(), c_Xh);
  // 8. The pressure Poisson operator (h1 = 1/rho, no mass term).
  Ax.compute(p_res.x(), p.x(), c_Xh, *p.msh(), *p.Xh());
  // 9.
  prs_res_part2(p_res.x_d(), wa[0]->x_d(), wa[1]->x_d(), wa[2]->x_d(), n);
  // 10. The symmetry facets' normal part of ta into wa. The conditions' device form uses a
  // work vector of their own, hence not const.
  for (field_t* f : wa) device_rzero(f->x_d(), n);
  const_cast<facet_normal_t&>(bc_sym_surface)
      .apply_surfvec_dev(wa[0]->x_d(), wa[1]->x_d(), wa[2]->x_d(), ta[0]->x_d(), ta[1]->x_d(),
                         ta[2]->x_d());
  // 11. The normal velocity on the strong velocity facets into ta.
  const double dtbd = bd / dt;
  for (field_t* f : ta) device_rzero(f->x_d(), n);
  const_cast<facet_normal_t&>(bc_prs_surface)
      .apply_surfvec_dev(ta[0]->x_d(), ta[1]->x_d(), ta[2]->x_d(), u.x_d(), v.x_d(), w.x_d());
  // 12.
  prs_res_part3(p_res.x_d(), ta[0]->x_d(), ta[1]->x_d(), ta[2]->x_d(), dtbd, wa[0]->x_d(),
                wa[1]->x_d(), wa[2]->x_d(), n);
}

void pnpn_prs_res_device_t::compute(const field_t& p, field_t& p_res, const field_t& u,
                                    const field_t& v, const field_t& w, const field_t& u_e,
                                    const field_t& v_e, const field_t& w_e, const field_t& f_x,
                                    const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
                                    gs_t& gs_Xh, const facet_normal_t& bc_prs_surface,
                                    const facet_normal_t& bc_sym_surface, const ax_t& Ax,
                                    double bd, double dt, const field_t* mu, const field_t* rho,
                                    void* event) const {
  // 1. ta1-3, wa1-3, work1, work2; the first values of mu and rho, also on an empty rank.
  const scratch_fields<8> s;
  field_t* const ta[3] = {&s[0], &s[1], &s[2]};
  field_t* const wa[3] = {&s[3], &s[4], &s[5]};
  const int32_t n = u.dof()->size();
  const double mu0 = pnpn_first_value(mu, 0.0);
  const double rho0 = pnpn_first_value(rho, 1.0);
  // 2. wa = curl curl u_e.
  curl(*ta[0], *ta[1], *ta[2], u_e, v_e, w_e, s[6], s[7], c_Xh, event);
  curl(*wa[0], *wa[1], *wa[2], *ta[0], *ta[1], *ta[2], s[6], s[7], c_Xh, event);
  // 3. h2 is left as it is.
  c_Xh.ifh2 = false;
  device_cfill(c_Xh.h1_d, 1.0 / rho0, n);
  // 4.
  prs_res_part1(ta[0]->x_d(), ta[1]->x_d(), ta[2]->x_d(), wa[0]->x_d(), wa[1]->x_d(),
                wa[2]->x_d(), f_x.x_d(), f_y.x_d(), f_z.x_d(), c_Xh.B_d, mu0, rho0, n);
  // 5. Summed over shared points in the common frame of cyclic boundaries.
  rotate_cyc_d(ta[0]->x_d(), ta[1]->x_d(), ta[2]->x_d(), 1, c_Xh);
  gs_Xh.op_r3(ta[0]->x(), ta[1]->x(), ta[2]->x(), n, GS_OP_ADD, event);
  device_event_sync(event);
  rotate_cyc_d(ta[0]->x_d(), ta[1]->x_d(), ta[2]->x_d(), 0, c_Xh);
  // 6-12.
  pnpn_prs_res_device_finish(ta, wa, p, p_res, u, v, w, c_Xh, bc_prs_surface, bc_sym_surface,
                             Ax, bd, dt, n);
  // 13. The scratch fields go back here.
}

void pnpn_vel_res_device_finish(const ax_t& Ax, const field_t& u, const field_t& v,
                                const field_t& w, field_t& u_res, field_t& v_res,
                                field_t& w_res, const field_t& p, const field_t& f_x,
                                const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
                                const mesh_t& msh, const space_t& Xh, int32_t n) {
  // 2.
  Ax.compute_vector(u_res.x(), v_res.x(), w_res.x(), u.x(), v.x(), w.x(), c_Xh, msh, Xh);
  // 3.
  const scratch_fields<3> ta;
  opgrad(ta.x(0), ta.x(1), ta.x(2), p.x(), c_Xh);
  // 4.
  vel_res_update(u_res.x_d(), v_res.x_d(), w_res.x_d(), ta[0].x_d(), ta[1].x_d(), ta[2].x_d(),
                 f_x.x_d(), f_y.x_d(), f_z.x_d(), n);
  // 5. The work fields go back here.
}

void pnpn_vel_res_device_t::compute(const ax_t& Ax, const field_t& u, const field_t& v,
                                    const field_t& w, field_t& u_res, field_t& v_res,
                                    field_t& w_res, const field_t& p, const field_t& f_x,
                                    const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
                                    const mesh_t& msh, const space_t& Xh, const field_t* mu,
                                    const field_t* rho, double bd, double dt,
                                    int32_t n) const {
  // 1. The first values of mu and rho, also on an empty rank.
  const double mu0 = pnpn_first_value(mu, 0.0);
  const double rho0 = pnpn_first_value(rho, 1.0);
  device_cfill(c_Xh.h1_d, mu0, n);
  device_cfill(c_Xh.h2_d, (bd / dt) * rho0, n);
  c_Xh.ifh2 = true;
  // 2-5.
  pnpn_vel_res_device_finish(Ax, u, v, w, u_res, v_res, w_res, p, f_x, f_y, f_z, c_Xh, msh, Xh,
                             n);
}

}  // namespace vork
