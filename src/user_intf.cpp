/*
 * Gives each user hook a default and puts it into the slots the embedding program left empty, so
 * that after user_intf_init a hook can be called without a null test. The address of a default
 * also serves as the mark of "not provided", which is how settle tells user code from a slot
 * filled earlier.
 */
#include "user_intf.hpp"

#include <string>
#include <vector>

#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"

namespace vork {

// Installing this default is silent; the run ends only if something calls it, so a case that needs
// no user initial condition is unaffected.
void dummy_user_initial_conditions(std::string_view, field_list_t&) {
  vork_error("Dummy user defined initial condition set");
}
void dummy_user_source_term(std::string_view, field_list_t&, const time_state_t&) {
  vork_error("Dummy user defined source term set");
}
void dummy_startup(json_file&) {}
void dirichlet_do_nothing(field_list_t&, bc_t&, const time_state_t&) {}
void neumann_do_nothing(field_list_t&, bc_t&, const time_state_t&) {}

// A null hook returns at once, so conditions may be applied even before user_intf_init has filled
// the slots.
void user_bc_call(user_bc_intf hook, field_list_t& fields, bc_t& bc, const time_state_t* time) {
  if (hook == nullptr) return;
  if (time != nullptr) {
    hook(fields, bc, *time);
  } else {
    const time_state_t none;
    hook(fields, bc, none);
  }
}
void dummy_user_mesh_setup(mesh_t&, time_state_t&) {}
void dummy_user_compute(time_state_t&) {}
void dummy_initialize(time_state_t&) {}
void dummy_user_finalize(time_state_t&) {}
void dummy_user_material_properties(std::string_view, field_list_t&, const time_state_t&) {}
void dummy_user_ale_mesh_velocity(void*, const time_state_t&) {}
void dummy_user_ale_rigid_kinematics(void*, const time_state_t&) {}
void dummy_user_ale_base_shapes(void*, const time_state_t&) {}
void dummy_morph_overset_interface(void*, const time_state_t&) {}

namespace {
// A provided hook is noted by its line; an empty one takes the default. A hook that already
// holds its default (a second call) is not a user extension and is not logged.
template <class F>
void settle(F& hook, F fallback, const char* line, std::vector<std::string>& provided) {
  // Both arguments share the type F, so a default whose signature differs from its hook's does not
  // compile.
  if (hook == nullptr) {
    hook = fallback;
  } else if (hook != fallback) {
    provided.emplace_back(line);
  }
}
}  // namespace

void user_intf_init(user_t& u) {
  std::vector<std::string> provided;
  settle(u.startup, &dummy_startup, "- Startup", provided);
  settle(u.initial_conditions, &dummy_user_initial_conditions, "- Initial condition", provided);
  settle(u.source_term, &dummy_user_source_term, "- Source term", provided);
  settle(u.dirichlet_conditions, &dirichlet_do_nothing, "- Dirichlet boundary condition",
         provided);
  settle(u.neumann_conditions, &neumann_do_nothing, "- Neumann boundary condition", provided);
  settle(u.mesh_setup, &dummy_user_mesh_setup, "- Mesh setup", provided);
  settle(u.compute, &dummy_user_compute, "- User compute", provided);
  // Shares the default of compute, so a preprocess slot holding that address counts as not
  // provided.
  settle(u.preprocess, &dummy_user_compute, "- User preprocess", provided);
  settle(u.initialize, &dummy_initialize, "- Initialize modules", provided);
  settle(u.finalize, &dummy_user_finalize, "- Finalize modules", provided);
  settle(u.material_properties, &dummy_user_material_properties, "- Material properties",
         provided);
  settle(u.ale_mesh_velocity, &dummy_user_ale_mesh_velocity, "- ALE mesh velocity", provided);
  settle(u.ale_rigid_kinematics, &dummy_user_ale_rigid_kinematics, "- ALE kinematics",
         provided);
  settle(u.ale_base_shapes, &dummy_user_ale_base_shapes, "- ALE base shapes", provided);
  settle(u.morph_overset_interface, &dummy_morph_overset_interface, "- Morph overset interface",
         provided);
  // Leaves before the section is opened, so a run without user hooks logs no empty heading.
  if (provided.empty()) return;
  vork_log.section("User defined extensions");
  for (const auto& line : provided) vork_log.message(line);
  vork_log.end_section();
}

}  // namespace vork
