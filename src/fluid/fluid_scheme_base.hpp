#pragma once
// The abstract flow scheme a case drives: the discretisation of velocity and pressure (space,
// dofmap, gather-scatter, geometric factors), the velocity and pressure fields (owned by
// vork_registry), their lags, the momentum right-hand side, the two boundary-condition lists
// with the conditions they hold, the material-property fields and the hook that refreshes
// them. Concrete schemes implement the eight operations through which the case set-up and
// the time loop use any scheme. A scheme is never copied or moved: others point into it.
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
#include "gs/gather_scatter.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "time_schemes/time_scheme_controller.hpp"
#include "user_intf.hpp"

namespace vork {

class chkp_t;
class mesh_t;
class time_state_t;
class time_step_controller_t;

class fluid_scheme_base_t {
 public:
  fluid_scheme_base_t() = default;
  fluid_scheme_base_t(const fluid_scheme_base_t&) = delete;
  fluid_scheme_base_t& operator=(const fluid_scheme_base_t&) = delete;
  virtual ~fluid_scheme_base_t() = default;

  /// Builds the scheme on `msh` with lx points per direction from the case document, with the
  /// case's user hooks and checkpoint record. Starts with free().
  virtual void init(mesh_t& msh, int32_t lx, json_file& params, user_t& user,
                    chkp_t& chkp) = 0;
  /// Re-establishes the state after the checkpoint record was read.
  virtual void restart(chkp_t& chkp) = 0;
  /// Advances the scheme by one step.
  virtual void step(time_state_t& time, time_step_controller_t& dt_controller) = 0;
  /// After `step`: the velocity of the level the step started from, which the scalars that
  /// step after the fluid advect with (their explicit terms stand for that level). The current
  /// velocity unless a scheme keeps that level.
  virtual std::array<const field_t*, 3> velocity_of_last_level() const { return {u, v, w}; }
  /// Builds the boundary-condition objects from the case file.
  virtual void setup_bcs(user_t& user, json_file& params) = 0;
  /// Releases everything; safe on a scheme never initialised.
  virtual void free() = 0;
  /// The CFL number of the current velocity for the step dt, equal on every rank.
  virtual double compute_cfl(double dt) = 0;
  /// Stops the run unless the scheme is ready to run.
  virtual void validate() = 0;
  /// Refreshes the material-property fields for the current time.
  virtual void update_material_properties(const time_state_t& time) = 0;
  /// Whether a step carries the velocity along with the flow (an advection term, explicit in
  /// time): its CFL number then bounds the step. Not in a frozen flow.
  virtual bool velocity_advected() const { return !freeze; }

  /// Appends a condition to the velocity or pressure list; the scheme owns it from now on.
  bc_t& add_velocity_bc(std::unique_ptr<bc_t> bc);
  bc_t& add_pressure_bc(std::unique_ptr<bc_t> bc);
  /// Frees every condition of both lists, then the lists (velocity first).
  void free_bcs();

  std::string name;
  space_t space;
  dofmap_t dofmap;
  gs_t gs;
  coef_t coef;
  std::unique_ptr<time_scheme_controller_t> time_coeffs;  // allocated by the concrete scheme
  field_t* u = nullptr;  // registry fields "u", "v", "w", "p"
  field_t* v = nullptr;
  field_t* w = nullptr;
  field_t* p = nullptr;
  field_series_t u_lag, v_lag, w_lag;
  chkp_t* checkpoint = nullptr;
  std::unique_ptr<field_t> rhs_x, rhs_y, rhs_z;  // "fluid_rhs_x", ...
  bc_list_t pressure_bcs;
  bc_list_t velocity_bcs;
  json_file* params = nullptr;  // the compressible scheme's case document
  mesh_t* mesh = nullptr;
  field_t* rho = nullptr;  // registry field <name>_rho
  field_t* mu = nullptr;   // registry field <name>_mu
  field_list_t material_properties;
  bool freeze = false;
  user_material_properties_intf user_material_properties = nullptr;

 private:
  // The condition objects the two lists refer to.
  std::vector<std::unique_ptr<bc_t>> velocity_bc_objects_;
  std::vector<std::unique_ptr<bc_t>> pressure_bc_objects_;
};

/// Stops on every rank, before any solver is set up on it, when an element of the case's mesh
/// is inverted or flat (coef_check_jacobian), naming case.mesh_file. Collective.
void fluid_check_geometry(const coef_t& coef, const json_file& params);

/// Stops when the mesh (of dimension `gdim`) is not three-dimensional, as the `scheme` fluid
/// scheme ("Pn/Pn", "compressible") needs: "The Pn/Pn fluid scheme needs a three-dimensional
/// mesh, but the mesh is 2-D", and for a mesh of case.mesh_file its name and the way on (the
/// recipe of docs/meshes.md that writes the quadrilaterals as a 2-D vmsh file).
void fluid_check_three_dimensional(int32_t gdim, const json_file& params,
                                   std::string_view scheme);

}  // namespace vork
