/*
 * Checks the parallel point search and evaluation against closed-form fields on small box meshes
 * split over the MPI ranks. A global_interpolation_t is set up from a dofmap, then searches
 * points, then evaluates nodal values, and the results are compared with the formula at the same
 * points. The ranks enter set-up and search together, also when they bring no points. The helpers
 * build the sheared mesh, draw points that can be drawn again from their seed, and catch printed
 * output. Further cases cover relocation, redistribution, masks, log lines, refused arguments and
 * a mesh with a hole.
 */
#include "global_interpolation/global_interpolation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/mask.hpp"
#include "sem/dofmap.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {
constexpr int32_t NX = 3, NY = 2, NZ = 2;
const double xs[NX + 1] = {0.0, 0.7, 1.5, 3.0};  // uneven element widths
const double ys[NY + 1] = {0.0, 0.4, 1.0};
const double zs[NZ + 1] = {0.0, 1.1, 1.6};

// The affine map of global element g: uneven box, then a global shear.
std::array<double, 3> map_point(double r, double s, double t, int32_t g) {
  // Inverts the numbering g = ex + NX * (ey + NY * ez), x running fastest: g = 7 gives ex = 1, ey
  // = (7 / 3) % 2 = 0 and ez = 7 / 6 = 1.
  const int32_t ex = g % NX, ey = (g / NX) % NY, ez = g / (NX * NY);
  // (r + 1) / 2 takes the reference range [-1, 1] to [0, 1], so r = 0 with ex = 1 lands halfway
  // between 0.7 and 1.5, at 1.1.
  const double x = xs[ex] + (r + 1) / 2 * (xs[ex + 1] - xs[ex]);
  const double y = ys[ey] + (s + 1) / 2 * (ys[ey + 1] - ys[ey]);
  const double z = zs[ez] + (t + 1) / 2 * (zs[ez + 1] - zs[ez]);
  return {x + 0.3 * y - 0.1 * z, y + 0.2 * z, z + 0.05 * x};
}

// The total degree is three and map_point is affine, so elements with four or more points per
// direction hold this field exactly. That is what lets the tests demand agreement down to
// rounding.
double poly(double x, double y, double z) {
  return 1.0 + x - 2.0 * y + 0.5 * x * y * z + z * z * z - x * x * y;
}

// Uneven element counts, the last rank empty when there are several.
std::vector<std::vector<int32_t>> lists() {
  const int32_t nel = NX * NY * NZ;
  const int32_t holders = pe_size > 1 ? pe_size - 1 : 1;
  std::vector<int32_t> counts(pe_size, 0);
  int32_t left = nel;
  for (int32_t r = 0; r < holders; ++r) {
    // The counts go above and below the mean in turn and the last holder takes what is left. On
    // four ranks nel / holders is 4, which gives 5, 3, 4 and 0 elements.
    counts[r] = r + 1 == holders ? left : std::max(1, nel / holders + (r % 2 ? -1 : 1));
    left -= counts[r];
  }
  return test::split_counts(counts);
}

// A split mesh together with the exact nodal values of poly. The steps build on each other: the
// mesh is split, build prepares the dofmap, map moves the nodes with map_point, and the field is
// sampled last so that it belongs to the mapped coordinates.
struct mesh_fixture {
  test::coef_chain ch;
  std::vector<std::vector<int32_t>> l;
  std::vector<double> field;
  explicit mesh_fixture(int32_t lx) : l(lists()) {
    test::box_mesh_split(ch.msh, NX, NY, NZ, l);
    ch.build(lx);
    const auto& mine = l[pe_rank];
    // The callback receives the rank's local element index while map_point wants the global one.
    // Without mine[e] each rank would shape its elements like the first ones of the box.
    ch.map([&](double r, double s, double t, int32_t e) { return map_point(r, s, t, mine[e]); });
    field.resize(ch.dof.size());
    for (int32_t i = 0; i < ch.dof.size(); ++i) field[i] = poly(ch.dof.x[i], ch.dof.y[i], ch.dof.z[i]);
  }
};

