#pragma once
// Redistribution of a hexahedral mesh after repartitioning: every element moves with its
// vertices, its labeled and periodic zone facets and its curve data to the rank an owner array
// names, and the mesh is rebuilt and finalized there.
//
// Elements keep their global ids; offset_el and glb_nelv follow the new counts, so afterwards
// an element's global id is in general not offset_el + local index + 1. The new local order is
// the elements this rank kept (in their old order), then those received from rank r - 1, r - 2,
// ... (ring stages 1, 2, ...), each batch in the sender's old order.
#include <cstdint>
#include <vector>

#include "io/format/vmsh.hpp"

namespace vork {

class mesh_t;

/// Moves local element e of `msh` to rank parts[e] and rebuilds the finalized mesh. `msh`
/// must be a complete three-dimensional mesh; `parts` holds one rank 0 .. pe_size-1 per local
/// element. Collective over vork_comm: every rank calls it with its own owner array.
void redist_mesh(mesh_t& msh, const std::vector<int32_t>& parts);

/// The rebuild half of redist_mesh: initialises `msh` (dimension `gdim`) with the element
/// records this rank holds, in stack order, confirms periodic partners held by other ranks,
/// marks the zones and curves and finalizes; the stacks are released. Records are as in the
/// vmsh file: facet numbers from 1, zone kind 5 periodic (partner as a global element id),
/// kind 7 labeled (label in p_f). Collective.
void redist_rebuild_mesh(mesh_t& msh, int32_t gdim, stack_nh_t& hex, stack_nz_t& zone,
                         stack_nc_t& curve);

/// What the last redist_mesh of this process did, for tests: the paired send-receives of
/// the record stages and of the partner requests, the record receive buffers allocated, and
/// the all-reduces.
struct redist_counts_t {
  int32_t record_sendrecvs = 0;
  int32_t partner_sendrecvs = 0;
  int32_t record_recv_buffers = 0;
  int32_t allreduces = 0;
};
const redist_counts_t& redist_last_counts();

}  // namespace vork
