// Connectivity across ranks and the global numbering of edges and facets. Each case runs on
// the first n ranks of the job (the others wait), so one run under 4 ranks covers 1 to 4.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "mesh/mesh_conn_dist.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::box_mesh_split;
using vork::test::on_ranks;
using vork::test::split_counts;

namespace {

using key_t = std::array<int32_t, 4>;

// Every rank's (key, global id) pairs of its edges (3-D) or facets, gathered on every rank.
struct numbered {
  std::vector<key_t> keys;
  std::vector<int32_t> ids;
  std::vector<int32_t> ranks;
};

template <class Key>
numbered gather_ids(htable_t<Key, int32_t>& table, const std::vector<int32_t>& l2g) {
  constexpr int W = 6;  // four key words, the id and the rank
  std::vector<int32_t> mine;
  htable_iter_t<Key, int32_t> it;
  it.init(table);
  while (it.next()) {
    int32_t local = -1;
    it.data(local);
    key_t k{0, 0, 0, 0};
    for (size_t v = 0; v < std::size(it.key().x); ++v) k[v] = it.key().x[v];
    mine.insert(mine.end(), k.begin(), k.end());
    mine.push_back(l2g.at(static_cast<size_t>(local)));
    mine.push_back(pe_rank);
  }
  int32_t n = static_cast<int32_t>(mine.size());
  std::vector<int32_t> counts(static_cast<size_t>(pe_size)), displs(static_cast<size_t>(pe_size));
  MPI_Allgather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
  int32_t total = 0;
  for (int32_t r = 0; r < pe_size; ++r) {
    displs[r] = total;
    total += counts[r];
  }
  std::vector<int32_t> all(static_cast<size_t>(std::max(total, 1)));
  MPI_Allgatherv(mine.data(), n, MPI_INT, all.data(), counts.data(), displs.data(), MPI_INT,
                 vork_comm);
  numbered out;
  for (int32_t i = 0; i + W <= total; i += W) {
    out.keys.push_back({all[i], all[i + 1], all[i + 2], all[i + 3]});
    out.ids.push_back(all[i + 4]);
    out.ranks.push_back(all[i + 5]);
  }
  return out;
}

// Every id 1..total is used by exactly one entity, and an entity held by several ranks has
// the same id on each of them.
void expect_bijective(const numbered& g, int32_t total, const std::string& what) {
  std::map<key_t, int32_t> id_of;
  std::map<int32_t, key_t> key_of;
  for (size_t i = 0; i < g.keys.size(); ++i) {
    const int32_t id = g.ids[i];
    ASSERT_GE(id, 1) << what;
    ASSERT_LE(id, total) << what;
    auto [a, fresh_key] = id_of.emplace(g.keys[i], id);
    EXPECT_EQ(a->second, id) << what << ": one entity, two ids";
    auto [b, fresh_id] = key_of.emplace(id, g.keys[i]);
    EXPECT_EQ(b->second, g.keys[i]) << what << ": one id, two entities";
  }
  EXPECT_EQ(static_cast<int32_t>(key_of.size()), total) << what;
}

void expect_edges_numbered(mesh_t& m, int32_t total) {
  EXPECT_EQ(m.glb_meds, total);
  expect_bijective(gather_ids(m.hte, m.ddata.local_to_global_edge), total, "edges");
}

void expect_facets_numbered(mesh_t& m, int32_t total) {
  EXPECT_EQ(m.glb_mfcs, total);
  if (m.gdim == 3) expect_bijective(gather_ids(m.htf, m.ddata.local_to_global_facet), total, "facets");
  else expect_bijective(gather_ids(m.hte, m.ddata.local_to_global_facet), total, "facets");
}

int32_t local_point(const mesh_t& m, int32_t id) { return m.have_point_glb_idx(id); }

// Global ids a rank gives its unshared edges, in local-id order.
std::vector<int32_t> unshared_edge_ids(const mesh_t& m) {
  std::vector<int32_t> ids;
  for (int32_t le = 0; le < m.meds; ++le)
    if (!m.ddata.shared_edge.element(le)) ids.push_back(m.ddata.local_to_global_edge[le]);
  return ids;
}

std::vector<int32_t> range(int32_t a, int32_t b) {
  std::vector<int32_t> r;
  for (int32_t i = a; i <= b; ++i) r.push_back(i);
  return r;
}

bool is_neigh(const mesh_t& m, int32_t r) { return m.neigh[static_cast<size_t>(r)]; }

// Builds while silencing the zero-element warning of empty ranks.
void build_quiet(mesh_t& m, int32_t nx, int32_t ny, int32_t nz,
                 const std::vector<std::vector<int32_t>>& lists,
                 vork::test::box_split_options opt = {}) {
  vork::test::stdio_capture cap;
  box_mesh_split(m, nx, ny, nz, lists, opt);
  cap.finish();
}

// Calls fn(key, facet map, facet table) for facet f of local element 0, with the key kind,
// map and table of the mesh's dimension.
template <class F>
void with_facet(mesh_t& m, int32_t f, F&& fn) {
  if (m.gdim == 3) {
    tuple4_i4_t key;
    m.elements[0].e->facet_id(key, f);
    fn(key, std::get<facet_map_3d_t>(m.facet_map), m.htf);
  } else {
    tuple_i4_t key;
    m.elements[0].e->facet_id(key, f);
    fn(key, std::get<facet_map_2d_t>(m.facet_map), m.hte);
  }
}

}  // namespace

