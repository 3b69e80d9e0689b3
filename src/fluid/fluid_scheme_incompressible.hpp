#pragma once
// The abstract base of the incompressible flow schemes: what every such scheme does alike.
// scheme_init builds the discretisation, registers the velocity ("u", "v", "w"), extrapolated
// velocity ("u_e", "v_e", "w_e") and material-property fields, reads the solver, projection and
// stabilisation settings, builds the velocity solver and its preconditioner and the source
// terms, and leaves the log section "Fluid" open for the concrete scheme. The boundary
// application makes values at points shared by several elements or ranks consistent.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fluid/fluid_scheme_base.hpp"
#include "fluid/fluid_source_term.hpp"
#include "krylov/krylov.hpp"
#include "krylov/precon.hpp"

namespace vork {

class fluid_scheme_incompressible_t : public fluid_scheme_base_t {
 public:
  double compute_cfl(double dt) override;
  /// Stops with "Fields are not registered", "Fields are not allocated", "No Krylov solver for
  /// velocity defined" or "No Krylov solver for pressure defined", checked in that order.
  void validate() override;
  /// Calls the material-properties hook; with an eddy-viscosity field named, mu_tot becomes
  /// mu + rho nut (without one mu_tot is left as it is, also when the hook changed mu).
  void update_material_properties(const time_state_t& time) override;

  /// Applies the velocity conditions, then makes shared points consistent: gather-scatter
  /// minimum, apply again, gather-scatter maximum (rotating cyclic points around each
  /// exchange); clears every condition's updated flag. Collective.
  virtual void apply_velocity_bcs(const time_state_t& time,
                                  std::optional<bool> strong = std::nullopt);
  /// The same for the pressure conditions on p, without rotation. Collective.
  virtual void apply_pressure_bcs(const time_state_t& time);
  /// The common set-up a concrete init calls first (after its free); `scheme` describes the
  /// concrete scheme in the log. Collective.
  void scheme_init(mesh_t& msh, int32_t lx, json_file& params, std::string_view scheme,
                   user_t& user, bool velocity_solver_wanted);
  /// The named preconditioner, initialised by its type and attached to `solver`. The list
  /// `bcs` is kept by reference (it may still be empty).
  void pc_factory(std::unique_ptr<pc_t>& pc, ksp_t& solver, coef_t& coef, dofmap_t& dof,
                  gs_t& gs, bc_list_t& bcs, std::string_view pc_type, json_file& pc_params);
  /// Inside the log section `section`: the keys of case.fluid.<key> (max_iterations with
  /// `default_iterations`, type, preconditioner.type, the preconditioner object,
  /// absolute_tolerance, monitor), the type and tolerance lines, then the solver and its
  /// preconditioner (which keeps `bcs`) in the two slots.
  void solver_setup(json_file& params, std::string_view key, std::string_view section,
                    int32_t default_iterations, std::unique_ptr<ksp_t>& solver,
                    std::unique_ptr<pc_t>& pc, bc_list_t& bcs);
  /// The named Krylov solver for n unknowns, without a preconditioner.
  void solver_factory(std::unique_ptr<ksp_t>& solver, int32_t n, std::string_view type,
                      int32_t max_iterations, double abs_tol, bool monitor);
  /// Registers <name>_mu, <name>_mu_tot and <name>_rho and fills them from the user's hook or
  /// from "case.fluid.Re" or "case.fluid.mu" and "case.fluid.rho".
  void set_material_properties(json_file& params, user_t& user);
  /// Releases what scheme_init built and what sits in the solver, preconditioner and
  /// condition slots; the registry keeps its fields (and their names).
  void scheme_free();

  fluid_source_term_t source_terms;
  std::unique_ptr<ksp_t> velocity_solver;
  std::unique_ptr<ksp_t> pressure_solver;
  std::unique_ptr<pc_t> velocity_pc;
  std::unique_ptr<pc_t> pressure_pc;
  int32_t velocity_projection_size = 0;
  int32_t pressure_projection_size = 0;
  int32_t velocity_projection_hold_steps = 0;
  int32_t pressure_projection_hold_steps = 0;
  bool pressure_projection_reorthogonalize = false;
  bool strict_convergence = false;
  bool allow_stabilization = false;
  field_t* u_e = nullptr;
  field_t* v_e = nullptr;
  field_t* w_e = nullptr;
  bool flow_rate_forcing = false;
  std::string nut_field_name;  // registry field of the eddy viscosity; empty: none
  field_t* mu_tot = nullptr;   // registry field <name>_mu_tot
  int64_t global_point_count = 0;
  int64_t global_unique_point_count = 0;
};

/// The number of distinct points: the global sum of the n inverse multiplicities, rounded to
/// the nearest integer (a plain truncation can land one below when the sum of thirds or
/// sixths comes out just short). Collective.
int64_t fluid_unique_point_count(const double* mult, int32_t n);

/// Stops when the fluid's name (read at case.fluid.name of `params`) is too long for its
/// registry fields, the name followed by each of `suffixes`.
void fluid_check_name(const json_file& params, std::string_view name,
                      std::initializer_list<std::string_view> suffixes);

}  // namespace vork
