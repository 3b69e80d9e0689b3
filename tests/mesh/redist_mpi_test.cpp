// Mesh redistribution: elements move with their vertices, labeled and periodic facets and
// curves to the ranks of an owner array; the rebuilt mesh is finalized with its connectivity.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "mesh/parmetis.hpp"
#include "mesh/redist.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::box_mesh;
using vork::test::box_options;

namespace {

// A 4 x 2 x 2 box, periodic in x through the periodic zone (facet 0 of the x = 0 elements
// pairs with facet 1 of the x = 4 elements), every y and z boundary facet in a labeled zone
// with the labels 1 .. 20 in turn, and every third element curved.
constexpr int32_t NX = 4, NY = 2, NZ = 2, NEL = NX * NY * NZ;

struct cell_t {
  int32_t ex, ey, ez;
};
cell_t cell(int32_t gid) {
  const int32_t g = gid - 1;
  return {g % NX, (g / NX) % NY, g / (NX * NY)};
}
int32_t gid_of(int32_t ex, int32_t ey, int32_t ez) { return 1 + ex + NX * (ey + NY * ez); }

// Lattice indices of vertex v of element gid.
std::array<int32_t, 3> lattice(int32_t gid, int v) {
  const cell_t c = cell(gid);
  return {c.ex + (v & 1), c.ey + ((v >> 1) & 1), c.ez + ((v >> 2) & 1)};
}
int32_t unmatched_id(int32_t gid, int v) {
  const auto l = lattice(gid, v);
  return vork::test::box_point_id(l[0], l[1], l[2], NX, NY);
}
int32_t periodic_id(int32_t gid, int v) {
  const auto l = lattice(gid, v);
  return vork::test::box_point_id(l[0] == NX ? 0 : l[0], l[1], l[2], NX, NY);
}

bool on_y_or_z_boundary(int32_t gid, int f) {
  const cell_t c = cell(gid);
  return (f == 2 && c.ey == 0) || (f == 3 && c.ey == NY - 1) || (f == 4 && c.ez == 0) ||
         (f == 5 && c.ez == NZ - 1);
}
// Label of facet f of element gid (0: none): the y and z boundary facets in (gid, f) order
// take 1 .. 20, 1 .. 20, ...
int32_t label_of(int32_t gid, int f) {
  int32_t k = 0;
  for (int32_t g = 1; g <= NEL; ++g)
    for (int ff = 0; ff < 6; ++ff) {
      if (!on_y_or_z_boundary(g, ff)) continue;
      if (g == gid && ff == f) return 1 + k % NUM_LABELED_ZONES;
      ++k;
    }
  return 0;
}
// Periodic partner of facet f of element gid: (partner facet, partner gid), or (-1, 0).
std::pair<int32_t, int32_t> partner_of(int32_t gid, int f) {
  const cell_t c = cell(gid);
  if (f == 0 && c.ex == 0) return {1, gid_of(NX - 1, c.ey, c.ez)};
  if (f == 1 && c.ex == NX - 1) return {0, gid_of(0, c.ey, c.ez)};
  return {-1, 0};
}
tuple4_i4_t facet_ids(int32_t gid, int f, int32_t (*id)(int32_t, int)) {
  tuple4_i4_t t;
  for (int k = 0; k < 4; ++k) t.x[k] = id(gid, hex_t::face_nodes[f][k]);
  return t;
}
bool curved(int32_t gid) { return gid % 3 == 0; }
double curve_value(int32_t gid, int k, int j) { return gid * 100.0 + k * 5 + j + 0.25; }
int32_t curve_kind(int32_t gid, int k) { return (gid + k) % 4; }

void build_fixture(mesh_t& m) {
  box_mesh(m, NX, NY, NZ, box_options{.finalize = false});
  for (int32_t l = 0; l < m.nelv; ++l) {
    const int32_t gid = m.elements[l].e->id();
    for (int f = 0; f < 6; ++f) {
      if (const int32_t lab = label_of(gid, f); lab > 0) m.mark_labeled_facet(f, l, lab);
      if (const auto [pf, pe] = partner_of(gid, f); pf >= 0)
        m.mark_periodic_facet(f, l, pf, pe, facet_ids(gid, f, periodic_id));
    }
    if (curved(gid)) {
      double data[12][5];
      int32_t type[12];
      for (int k = 0; k < 12; ++k) {
        for (int j = 0; j < 5; ++j) data[k][j] = curve_value(gid, k, j);
        type[k] = curve_kind(gid, k);
      }
      m.mark_curve_element(l, data, type);
    }
  }
  // Every periodic facet is marked before the periodic ids of any are applied.
  for (int32_t l = 0; l < m.nelv; ++l) {
    const int32_t gid = m.elements[l].e->id();
    for (int f = 0; f < 6; ++f)
      if (const auto [pf, pe] = partner_of(gid, f); pf >= 0)
        m.apply_periodic_facet(f, l, pf, pe, facet_ids(gid, f, periodic_id));
  }
  m.finalize();
}

// Everything the fixture gave each local element, read back from the mesh.
void expect_fixture_content(const mesh_t& m) {
  int32_t n_labeled = 0, n_periodic = 0, n_curved = 0;
  for (int32_t l = 0; l < m.nelv; ++l) {
    const element_t& el = *m.elements[l].e;
    const int32_t gid = el.id();
    SCOPED_TRACE("element " + std::to_string(gid));
    for (int v = 0; v < 8; ++v) {
      const auto lat = lattice(gid, v);
      EXPECT_EQ(el.point(v)->id(), periodic_id(gid, v));
      for (int c = 0; c < 3; ++c) EXPECT_EQ(el.point(v)->x[c], static_cast<double>(lat[c]));
    }
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(m.facet_type[f + 6 * l], -label_of(gid, f));
      if (label_of(gid, f) > 0) ++n_labeled;
      if (partner_of(gid, f).first >= 0) ++n_periodic;
    }
    if (curved(gid)) ++n_curved;
  }
  int32_t zone_entries = 0;
  for (int32_t lab = 1; lab <= NUM_LABELED_ZONES; ++lab) {
    const facet_zone_t& z = m.labeled_zones[lab - 1];
    EXPECT_TRUE(z.finalized);
    for (int32_t i = 0; i < z.size; ++i, ++zone_entries) {
      const tuple_i4_t fe = z.facet_el[i];
      EXPECT_EQ(label_of(m.elements[fe.x[1]].e->id(), fe.x[0]), lab);
    }
  }
  EXPECT_EQ(zone_entries, n_labeled);
  ASSERT_EQ(m.periodic.size, n_periodic);
  for (int32_t i = 0; i < m.periodic.size; ++i) {
    const tuple_i4_t fe = m.periodic.facet_el[i];
    const int32_t gid = m.elements[fe.x[1]].e->id();
    const auto [pf, pe] = partner_of(gid, fe.x[0]);
    EXPECT_EQ(m.periodic.p_facet_el[i], tuple_i4_t(pf, pe)) << gid;
    EXPECT_EQ(m.periodic.p_ids[i], facet_ids(gid, fe.x[0], periodic_id)) << gid;
    EXPECT_EQ(m.periodic.org_ids[i], facet_ids(gid, fe.x[0], unmatched_id)) << gid;
  }
  ASSERT_EQ(m.curve.size, n_curved);
  for (int32_t i = 0; i < m.curve.size; ++i) {
    const struct_curve_t& c = m.curve.curve_el[i];
    const int32_t gid = m.elements[c.el_idx].e->id();
    ASSERT_TRUE(curved(gid)) << gid;
    for (int k = 0; k < 12; ++k) {
      EXPECT_EQ(c.curve_type[k], curve_kind(gid, k));
      for (int j = 0; j < 5; ++j) EXPECT_EQ(c.curve_data[k][j], curve_value(gid, k, j));
    }
  }
}

