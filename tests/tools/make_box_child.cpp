// Child program: writes an nx x ny x nz box of unit hexahedra whose six sides are labeled zones
// 1..6 as a vmsh file (the shipped example mesh is made this way).
#include <cstdlib>
#include <string>

#include "common/vork.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"
#include "mesh/hex.hpp"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const int nx = std::atoi(argv[2]), ny = std::atoi(argv[3]), nz = std::atoi(argv[4]);
  vork::vork_init();
  vork::mesh_t m;
  m.init_nelv(3, nx * ny * nz);
  auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  auto pt = [&](int i, int j, int k) {
    return vork::point_t(double(i) / nx, double(j) / ny, double(k) / nz, id(i, j, k));
  };
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int e = i + nx * (j + ny * k);
        m.add_hex(e, e + 1, pt(i, j, k), pt(i + 1, j, k), pt(i, j + 1, k), pt(i + 1, j + 1, k),
                  pt(i, j, k + 1), pt(i + 1, j, k + 1), pt(i, j + 1, k + 1), pt(i + 1, j + 1, k + 1));
        if (i == 0) m.mark_labeled_facet(0, e, 1);
        if (i == nx - 1) m.mark_labeled_facet(1, e, 2);
        if (j == 0) m.mark_labeled_facet(2, e, 3);
        if (j == ny - 1) m.mark_labeled_facet(3, e, 4);
        if (k == 0) m.mark_labeled_facet(4, e, 5);
        if (k == nz - 1) m.mark_labeled_facet(5, e, 6);
      }
  m.finalize();
  vork::file_t f;
  f.init(argv[1]);
  f.write(m);
  m.free();
  vork::vork_finalize();
  return 0;
}