// n random interior points of random elements of the whole box, seeded by rank.
std::vector<double> random_points(int32_t n, unsigned seed) {
  std::mt19937 gen(seed);
  // Staying 0.05 away from the reference faces leaves each point with one containing element, so
  // the result does not depend on a choice between neighbours.
  std::uniform_real_distribution<double> u(-0.95, 0.95);
  std::vector<double> p;
  for (int32_t i = 0; i < n; ++i) {
    const auto g = static_cast<int32_t>(gen() % (NX * NY * NZ));
    const auto q = map_point(u(gen), u(gen), u(gen), g);
    p.insert(p.end(), q.begin(), q.end());
  }
  return p;
}

// Runs f and returns what this process wrote to standard output meanwhile. GoogleTest allows one
// stdout capture at a time, so f must not start another.
std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}
}  // namespace

// Sends the same points through the four combinations of the two finder settings. Each result must
// match poly, and the four must agree with one another even more closely.
TEST(GlobalInterp, ExactOnPolynomialFieldsWithEveryFinderPair) {
  for (int32_t lx : {4, 7}) {
    mesh_fixture m(lx);
    // With several ranks the last one asks for nothing, but it still makes the same calls as the
    // others.
    const int32_t n = (pe_size > 1 && pe_rank == pe_size - 1) ? 0 : 10000 / pe_size;
    const std::vector<double> pts = random_points(n, 100 + pe_rank);
    std::vector<std::vector<double>> results;
    for (const char* el : {"", "AABB"}) {
      for (const char* pe : {"", "AABB"}) {
        test::scoped_env env;
        env.set("VORK_GLOBAL_INTERP_EL_FINDER", std::string(el));
        env.set("VORK_GLOBAL_INTERP_PE_FINDER", std::string(pe));
        global_interpolation_t gi;
        captured([&] { gi.init_dof(m.ch.dof); });
        // A first find on other points: the second one must not depend on it.
        const std::vector<double> other = random_points(50, 7 + pe_rank);
        captured([&] { gi.find_points_xyz(other.data(), 50); });
        const std::string out = captured([&] { gi.find_points_xyz(pts.data(), n); });
        EXPECT_EQ(out, "") << "lx " << lx << " el '" << el << "' pe '" << pe << "'";
        // The start value -1 makes an entry that evaluate leaves unwritten show up in the
        // comparison below.
        std::vector<double> v(n, -1.0);
        gi.evaluate(v.data(), m.field.data());
        for (int32_t i = 0; i < n; ++i) {
          const double want = poly(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
          // The tolerance is relative for large values and absolute below one: a value of 20
          // allows 2e-11, a value of 0.1 allows 1e-12.
          ASSERT_NEAR(v[i], want, 1e-12 * std::max(1.0, std::abs(want)))
              << "lx " << lx << " point " << i << " el '" << el << "' pe '" << pe << "'";
          ASSERT_NE(gi.pe_owner[i], -1);
        }
        results.push_back(v);
      }
    }
    // The first finder pair is the reference. The finders only propose candidates, so changing
    // them should not move a value by more than rounding.
    for (std::size_t k = 1; k < results.size(); ++k) {
      for (int32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(results[k][i], results[0][i], 1e-13 * std::max(1.0, std::abs(results[0][i])));
      }
    }
  }
}

TEST(GlobalInterp, LogLinesOfSetUpAndFind) {
  mesh_fixture m(3);
  struct row_t {
    std::optional<std::string> value;
    const char* el_line;
    const char* pe_line;
  };
  // The setting is case-sensitive but tolerates a trailing blank: aabb ends with the Cartesian
  // finders, while AABB followed by a space still selects the boxes.
  const std::vector<row_t> rows = {
      {std::nullopt, "Using Cartesian element finder", "Using Cartesian PE finder"},
      {"", "Using Cartesian element finder", "Using Cartesian PE finder"},
      {"aabb", "Using Cartesian element finder", "Using Cartesian PE finder"},
      {"AABB", "Using AABB element finder", "Using AABB PE finder"},
      {"AABB ", "Using AABB element finder", "Using AABB PE finder"},
  };
  for (const row_t& r : rows) {
    test::scoped_env env;
    env.clear_log_variables();
    env.set("VORK_GLOBAL_INTERP_EL_FINDER", r.value);
    env.set("VORK_GLOBAL_INTERP_PE_FINDER", r.value);
    std::string text;
    {
      test::log_capture log;
      global_interpolation_t gi;
      captured([&] {
        gi.init_dof(m.ch.dof);
        const double p[3] = {1.0, 0.5, 0.5};
        // Rank 0 alone brings a point. The other ranks pass a count of zero and take part in the
        // search all the same.
        gi.find_points_xyz(p, pe_rank == 0 ? 1 : 0);
      });
      text = log.finish();
    }
    if (pe_rank != 0) continue;
    const std::vector<std::string> in_order = {
        "Global Interpolation",
        "Initializing global interpolation",
        "Tolerance:   0.2220446E-12",
        "Padding  :   0.1000000E-01",
        r.el_line,
        r.pe_line,
        "Global interpolation initialized (s):",
        "Global interpolation, finding points",
        "Found PE candidates time since start of findpts (s):",
        "Sent to points to PE candidates, time since start of find_points (s):",
        "Element candidates found, now time for finding rst, time since start of find_points (s):",
        "Found rst with Newton iteration, time (s):",
        "Checking validity of points and choosing best candidates.",
        "Checking validity of points.",
        "Global interpolation find points done, time (s):",
    };
    // at moves behind each match, so the lines must appear in this order and an earlier occurrence
    // cannot stand in for a later line.
    std::size_t at = 0;
    for (const std::string& line : in_order) {
      const std::size_t f = text.find(line, at);
      ASSERT_NE(f, std::string::npos) << line << "\n" << text;
      at = f + line.size();
    }
    // The label is 48 characters long, so num is the 15 characters behind it: two blanks, "0.",
    // seven digits, the E at index 11 and three characters of exponent.
    const std::size_t t = text.find("Global interpolation find points done, time (s):");
    const std::string num = text.substr(t + 48, 15);
    EXPECT_EQ(num.substr(0, 4), "  0.") << num;
    EXPECT_EQ(num[11], 'E') << num;
  }
}

// Uses one object for an empty search and then for a search with a point no element contains, so
// the second search also has to work after the first.
TEST(GlobalInterp, UnownedPointsAndEmptySearches) {
  mesh_fixture m(4);
  global_interpolation_t gi;
  captured([&] { gi.init_dof(m.ch.dof); });
  // Nobody has points: nothing is written, the patterns are empty.
  EXPECT_EQ(captured([&] { gi.find_points_xyz(nullptr, 0); }), "");
  EXPECT_EQ(gi.n_points_local, 0);
  EXPECT_TRUE(gi.glb_intrp_comm.send_pe.empty());
  EXPECT_TRUE(gi.glb_intrp_comm.recv_pe.empty());

  // A point far outside and one inside, on rank 0.
  const double p[6] = {0.9, 0.5, 0.5, 40.0, 40.0, 40.0};
  const int32_t n = pe_rank == 0 ? 2 : 0;
  const std::string out = captured([&] { gi.find_points_xyz(p, n); });
  if (pe_rank == 0) {
    // The message counts points from one, while pe_owner and points_missed count from zero: point
    // 2 here is index 1.
    EXPECT_NE(out.find("No owning rank found for  point  2  with coords"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Interpolation will always yield 0.0. Try increase padding."),
              std::string::npos);
    EXPECT_EQ(gi.pe_owner[1], -1);
    EXPECT_NE(gi.pe_owner[0], -1);
  }
  EXPECT_EQ(gi.points_missed, pe_rank == 0 ? std::vector<int32_t>{1} : std::vector<int32_t>{});
  // Evaluating twice, with v reset to -1 each time, shows that the unowned entry is written as 0.0
  // on each call and that evaluating leaves the search result usable.
  for (int rep = 0; rep < 2; ++rep) {
    std::vector<double> v(n, -1.0);
    gi.evaluate(v.data(), m.field.data());
    if (pe_rank == 0) {
      EXPECT_EQ(v[1], 0.0);
      EXPECT_NEAR(v[0], poly(0.9, 0.5, 0.5), 1e-12);
    }
  }
}

// Points searched moved into their own element and then moved back onto its faces, edges and
// corners keep that element: a field that jumps between elements is evaluated there from the
// point's own element, which a plain search of the shared points does not ensure.
TEST(GlobalInterp, RelocatedPointsKeepTheirElement) {
  mesh_fixture m(4);
  const dofmap_t& dof = m.ch.dof;
  const int32_t n = dof.size(), lxyz = m.ch.Xh.lxyz;
  const auto& mine = m.l[pe_rank];
  std::vector<double> jumping(static_cast<std::size_t>(n)), moved[3];
  // i / lxyz is the local element of node i and mine turns it into the global number, so two
  // elements disagree by at least 10 at a node they share.
  for (int32_t i = 0; i < n; ++i) jumping[i] = m.field[i] + 10.0 * mine[i / lxyz];
  const std::vector<double>* xyz[3] = {&dof.x, &dof.y, &dof.z};
  for (int d = 0; d < 3; ++d) {
    moved[d] = *xyz[d];
    for (int32_t e = 0; e * lxyz < n; ++e) {
      double c = 0.0;
      // c is the mean of the element's node coordinates in direction d. Each node goes a tenth of
      // the way towards it, so a node at 0 with c = 1 moves to 0.1.
      for (int32_t i = 0; i < lxyz; ++i) c += (*xyz[d])[e * lxyz + i] / lxyz;
      for (int32_t i = 0; i < lxyz; ++i) moved[d][e * lxyz + i] += 0.1 * (c - moved[d][e * lxyz + i]);
    }
  }
  for (const bool relocated : {false, true}) {
    global_interpolation_t gi;
    captured([&] {
      gi.init_dof(m.ch.dof);
      if (relocated) {
        // The search sees the shrunken points, which lie inside their own element. relocate_points
        // then puts the shared coordinates in their place while the element chosen by the search
        // stays.
        gi.find_coords(moved[0].data(), moved[1].data(), moved[2].data(), n);
        gi.relocate_points(dof.x.data(), dof.y.data(), dof.z.data());
      } else {
        gi.find_coords(dof.x.data(), dof.y.data(), dof.z.data(), n);
      }
    });
    EXPECT_TRUE(gi.points_missed.empty());
    std::vector<double> v(static_cast<std::size_t>(n), -1.0);
    gi.evaluate(v.data(), jumping.data());
    int32_t other = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (relocated) ASSERT_NEAR(v[i], jumping[i], 1e-12 * std::max(1.0, std::abs(jumping[i]))) << i;
      // Elements differ by 10 or more at shared nodes, so 1e-6 cleanly separates a value from
      // another element from mere rounding.
      if (std::abs(v[i] - jumping[i]) > 1e-6) ++other;
    }
    // The count is summed over the ranks because a single rank, for instance one without elements,
    // may have no such point itself.
    MPI_Allreduce(MPI_IN_PLACE, &other, 1, MPI_INT32_T, MPI_SUM, vork_comm);
    // The plain search answers some shared points from a neighbour.
    if (!relocated) EXPECT_GT(other, 0);
  }
}

// Covers two ways to bring points to their owners: a pattern that sends values after a plain
// search, and find_and_redist, which replaces the caller's points by those located on this rank.
TEST(GlobalInterp, FindAndRedistKeepsOwnPoints) {
  mesh_fixture m(4);
  global_interpolation_t gi;
  captured([&] { gi.init_dof(m.ch.dof); });
  const int32_t n0 = 300;
  std::vector<double> pts = random_points(n0, 55 + pe_rank);

  // First the redistribution pattern of a plain find: one value per own point to its owner.
  captured([&] { gi.find_points_xyz(pts.data(), n0); });
  glb_intrp_comm_t redist;
  gi.init_redist_comm(redist);
  // got has room for the points located on this rank, whose number can differ from the n0 points
  // it asked for.
  std::vector<double> send(n0), got(gi.n_points_local, -1.0);
  for (int32_t i = 0; i < n0; ++i) send[i] = pts[3 * i + 1];  // the y coordinate
  redist.sendrecv(send.data(), got.data(), n0, gi.n_points_local);
  // The values are only transported, never recomputed, so they must equal the received coordinates
  // exactly.
  for (int32_t j = 0; j < gi.n_points_local; ++j) EXPECT_EQ(got[j], gi.xyz_local[3 * j + 1]);
  redist.free();

  int32_t n = n0;
  // pts and n are input and output at once. The original list is gone afterwards, which is why the
  // check below draws it again from the seed.
  captured([&] { gi.find_and_redist(pts, n); });
  EXPECT_TRUE(gi.all_points_local);
  EXPECT_EQ(static_cast<int32_t>(pts.size()), 3 * n);
  if (m.ch.msh.nelv == 0) EXPECT_EQ(n, 0);
  int32_t total = 0;
  MPI_Allreduce(&n, &total, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  // Redistribution must keep the total: four ranks bring 4 * 300 = 1200 points and must still hold
  // 1200 together.
  EXPECT_EQ(total, n0 * pe_size);
  // The points grouped by asking rank ascending, each group in that rank's order: the points
  // of every rank are drawn with its seed, so each group is a subsequence of that list.
  for (int32_t r = 0; r < pe_size; ++r) {
    const std::vector<double> theirs = random_points(n0, 55 + r);
    // at only moves forward through the asking rank's list. A point out of order would not be met
    // again, at would run up to n0, and the assertion below would fail.
    int32_t at = 0;
    for (int32_t j = 0; j < gi.n_points_pe_local[r]; ++j) {
      const double* p = &pts[3 * (gi.points_offset_pe_local[r] + j)];
      while (at < n0 && !(theirs[3 * at] == p[0] && theirs[3 * at + 1] == p[1] &&
                          theirs[3 * at + 2] == p[2])) {
        ++at;
      }
      ASSERT_LT(at, n0) << "rank " << r << " point " << j;
      ++at;
    }
  }
  // Evaluation is local: no message, and on this rank alone.
  const int64_t before = glb_intrp_comm_mpi_calls;
  std::vector<double> v(n, -1.0);
  // Rank 0 evaluates on its own while the others skip the call, so an evaluation that needed
  // another rank would have no partner here.
  if (pe_rank == 0 || pe_size == 1) gi.evaluate(v.data(), m.field.data());
  EXPECT_EQ(glb_intrp_comm_mpi_calls, before);
  if (pe_rank == 0 || pe_size == 1) {
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(gi.pe_owner[i], pe_rank);
      ASSERT_NEAR(v[i], poly(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]), 1e-11);
    }
  }
  // Brings the ranks that skipped the evaluation back in step with rank 0 before the next test
  // makes shared calls.
  MPI_Barrier(vork_comm);
}

