#pragma once
// The right-hand side of the compressible solver and its Runge-Kutta stage loop: one call
// advances density, momentum and total energy over a step. The operations read no state of
// the object (a backend keeps what it needs at namespace scope), so objects of one type are
// interchangeable.
#include <cstdint>

namespace vork {

class ax_t;
class bc_list_t;
class coef_t;
class field_t;
class gs_t;
class runge_kutta_time_scheme_t;
class time_state_t;

class compressible_rhs_t {
 public:
  virtual ~compressible_rhs_t() = default;

  /// Ratio of specific heats as the factory was given it.
  double gamma = 1.4;

  /// Advances (rho, m_x, m_y, m_z, E) over one step of size dt with the tableau `rk`; p only
  /// gives the point count, u, v, w and h are neither read nor written. Every stage hands
  /// `time` (the step start) to the velocity conditions. coef.h1 ends at 1.0, coef.ifh2 off.
  virtual void advance_primitive_variables(
      field_t& rho, field_t& m_x, field_t& m_y, field_t& m_z, field_t& E, const field_t& p,
      const field_t& u, const field_t& v, const field_t& w, const ax_t& ax_helm,
      const ax_t& ax_helm_full, coef_t& coef, gs_t& gs, const field_t& h, const field_t& visc,
      const field_t& mu, const field_t& kappa, bc_list_t& bcs_vel, const time_state_t& time,
      const runge_kutta_time_scheme_t& rk, double dt) const = 0;

  /// d/dt of (rho, m_x, m_y, m_z, E) at the given state: the Euler divergence plus the
  /// assembled weak diffusion terms times B^-1, negated. The divergence is taken inside each
  /// element and its copies at a shared point are averaged with the mass-matrix weights,
  /// sum(B div) / sum(B): so sum(B d/dt) over all points is the sum of the element integrals
  /// of the divergence, whose facet fluxes cancel between neighbours, and a closed or periodic
  /// domain conserves mass, momentum and energy on any mesh (a plain mean of the copies does so
  /// only where neighbouring weights are equal; on uniform meshes both are the same mean).
  /// Collective (six gather-scatter sums).
  virtual void evaluate_rhs(field_t& rhs_rho, field_t& rhs_m_x, field_t& rhs_m_y,
                            field_t& rhs_m_z, field_t& rhs_E, const field_t& rho,
                            const field_t& m_x, const field_t& m_y, const field_t& m_z,
                            const field_t& E, const field_t& p, const field_t& u,
                            const field_t& v, const field_t& w, const ax_t& ax_helm,
                            const ax_t& ax_helm_full, coef_t& coef, gs_t& gs,
                            const field_t& h, const field_t& visc, const field_t& mu,
                            const field_t& kappa) const = 0;
};

}  // namespace vork
