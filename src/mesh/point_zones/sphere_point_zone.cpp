/*
 * Provides a spherical zone: init reads the settings from JSON and hands them to init_common,
 * which sets up the base part and then stores the centre and radius that criterion tests points
 * against.
 */
#include "mesh/point_zones/sphere_point_zone.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"

namespace vork {

bool sphere_point_zone_t::criterion(double x, double y, double z, int32_t, int32_t, int32_t,
                                    int32_t) const {
  const double dx = x - x0;
  const double dy = y - y0;
  const double dz = z - z0;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The second test keeps surface points that rounding pushes just outside: with radius 0.3 and a
  // point at distance 0.1 + 0.2, d exceeds the radius by about 5.6e-17 and still counts.
  return d < radius || dabscmp(d, radius);
}

void sphere_point_zone_t::init(json_file& json, std::optional<int32_t> size) {
  std::vector<double> center;
  double r = 0.0;
  json_get_or_lookup_double_array(json, "center", center);
  json_get_or_lookup_double(json, "radius", r);
  std::string zone_name;
  json_get_string(json, "name", zone_name);
  bool inv = false, full = false;
  point_zone_read_flags(json, inv, full);
  // Must come before the call below, which indexes the first three values.
  if (center.size() < 3) {
    vork_error("Sphere point zone " + std::string(trim_trailing(zone_name)) +
               ": center needs 3 values");
  }
  init_common(size, zone_name, inv, full, center[0], center[1], center[2], r);
}

void sphere_point_zone_t::init_common(std::optional<int32_t> size, std::string_view zone_name,
                                      bool inv, bool full, double cx, double cy, double cz,
                                      double r) {
  init_base(size, zone_name, inv, full);
  x0 = cx;
  y0 = cy;
  z0 = cz;
  radius = r;
}

void sphere_point_zone_t::free() {
  free_base();
  x0 = y0 = z0 = radius = 0.0;
}

}  // namespace vork
