#pragma once
// Native binary mesh files (vmsh): a header (element count, dimension), one record per element
// with its vertices, the labeled and periodic facet zones and the curve data. All ranks of
// vork_comm read and write one file together with collective MPI-IO; a file written on any
// number of ranks reads on any number.
//
// Every MPI-IO result is checked and failures are agreed across the ranks, so a damaged or
// unreadable file stops every rank with the same message and no rank waits in a collective.
#include <cstdint>
#include <memory>
#include <optional>

#include "adt/tuple.hpp"
#include "io/generic_file.hpp"

namespace vork {

class vmsh_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<vmsh_file_t>(*this);
  }
  /// Replaces the content of the mesh_t `data` by this rank's block of the file's elements
  /// with their zones and curves, and finalizes it. A 2-D file becomes a slab of hexahedra
  /// one element (1.0) thick. Collective over vork_comm.
  void read(data_ref_t data) override;
  /// Writes the mesh_t `data`; `t` is ignored. The mesh keeps its joined periodic ids.
  /// Collective over vork_comm.
  void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
};

/// Corner ids, in facet-table order, of side facet f (from 0) of the slab hexahedron made
/// from a quadrilateral whose edge facet f has the ids a and b; upper ids are id + 8*G.
tuple4_i4_t vmsh_file_extrude_periodic_ids(int32_t f, int32_t a, int32_t b, int32_t G);

/// Largest number of hexahedron records one collective call moves (8,000,000); every rank
/// makes the same number of calls. Tests lower it to exercise several calls.
int32_t vmsh_file_hex_chunk();
void vmsh_file_set_hex_chunk(int32_t n);

}  // namespace vork
