#pragma once
// Sphere zone: the points within `radius` of a centre, the surface included (within 2^-52).
#include "mesh/point_zones/point_zone.hpp"

namespace vork {

class sphere_point_zone_t : public point_zone_t {
 public:
  ~sphere_point_zone_t() override { free(); }

  /// d < radius or d equals radius within 2^-52, d the distance from the centre (squares
  /// summed x, y, z). A negative radius holds nothing.
  bool criterion(double x, double y, double z, int32_t j, int32_t k, int32_t l,
                 int32_t e) const override;
  /// "center" (real array or constant name, the first three values used), "radius" (real or
  /// constant name), "name", "invert", "full_elements". A centre of fewer than three values
  /// stops with "Sphere point zone <name>: center needs 3 values".
  void init(json_file& json, std::optional<int32_t> size = std::nullopt) override;
  void init_common(std::optional<int32_t> size, std::string_view name, bool invert,
                   bool full_elements, double x0, double y0, double z0, double radius);
  /// free_base, then zeroes the centre and radius.
  void free() override;

  double x0 = 0.0, y0 = 0.0, z0 = 0.0;
  double radius = 0.0;
};

}  // namespace vork
