/*
 * Imposes scalar values taken from a field that this condition owns and a hook fills.
 * Initialization creates the field and the one-item list handed to the hook, and finalize builds
 * the mask. A strong scalar pass goes through refresh, which calls the hook if needed, and then
 * copies the masked points. free drops the hook, so it has to be set again before the object is
 * reused.
 */
#include "bc/field_dirichlet.hpp"

#include <string>

#include "common/utils_error.hpp"
#include "device/device_math.hpp"
#include "math/math.hpp"
#include "sem/dofmap.hpp"
#include "user_intf.hpp"

namespace vork {

field_dirichlet_update_t field_dirichlet_user_update(const user_t& user) {
  const user_bc_intf hook = user.dirichlet_conditions;
  // The lambda holds its own copy of hook and no reference to user, so it can outlive that object.
  return [hook](field_list_t& fields, field_dirichlet_t& bc, const time_state_t* time) {
    user_bc_call(hook, fields, bc, time);
  };
}

void field_dirichlet_t::init(coef_t& c, json_file& json) {
  std::string name;
  json_get_string(json, "field_name", name);
  init_from_components(c, name);
}

void field_dirichlet_t::init_from_components(coef_t& c, std::string_view field_name) {
  init_base(c);
  // The field only reads the numbering; coef keeps its dofmap read-only.
  field_bc.init_external_dof(const_cast<dofmap_t&>(*dof), field_name);
  field_list.init(1);
  // The entry refers to the member field_bc, so this object must stay at its address while the
  // list is in use.
  field_list.assign_to_field(0, field_bc);
}

void field_dirichlet_t::finalize(std::optional<bool> only_facets) {
  finalize_base(only_facets.value_or(false));
}

void field_dirichlet_t::free() {
  free_base();
  field_bc.free();
  field_list.free();
  update = nullptr;
}

void field_dirichlet_t::refresh(const time_state_t* time) {
  if (updated) return;
  if (update == nullptr) vork_error("field_dirichlet_t applied before its update hook was set");
  update(field_list, *this, time);
  // Setting the flag after the hook returns means that an exception from it leaves the flag false,
  // and the next strong pass tries again.
  updated = true;
}

void field_dirichlet_t::apply_scalar(double* x, int32_t n, const time_state_t* time,
                                     std::optional<bool> s) {
  if (!strong_pass(s)) return;
  refresh(time);
  masked_copy_0(x, field_bc.x(), msk.data(), n, msk[0]);
}

void field_dirichlet_t::apply_scalar_dev(void* x_d, const time_state_t* time,
                                         std::optional<bool> s, void* strm) {
  if (!strong_pass(s)) return;
  // refresh comes before the mask test, so the hook is called when due even if this mask is empty;
  // just the copy is skipped.
  refresh(time);
  if (msk[0] >= 1) device_masked_copy_0(x_d, field_bc.x_d(), msk_d, field_bc.size(), msk[0], strm);
}

void field_dirichlet_t::apply_vector(double*, double*, double*, int32_t, const time_state_t*,
                                     std::optional<bool>) {
  // The strong flag is not looked at, so a weak pass stops here too.
  vork_error("field_dirichlet cannot apply vector BCs. Use field_dirichlet_vector instead!");
}

void field_dirichlet_t::apply_vector_dev(void*, void*, void*, const time_state_t*,
                                         std::optional<bool>, void*) {
  vork_error("field_dirichlet cannot apply vector BCs. Use field_dirichlet_vector instead!");
}

}  // namespace vork
