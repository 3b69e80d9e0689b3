// The gather-scatter operator on boxes split over the ranks: every copy of every point ends
// as the combination of all its copies, with both MPI exchanges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_mpi.hpp"
#include "gs/gs_neighbour.hpp"
#include "gs_mpi_counters.hpp"
#include "gs_op_fixture.hpp"
#include "support/fatal.hpp"

namespace vork {
namespace {

using test::gs_box_t;

const char* const backends[] = {"MPI", "NEIGHBOUR"};
const gs_box_t boxes[] = {{3, 3, 2, 3}, {3, 2, 0, 4}, {2, 2, 2, 2}, {4, 1, 1, 5}};

// Small integers 1 to 3: sums, products (of at most eight copies), minima and maxima exact.
double small_int(int32_t b, int64_t g) { return 1.0 + static_cast<double>((5 * b + g) % 3); }

// General reals: rounding depends on the order of combination.
double general(int32_t b, int64_t g) {
  return std::sin(0.37 * static_cast<double>(g) + 1.3 * b) + 1.0 / (1.0 + b + g);
}

std::vector<int32_t> owner_for(const gs_box_t& box, bool last_empty) {
  return last_empty ? test::owner_last_rank_empty(box) : test::owner_round_robin(box);
}

TEST(GsOp, EveryCopyBecomesTheCombinationOfAllCopies) {
  for (const char* be : backends) {
    for (const gs_box_t& box : boxes) {
      for (bool last_empty : {false, true}) {
        const auto [f, all] = test::gs_split(box, owner_for(box, last_empty), small_int);
        gs_t gs;
        test::gs_init_with(gs, f, be);
        for (int32_t op = GS_OP_ADD; op <= GS_OP_MAX; ++op) {
          SCOPED_TRACE(std::string(be) + " box " + std::to_string(box.nx) + "x" +
                       std::to_string(box.ny) + "x" + std::to_string(box.nz) + " lx " +
                       std::to_string(box.lx) + (last_empty ? " last rank empty" : "") +
                       " op " + std::to_string(op));
          std::vector<double> u = test::gs_local_values(f, small_int);
          gs.op_vector(u.data(), f.npts, op);
          int32_t wrong = 0;
          for (int32_t i = 0; i < f.npts; ++i) {
            const double e = test::gs_combine_all(all.values.at(f.global_id[i]), op);
            if (u[i] != e && wrong++ < 5) {
              ADD_FAILURE() << "index " << i << " id " << f.global_id[i] << ": " << u[i]
                            << " != " << e;
            }
          }
          EXPECT_EQ(wrong, 0);
        }
        // A sum of ones: every copy its multiplicity, the copies the test counted.
        std::vector<double> ones(static_cast<size_t>(f.npts), 1.0);
        gs.op_vector(ones.data(), f.npts, GS_OP_ADD);
        for (int32_t i = 0; i < f.npts; ++i) {
          ASSERT_EQ(ones[i], static_cast<double>(all.values.at(f.global_id[i]).size()));
        }
      }
    }
  }
}

// The cases the general check above covers, made visible: two local copies of a facet
// point, a point on three ranks, interior and boundary-facet points left alone.
TEST(GsOp, FacetPairsThreeRankPointsAndSinglesOnTheirOwn) {
  const gs_box_t box{3, 3, 2, 3};
  const std::vector<int32_t> owner = test::owner_round_robin(box);
  const auto [f, all] = test::gs_split(box, owner, small_int);
  for (const char* be : backends) {
    gs_t gs;
    test::gs_init_with(gs, f, be);
    int32_t pairs = 0, three_ranks = 0, singles = 0;
    for (int32_t op = GS_OP_ADD; op <= GS_OP_MAX; ++op) {
      std::vector<double> u = test::gs_local_values(f, small_int);
      const std::vector<double> before = u;
      gs.op_vector(u.data(), f.npts, op);
      for (int32_t i = 0; i < f.npts; ++i) {
        const int64_t g = f.global_id[i];
        const std::vector<double>& v = all.values.at(g);
        const std::vector<int32_t>& rk = all.ranks.at(g);
        if (v.size() == 1) {
          EXPECT_EQ(u[i], before[i]);
          ++singles;
        } else if (v.size() == 2 && rk.size() == 1) {
          const double a = v[0], b = v[1];
          const double e[4] = {a + b, a * b, std::min(a, b), std::max(a, b)};
          EXPECT_EQ(u[i], e[op - 1]);
          ++pairs;
        } else if (rk.size() == 3) {
          ++three_ranks;
        }
      }
    }
    EXPECT_GT(singles, 0);
    if (pe_size == 1) EXPECT_GT(pairs, 0);
    if (pe_size == 4) EXPECT_GT(three_ranks, 0);
  }
  // A point on three ranks with values a, b, c held once each.
  if (pe_size == 4) {
    for (const char* be : backends) {
      gs_t gs;
      test::gs_init_with(gs, f, be);
      for (int32_t op = GS_OP_ADD; op <= GS_OP_MAX; ++op) {
        auto by_rank = [](int32_t b, int64_t) { return 2.0 + (b % 4); };
        std::vector<double> u = test::gs_local_values(f, by_rank);
        gs.op_vector(u.data(), f.npts, op);
        const test::gs_copies_t c3 = test::gs_all_copies(box, owner, by_rank);
        for (int32_t i = 0; i < f.npts; ++i) {
          const std::vector<double>& v = c3.values.at(f.global_id[i]);
          if (v.size() != 3 || c3.ranks.at(f.global_id[i]).size() != 3) continue;
          const double a = v[0], b = v[1], c = v[2];
          const double e[4] = {a + b + c, a * b * c, std::min({a, b, c}), std::max({a, b, c})};
          EXPECT_EQ(u[i], e[op - 1]) << be << " op " << op;
        }
      }
    }
  }
}

TEST(GsOp, Vector3EqualsThreeVectorCalls) {
  const gs_box_t box{3, 3, 2, 3};
  const std::vector<int32_t> owner = test::owner_round_robin(box);
  const test::gs_maps_fixture_t f =
      test::gs_box_fixture(box.nx, box.ny, box.nz, box.lx, owner, pe_rank);
  for (const char* be : backends) {
    gs_t gs;
    test::gs_init_with(gs, f, be);
    ASSERT_TRUE(gs.comm->supports_vector);
    // The point-to-point exchange combines in arrival order: exact data only there.
    const bool neighbour = std::strcmp(be, "NEIGHBOUR") == 0;
    auto value = neighbour ? general : small_int;
    for (int32_t op = GS_OP_ADD; op <= GS_OP_MAX; ++op) {
      std::vector<double> x[3], y[3];
      for (int c = 0; c < 3; ++c) {
        x[c] = test::gs_local_values(f, [&](int32_t b, int64_t g) { return value(b + 7 * c, g); });
        y[c] = x[c];
      }
      gs.op_vector3(x[0].data(), x[1].data(), x[2].data(), f.npts, op);
      for (int c = 0; c < 3; ++c) gs.op_vector(y[c].data(), f.npts, op);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(std::memcmp(x[c].data(), y[c].data(), x[c].size() * sizeof(double)), 0)
            << be << " op " << op << " component " << c;
      }
      gs.op_r3(x[0].data(), x[1].data(), x[2].data(), f.npts, GS_OP_MAX);
      gs.op_r4(y[0].data(), f.npts, GS_OP_MAX);
      gs.op_r4(y[1].data(), f.npts, GS_OP_MAX);
      gs.op_r4(y[2].data(), f.npts, GS_OP_MAX);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(x[c], y[c]);
    }
  }
}

TEST(GsOp, NeighbourRepeatsAreBitwiseIdentical) {
  const gs_box_t box{3, 3, 2, 4};
  const std::vector<int32_t> owner = test::owner_round_robin(box);
  const test::gs_maps_fixture_t f =
      test::gs_box_fixture(box.nx, box.ny, box.nz, box.lx, owner, pe_rank);
  gs_t gs;
  test::gs_init_with(gs, f, "NEIGHBOUR");
  for (int32_t op : {GS_OP_ADD, GS_OP_MUL}) {
    std::vector<double> first;
    for (int rep = 0; rep < 5; ++rep) {
      std::vector<double> u = test::gs_local_values(f, general);
      gs.op_vector(u.data(), f.npts, op);
      if (rep == 0) {
        first = u;
      } else {
        EXPECT_EQ(std::memcmp(u.data(), first.data(), u.size() * sizeof(double)), 0)
            << "op " << op << " repeat " << rep;
      }
    }
  }
}

// A rank without elements joins every exchange: the neighbourhood exchange is a collective,
// so deciding the exchange on the point count would leave the other ranks waiting.
TEST(GsOp, RankWithoutElementsJoinsEveryExchange) {
  const gs_box_t box{3, 2, 2, 3};
  const auto [f, all] = test::gs_split(box, test::owner_last_rank_empty(box), small_int);
  if (pe_size > 1 && pe_rank == pe_size - 1) ASSERT_EQ(f.npts, 0);
  for (const char* be : backends) {
    gs_t gs;
    test::gs_init_with(gs, f, be);
    const int64_t collectives = test::gs_mpi_counters.neighbor_alltoallv_calls;
    for (int rep = 0; rep < 3; ++rep) {
      std::vector<double> x[3];
      for (auto& c : x) c = test::gs_local_values(f, small_int);
      gs.op_vector(x[0].data(), f.npts, GS_OP_ADD);
      gs.op_vector3(x[0].data(), x[1].data(), x[2].data(), f.npts, GS_OP_MAX);
      for (int32_t i = 0; i < f.npts; ++i) {
        const std::vector<double>& v = all.values.at(f.global_id[i]);
        EXPECT_EQ(x[0][i], test::gs_combine_all(v, GS_OP_ADD)) << be;
        EXPECT_EQ(x[1][i], test::gs_combine_all(v, GS_OP_MAX)) << be;
      }
    }
    // Every rank started the collective of each of the six exchanges, also without points.
    const bool neighbour = std::strcmp(be, "NEIGHBOUR") == 0;
    EXPECT_EQ(test::gs_mpi_counters.neighbor_alltoallv_calls - collectives,
              neighbour && pe_size > 1 ? 6 : 0)
        << be;
  }
}

// Checked on every rank before any message, so no rank runs on into an exchange alone; the
// operator is usable afterwards.
TEST(GsOp, UnknownOperationStopsEveryRankFirst) {
  const gs_box_t box{3, 3, 2, 3};
  const std::vector<int32_t> owner = test::owner_round_robin(box);
  const auto [f, all] = test::gs_split(box, owner, small_int);
  for (const char* be : backends) {
    gs_t gs;
    test::gs_init_with(gs, f, be);
    std::vector<double> u = test::gs_local_values(f, small_int);
    const std::vector<double> before = u;
    for (int32_t op : {0, 5, -1}) {
      EXPECT_FATAL(gs.op_vector(u.data(), f.npts, op), "Unknown Gather-scatter operation");
      EXPECT_FATAL(gs.op_vector3(u.data(), u.data(), u.data(), f.npts, op),
                   "Unknown Gather-scatter operation");
    }
    EXPECT_EQ(u, before);
    gs.op_vector(u.data(), f.npts, GS_OP_MIN);
    for (int32_t i = 0; i < f.npts; ++i) {
      EXPECT_EQ(u[i], test::gs_combine_all(all.values.at(f.global_id[i]), GS_OP_MIN));
    }
  }
}

TEST(GsOp, InitTwiceReleasesTheFirstSetUpAndFreeIsSafe) {
  gs_t fresh;
  fresh.free();
  fresh.free();
  EXPECT_FALSE(fresh.comm);
  EXPECT_FALSE(fresh.bcknd);

  const gs_box_t a{3, 3, 2, 3}, b{3, 2, 0, 4};
  const test::gs_maps_fixture_t fa =
      test::gs_box_fixture(a.nx, a.ny, a.nz, a.lx, test::owner_round_robin(a), pe_rank);
  const test::gs_maps_fixture_t fb =
      test::gs_box_fixture(b.nx, b.ny, b.nz, b.lx, test::owner_round_robin(b), pe_rank);
  gs_t gs;
  test::gs_init_with(gs, fa, "NEIGHBOUR");
  EXPECT_NE(dynamic_cast<gs_neighbour_t*>(gs.comm.get()), nullptr);
  test::gs_init_with(gs, fb, "MPI");
  EXPECT_NE(dynamic_cast<gs_mpi_t*>(gs.comm.get()), nullptr);

  gs_t ref;
  test::gs_init_with(ref, fb, "MPI");
  EXPECT_EQ(gs.local_count, ref.local_count);
  EXPECT_EQ(gs.shared_count, ref.shared_count);
  EXPECT_EQ(gs.local_points, ref.local_points);
  EXPECT_EQ(gs.shared_indices, ref.shared_indices);
  EXPECT_EQ(*gs.comm->send_ranks, *ref.comm->send_ranks);
  const test::gs_copies_t all = test::gs_all_copies(b, test::owner_round_robin(b), small_int);
  std::vector<double> u = test::gs_local_values(fb, small_int);
  gs.op_vector(u.data(), fb.npts, GS_OP_ADD);
  for (int32_t i = 0; i < fb.npts; ++i) {
    EXPECT_EQ(u[i], test::gs_combine_all(all.values.at(fb.global_id[i]), GS_OP_ADD));
  }
  gs.free();
  EXPECT_FALSE(gs.comm);
  EXPECT_EQ(gs.local_count, 0);
  gs.free();
}

}  // namespace
}  // namespace vork