// Sets up on a mask covering only some elements, then goes through repeated freeing and the
// arguments that must stop the set-up.
TEST(GlobalInterp, MaskedSetUpAndErrors) {
  mesh_fixture m(4);
  const int32_t lxyz = 64;
  // A rank without elements gets k = 0 and so an empty mask, yet it joins the set-up like the
  // others.
  const int32_t k = std::min(3, m.ch.msh.nelv);
  std::vector<int32_t> idx(static_cast<std::size_t>(k * lxyz));
  // Nodes are stored element by element, 4 * 4 * 4 = 64 each, so these indices cover whole
  // elements: k = 3 gives 0 to 191.
  for (int32_t i = 0; i < k * lxyz; ++i) idx[i] = i;
  mask_t mask;
  mask.init_from_array(idx.data(), k * lxyz);
  global_interpolation_t gi;
  captured([&] { gi.init_dof(m.ch.dof, std::nullopt, std::nullopt, std::nullopt, &mask); });
  // nelv counts the masked elements, while n_dof keeps the size of the full field, which is also
  // what evaluate_masked is handed along with the mask.
  EXPECT_EQ(gi.nelv, k);
  EXPECT_EQ(gi.n_dof, m.ch.dof.size());
  // A point of the first element of rank 0.
  const auto q = map_point(0.1, 0.2, -0.3, m.l[0][0]);
  const int32_t n = pe_rank == 0 ? 1 : 0;
  captured([&] { gi.find_points_xyz(q.data(), n); });
  double v = -1.0;
  gi.evaluate_masked(&v, m.field.data(), mask);
  if (pe_rank == 0) EXPECT_NEAR(v, poly(q[0], q[1], q[2]), 1e-12);
  // free can be repeated on the same object and, further down, be called on one that was never set
  // up.
  gi.free();
  gi.free();
  EXPECT_EQ(gi.n_dof, m.ch.dof.size());  // kept by free
  global_interpolation_t fresh;
  fresh.free();

  // One index more than the 64 nodes of an element, so the mask cannot be divided into whole
  // elements.
  std::vector<int32_t> odd(65);
  for (int32_t i = 0; i < 65; ++i) odd[i] = i;
  mask_t bad;
  bad.init_from_array(odd.data(), 65);
  global_interpolation_t g2;
  EXPECT_FATAL(g2.init_dof(m.ch.dof, std::nullopt, std::nullopt, std::nullopt, &bad),
               "Mask size must be a multiple of the number of elements in the mesh.");

  // Unequal point counts per direction stop on every rank before any collective.
  space_t flat, uneven;
  flat.init(GLL, 4, 4);
  uneven.lx = uneven.ly = 4;  // no quadrature builds it: only the counts are read
  uneven.lz = 3;
  uneven.lxyz = 48;
  for (space_t* sp : {&flat, &uneven}) {
    // The coordinate pointers are null, so the stop has to come from the counts in sp, here for
    // instance 4 * 4 * 3 = 48 points.
    EXPECT_FATAL(g2.init_xyz(nullptr, nullptr, nullptr, 3, 0, *sp),
                 "Global interpolation needs three-dimensional elements with lx = ly = lz");
  }
}

