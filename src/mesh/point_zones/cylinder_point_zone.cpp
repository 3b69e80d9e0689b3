/*
 * Projects a point onto the line from start to end and accepts it when the projection lies between
 * the two end points and the distance to that line is within the radius. init checks the values it
 * has read before init_common resets the base state and stores them. Nothing is precomputed:
 * criterion derives the axis from start and end at each call, so a change to either takes effect
 * at once.
 */
#include "mesh/point_zones/cylinder_point_zone.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {
// Euclidean norm with the largest component factored out, so that no square overflows.
double scaled_norm(double a, double b, double c) {
  const double m = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
  // Without this return a point exactly on the axis would divide 0 by 0, and its NaN distance
  // would fail the radius test.
  if (!(m > 0.0) || std::isinf(m)) return m;  // zero, infinite or NaN as it stands
  // For (3e200, 4e200, 0) m is 4e200, the ratios are 0.75, 1 and 0, and the result is 4e200 * 1.25
  // = 5e200, although 3e200 squared overflows.
  const double sa = a / m, sb = b / m, sc = c / m;
  return m * std::sqrt(sa * sa + sb * sb + sc * sc);
}
}  // namespace

bool cylinder_point_zone_t::criterion(double x, double y, double z, int32_t, int32_t, int32_t,
                                      int32_t) const {
  const double a[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const double v[3] = {x - start[0], y - start[1], z - start[2]};
  // With start (0, 0, 0), end (0, 0, 2) and the point (1, 0, 1), t = 2 / 4 = 0.5, q = (0, 0, 1)
  // and dist = 1, so a radius of 1 includes the point.
  const double t = (a[0] * v[0] + a[1] * v[1] + a[2] * v[2]) /
                   (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double q[3] = {start[0] + t * a[0], start[1] + t * a[1], start[2] + t * a[2]};
  const double dist = scaled_norm(q[0] - x, q[1] - y, q[2] - z);
  return t >= 0.0 && t <= 1.0 && dist <= radius;
}

void cylinder_point_zone_t::init(json_file& json, std::optional<int32_t> size) {
  std::string zone_name;
  std::vector<double> s, e;
  double r = 0.0;
  json_get_string(json, "name", zone_name);
  json_get_or_lookup_double_array(json, "start", s);
  json_get_or_lookup_double_array(json, "end", e);
  json_get_or_lookup_double(json, "radius", r);
  if (s.size() != 3) vork_error("Cylinder point zone: invalid start point");
  if (e.size() != 3) vork_error("Cylinder point zone: invalid end point");
  // A radius of 0 is accepted and keeps just the points whose computed distance is 0.
  if (r < 0.0) vork_error("Cylinder point zone: invalid radius");
  bool inv = false, full = false;
  point_zone_read_flags(json, inv, full);
  init_common(size, zone_name, inv, full, {s[0], s[1], s[2]}, {e[0], e[1], e[2]}, r);
}

void cylinder_point_zone_t::init_common(std::optional<int32_t> size, std::string_view zone_name,
                                        bool inv, bool full, const std::array<double, 3>& s,
                                        const std::array<double, 3>& e, double r) {
  init_base(size, zone_name, inv, full);
  start = s;
  end = e;
  radius = r;
}

void cylinder_point_zone_t::free() {
  free_base();
  start.fill(0.0);
  end.fill(0.0);
  radius = 0.0;
}

}  // namespace vork
