#pragma once
// Connectivity across ranks: the neighbour exchange shared by the shared-facet search and the
// global numbering of edges and facets, counters of the communication (a test hook), and the
// search for a vertex-id pair that names two different edges on one rank's elements.
//
// The neighbour exchange sends one list to every neighbour rank and hands each message
// received to a callback, one exchange distance at a time: for every distance d of
// neigh_order, a receive from the rank d below and a synchronous send to the rank d above,
// each only when that rank is a neighbour. The receive buffer is sized by one all-reduce of
// the list lengths (every rank takes part, also one without neighbours), so no message needs
// probing; every receive names its source.
#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/utils_error.hpp"
#include "mesh/mesh.hpp"

namespace vork {

/// What the connectivity across ranks has sent since the last reset: crystal-router
/// transfers, neighbour exchanges, and the destination of every point-to-point message.
struct mesh_conn_counters_t {
  int32_t cr_transfers = 0;
  int32_t exchanges = 0;
  std::vector<int32_t> sent_to;        // destination rank of each message, in send order
  std::vector<int32_t> received_from;  // source rank of each message, in receive order

  void reset() { *this = mesh_conn_counters_t(); }
};

extern mesh_conn_counters_t mesh_conn_counters;

/// Handles one received message: its source rank, its items and their number.
template <class T>
using neigh_recv_fn = std::function<void(int32_t src, const T* items, int32_t n)>;

/// Runs the neighbour exchange of `mesh` with send[0..n) (32- or 64-bit integers) and calls
/// `process` for every message received; recv_buff is resized to the largest list of any
/// rank. Collective over vork_comm.
template <class T>
void mesh_neigh_exchange(const mesh_t& mesh, const T* send, int32_t n, std::vector<T>& recv_buff,
                         const neigh_recv_fn<T>& process);

/// Calls fn(map, key) with the mesh's facet map and a facet key of its kind (tuple4_i4_t in
/// 3-D, tuple_i4_t in 2-D); a map that was never set up stops with "Invalid facet map".
template <class F>
void visit_facet_map(mesh_t& mesh, F&& fn) {
  std::visit(
      [&fn](auto& map) {
        using M = std::decay_t<decltype(map)>;
        if constexpr (std::is_same_v<M, facet_map_3d_t>) fn(map, tuple4_i4_t{});
        else if constexpr (std::is_same_v<M, facet_map_2d_t>) fn(map, tuple_i4_t{});
        else vork_error("Invalid facet map");
      },
      mesh.facet_map);
}

/// A vertex-id pair that names two different edges, and the shift between their ends that
/// differ (the translation of the periodic direction); ids {0, 0} when there is none.
struct mesh_edge_clash_t {
  std::array<int32_t, 2> ids{0, 0};
  std::array<double, 3> shift{0.0, 0.0, 0.0};
};
/// The smallest vertex-id pair that names two different edges (quadrilaterals: facets) among
/// the elements of `m` on this rank, by the ids its points hold now: what
/// mesh_t::check_edge_places finds once the mesh is read, for a mesh whose ids were joined
/// since its connectivity was built (a periodic direction of two element layers, as tarvek
/// makes one). Not collective.
mesh_edge_clash_t mesh_local_edge_clash(const mesh_t& m);

}  // namespace vork
