/*
 * Two chains of keyword tests turn the "type" of an entry into a condition object, one for
 * velocity and one for pressure, and hand it to build, which configures it and then claims facets.
 * Settings that the factories add to the entry, such as "scheme_name" or "field_name", go into the
 * json before build, since init is given that json. A keyword that only the other chain handles
 * yields no new object, while one that neither knows ends in the type error. The claims rest on
 * the mesh's facet table, where an open facet of zone z holds -z.
 */
#include "fluid/fluid_pnpn_bc_fctry.hpp"

#include <string>

#include "bc/blasius.hpp"
#include "bc/dong_outflow.hpp"
#include "bc/field_dirichlet.hpp"
#include "bc/field_dirichlet_vector.hpp"
#include "bc/inflow.hpp"
#include "bc/no_slip.hpp"
#include "bc/overset_interface.hpp"
#include "bc/shear_stress.hpp"
#include "bc/wall_model_bc.hpp"
#include "bc/symmetry.hpp"
#include "bc/zero_dirichlet.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "fluid/fluid_pnpn.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "user_intf.hpp"

namespace vork {

namespace {

// A keyword the other factory handles returns quietly; anything else is not a condition.
void known_or_type_error(const json_file& json, const std::string& type) {
  // Both sides are trimmed because the table pads its keywords. "outflow" in the velocity factory
  // equals its padded entry and returns, so no velocity condition is made; "outflw" matches
  // nothing and reaches the error.
  const std::string_view kw = trim_trailing(type);
  for (const std::string_view known : fluid_pnpn_known_bcs)
    if (trim_trailing(known) == kw) return;
  vork_type_error("fluid_pnpn boundary conditions", type,
                  std::vector<std::string>(fluid_pnpn_known_bcs.begin(),
                                           fluid_pnpn_known_bcs.end()),
                  json_key_path(json, "type"));
}

// The common part of both factories: zones, init, marks, name, finalize, facet claims
// (claim 0: none).
void build(bc_t& bc, fluid_pnpn_t& scheme, json_file& json, coef_t& coef,
           std::string_view prefix, int16_t claim) {
  const std::vector<int32_t> zones = fluid_bc_configure(bc, json, coef, prefix);
  // The condition is already marked and finalized here. Claim 0 only leaves the facets at -z, open
  // to the pressure condition of the same entry.
  if (claim == 0) return;
  mesh_t& msh = *scheme.mesh;
  const int32_t nfcs = msh.nfcs();
  for (const int32_t z : zones) {
    for (int32_t e = 0; e < msh.nelv; ++e) {
      for (int32_t f = 0; f < nfcs; ++f) {
        int16_t& t = msh.facet_type[f + nfcs * e];
        // For zone 3 a velocity claim turns -3 into 2; a later pressure claim on zone 3 compares 2
        // with -3 and leaves the facet alone. The claim codes must stay positive, or they could be
        // taken for an open zone.
        if (t == -z) t = claim;
      }
    }
  }
}

}  // namespace

std::vector<int32_t> fluid_bc_configure(bc_t& bc, json_file& json, coef_t& coef,
                                        std::string_view prefix) {
  std::vector<int32_t> zones;
  json_get_or_lookup_integer_array(json, "zone_indices", zones);
  // Has to pass before the list is used: z - 1 indexes labeled_zones, and zones[0] goes into the
  // default name.
  fluid_pnpn_check_zone_indices(zones);
  bc.init(coef, json);
  for (const int32_t z : zones) bc.mark_zone(coef.msh->labeled_zones[z - 1]);
  std::string name;
  // Zones 4 and 7 with the prefix "velocity_bc_" give the default name "velocity_bc_4".
  json_get_or_default_string(json, "name", name, std::string(prefix) + std::to_string(zones[0]));
  bc.name = name;
  bc.zone_indices = zones;
  // Collective, so a rank that marked no facets must get here too.
  bc.finalize();
  return zones;
}

void fluid_pnpn_check_zone_indices(const std::vector<int32_t>& zones,
                                   std::optional<int32_t> entry) {
  const std::string where = entry ? "fluid boundary condition " + std::to_string(*entry)
                                  : std::string("a fluid boundary condition");
  if (zones.empty()) {
    std::string msg = "The zone_indices of " + where + " are empty";
    vork_error(msg);
  }
  for (const int32_t z : zones) {
    if (z < 1 || z > NUM_LABELED_ZONES)
      vork_error("Zone index " + std::to_string(z) + " in " + where + " must be in 1 to " +
                 std::to_string(NUM_LABELED_ZONES));
  }
}

void velocity_bc_factory(std::unique_ptr<bc_t>& object, fluid_pnpn_t& scheme, json_file& json,
                         coef_t& coef, user_t& user) {
  std::string type;
  json_get_string(json, "type", type);
  const std::string_view kw = trim_trailing(type);
  std::unique_ptr<bc_t> bc;
  int16_t claim = FLUID_PNPN_VELOCITY_CLAIM;
  if (kw == "symmetry") {
    bc = std::make_unique<symmetry_t>();
  } else if (kw == "velocity_value") {
    bc = std::make_unique<inflow_t>();
  } else if (kw == "no_slip") {
    bc = std::make_unique<no_slip_t>();
  } else if (kw == "normal_outflow" || kw == "normal_outflow+dong") {
    // The pressure condition claims these facets.
    bc = std::make_unique<non_normal_t>();
    claim = 0;
  } else if (kw == "normal_outflow+user") {
    // Keeps the velocity claim: with the velocity entries built first, these facets carry 2 and
    // the pressure condition of the entry finds no -z left to claim.
    bc = std::make_unique<non_normal_t>();
  } else if (kw == "shear_stress") {
    bc = std::make_unique<shear_stress_t>();
  } else if (kw == "user_velocity") {
    auto fd = std::make_unique<field_dirichlet_vector_t>();
    fd->update = field_dirichlet_user_update(user);
    bc = std::move(fd);
  } else if (kw == "blasius_profile") {
    bc = std::make_unique<blasius_t>();
  } else if (kw == "wall_model") {
    // The model finds the flow's material properties under this name. The condition sets it;
    // a value given in the case can only be that name, anything else would be overwritten.
    if (const json_file* given = json_find(json, "scheme_name");
        given != nullptr && !(given->is_string() && trim_trailing(given->get<std::string>()) ==
                                                        trim_trailing(scheme.name)))
      json_stop_bad_value(json, "scheme_name", *given,
                          "\"" + std::string(trim_trailing(scheme.name)) +
                              "\", the name of the fluid scheme, which the condition sets "
                              "when it is left out");
    // A given name that differs only in trailing blanks passes the test above and is replaced by
    // the scheme's own spelling.
    json["scheme_name"] = scheme.name;
    bc = std::make_unique<wall_model_bc_t>();
  } else if (kw == "overset_interface") {
    auto ov = std::make_unique<overset_interface_vector_t>();
    ov->morph = overset_morph_from_user(user.morph_overset_interface);
    bc = std::move(ov);
  } else {
    known_or_type_error(json, type);
    return;
  }
  build(*bc, scheme, json, coef, "velocity_bc_", claim);
  // The slot is filled only once the condition is configured and its facets are claimed, so the
  // caller gets a finished object.
  object = std::move(bc);
}

void pressure_bc_factory(std::unique_ptr<bc_t>& object, fluid_pnpn_t& scheme, json_file& json,
                         coef_t& coef, user_t& user) {
  // Emptied before the keyword is looked at, so an entry without a pressure condition returns a
  // null slot, not the condition of an earlier call.
  if (object) {
    object->free();
    object.reset();
  }
  std::string type;
  json_get_string(json, "type", type);
  const std::string_view kw = trim_trailing(type);
  std::unique_ptr<bc_t> bc;
  if (kw == "outflow" || kw == "normal_outflow") {
    bc = std::make_unique<zero_dirichlet_t>();
  } else if (kw == "outflow+user" || kw == "normal_outflow+user" || kw == "user_pressure") {
    auto fd = std::make_unique<field_dirichlet_t>();
    fd->update = field_dirichlet_user_update(user);
    json["field_name"] = scheme.p->name();
    bc = std::move(fd);
  } else if (kw == "outflow+dong" || kw == "normal_outflow+dong") {
    bc = std::make_unique<dong_outflow_t>();
  } else if (kw == "overset_interface") {
    bool couple = false;
    json_get_or_default_logical(json, "couple_pressure", couple, false);
    // Without coupling the interface acts on the velocity alone: the slot stays empty and no facet
    // is claimed for pressure.
    if (!couple) return;
    json["field_name"] = scheme.p->name();
    auto ov = std::make_unique<overset_interface_t>();
    ov->morph = overset_morph_from_user(user.morph_overset_interface);
    bc = std::move(ov);
  } else {
    known_or_type_error(json, type);
    return;
  }
  // On a "normal_outflow" zone 5 the facets still hold -5, because the velocity side claimed
  // nothing, and become 1 here.
  build(*bc, scheme, json, coef, "pressure_bc_", FLUID_PNPN_PRESSURE_CLAIM);
  object = std::move(bc);
}

}  // namespace vork
