/*
 * Builds box meshes element by element from lattice arithmetic, without a mesh file. Each rank
 * takes a contiguous block of element numbers, turns each number into lattice indices and creates
 * the corner points itself. Ranks exchange no vertices here: a shared corner gets the same id and
 * coordinates wherever it is computed, and that is what ties neighbouring elements together.
 */
#include "box_mesh.hpp"

#include <cmath>

#include "comm/comm.hpp"
#include "mesh/linear_dist.hpp"

namespace vork::test {

int32_t box_point_id(int32_t i, int32_t j, int32_t k, int32_t nx, int32_t ny) {
  // With nx = 2 and ny = 1, vertex (1, 1, 1) gets 1 + 1 + 3 * (1 + 2 * 1) = 11.
  return 1 + i + (nx + 1) * (j + (ny + 1) * k);
}

point_t box_point(int32_t i, int32_t j, int32_t k, int32_t nx, int32_t ny, int32_t nz,
                  bool deformed) {
  double x = i, y = j, z = k;
  if (deformed) {
    // A bump that vanishes on the boundary, moving a vertex by at most 0.14 of an element, so
    // every element stays right-handed.
    const double pi = 3.141592653589793;
    double b = std::sin(pi * i / nx) * std::sin(pi * j / ny);
    // A 2-D box passes nz = 0, which must not be divided by.
    if (nz > 0) b *= std::sin(pi * k / nz);
    x += 0.1 * b;
    y += 0.05 * b;
    if (nz > 0) z += 0.08 * b;
  }
  return point_t(x, y, z, box_point_id(i, j, k, nx, ny));
}

void box_mesh(mesh_t& msh, int32_t nx, int32_t ny, int32_t nz, box_options opt) {
  const linear_dist_t dist(nx * ny * nz, pe_rank, pe_size, vork_comm);
  msh.init_nelv(3, dist.ip());
  for (int32_t l = 0; l < dist.ip(); ++l) {
    const int32_t g = dist.start() + l;
    // With nx = 3 and ny = 2, element g = 10 lies at ex = 1, ey = 3 % 2 = 1, ez = 10 / 6 = 1.
    const int32_t ex = g % nx, ey = (g / nx) % ny, ez = g / (nx * ny);
    point_t p[8];
    for (int v = 0; v < 8; ++v) {
      // Bits 0, 1 and 2 of v step in x, y and z, so v = 5 is the corner (ex + 1, ey, ez + 1).
      p[v] = box_point(ex + (v & 1), ey + ((v >> 1) & 1), ez + ((v >> 2) & 1), nx, ny, nz,
                       opt.deformed);
    }
    msh.add_hex(l, g + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  }
  if (opt.finalize) msh.finalize();
}

void box_mesh_2d(mesh_t& msh, int32_t nx, int32_t ny, box_options opt) {
  const linear_dist_t dist(nx * ny, pe_rank, pe_size, vork_comm);
  msh.init_nelv(2, dist.ip());
  for (int32_t l = 0; l < dist.ip(); ++l) {
    const int32_t g = dist.start() + l;
    const int32_t ex = g % nx, ey = g / nx;
    point_t p[4];
    for (int v = 0; v < 4; ++v)
      p[v] = box_point(ex + (v & 1), ey + ((v >> 1) & 1), 0, nx, ny, 0, opt.deformed);
    msh.add_quad(l, g + 1, p[0], p[1], p[2], p[3]);
  }
  if (opt.finalize) msh.finalize();
}

}  // namespace vork::test