// Two ranks, one hexahedron each (ids 1 and 2), sharing the facet x = 1.
TEST(MeshConn, TwoHexahedraSharingAFacet) {
  if (pe_size < 2) GTEST_SKIP() << "needs 2 ranks";
  on_ranks(2, [] {
    mesh_t m;
    mesh_conn_counters.reset();
    box_mesh_split(m, 2, 1, 1, split_counts({1, 1}));
    const int32_t other = 1 - pe_rank;
    const int32_t other_id = other + 1;

    EXPECT_TRUE(is_neigh(m, other));
    EXPECT_FALSE(is_neigh(m, pe_rank));
    EXPECT_EQ(m.neigh_order, std::vector<int32_t>{1});

    // The four points of x = 1 are shared; their elements end with the other one, negated.
    EXPECT_EQ(m.ddata.shared_point.size(), 4);
    for (int32_t j = 0; j < 2; ++j)
      for (int32_t k = 0; k < 2; ++k) {
        const int32_t lp = local_point(m, vork::test::box_point_id(1, j, k, 2, 1));
        ASSERT_GE(lp, 0);
        EXPECT_TRUE(m.ddata.shared_point.element(lp));
        const stack_i4_t& pn = m.point_neigh[lp];
        ASSERT_EQ(pn.size(), 2);
        EXPECT_EQ(pn.data()[0], pe_rank + 1);
        EXPECT_EQ(pn.data()[1], -other_id);
      }

    // The shared facet: x = 1 is facet 1 of element 1 and facet 0 of element 2.
    const int32_t f = pe_rank == 0 ? 1 : 0;
    for (int32_t j = 0; j < 6; ++j) EXPECT_EQ(m.facet_neigh[j], j == f ? -other_id : 0) << j;
    ASSERT_EQ(m.ddata.shared_el_facet.size(), 1);
    EXPECT_EQ(m.ddata.shared_el_facet.data()[0], tuple_i4_t(0, f));
    tuple4_i4_t key;
    m.elements[0].e->facet_id(key, f);
    ASSERT_EQ(m.ddata.shared_facet.size(), 1);
    EXPECT_TRUE(m.ddata.shared_facet.element(m.get_local_facet(key)));
    tuple_i4_t pr;
    ASSERT_EQ(std::get<facet_map_3d_t>(m.facet_map).get(key, pr), 0);
    EXPECT_EQ(pr, tuple_i4_t(pe_rank + 1, -other_id));

    // Edges: 8 unshared per rank, rank after rank, then the four shared ones.
    EXPECT_EQ(m.ddata.shared_edge.size(), 4);
    EXPECT_EQ(unshared_edge_ids(m), pe_rank == 0 ? range(1, 8) : range(9, 16));
    std::set<int32_t> shared_ids;
    for (int32_t le = 0; le < m.meds; ++le)
      if (m.ddata.shared_edge.element(le)) shared_ids.insert(m.ddata.local_to_global_edge[le]);
    EXPECT_EQ(shared_ids, (std::set<int32_t>{17, 18, 19, 20}));
    expect_edges_numbered(m, 20);

    // Facets: 1..5 on rank 0, 6..10 on rank 1, the shared one 11.
    std::vector<int32_t> unshared;
    for (int32_t lf = 0; lf < m.mfcs; ++lf)
      if (!m.ddata.shared_facet.element(lf)) unshared.push_back(m.ddata.local_to_global_facet[lf]);
    EXPECT_EQ(unshared, pe_rank == 0 ? range(1, 5) : range(6, 10));
    EXPECT_EQ(m.get_global_facet(key), 11);
    expect_facets_numbered(m, 11);

    // Two crystal-router transfers; five exchanges (edge places, facets, edge owners, edge
    // ids, facet ids), each one message to and one from the other rank.
    EXPECT_EQ(mesh_conn_counters.cr_transfers, 2);
    EXPECT_EQ(mesh_conn_counters.exchanges, 5);
    EXPECT_EQ(mesh_conn_counters.sent_to, std::vector<int32_t>(5, other));
    EXPECT_EQ(mesh_conn_counters.received_from, std::vector<int32_t>(5, other));
  });
}

