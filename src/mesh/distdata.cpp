/*
 * Records which entities a rank shares and how its local facets and edges are numbered globally.
 * init empties everything and readies the stack and sets for the setters. It leaves both number
 * arrays empty, so their filler must size them before numbers are stored.
 */
#include "mesh/distdata.hpp"

#include "common/utils_error.hpp"

namespace vork {

void distdata_t::init() {
  free();
  shared_el_facet.init();
  shared_facet.init();
  shared_edge.init();
  shared_point.init();
}

void distdata_t::free() {
  shared_el_facet.free();
  shared_facet.free();
  shared_edge.free();
  shared_point.free();
  local_to_global_facet = {};
  local_to_global_edge = {};
}

void distdata_t::set_shared_point(int32_t pnt) { shared_point.add(pnt); }

void distdata_t::set_shared_edge(int32_t edge) { shared_edge.add(edge); }

void distdata_t::set_shared_facet(int32_t facet) { shared_facet.add(facet); }

void distdata_t::set_shared_el_facet(int32_t element, int32_t facet) {
  tuple_i4_t t;
  t.x[0] = element;
  t.x[1] = facet;
  shared_el_facet.push(t);
}

namespace {
void set_entry(std::vector<int32_t>& a, int32_t local, int32_t global, const char* msg) {
  // The sign is tested first, as a negative id cast to size_t becomes a huge number. With 10
  // entries, ids 0 to 9 pass.
  if (local < 0 || static_cast<size_t>(local) >= a.size()) vork_error(msg);
  a[static_cast<size_t>(local)] = global;
}
}  // namespace

void distdata_t::set_local_to_global_facet(int32_t local, int32_t global) {
  set_entry(local_to_global_facet, local, global, "Invalid local facet id");
}

void distdata_t::set_local_to_global_edge(int32_t local, int32_t global) {
  set_entry(local_to_global_edge, local, global, "Invalid local edge id");
}

}  // namespace vork
