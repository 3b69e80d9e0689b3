/*
 * Collects the positions of the dofmap points that a derived zone's criterion selects and turns
 * them into a mask. map sends each position through add into scratch; finalize builds the mask
 * from scratch, empties it and closes the zone to further add calls. init_base and free_base open
 * it again by dropping both.
 */
#include "mesh/point_zones/point_zone.hpp"

#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

void point_zone_t::add(int32_t index) {
  if (finalized) vork_error("Point zone already finalized");
  scratch.push(index);
}

void point_zone_t::free_base() {
  finalized = false;
  size = 0;
  scratch.free();
  mask.free();
}

void point_zone_t::init_base(std::optional<int32_t> capacity, std::string_view zone_name,
                             bool inv, bool full) {
  free_base();
  scratch.init(capacity);
  name = point_zone_name_store(zone_name);
  invert = inv;
  full_elements = full;
}

void point_zone_t::map(const dofmap_t& dof) {
  const int32_t lx = dof.Xh->lx;
  const int32_t ly = dof.Xh->ly;
  const int32_t lz = dof.Xh->lz;
  const int32_t n = dof.size();
  int32_t i = 0;
  while (i < n) {
    const auto [j, k, l, e] = nonlinear_index(i, lx, ly, lz);
    // Comparing with invert flips the test when the flag is set.
    const bool selected = criterion(dof.x[i], dof.y[i], dof.z[i], j, k, l, e) != invert;
    if (!selected) {
      ++i;
    } else if (!full_elements) {
      add(i);
      ++i;
    } else {
      // The whole element, in increasing positions; none of its points is tested again.
      for (int32_t kk = 0; kk < lz; ++kk)
        for (int32_t jj = 0; jj < ly; ++jj)
          for (int32_t ii = 0; ii < lx; ++ii) add(linear_index(ii, jj, kk, e, lx, ly, lz));
      // Jumping to the next element keeps later selected points from adding this one again. With
      // lx = ly = lz = 4, a hit at i = 70 adds positions 64 to 127 and resumes at 128.
      i = linear_index(0, 0, 0, e + 1, lx, ly, lz);
    }
  }
}

void point_zone_t::finalize() {
  // A second pass would rebuild the mask from the emptied scratch and lose the selection.
  if (finalized) return;
  size = scratch.size();
  mask.init_from_array(scratch.data(), size);
  scratch.clear();
  finalized = true;
}

std::string point_zone_name_store(std::string_view name) {
  // The cut can itself end on a blank, for instance when character 80 is a space, hence the second
  // trim.
  return std::string(trim_trailing(trim_trailing(name).substr(0, POINT_ZONE_NAME_LEN)));
}

void point_zone_read_flags(json_file& json, bool& invert, bool& full_elements) {
  json_get_or_default_logical(json, "invert", invert, false);
  json_get_or_default_logical(json, "full_elements", full_elements, false);
}

std::vector<json_file> point_zone_children(const json_file* node) {
  std::vector<json_file> out;
  if (node == nullptr || !(node->is_array() || node->is_object())) return out;
  out.reserve(node->size());
  // As these are copies, defaults that a child's init writes do not reach the parent document.
  for (const auto& child : *node) out.push_back(child);
  return out;
}

}  // namespace vork