// A ring of four ranks (a box periodic in x, one element per rank): rank 0 exchanges at
// distances 1 and 3, sending to 1 and receiving from 3 first, then the reverse.
TEST(MeshConn, RingOfFourRanks) {
  if (pe_size < 4) GTEST_SKIP() << "needs 4 ranks";
  on_ranks(4, [] {
    mesh_t m;
    mesh_conn_counters.reset();
    box_mesh_split(m, 4, 1, 1, split_counts({1, 1, 1, 1}), {.periodic_x = true});
    const int32_t up = (pe_rank + 1) % 4, down = (pe_rank + 3) % 4, across = (pe_rank + 2) % 4;
    EXPECT_TRUE(is_neigh(m, up));
    EXPECT_TRUE(is_neigh(m, down));
    EXPECT_FALSE(is_neigh(m, across));
    EXPECT_EQ(m.neigh_order, (std::vector<int32_t>{1, 3}));
    std::vector<int32_t> sent, received;
    for (int i = 0; i < 5; ++i) {
      sent.insert(sent.end(), {up, down});
      received.insert(received.end(), {down, up});
    }
    EXPECT_EQ(mesh_conn_counters.sent_to, sent);
    EXPECT_EQ(mesh_conn_counters.received_from, received);
    EXPECT_EQ(m.ddata.shared_facet.size(), 2);
    EXPECT_EQ(m.ddata.shared_el_facet.size(), 2);
    expect_edges_numbered(m, vork::test::box_edge_count(4, 1, 1, true));
    expect_facets_numbered(m, vork::test::box_facet_count(4, 1, 1, true));
  });
}

