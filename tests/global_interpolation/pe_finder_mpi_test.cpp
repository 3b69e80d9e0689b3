/*
 * Checks the two finders that name, for each point, the ranks that may hold it: one looks the
 * point up in a uniform grid shared out over the ranks, the other tests it against boxes
 * contributed by each rank. Both are set up from the coordinates of a split box mesh and fill one
 * stack of point indices per rank, with a matching count. Too many candidates are acceptable, but
 * the true owner must be among them. The remaining tests pin down index limits, messages, box
 * counts and ranks without elements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "global_interpolation/aabb_pe_finder.hpp"
#include "global_interpolation/cartesian_pe_finder.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {
constexpr int32_t NX = 4, NY = 2, NZ = 2;  // 16 unit hexahedra on [0,4] x [0,2] x [0,2]

// Element lists per rank: an even split, or everything on the ranks but the last.
std::vector<std::vector<int32_t>> layout(bool last_empty) {
  const int32_t nel = NX * NY * NZ;
  const int32_t holders = last_empty && pe_size > 1 ? pe_size - 1 : pe_size;
  std::vector<int32_t> counts(pe_size, 0);
  // The first nel % holders ranks take one element more: 16 elements on three holders give 6, 5
  // and 5.
  for (int32_t r = 0; r < holders; ++r) counts[r] = nel / holders + (r < nel % holders ? 1 : 0);
  return test::split_counts(counts);
}

// Returns the rank whose list holds global element g, or -1 if no list does.
int32_t owner_of(const std::vector<std::vector<int32_t>>& lists, int32_t g) {
  for (int32_t r = 0; r < static_cast<int32_t>(lists.size()); ++r) {
    if (std::find(lists[r].begin(), lists[r].end(), g) != lists[r].end()) return r;
  }
  return -1;
}

// Builds the mesh and dofmap that the finders read. A non-empty custom list replaces the layout,
// and last_empty then has no effect.
struct setup_t {
  test::coef_chain ch;
  std::vector<std::vector<int32_t>> lists;
  explicit setup_t(bool last_empty, int32_t lx = 4,
                   std::vector<std::vector<int32_t>> custom = {}, int32_t nx = NX,
                   int32_t ny = NY, int32_t nz = NZ) {
    lists = custom.empty() ? layout(last_empty) : custom;
    test::box_mesh_split(ch.msh, nx, ny, nz, lists);
    ch.build(lx);
  }
  const double* x() const { return ch.dof.x.data(); }
  const double* y() const { return ch.dof.y.data(); }
  const double* z() const { return ch.dof.z.data(); }
};

// The batch query writes into an array indexed by rank, so there is one stack per rank, each
// initialised before use.
std::vector<stack_i4_t> rank_stacks() {
  std::vector<stack_i4_t> s(pe_size);
  for (auto& v : s) v.init();
  return s;
}
}  // namespace

TEST(CartesianPeFinder, OwnersAmongCandidatesOnBothFinders) {
  for (bool last_empty : {false, true}) {
    setup_t s(last_empty);
    cartesian_pe_finder_t cart;
    cart.init(s.x(), s.y(), s.z(), s.ch.msh.nelv, s.ch.Xh, vork_comm, 32, 0.01);
    aabb_pe_finder_t box;
    box.init(s.x(), s.y(), s.z(), s.ch.msh.nelv, s.ch.Xh, vork_comm, 0.01);

    // The same 10^4 interior points on every rank, each in a known element.
    std::mt19937 gen(17);
    // Keeps the points off the element faces, so that owner_of gives the one right answer for each
    // of them.
    std::uniform_real_distribution<double> u(0.001, 0.999);
    const int32_t n = 10000;
    std::vector<double> pts;
    std::vector<int32_t> owner;
    for (int32_t i = 0; i < n; ++i) {
      const auto g = static_cast<int32_t>(gen() % (NX * NY * NZ));
      pts.insert(pts.end(), {g % NX + u(gen), (g / NX) % NY + u(gen), g / (NX * NY) + u(gen)});
      owner.push_back(owner_of(s.lists, g));
    }
    for (pe_finder_t* f : std::vector<pe_finder_t*>{&cart, &box}) {
      std::vector<stack_i4_t> cand = rank_stacks();
      std::vector<int32_t> count(pe_size, -1);
      f->find_candidates_batch(pts.data(), n, cand.data(), count.data());
      // Turns the lists of points per rank into lists of ranks per point, which the owner check
      // below needs.
      std::vector<std::vector<int32_t>> ranks_of(n);
      for (int32_t q = 0; q < pe_size; ++q) {
        ASSERT_EQ(count[q], cand[q].size());
        std::vector<int32_t> listed(cand[q].data(), cand[q].data() + cand[q].size());
        std::vector<int32_t> sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        // Equal neighbours in the sorted copy would mean that a rank got the same point twice.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "rank " << q;
        for (int32_t i : listed) ranks_of[i].push_back(q);
        if (f == &cart) {
          // Grouped by the owner of the point's box, owners ascending, points ascending.
          auto key = [&](int32_t i) {
            const auto b = cart.compute_xyz_idxs(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
            // Flattens the box indices with x fastest, and compute_pe_idx gives the rank in charge
            // of that box. Sorting by this rank first and the point second is the expected order.
            const int64_t g = b[0] + cart.n_boxes * (b[1] + cart.n_boxes * b[2]);
            return std::make_pair(cart.compute_pe_idx(g), i);
          };
          EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                                     [&](int32_t a, int32_t b) { return key(a) < key(b); }));
        } else {
          // The box finder goes through the points in order, so its lists are ascending without
          // any grouping.
          EXPECT_EQ(listed, sorted);
        }
      }
      for (int32_t i = 0; i < n; ++i) {
        // Only the presence of the owner is required; further ranks in the list are allowed.
        ASSERT_NE(std::find(ranks_of[i].begin(), ranks_of[i].end(), owner[i]), ranks_of[i].end())
            << "point " << i << (f == &cart ? " cartesian" : " aabb");
      }
    }
    // Every rank holds the same grid; an empty rank does not move it.
    for (int d = 0; d < 3; ++d) {
      double v[3] = {cart.domain_min[d], cart.domain_max[d], cart.box_size[d]};
      double lo[3], hi[3];
      // If the smallest and the largest value over the ranks agree, all ranks hold the same
      // number.
      MPI_Allreduce(v, lo, 3, MPI_DOUBLE, MPI_MIN, vork_comm);
      MPI_Allreduce(v, hi, 3, MPI_DOUBLE, MPI_MAX, vork_comm);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(lo[k], hi[k]);
      const double ext[3] = {NX, NY, NZ};
      // The padding stretches the domain about its middle: in x, m = 2 gives a maximum of (4 - 2)
      // * 1.01 + 2 = 4.02 and a minimum of -0.02.
      const double m = ext[d] / 2;
      EXPECT_DOUBLE_EQ(cart.domain_max[d], (ext[d] - m) * 1.01 + m);
      EXPECT_DOUBLE_EQ(cart.domain_min[d], (0 - m) * 1.01 + m);
    }
    EXPECT_EQ(cart.n_boxes, 32);
    // The boxes are divided with rounding up, so that none is left over: 32768 boxes on three
    // ranks make 10923 each.
    EXPECT_EQ(cart.n_boxes_per_pe, (32 * 32 * 32 + pe_size - 1) / pe_size);
    // A point on a face shared by elements of two ranks names both, in both finders.
    const double face[3] = {2.0, 0.5, 0.5};
    // Elements 1 and 2 meet at x = 2. If one rank holds both, left and right are equal and the
    // point is still counted once.
    const int32_t left = owner_of(s.lists, 1), right = owner_of(s.lists, 2);
    for (pe_finder_t* f : std::vector<pe_finder_t*>{&cart, &box}) {
      std::vector<stack_i4_t> cand = rank_stacks();
      std::vector<int32_t> count(pe_size, 0);
      f->find_candidates_batch(face, 1, cand.data(), count.data());
      EXPECT_EQ(count[left], 1);
      EXPECT_EQ(count[right], 1);
    }
    point_t p(1, 1, 1);
    stack_i4_t one;
    one.init();
    EXPECT_FATAL(cart.find_candidates(p, one), "cartesian_pe_finder_find not implemented");
  }
}

TEST(CartesianPeFinder, IndexTableAndHoles) {
  test::on_ranks(1, [] {
    // A 3 x 3 x 3 box without its middle element.
    std::vector<int32_t> all;
    // Element 13 = 1 + 3 * (1 + 3 * 1) is the middle one of the box.
    for (int32_t g = 0; g < 27; ++g) {
      if (g != 13) all.push_back(g);
    }
    setup_t s(false, 3, {all}, 3, 3, 3);
    cartesian_pe_finder_t f;
    f.init(s.x(), s.y(), s.z(), s.ch.msh.nelv, s.ch.Xh, vork_comm, 32, 0.01);
    const double lo = f.domain_min[0], h = f.box_size[0];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct row_t {
      const char* what;
      double x;
      int64_t index;
      const char* line;  // start of the line written, or "" for none
    };
    // The valid indices are 0 to 31. Half a box below the domain still gives 0, a full box gives
    // -1, and 32 is already one too far. The padded domain runs from -0.015 to 3.015 with boxes of
    // 3.03 / 32, so 1.5 falls into index 16, a valid box that no element reaches.
    const std::vector<row_t> rows = {
        {"half a box below: index 0", lo - 0.5 * h, 0, ""},
        {"one box below", lo - h, -1, "Point found outside domain:"},
        {"at index n", lo + 32 * h, 32, "Point found outside domain:"},
        {"NaN", nan, -1, "Point found outside domain:"},
        {"huge", 1e300, -1, "Point found outside domain:"},
        {"in the hole", 1.5, 16, "No PE candidates found for point:"},
    };
    for (const row_t& r : rows) {
      const double p[3] = {r.x, 1.5, 1.5};
      EXPECT_EQ(f.compute_xyz_idxs(p[0], p[1], p[2])[0], r.index) << r.what;
      std::vector<stack_i4_t> cand = rank_stacks();
      // A single integer is enough for the counts because this block runs on one rank; -1 shows
      // whether it gets written.
      int32_t count = -1;
      testing::internal::CaptureStdout();
      f.find_candidates_batch(p, 1, cand.data(), &count);
      const std::string out = testing::internal::GetCapturedStdout();
      if (std::string(r.line).empty()) {
        EXPECT_EQ(out, "") << r.what;
        EXPECT_EQ(count, 1) << r.what;
      } else {
        // rfind with position 0 succeeds only if the output begins with the expected line, and the
        // newline count rules out a second message.
        EXPECT_EQ(out.rfind(r.line, 0), 0u) << r.what << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << r.what;
        EXPECT_EQ(count, 0) << r.what;
      }
      if (std::string(r.line) == "Point found outside domain:") {
        EXPECT_NE(out.find("Computed global id:"), std::string::npos);
        EXPECT_NE(out.find("Global box id (x,y,z):"), std::string::npos);
      }
    }
    // Without sub-cells (lz = 1) no box records a rank.
    space_t flat;
    flat.lx = flat.ly = 3;
    flat.lz = 1;
    cartesian_pe_finder_t g;
    g.init(s.x(), s.y(), s.z(), s.ch.msh.nelv, flat, vork_comm, 32, 0.01);
    EXPECT_TRUE(g.box_pe_items.empty());
  });
}

TEST(AabbPeFinder, BoxesPerRankRule) {
  struct row_t {
    int32_t nelv, ranks, local;
  };
  // The rows fit the smallest power of two not below nelv, limited to 4096 divided by the ranks
  // and to at least 1: 100 elements would get 128, but on 64 ranks the limit is 4096 / 64 = 64.
  const std::vector<row_t> rows = {{100, 1, 128},  {4096, 1, 4096}, {5000, 1, 4096},
                                   {3, 1, 4},      {1, 1, 1},       {100, 5000, 1},
                                   {0, 1, 1},      {100, 64, 64},   {33, 2, 64}};
  for (const row_t& r : rows) {
    EXPECT_EQ(aabb_pe_local_boxes(r.nelv, r.ranks), r.local) << r.nelv << " " << r.ranks;
  }
}

TEST(AabbPeFinder, SetUpLineEmptyRanksAndQueries) {
  test::on_ranks(1, [] {
    std::vector<int32_t> all(100);
    for (int32_t g = 0; g < 100; ++g) all[g] = g;
    setup_t s(false, 2, {all}, 5, 5, 4);
    aabb_pe_finder_t f;
    testing::internal::CaptureStdout();
    f.init(s.x(), s.y(), s.z(), 100, s.ch.Xh, vork_comm, 0.1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "128 128\n");
    EXPECT_EQ(f.n_boxes_per_pe, 128);

    // Two padded boxes of the rank that overlap: the batch lists the rank once, the single
    // query once per box.
    bool found = false;
    for (int32_t a = 0; a < 128 && !found; ++a) {
      for (int32_t b = a + 1; b < 128 && !found; ++b) {
        // Uses the same padding of 0.1 as init, so these are the boxes the queries test against.
        const aabb_t i = intersection_aabb(get_aabb(f.pe_aabb[a], 0.1), get_aabb(f.pe_aabb[b], 0.1));
        // Accepts only an overlap with real volume, so that its centre lies clearly inside both
        // boxes and not on a shared face.
        if (!(i.min[0] < i.max[0] && i.min[1] < i.max[1] && i.min[2] < i.max[2])) continue;
        found = true;
        point_t p(i.center[0], i.center[1], i.center[2]);
        stack_i4_t one;
        one.init();
        f.find_candidates(p, one);
        EXPECT_GE(one.size(), 2);
        for (int32_t k = 0; k < one.size(); ++k) EXPECT_EQ(one.data()[k], 0);
        std::vector<stack_i4_t> cand = rank_stacks();
        int32_t count = 0;
        f.find_candidates_batch(p.x.data(), 1, cand.data(), &count);
        EXPECT_EQ(count, 1);
      }
    }
    EXPECT_TRUE(found);

    // On a padded face: inside. Beyond every box: a line and no candidate.
    const aabb_t b0 = get_aabb(f.pe_aabb[0], 0.1);
    std::vector<stack_i4_t> cand = rank_stacks();
    int32_t count = 0;
    f.find_candidates_batch(b0.max.data(), 1, cand.data(), &count);
    EXPECT_EQ(count, 1);
    const double far[3] = {50, 0.5, 0.5};
    testing::internal::CaptureStdout();
    f.find_candidates_batch(far, 1, cand.data(), &count);
    const std::string out = testing::internal::GetCapturedStdout();
    // count still held 1 from the query before, so 0 shows that it is overwritten and not added
    // to.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out.rfind("Point ", 0), 0u);
    EXPECT_NE(out.find(" found to be outside domain, try increasing the padding to find rank "
                       "candidates.\n"),
              std::string::npos);
  });
}

// Shows what a rank without elements adds to the shared box list. With a single rank no rank is
// empty, and the 16 elements simply give 16 boxes.
TEST(AabbPeFinder, EmptyRankContributesEpsilonBoxes) {
  setup_t s(true);
  aabb_pe_finder_t f;
  testing::internal::CaptureStdout();
  f.init(s.x(), s.y(), s.z(), s.ch.msh.nelv, s.ch.Xh, vork_comm, 0.01);
  testing::internal::GetCapturedStdout();
  if (pe_size == 1) {
    EXPECT_EQ(f.n_boxes_per_pe, 16);
    return;
  }
  EXPECT_EQ(f.n_boxes_per_pe, 2);  // the empty rank's 1 is the minimum
  EXPECT_EQ(f.n_glob_boxes, 2 * pe_size);
  // Boxes are stored rank by rank, two each, so these last two belong to the empty rank.
  for (int32_t v = 2 * (pe_size - 1); v < 2 * pe_size; ++v) {
    for (int d = 0; d < 3; ++d) {
      // Minimum and maximum coincide, so the box shrinks to a point near the origin.
      EXPECT_EQ(f.pe_aabb[v].min[d], 2.220446049250313e-16);
      EXPECT_EQ(f.pe_aabb[v].max[d], 2.220446049250313e-16);
    }
  }
}
