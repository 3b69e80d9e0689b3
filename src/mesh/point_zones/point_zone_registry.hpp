#pragma once
// The point zones of a case, by name and by position (slots from 0). Built from
// "case.point_zones" on a temporary dofmap of the case's polynomial order on the case mesh,
// so a zone's positions address every field of that order on that mesh, on this rank. The
// registry owns its zones; they never move, so a reference from a lookup stays valid across
// growth until the registry is freed or initialised again.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/json_utils.hpp"
#include "mesh/point_zones/point_zone.hpp"

namespace vork {

class dofmap_t;
class mesh_t;

class point_zone_registry_t {
 public:
  point_zone_registry_t() = default;
  point_zone_registry_t(const point_zone_registry_t&) = delete;
  point_zone_registry_t& operator=(const point_zone_registry_t&) = delete;
  ~point_zone_registry_t() { free(); }

  /// Frees every zone in slot order and the slots; n and the growth step become 0.
  void free();
  /// Adds get_expansion_size() empty slots (10 when the step is below 1).
  void expand();
  int32_t get_expansion_size() const { return expansion_size_; }
  /// Builds one more zone from its own JSON object on `dof`. A name already held stops with
  /// "Field with name <name> is already registered"; "combine" is not a factory type.
  void add_point_zone_from_json(json_file& json, const dofmap_t& dof);
  /// The zone in slot i: "Field index must be > 1" below 0, "Field index exceeds number of
  /// stored point_zones" from n on.
  point_zone_t& get_point_zone_by_index(int32_t i) const;
  /// The first zone in slot order of that name (trailing blanks ignored, case-sensitive), or
  /// a stop with "Point zone <name> could not be found in the registry".
  point_zone_t& get_point_zone_by_name(std::string_view name) const;
  /// "case.point_zones defines " and the zone names, or "... defines none": for messages.
  std::string defined_names() const;
  /// get_point_zone_by_name for the name the string at `key` of `json` holds; a missing zone
  /// stops with the registry's words followed by the refusal of the key: ". Parameter <path>
  /// is "<name>", but must be the name of a point zone (case.point_zones defines ...)".
  point_zone_t& get_point_zone_named_at(const json_file& json, std::string_view key) const;
  /// The number of slots.
  int32_t get_size() const { return static_cast<int32_t>(point_zones_.size()); }
  /// Releases what was held, then builds every zone of "case.point_zones" of the case
  /// document `json` on `msh`: first the non-combined zones, then the combined ones, each
  /// group in case-file order, each entry read from a copy of its own. Needs
  /// "case.numerics.polynomial_order". Growth step `expansion_size`, 10 when absent.
  void init(const json_file& json, mesh_t& msh, std::optional<int32_t> expansion_size = std::nullopt);
  bool point_zone_exists(std::string_view name) const { return find(name) != nullptr; }
  int32_t n_point_zones() const { return n_; }

 private:
  std::vector<point_zone_wrapper_t> point_zones_;
  int32_t n_ = 0;
  int32_t expansion_size_ = 10;

  point_zone_t* find(std::string_view name) const;
  /// "pz2, c": the names of the zones built so far, or "none".
  std::string built_names() const;
  /// Stops on the zone `name` that `path`, a key of the case file, names: the registry's
  /// words, then "Parameter <path> is "<name>", but must be <rule>".
  [[noreturn]] void stop_not_found(std::string_view path, std::string_view name,
                                   std::string_view rule) const;
  /// A combined zone into `slot`, its outer sub-zones bound to zones of this registry.
  void build_combine_point_zone(point_zone_wrapper_t& slot, json_file& json,
                                const dofmap_t& dof);
};

/// The point zones of the case; built by the case set-up, never freed before exit.
extern point_zone_registry_t vork_point_zone_registry;

}  // namespace vork
