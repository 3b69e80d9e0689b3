/*
 * Builds boxes around points, elements and meshes and answers the overlap, containment and
 * ordering questions asked of them. Corners are set through init, which derives centre, diameter
 * and surface area from them; writing min or max directly would leave those cached values stale.
 * Mesh boxes grow from a default, inverted box by merging one element box after another. Padding
 * comes last, because its width depends on the finished diameter.
 */
#include "global_interpolation/aabb.hpp"

#include <algorithm>
#include <cmath>

#include "mesh/mesh.hpp"
#include "mesh/tet_mesh.hpp"
#include "mesh/tri_mesh.hpp"

namespace vork {

// Keeps the largest magnitude so far (at least 1) in scale and the sum of squares relative to it.
// For (3, 4, 0): 3 gives scale 3 and sum 1; 4 gives sum 1 + 1 * (3/4)^2 = 1.5625 and scale 4; the
// result is 4 * 1.25 = 5.
double scaled_norm3(double a, double b, double c) {
  double scale = 1.0;
  double sum = 0.0;
  for (const double v : {a, b, c}) {
    if (v == 0.0) continue;
    const double d = std::abs(v);
    if (d > scale) {
      const double r = scale / d;
      sum = 1.0 + sum * (r * r);
      scale = d;
    } else {
      const double r = d / scale;
      sum += r * r;
    }
  }
  return scale * std::sqrt(sum);
}

// The corners must be stored before the derived values, since get_diagonal and
// calculate_surface_area read the members.
void aabb_t::init(const std::array<double, 3>& lower, const std::array<double, 3>& upper) {
  initialized = true;
  min = lower;
  max = upper;
  for (int i = 0; i < 3; ++i) center[i] = (max[i] + min[i]) / 2.0;
  const std::array<double, 3> d = get_diagonal();
  diameter = scaled_norm3(d[0], d[1], d[2]);
  surface_area = calculate_surface_area();
}

std::array<double, 3> aabb_t::get_diagonal() const {
  return {max[0] - min[0], max[1] - min[1], max[2] - min[2]};
}

double aabb_t::calculate_surface_area() const {
  const double w = get_width();
  const double h = get_height();
  const double d = get_depth();
  return 2.0 * (w * d + w * h + d * h);
}

bool aabb_t::overlaps(const aabb_t& o) const {
  if (!initialized || !o.initialized) return false;
  for (int i = 0; i < 3; ++i) {
    // Written as a negated "inside" test so that a NaN comparison ends in the rejecting branch.
    // Boxes that only touch, such as [0, 1] and [1, 2], overlap.
    if (!(min[i] <= o.max[i] && max[i] >= o.min[i])) return false;
  }
  return true;
}

// A default box passed as `o` counts as contained in a box with finite corners, as an empty set
// would, because its corners are inverted.
bool aabb_t::contains_other(const aabb_t& o) const {
  for (int i = 0; i < 3; ++i) {
    if (!(min[i] <= o.min[i] && o.max[i] <= max[i])) return false;
  }
  return true;
}

bool aabb_t::contains_point(const std::array<double, 3>& p) const {
  for (int i = 0; i < 3; ++i) {
    if (!(min[i] <= p[i] && p[i] <= max[i])) return false;
  }
  return true;
}

namespace {
// The six numbers (min, max) in lexicographic order; the first that differ decide.
template <class Cmp>
bool box_order(const aabb_t& a, const aabb_t& b, Cmp cmp) {
  if (!a.initialized || !b.initialized) return false;
  const double ka[6] = {a.min[0], a.min[1], a.min[2], a.max[0], a.max[1], a.max[2]};
  const double kb[6] = {b.min[0], b.min[1], b.min[2], b.max[0], b.max[1], b.max[2]};
  for (int i = 0; i < 6; ++i) {
    if (ka[i] != kb[i]) return cmp(ka[i], kb[i]);  // a NaN differs and compares false
  }
  // Equal boxes are neither less nor greater, which a strict order requires.
  return false;
}
}  // namespace

bool aabb_t::less(const aabb_t& o) const {
  return box_order(*this, o, [](double x, double y) { return x < y; });
}

bool aabb_t::greater(const aabb_t& o) const {
  return box_order(*this, o, [](double x, double y) { return x > y; });
}

// The same distance is used on each axis, so a flat box gains thickness. Corners (0,0,0) and
// (3,4,0) have diameter 5; padding 0.1 moves each face by 0.5, giving (-0.5,-0.5,-0.5) and
// (3.5,4.5,0.5). init then refreshes the cached values.
void aabb_t::add_padding(double padding) {
  const double a = padding * diameter;
  std::array<double, 3> lo = min;
  std::array<double, 3> hi = max;
  for (int i = 0; i < 3; ++i) {
    lo[i] -= a;
    hi[i] += a;
  }
  init(lo, hi);
}

aabb_t merge_aabb(const aabb_t& a, const aabb_t& b) {
  std::array<double, 3> lo{}, hi{};
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::min(a.min[i], b.min[i]);
    hi[i] = std::max(a.max[i], b.max[i]);
  }
  aabb_t r;
  r.init(lo, hi);
  return r;
}

// Disjoint inputs give an inverted box that is still flagged initialised: [0, 1] and [2, 3] yield
// lower 2 and upper 1. Test overlaps on the inputs first when a real box is needed.
aabb_t intersection_aabb(const aabb_t& a, const aabb_t& b) {
  std::array<double, 3> lo{}, hi{};
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::max(a.min[i], b.min[i]);
    hi[i] = std::min(a.max[i], b.max[i]);
  }
  aabb_t r;
  r.init(lo, hi);
  return r;
}

namespace aabb_detail {

aabb_t of_box(const aabb_t& b) {
  aabb_t r;
  r.init(b.get_min(), b.get_max());
  return r;
}

aabb_t of_point(const point_t& p) {
  aabb_t r;
  r.init(p.x, p.x);
  return r;
}

aabb_t of_element(const element_t& e) {
  // Starting from inverted extremes lets the first vertex set both corners.
  std::array<double, 3> lo{aabb_t::huge, aabb_t::huge, aabb_t::huge};
  std::array<double, 3> hi{-aabb_t::huge, -aabb_t::huge, -aabb_t::huge};
  for (int v = 0; v < e.npts(); ++v) {
    const point_t& p = *e.point(v);
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p.x[i]);
      hi[i] = std::max(hi[i], p.x[i]);
    }
  }
  aabb_t r;
  r.init(lo, hi);
  return r;
}

// Without elements the default box comes back with initialized still false, so overlaps rejects
// it. The first merge sets the flag. The two functions below work the same way.
aabb_t of_mesh(const mesh_t& m) {
  aabb_t box;
  for (int32_t e = 0; e < m.nelv; ++e) {
    box = merge_aabb(box, of_element(*m.elements[static_cast<std::size_t>(e)].e));
  }
  return box;
}

aabb_t of_tri_mesh(const tri_mesh_t& m) {
  aabb_t box;
  for (int32_t e = 0; e < m.nelv(); ++e) box = merge_aabb(box, of_element(m.el(e)));
  return box;
}

aabb_t of_tet_mesh(const tet_mesh_t& m) {
  aabb_t box;
  for (int32_t e = 0; e < m.nelv; ++e) {
    box = merge_aabb(box, of_element(m.el[static_cast<std::size_t>(e)]));
  }
  return box;
}

aabb_t padded(aabb_t box, std::optional<double> padding) {
  if (padding.has_value()) box.add_padding(*padding);
  return box;
}

}  // namespace aabb_detail
}  // namespace vork
