#pragma once
// CPU residuals of the full stress formulation: density and viscosity vary point by point,
// and a variable viscosity adds -2 S(u_e) grad(mu) to the viscous term of the pressure
// residual. The velocity residual applies the coupled operator through compute_vector. Both
// borrow their work fields from vork_scratch_registry (15 and 3) and allocate nothing. The
// density must be nonzero at every point; nothing tests it.
#include "fluid/pnpn_residual.hpp"

namespace vork {

class pnpn_prs_res_stress_cpu_t : public pnpn_prs_res_t {
 public:
  void compute(const field_t& p, field_t& p_res, const field_t& u, const field_t& v,
               const field_t& w, const field_t& u_e, const field_t& v_e, const field_t& w_e,
               const field_t& f_x, const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
               gs_t& gs_Xh, const facet_normal_t& bc_prs_surface,
               const facet_normal_t& bc_sym_surface, const ax_t& Ax, double bd, double dt,
               const field_t* mu, const field_t* rho, void* event = nullptr) const override;
};

class pnpn_vel_res_stress_cpu_t : public pnpn_vel_res_t {
 public:
  void compute(const ax_t& Ax, const field_t& u, const field_t& v, const field_t& w,
               field_t& u_res, field_t& v_res, field_t& w_res, const field_t& p,
               const field_t& f_x, const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
               const mesh_t& msh, const space_t& Xh, const field_t* mu, const field_t* rho,
               double bd, double dt, int32_t n) const override;
};

}  // namespace vork
