#include "mesh/point_zones/point_zone_registry.hpp"

#include <mpi.h>

#include <algorithm>
#include <memory>
#include <string>

#include "comm/comm.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "mesh/mesh.hpp"
#include "mesh/point_zones/box_point_zone.hpp"
#include "mesh/point_zones/combine_point_zone.hpp"
#include "mesh/point_zones/point_zone_factory.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

point_zone_registry_t vork_point_zone_registry;

namespace {
// Growth step when none usable is set (after free, or a step below 1).
constexpr int32_t default_expansion = 10;

// A box whose bounds are reversed, where a zone's settings tell: its first such axis, as the
// case file gives it ("x_bounds [2.5,0.5]"); "" otherwise.
std::string reversed_bounds(const point_zone_t& pz) {
  const auto* box = dynamic_cast<const box_point_zone_t*>(&pz);
  if (box == nullptr) return "";
  const std::pair<const char*, std::pair<double, double>> axes[] = {
      {"x_bounds", {box->xmin, box->xmax}},
      {"y_bounds", {box->ymin, box->ymax}},
      {"z_bounds", {box->zmin, box->zmax}}};
  for (const auto& [key, b] : axes)
    if (b.first > b.second)
      return std::string(key) + " " + json_file::array({b.first, b.second}).dump();
  return "";
}

// A zone that selects nothing on any rank, or a box with reversed bounds (which selects only
// points on them), is almost always a mistake in its settings (a source or an initial
// condition on it does next to nothing): said once, naming the zone.
void warn_suspicious_zones(const std::vector<point_zone_wrapper_t>& zones, int32_t n) {
  if (n == 0) return;
  std::vector<int64_t> sizes(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    sizes[static_cast<std::size_t>(i)] = zones[static_cast<std::size_t>(i)].pz->size;
  MPI_Allreduce(MPI_IN_PLACE, sizes.data(), n, MPI_INT64_T, MPI_SUM, vork_comm);
  for (int32_t i = 0; i < n; ++i) {
    const point_zone_t& pz = *zones[static_cast<std::size_t>(i)].pz;
    const int64_t size = sizes[static_cast<std::size_t>(i)];
    const std::string reversed = reversed_bounds(pz);
    const std::string zone = "Point zone " + pz.name + " of case.point_zones ";
    const std::string why = reversed.empty()
                                ? ""
                                : "its " + reversed +
                                      " are reversed (the first value must be the smaller)";
    if (size == 0)
      vork_log.warning(zone + "holds no point of the mesh" + (why.empty() ? "" : ": " + why));
    else if (!why.empty())
      vork_log.warning(zone + "holds only the " + std::to_string(size) +
                       " points on its bounds: " + why);
  }
}

// The path of the m-th sub-zone of the combined zone `json` that names another zone (a string,
// or an object holding its name), as combine_point_zone_t counts them.
std::string external_subset_path(const json_file& json, int32_t m) {
  const json_file* subsets = json_find(json, "subsets");
  std::string path = json_key_path(json, "subsets");
  int32_t i = 0, outer = 0;
  for (auto it = subsets->begin(); it != subsets->end(); ++it, ++i) {
    if (it->is_object() && it->contains("geometry")) continue;
    if (outer++ != m) continue;
    path += subsets->is_array() ? "[" + std::to_string(i) + "]" : "." + it.key();
    if (it->is_object()) path += ".name";
    break;
  }
  return path;
}

bool is_combine(json_file& entry) {
  std::string geometry;
  json_get_string(entry, "geometry", geometry);
  return trim_trailing(geometry) == "combine";
}
}  // namespace

void point_zone_registry_t::free() {
  for (int32_t i = 0; i < n_; ++i) {
    if (point_zones_[i].pz) point_zones_[i].pz->free();
  }
  std::vector<point_zone_wrapper_t>().swap(point_zones_);
  n_ = 0;
  expansion_size_ = 0;
}

void point_zone_registry_t::expand() {
  // Zones are held through pointers: moving the holders leaves every zone where it is.
  const int32_t step = expansion_size_ >= 1 ? expansion_size_ : default_expansion;
  point_zones_.resize(point_zones_.size() + static_cast<std::size_t>(step));
}

point_zone_t* point_zone_registry_t::find(std::string_view name) const {
  const std::string_view key = trim_trailing(name);
  for (int32_t i = 0; i < n_; ++i) {
    if (point_zones_[i].pz->name == key) return point_zones_[i].pz.get();
  }
  return nullptr;
}

std::string point_zone_registry_t::built_names() const {
  if (n_ == 0) return "none";
  std::string there;
  for (int32_t i = 0; i < n_; ++i) there += (i == 0 ? "" : ", ") + point_zones_[i].pz->name;
  return there;
}

std::string point_zone_registry_t::defined_names() const {
  return "case.point_zones defines " + built_names();
}

namespace {
std::string not_found_text(std::string_view name) {
  return "Point zone " + std::string(trim_trailing(name)) + " could not be found in the registry";
}
}  // namespace

void point_zone_registry_t::stop_not_found(std::string_view path, std::string_view name,
                                           std::string_view rule) const {
  vork_error(not_found_text(name) + ". Parameter " + std::string(path) + " is " +
             json_file(std::string(name)).dump() + ", but must be " + std::string(rule));
}

point_zone_t& point_zone_registry_t::get_point_zone_named_at(const json_file& json,
                                                             std::string_view key) const {
  std::string name;
  json_get_string(json, key, name);
  point_zone_t* pz = find(name);
  if (pz == nullptr)
    stop_not_found(json_key_path(json, key), name,
                   "the name of a point zone (" + defined_names() + ")");
  return *pz;
}

point_zone_t& point_zone_registry_t::get_point_zone_by_name(std::string_view name) const {
  point_zone_t* pz = find(name);
  if (pz == nullptr) vork_error(not_found_text(name));
  return *pz;
}

point_zone_t& point_zone_registry_t::get_point_zone_by_index(int32_t i) const {
  if (i < 0) vork_error("Field index must be > 1");
  if (i >= n_) vork_error("Field index exceeds number of stored point_zones");
  return *point_zones_[i].pz;
}

void point_zone_registry_t::add_point_zone_from_json(json_file& json, const dofmap_t& dof) {
  if (point_zones_.empty()) expand();
  std::string name;
  json_get_string(json, "name", name);
  if (point_zone_exists(name)) {
    vork_error("Field with name " + std::string(trim_trailing(name)) + " is already registered");
  }
  if (n_ == get_size()) expand();
  // Counted once built, so that lookups never meet a half-built slot.
  point_zone_factory(point_zones_[n_], json, &dof);
  ++n_;
}

void point_zone_registry_t::build_combine_point_zone(point_zone_wrapper_t& slot,
                                                     json_file& json, const dofmap_t& dof) {
  auto combine = std::make_unique<combine_point_zone_t>();
  combine_point_zone_t& cz = *combine;
  slot.pz = std::move(combine);
  cz.init(json, dof.size());
  for (int32_t m = 0; m < cz.n_external_zones; ++m) {
    point_zone_t* pz = find(cz.names[m]);
    if (pz == nullptr)
      stop_not_found(external_subset_path(json, m), cz.names[m],
                     "the name of a zone built before it: those that combine none, then the "
                     "combined ones in their order (built so far: " + built_names() + ")");
    assign_point_zone(cz.zones[cz.n_internal_zones + m], *pz);
  }
  cz.map(dof);
  cz.finalize();
}

void point_zone_registry_t::init(const json_file& json, mesh_t& msh,
                                 std::optional<int32_t> expansion_size) {
  int32_t order = 0;
  json_get_or_lookup_integer(json, "case.numerics.polynomial_order", order);
  const int32_t lx = order + 1;
  space_t Xh;
  Xh.init(GLL, lx, lx, msh.gdim == 2 ? 1 : lx);
  dofmap_t dof;
  dof.init(msh, Xh);

  free();
  expansion_size_ = expansion_size.value_or(default_expansion);
  n_ = 0;

  const json_file* list = json_find_object_list(json, "case.point_zones", "zones",
                                                "a zone, with its name and geometry");
  if (list != nullptr) {
    std::vector<json_file> entries = point_zone_children(list);
    point_zones_.resize(entries.size());
    // Zones are looked up by name: each name is given once.
    std::vector<std::string> seen;
    for (json_file& entry : entries) {
      std::string name;
      json_get_string(entry, "name", name);
      // A name kept cut would pass this check beside another of the same first characters.
      json_check_registry_name(entry, "name", name, {}, "a point zone's name");
      const std::string key(trim_trailing(name));
      if (std::find(seen.begin(), seen.end(), key) != seen.end())
        json_stop_bad_value(entry, "name", name,
                            "unique: an earlier zone of case.point_zones has this name");
      seen.push_back(key);
    }
    for (json_file& entry : entries) {
      if (is_combine(entry)) continue;
      const json_entry_context_t where(entry);
      point_zone_factory(point_zones_[n_], entry, &dof);
      ++n_;
    }
    // Each entry again from a fresh copy, as in the first pass.
    entries = point_zone_children(list);
    for (json_file& entry : entries) {
      if (!is_combine(entry)) continue;
      const json_entry_context_t where(entry);
      build_combine_point_zone(point_zones_[n_], entry, dof);
      ++n_;
    }
    warn_suspicious_zones(point_zones_, n_);
  }
  dof.free();
  Xh.free();
}

}  // namespace vork
