#include "tools/pair_zones.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "io/file.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/vmsh_box.hpp"
#include "tools/tarvek_run.hpp"

using namespace vork;

namespace {

// An nx x ny x nz box on one rank whose six sides are labeled zones 1..6 (x-, x+, y-, y+,
// z-, z+); `order` may list the facets of a side in another order.
void labeled_box(mesh_t& m, int nx, int ny, int nz, bool reverse_x_plus = false) {
  test::box_mesh(m, nx, ny, nz, {.deformed = false, .finalize = false});
  auto el = [&](int i, int j, int k) { return i + nx * (j + ny * k); };
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j) m.mark_labeled_facet(0, el(0, j, k), 1);
  for (int k = nz - 1; k >= 0; --k)
    for (int j = 0; j < ny; ++j) {
      const int jj = reverse_x_plus ? ny - 1 - j : j;
      m.mark_labeled_facet(1, el(nx - 1, jj, k), 2);
    }
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nx; ++i) {
      m.mark_labeled_facet(2, el(i, 0, k), 3);
      m.mark_labeled_facet(3, el(i, ny - 1, k), 4);
    }
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      m.mark_labeled_facet(4, el(i, j, 0), 5);
      m.mark_labeled_facet(5, el(i, j, nz - 1), 6);
    }
  m.finalize();
}

std::string pair_and_capture(mesh_t& m, std::vector<int32_t> a, std::vector<int32_t> b,
                             double tol) {
  test::stdio_capture cap;
  tarvek_make_periodic(m, a, b, tol);
  return cap.finish().out;
}

}  // namespace

TEST(PairZones, OppositeSidesOfABox) {
  mesh_t m;
  labeled_box(m, 2, 2, 1);
  const std::string out = pair_and_capture(m, {1}, {2}, 1e-8);
  EXPECT_EQ(out, "Periodic zones 1 <-> 2, offset:   2.0000E+00   0.0000E+00   0.0000E+00\n");
  EXPECT_EQ(m.periodic.size, 4);
  // Zone a order, each a->b entry followed by its b->a entry; facets named by local index,
  // partners by global id.
  ASSERT_EQ(m.periodic.facet_el.size(), 4u);
  EXPECT_EQ(m.periodic.facet_el[0].x[0], 0);
  EXPECT_EQ(m.periodic.facet_el[0].x[1], 0);
  EXPECT_EQ(m.periodic.p_facet_el[0].x[0], 1);
  EXPECT_EQ(m.periodic.p_facet_el[0].x[1], 2);
  EXPECT_EQ(m.periodic.facet_el[1].x[0], 1);
  EXPECT_EQ(m.periodic.facet_el[1].x[1], 1);
  EXPECT_EQ(m.periodic.p_facet_el[1].x[1], 1);
  EXPECT_EQ(m.labeled_zones[0].size, 0);
  EXPECT_EQ(m.labeled_zones[1].size, 0);
  EXPECT_EQ(m.labeled_zones[2].size, 2);
  EXPECT_EQ(m.labeled_zones[4].size, 4);
  // Corners across the pair now share their ids.
  for (int32_t i = 0; i < m.periodic.size; i += 2) {
    const auto& fe = m.periodic.facet_el[static_cast<size_t>(i)];
    const auto& nb = m.periodic.facet_el[static_cast<size_t>(i + 1)];
    tuple4_i4_t a = m.get_facet_ids(fe.x[0], fe.x[1]);
    tuple4_i4_t b = m.get_facet_ids(nb.x[0], nb.x[1]);
    std::sort(a.x, a.x + 4);
    std::sort(b.x, b.x + 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.x[k], b.x[k]);
  }
}

TEST(PairZones, ShuffledZoneMatchesAndToleranceDefaults) {
  mesh_t m;
  labeled_box(m, 1, 3, 2, /*reverse_x_plus=*/true);
  EXPECT_EQ(default_tolerance(m), 1e-8 * std::sqrt(1.0 + 9.0 + 4.0));
  pair_and_capture(m, {1, 3}, {2, 4}, 1e-8);
  EXPECT_EQ(m.periodic.size, 2 * 6 + 2 * 2);
  // Zone b is walked in its own (reversed) order, yet every a facet finds its translate.
  for (int32_t i = 0; i < 12; i += 2) {
    const int32_t ea = m.periodic.facet_el[static_cast<size_t>(i)].x[1];
    const int32_t eb_id = m.periodic.p_facet_el[static_cast<size_t>(i)].x[1];
    EXPECT_EQ(eb_id, ea + 1);  // one element in x: the partner is the same element
  }
}

