#pragma once
// The abstract base of the compressible flow schemes: what does not depend on how a step is
// taken. scheme_init builds the discretisation, registers the conservative, primitive and
// derived fields ("<name>_rho", "m_x", "m_y", "m_z", "E", "temperature", "max_wave_speed",
// "S", "artificial_visc", "u", "v", "w", "p", "<name>_mu", "<name>_kappa", in that order),
// sets the material properties and writes the "Fluid" summary. validate derives momentum,
// energy, temperature and wave speed from rho, u, v, w and p.
#include <cstdint>
#include <string_view>

#include "fluid/fluid_scheme_base.hpp"

namespace vork {

class fluid_scheme_compressible_t : public fluid_scheme_base_t {
 public:
  /// The CFL number of max_wave_speed as the last validate or step left it (0 before the
  /// first validate), the maximum over the ranks. Collective.
  double compute_cfl(double dt) override;
  /// Stops on every rank, naming the first bad quantity and one point of it, unless rho and
  /// p are finite and above 0 and u, v, w finite everywhere; then m = rho (u, v, w), E = p /
  /// (gamma - 1) + rho |u|^2 / 2, temperature, max_wave_speed and S. Collective.
  void validate() override;
  /// Stops on every rank with one message naming the step, the time, the first bad quantity
  /// and one point of it unless rho and p are finite and above 0 and E finite everywhere.
  /// Collective (one reduction).
  virtual void check_state(const time_state_t& time);
  /// Calls the material-properties hook in use with the current time.
  void update_material_properties(const time_state_t& time) override;

  /// The "Fluid" log section: type, name, order, point counts, gamma, c_avisc_low and the
  /// Runge-Kutta order (the last two read here, defaults 0.5 and 4 written back).
  virtual void log_solver_info(json_file& params, std::string_view scheme, int32_t lx);
  /// max_wave_speed = |u| + sqrt(gamma p / rho) at every point.
  virtual void compute_max_wave_speed();
  /// S = rho / (gamma - 1) (ln p - gamma ln rho) at every point.
  virtual void compute_entropy();
  /// Releases the conditions, the discretisation and the storage of the fields this base
  /// computes (their registry names stay taken); unsets every field pointer. Safe twice.
  virtual void scheme_free();
  /// Registers <name>_mu and <name>_kappa; with a user hook calls it once at t = 0, else
  /// fills them from case.fluid.mu and case.fluid.kappa (default 0.0) and logs both.
  virtual void set_material_properties(json_file& params, user_t& user);
  /// The common set-up (see the file comment). A mesh whose space is not 3-D with lx = ly =
  /// lz stops before anything is registered. Collective.
  virtual void scheme_init(mesh_t& msh, int32_t lx, json_file& params, std::string_view scheme,
                           user_t& user);

  field_t* m_x = nullptr;  // registry fields "m_x", "m_y", "m_z"
  field_t* m_y = nullptr;
  field_t* m_z = nullptr;
  field_t* E = nullptr;               // total energy per unit volume
  field_t* temperature = nullptr;     // p / ((gamma - 1) rho)
  field_t* max_wave_speed = nullptr;  // |u| + sound speed
  field_t* S = nullptr;               // entropy
  field_t* artificial_visc = nullptr;
  field_t* kappa = nullptr;  // registry field <name>_kappa
  double gamma = 1.4;
  int64_t glb_n_points = 0;
  int64_t glb_unique_points = 0;
};

/// Stops with "Parameter <key> is <value>: it must be finite and not negative" (with
/// `above_one`: "finite and above 1") unless the case constant `value` is such.
void compressible_check_constant(std::string_view key, double value, bool above_one = false);

}  // namespace vork
