#pragma once
// Signed distance from the points of a field's grid to a triangulated surface: a depth-first
// search of a bounding-volume tree over the triangles, pruned by boxes. Positive on the side
// into which the triangles' normals (b - a) x (c - a) point, negative on the other; where
// several triangles are equally near, their weights vote on the sign. Local to each rank.
#include <array>
#include <limits>
#include <optional>
#include <type_traits>

#include "adt/stack.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "mesh/aabb_tree.hpp"
#include "mesh/tri.hpp"
#include "mesh/tri_mesh.hpp"

namespace vork {

/// Fills `field` with the signed distances of its grid points to the triangle mesh, clamped
/// in magnitude to `max_distance` (default: the largest double). Every point of a surface
/// without triangles gets +max_distance.
void signed_distance_field_tri_mesh(field_t& field, const tri_mesh_t& mesh, double max_distance);

/// signed_distance_field_tri_mesh for a tri_mesh_t; any other object stops with
/// "signed_distance_field: Object type not supported." and leaves the field unchanged.
template <class T>
void signed_distance_field(field_t& field, const T& object,
                           std::optional<double> max_distance = std::nullopt) {
  if constexpr (std::is_same_v<std::remove_cvref_t<T>, tri_mesh_t>) {
    signed_distance_field_tri_mesh(field, object,
                                   max_distance.value_or(std::numeric_limits<double>::max()));
  } else {
    vork_error("signed_distance_field: Object type not supported.");
  }
}

/// The signed distance of p to the m triangles of `triangles`, searched in `tree` (built over
/// them, object index = position). The first estimate draws from the process-wide generator;
/// the magnitude does not depend on the draw. A point whose cube of half-width max_distance
/// misses the surface's box gets +max_distance. `work` is the caller's node stack (cleared
/// here), so that a loop over many points allocates it once; without it a stack of its own.
double tri_mesh_aabb_tree(const aabb_tree_t& tree, const tri_t* triangles, int32_t m,
                          const std::array<double, 3>& p, double max_distance, stack_i4_t& work);
double tri_mesh_aabb_tree(const aabb_tree_t& tree, const tri_t* triangles, int32_t m,
                          const std::array<double, 3>& p, double max_distance);

/// The same query by visiting every triangle of the mesh in order, without a tree.
double tri_mesh_brute_force(const tri_mesh_t& mesh, const std::array<double, 3>& p,
                            double max_distance);

/// Distance (and sign weight) of p to an element; only triangles are handled, any other
/// element stops with "Error: Element type not supported.".
void element_distance(const element_t& element, const std::array<double, 3>& p,
                      double& distance);
void element_distance(const element_t& element, const std::array<double, 3>& p,
                      double& distance, double& weight);

/// Distance of p to the triangle, carrying the sign of the plane distance h.
void tri_point_distance(const tri_t& triangle, const std::array<double, 3>& p, double& distance);
/// Unsigned distance of p to the triangle and the weight h / distance. A degenerate triangle
/// (doubled area below 1e-10) gives the largest double and weight 0.
void tri_point_distance(const tri_t& triangle, const std::array<double, 3>& p, double& distance,
                        double& weight);

}  // namespace vork