TEST(PairZones, Failures) {
  struct row {
    std::vector<int32_t> a, b;
    double tol;
    std::string msg;
  };
  const std::vector<row> rows = {
      {{1}, {3}, 1e-8,
       "Periodic zone pair has a different number of facets: zone 1 of box.vmsh holds 3 facets, "
       "zone 3 holds 2 facets"},
      // A zone the mesh lacks is an empty one.
      {{1}, {9}, 1e-8,
       "Periodic zone pair has a different number of facets: zone 1 of box.vmsh holds 3 facets, "
       "zone 9 holds no facet"},
      {{7}, {8}, 1e-8,
       "Periodic zone pair refers to an empty labeled zone: zones 7 and 8 of box.vmsh hold no "
       "facet"},
      {{1}, {2}, -1.0,
       "Could not determine a unique periodic facet match: facet 1 of element 1 in zone 1 of "
       "box.vmsh has no facets of zone 2 across the offset (2.0000E+00, 0.0000E+00, 0.0000E+00) "
       "within the tolerance -1.0000E+00"},
      {{0}, {1}, 1e-8, "Zone indices must be in [1,20]"},
      {{1}, {21}, 1e-8, "Zone indices must be in [1,20]"},
      {{3}, {3}, 1e-8, "Periodic zone pair labels must be distinct"},
      // A tolerance wider than the box: every corner of a facet of b lies within it of each
      // corner of the facet of a, so no facet passes the corner test.
      {{3}, {4}, 10.0,
       "Could not determine a unique periodic facet match: facet 3 of element 1 in zone 3 of "
       "box.vmsh has no facets of zone 4 across the offset (0.0000E+00, 3.0000E+00, 0.0000E+00) "
       "within the tolerance 1.0000E+01"},
  };
  for (const auto& r : rows) {
    mesh_t m;
    labeled_box(m, 2, 3, 1);
    test::stdio_capture cap;
    EXPECT_FATAL(tarvek_make_periodic(m, r.a, r.b, r.tol, "box.vmsh"), r.msg);
    cap.finish();
  }
}

TEST(PairZones, RepeatedFacets) {
  // A facet twice in zone a and its partner twice in zone b: the partner is two candidates.
  {
    mesh_t m;
    test::box_mesh(m, 1, 1, 1, {.deformed = false, .finalize = false});
    m.mark_labeled_facet(0, 0, 1);
    m.mark_labeled_facet(0, 0, 1);
    m.mark_labeled_facet(1, 0, 2);
    m.mark_labeled_facet(1, 0, 2);
    m.finalize();
    test::stdio_capture cap;
    EXPECT_FATAL(tarvek_make_periodic(m, {1}, {2}, 1e-8, "twice.vmsh"),
                 "Could not determine a unique periodic facet match: facet 1 of element 1 in "
                 "zone 1 of twice.vmsh has 2 facets of zone 2 across the offset (1.0000E+00, "
                 "0.0000E+00, 0.0000E+00) within the tolerance 1.0000E-08");
    cap.finish();
  }
  // A facet twice in zone b beside two of zone a moves the mean offset off every partner.
  {
    mesh_t m;
    test::box_mesh(m, 1, 2, 1, {.deformed = false, .finalize = false});
    m.mark_labeled_facet(0, 0, 1);
    m.mark_labeled_facet(0, 1, 1);
    m.mark_labeled_facet(1, 0, 2);
    m.mark_labeled_facet(1, 0, 2);
    m.finalize();
    test::stdio_capture cap;
    EXPECT_FATAL(tarvek_make_periodic(m, {1}, {2}, 1e-8),
                 "Could not determine a unique periodic facet match: facet 1 of element 1 in "
                 "zone 1 has no facets of zone 2 across the offset (1.0000E+00, -5.0000E-01, "
                 "0.0000E+00) within the tolerance 1.0000E-08");
    cap.finish();
  }
  // A facet twice in zone a finds its partner taken the second time. Zone b's extra facet keeps
  // the counts equal and moves the mean offset by less than the tolerance.
  {
    mesh_t m;
    const int n = 50;
    test::box_mesh(m, 1, n, 1, {.deformed = false, .finalize = false});
    for (int j = 0; j < n; ++j) m.mark_labeled_facet(0, j, 1);
    m.mark_labeled_facet(0, 0, 1);
    for (int j = 0; j < n; ++j) m.mark_labeled_facet(1, j, 2);
    m.mark_labeled_facet(2, 0, 2);
    m.finalize();
    test::stdio_capture cap;
    EXPECT_FATAL(tarvek_make_periodic(m, {1}, {2}, 0.05),
                 "Periodic zone mapping is not one-to-one for facet 1 on element 1 with centroid"
                 "   0.0000E+00   5.0000E-01   5.0000E-01. It conflicts with a previous match to "
                 "facet 2 on element 1.");
    cap.finish();
  }
}

