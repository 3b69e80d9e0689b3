// Global numbering of edges and facets: ids 1..T for the entities held by one rank only (rank
// after rank, within a rank in the order of the element sweep), then T+1..N for the shared
// ones, each numbered by its owner and sent to the other holders by the neighbour exchange.
#include <mpi.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <type_traits>
#include <variant>
#include <vector>

#include "adt/htable.hpp"
#include "adt/stack.hpp"
#include "adt/uset.hpp"
#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "mesh/quad.hpp"
#include "mesh/mesh_conn_dist.hpp"

namespace vork {

namespace {

// The keys of a facet or edge table by local id: local ids are handed out in the order of the
// element sweep, so walking them ascending is the table's order of first registration.
template <class Key>
std::vector<Key> keys_by_local_id(htable_t<Key, int32_t>& table, int32_t count) {
  std::vector<Key> keys(static_cast<size_t>(count));
  htable_iter_t<Key, int32_t> it;
  it.init(table);
  while (it.next()) {
    int32_t local = -1;
    it.data(local);
    if (local >= 0 && local < count) keys[static_cast<size_t>(local)] = it.key();
  }
  return keys;
}

// Exclusive prefix sum over the ranks; 0 on rank 0, where MPI defines no result.
int32_t exscan_sum(int32_t v) {
  int32_t r = 0;
  MPI_Exscan(&v, &r, 1, MPI_INT, MPI_SUM, vork_comm);
  return pe_rank == 0 ? 0 : r;
}

int32_t allreduce_sum(int32_t v) {
  int32_t r = 0;
  MPI_Allreduce(&v, &r, 1, MPI_INT, MPI_SUM, vork_comm);
  return r;
}

// True when one element of another rank holds both vertices (ids a and b).
bool held_by_another_rank(const mesh_t& m, int32_t a, int32_t b) {
  const int32_t la = m.have_point_glb_idx(a);
  const int32_t lb = m.have_point_glb_idx(b);
  if (la < 0 || lb < 0) return false;
  const stack_i4_t& na = m.point_neigh[static_cast<size_t>(la)];
  const stack_i4_t& nb = m.point_neigh[static_cast<size_t>(lb)];
  for (int32_t i = 0; i < na.size(); ++i) {
    const int32_t ea = na.data()[i];
    if (ea >= 0) continue;
    for (int32_t j = 0; j < nb.size(); ++j)
      if (nb.data()[j] == ea) return true;
  }
  return false;
}

// Where one edge lies: the vertex with the smaller id and the one with the larger.
struct edge_place {
  std::array<double, 3> lo, hi;
};

double dist2(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return (dx * dx + dy * dy) + dz * dz;
}

// Two places of one vertex-id pair are one edge when both ends coincide, or copies of it
// across a periodic boundary when both ends moved. With exactly one end in common they are two
// different edges from one vertex to two images of another: a periodic ring of two elements.
bool different_edges(const edge_place& p, const edge_place& q) {
  const double tol2 = 1e-12 * std::min(dist2(p.lo, p.hi), dist2(q.lo, q.hi));
  return (dist2(p.lo, q.lo) <= tol2) != (dist2(p.hi, q.hi) <= tol2);
}

// Notes place `q` of the edge of vertex ids a < b among its places `known`: a place that is a
// different edge of the same pair lowers `clash` to (a << 32) + b.
void note_edge_place(std::vector<edge_place>& known, int32_t a, int32_t b, const edge_place& q,
                     int64_t& clash) {
  bool seen = false;
  for (const edge_place& p : known) {
    if (different_edges(p, q)) clash = std::min(clash, (int64_t{a} << 32) + b);
    seen = seen || (dist2(p.lo, q.lo) == 0.0 && dist2(p.hi, q.hi) == 0.0);
  }
  if (!seen) known.push_back(q);
}

// Calls f(a, b, place) for every edge (quadrilaterals: facet) of the elements of `m` whose two
// vertex ids a < b differ, by the ids the points hold now.
template <class F>
void for_each_element_edge(const mesh_t& m, F&& f) {
  for (int32_t e = 0; e < m.nelv; ++e) {
    const element_t& el = *m.elements[static_cast<size_t>(e)].e;
    if (el.npts() == 0) continue;
    const bool hex = dynamic_cast<const hex_t*>(&el) != nullptr;
    if (!hex && dynamic_cast<const quad_t*>(&el) == nullptr) continue;
    for (int32_t j = 0; j < (hex ? 12 : 4); ++j) {
      const point_t* p = el.point(hex ? hex_t::edge_nodes[j][0] : quad_t::face_nodes[j][0]);
      const point_t* q = el.point(hex ? hex_t::edge_nodes[j][1] : quad_t::face_nodes[j][1]);
      if (p->id() == q->id()) continue;  // one layer: the edge joins a vertex to its image
      if (q->id() < p->id()) std::swap(p, q);
      f(p->id(), q->id(), edge_place{p->x, q->x});
    }
  }
}

// Local edge id of an edge key; absent keys stop the run.
int32_t edge_of_key(const htable_i8_t<int32_t>& key_table, int64_t key) {
  int32_t le = -1;
  if (key_table.get(key, le) != 0) vork_error("Invalid edge id");
  return le;
}

}  // namespace

void mesh_t::check_edge_places() {
  // Every place of every local edge (quadrilaterals: their facets), as the elements see it.
  std::vector<std::vector<edge_place>> places(static_cast<size_t>(meds));
  int64_t clash = INT64_MAX;  // (a << 32) + b of the first pair found at two different edges
  for_each_element_edge(*this, [&](int32_t a, int32_t b, const edge_place& q) {
    int32_t le = -1;
    if (hte.get(tuple_i4_t(a, b), le) != 0) return;
    note_edge_place(places[static_cast<size_t>(le)], a, b, q, clash);
  });

  if (pe_size > 1) {
    // The places of the edges other ranks hold too: two elements of a ring may sit apart.
    std::vector<int64_t> send;
    const std::vector<tuple_i4_t> keys = keys_by_local_id(hte, meds);
    for (int32_t le = 0; le < meds; ++le) {
      const int32_t a = keys[static_cast<size_t>(le)].x[0];
      const int32_t b = keys[static_cast<size_t>(le)].x[1];
      if (!held_by_another_rank(*this, a, b)) continue;
      for (const edge_place& p : places[static_cast<size_t>(le)]) {
        send.push_back(a);
        send.push_back(b);
        for (const auto* c : {&p.lo, &p.hi})
          for (const double v : *c) send.push_back(std::bit_cast<int64_t>(v));
      }
    }
    std::vector<int64_t> recv_buff;
    mesh_neigh_exchange<int64_t>(
        *this, send.data(), static_cast<int32_t>(send.size()), recv_buff,
        [&](int32_t, const int64_t* it, int32_t n) {
          for (int32_t k = 0; k + 8 <= n; k += 8) {
            const auto a = static_cast<int32_t>(it[k]), b = static_cast<int32_t>(it[k + 1]);
            int32_t le = -1;
            if (hte.get(tuple_i4_t(a, b), le) != 0) continue;
            edge_place q;
            for (int c = 0; c < 3; ++c) {
              q.lo[c] = std::bit_cast<double>(it[k + 2 + c]);
              q.hi[c] = std::bit_cast<double>(it[k + 5 + c]);
            }
            for (const edge_place& p : places[static_cast<size_t>(le)])
              if (different_edges(p, q)) clash = std::min(clash, (int64_t{a} << 32) + b);
          }
        });
  }

  MPI_Allreduce(MPI_IN_PLACE, &clash, 1, MPI_INT64_T, MPI_MIN, vork_comm);
  edge_clash = {0, 0};
  if (clash != INT64_MAX)
    edge_clash = {static_cast<int32_t>(clash >> 32), static_cast<int32_t>(clash & 0xffffffff)};
}

mesh_edge_clash_t mesh_local_edge_clash(const mesh_t& m) {
  std::map<std::pair<int32_t, int32_t>, std::vector<edge_place>> places;
  int64_t clash = INT64_MAX;
  for_each_element_edge(m, [&](int32_t a, int32_t b, const edge_place& q) {
    note_edge_place(places[{a, b}], a, b, q, clash);
  });
  mesh_edge_clash_t c;
  if (clash == INT64_MAX) return c;
  c.ids = {static_cast<int32_t>(clash >> 32), static_cast<int32_t>(clash & 0xffffffff)};
  // Two different places of the pair share one end: the other ends lie a shift apart.
  const std::vector<edge_place>& known = places[{c.ids[0], c.ids[1]}];
  for (const edge_place& p : known)
    for (const edge_place& q : known) {
      if (!different_edges(p, q)) continue;
      const bool lo_shared = dist2(p.lo, q.lo) <= dist2(p.hi, q.hi);
      const std::array<double, 3>& from = lo_shared ? p.hi : p.lo;
      const std::array<double, 3>& to = lo_shared ? q.hi : q.lo;
      for (std::size_t k = 0; k < 3; ++k) c.shift[k] = to[k] - from[k];
      return c;
    }
  return c;
}

void mesh_t::number_global_edges() {
  ddata.local_to_global_edge.assign(static_cast<size_t>(meds), 0);
  const int32_t cap = std::max(hte.num_entries(), 1);
  uset_i8_t shared_keys, owned_keys;
  shared_keys.init(cap);
  owned_keys.init(cap);
  stack_i8_t send;
  send.init(cap);
  stack_i4_t unshared;
  unshared.init(cap);
  htable_i8_t<int32_t> key_table;
  key_table.init(32);

  // The key a + b*M + S identifies the vertex pair (a, b), a < b, only while every point id
  // is below M: point ids come unrenumbered from the mesh source, so M is also kept above the
  // largest point id. S, the same on every rank, keeps the same value wherever 12*glb_nelv
  // already exceeds every point id.
  const int64_t M = std::max<int64_t>(int64_t{12} * glb_nelv, int64_t{glb_mpts} + 1);
  const int64_t two_meds = int64_t{2} * meds;
  int64_t S = 0;
  MPI_Allreduce(&two_meds, &S, 1, MPI_INT64_T, MPI_SUM, vork_comm);

  const std::vector<tuple_i4_t> keys = keys_by_local_id(hte, meds);
  for (int32_t le = 0; le < meds; ++le) {
    const int32_t a = keys[static_cast<size_t>(le)].x[0];
    const int32_t b = keys[static_cast<size_t>(le)].x[1];
    // An edge from a vertex to its own image (a < 0 names its axis) has both ends at b.
    if (held_by_another_rank(*this, a < 0 ? b : a, b)) {
      ddata.set_shared_edge(le);
      const int64_t key = a + b * M + S;
      key_table.set(key, le);
      shared_keys.add(key);
      owned_keys.add(key);
      send.push(key);
    } else {
      unshared.push(le);
    }
  }

  int32_t c = exscan_sum(unshared.size()) + 1;
  for (int32_t i = 0; i < unshared.size(); ++i) ddata.set_local_to_global_edge(unshared.data()[i], c++);

  // An edge that a lower rank also holds as shared is that rank's to number.
  uset_i8_t lower_owned;
  lower_owned.init(std::max(send.size(), 1));
  std::vector<int64_t> recv_buff;
  mesh_neigh_exchange<int64_t>(*this, send.data(), send.size(), recv_buff,
                               [&](int32_t src, const int64_t* it, int32_t n) {
                                 if (src >= pe_rank) return;
                                 for (int32_t j = 0; j < n; ++j) {
                                   if (!shared_keys.element(it[j])) continue;
                                   lower_owned.add(it[j]);
                                   owned_keys.remove(it[j]);
                                 }
                               });

  const int32_t T = allreduce_sum(unshared.size());
  int32_t s = exscan_sum(owned_keys.size()) + T + 1;
  send.clear();
  owned_keys.iter_init();
  while (owned_keys.iter_next()) {
    const int64_t key = owned_keys.iter_value();
    ddata.set_local_to_global_edge(edge_of_key(key_table, key), s);
    send.push(key);
    send.push(s);
    ++s;
  }
  glb_meds = s - 1;
  MPI_Allreduce(MPI_IN_PLACE, &glb_meds, 1, MPI_INT, MPI_MAX, vork_comm);

  mesh_neigh_exchange<int64_t>(*this, send.data(), send.size(), recv_buff,
                               [&](int32_t, const int64_t* it, int32_t n) {
                                 for (int32_t j = 0; j + 1 < n; j += 2) {
                                   if (!lower_owned.element(it[j])) continue;
                                   ddata.set_local_to_global_edge(edge_of_key(key_table, it[j]),
                                                                  static_cast<int32_t>(it[j + 1]));
                                 }
                               });
}

namespace {

// Facet numbering over the facet table of either dimension: htf with tuple4_i4_t keys in 3-D,
// hte with tuple_i4_t keys in 2-D (whose facets are its edges).
template <class Key, class Map>
void number_facets(mesh_t& m, htable_t<Key, int32_t>& table, int32_t count, const Map& map) {
  constexpr bool three_d = std::is_same_v<Key, tuple4_i4_t>;
  constexpr int32_t nv = three_d ? 4 : 2;
  distdata_t& dd = m.ddata;
  dd.local_to_global_facet.assign(static_cast<size_t>(count), 0);
  stack_t<Key> owned;
  owned.init(std::max(count, 1));
  htable_t<Key, int32_t> pending;
  pending.init(64);

  const int32_t ns = dd.shared_facet.size();
  const int32_t u = table.num_entries() - ns;
  int32_t c = exscan_sum(u) + 1;

  // A facet shared with another rank is owned by the side whose element has the smaller id.
  bool bad_neigh = false;
  const std::vector<Key> keys = keys_by_local_id(table, count);
  for (int32_t lf = 0; lf < count; ++lf) {
    const Key& k = keys[static_cast<size_t>(lf)];
    if (!dd.shared_facet.element(lf)) {
      dd.set_local_to_global_facet(lf, c++);
      continue;
    }
    tuple_i4_t pr(0, 0);
    if (map.get(k, pr) != 0) continue;
    if (pr.x[1] >= 0) {
      bad_neigh = true;
    } else if (m.offset_el < -pr.x[1]) {
      owned.push(k);
    } else {
      pending.set(k, lf);
    }
  }

  // The total of unshared facets carries the agreement on a faulty facet record, so that
  // every rank stops together instead of leaving the others in the collectives that follow.
  int32_t sums[2] = {u, bad_neigh ? 1 : 0};
  MPI_Allreduce(MPI_IN_PLACE, sums, 2, MPI_INT, MPI_SUM, vork_comm);
  if (sums[1] != 0) vork_error(three_d ? "Invalid face neigh." : "Invalid edge neigh.");
  const int32_t T = sums[0];
  int32_t s = exscan_sum(owned.size()) + T + 1;

  stack_i4_t send;
  if (owned.size() > 32) send.init(owned.size());
  else send.init();
  for (int32_t i = 0; i < owned.size(); ++i) {
    const Key& k = owned.data()[i];
    int32_t lf = -1;
    if (table.get(k, lf) != 0) continue;
    dd.set_local_to_global_facet(lf, s);
    for (int32_t v = 0; v < nv; ++v) send.push(k.x[v]);
    send.push(s);
    ++s;
  }
  m.glb_mfcs = s - 1;
  MPI_Allreduce(MPI_IN_PLACE, &m.glb_mfcs, 1, MPI_INT, MPI_MAX, vork_comm);

  std::vector<int32_t> recv_buff;
  mesh_neigh_exchange<int32_t>(m, send.data(), send.size(), recv_buff,
                               [&](int32_t, const int32_t* it, int32_t n) {
                                 for (int32_t k = 0; k + nv + 1 <= n; k += nv + 1) {
                                   Key key;
                                   for (int32_t v = 0; v < nv; ++v) key.x[v] = it[k + v];
                                   int32_t lf = -1;
                                   if (pending.get(key, lf) != 0) continue;
                                   dd.set_local_to_global_facet(lf, it[k + nv]);
                                 }
                               });
}

}  // namespace

void mesh_t::number_global_facets() {
  visit_facet_map(*this, [this](auto& map, auto key) {
    if constexpr (std::is_same_v<decltype(key), tuple4_i4_t>) number_facets(*this, htf, mfcs, map);
    else number_facets(*this, hte, meds, map);
  });
}

}  // namespace vork