std::vector<int32_t> gather_all(const std::vector<int32_t>& mine, std::vector<int32_t>* counts) {
  int32_t n = static_cast<int32_t>(mine.size());
  std::vector<int32_t> cnt(pe_size), displs(pe_size);
  MPI_Allgather(&n, 1, MPI_INT, cnt.data(), 1, MPI_INT, vork_comm);
  int32_t total = 0;
  for (int32_t r = 0; r < pe_size; ++r) {
    displs[r] = total;
    total += cnt[r];
  }
  std::vector<int32_t> all(std::max(total, 1));
  MPI_Allgatherv(mine.data(), n, MPI_INT, all.data(), cnt.data(), displs.data(), MPI_INT,
                 vork_comm);
  all.resize(total);
  if (counts) *counts = cnt;
  return all;
}

std::vector<int32_t> local_ids(const mesh_t& m) {
  std::vector<int32_t> ids;
  for (int32_t l = 0; l < m.nelv; ++l) ids.push_back(m.elements[l].e->id());
  return ids;
}

// The element order redist_mesh promises on rank r: the kept elements, then those of rank
// r - 1, r - 2, ..., each in its sender's order. `before` holds every rank's ids, `owner` their
// new ranks, both rank after rank with `counts` per rank.
std::vector<int32_t> expected_order(const std::vector<int32_t>& before,
                                    const std::vector<int32_t>& owner,
                                    const std::vector<int32_t>& counts) {
  std::vector<int32_t> start(pe_size, 0);
  for (int32_t r = 1; r < pe_size; ++r) start[r] = start[r - 1] + counts[r - 1];
  std::vector<int32_t> order;
  for (int32_t i = 0; i < pe_size; ++i) {
    const int32_t s = (pe_rank - i + pe_size) % pe_size;
    for (int32_t k = start[s]; k < start[s] + counts[s]; ++k)
      if (owner[k] == pe_rank) order.push_back(before[k]);
  }
  return order;
}

