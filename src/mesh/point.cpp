/*
 * Fills points from coordinates, compares them through dabscmp and does small vector algebra,
 * where each operation that yields a point builds a new one without an id.
 */
#include "mesh/point.hpp"

#include <cmath>

#include "math/math.hpp"

namespace vork {

void point_t::init_xyz(double x1, double x2, double x3, std::optional<int32_t> id) {
  // A repeated call without an id resets an earlier id to -1, whereas assign keeps it.
  set_id(id.value_or(-1));
  x = {x1, x2, x3};
}

void point_t::init_array(const double* xyz, std::optional<int32_t> id) {
  init_xyz(xyz[0], xyz[1], xyz[2], id);
}

void point_t::assign(const double* xyz) { x = {xyz[0], xyz[1], xyz[2]}; }

double point_t::dist(const point_t& q) const {
  const double dx = x[0] - q.x[0];
  const double dy = x[1] - q.x[1];
  const double dz = x[2] - q.x[2];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

point_t point_t::add(const point_t& q) const {
  return point_t(x[0] + q.x[0], x[1] + q.x[1], x[2] + q.x[2]);
}

point_t point_t::sub(const point_t& q) const {
  return point_t(x[0] - q.x[0], x[1] - q.x[1], x[2] - q.x[2]);
}

point_t point_t::scalar_mult(double a) const { return point_t(x[0] * a, x[1] * a, x[2] * a); }

point_t point_t::mat_mult(const double* m) const {
  point_t r;
  for (int i = 0; i < 3; ++i) {
    double s = 0.0;
    // Row i of m lies at stride 3: for i = 1 the sum is m[1]*x[0] + m[4]*x[1] + m[7]*x[2].
    for (int j = 0; j < 3; ++j) s += m[i + 3 * j] * x[j];
    r.x[i] = s;
  }
  return r;
}

bool point_t::eq(const point_t& q) const {
  return dabscmp(x[0], q.x[0]) && dabscmp(x[1], q.x[1]) && dabscmp(x[2], q.x[2]);
}

bool point_t::lt(const point_t& q) const {
  if (x[0] < q.x[0]) return true;
  // Only an x within the tolerance of q's lets y decide. (1, 5, 0) against (1, 2, 9) gets past x
  // and ends at y with false, so z is not read.
  if (!dabscmp(x[0], q.x[0])) return false;
  if (x[1] < q.x[1]) return true;
  if (!dabscmp(x[1], q.x[1])) return false;
  return x[2] < q.x[2];
}

}  // namespace vork
