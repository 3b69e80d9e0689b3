#pragma once
// Accelerator residuals of the symmetric-stress Pn/Pn formulation: mu and rho vary in space
// and the pressure residual adds the viscosity-gradient term of the stress form. The same
// device arrangement as the plain residuals (fluid/bcknd/device/pnpn_res_device.hpp): the
// combination kernels are not part of this build and the device math kernels stop.
#include <cstdint>

#include "fluid/pnpn_residual.hpp"

namespace vork {

class pnpn_prs_res_stress_device_t : public pnpn_prs_res_t {
 public:
  /// h1 = 1/rho, h2 = 0 and coef.ifh2 off on the device first; the shared-point sum takes no
  /// event and is not waited on. mu and rho are required.
  void compute(const field_t& p, field_t& p_res, const field_t& u, const field_t& v,
               const field_t& w, const field_t& u_e, const field_t& v_e, const field_t& w_e,
               const field_t& f_x, const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
               gs_t& gs_Xh, const facet_normal_t& bc_prs_surface,
               const facet_normal_t& bc_sym_surface, const ax_t& Ax, double bd, double dt,
               const field_t* mu, const field_t* rho, void* event = nullptr) const override;
};

class pnpn_vel_res_stress_device_t : public pnpn_vel_res_t {
 public:
  /// h1 = mu, h2 = rho bd / dt on the device, coef.ifh2 on; Ax is a coupled full-stress
  /// operator. mu and rho are required.
  void compute(const ax_t& Ax, const field_t& u, const field_t& v, const field_t& w,
               field_t& u_res, field_t& v_res, field_t& w_res, const field_t& p,
               const field_t& f_x, const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
               const mesh_t& msh, const space_t& Xh, const field_t* mu, const field_t* rho,
               double bd, double dt, int32_t n) const override;
};

}  // namespace vork