// A 2 x 2 x 1 box over four ranks: ranks 0 and 1 one element each, rank 2 two, rank 3 none.
// The vertical centre edge and its points are held by ranks 0, 1 and 2.
TEST(MeshConn, ThreeRanksShareAPointAndAnEdge) {
  if (pe_size < 4) GTEST_SKIP() << "needs 4 ranks";
  on_ranks(4, [] {
    mesh_t m;
    mesh_conn_counters.reset();
    build_quiet(m, 2, 2, 1, split_counts({1, 1, 2, 0}));
    const int32_t centre = vork::test::box_point_id(1, 1, 0, 2, 2);
    const int32_t top = vork::test::box_point_id(1, 1, 1, 2, 2);
    if (pe_rank == 3) {
      // Shares nothing: no neighbours, no exchange distance, nothing sent or received.
      for (int32_t r = 0; r < 4; ++r) EXPECT_FALSE(is_neigh(m, r));
      EXPECT_TRUE(m.neigh_order.empty());
      EXPECT_TRUE(mesh_conn_counters.sent_to.empty());
      EXPECT_TRUE(mesh_conn_counters.received_from.empty());
      EXPECT_EQ(mesh_conn_counters.cr_transfers, 2);
    } else {
      for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(is_neigh(m, r), r != pe_rank) << r;
      EXPECT_FALSE(is_neigh(m, 3));
      for (const int32_t r : mesh_conn_counters.sent_to) EXPECT_TRUE(is_neigh(m, r)) << r;
      // Elements 1..4 hold the centre point; the other ranks' ones come negated.
      const int32_t lp = local_point(m, centre);
      ASSERT_GE(lp, 0);
      std::set<int32_t> seen;
      const stack_i4_t& pn = m.point_neigh[lp];
      for (int32_t i = 0; i < pn.size(); ++i) seen.insert(pn.data()[i]);
      std::set<int32_t> want;
      for (int32_t e = 1; e <= 4; ++e) {
        const bool local = e > m.offset_el && e <= m.offset_el + m.nelv;
        want.insert(local ? e : -e);
      }
      EXPECT_EQ(seen, want);
    }
    // The centre edge has one id on all three ranks: the one rank 0 gave it.
    int32_t id = 0;
    if (pe_rank < 3) {
      const tuple_i4_t edge(centre, top);
      EXPECT_TRUE(m.is_shared_edge(edge));
      id = m.get_global_edge(edge);
    }
    std::array<int32_t, 4> ids{};
    MPI_Allgather(&id, 1, MPI_INT, ids.data(), 1, MPI_INT, vork_comm);
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
    // Rank 0 owns every edge it shares; they take the first shared ids.
    int32_t unshared_total = 0, owned0 = pe_rank == 0 ? m.ddata.shared_edge.size() : 0;
    int32_t mine = static_cast<int32_t>(unshared_edge_ids(m).size());
    MPI_Allreduce(&mine, &unshared_total, 1, MPI_INT, MPI_SUM, vork_comm);
    MPI_Bcast(&owned0, 1, MPI_INT, 0, vork_comm);
    EXPECT_GT(ids[0], unshared_total);
    EXPECT_LE(ids[0], unshared_total + owned0);
    expect_edges_numbered(m, vork::test::box_edge_count(2, 2, 1));
    expect_facets_numbered(m, vork::test::box_facet_count(2, 2, 1));
  });
}

// Elements 0 and 7 of a 2 x 2 x 2 box touch at the centre point only: the ranks are
// neighbours, exchange their facets, and match none.
TEST(MeshConn, RanksTouchingAtOnePoint) {
  if (pe_size < 2) GTEST_SKIP() << "needs 2 ranks";
  on_ranks(2, [] {
    mesh_t m;
    mesh_conn_counters.reset();
    box_mesh_split(m, 2, 2, 2, {{0}, {7}});
    const int32_t other = 1 - pe_rank;
    EXPECT_TRUE(is_neigh(m, other));
    EXPECT_EQ(m.neigh_order, std::vector<int32_t>{1});
    EXPECT_EQ(m.ddata.shared_point.size(), 1);
    EXPECT_EQ(m.ddata.shared_facet.size(), 0);
    EXPECT_EQ(m.ddata.shared_el_facet.size(), 0);
    EXPECT_EQ(m.ddata.shared_edge.size(), 0);
    for (const int32_t fn : m.facet_neigh) EXPECT_EQ(fn, 0);
    EXPECT_EQ(mesh_conn_counters.sent_to, std::vector<int32_t>(5, other));
    expect_edges_numbered(m, 24);
    expect_facets_numbered(m, 12);
  });
}