// Connectivity of the rebuilt mesh: facet neighbours name elements by offset_el + local
// index + 1 (also across ranks), while point_neigh holds the elements' own global ids.
void expect_consistent_connectivity(const mesh_t& m) {
  using key_t = std::array<int32_t, 4>;
  std::vector<int32_t> mine;
  for (int32_t l = 0; l < m.nelv; ++l)
    for (int f = 0; f < 6; ++f) {
      tuple4_i4_t k;
      m.elements[l].e->facet_id(k, f);
      mine.insert(mine.end(), {m.offset_el + l + 1, k.x[0], k.x[1], k.x[2], k.x[3]});
    }
  const std::vector<int32_t> all = gather_all(mine, nullptr);
  std::map<int32_t, std::set<key_t>> facets_of;
  for (size_t i = 0; i + 5 <= all.size(); i += 5)
    facets_of[all[i]].insert({all[i + 1], all[i + 2], all[i + 3], all[i + 4]});
  for (int32_t l = 0; l < m.nelv; ++l) {
    const element_t& el = *m.elements[l].e;
    for (int f = 0; f < 6; ++f) {
      const int32_t v = m.facet_neigh[f + 6 * l];
      if (label_of(el.id(), f) > 0) {
        EXPECT_EQ(v, 0) << el.id() << " facet " << f;
        continue;
      }
      ASSERT_NE(v, 0) << el.id() << " facet " << f;
      const int32_t position_id = v > 0 ? v : -v;
      if (v > 0) EXPECT_LE(position_id - m.offset_el, m.nelv);
      tuple4_i4_t k;
      el.facet_id(k, f);
      EXPECT_TRUE(facets_of[position_id].count({k.x[0], k.x[1], k.x[2], k.x[3]}))
          << el.id() << " facet " << f << " neighbour " << v;
    }
    for (int v = 0; v < 8; ++v) {
      const stack_i4_t& s = m.point_neigh[m.get_local_point(*el.point(v))];
      EXPECT_TRUE(std::count(s.data(), s.data() + s.size(), el.id())) << el.id();
    }
  }
}

class Redist : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    built_ = mpi_vmsh_hex == MPI_DATATYPE_NULL;
    if (built_) vork_mpi_types_init();
  }
  static void TearDownTestSuite() {
    if (built_) vork_mpi_types_free();
  }
  static inline bool built_ = false;
};

