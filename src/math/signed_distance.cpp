/*
 * Computes, for one point, a distance to a set of triangles and a weight whose sign picks the side
 * of the surface. The single-triangle kernel projects the point onto the triangle's plane and
 * moves it to an edge when it falls outside. The tree search and the exhaustive loop feed the
 * kernel's results to one shared tie rule, and both clamp the magnitude and attach the sign last.
 * The field routine builds the tree once, then searches it per grid point with one reused stack.
 */
#include "math/signed_distance.hpp"

#include <algorithm>
#include <cmath>

#include "common/rng.hpp"
#include "math/math.hpp"
#include "sem/dofmap.hpp"

namespace vork {

namespace {

// Used at two scales: against a doubled area, in squared mesh units, and against the dimensionless
// area fractions of the edge tests.
constexpr double geometric_tolerance = 1e-10;
constexpr double tie_tolerance = 1e-6;
constexpr double largest = std::numeric_limits<double>::max();

using vec3 = std::array<double, 3>;

vec3 sub(const vec3& a, const vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const vec3& a, const vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec3 cross(const vec3& a, const vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const vec3& a) { return std::sqrt(dot(a, a)); }

// Unsigned distance, plane distance h; false for a degenerate triangle.
bool triangle_distance(const tri_t& t, const vec3& p, double& distance, double& h) {
  const vec3& a = t.point(0)->x;
  const vec3& b = t.point(1)->x;
  const vec3& c = t.point(2)->x;
  const vec3 n = cross(sub(b, a), sub(c, a));
  const double area2 = norm(n);
  // Leaves distance and h unset, so callers must supply their own values on false. Passing this
  // test also rules out zero-length edges, which keeps the division by dot(se, se) below defined.
  if (area2 < geometric_tolerance) return false;
  const vec3 u{n[0] / area2, n[1] / area2, n[2] / area2};
  h = dot(u, sub(p, a));
  vec3 q{p[0] - h * u[0], p[1] - h * u[1], p[2] - h * u[2]};

  // Each g is the signed area of the triangle formed by one edge and q, as a fraction of the
  // whole; it turns negative when q lies beyond that edge. For a = (0,0,0), b = (1,0,0), c =
  // (0,1,0) and p = (0.25,-1,2), h is 2, q is (0.25,-1,0) and g_ab is -1. Edge ab is then chosen,
  // t_edge is 0.25, q moves to (0.25,0,0) and the distance is sqrt(5).
  const double g_ab = dot(u, cross(sub(b, a), sub(q, a))) / area2;
  const double g_bc = dot(u, cross(sub(c, b), sub(q, b))) / area2;
  const double g_ca = dot(u, cross(sub(a, c), sub(q, c))) / area2;
  const vec3* s = nullptr;
  const vec3* e = nullptr;
  if (g_ab <= geometric_tolerance) {
    s = &a, e = &b;
  } else if (g_bc <= geometric_tolerance) {
    s = &b, e = &c;
  } else if (g_ca <= geometric_tolerance) {
    s = &c, e = &a;
  }
  if (s != nullptr) {  // only the first edge that holds is clamped
    const vec3 se = sub(*e, *s);
    const double t_edge = std::clamp(dot(se, sub(p, *s)) / dot(se, se), 0.0, 1.0);
    q = {(*s)[0] + t_edge * se[0], (*s)[1] + t_edge * se[1], (*s)[2] + t_edge * se[2]};
  }
  distance = norm(sub(q, p));
  return true;
}

const tri_t& as_triangle(const element_t& element) {
  const auto* t = dynamic_cast<const tri_t*>(&element);
  if (t == nullptr) vork_error("Error: Element type not supported.");
  return *t;
}

// The tie rule shared by the tree and the exhaustive search: candidates within the relative
// tolerance of the best add their weights, a nearer one replaces it.
void take_candidate(double d, double w, double& best, double& weight) {
  // The difference is relative to best: with best = 2, a d of 2.000001 differs by 5e-7 and adds
  // its weight, while 1.5 differs by 0.25 and replaces the weight. The old best must be compared
  // before the minimum below updates it.
  if (std::abs(d - best) / best < tie_tolerance) {
    weight += w;
  } else if (d < best) {
    weight = w;
  }
  best = std::min(d, best);
}

aabb_t cube_around(const vec3& p, double half) {
  aabb_t cube;
  cube.init({p[0] - half, p[1] - half, p[2] - half}, {p[0] + half, p[1] + half, p[2] + half});
  return cube;
}

}  // namespace

void tri_point_distance(const tri_t& triangle, const vec3& p, double& distance, double& weight) {
  double h = 0.0;
  if (!triangle_distance(triangle, p, distance, h)) {
    distance = largest;
    weight = 0.0;
    return;
  }
  // The ratio is +1 or -1 when p projects inside the triangle and shrinks towards 0 as p nears the
  // plane outside it. Among equally near triangles, the one facing p most directly therefore has
  // the strongest vote on the sign.
  weight = h / distance;
}

void tri_point_distance(const tri_t& triangle, const vec3& p, double& distance) {
  double h = 0.0;
  if (!triangle_distance(triangle, p, distance, h)) {
    distance = largest;
    return;
  }
  distance = std::copysign(distance, h);
}

void element_distance(const element_t& element, const vec3& p, double& distance) {
  tri_point_distance(as_triangle(element), p, distance);
}

void element_distance(const element_t& element, const vec3& p, double& distance,
                      double& weight) {
  tri_point_distance(as_triangle(element), p, distance, weight);
}

double tri_mesh_aabb_tree(const aabb_tree_t& tree, const tri_t* triangles, int32_t m,
                          const vec3& p, double max_distance, stack_i4_t& work) {
  aabb_t cube = cube_around(p, max_distance);
  const int32_t root = tree.get_root_index();
  // The root index must be tested before the node is read, because -1 marks an empty tree.
  if (root == -1 || m < 1) return max_distance;  // nothing is within reach
  if (!tree.node(root).box.overlaps(cube)) return max_distance;

  // The minimum keeps the index valid should the product round up to m. With m = 5 and a draw of
  // 0.5, k is 2.
  const auto k = std::min(m - 1, static_cast<int32_t>(std::floor(m * rng.uniform01())));
  double best = 0.0;
  double weight = 0.0;
  element_distance(triangles[k], p, best, weight);
  // The added diameter loosens the bound beyond triangle k's own distance, so the estimate does
  // not prune that triangle and the search finds the minimum itself. A distance of 2 and a
  // diameter of 0.5 start the search at 2.5.
  best += triangles[k].diameter();

  cube = cube_around(p, best);
  work.clear();
  work.push(root);
  while (!work.is_empty()) {
    const int32_t i = work.pop();
    if (i == -1) continue;
    const aabb_node_t& node = tree.node(i);
    if (node.is_leaf()) {
      // best may have shrunk since this leaf was pushed, so the leaf is tested again before its
      // triangle is evaluated.
      if (node.min_distance(p) > best) continue;
      double d = 0.0;
      double w = 0.0;
      element_distance(triangles[node.object_index], p, d, w);
      take_candidate(d, w, best, weight);
      // Since best never grows, a cube left unchanged is merely too large: skipping the update
      // costs extra visits but loses no candidate.
      if (best > node.box.get_diameter()) cube = cube_around(p, best);
    } else {
      const int32_t l = node.left_index;
      if (l != -1 && tree.node(l).box.overlaps(cube)) work.push(l);
      const int32_t r = node.right_index;
      if (r != -1 && tree.node(r).box.overlaps(cube)) work.push(r);
    }
  }
  // The clamp acts on the magnitude and the summed weight gives just the sign: best = 3,
  // max_distance = 2 and weight = -0.7 return -2.
  return std::copysign(std::min(best, max_distance), weight);
}

double tri_mesh_aabb_tree(const aabb_tree_t& tree, const tri_t* triangles, int32_t m,
                          const vec3& p, double max_distance) {
  stack_i4_t work;
  work.init(2 * m);
  return tri_mesh_aabb_tree(tree, triangles, m, p, max_distance, work);
}

double tri_mesh_brute_force(const tri_mesh_t& mesh, const vec3& p, double max_distance) {
  double best = largest;
  double weight = 0.0;
  for (int32_t t = 0; t < mesh.nelv(); ++t) {
    double d = 0.0;
    double w = 0.0;
    element_distance(mesh.el(t), p, d, w);
    take_candidate(d, w, best, weight);
  }
  return std::copysign(std::min(best, max_distance), weight);
}

void signed_distance_field_tri_mesh(field_t& field, const tri_mesh_t& mesh,
                                    double max_distance) {
  rzero(field.x(), field.size());
  const dofmap_t& dm = *field.dof();
  const int32_t n = dm.size();
  const int32_t m = mesh.nelv();
  // This return must come before mesh.el(0) is taken below, as an empty mesh has no first element.
  if (m == 0) {  // nothing is within reach of an empty surface
    for (int32_t i = 0; i < n; ++i) field.x()[i] = max_distance;
    return;
  }

  aabb_tree_t tree;
  tree.init(m);
  tree.build_tree(&mesh.el(0), m);
  if (tree.get_size() != m) {
    vork_error("signed_distance_field_tri_mesh: Error building the search tree.");
  }
  stack_i4_t work;
  work.init(2 * m);
  for (int32_t i = 0; i < n; ++i) {
    const vec3 p{dm.x[static_cast<std::size_t>(i)], dm.y[static_cast<std::size_t>(i)],
                 dm.z[static_cast<std::size_t>(i)]};
    field.x()[i] = tri_mesh_aabb_tree(tree, &mesh.el(0), m, p, max_distance, work);
  }
}

}  // namespace vork
