#pragma once
// The abstract scheme of one transported scalar: the scalar field (owned by vork_registry)
// and its two lags, the right-hand side and its source terms, the Krylov solver and
// preconditioner, the boundary-condition list with the conditions it holds, and the material
// fields <name>_lambda, <name>_lambda_tot and <name>_cp (also registry fields) with the
// optional eddy-diffusivity part. A concrete scheme adds the time stepping; it calls
// scheme_init first in its init and scheme_free first in its free. Never copied or moved:
// others point into it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bc/bc_list.hpp"
#include "common/json_utils.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "field/field_series.hpp"
#include "krylov/krylov.hpp"
#include "krylov/precon.hpp"
#include "scalar/scalar_source_term.hpp"
#include "user_intf.hpp"

namespace vork {

class chkp_t;
class coef_t;
class dofmap_t;
class gs_t;
class mesh_t;
class space_t;
class time_scheme_controller_t;
class time_state_t;
class time_step_controller_t;

class scalar_scheme_t {
 public:
  scalar_scheme_t() = default;
  scalar_scheme_t(const scalar_scheme_t&) = delete;
  scalar_scheme_t& operator=(const scalar_scheme_t&) = delete;
  virtual ~scalar_scheme_t() = default;

  /// The concrete set-up: `params` is the scalar's object, `numerics_params` the case's
  /// numerics object, coef and gs the flow's, the lags the flow's velocity lags.
  virtual void init(mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params,
                    json_file& numerics_params, user_t& user, chkp_t& chkp,
                    field_series_t& ulag, field_series_t& vlag, field_series_t& wlag,
                    time_scheme_controller_t& time_scheme, field_t& rho) = 0;
  /// Releases everything; safe on a scheme never initialised or freed before.
  virtual void free() = 0;
  /// Re-establishes continuity after the checkpoint record was read.
  virtual void restart(chkp_t& chkp) = 0;
  /// Advances the scalar one step; `ksp_result` receives the solver's record under the
  /// scalar's name.
  virtual void step(time_state_t& time, time_scheme_controller_t& time_scheme,
                    time_step_controller_t& dt_controller, ksp_monitor_t& ksp_result) = 0;

  /// The common set-up (see the source for its order). `scheme_name` is the display name of
  /// the concrete scheme. Leaves `bcs` empty and builds no preconditioner: the concrete
  /// scheme fills `bcs`, then calls init_preconditioner. Collective.
  virtual void scheme_init(mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params,
                           std::string_view scheme_name, user_t& user, field_t& rho);
  /// Builds the preconditioner read by scheme_init and attaches it to `ksp`. The multigrid
  /// ones copy the facets of `dirichlet` into their levels at set-up, so the list must hold
  /// the scheme's strong conditions by then (and only those: a flux condition is no zero of
  /// the correction). Collective.
  void init_preconditioner(bc_list_t& dirichlet);
  /// Releases what the base holds; the registry fields stay in the registry.
  virtual void scheme_free();
  /// Stops with the first missing piece, in the order of the checks.
  virtual void validate();
  /// Whether a step carries the scalar along with the flow (an advection term, explicit in
  /// time): the flow's CFL number then bounds the step. Not when frozen.
  virtual bool advected() const { return !freeze; }
  /// Calls the material-properties hook, then adds the eddy part to lambda_tot when "alphat"
  /// names one (without it lambda_tot keeps the copy made at set-up).
  virtual void update_material_properties(const time_state_t& time);
  /// Registers <name>_lambda, <name>_lambda_tot, <name>_cp and fills them from the user's
  /// hook or from "Pe", or "lambda" and "cp"; lambda_tot := lambda.
  virtual void set_material_properties(json_file& params, user_t& user);

  /// Appends a condition to `bcs`; the scheme owns it from now on.
  bc_t& add_bc(std::unique_ptr<bc_t> bc);

  std::string name;
  field_t* u = nullptr;  // registry fields "u", "v", "w"
  field_t* v = nullptr;
  field_t* w = nullptr;
  // The velocity the step advects with, when set (the fluid's level of the step's start);
  // null: u, v, w.
  std::array<const field_t*, 3> velocity{};
  field_t* s = nullptr;  // registry field `name`
  field_series_t slag;
  space_t* space = nullptr;
  dofmap_t* dofmap = nullptr;
  gs_t* gs = nullptr;
  coef_t* coef = nullptr;
  std::unique_ptr<field_t> rhs;  // "scalar_rhs"
  scalar_source_term_t source_term;
  std::unique_ptr<ksp_t> ksp;
  int32_t projection_space_size = 0;
  int32_t projection_hold_steps = 0;
  std::unique_ptr<pc_t> pc;
  bc_list_t bcs;
  json_file* params = nullptr;
  mesh_t* mesh = nullptr;
  chkp_t* chkp = nullptr;
  std::string nut_field;     // empty: none
  std::string alphat_field;  // empty: none
  field_t* rho = nullptr;
  field_t* lambda = nullptr;      // registry field <name>_lambda
  field_t* cp = nullptr;          // registry field <name>_cp
  field_t* lambda_tot = nullptr;  // registry field <name>_lambda_tot
  double pr_t = 0.0;
  field_list_t material_properties;  // (cp, lambda)
  user_material_properties_intf user_material_properties = nullptr;
  bool freeze = false;

 private:
  std::vector<std::unique_ptr<bc_t>> bc_objects_;  // the conditions `bcs` refers to
  std::string pc_type_;   // "solver.preconditioner.type"
  std::string solver_type_;  // "solver.type"
  json_file pc_params_;   // "solver.preconditioner"
};

/// The named Krylov solver for n unknowns, without a preconditioner.
void scalar_scheme_solver_factory(std::unique_ptr<ksp_t>& ksp, int32_t n,
                                  std::string_view solver_type, int32_t max_iterations,
                                  double abs_tol, bool monitor);
/// The named preconditioner, initialised by its type (the Jacobi family with coef, dofmap and
/// gs; hsmg and phmg with coef, the facets of the list `bcs` as they stand now, and
/// `pc_params`) and attached to `ksp`.
void scalar_scheme_precon_factory(std::unique_ptr<pc_t>& pc, ksp_t& ksp, coef_t& coef,
                                  dofmap_t& dof, gs_t& gs, bc_list_t& bcs,
                                  std::string_view pc_type, json_file& pc_params);

}  // namespace vork
