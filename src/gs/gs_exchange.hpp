#pragma once
// The shared-point exchange set-up of gather-scatter: finds, for every shared point of this
// rank, the other ranks that hold it, and fills the communication backend's per-rank point
// lists and rank lists so that both sides of every message agree on its order.
//
// It works by rendezvous: each shared global id is announced to the rank id mod pe_size,
// which tells every holder of the id about every other holder; each holder then sorts what
// it learnt by partner rank and, within a partner, by global id. Both passes travel through
// the crystal router.
#include "math/math.hpp"  // sort_i8, the 8-byte twin of sort_i4

namespace vork {

class gs_t;

/// Collective over vork_comm, ranks without shared points included. On return, for every
/// partner p in ascending order, gs.comm->send_points[p] and recv_points[p] hold the same
/// shared point numbers in ascending order of their global ids; gs.comm->init has run with
/// two stacks of the partners in ascending order; gs.shared_id_table is released.
void gs_build_exchange_lists(gs_t& gs);

}  // namespace vork
