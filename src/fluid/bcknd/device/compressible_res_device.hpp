#pragma once
// The accelerator right-hand side of the compressible solver: the Runge-Kutta stage loop, the
// semi-discrete operator and the physical viscous terms with every long array on the device.
// The operators and the gather-scatter take the fields, the solver's own pointwise work runs
// in the kernels of compressible_ops_device; the stage accumulation, the final combination
// and the inviscid flux fills have no kernel in this build (they return without touching
// their outputs). Without a device backend the stage advance stops at its first device copy
// ("no device backend configured"), the evaluation at the device divergence of the energy
// flux and the viscous terms at their first kernel ("No device backend configured").
//
// gamma and the two physical-term switches are module state shared by all objects. The
// switches are decided from this rank's own mu and kappa at every stage advance (no
// reduction), so ranks may disagree on them.
#include <memory>

#include "fluid/compressible_residual.hpp"

namespace vork {

/// Ratio of specific heats the device kernels use; 1.4 until a creator sets it.
extern double compressible_res_device_gamma;
/// Some point of mu or kappa on this rank is nonzero (NaN counts): the viscous terms are
/// added. Written by every stage advance, read by the evaluation.
extern bool compressible_res_device_add_physical_flux;
/// Some point of mu on this rank is nonzero (NaN counts): the stage velocity gets its
/// boundary conditions.
extern bool compressible_res_device_add_physical_stress;

class compressible_res_device_t : public compressible_rhs_t {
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

  /// As the host operator, with the inviscid divergence averaged at shared points (times
  /// mult after the sum) so that both agree there.
  void evaluate_rhs(field_t& rhs_rho, field_t& rhs_m_x, field_t& rhs_m_y, field_t& rhs_m_z,
                    field_t& rhs_E, const field_t& rho, const field_t& m_x, const field_t& m_y,
                    const field_t& m_z, const field_t& E, const field_t& p, const field_t& u,
                    const field_t& v, const field_t& w, const ax_t& ax_helm,
                    const ax_t& ax_helm_full, coef_t& coef, gs_t& gs, const field_t& h,
                    const field_t& visc, const field_t& mu,
                    const field_t& kappa) const override;
};

/// Adds the weak viscous stress to (f_m_x, f_m_y, f_m_z) and the viscous work, dissipation
/// and heat conduction to f_E. Leaves coef.h1 = kappa; the caller resets it.
void add_navier_stokes_flux_device(field_t& f_m_x, field_t& f_m_y, field_t& f_m_z,
                                   field_t& f_E, const field_t& rho, const field_t& p,
                                   const field_t& u, const field_t& v, const field_t& w,
                                   const field_t& mu, const field_t& kappa, const ax_t& ax_helm,
                                   const ax_t& ax_helm_full, coef_t& coef);

/// Releases what `object` held, then a device right-hand side whose gamma, and
/// compressible_res_device_gamma, are `gamma`.
void compressible_res_device_create(std::unique_ptr<compressible_rhs_t>& object, double gamma);

}  // namespace vork
