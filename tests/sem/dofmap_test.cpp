#include "sem/dofmap.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/mask.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"
#include "sem/space.hpp"
#include "support/box_mesh.hpp"
#include "support/dofmap_check.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/re2_file_bytes.hpp"

using namespace vork;

namespace {

// Number of indices of point (i, j, k) on the element boundary: 3 corner, 2 edge, 1 face.
int boundary_count(int32_t i, int32_t j, int32_t k, int32_t n, int32_t gdim) {
  auto at_end = [n](int32_t a) { return a == 0 || a == n - 1 ? 1 : 0; };
  return at_end(i) + at_end(j) + (gdim == 3 ? at_end(k) : 0);
}

// A mesh of the given hexahedra (eight points each, tensor vertex order), finalized.
void hex_mesh(mesh_t& msh, const std::vector<std::array<point_t, 8>>& els) {
  msh.init_nelv(3, static_cast<int32_t>(els.size()));
  for (size_t e = 0; e < els.size(); ++e) {
    const auto& p = els[e];
    msh.add_hex(static_cast<int32_t>(e), static_cast<int32_t>(e) + 1, p[0], p[1], p[2], p[3],
                p[4], p[5], p[6], p[7]);
  }
  msh.finalize();
}

// The unit cube [0, 1]^3 with vertex ids 1..8, optionally moved by `shift`.
std::array<point_t, 8> unit_cube(double sx = 0.0, double sy = 0.0, double sz = 0.0) {
  std::array<point_t, 8> p;
  for (int v = 0; v < 8; ++v) {
    p[v] = point_t(sx + (v & 1), sy + ((v >> 1) & 1), sz + ((v >> 2) & 1), v + 1);
  }
  return p;
}

// One hexahedron with curve data `types` / `data` (nek5000 side order, from 0).
void curved_hex(mesh_t& msh, const std::array<point_t, 8>& p, const int32_t (&types)[12],
                const double (&data)[12][5]) {
  msh.init_nelv(3, 1);
  msh.add_hex(0, 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  msh.mark_curve_element(0, data, types);
  msh.finalize();
}

using test::gll_space;
space_t gll(int32_t lx, int32_t gdim = 3) { return gll_space(lx, gdim); }

}  // namespace

// ---- Global numbering ----------------------------------------------------------------------

TEST(Dofmap, LinearSpaceGivesTheMeshVertexIds) {
  mesh_t msh;
  test::box_mesh(msh, 3, 2, 2, {.deformed = true});
  space_t Xh = gll(2);
  dofmap_t dm;
  dm.init(msh, Xh);
  ASSERT_EQ(dm.size(), 8 * 12);
  for (int32_t e = 0; e < msh.nelv; ++e) {
    for (int v = 0; v < 8; ++v) {
      const point_t& p = *msh.elements[e].e->point(v);
      const size_t idx = static_cast<size_t>(8 * e + v);  // vertex v sits at slab entry v
      EXPECT_EQ(dm.global_id[idx], p.id()) << e << " " << v;
      EXPECT_EQ(dm.x[idx], p.x[0]);
      EXPECT_EQ(dm.y[idx], p.x[1]);
      EXPECT_EQ(dm.z[idx], p.x[2]);
      EXPECT_FALSE(dm.shared[idx]);
    }
  }
}

// Vertices 1..P, edge interiors P+1..P+E*N (all used), face interiors N^2 per facet after
// them (all used), element interiors 0; over the deformed box places and ids match one to one.
TEST(Dofmap, IdRangesOfABoxAtOrderThree) {
  mesh_t msh;
  test::box_mesh(msh, 3, 2, 2, {.deformed = true});
  ASSERT_EQ(msh.glb_meds, 27 + 24 + 24);
  ASSERT_EQ(msh.glb_mfcs, 16 + 18 + 18);
  space_t Xh = gll(4);
  dofmap_t dm;
  dm.init(msh, Xh);
  const int64_t P = msh.glb_mpts, E = msh.glb_meds, F = msh.glb_mfcs, N = 2;
  ASSERT_EQ(P, 4 * 3 * 3);
  std::set<int64_t> edge_ids, face_ids;
  for (int32_t e = 0; e < msh.nelv; ++e) {
    for (int32_t k = 0; k < 4; ++k) {
      for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i) {
          const size_t idx = static_cast<size_t>(i + 4 * (j + 4 * (k + 4 * e)));
          const int64_t id = dm.global_id[idx];
          switch (boundary_count(i, j, k, 4, 3)) {
            case 3:
              EXPECT_GE(id, 1);
              EXPECT_LE(id, P);
              break;
            case 2:
              EXPECT_GT(id, P);
              EXPECT_LE(id, P + E * N);
              edge_ids.insert(id);
              break;
            case 1:
              EXPECT_GT(id, P + E * N);
              EXPECT_LE(id, P + E * N + F * N * N);
              face_ids.insert(id);
              break;
            default:
              EXPECT_EQ(id, 0);
              EXPECT_FALSE(dm.shared[idx]);
          }
        }
      }
    }
  }
  EXPECT_EQ(static_cast<int64_t>(edge_ids.size()), E * N);
  EXPECT_EQ(static_cast<int64_t>(face_ids.size()), F * N * N);
  EXPECT_EQ(test::check_one_to_one(test::dof_points(dm)), "");
  EXPECT_TRUE(std::none_of(dm.shared.get(), dm.shared.get() + dm.size(), [](bool s) { return s; }));
}

