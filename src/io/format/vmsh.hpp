#pragma once
// Records of the native mesh format (vmsh). In the file each record is its fields one after
// another in declaration order, without the alignment gaps they have in memory; the MPI
// datatypes of comm/mpi_types describe them.
#include <array>
#include <cstdint>

#include "adt/stack.hpp"

namespace vork {

/// A vertex: global point id and coordinates (28 bytes in the file).
struct vmsh_vertex_t {
  int32_t v_idx = 0;
  std::array<double, 3> v_xyz{};
};

/// A hexahedron: global element id and its eight vertices (228 bytes in the file).
struct vmsh_hex_t {
  int32_t el_idx = 0;
  std::array<vmsh_vertex_t, 8> v{};
};

/// A quadrilateral: global element id and its four vertices (116 bytes in the file).
struct vmsh_quad_t {
  int32_t el_idx = 0;
  std::array<vmsh_vertex_t, 4> v{};
};

/// A zone entry (36 bytes in the file). Kind 5 is a periodic facet; kind 7 a facet of a
/// labeled zone whose label is held in `p_f`; kind 6 (after all others, the other fields 0)
/// records that the periodic-zone tool made the facets of labeled zone `p_f` periodic.
struct vmsh_zone_t {
  int32_t e = 0;                        // global element id
  int32_t f = 0;                        // facet number
  int32_t p_e = 0;                      // partner element
  int32_t p_f = 0;                      // partner facet (the label for kind 7)
  std::array<int32_t, 4> glb_pt_ids{};  // partner point ids
  int32_t type = 0;                     // entry kind
};

/// Curve data of one element (532 bytes in the file): five parameters per edge, the
/// parameters of one edge together, then the curve kind of each edge.
struct vmsh_curve_el_t {
  int32_t el_idx = 0;
  std::array<std::array<double, 5>, 12> curve_data{};
  std::array<int32_t, 12> curve_type{};
};

using stack_nh_t = stack_t<vmsh_hex_t>;
using stack_nz_t = stack_t<vmsh_zone_t>;
using stack_nc_t = stack_t<vmsh_curve_el_t>;

}  // namespace vork