// Totals and ids do not depend on how the box is split: even, uneven, with empty ranks,
// scattered; 3-D and 2-D (nz = 0).
TEST(MeshConn, NumberingIsInvariantUnderTheSplit) {
  struct split_case {
    int32_t nx, ny, nz;
    std::vector<std::vector<int32_t>> lists;
  };
  const std::vector<split_case> cases = {
      {3, 2, 2, split_counts({12})},
      {3, 2, 2, split_counts({6, 6})},
      {3, 2, 2, split_counts({1, 11})},
      {3, 2, 2, {{0, 2, 4, 6, 8, 10}, {1, 3, 5, 7, 9, 11}}},
      {2, 2, 3, split_counts({4, 4, 4})},
      {2, 2, 3, split_counts({5, 0, 7})},
      {2, 2, 3, split_counts({0, 1, 11})},
      {3, 3, 2, split_counts({5, 4, 5, 4})},
      {3, 3, 2, split_counts({0, 9, 9, 0})},
      {3, 3, 2, split_counts({1, 2, 3, 12})},
      {3, 3, 2, {{17, 0}, {1, 16, 2}, {15, 3, 14, 4, 13}, {5, 12, 6, 11, 7, 10, 8, 9}}},
      {4, 3, 0, split_counts({12})},
      {4, 3, 0, split_counts({7, 5})},
      {4, 3, 0, split_counts({4, 0, 8})},
      {4, 3, 0, split_counts({3, 3, 3, 3})},
      {4, 3, 0, split_counts({0, 1, 0, 11})},
  };
  for (const split_case& c : cases) {
    const int32_t ranks = static_cast<int32_t>(c.lists.size());
    on_ranks(ranks, [&] {
      SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" + std::to_string(c.nz) +
                   " over " + std::to_string(ranks) + " ranks");
      mesh_t m;
      mesh_conn_counters.reset();
      build_quiet(m, c.nx, c.ny, c.nz, c.lists);
      if (c.nz > 0) {
        expect_edges_numbered(m, vork::test::box_edge_count(c.nx, c.ny, c.nz));
      } else {
        EXPECT_TRUE(m.ddata.local_to_global_edge.empty());  // no edge numbering in 2-D
        EXPECT_EQ(m.glb_meds, 0);
      }
      expect_facets_numbered(m, vork::test::box_facet_count(c.nx, c.ny, c.nz));
      EXPECT_EQ(mesh_conn_counters.cr_transfers, ranks > 1 ? 2 : 0);
      for (const int32_t r : mesh_conn_counters.sent_to) EXPECT_TRUE(is_neigh(m, r)) << r;
      if (ranks == 1) {
        // One rank: every local id is its own global id.
        EXPECT_EQ(m.glb_meds, c.nz > 0 ? m.meds : 0);
        for (int32_t le = 0; le < static_cast<int32_t>(m.ddata.local_to_global_edge.size()); ++le)
          EXPECT_EQ(m.ddata.local_to_global_edge[le], le + 1);
        for (int32_t lf = 0; lf < static_cast<int32_t>(m.ddata.local_to_global_facet.size()); ++lf)
          EXPECT_EQ(m.ddata.local_to_global_facet[lf], lf + 1);
        EXPECT_TRUE(mesh_conn_counters.sent_to.empty());
      }
    });
  }
}

// 2-D: two quadrilaterals sharing the edge x = 1; the shared facet is an hte id.
TEST(MeshConn, TwoQuadrilateralsSharingAnEdge) {
  if (pe_size < 2) GTEST_SKIP() << "needs 2 ranks";
  on_ranks(2, [] {
    mesh_t m;
    box_mesh_split(m, 2, 1, 0, split_counts({1, 1}));
    const int32_t other_id = 2 - pe_rank;
    const int32_t f = pe_rank == 0 ? 1 : 0;
    EXPECT_EQ(m.facet_neigh[f], -other_id);
    tuple_i4_t key;
    m.elements[0].e->facet_id(key, f);
    ASSERT_EQ(m.ddata.shared_facet.size(), 1);
    EXPECT_TRUE(m.ddata.shared_facet.element(m.get_local_edge(key)));
    EXPECT_TRUE(m.is_shared_edge(key));
    EXPECT_EQ(m.get_global_edge(key), 7);
    EXPECT_EQ(m.mfcs, 0);
    expect_facets_numbered(m, 7);
  });
}

