#pragma once
// The vector-machine (SX) residuals of the plain Pn/Pn formulation: whole-field loops over
// the local points, density and viscosity the first point's values. The velocity residual
// computes what the CPU one computes, in the same order. The pressure residual applies the
// operator to the pressure before the three weak derivatives, scales the curl-curl term in a
// loop of its own (B ((w mu) / rho)), and applies no cyclic rotation around its
// gather-scatter: on meshes with cyclic boundaries it is not the CPU residual. Work fields
// from vork_scratch_registry: eight (pressure) and three (velocity), returned before the
// operation ends, also when it is stopped. No factory of this build creates these types.
#include "fluid/pnpn_residual.hpp"

namespace vork {

class pnpn_prs_res_sx_t final : public pnpn_prs_res_t {
 public:
  void compute(const field_t& p, field_t& p_res, const field_t& u, const field_t& v,
               const field_t& w, const field_t& u_e, const field_t& v_e, const field_t& w_e,
               const field_t& f_x, const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
               gs_t& gs_Xh, const facet_normal_t& bc_prs_surface,
               const facet_normal_t& bc_sym_surface, const ax_t& Ax, double bd, double dt,
               const field_t* mu, const field_t* rho, void* event = nullptr) const override;
};

class pnpn_vel_res_sx_t final : public pnpn_vel_res_t {
 public:
  void compute(const ax_t& Ax, const field_t& u, const field_t& v, const field_t& w,
               field_t& u_res, field_t& v_res, field_t& w_res, const field_t& p,
               const field_t& f_x, const field_t& f_y, const field_t& f_z, coef_t& c_Xh,
               const mesh_t& msh, const space_t& Xh, const field_t* mu, const field_t* rho,
               double bd, double dt, int32_t n) const override;
};

}  // namespace vork