// Two hexahedra meeting at a face (or along an edge only), the second in each of the 48
// rotations and reflections of its vertex order, vertex ids permuted several ways so that the
// smallest id of the shared face sits at each corner in both neighbour orders: every physical
// point has one id, shared by both elements exactly on the common entity.
TEST(Dofmap, SharedFacesAndEdgesInEveryOrientation) {
  // Vertex ids over the lattice {0, 1, 2} x {0, 1, 2} x {0, 1}: identity and shuffles.
  std::vector<std::vector<int32_t>> id_tables(1, std::vector<int32_t>(18));
  std::iota(id_tables[0].begin(), id_tables[0].end(), 1);
  std::mt19937 rng(20240611u);
  for (int s = 0; s < 3; ++s) {
    id_tables.push_back(id_tables[0]);
    std::shuffle(id_tables.back().begin(), id_tables.back().end(), rng);
  }
  auto lattice_point = [](const std::vector<int32_t>& ids, int i, int j, int k) {
    return point_t(i, j, k, ids[static_cast<size_t>(i + 3 * (j + 3 * k))]);
  };
  static constexpr int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                      {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  struct placement {
    const char* name;
    int ox, oy;
  };
  static constexpr placement placements[2] = {{"face", 1, 0}, {"edge", 1, 1}};

  int cases = 0;
  for (const placement& pl : placements) {
    for (const auto& ids : id_tables) {
      for (int pm = 0; pm < 6; ++pm) {
        for (int flips = 0; flips < 8; ++flips) {
          std::array<point_t, 8> a, b;
          for (int v = 0; v < 8; ++v) {
            a[v] = lattice_point(ids, v & 1, (v >> 1) & 1, (v >> 2) & 1);
            const int q[3] = {v & 1, (v >> 1) & 1, (v >> 2) & 1};
            int c[3];
            for (int d = 0; d < 3; ++d) c[perms[pm][d]] = (flips >> d) & 1 ? 1 - q[d] : q[d];
            b[v] = lattice_point(ids, pl.ox + c[0], pl.oy + c[1], c[2]);
          }
          mesh_t msh;
          hex_mesh(msh, {a, b});
          for (int32_t lx = 3; lx <= 6; ++lx) {
            space_t Xh = gll(lx);
            dofmap_t dm;
            dm.init(msh, Xh);
            const std::string bad = test::check_one_to_one(test::dof_points(dm));
            EXPECT_EQ(bad, "") << pl.name << " perm " << pm << " flips " << flips << " lx " << lx;
            int32_t zeros = 0;
            for (int32_t p = 0; p < dm.size(); ++p) zeros += dm.global_id[p] == 0 ? 1 : 0;
            EXPECT_EQ(zeros, 2 * (lx - 2) * (lx - 2) * (lx - 2));
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 2 * 4 * 48 * 4);
}

namespace {

// A periodic direction: coordinate `axis` at `high` is the place at `low`.
struct period_t {
  int axis;
  double low, high;
};

// Empty when points at one place carry one id in `dm`, the two ends of every period counted
// as one place; else the first pair that breaks it.
std::string one_id_per_place(const dofmap_t& dm, const std::vector<period_t>& periods,
                             double tol = 1e-10) {
  std::vector<test::dof_point> pts = test::dof_points(dm);
  for (test::dof_point& p : pts) {
    double* c[3] = {&p.x, &p.y, &p.z};
    for (const period_t& q : periods)
      if (std::abs(*c[q.axis] - q.high) < tol) *c[q.axis] = q.low;
  }
  return test::check_one_to_one(pts, tol);
}

}  // namespace

// One periodic element layer: the vertices at z = 0 and z = 1 are one, so a side face joins
// two corners to their own images and its ids alone cannot tell its bottom from its top. Two
// elements side by side, each listing its vertices from any corner of its square (as an
// extruded two-dimensional mesh does), still give each place of their face one id.
TEST(Dofmap, SharedFacesOfOnePeriodicLayerInEveryRotation) {
  test::ensure_mpi_types();
  const double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
  const std::string path = "/tmp/vork_dofmap_layer_" + std::to_string(::getpid()) + ".re2";
  int cases = 0;
  for (int ra = 0; ra < 4; ++ra) {
    for (int rb = 0; rb < 4; ++rb) {
      test::re2_spec_t spec;
      for (int e = 0; e < 2; ++e) {
        test::re2_el_t el;
        for (int v = 0; v < 8; ++v) {
          const int c = (v % 4 + (e == 0 ? ra : rb)) % 4;
          el.x[v] = e + cx[c];
          el.y[v] = cy[c];
          el.z[v] = v < 4 ? 0.0 : 1.0;
        }
        spec.els.push_back(el);
      }
      spec.bcs = test::periodic_box_bcs(2, 1, 1, {false, false, true});
      test::write_file_bytes(path, test::re2_bytes(spec));
      mesh_t msh;
      {
        test::stdio_capture quiet;
        file_t f;
        f.init(path);
        f.read(msh);
        quiet.finish();
      }
      for (int32_t lx = 3; lx <= 5; ++lx) {
        space_t Xh = gll(lx);
        dofmap_t dm;
        dm.init(msh, Xh);
        EXPECT_EQ(one_id_per_place(dm, {{2, 0.0, 1.0}}), "")
            << "rotations " << ra << ", " << rb << ", lx " << lx;
        ++cases;
      }
    }
  }
  std::remove(path.c_str());
  EXPECT_EQ(cases, 4 * 4 * 3);
}

// The shipped cylinder (a two-dimensional mesh of rotated quadrilaterals extruded to one
// periodic layer, periodic in y as well, curved about the body): each place one id.
TEST(Dofmap, EveryPlaceOfTheCylinderHasOneId) {
  test::ensure_mpi_types();
  mesh_t msh;
  {
    test::stdio_capture quiet;
    file_t f;
    f.init(std::string(VORK_EXAMPLES_DIR) + "/cylinder/cylinder.vmsh");
    f.read(msh);
    quiet.finish();
  }
  space_t Xh = gll(6);
  dofmap_t dm;
  dm.init(msh, Xh);
  EXPECT_EQ(one_id_per_place(dm, {{1, -15.0, 15.0}, {2, 0.0, 1.0}}, 1e-9), "");
}

// Ids of one element worked out by hand from the rules: an edge numbered from its end of
// smaller vertex id, and a face counted from its corner of smallest id, fast towards the
// smaller of that corner's two neighbours.
TEST(Dofmap, EdgeAndFaceIdsFollowTheVertexIds) {
  const int32_t ids[8] = {8, 3, 6, 1, 7, 2, 5, 4};
  std::array<point_t, 8> p = unit_cube();
  for (int v = 0; v < 8; ++v) p[v].set_id(ids[v]);
  mesh_t msh;
  hex_mesh(msh, {p});
  space_t Xh = gll(4);
  dofmap_t dm;
  dm.init(msh, Xh);
  const int64_t P = 8, E = 12, N = 2;
  auto at = [&](int32_t i, int32_t j, int32_t k) { return dm.global_id[static_cast<size_t>(i + 4 * (j + 4 * k))]; };

  // Edge 1, vertices 1 -> 2 with ids 8 -> 3: numbered from vertex 2.
  tuple_i4_t edge;
  msh.elements[0].e->edge_id(edge, 0);
  const int64_t eb = P + 1 + (msh.get_global_edge(edge) - 1) * N;
  EXPECT_EQ(at(2, 0, 0), eb);
  EXPECT_EQ(at(1, 0, 0), eb + 1);

  // Face 5 (k = 0), corners 1, 2, 4, 3 with ids 8, 3, 1, 6: origin at vertex 4 (i = j = 3),
  // fast towards vertex 2 (id 3 < 6), that is along j.
  tuple4_i4_t face;
  msh.elements[0].e->facet_id(face, 4);
  const int64_t fb = P + E * N + 1 + (msh.get_global_facet(face) - 1) * N * N;
  EXPECT_EQ(at(2, 2, 0), fb + 0);
  EXPECT_EQ(at(2, 1, 0), fb + 1);
  EXPECT_EQ(at(1, 2, 0), fb + 2);
  EXPECT_EQ(at(1, 1, 0), fb + 3);
}

TEST(Dofmap, QuadrilateralEdgesAreNumberedThroughTheFacets) {
  mesh_t msh;
  test::box_mesh_2d(msh, 3, 2, {.deformed = true});
  space_t Xh = gll(5, 2);
  dofmap_t dm;
  dm.init(msh, Xh);
  ASSERT_EQ(dm.size(), 6 * 25);
  const int64_t P = msh.glb_mpts, N = 3, edges = 3 * 3 + 4 * 2;
  std::set<int64_t> edge_ids;
  for (int32_t e = 0; e < msh.nelv; ++e) {
    for (int32_t j = 0; j < 5; ++j) {
      for (int32_t i = 0; i < 5; ++i) {
        const int64_t id = dm.global_id[static_cast<size_t>(i + 5 * (j + 5 * e))];
        const int b = boundary_count(i, j, 0, 5, 2);
        if (b == 2) EXPECT_LE(id, P);
        if (b == 1) {
          EXPECT_GT(id, P);
          EXPECT_LE(id, P + edges * N);
          edge_ids.insert(id);
        }
        if (b == 0) EXPECT_EQ(id, 0);
      }
    }
  }
  EXPECT_EQ(static_cast<int64_t>(edge_ids.size()), edges * N);
  EXPECT_EQ(test::check_one_to_one(test::dof_points(dm)), "");
  EXPECT_TRUE(std::all_of(dm.z.begin(), dm.z.end(), [](double v) { return v == 0.0; }));
}

// ---- Sizes and life cycle ------------------------------------------------------------------

TEST(Dofmap, SizesAndAGlobalSizeBeyondFourBytes) {
  mesh_t msh;
  test::box_mesh(msh, 5, 2, 1);
  space_t Xh = gll(4);
  dofmap_t dm;
  EXPECT_EQ(dm.size(), 0);
  dm.init(msh, Xh);
  EXPECT_EQ(dm.size(), 640);
  EXPECT_EQ(dm.global_size(), 64 * 10);
  EXPECT_EQ(dm.msh, &msh);
  EXPECT_EQ(dm.Xh, &Xh);

  // 512 points per element times 4.2 million elements is past the 4-byte range; the global
  // count is read from the mesh at every call.
  space_t X8 = gll(8);
  dm.init(msh, X8);
  const int32_t keep = msh.glb_nelv;
  msh.glb_nelv = 4200000;
  EXPECT_EQ(dm.global_size(), int64_t{512} * 4200000);
  EXPECT_GT(dm.global_size(), int64_t{2147483647});
  msh.glb_nelv = keep;
}

TEST(Dofmap, SpaceAndMeshDimensionMustAgree) {
  mesh_t m3, m2;
  test::box_mesh(m3, 2, 1, 1);
  test::box_mesh_2d(m2, 2, 1);
  space_t flat = gll(3, 2), solid = gll(3);
  dofmap_t dm;
  dm.init(m3, solid);
  const std::vector<int64_t> ids = dm.global_id;
  EXPECT_FATAL(dm.init(m3, flat), "Invalid dimension of function space for the given mesh");
  EXPECT_FATAL(dm.init(m2, solid), "Invalid dimension of function space for the given mesh");
  // Nothing was released by the refused calls.
  EXPECT_EQ(dm.msh, &m3);
  EXPECT_EQ(dm.size(), 2 * 27);
  EXPECT_EQ(dm.global_id, ids);
}

TEST(Dofmap, InitAgainEqualsInitOnceAndFreeIsAlwaysSafe) {
  dofmap_t never;
  never.free();
  never.free();
  EXPECT_EQ(never.size(), 0);
  EXPECT_EQ(never.msh, nullptr);

  mesh_t big, small;
  test::box_mesh(big, 2, 2, 2, {.deformed = true});
  test::box_mesh(small, 2, 1, 1);
  space_t X3 = gll(3), X5 = gll(5);
  dofmap_t once, twice;
  once.init(big, X5);
  twice.init(small, X3);
  twice.init(big, X5);
  EXPECT_EQ(twice.size(), once.size());
  EXPECT_EQ(twice.global_id, once.global_id);
  EXPECT_TRUE(std::equal(twice.shared.get(), twice.shared.get() + twice.size(), once.shared.get()));
  EXPECT_EQ(twice.x, once.x);
  EXPECT_EQ(twice.y, once.y);
  EXPECT_EQ(twice.z, once.z);

  twice.free();
  EXPECT_EQ(twice.msh, nullptr);
  EXPECT_EQ(twice.Xh, nullptr);
  EXPECT_TRUE(twice.global_id.empty());
  EXPECT_TRUE(twice.x.empty());
  EXPECT_EQ(twice.shared, nullptr);
  EXPECT_EQ(twice.size(), 0);
  twice.free();
}

namespace {
// An extended dofmap whose own release must run when init starts over.
struct counting_dofmap : dofmap_t {
  int released = 0;
  void free() override {
    ++released;
    dofmap_t::free();
  }
};
}  // namespace

TEST(Dofmap, InitReleasesThroughTheDynamicType) {
  mesh_t msh;
  test::box_mesh(msh, 2, 1, 1);
  space_t X3 = gll(3);
  counting_dofmap dm;
  dm.init(msh, X3);
  dm.init(msh, X3);
  EXPECT_EQ(dm.released, 2);
  EXPECT_EQ(dm.size(), 54);
}

// ---- Coordinates -----------------------------------------------------------------------

TEST(DofmapCoordinates, UnitCubeCentreAndTheLinearMap) {
  mesh_t msh;
  hex_mesh(msh, {unit_cube()});
  space_t Xh = gll(3);
  dofmap_t dm;
  dm.init(msh, Xh);
  EXPECT_EQ(dm.x[13], 0.5);
  EXPECT_EQ(dm.y[13], 0.5);
  EXPECT_EQ(dm.z[13], 0.5);
  // Every point is the trilinear image of its reference point: here (1 + xi) / 2.
  for (int32_t k = 0; k < 3; ++k) {
    for (int32_t j = 0; j < 3; ++j) {
      for (int32_t i = 0; i < 3; ++i) {
        const size_t p = static_cast<size_t>(i + 3 * (j + 3 * k));
        EXPECT_NEAR(dm.x[p], (1.0 + Xh.points[i]) / 2.0, 1e-15);
        EXPECT_NEAR(dm.y[p], (1.0 + Xh.points[j]) / 2.0, 1e-15);
        EXPECT_NEAR(dm.z[p], (1.0 + Xh.points[k]) / 2.0, 1e-15);
      }
    }
  }
}

TEST(DofmapCoordinates, CurvesChangeNothingAtOrderOne) {
  int32_t types[12] = {3, 0, 0, 0, 0, 4, 0, 0, 4, 0, 0, 0};
  double data[12][5] = {};
  data[0][0] = 0.8;
  data[5][0] = 1.3, data[5][1] = 0.4, data[5][2] = 1.2;
  data[8][0] = -0.3, data[8][1] = 0.1, data[8][2] = 0.6;
  mesh_t plain, curved;
  hex_mesh(plain, {unit_cube()});
  curved_hex(curved, unit_cube(), types, data);
  space_t Xh = gll(2);
  dofmap_t a, b;
  a.init(plain, Xh);
  b.init(curved, Xh);
  for (int32_t p = 0; p < 8; ++p) {
    EXPECT_NEAR(b.x[p], a.x[p], 1e-15) << p;
    EXPECT_NEAR(b.y[p], a.y[p], 1e-15) << p;
    EXPECT_EQ(b.z[p], a.z[p]) << p;
  }
}

TEST(DofmapCoordinates, ArcRadiusMustExceedHalfTheChord) {
  const double limit = 1.0000100135803223 * 1.0 / 2.0;  // chord of side 1 is 1
  struct radius_case {
    double r;
    bool passes;
  };
  const radius_case cases[] = {{0.5, false},
                               {-0.5, false},
                               {limit, false},
                               {std::nextafter(limit, 1.0), true},
                               {-std::nextafter(limit, 1.0), true},
                               {0.5000049, false}};
  for (const radius_case& c : cases) {
    int32_t types[12] = {3};
    double data[12][5] = {};
    data[0][0] = c.r;
    mesh_t msh;
    curved_hex(msh, unit_cube(), types, data);
    space_t Xh = gll(4);
    dofmap_t dm;
    if (c.passes) {
      dm.init(msh, Xh);
      EXPECT_EQ(dm.size(), 64);
    } else {
      EXPECT_FATAL(dm.init(msh, Xh), "Radius to small for arced element surface");
    }
  }
}

// For each of the eight arc sides and both signs of the radius: the side's points lie on the
// circle of that radius through its end vertices with the centre on the expected side, z is
// untouched, and the change of every point from the linear map for -r is the mirror image
// (about the chord) of the change for +r.
TEST(DofmapCoordinates, ArcsBendTheirSideOntoTheCircle) {
  // Sides (from 0): end vertices in side direction and the slab index of the side's points.
  static constexpr int ends[8][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0},
                                     {4, 5}, {5, 7}, {7, 6}, {6, 4}};
  const int32_t lx = 6;
  space_t Xh = gll(lx);
  // A sheared element, so the sides are not axis-aligned.
  std::array<point_t, 8> p = unit_cube();
  for (int v = 0; v < 8; ++v) p[v] = point_t(p[v].x[0] * 1.5 + 0.3 * p[v].x[1], p[v].x[1] + 0.2 * p[v].x[0], p[v].x[2] * 0.7, v + 1);
  mesh_t plain;
  hex_mesh(plain, {p});
  dofmap_t lin;
  lin.init(plain, Xh);

  auto vertex_index = [&](int v) {
    return (v & 1) * (lx - 1) + ((v >> 1) & 1) * (lx - 1) * lx + ((v >> 2) & 1) * (lx - 1) * lx * lx;
  };
  for (int s = 0; s < 8; ++s) {
    const double r = 2.5;
    dofmap_t dm[2];
    for (int sg = 0; sg < 2; ++sg) {
      int32_t types[12] = {};
      double data[12][5] = {};
      types[s] = 3;
      data[s][0] = sg == 0 ? r : -r;
      mesh_t msh;
      curved_hex(msh, p, types, data);
      dm[sg].init(msh, Xh);
    }
    const point_t& P1 = p[ends[s][0]];
    const point_t& P2 = p[ends[s][1]];
    const double dx = P2.x[0] - P1.x[0], dy = P2.x[1] - P1.x[1], D = std::hypot(dx, dy);
    const double ux = dx / D, uy = dy / D;                 // along the chord
    const double h = std::sqrt(r * r - D * D / 4.0);      // centre from the chord midpoint
    const double mx = (P1.x[0] + P2.x[0]) / 2.0, my = (P1.x[1] + P2.x[1]) / 2.0;
    // Positive radius: centre to the left of P1 -> P2.
    const double cx[2] = {mx - h * uy, mx + h * uy}, cy[2] = {my + h * ux, my - h * ux};
    const int32_t i0 = vertex_index(ends[s][0]), i1 = vertex_index(ends[s][1]);
    const int32_t step = (i1 - i0) / (lx - 1);
    for (int32_t t = 0; t < lx; ++t) {
      const size_t q = static_cast<size_t>(i0 + t * step);
      for (int sg = 0; sg < 2; ++sg) {
        EXPECT_NEAR(std::hypot(dm[sg].x[q] - cx[sg], dm[sg].y[q] - cy[sg]), r, 1e-13)
            << "side " << s << " point " << t << " sign " << sg;
      }
    }
    for (int32_t q = 0; q < dm[0].size(); ++q) {
      // Change from the linear map, split along and across the chord.
      const double ax = dm[0].x[q] - lin.x[q], ay = dm[0].y[q] - lin.y[q];
      const double bx = dm[1].x[q] - lin.x[q], by = dm[1].y[q] - lin.y[q];
      EXPECT_NEAR(ax * ux + ay * uy, bx * ux + by * uy, 1e-13) << s << " " << q;
      EXPECT_NEAR(-ax * uy + ay * ux, -(-bx * uy + by * ux), 1e-13) << s << " " << q;
      EXPECT_EQ(dm[0].z[q], lin.z[q]);
      EXPECT_EQ(dm[1].z[q], lin.z[q]);
    }
  }
}

TEST(DofmapCoordinates, MidpointSidesMakeQuadraticEdges) {
  const int32_t lx = 5;  // the middle point of every side is at reference 0
  space_t Xh = gll(lx);
  mesh_t plain;
  hex_mesh(plain, {unit_cube()});
  dofmap_t lin;
  lin.init(plain, Xh);

  // Side 1 (vertices 1 -> 2, hexahedron edge at j = k = 0) and side 11 (vertices 4 -> 8,
  // at i = j = lx - 1) with midpoints on the straight line: nothing moves.
  {
    int32_t types[12] = {};
    double data[12][5] = {};
    types[0] = 4, data[0][0] = 0.5;
    types[10] = 4, data[10][0] = 1.0, data[10][1] = 1.0, data[10][2] = 0.5;
    mesh_t msh;
    curved_hex(msh, unit_cube(), types, data);
    dofmap_t dm;
    dm.init(msh, Xh);
    for (int32_t q = 0; q < dm.size(); ++q) {
      EXPECT_NEAR(dm.x[q], lin.x[q], 1e-15) << q;
      EXPECT_NEAR(dm.y[q], lin.y[q], 1e-15) << q;
      EXPECT_NEAR(dm.z[q], lin.z[q], 1e-15) << q;
    }
  }
  // Side 1 with its midpoint moved off the line: the edge becomes the parabola through the
  // two vertices and the midpoint, and the opposite edge (j = lx - 1, k = lx - 1) stays put.
  {
    int32_t types[12] = {};
    double data[12][5] = {};
    types[0] = 4;
    data[0][0] = 0.6, data[0][1] = -0.2, data[0][2] = 0.1;
    mesh_t msh;
    curved_hex(msh, unit_cube(), types, data);
    dofmap_t dm;
    dm.init(msh, Xh);
    for (int32_t i = 0; i < lx; ++i) {
      const double t = Xh.points[i];
      const double w0 = t * (t - 1.0) / 2.0, w1 = 1.0 - t * t, w2 = t * (t + 1.0) / 2.0;
      const size_t q = static_cast<size_t>(i);
      EXPECT_NEAR(dm.x[q], w0 * 0.0 + w1 * 0.6 + w2 * 1.0, 1e-14) << i;
      EXPECT_NEAR(dm.y[q], w1 * -0.2, 1e-14) << i;
      EXPECT_NEAR(dm.z[q], w1 * 0.1, 1e-14) << i;
      const size_t far = static_cast<size_t>(i + lx * ((lx - 1) + lx * (lx - 1)));
      EXPECT_NEAR(dm.x[far], lin.x[far], 1e-15);
      EXPECT_NEAR(dm.y[far], lin.y[far], 1e-15);
      EXPECT_NEAR(dm.z[far], lin.z[far], 1e-15);
    }
    EXPECT_EQ(dm.x[2], 0.6);
    EXPECT_EQ(dm.y[2], -0.2);
    EXPECT_EQ(dm.z[2], 0.1);
  }
}

TEST(DofmapCoordinates, MidpointsOnQuadrilateralsApplyQuietly) {
  mesh_t msh;
  msh.init_nelv(2, 3);
  for (int32_t e = 0; e < 3; ++e) {
    point_t p[4];
    for (int v = 0; v < 4; ++v) p[v] = point_t(e + (v & 1), (v >> 1) & 1, 0.0, 1 + e + (v & 1) + 4 * ((v >> 1) & 1));
    msh.add_quad(e, e + 1, p[0], p[1], p[2], p[3]);
  }
  double data[12][5] = {};
  int32_t two_sides[12] = {4, 0, 4};  // sides 1 and 3
  data[0][0] = 0.5, data[0][1] = -0.25;
  data[2][0] = 0.5, data[2][1] = 1.0;
  msh.mark_curve_element(0, data, two_sides);
  int32_t none[12] = {};
  msh.mark_curve_element(1, data, none);
  msh.finalize();

  space_t Xh = gll(3, 2);
  dofmap_t dm;
  test::stdio_capture cap;
  dm.init(msh, Xh);
  const std::string out = cap.finish().out;
  // Said once for the mesh when a file is read (mesh_t::note_midpoint_sides), not here.
  EXPECT_EQ(out, "");
  // Side 1 of element 0 (j = 0) bends through its midpoint; element 1 stays linear.
  EXPECT_EQ(dm.x[1], 0.5);
  EXPECT_EQ(dm.y[1], -0.25);
  EXPECT_EQ(dm.y[7], 1.0);
  EXPECT_EQ(dm.y[9 + 1], 0.0);
}

TEST(DofmapCoordinates, UserDeformationSeesTheWholeArraysOnce) {
  mesh_t msh;
  test::box_mesh(msh, 2, 2, 1);
  int calls = 0;
  msh.user_deform = [&calls](mesh_t& m, double* x, double* y, double* z, int32_t lx,
                             int32_t ly, int32_t lz) {
    ++calls;
    const int32_t n = lx * ly * lz * m.nelv;
    EXPECT_EQ(lx, 4);
    EXPECT_EQ(ly, 4);
    EXPECT_EQ(lz, 4);
    for (int32_t i = 0; i < n; ++i) {
      x[i] += 10.0;
      y[i] *= 2.0;
      z[i] = -z[i];
    }
  };
  space_t Xh = gll(4);
  dofmap_t dm, ref;
  dm.init(msh, Xh);
  EXPECT_EQ(calls, 1);
  msh.user_deform = nullptr;
  ref.init(msh, Xh);
  for (int32_t i = 0; i < dm.size(); ++i) {
    EXPECT_EQ(dm.x[i], ref.x[i] + 10.0);
    EXPECT_EQ(dm.y[i], ref.y[i] * 2.0);
    EXPECT_EQ(dm.z[i], -ref.z[i]);
  }
}

// ---- Other dofmaps -----------------------------------------------------------------------

TEST(DofmapFromDofmap, SamePointCountCopiesAnotherOrderInterpolates) {
  mesh_t msh;
  test::box_mesh(msh, 2, 1, 2);
  space_t X4 = gll(4), X4b = gll(4), X6 = gll(6);
  dofmap_t src;
  src.init(msh, X4);
  // Coordinates no generation would give: a cubic in each reference direction.
  for (int32_t i = 0; i < src.size(); ++i) {
    src.x[i] += 0.1 * src.x[i] * src.x[i] * src.x[i];
    src.y[i] -= 0.05 * src.z[i] * src.z[i];
    src.z[i] += 1.0 / 3.0;
  }
  dofmap_t same;
  same.init_from_dofmap(src, X4b);
  EXPECT_EQ(same.msh, &msh);
  EXPECT_EQ(same.Xh, &X4b);
  EXPECT_EQ(same.x, src.x);
  EXPECT_EQ(same.y, src.y);
  EXPECT_EQ(same.z, src.z);
  EXPECT_EQ(same.global_id, src.global_id);

  dofmap_t finer, plain;
  finer.init_from_dofmap(src, X6);
  plain.init(msh, X6);
  ASSERT_EQ(finer.size(), 4 * 216);
  for (int32_t i = 0; i < finer.size(); ++i) {
    const double x = plain.x[i], y = plain.y[i], z = plain.z[i];
    EXPECT_NEAR(finer.x[i], x + 0.1 * x * x * x, 1e-13) << i;
    EXPECT_NEAR(finer.y[i], y - 0.05 * z * z, 1e-13) << i;
    EXPECT_NEAR(finer.z[i], z + 1.0 / 3.0, 1e-13) << i;
  }
}

TEST(DofmapSubset, MaskedElementsKeepTheirExactCoordinates) {
  mesh_t msh;
  test::box_mesh(msh, 2, 2, 2, {.deformed = true});
  // Coordinates that a regenerated sub-mesh could not give back.
  msh.user_deform = [](mesh_t& m, double* x, double*, double*, int32_t lx, int32_t ly,
                       int32_t lz) {
    for (int32_t i = 0; i < lx * ly * lz * m.nelv; ++i) x[i] += 1e-3 * std::sin(0.7 * i);
  };
  space_t Xh = gll(3);
  dofmap_t src, sub;
  src.init(msh, Xh);
  std::vector<int32_t> sel;
  for (int32_t e : {2, 6}) {
    for (int32_t p = 0; p < 27; ++p) sel.push_back(27 * e + p);
  }
  mask_t mask;
  mask.init_from_array(sel.data(), static_cast<int32_t>(sel.size()));
  src.subset_by_mask(sub, mask);
  ASSERT_NE(src.subset_mesh, nullptr);
  EXPECT_EQ(sub.msh, src.subset_mesh.get());
  EXPECT_EQ(sub.msh->nelv, 2);
  ASSERT_EQ(sub.size(), 54);
  for (int32_t i = 0; i < 54; ++i) {
    EXPECT_EQ(sub.x[i], src.x[sel[i]]) << i;
    EXPECT_EQ(sub.y[i], src.y[sel[i]]) << i;
    EXPECT_EQ(sub.z[i], src.z[sel[i]]) << i;
  }

  // A second subset replaces the first sub-mesh; init and free of the source release it.
  mask_t one;
  one.init_from_array(sel.data() + 27, 27);
  dofmap_t sub2;
  src.subset_by_mask(sub2, one);
  EXPECT_EQ(src.subset_mesh->nelv, 1);
  EXPECT_EQ(sub2.msh, src.subset_mesh.get());
  for (int32_t i = 0; i < 27; ++i) EXPECT_EQ(sub2.x[i], src.x[sel[27 + i]]);
  sub.free();
  sub2.free();
  src.init(msh, Xh);
  EXPECT_EQ(src.subset_mesh, nullptr);
  src.subset_by_mask(sub, one);
  src.free();
  EXPECT_EQ(src.subset_mesh, nullptr);
}

TEST(DofmapSubset, QuadrilateralMeshesHaveNoSubset) {
  mesh_t msh;
  test::box_mesh_2d(msh, 2, 2);
  space_t Xh = gll(3, 2);
  dofmap_t src, sub;
  src.init(msh, Xh);
  std::vector<int32_t> sel(9);
  std::iota(sel.begin(), sel.end(), 0);
  mask_t mask;
  mask.init_from_array(sel.data(), 9);
  EXPECT_FATAL(src.subset_by_mask(sub, mask), "Subset mesh not implemented for 2d");
}

// Transfinite extension on the 3-point grid of f = xi^2 eta^2 (zeta^2 eta^2 ... in 2-D the
// same): from the vertices only f is 1 everywhere, from vertices and edges xi^2 + eta^2 - 1,
// and with the faces too (3-D) f itself.
TEST(DofmapCoordinates, TransfiniteExtensionByMode) {
  const double zg[3] = {-1.0, 0.0, 1.0};
  struct mode_case {
    int32_t gdim, mode;
    double (*expect)(double, double);
  };
  const mode_case cases[] = {
      {3, 1, [](double, double) { return 1.0; }},
      {3, 2, [](double a, double b) { return a * a + b * b - 1.0; }},
      {3, 3, [](double a, double b) { return a * a * b * b; }},
      {2, 1, [](double, double) { return 1.0; }},
      {2, 2, [](double a, double b) { return a * a + b * b - 1.0; }},
  };
  for (const mode_case& c : cases) {
    const int32_t layers = c.gdim == 3 ? 3 : 1;
    double x[27], w1[27], w2[27];
    for (int32_t k = 0; k < layers; ++k) {
      for (int32_t j = 0; j < 3; ++j) {
        for (int32_t i = 0; i < 3; ++i) x[i + 3 * (j + 3 * k)] = zg[i] * zg[i] * zg[j] * zg[j];
      }
    }
    if (c.gdim == 3) {
      gordon_hall_extend_3d(x, zg, 3, c.mode, w1, w2);
    } else {
      gordon_hall_extend_2d(x, zg, 3, c.mode, w1, w2);
    }
    for (int32_t k = 0; k < layers; ++k) {
      for (int32_t j = 0; j < 3; ++j) {
        for (int32_t i = 0; i < 3; ++i) {
          EXPECT_EQ(x[i + 3 * (j + 3 * k)], c.expect(zg[i], zg[j]))
              << c.gdim << "-D mode " << c.mode << " at " << i << j << k;
        }
      }
    }
  }
}

TEST(Dofmap, UnfilledElementSlotStops) {
  // Two slots, only the first filled: the second is named instead of being dereferenced.
  mesh_t msh;
  msh.lgenc = false;
  msh.init_nelv(3, 2);
  const point_t p[8] = {{0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 3}, {1, 1, 0, 4},
                        {0, 0, 1, 5}, {1, 0, 1, 6}, {0, 1, 1, 7}, {1, 1, 1, 8}};
  msh.add_hex(0, 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  space_t Xh = gll(2);
  dofmap_t dm;
  EXPECT_FATAL(dm.init(msh, Xh), "Mesh element 2 is not set");
}
