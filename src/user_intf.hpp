#pragma once
// The user hooks of a case: one procedure per extension point, filled by the program that
// embeds the framework before the case is set up. user_intf_init gives every empty hook its
// default and logs the provided ones. Whether a hook is still its default is part of the
// contract (schemes compare the material-properties hook with its default, the moving mesh its
// three hooks): hooks are plain function pointers, compared by address.
#include <string_view>

#include "common/json_utils.hpp"

namespace vork {

class bc_t;
class field_list_t;
class mesh_t;
class time_state_t;

using user_startup_intf = void (*)(json_file& params);
/// The scheme's name and the fields to fill (fluid: u, v, w, p).
using user_initial_conditions_intf = void (*)(std::string_view scheme_name, field_list_t& fields);
/// The scheme's name, the right-hand-side fields to fill (point values), the time.
using user_source_term_intf = void (*)(std::string_view scheme_name, field_list_t& rhs,
                                       const time_state_t& time);
/// The fields to fill, the condition (for its mask), the time.
using user_bc_intf = void (*)(field_list_t& fields, bc_t& bc, const time_state_t& time);
using user_mesh_setup_intf = void (*)(mesh_t& msh, time_state_t& time);
using user_compute_intf = void (*)(time_state_t& time);
/// The scheme's name, its property fields (fluid: rho, mu), the time.
using user_material_properties_intf = void (*)(std::string_view scheme_name,
                                               field_list_t& properties,
                                               const time_state_t& time);
/// Moving-mesh and overset hooks: the caller's own record of the data the hook fills.
using user_data_intf = void (*)(void* data, const time_state_t& time);

struct user_t {
  user_startup_intf startup = nullptr;
  user_initial_conditions_intf initial_conditions = nullptr;
  user_source_term_intf source_term = nullptr;
  user_bc_intf dirichlet_conditions = nullptr;
  user_bc_intf neumann_conditions = nullptr;
  user_mesh_setup_intf mesh_setup = nullptr;
  user_compute_intf compute = nullptr;
  user_compute_intf preprocess = nullptr;
  user_compute_intf initialize = nullptr;
  user_compute_intf finalize = nullptr;
  user_material_properties_intf material_properties = nullptr;
  user_data_intf ale_mesh_velocity = nullptr;
  user_data_intf ale_rigid_kinematics = nullptr;
  user_data_intf ale_base_shapes = nullptr;
  user_data_intf morph_overset_interface = nullptr;
};

/// Gives every empty hook its default; when at least one hook was provided, logs the section
/// "User defined extensions" with one line per provided hook. Provided hooks are kept, also
/// on a second call.
void user_intf_init(user_t& user);

// The defaults. All do nothing, but these two, which stop the run.
/// Stops with "Dummy user defined initial condition set".
void dummy_user_initial_conditions(std::string_view scheme_name, field_list_t& fields);
/// Stops with "Dummy user defined source term set".
void dummy_user_source_term(std::string_view scheme_name, field_list_t& rhs,
                            const time_state_t& time);
void dummy_startup(json_file& params);
void dirichlet_do_nothing(field_list_t& fields, bc_t& bc, const time_state_t& time);
void neumann_do_nothing(field_list_t& fields, bc_t& bc, const time_state_t& time);
/// Calls a condition hook (the do-nothing one when null) at `time`, or at a default time
/// state where the condition is applied without a time.
void user_bc_call(user_bc_intf hook, field_list_t& fields, bc_t& bc, const time_state_t* time);
void dummy_user_mesh_setup(mesh_t& msh, time_state_t& time);
/// The default of both compute and preprocess.
void dummy_user_compute(time_state_t& time);
void dummy_initialize(time_state_t& time);
void dummy_user_finalize(time_state_t& time);
void dummy_user_material_properties(std::string_view scheme_name, field_list_t& properties,
                                    const time_state_t& time);
void dummy_user_ale_mesh_velocity(void* data, const time_state_t& time);
void dummy_user_ale_rigid_kinematics(void* data, const time_state_t& time);
void dummy_user_ale_base_shapes(void* data, const time_state_t& time);
void dummy_morph_overset_interface(void* data, const time_state_t& time);

}  // namespace vork
