#pragma once
// Builds point zones by type name: the built-in "box", "sphere" and "cylinder", and the user
// types registered in point_zone_registry (a process-wide list, appended to only). Combined
// zones are not built here: only the zone registry can bind their named sub-zones.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_utils.hpp"
#include "mesh/point_zones/point_zone.hpp"

namespace vork {

class dofmap_t;

/// User type names have at most this many characters (trailing blanks aside).
inline constexpr std::size_t POINT_ZONE_TYPE_LEN = 20;

/// Receives an empty holder and leaves a new, not yet initialised zone of its type in it.
using point_zone_allocate_t = std::function<void(point_zone_wrapper_t&)>;

struct allocator_entry {
  std::string type_name;  // at most 20 characters, no trailing blanks
  point_zone_allocate_t allocator;
};

/// The user zone types in order of registration.
extern std::vector<allocator_entry> point_zone_registry;
inline int32_t point_zone_registry_size() {
  return static_cast<int32_t>(point_zone_registry.size());
}

/// The built-in type names.
inline constexpr std::array<std::string_view, 3> pointz_known_types = {"box", "sphere",
                                                                       "cylinder"};

/// Reads "geometry" from `json`, allocates the zone into `object`, then init and, with a
/// dofmap, map it (the position list sized to the dofmap's point count) and finalize; without
/// one, init with capacity 1 and finalize: a zone of parameters only whose criterion can be
/// evaluated.
void point_zone_factory(point_zone_wrapper_t& object, json_file& json,
                        const dofmap_t* dof = nullptr);
/// Frees and releases what `object` held, then puts a new zone of `type_name` in it. Another
/// name than the built-in and registered ones stops with "Unknown point zone type: <name>".
void point_zone_allocator(point_zone_wrapper_t& object, std::string_view type_name);
/// Appends a user type. A built-in name, or one already registered, stops with the type
/// registration error of base type "point zone"; a name longer than POINT_ZONE_TYPE_LEN with
/// "Point zone type name NAME is longer than 20 characters".
void register_point_zone(std::string_view type_name, point_zone_allocate_t allocator);

}  // namespace vork
