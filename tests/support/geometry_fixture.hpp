#pragma once
// Fixtures of the geometry tests and benchmarks: a box from two corners, and closed triangle
// surfaces with outward normals (b - a) x (c - a) unless `inward`: the surface of a box and a
// sphere from a subdivided icosahedron. Header only, so that the benchmarks use the same.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "global_interpolation/aabb.hpp"
#include "mesh/tri_mesh.hpp"

namespace vork::test {

using tri3_t = std::array<std::array<double, 3>, 3>;

/// The box with corners lo and hi, initialised.
inline aabb_t box(std::array<double, 3> lo, std::array<double, 3> hi) {
  aabb_t b;
  b.init(lo, hi);
  return b;
}

/// Fills `mesh` with the triangles in order, the points numbered 1, 2, 3, ... as listed;
/// with `inward` the order of each triangle's vertices is reversed.
inline void fill_tri_mesh(tri_mesh_t& mesh, const std::vector<tri3_t>& tris, bool inward = false) {
  mesh.init(static_cast<int32_t>(tris.size()));
  for (const tri3_t& t : tris) {
    const int32_t id = mesh.mpts();
    const int b = inward ? 2 : 1, c = inward ? 1 : 2;
    mesh.add_element(point_t(t[0][0], t[0][1], t[0][2], id + 1),
                     point_t(t[b][0], t[b][1], t[b][2], id + 2),
                     point_t(t[c][0], t[c][1], t[c][2], id + 3));
  }
}

/// The surface of the box [lo, hi]: two triangles per face, faces in the order x-, x+, y-,
/// y+, z-, z+.
inline std::vector<tri3_t> box_surface(std::array<double, 3> lo, std::array<double, 3> hi) {
  std::vector<tri3_t> out;
  for (int d = 0; d < 3; ++d) {
    const int u = (d + 1) % 3, v = (d + 2) % 3;  // e_u x e_v = e_d
    for (int side = 0; side < 2; ++side) {
      auto at = [&](double a, double b) {
        std::array<double, 3> p{};
        p[d] = side == 0 ? lo[d] : hi[d];
        p[u] = a == 0 ? lo[u] : hi[u];
        p[v] = b == 0 ? lo[v] : hi[v];
        return p;
      };
      tri3_t t1{at(0, 0), at(1, 0), at(1, 1)}, t2{at(0, 0), at(1, 1), at(0, 1)};
      if (side == 0) {  // the lower face looks along -e_d
        std::swap(t1[1], t1[2]);
        std::swap(t2[1], t2[2]);
      }
      out.push_back(t1);
      out.push_back(t2);
    }
  }
  return out;
}

/// The sphere of radius r about c: an icosahedron subdivided `levels` times (20 * 4^levels
/// triangles), vertices on the sphere.
inline std::vector<tri3_t> icosphere(std::array<double, 3> c, double r, int levels) {
  using v3 = std::array<double, 3>;
  const double g = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<v3> v = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                       {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
  auto unit = [](v3 p) {
    const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return v3{p[0] / n, p[1] / n, p[2] / n};
  };
  for (auto& p : v) p = unit(p);
  std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                       {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                       {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                       {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> mid;
    auto middle = [&](int a, int b) {
      const auto key = std::minmax(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      v.push_back(unit({v[a][0] + v[b][0], v[a][1] + v[b][1], v[a][2] + v[b][2]}));
      return mid[key] = static_cast<int>(v.size()) - 1;
    };
    std::vector<std::array<int, 3>> next;
    for (const auto& t : f) {
      const int ab = middle(t[0], t[1]), bc = middle(t[1], t[2]), ca = middle(t[2], t[0]);
      next.push_back({t[0], ab, ca});
      next.push_back({t[1], bc, ab});
      next.push_back({t[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    f = std::move(next);
  }
  std::vector<tri3_t> out;
  for (auto t : f) {
    tri3_t tri;
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 3; ++i) tri[k][i] = c[i] + r * v[t[k]][i];
    }
    // Outward: the normal points away from the centre.
    double n[3], m[3];
    const auto& a = tri[0];
    const auto& b = tri[1];
    const auto& cc = tri[2];
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double e2[3] = {cc[0] - a[0], cc[1] - a[1], cc[2] - a[2]};
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    for (int i = 0; i < 3; ++i) m[i] = a[i] - c[i];
    if (n[0] * m[0] + n[1] * m[1] + n[2] * m[2] < 0) std::swap(tri[1], tri[2]);
    out.push_back(tri);
  }
  return out;
}

}  // namespace vork::test