// A 3 x 3 x 3 box of unit elements without its centre element: points in the hole (its centre,
// just inside its faces, edges and corners, within the padding of the elements around it) are
// not found, points on the hole's faces and just inside the mesh are found with the exact values
// of a field the elements hold exactly, at every order and on every number of ranks.
TEST(GlobalInterp, PointsInAHoleAreNeverFound) {
  struct point_row_t {
    const char* what;
    std::array<double, 3> p;
    bool found;
  };
  // A point a inside the mesh must be kept and one b inside the hole refused. In a unit element
  // 1e-6 past the face is 1 + 2e-6 in reference coordinates, and the row with 0.004 reaches 1.008,
  // so being within a padding of 0.01 is not enough to be found.
  const double a = 1e-10, b = 1e-6;
  const std::vector<point_row_t> rows = {
      {"hole centre", {1.5, 1.5, 1.5}, false},
      {"just inside a hole face", {1.0 + b, 1.5, 1.5}, false},
      {"just inside the opposite face", {1.5, 2.0 - b, 1.3}, false},
      {"within the padding of a face", {1.5, 1.5, 1.0 + 0.004}, false},
      {"just inside a hole edge", {1.0 + b, 1.0 + b, 1.7}, false},
      {"just inside a hole corner", {2.0 - b, 2.0 - b, 2.0 - b}, false},
      {"on a hole face", {1.0, 1.5, 1.5}, true},
      {"on the opposite face", {1.5, 2.0, 1.3}, true},
      {"on a hole edge", {1.0, 1.0, 1.7}, true},
      {"on a hole corner", {2.0, 2.0, 2.0}, true},
      {"1e-10 inside the mesh at a face", {1.0 - a, 1.5, 1.5}, true},
      {"1e-10 inside the mesh at an edge", {1.2, 2.0 + a, 2.0 + a}, true},
      {"1e-10 inside the outer boundary", {3.0 - a, 0.5, a}, true},
      {"an ordinary interior point", {0.3, 2.6, 1.1}, true},
  };
  // No variable appears above the second power, so elements with lx = 3, the smallest used here,
  // already hold f exactly.
  auto f = [](double x, double y, double z) {
    return 1.0 + x - 2.0 * y + 0.5 * x * y * z + 0.25 * x * x - z * z;
  };
  std::vector<double> pts;
  for (const auto& r : rows) pts.insert(pts.end(), r.p.begin(), r.p.end());
  const auto n = static_cast<int32_t>(rows.size());
  for (int32_t ranks = 1; ranks <= pe_size; ++ranks) {
    test::on_ranks(ranks, [&] {
      std::vector<int32_t> holders;
      // Element 13 = 1 + 3 * (1 + 3 * 1) is the centre. Leaving it out of the lists makes the
      // hole.
      for (int32_t g = 0; g < 27; ++g)
        if (g != 13) holders.push_back(g);
      std::vector<std::vector<int32_t>> l(static_cast<std::size_t>(pe_size));
      // Deals the 26 elements out in contiguous blocks of nearly equal size: on four ranks k = 13
      // goes to 13 * 4 / 26 = 2, and the blocks hold 7, 6, 7 and 6.
      for (std::size_t k = 0; k < holders.size(); ++k)
        l[k * static_cast<std::size_t>(pe_size) / holders.size()].push_back(holders[k]);
      for (int32_t lx = 3; lx <= 10; ++lx) {
        test::coef_chain ch;
        test::box_mesh_split(ch.msh, 3, 3, 3, l);
        ch.build(lx);
        std::vector<double> field(static_cast<std::size_t>(ch.dof.size()));
        for (int32_t i = 0; i < ch.dof.size(); ++i)
          field[i] = f(ch.dof.x[i], ch.dof.y[i], ch.dof.z[i]);
        global_interpolation_t gi;
        captured([&] {
          gi.init_dof(ch.dof);
          gi.find_points_xyz(pts.data(), n);  // every rank asks for every point
        });
        std::vector<double> v(static_cast<std::size_t>(n), -1.0);
        gi.evaluate(v.data(), field.data());
        // Filled with k ascending, so the comparison after the loop fixes the order of
        // points_missed as well as its content.
        std::vector<int32_t> missed;
        for (int32_t k = 0; k < n; ++k) {
          const point_row_t& r = rows[k];
          const std::string at = std::string(r.what) + ", lx " + std::to_string(lx) + ", " +
                                 std::to_string(pe_size) + " ranks";
          if (!r.found) {
            missed.push_back(k);
            EXPECT_EQ(gi.pe_owner[k], -1) << at;
            EXPECT_EQ(gi.el_owner[k], -1) << at;
            EXPECT_EQ(v[k], 0.0) << at;
            continue;
          }
          EXPECT_NE(gi.pe_owner[k], -1) << at;
          EXPECT_NEAR(v[k], f(r.p[0], r.p[1], r.p[2]), 1e-12) << at;
        }
        EXPECT_EQ(gi.points_missed, missed);
      }
    });
  }
}