// Runs redist_mesh on the fixture with the owner array `owner(local index, gid)` and checks
// content, order, counts, the message pattern and the connectivity totals. Returns what
// redist_mesh wrote to standard output.
std::string move_and_check(const std::function<int32_t(int32_t, int32_t)>& owner) {
  mesh_t m;
  build_fixture(m);
  expect_fixture_content(m);
  const int32_t glb_mpts = m.glb_mpts, glb_mfcs = m.glb_mfcs, glb_meds = m.glb_meds;
  std::vector<int32_t> parts;
  for (int32_t l = 0; l < m.nelv; ++l) parts.push_back(owner(l, m.elements[l].e->id()));
  std::vector<int32_t> counts;
  const std::vector<int32_t> before = gather_all(local_ids(m), &counts);
  const std::vector<int32_t> owners = gather_all(parts, nullptr);

  vork::test::stdio_capture cap;
  redist_mesh(m, parts);
  const std::string out = cap.finish().out;

  const std::vector<int32_t> after = local_ids(m);
  EXPECT_EQ(after, expected_order(before, owners, counts));
  std::vector<int32_t> new_counts;
  std::vector<int32_t> all = gather_all(after, &new_counts);
  std::sort(all.begin(), all.end());
  std::vector<int32_t> every(NEL);
  for (int32_t i = 0; i < NEL; ++i) every[i] = i + 1;
  EXPECT_EQ(all, every);  // every global id survives once
  int32_t offset = 0;
  for (int32_t r = 0; r < pe_rank; ++r) offset += new_counts[r];
  EXPECT_EQ(m.nelv, static_cast<int32_t>(after.size()));
  EXPECT_EQ(m.glb_nelv, NEL);
  EXPECT_EQ(m.offset_el, offset);

  EXPECT_TRUE(m.lconn);
  expect_fixture_content(m);
  EXPECT_EQ(m.glb_mpts, glb_mpts);
  EXPECT_EQ(m.glb_mfcs, glb_mfcs);
  EXPECT_EQ(m.glb_meds, glb_meds);
  EXPECT_EQ(m.glb_mfcs, vork::test::box_facet_count(NX, NY, NZ, true));
  EXPECT_EQ(m.glb_meds, vork::test::box_edge_count(NX, NY, NZ, true));
  expect_consistent_connectivity(m);

  // One message per record kind and stage, empty ones too; one receive buffer per kind.
  const redist_counts_t& c = redist_last_counts();
  EXPECT_EQ(c.record_sendrecvs, 3 * (pe_size - 1));
  EXPECT_EQ(c.partner_sendrecvs, 2 * (pe_size - 1));
  EXPECT_EQ(c.record_recv_buffers, 3);
  return out;
}

}  // namespace

// Local element 0 stays; element l goes to rank r + l, so on four ranks the x = 3 element of
// a periodic pair leaves the rank of its x = 0 partner.
TEST_F(Redist, SpreadsElementsWithZonesCurvesAndPeriodicPartners) {
  move_and_check([](int32_t l, int32_t) { return (pe_rank + l) % pe_size; });
}

// Owners by global id: every element moves away from its rank where there are several.
TEST_F(Redist, MovesEveryElementByGlobalId) {
  move_and_check([](int32_t, int32_t gid) { return (gid * 7 + 1) % pe_size; });
}

TEST_F(Redist, KeepingEveryElementLeavesTheOrderAndStillExchanges) {
  move_and_check([](int32_t, int32_t) { return pe_rank; });
}

// Everything to rank 0; the other ranks end empty (and warn so).
TEST_F(Redist, GathersTheWholeMeshOnOneRank) {
  const std::string out = move_and_check([](int32_t, int32_t) { return 0; });
  const std::string warning =
      "*** WARNING: MPI rank " + std::to_string(pe_rank) + " has zero elements ***";
  EXPECT_EQ(out.find(warning) != std::string::npos, pe_rank != 0) << out;
}

// On one rank there is no stage: same elements in the same order, finalized again.
TEST_F(Redist, OneRankRebuildsInPlace) {
  vork::test::on_ranks(1, [] {
    mesh_t m;
    build_fixture(m);
    const std::vector<int32_t> ids = local_ids(m);
    redist_mesh(m, std::vector<int32_t>(m.nelv, 0));
    EXPECT_EQ(local_ids(m), ids);
    EXPECT_EQ(m.offset_el, 0);
    EXPECT_TRUE(m.lconn);
    expect_fixture_content(m);
    EXPECT_EQ(redist_last_counts().record_sendrecvs, 0);
    EXPECT_EQ(redist_last_counts().partner_sendrecvs, 0);
  });
}

// Owner ranks outside 0 .. P-1 (or an owner array of the wrong length) stop every rank with
// one agreed message before anything is packed; the mesh is left as it was.
TEST_F(Redist, InvalidOwnerArraysStopEveryRankFirst) {
  const std::string range =
      "Owner rank outside 0 to " + std::to_string(pe_size - 1) + " in mesh redistribution";
  struct row_t {
    int32_t bad_value;  // given by the last rank to its first element
    bool short_array;
    std::string msg;
  };
  const std::vector<row_t> rows = {
      {-1, false, range},
      {pe_size, false, range},
      {0, true, "Owner array of the mesh redistribution does not match the elements"}};
  for (const row_t& row : rows) {
    mesh_t m;
    build_fixture(m);
    std::vector<int32_t> parts(m.nelv, pe_rank);
    if (pe_rank == pe_size - 1) {
      if (row.short_array) parts.pop_back();
      else parts[0] = row.bad_value;
    }
    EXPECT_FATAL(redist_mesh(m, parts), row.msg);
    EXPECT_TRUE(m.lconn);
    expect_fixture_content(m);
  }
}

