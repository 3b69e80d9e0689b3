// Global numbering of edges and facets on one rank: every local id is its own global id.
//
// Stand-in for the numbering across ranks, which replaces this file; with more than one rank
// the ids it gives are local only.
#include "mesh/mesh.hpp"

namespace vork {

void mesh_t::number_global_edges() {
  ddata.local_to_global_edge.assign(static_cast<size_t>(meds), 0);
  for (int32_t le = 0; le < meds; ++le) ddata.set_local_to_global_edge(le, le + 1);
  glb_meds = meds;
}

void mesh_t::number_global_facets() {
  const int32_t n = gdim == 2 ? meds : mfcs;
  ddata.local_to_global_facet.assign(static_cast<size_t>(n), 0);
  for (int32_t lf = 0; lf < n; ++lf) ddata.set_local_to_global_facet(lf, lf + 1);
  glb_mfcs = n;
}

}  // namespace vork
