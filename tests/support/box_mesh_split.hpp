#pragma once
// Box meshes split over the ranks at will, for the connectivity across ranks: any list of
// elements per rank (uneven, empty, or scattered), a box periodic in x, point ids of the
// caller's choosing, and a way to run a case on the first n ranks only.
#include <cstdint>
#include <functional>
#include <vector>

#include "mesh/mesh.hpp"

namespace vork::test {

/// Runs `fn` on ranks 0 .. n-1 of vork_comm with vork_comm, pe_rank and pe_size switched to
/// a communicator of those ranks (vork_global_comm too, when it is the job of vork_comm's
/// ranks: a whole case then runs on the n ranks); the other ranks skip it. Collective over vork_comm; false
/// when vork_comm has fewer than n ranks (nothing runs).
bool on_ranks(int32_t n, const std::function<void()>& fn);

/// Lists of element numbers (lexicographic, x fastest, from 0) per rank: counts[r] consecutive
/// elements for rank r.
std::vector<std::vector<int32_t>> split_counts(const std::vector<int32_t>& counts);

/// Point id of lattice vertex (i, j, k) of an nx x ny x nz box.
using box_id_fn = std::function<int32_t(int32_t i, int32_t j, int32_t k)>;

struct box_split_options {
  bool periodic_x = false;  // vertices at x = nx take the ids of those at x = 0
  box_id_fn id;             // point ids; default the lattice numbering of box_point_id
  bool finalize = true;
  /// Called with the global element number and its vertices (3-D: eight) before the element
  /// is added: may reorder them, move them or change their ids.
  std::function<void(int32_t g, point_t* p)> adjust;
};

/// This rank's share of an nx x ny x nz box of hexahedra (nz = 0: nx x ny quadrilaterals):
/// elements[pe_rank] in the given order, local element l with global id offset_el + l + 1.
/// Collective over vork_comm; ranks beyond the lists hold no elements.
void box_mesh_split(mesh_t& msh, int32_t nx, int32_t ny, int32_t nz,
                    const std::vector<std::vector<int32_t>>& elements, box_split_options opt = {});

/// Distinct edges and facets of the box (nz = 0: the facets are the quadrilaterals' edges).
int32_t box_edge_count(int32_t nx, int32_t ny, int32_t nz, bool periodic_x = false);
int32_t box_facet_count(int32_t nx, int32_t ny, int32_t nz, bool periodic_x = false);

}  // namespace vork::test
