#pragma once
// Accelerator residuals of the plain Pn/Pn formulation: density and viscosity are single
// values, the first point of their fields (a fallback on a rank without points). The
// Helmholtz coefficients are set on their device copies, the differential operators,
// gather-scatter and facet-normal terms take the fields, and the pointwise combinations are
// fused kernels of their own. Those combination kernels are not part of this build: they
// return without touching their outputs, and the device math kernels stop with "No device
// backend configured" ("no device backend configured" for the copy). Work fields come from
// vork_scratch_registry and go back before return, also when a stop unwinds the call.
#include <cstdint>

#include "fluid/pnpn_residual.hpp"

namespace vork {

class pnpn_prs_res_device_t : public pnpn_prs_res_t {
 public:
  /// Sets coef.ifh2 off and h1 = 1/rho on the device (after the two curls of u_e), sums the
  /// viscous right-hand side over shared points on `event` and waits on it.
  void compute(const field_t& p, field_t& p_res, const field_t& u, const field_t& v,
               const field_t& w, const field_t& u_e, const field_t& v_e, const field_t& w_e,
               const field_t& f_x, const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
               gs_t& gs_Xh, const facet_normal_t& bc_prs_surface,
               const facet_normal_t& bc_sym_surface, const ax_t& Ax, double bd, double dt,
               const field_t* mu, const field_t* rho, void* event = nullptr) const override;
};

class pnpn_vel_res_device_t : public pnpn_vel_res_t {
 public:
  /// h1 = mu, h2 = (bd / dt) rho on the device, coef.ifh2 on, then the shared remainder.
  void compute(const ax_t& Ax, const field_t& u, const field_t& v, const field_t& w,
               field_t& u_res, field_t& v_res, field_t& w_res, const field_t& p,
               const field_t& f_x, const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
               const mesh_t& msh, const space_t& Xh, const field_t* mu, const field_t* rho,
               double bd, double dt, int32_t n) const override;
};

/// The part both pressure residuals share, from the assembled right-hand side (ta1, ta2,
/// ta3): times Binv, its weak divergence into (wa1, wa2, wa3), p_res = div - A p, then the
/// facet-normal terms of the symmetry facets (into wa) and of the strong velocity facets
/// (into ta) subtracted, the latter scaled by bd / dt.
void pnpn_prs_res_device_finish(field_t* const (&ta)[3], field_t* const (&wa)[3],
                                const field_t& p, field_t& p_res, const field_t& u,
                                const field_t& v, const field_t& w, coef_t& c_Xh,
                                const facet_normal_t& bc_prs_surface,
                                const facet_normal_t& bc_sym_surface, const ax_t& Ax,
                                double bd, double dt, int32_t n);

/// The part both velocity residuals share once the coefficients are set: (u_res, v_res,
/// w_res) = A (u, v, w), then f - grad p - A u pointwise (the weak gradient of p in three
/// work fields).
void pnpn_vel_res_device_finish(const ax_t& Ax, const field_t& u, const field_t& v,
                                const field_t& w, field_t& u_res, field_t& v_res,
                                field_t& w_res, const field_t& p, const field_t& f_x,
                                const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
                                const mesh_t& msh, const space_t& Xh, int32_t n);

}  // namespace vork
