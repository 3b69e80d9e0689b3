#pragma once
// Cylinder zone: a finite cylinder between the centres of its two flat end caps; end planes
// and mantle included, no tolerance.
#include <array>

#include "mesh/point_zones/point_zone.hpp"

namespace vork {

class cylinder_point_zone_t : public point_zone_t {
 public:
  ~cylinder_point_zone_t() override { free(); }

  /// 0 <= t <= 1 and dist <= radius, t the axial parameter (a.v)/(a.a) of the point's
  /// projection on the axis a = end - start and dist its distance from the axis. With start
  /// equal to end, t is NaN and nothing is inside.
  bool criterion(double x, double y, double z, int32_t j, int32_t k, int32_t l,
                 int32_t e) const override;
  /// "name", "start", "end" (real arrays or constant names of exactly 3 values), "radius"
  /// (real or constant name, not negative), "invert", "full_elements". Checked after reading,
  /// in order: "Cylinder point zone: invalid start point", "... invalid end point",
  /// "... invalid radius".
  void init(json_file& json, std::optional<int32_t> size = std::nullopt) override;
  void init_common(std::optional<int32_t> size, std::string_view name, bool invert,
                   bool full_elements, const std::array<double, 3>& start,
                   const std::array<double, 3>& end, double radius);
  /// free_base, then zeroes the end points and radius.
  void free() override;

  std::array<double, 3> start{};
  std::array<double, 3> end{};
  double radius = 0.0;
};

}  // namespace vork
