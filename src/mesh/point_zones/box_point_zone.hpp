#pragma once
// Box zone: the points within axis-aligned bounds, bounds included (within 2^-52).
#include "mesh/point_zones/point_zone.hpp"

namespace vork {

class box_point_zone_t : public point_zone_t {
 public:
  ~box_point_zone_t() override { free(); }

  /// Every axis passes: lo < c < hi, or c equals lo or hi within 2^-52. Bounds are not
  /// ordered: with lo above hi an axis passes only at the bounds.
  bool criterion(double x, double y, double z, int32_t j, int32_t k, int32_t l,
                 int32_t e) const override;
  /// "x_bounds", "y_bounds", "z_bounds" (real arrays or constant names, the first two values
  /// used), "name", "invert", "full_elements". A bounds array of fewer than two values stops
  /// with "Box point zone <name>: <key> needs 2 values".
  void init(json_file& json, std::optional<int32_t> size = std::nullopt) override;
  void init_common(std::optional<int32_t> size, std::string_view name, bool invert,
                   bool full_elements, double xmin, double xmax, double ymin, double ymax,
                   double zmin, double zmax);
  /// Zeroes the bounds, then free_base.
  void free() override;

  double xmin = 0.0, xmax = 0.0;
  double ymin = 0.0, ymax = 0.0;
  double zmin = 0.0, zmax = 0.0;
};

}  // namespace vork
