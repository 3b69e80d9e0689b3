/*
 * Turns a zone's JSON settings into a zone ready for use. The name under "geometry" is checked
 * first, so that an unknown one is reported with its JSON path and the accepted values; the
 * allocator then puts a new zone into the holder, and the factory runs init, map and finalize on
 * it in that order. User types sit in one global list, which registration appends to and both the
 * check and the allocator search, so a type must be registered before a zone naming it is built.
 */
#include "mesh/point_zones/point_zone_factory.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "mesh/point_zones/box_point_zone.hpp"
#include "mesh/point_zones/cylinder_point_zone.hpp"
#include "mesh/point_zones/sphere_point_zone.hpp"
#include "sem/dofmap.hpp"

namespace vork {

std::vector<allocator_entry> point_zone_registry;

void point_zone_factory(point_zone_wrapper_t& object, json_file& json, const dofmap_t* dof) {
  std::string geometry;
  json_get_string(json, "geometry", geometry);
  const std::string_view name = trim_trailing(geometry);
  const bool known =
      name == "box" || name == "sphere" || name == "cylinder" ||
      std::any_of(point_zone_registry.begin(), point_zone_registry.end(),
                  [&](const allocator_entry& a) { return a.type_name == name; });
  if (!known) {
    // A zone of case.point_zones may also combine others; a subset of one may not.
    const std::string path = json_key_path(json, "geometry");
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    const bool top = path.rfind("case.point_zones[", 0) == 0 &&
                     path.find("subsets") == std::string::npos;
    std::string rule = top ? "\"box\", \"sphere\", \"cylinder\", \"combine\""
                           : "\"box\", \"sphere\", \"cylinder\"";
    rule += point_zone_registry.empty() ? "" : ", a type registered by user code";
    // Turns the last separator into a word: the three plain names become "box", "sphere" or
    // "cylinder", and with user types present the "or" lands before "a type registered by user
    // code" instead.
    rule.replace(rule.rfind(", "), 2, " or ");
    vork_error("Unknown point zone type: " + std::string(name) + ". " +
               json_bad_value_text(json, "geometry", geometry, rule));
  }
  point_zone_allocator(object, geometry);
  if (dof != nullptr) {
    object.pz->init(json, dof->size());
    object.pz->map(*dof);
  } else {
    object.pz->init(json, 1);
  }
  object.pz->finalize();
}

void point_zone_allocator(point_zone_wrapper_t& object, std::string_view type_name) {
  if (object.pz) {
    object.pz->free();
    object.pz.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (name == "box") {
    object.pz = std::make_unique<box_point_zone_t>();
  } else if (name == "sphere") {
    object.pz = std::make_unique<sphere_point_zone_t>();
  } else if (name == "cylinder") {
    object.pz = std::make_unique<cylinder_point_zone_t>();
  } else {
    const auto it = std::find_if(point_zone_registry.begin(), point_zone_registry.end(),
                                 [&](const allocator_entry& a) { return a.type_name == name; });
    // Reached when a caller comes here directly, without the name check of point_zone_factory.
    if (it == point_zone_registry.end()) {
      vork_error("Unknown point zone type: " + std::string(name));
    }
    it->allocator(object);
    // A user allocator that leaves the holder empty would be dereferenced by the builder.
    if (!object.pz) {
      vork_error("Point zone allocator of type " + std::string(name) + " created no zone");
    }
  }
}

void register_point_zone(std::string_view type_name, point_zone_allocate_t allocator) {
  const std::string_view name = trim_trailing(type_name);
  // Names are kept and looked up with at most this many characters: a longer one could never
  // be found again.
  if (name.size() > POINT_ZONE_TYPE_LEN)
    vork_error("Point zone type name " + std::string(name) + " is longer than " +
               std::to_string(POINT_ZONE_TYPE_LEN) + " characters");
  // The allocator compares the built-in names before it searches the registry, so a user type
  // sharing one would never be reached.
  if (std::find(pointz_known_types.begin(), pointz_known_types.end(), name) !=
      pointz_known_types.end()) {
    vork_type_registration_error("point zone", name, true);
  }
  // Keeping names unique means the allocator's search, which stops at the first match, has one
  // possible answer.
  for (const allocator_entry& a : point_zone_registry) {
    if (a.type_name == name) vork_type_registration_error("point zone", name, false);
  }
  allocator_entry entry;
  entry.type_name = std::string(name);
  entry.allocator = std::move(allocator);
  point_zone_registry.push_back(std::move(entry));
}

}  // namespace vork
