#pragma once
// The compressible Navier-Stokes scheme: explicit Runge-Kutta stages of the compressible
// right-hand side on (rho, m, E), then the density, velocity and pressure conditions imposed
// strongly on rho, (u, v, w) and p, the conservative variables rebuilt from them, and the
// derived fields refreshed. Entropy viscosity supplies the artificial viscosity on the element
// length scale h, computed once at init. The scheme owns the three condition lists' objects.
#include <cstdint>
#include <memory>
#include <vector>

#include "fluid/compressible_residual.hpp"
#include "fluid/fluid_scheme_compressible.hpp"
#include "fluid/regularization.hpp"
#include "math/ax.hpp"
#include "time_schemes/runge_kutta_time_scheme.hpp"

namespace vork {

class fluid_scheme_compressible_ns_t : public fluid_scheme_compressible_t {
 public:
  ~fluid_scheme_compressible_ns_t() override { fluid_scheme_compressible_ns_t::free(); }

  /// free(), scheme_init, the right-hand side, work fields, both Helmholtz operators, h, the
  /// regularization, the tableau of case.numerics.time_order (default 4) and the conditions
  /// (log section "Fluid boundary conditions"). The checkpoint is not used. Collective.
  void init(mesh_t& msh, int32_t lx, json_file& params, user_t& user, chkp_t& chkp) override;
  /// Nothing to do: the fields stay as the checkpoint reader left them.
  void restart(chkp_t& chkp) override;
  /// One step: viscosity, material properties, the stages, the conditions, the pressure
  /// floor 1e-12, temperature, entropy lag, entropy and wave speed, then check_state (a state
  /// that is not finite, or a density or pressure not above 0, stops the run). Collective.
  void step(time_state_t& time, time_step_controller_t& dt_controller) override;
  /// The three condition lists from case.fluid.boundary_conditions: every entry goes to the
  /// velocity, then the pressure, then the density factory. Each entry's zones must be valid
  /// indices that hold a facet on some rank; without the key no labeled zone may hold a
  /// facet on any rank. Collective.
  void setup_bcs(user_t& user, json_file& params) override;
  /// Releases everything; safe on a scheme never initialised.
  void free() override;

  /// h: the cube root of the three spacings to each point's neighbours, averaged over the
  /// copies of shared points. Collective (one gather-scatter sum).
  virtual void compute_h();
  /// The entropy-viscosity model from case.numerics.c_avisc_low (0.5) and c_avisc_entropy
  /// (1.0), each finite and not negative, attached to the scheme's fields.
  virtual void setup_regularization(json_file& params);

  /// Appends a condition to the density list; the scheme owns it from now on.
  bc_t& add_density_bc(std::unique_ptr<bc_t> bc);

  field_t drho, dm_x, dm_y, dm_z, dE;  // work fields, not used by the step
  field_t h;
  double c_avisc_low = 0.5;
  std::unique_ptr<ax_t> ax_helm;
  std::unique_ptr<ax_t> ax_helm_full;
  std::unique_ptr<compressible_rhs_t> compressible_rhs;
  runge_kutta_time_scheme_t rk_scheme;
  std::unique_ptr<regularization_t> regularization;
  bc_list_t bcs_density;

 private:
  std::vector<std::unique_ptr<bc_t>> density_bc_objects_;
};

/// h at every point of nelv elements of lx x ly x lz points with coordinates (x, y, z):
/// (d_r d_s d_t)^(1/3), each d the distance between the point's neighbours (or the point
/// itself at an end) along that direction divided by their index distance.
void compute_h_cpu(double* h, const double* x, const double* y, const double* z, int32_t lx,
                   int32_t ly, int32_t lz, int32_t nelv);

}  // namespace vork
