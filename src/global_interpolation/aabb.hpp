#pragma once
// Axis-aligned boxes in three dimensions with cached centre, diameter and surface area, and
// get_aabb, the box of any geometric object the search code handles. A default box is empty:
// its corners are inverted, so merging it with a box b gives b, and it overlaps nothing.
#include <array>
#include <limits>
#include <optional>
#include <type_traits>

#include "common/utils_error.hpp"
#include "mesh/element.hpp"
#include "mesh/point.hpp"

namespace vork {

class mesh_t;
class tri_mesh_t;
class tet_mesh_t;

class aabb_t {
 public:
  static constexpr double huge = std::numeric_limits<double>::max();

  bool initialized = false;
  std::array<double, 3> min{huge, huge, huge};
  std::array<double, 3> max{-huge, -huge, -huge};
  std::array<double, 3> center{0.0, 0.0, 0.0};
  double diameter = huge;
  double surface_area = 0.0;

  /// Sets the corners unchanged (nothing enforces lower <= upper) and the cached values.
  void init(const std::array<double, 3>& lower, const std::array<double, 3>& upper);

  const std::array<double, 3>& get_min() const { return min; }
  const std::array<double, 3>& get_max() const { return max; }
  const std::array<double, 3>& get_center() const { return center; }
  std::array<double, 3> get_diagonal() const;
  double get_diameter() const { return diameter; }
  double get_surface_area() const { return surface_area; }
  double get_width() const { return max[0] - min[0]; }
  double get_height() const { return max[1] - min[1]; }
  double get_depth() const { return max[2] - min[2]; }
  /// 2 (w d + w h + d h), summed in that order.
  double calculate_surface_area() const;

  /// Closed intervals on every axis, no tolerance; false when either box is not initialised
  /// or a comparison meets a NaN.
  bool overlaps(const aabb_t& other) const;
  /// Closed containment; the initialised flags are not consulted.
  bool contains_other(const aabb_t& other) const;
  bool contains_point(const std::array<double, 3>& p) const;
  /// Lexicographic order of (min, max) by strict comparison; false when either box is not
  /// initialised.
  bool less(const aabb_t& other) const;
  bool greater(const aabb_t& other) const;

  /// Moves every face out by padding * diameter (the diameter before the change).
  void add_padding(double padding);
};

/// Component-wise min of the lower and max of the upper corners; the flags are ignored.
aabb_t merge_aabb(const aabb_t& a, const aabb_t& b);
/// Component-wise max of the lower and min of the upper corners (may be inverted).
aabb_t intersection_aabb(const aabb_t& a, const aabb_t& b);

/// Euclidean norm of three components as a scaled sum of squares (no intermediate overflow).
double scaled_norm3(double a, double b, double c);

namespace aabb_detail {
aabb_t of_box(const aabb_t& b);
aabb_t of_point(const point_t& p);
aabb_t of_element(const element_t& e);
aabb_t of_mesh(const mesh_t& m);
aabb_t of_tri_mesh(const tri_mesh_t& m);
aabb_t of_tet_mesh(const tet_mesh_t& m);
aabb_t padded(aabb_t box, std::optional<double> padding);
}  // namespace aabb_detail

/// The box of a box (rebuilt from its corners), a point, an element (its vertices only), a
/// mesh (union of its local elements), a triangle or tetrahedral mesh (union of its
/// elements), enlarged by `padding` when given. Any other object stops with
/// "get_aabb: Unsupported object type".
template <class T>
aabb_t get_aabb(const T& object, std::optional<double> padding = std::nullopt) {
  using U = std::remove_cvref_t<T>;
  aabb_t box;
  if constexpr (std::is_same_v<U, aabb_t>) {
    box = aabb_detail::of_box(object);
  } else if constexpr (std::is_same_v<U, point_t>) {
    box = aabb_detail::of_point(object);
  } else if constexpr (std::is_same_v<U, mesh_t>) {
    box = aabb_detail::of_mesh(object);
  } else if constexpr (std::is_same_v<U, tri_mesh_t>) {
    box = aabb_detail::of_tri_mesh(object);
  } else if constexpr (std::is_same_v<U, tet_mesh_t>) {
    box = aabb_detail::of_tet_mesh(object);
  } else if constexpr (std::is_base_of_v<element_t, U>) {
    box = aabb_detail::of_element(object);
  } else {
    vork_error("get_aabb: Unsupported object type");
  }
  return aabb_detail::padded(box, padding);
}

}  // namespace vork
