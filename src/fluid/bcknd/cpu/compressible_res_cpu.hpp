#pragma once
// The host right-hand side of the compressible solver. Its operations read no object state:
// gamma and the two physical-term switches live at namespace scope, shared by all objects
// (the last factory call sets gamma; every step decides the switches from this rank's own
// mu and kappa, so ranks may differ in them while their gather-scatter calls stay the same).
// Work fields come from vork_scratch_registry (at most 58 at once); a step allocates nothing
// once the pool has grown.
#include "fluid/compressible_residual.hpp"

namespace vork {

/// Ratio of specific heats of the host path; written by compressible_rhs_factory.
extern double compressible_res_cpu_gamma;
/// Some point of mu or kappa is nonzero (NaN counts): the physical terms are added.
extern bool compressible_res_cpu_add_physical_flux;
/// Some point of mu is nonzero (NaN counts): the stage velocity gets its conditions.
extern bool compressible_res_cpu_add_physical_stress;

class compressible_res_cpu_t : public compressible_rhs_t {
 public:
  void advance_primitive_variables(field_t& rho, field_t& m_x, field_t& m_y, field_t& m_z,
                                   field_t& E, const field_t& p, const field_t& u,
                                   const field_t& v, const field_t& w, const ax_t& ax_helm,
                                   const ax_t& ax_helm_full, coef_t& coef, gs_t& gs,
                                   const field_t& h, const field_t& visc, const field_t& mu,
                                   const field_t& kappa, bc_list_t& bcs_vel,
                                   const time_state_t& time,
                                   const runge_kutta_time_scheme_t& rk,
                                   double dt) const override;

  void evaluate_rhs(field_t& rhs_rho, field_t& rhs_m_x, field_t& rhs_m_y, field_t& rhs_m_z,
                    field_t& rhs_E, const field_t& rho, const field_t& m_x, const field_t& m_y,
                    const field_t& m_z, const field_t& E, const field_t& p, const field_t& u,
                    const field_t& v, const field_t& w, const ax_t& ax_helm,
                    const ax_t& ax_helm_full, coef_t& coef, gs_t& gs, const field_t& h,
                    const field_t& visc, const field_t& mu,
                    const field_t& kappa) const override;
};

}  // namespace vork