// Point ids far above 12 x glb_nelv: with the key a + b*(12*glb_nelv) two of the four shared
// edges, (100, 131) and (124, 130), would get the same key and the numbering would lose one.
TEST(MeshConn, EdgeKeysStayDistinctForLargePointIds) {
  static_assert(100 + 131 * 24 == 124 + 130 * 24);
  if (pe_size < 2) GTEST_SKIP() << "needs 2 ranks";
  on_ranks(2, [] {
    // Shared facet x = 1 with corners (y, z) = (0,0) 100, (1,0) 131, (1,1) 124, (0,1) 130.
    const auto id = [](int32_t i, int32_t j, int32_t k) -> int32_t {
      if (i == 1) {
        static const int32_t c[2][2] = {{100, 130}, {131, 124}};
        return c[j][k];
      }
      return (i == 0 ? 1 : 201) + j + 2 * k;
    };
    mesh_t m;
    box_mesh_split(m, 2, 1, 1, split_counts({1, 1}), {.id = id});
    ASSERT_EQ(m.glb_nelv * 12, 24);
    EXPECT_TRUE(m.is_shared_edge(tuple_i4_t(100, 131)));
    EXPECT_TRUE(m.is_shared_edge(tuple_i4_t(124, 130)));
    EXPECT_NE(m.get_global_edge(tuple_i4_t(100, 131)), m.get_global_edge(tuple_i4_t(124, 130)));
    EXPECT_EQ(unshared_edge_ids(m), pe_rank == 0 ? range(1, 8) : range(9, 16));
    expect_edges_numbered(m, 20);
    expect_facets_numbered(m, 11);
  });
}

// A shared facet whose map entry names no remote element stops every rank, also the one
// that sees nothing wrong, before the collectives that would leave it waiting.
TEST(MeshConn, SharedFacetWithoutRemoteNeighbourStopsEveryRank) {
  if (pe_size < 2) GTEST_SKIP() << "needs 2 ranks";
  for (const int32_t nz : {1, 0}) {
    on_ranks(2, [nz] {
      mesh_t m;
      box_mesh_split(m, 2, 1, nz, split_counts({1, 1}));
      if (pe_rank == 0) {
        with_facet(m, 1, [](const auto& key, auto& map, auto&) { map.set(key, tuple_i4_t(1, 0)); });
      }
      vork::test::stdio_capture cap;
      EXPECT_FATAL(m.number_global_facets(), nz == 1 ? "Invalid face neigh." : "Invalid edge neigh.");
      cap.finish();
    });
  }
}

// A received facet that the facet map holds but the facet table does not: the rank that
// finds it stops once the exchange is complete; its neighbour carries on.
TEST(MeshConn, MatchedFacetMissingFromTheFacetTable) {
  if (pe_size < 2) GTEST_SKIP() << "needs 2 ranks";
  for (const int32_t nz : {1, 0}) {
    on_ranks(2, [nz] {
      mesh_t m;
      box_mesh_split(m, 2, 1, nz, split_counts({1, 1}));
      const int32_t f = pe_rank == 0 ? 1 : 0;
      m.facet_neigh[f] = 0;  // a boundary facet again, so both ranks send it
      if (pe_rank == 0) {
        with_facet(m, f, [](const auto& key, auto&, auto& table) { table.remove(key); });
        vork::test::stdio_capture cap;
        EXPECT_FATAL(m.find_shared_facets(), nz == 1 ? "Invalid shared face" : "Invalid shared edge");
        cap.finish();
      } else {
        m.find_shared_facets();
        EXPECT_EQ(m.facet_neigh[f], -1);
      }
    });
  }
}