TEST(PairZones, NonHexahedraStop) {
  mesh_t m;
  test::box_mesh_2d(m, 2, 1, {.deformed = false, .finalize = false});
  m.mark_labeled_facet(0, 0, 1);
  m.mark_labeled_facet(1, 1, 2);
  m.finalize();
  EXPECT_FATAL(tarvek_make_periodic(m, {1}, {2}, 1e-8),
               "tarvek only supports hexahedral meshes: element 1 of zone 1 is not a hexahedron "
               "(the mesh is two-dimensional)");
}

TEST(PairZones, IdJoinHasItsOwnTolerance) {
  // Zone b shifted by 2e-7 off the translation: within --tol 1e-5, beyond the join's 1e-7.
  mesh_t m;
  test::box_mesh(m, 1, 1, 1, {.deformed = false, .finalize = false});
  m.mark_labeled_facet(0, 0, 1);
  m.mark_labeled_facet(1, 0, 2);
  for (int v : {1, 3, 5, 7}) m.elements[0].e->point(v)->x[1] += 2e-7 * (v == 1 ? 1 : -1);
  m.finalize();
  {
    test::scoped_env env;
    env.set("VORK_PERIODIC_TOL", std::nullopt);
    test::stdio_capture cap;
    EXPECT_FATAL(tarvek_make_periodic(m, {1}, {2}, 1e-5), "Cannot find matching periodic point");
    cap.finish();
  }
}

// The grid lookup finds exactly the candidates of the plain double loop over every facet.
TEST(PairZones, GridLookupEqualsThePlainLoop) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  const double tol = 1e-3;
  std::vector<zone_facet_t> zb;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      zone_facet_t f;
      f.facet = 1;
      f.element = static_cast<int32_t>(zb.size());
      const double y = i * 0.01 + (i % 3 == 0 ? 0.5e-3 * jitter(rng) : 0.0);
      const double z = j * 0.01;
      const double c[4][2] = {{0, 0}, {0.01, 0}, {0.01, 0.01}, {0, 0.01}};
      for (int k = 0; k < 4; ++k) f.corners[static_cast<size_t>(k)] = {2.0, y + c[k][0], z + c[k][1]};
      f.centroid = {2.0, y + 0.005, z + 0.005};
      zb.push_back(f);
    }
  zb.push_back(zb[17]);  // a duplicate: its partner has two candidates
  const facet_matcher_t grid(zb, tol);
  const std::array<double, 3> offset{2.0, 0.0, 0.0};
  for (size_t i = 0; i < zb.size(); ++i) {
    zone_facet_t a = zb[i];
    for (auto& c : a.corners) c[0] -= 2.0;
    a.centroid[0] -= 2.0;
    if (i % 5 == 0) a.centroid[1] += 0.9e-3 * jitter(rng);
    // The plain loop of the text.
    int count = 0, found = -1;
    for (size_t j = 0; j < zb.size(); ++j) {
      const auto& b = zb[j];
      const double d = tarvek_norm(b.centroid[0] - a.centroid[0] - offset[0],
                                   b.centroid[1] - a.centroid[1] - offset[1],
                                   b.centroid[2] - a.centroid[2] - offset[2]);
      if (d <= tol && facet_vertices_match(a, b, offset, tol)) ++count, found = static_cast<int>(j);
    }
    if (count == 1) {
      EXPECT_EQ(grid.find(a, offset), found);
    } else {
      EXPECT_FATAL(grid.find(a, offset), "Could not determine a unique periodic facet match");
    }
  }
  // A facet far beyond every cell of the grid (finite, but no cell index can hold it) has no
  // candidate either.
  for (double far : {1e300, -1e300, 1e17}) {
    zone_facet_t a = zb[0];
    a.centroid[1] = far;
    for (auto& c : a.corners) c[1] = far;
    EXPECT_FATAL(grid.find(a, offset), "Could not determine a unique periodic facet match");
  }
}

