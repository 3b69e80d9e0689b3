#pragma once
// Combined zone ("geometry" "combine"): the points where the AND, OR or XOR, taken left to
// right, of its sub-zones' tests holds, each test adjusted by that sub-zone's own invert.
// Inner sub-zones are defined in place and owned here; outer ones are zones of the zone
// registry, named here and bound by the registry before the scan, never owned or freed.
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/point_zones/point_zone.hpp"

namespace vork {

class combine_point_zone_t : public point_zone_t {
 public:
  ~combine_point_zone_t() override { free(); }

  /// The combined test; every sub-zone is evaluated, all slots must be bound.
  bool criterion(double x, double y, double z, int32_t j, int32_t k, int32_t l,
                 int32_t e) const override;
  /// "name", "invert", "full_elements", "subsets" (inner definitions with "geometry", built
  /// by the factory without a dofmap; outer references with "name"), "operator". No or empty
  /// "subsets" stops with "No subsets found", another operator with "Unknown operator <op>".
  void init(json_file& json, std::optional<int32_t> size = std::nullopt) override;
  /// Clears the references, frees the inner sub-zones, then free_base.
  void free() override;

  std::vector<point_zone_pointer_t> zones;          // inner sub-zones first, then outer
  std::vector<point_zone_wrapper_t> internal_zones; // owns the inner sub-zones
  std::vector<std::string> names;                   // names of the outer sub-zones
  int32_t n_zones = 0;
  int32_t n_external_zones = 0;
  int32_t n_internal_zones = 0;
  std::string op;  // "AND", "OR" or "XOR"

 private:
  enum class op_kind { and_, or_, xor_ };
  op_kind kind_ = op_kind::and_;
};

/// Makes `target` refer to `zone`.
inline void assign_point_zone(point_zone_pointer_t& target, point_zone_t& zone) {
  target.pz = &zone;
}

}  // namespace vork
