/*
 * Tests a point against three independent coordinate intervals and fills those intervals from the
 * zone's JSON object. init reads and checks the values first, then hands them to init_common,
 * which resets the base state before it stores the bounds. criterion reads nothing but the six
 * bounds, so they must be set before point_zone_t::map scans a dofmap.
 */
#include "mesh/point_zones/box_point_zone.hpp"

#include <string>
#include <vector>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"

namespace vork {

namespace {
bool axis_passes(double c, double lo, double hi) {
  // The strict test fails at both ends, so dabscmp lets them back in. With lo = 0 and hi = 1, c =
  // 1 passes by the last term and c = 1.1 fails all three.
  return (lo < c && c < hi) || dabscmp(c, lo) || dabscmp(c, hi);
}
}  // namespace

bool box_point_zone_t::criterion(double x, double y, double z, int32_t, int32_t, int32_t,
                                 int32_t) const {
  return axis_passes(x, xmin, xmax) && axis_passes(y, ymin, ymax) && axis_passes(z, zmin, zmax);
}

void box_point_zone_t::init(json_file& json, std::optional<int32_t> size) {
  std::vector<double> xb, yb, zb;
  json_get_or_lookup_double_array(json, "x_bounds", xb);
  json_get_or_lookup_double_array(json, "y_bounds", yb);
  json_get_or_lookup_double_array(json, "z_bounds", zb);
  std::string zone_name;
  json_get_string(json, "name", zone_name);
  bool inv = false, full = false;
  point_zone_read_flags(json, inv, full);
  // A short array would leave a bound unset.
  const std::pair<const char*, const std::vector<double>*> bounds[] = {
      {"x_bounds", &xb}, {"y_bounds", &yb}, {"z_bounds", &zb}};
  for (const auto& [key, b] : bounds) {
    // Must come before the indexing of element 1 below; values past the second are ignored.
    if (b->size() < 2) {
      vork_error("Box point zone " + std::string(trim_trailing(zone_name)) + ": " + key +
                 " needs 2 values");
    }
  }
  init_common(size, zone_name, inv, full, xb[0], xb[1], yb[0], yb[1], zb[0], zb[1]);
}

void box_point_zone_t::init_common(std::optional<int32_t> size, std::string_view zone_name,
                                   bool inv, bool full, double x0, double x1, double y0,
                                   double y1, double z0, double z1) {
  init_base(size, zone_name, inv, full);
  xmin = x0;
  xmax = x1;
  ymin = y0;
  ymax = y1;
  zmin = z0;
  zmax = z1;
}

// The destructor calls this and the base destructor then runs free_base again, so free_base has to
// tolerate a repeat.
void box_point_zone_t::free() {
  xmin = xmax = ymin = ymax = zmin = zmax = 0.0;
  free_base();
}

}  // namespace vork
