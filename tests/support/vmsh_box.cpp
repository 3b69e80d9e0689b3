/*
 * Builds the shared test box, labels the facets on its six sides from each element's global
 * position, and can write the result through the file layer.
 */
#include "vmsh_box.hpp"

#include <mpi.h>

#include "box_mesh.hpp"
#include "comm/mpi_types.hpp"
#include "io/file.hpp"
#include "mpi_types_once.hpp"

namespace vork::test {

void vmsh_types_ensure() { ensure_mpi_types(); }

void vmsh_box_mesh(mesh_t& msh, int32_t nx, int32_t ny, int32_t nz, bool finalize,
                   bool deformed, int32_t unlabeled_el, int32_t unlabeled_facet) {
  // Left open here because the facets are labeled before the mesh is finalized.
  box_mesh(msh, nx, ny, nz, {.deformed = deformed, .finalize = false});
  const int32_t n[3] = {nx, ny, nz};
  for (int32_t l = 0; l < msh.nelv; ++l) {
    const int32_t g = msh.offset_el + l;
    // The global index runs fastest in x: with nx = 2 and ny = 3, g = 7 gives (1, 0, 1).
    const int32_t c[3] = {g % nx, (g / nx) % ny, g / (nx * ny)};
    // Element ids count from 1, so the default 0 matches no element, and -1 matches no facet.
    const int32_t skip = g + 1 == unlabeled_el ? unlabeled_facet : -1;
    for (int d = 0; d < 3; ++d) {
      // Direction d has facets 2d and 2d + 1, labeled one higher; a box one element wide gets both
      // on the same element.
      if (c[d] == 0 && skip != 2 * d) msh.mark_labeled_facet(2 * d, l, 2 * d + 1);
      if (c[d] == n[d] - 1 && skip != 2 * d + 1) msh.mark_labeled_facet(2 * d + 1, l, 2 * d + 2);
    }
  }
  if (finalize) msh.finalize();
}

void vmsh_box_write(const std::string& path, int32_t nx, int32_t ny, int32_t nz,
                    bool deformed) {
  vmsh_types_ensure();
  mesh_t msh;
  vmsh_box_mesh(msh, nx, ny, nz, true, deformed);
  file_t f;
  f.init(path);
  f.write(msh);
}

}  // namespace vork::test
