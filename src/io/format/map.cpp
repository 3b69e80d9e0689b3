/*
 * Sizes and releases the map arrays; both init forms end in zero-filled arrays that a reader can
 * fill by index.
 */
#include "io/format/map.hpp"

#include "mesh/mesh.hpp"

namespace vork {

void map_t::init(int32_t n_el, int32_t n_lv) {
  free();
  nel = n_el;
  nlv = n_lv;
  file_nel = 0;
  file_nids = 0;
  imap.assign(static_cast<std::size_t>(nel), 0);
  vertex.assign(static_cast<std::size_t>(nel) * static_cast<std::size_t>(nlv), 0);
}

void map_t::init(const mesh_t& msh) { init(msh.nelv, msh.npts); }

// Clearing alone would keep the capacity; the counts stay unchanged.
void map_t::free() {
  imap.clear();
  imap.shrink_to_fit();
  vertex.clear();
  vertex.shrink_to_fit();
}

}  // namespace vork
