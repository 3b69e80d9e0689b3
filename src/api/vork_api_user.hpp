#pragma once
// The C callback registry behind vork_user_setup: the C function addresses, held once per
// process, the wrappers that the case's user hooks point at, and the one slot through which a
// wrapper publishes its hook's field list to the vork_cb_ accessors.
#include <memory>
#include <string_view>

#include "api/vork.h"

namespace vork {

class bc_t;
class field_list_t;
class field_t;
class time_state_t;
struct user_t;

/// The six C callbacks, in registration order; null until registered.
struct api_user_cb {
  vork_ic_callback initial_condition = nullptr;
  vork_preprocess_callback preprocess = nullptr;
  vork_compute_callback compute = nullptr;
  vork_dirichlet_callback dirichlet_condition = nullptr;
  vork_material_properties_callback material_properties = nullptr;
  vork_source_term_callback source_term = nullptr;
};

/// Created by the first registration, never released; shared by every case.
extern std::unique_ptr<api_user_cb> vork_api_user_cb;
/// The list of the list wrapper that is running, or null.
extern field_list_t* vork_api_cb_field_list;

/// Creates the registry when absent; for every callback given, points the matching hook of
/// `user` at its wrapper and stores the address. A null callback changes nothing.
void vork_api_user_cb_register(user_t& user, vork_ic_callback ic, vork_preprocess_callback pre,
                               vork_compute_callback comp, vork_dirichlet_callback dir,
                               vork_material_properties_callback mat,
                               vork_source_term_callback src);
/// Publishes `list`; stops with "Callback field list already defined" when one is published.
void vork_api_set_cb_field_list(field_list_t& list);
/// The field at 1-based `pos` of the published list; stops with "Callback field list not
/// defined" when none is published and "Callback field index <pos> out of range (1 to <n>)".
field_t& vork_api_user_cb_get_field_by_index(int pos);
/// The field of that name in the published list (first 80 characters); stops like the list
/// look-up, or with "Callback field list not defined".
field_t& vork_api_user_cb_get_field_by_name(std::string_view name);

// The wrappers, with the argument lists of the hooks they replace.
void vork_api_user_initial_condition(std::string_view scheme_name, field_list_t& fields);
void vork_api_user_preprocess(time_state_t& time);
void vork_api_user_compute(time_state_t& time);
void vork_api_user_dirichlet_condition(field_list_t& fields, bc_t& bc, const time_state_t& time);
void vork_api_user_material_properties(std::string_view scheme_name, field_list_t& properties,
                                       const time_state_t& time);
void vork_api_user_source_term(std::string_view scheme_name, field_list_t& fields,
                               const time_state_t& time);

/// Tests only: drops the registry and withdraws a published list, as at process start.
void vork_api_user_reset_for_tests();

}  // namespace vork
