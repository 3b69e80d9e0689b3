// The gather-scatter operator on boxes split over the ranks: every copy of every point ends
// as the combination of all its copies, with both MPI exchanges.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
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

// The number of global ids, over all ranks, whose copies do not all hold the same bits;
// the same count on every rank.
int64_t disagreeing_points(const std::vector<int64_t>& ids, const std::vector<double>& u) {
  const int32_t n = static_cast<int32_t>(ids.size());
  std::vector<int32_t> counts(static_cast<size_t>(pe_size));
  MPI_Allgather(&n, 1, MPI_INT32_T, counts.data(), 1, MPI_INT32_T, vork_comm);
  std::vector<int32_t> offs(static_cast<size_t>(pe_size), 0);
  for (int32_t r = 1; r < pe_size; ++r) offs[r] = offs[r - 1] + counts[r - 1];
  const int32_t total = offs.back() + counts.back();
  std::vector<int64_t> all_ids(static_cast<size_t>(std::max(1, total)));
  std::vector<double> all_u(all_ids.size());
  MPI_Allgatherv(ids.data(), n, MPI_INT64_T, all_ids.data(), counts.data(), offs.data(),
                 MPI_INT64_T, vork_comm);
  MPI_Allgatherv(u.data(), n, MPI_DOUBLE, all_u.data(), counts.data(), offs.data(), MPI_DOUBLE,
                 vork_comm);
  std::map<int64_t, uint64_t> first;
  std::set<int64_t> bad;
  for (int32_t i = 0; i < total; ++i) {
    const uint64_t bits = std::bit_cast<uint64_t>(all_u[i]);
    const auto [it, fresh] = first.emplace(all_ids[i], bits);
    if (!fresh && it->second != bits) bad.insert(all_ids[i]);
  }
  return static_cast<int64_t>(bad.size());
}

// After every operation all copies of a point hold the same bits, on every rank, however
// many ranks share it: the values are chosen so that the order of combination shows in the
// result. Sums and products of points on three or more ranks used to be combined in another
// order on each rank, and a minimum or maximum of a signed zero or a NaN on two ranks took
// the value received on each side.
TEST(GsOp, EveryCopyOfAPointHoldsTheSameBits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double few[6] = {-0.0, 0.0, nan, 1.0, -1.0, 0.5};
  const double by_rank[4] = {1.0, 1e-16, -1.0, 3e-16};  // (1 + 1e-16) - 1 != (1 - 1) + 1e-16
  struct value_case {
    const char* name;
    int32_t op;
    std::function<double(int32_t owner, int32_t b, int64_t g)> value;
  };
  const value_case cases[] = {
      {"sum of 1, 1e-16, -1 by rank", GS_OP_ADD,
       [&](int32_t o, int32_t, int64_t) { return by_rank[o % 4]; }},
      {"sum of magnitudes far apart", GS_OP_ADD,
       [](int32_t, int32_t b, int64_t g) {
         return std::ldexp(general(b, g), static_cast<int>((7 * g + 3 * b) % 61) - 30);
       }},
      {"product of factors near 1", GS_OP_MUL,
       [](int32_t, int32_t b, int64_t g) { return 1.0 + 1e-3 * general(b, g); }},
      {"minimum of signed zeros and NaN", GS_OP_MIN,
       [&](int32_t, int32_t b, int64_t g) { return few[(3 * b + g) % 6]; }},
      {"maximum of signed zeros and NaN", GS_OP_MAX,
       [&](int32_t, int32_t b, int64_t g) { return few[(b + 5 * g) % 6]; }},
  };
  int64_t many_rank_points = 0;
  for (const char* be : backends) {
    for (const gs_box_t& box : boxes) {
      const std::vector<int32_t> owner = test::owner_round_robin(box);
      const test::gs_maps_fixture_t f =
          test::gs_box_fixture(box.nx, box.ny, box.nz, box.lx, owner, pe_rank);
      gs_t gs;
      test::gs_init_with(gs, f, be);
      for (const value_case& vc : cases) {
        SCOPED_TRACE(std::string(be) + " box " + std::to_string(box.nx) + "x" +
                     std::to_string(box.ny) + "x" + std::to_string(box.nz) + ", " + vc.name);
        auto value = [&](int32_t b, int64_t g) { return vc.value(owner[b], b, g); };
        std::vector<double> u = test::gs_local_values(f, value);
        gs.op_vector(u.data(), f.npts, vc.op);
        EXPECT_EQ(disagreeing_points(f.global_id, u), 0);
        std::vector<double> x[3];
        for (int c = 0; c < 3; ++c)
          x[c] = test::gs_local_values(
              f, [&](int32_t b, int64_t g) { return vc.value(owner[b], b + 7 * c, g); });
        gs.op_vector3(x[0].data(), x[1].data(), x[2].data(), f.npts, vc.op);
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(disagreeing_points(f.global_id, x[c]), 0) << "component " << c;
      }
      // Points on three or more ranks: each rank's partial (its copies, all of one value,
      // summed), then the partials summed by ascending rank, on every copy.
      auto rank_value = [&](int32_t b, int64_t) { return by_rank[owner[b] % 4]; };
      const test::gs_copies_t holders = test::gs_all_copies(
          box, owner, [&](int32_t b, int64_t) { return static_cast<double>(owner[b]); });
      std::vector<double> u = test::gs_local_values(f, rank_value);
      gs.op_vector(u.data(), f.npts, GS_OP_ADD);
      for (int32_t i = 0; i < f.npts; ++i) {
        const std::vector<int32_t>& ranks = holders.ranks.at(f.global_id[i]);
        if (ranks.size() < 3) continue;
        const std::vector<double>& copies = holders.values.at(f.global_id[i]);
        double e = 0.0;
        for (size_t k = 0; k < ranks.size(); ++k) {
          const double v = by_rank[ranks[k] % 4];
          const auto held = std::count(copies.begin(), copies.end(), double(ranks[k]));
          double partial = v;
          for (auto c = held; c > 1; --c) partial = v + partial;
          e = k == 0 ? partial : e + partial;
        }
        EXPECT_EQ(std::bit_cast<uint64_t>(u[i]), std::bit_cast<uint64_t>(e))
            << be << " id " << f.global_id[i] << ": " << u[i] << " != " << e;
        ++many_rank_points;
      }
    }
  }
  if (pe_size >= 3) EXPECT_GT(many_rank_points, 0);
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
    // Both exchanges combine in one fixed order: general reals, whose sums show the order.
    auto value = general;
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
