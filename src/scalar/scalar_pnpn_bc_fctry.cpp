/*
 * Turns one boundary-condition entry of a scalar into a finished condition object. The type
 * keyword picks the class, and the user-driven kinds also get their hook and the scalar's field
 * name. The object is then initialised from the entry, marked on its zones, named and finalised,
 * in that order. The scheme must already hold its scalar field, because the field name is taken
 * from it.
 */
#include "scalar/scalar_pnpn_bc_fctry.hpp"

#include <string>
#include <vector>

#include "bc/dirichlet.hpp"
#include "bc/field_dirichlet.hpp"
#include "bc/field_neumann.hpp"
#include "bc/neumann.hpp"
#include "bc/overset_interface.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "mesh/mesh.hpp"
#include "scalar/scalar_scheme.hpp"
#include "sem/coef.hpp"
#include "user_intf.hpp"

namespace vork {

namespace {

// A Neumann condition on the user's flux: the condition's update slot takes a plain
// procedure, so the hook travels with the object.
class user_field_neumann_t final : public field_neumann_t {
 public:
  // The lambda captures nothing, so it converts to a plain procedure; it finds the hook through
  // the condition it is passed. The cast holds because this constructor installs the lambda on its
  // own object.
  explicit user_field_neumann_t(user_bc_intf hook) : hook_(hook) {
    update = [](field_list_t& fields, field_neumann_t& bc, const time_state_t* time) {
      user_bc_call(static_cast<user_field_neumann_t&>(bc).hook_, fields, bc, time);
    };
  }

 private:
  user_bc_intf hook_;
};

}  // namespace

void scalar_pnpn_bc_factory(std::unique_ptr<bc_t>& object, scalar_scheme_t& scheme,
                            json_file& json, coef_t& coef, user_t& user) {
  if (object) {
    object->free();
    object.reset();
  }
  std::string type;
  json_get_string(json, "type", type);
  const std::string_view kw = trim_trailing(type);
  std::unique_ptr<bc_t> bc;
  if (kw == "dirichlet") {
    bc = std::make_unique<dirichlet_t>();
  } else if (kw == "neumann") {
    bc = std::make_unique<neumann_t>();
  } else if (kw == "user_dirichlet") {
    auto fd = std::make_unique<field_dirichlet_t>();
    fd->update = field_dirichlet_user_update(user);
    // Written into the entry before init receives that entry below.
    json["field_name"] = scheme.s->name();
    bc = std::move(fd);
  } else if (kw == "user_neumann") {
    bc = std::make_unique<user_field_neumann_t>(user.neumann_conditions);
    json["field_name"] = scheme.s->name();
  } else if (kw == "overset_interface") {
    json["field_name"] = scheme.s->name();
    auto ov = std::make_unique<overset_interface_t>();
    ov->morph = overset_morph_from_user(user.morph_overset_interface);
    bc = std::move(ov);
  } else {
    // This call must not return, since bc is still empty and is dereferenced below.
    vork_type_error("scalar_pnpn boundary conditions", type,
                    std::vector<std::string>(scalar_pnpn_known_bcs.begin(),
                                             scalar_pnpn_known_bcs.end()),
                    json_key_path(json, "type"));
  }

  std::vector<int32_t> zones;
  json_get_integer_array(json, "zone_indices", zones);
  bc->init(coef, json);
  // Zone indices count from 1 and the array from 0, so zone 3 is labeled_zones[2]. All zones are
  // marked before finalize closes the set.
  for (const int32_t z : zones) bc->mark_zone(coef.msh->labeled_zones[z - 1]);
  std::string bc_name;
  // With zones 3 and 5 and no name given, the condition is called scalar_bc_3.
  json_get_or_default_string(json, "name", bc_name,
                             "scalar_bc_" + (zones.empty() ? std::string() : std::to_string(zones[0])));
  bc->name = bc_name;
  bc->zone_indices = zones;
  bc->finalize();
  object = std::move(bc);
}

}  // namespace vork