TEST_F(Redist, TwoDimensionalMeshStopsBeforePacking) {
  mesh_t m;
  vork::test::box_mesh_2d(m, 4, 2);
  const int32_t nelv = m.nelv;
  EXPECT_FATAL(redist_mesh(m, std::vector<int32_t>(m.nelv, 0)),
               "Mesh redistribution supports three-dimensional meshes only");
  EXPECT_EQ(m.nelv, nelv);
  EXPECT_TRUE(m.lconn);
}

// Rank 0 holds two elements with one global id: it stops on the duplicate, the other ranks
// with it, before the partner exchange.
TEST_F(Redist, DuplicateGlobalIdStopsEveryRank) {
  mesh_t m;
  vork::test::stdio_capture cap;
  m.init_nelv(3, 2);
  for (int32_t l = 0; l < 2; ++l) {
    const int32_t gid = pe_rank == 0 ? 1 : 2 * pe_rank + l + 1;
    point_t p[8];
    for (int v = 0; v < 8; ++v)
      p[v] = point_t(l + (v & 1), pe_rank + ((v >> 1) & 1), (v >> 2) & 1,
                     1 + v + 8 * (l + 2 * pe_rank));
    m.add_hex(l, gid, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  }
  m.lgenc = false;
  m.finalize();
  cap.finish();
  EXPECT_FATAL(redist_mesh(m, {pe_rank, pe_rank}), "Global element id already defined");
}

// A periodic partner that no rank holds.
TEST_F(Redist, PeriodicPartnerOnNoRankStops) {
  mesh_t bad;
  box_mesh(bad, NX, NY, NZ, box_options{.finalize = false});
  if (bad.nelv > 0) bad.mark_periodic_facet(0, 0, 1, 999, bad.get_facet_ids(0, 0));
  bad.finalize();
  std::vector<int32_t> parts(bad.nelv, 0);
  vork::test::stdio_capture cap;
  EXPECT_FATAL(redist_mesh(bad, parts), "Missing periodic element after redistribution");
}

// Zone and curve records whose element is not among the element records; the rebuild half
// reached directly, since redist_mesh always sends a record with its element.
TEST_F(Redist, RecordsWithoutTheirElementStop) {
  for (int kind = 0; kind < 3; ++kind) {
    stack_nh_t hex;
    stack_nz_t zone;
    stack_nc_t curve;
    hex.init();
    zone.init();
    curve.init();
    vmsh_hex_t h;
    h.el_idx = 1 + pe_rank;
    for (int v = 0; v < 8; ++v)
      h.v[v] = {1 + v + 8 * pe_rank, {double(v & 1), double(pe_rank + ((v >> 1) & 1)),
                                      double((v >> 2) & 1)}};
    hex.push(h);
    vmsh_zone_t z;
    z.e = kind == 2 ? 1 + pe_rank : 500;
    z.f = 2;
    z.p_f = kind == 0 ? 3 : 1;  // a label, or the partner facet
    z.p_e = 1 + pe_rank;
    z.type = kind == 0 ? 7 : 5;
    if (kind < 2) zone.push(z);
    if (kind == 2) {
      vmsh_curve_el_t c;
      c.el_idx = 500;
      curve.push(c);
    }
    mesh_t m;
    EXPECT_FATAL(redist_rebuild_mesh(m, 3, hex, zone, curve),
                 "Missing element after redistribution");
  }
}

TEST_F(Redist, PartitionEntryPointsNeedParMetis) {
  mesh_t m;
  vork::test::stdio_capture cap;
  box_mesh(m, 2, 1, 1);
  cap.finish();
  std::vector<int32_t> parts;
  EXPECT_FATAL(parmetis_partition_mesh(m, parts), "VORK needs to be built with ParMETIS support");
  EXPECT_FATAL(parmetis_partition_simple(m, parts),
               "VORK needs to be built with ParMETIS support");
}