// Element ids that are not storage positions: zone entries name the facet's element by local
// index and the partner by global id, so the written file names the right elements.
TEST(PairZones, ElementIdsThatAreNotPositions) {
  mesh_t m;
  m.init_nelv(3, 2);
  auto pt = [](int i, int j, int k) {
    return point_t(i, j, k, 1 + i + 3 * (j + 2 * k));
  };
  for (int e = 0; e < 2; ++e)
    m.add_hex(e, 10 * (e + 1), pt(e, 0, 0), pt(e + 1, 0, 0), pt(e, 1, 0), pt(e + 1, 1, 0),
              pt(e, 0, 1), pt(e + 1, 0, 1), pt(e, 1, 1), pt(e + 1, 1, 1));
  m.mark_labeled_facet(0, 0, 1);
  m.mark_labeled_facet(1, 1, 2);
  m.finalize();
  test::stdio_capture cap;
  tarvek_make_periodic(m, {1}, {2}, 1e-8);
  cap.finish();
  ASSERT_EQ(m.periodic.size, 2);
  EXPECT_EQ(m.periodic.facet_el[0].x[1], 0);     // local index of element 10
  EXPECT_EQ(m.periodic.p_facet_el[0].x[1], 20);  // partner by global id
  EXPECT_EQ(m.periodic.facet_el[1].x[1], 1);     // local index of element 20
  EXPECT_EQ(m.periodic.p_facet_el[1].x[1], 10);

  // Written: the periodic records name elements 10 and 20 with their partners.
  const std::string name = (std::filesystem::temp_directory_path() /
                            ("vork_pair_ids_" + std::to_string(::getpid()) + ".vmsh"))
                               .string();
  test::vmsh_types_ensure();
  {
    test::log_capture quiet;
    file_t f;
    f.init(name);
    f.write(m);
  }
  std::ifstream in(name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto i32 = [&](std::size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  const std::size_t z0 = 8 + 2 * 228;
  // The two periodic records, then one for each of the zones 1 and 2 made periodic.
  ASSERT_EQ(i32(z0), 4) << "four zone records";
  for (int32_t label : {1, 2}) {
    const std::size_t at = z0 + 4 + 36 * static_cast<std::size_t>(label + 1);
    EXPECT_EQ(i32(at + 12), label);
    EXPECT_EQ(i32(at + 32), 6);
  }
  std::vector<std::array<int32_t, 4>> records;  // e, f, p_e, p_f of the periodic records
  for (std::size_t r = 0; r < 2; ++r) {
    const std::size_t at = z0 + 4 + 36 * r;
    EXPECT_EQ(i32(at + 32), 5);
    records.push_back({i32(at), i32(at + 4), i32(at + 8), i32(at + 12)});
  }
  EXPECT_EQ(records, (std::vector<std::array<int32_t, 4>>{{10, 1, 20, 2}, {20, 2, 10, 1}}));

  // Read back: the points of the planes x = 0 and x = 2 share their ids, and only they.
  mesh_t r;
  {
    test::log_capture quiet;
    file_t f;
    f.init(name);
    f.read(r);
  }
  std::filesystem::remove(name);
  ASSERT_EQ(r.nelv, 2);
  std::map<int32_t, std::set<std::array<double, 3>>> at_id;
  for (int32_t e = 0; e < r.nelv; ++e) {
    EXPECT_EQ(r.elements[static_cast<size_t>(e)].e->id(), 10 * (e + 1));
    for (int v = 0; v < 8; ++v) {
      const point_t* p = r.elements[static_cast<size_t>(e)].e->point(v);
      at_id[p->id()].insert(p->x);
    }
  }
  EXPECT_EQ(at_id.size(), 8u) << "12 positions, the 4 of x = 2 joined to x = 0";
  for (const auto& [id, where] : at_id) {
    if (where.size() == 1) {
      EXPECT_EQ(where.begin()->at(0), 1.0) << id;
    } else {
      ASSERT_EQ(where.size(), 2u) << id;
      EXPECT_EQ(where.begin()->at(0), 0.0) << id;
      EXPECT_EQ(where.rbegin()->at(0), 2.0) << id;
      EXPECT_EQ(where.begin()->at(1), where.rbegin()->at(1)) << id;
      EXPECT_EQ(where.begin()->at(2), where.rbegin()->at(2)) << id;
    }
  }
}
