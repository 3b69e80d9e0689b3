/*
 * Turns the scheme name in a scalar's parameters into a live, initialised scheme object. User
 * types have to be registered before the lookup that names them. The factory reads the name, the
 * allocator replaces the slot's content with a new object, and only then does init run on it; the
 * wrapper adds ownership of one such slot.
 */
#include "scalar/scalar_scheme_fctry.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/utils_error.hpp"
#include "scalar/scalar_pnpn.hpp"

namespace vork {

namespace {

struct scalar_scheme_allocator_entry {
  std::string type_name;  // at most 20 characters, no trailing blanks
  scalar_scheme_allocate_t allocator;
};

// Built on the first call, so a registration made during static initialisation of another source
// file already finds a constructed list.
std::vector<scalar_scheme_allocator_entry>& scalar_scheme_registry() {
  static std::vector<scalar_scheme_allocator_entry> registry;
  return registry;
}

}  // namespace

void register_scalar_scheme(std::string_view type_name, scalar_scheme_allocate_t allocator) {
  // Trimmed before the checks, so "abc" and "abc  " count as the same name and trailing blanks
  // don't use up the length limit.
  const std::string_view name = trim_trailing(type_name);
  for (const std::string_view known : scalar_known_types)
    if (name == known) vork_type_registration_error("scalar scheme", name, true);
  for (const auto& entry : scalar_scheme_registry())
    if (entry.type_name == name) vork_type_registration_error("scalar scheme", name, false);
  // Names are kept and looked up with at most this many characters: a longer one could never
  // be found again.
  if (name.size() > SCALAR_SCHEME_TYPE_LEN)
    vork_error("Scalar scheme type name " + std::string(name) + " is longer than " +
               std::to_string(SCALAR_SCHEME_TYPE_LEN) + " characters");
  // The name is copied because the view points at the caller's characters, which need not outlive
  // this call.
  scalar_scheme_registry().push_back({std::string(name), std::move(allocator)});
}

int32_t scalar_scheme_registry_size() {
  return static_cast<int32_t>(scalar_scheme_registry().size());
}

void scalar_scheme_allocator(std::unique_ptr<scalar_scheme_t>& object,
                             std::string_view type_name, std::string_view key) {
  // The old scheme goes before the lookup, so the slot is already empty when a name turns out to
  // be unknown. Its free is called explicitly since the base destructor doesn't do it.
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (name == "pnpn") {
    object = std::make_unique<scalar_pnpn_t>();
    return;
  }
  for (const auto& entry : scalar_scheme_registry()) {
    if (entry.type_name == name) {
      entry.allocator(object);
      // Checked here because the factory dereferences the slot right after this call.
      if (!object)
        vork_error("Scalar scheme allocator of type " + std::string(name) +
                   " created no scheme");
      return;
    }
  }
  vork_type_error("scalar scheme", name,
                  std::vector<std::string>(scalar_known_types.begin(), scalar_known_types.end()),
                  key);
}

void scalar_scheme_factory(std::unique_ptr<scalar_scheme_t>& object, mesh_t& msh, coef_t& coef,
                           gs_t& gs, json_file& params, json_file& numerics_params,
                           user_t& user, chkp_t& chkp, field_series_t& ulag,
                           field_series_t& vlag, field_series_t& wlag,
                           time_scheme_controller_t& time_scheme, field_t& rho) {
  std::string type_name;
  json_get_or_default_string(params, "scheme", type_name, "pnpn");
  // The key path lets a type error point at the setting that held the name.
  scalar_scheme_allocator(object, type_name, json_key_path(params, "scheme"));
  object->init(msh, coef, gs, params, numerics_params, user, chkp, ulag, vlag, wlag,
               time_scheme, rho);
}

void scalar_scheme_wrapper_t::init(mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params,
                                   json_file& numerics_params, user_t& user, chkp_t& chkp,
                                   field_series_t& ulag, field_series_t& vlag,
                                   field_series_t& wlag, time_scheme_controller_t& time_scheme,
                                   field_t& rho) {
  free();
  scalar_scheme_factory(scheme, msh, coef, gs, params, numerics_params, user, chkp, ulag, vlag,
                        wlag, time_scheme, rho);
}

void scalar_scheme_wrapper_t::free() {
  // An empty wrapper returns at once, so the destructor may follow an explicit free().
  if (!scheme) return;
  scheme->free();
  scheme.reset();
}

void scalar_scheme_wrapper_t::move_from(scalar_scheme_wrapper_t& other) {
  if (&other == this) return;
  // Only the pointer changes hands; the scheme keeps its address, so references into it held
  // elsewhere stay valid.
  scheme = std::move(other.scheme);
}

}  // namespace vork
