// The shared-point exchange set-up: partners found by rendezvous, lists in global-id order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_exchange.hpp"
#include "gs/gs_mpi.hpp"

namespace vork {
namespace {

std::vector<int32_t> items(const stack_i4_t& s) {
  return std::vector<int32_t>(s.data(), s.data() + s.size());
}

TEST(GsExchange, SortI8KeepsThePositionsBeforeSorting) {
  int64_t a[4] = {5, 1, 4, 1};
  int32_t ind[4];
  sort_i8(a, ind, 4);
  EXPECT_EQ(std::vector<int64_t>(a, a + 4), (std::vector<int64_t>{1, 1, 4, 5}));
  EXPECT_EQ(ind[2], 2);
  EXPECT_EQ(ind[3], 0);
  EXPECT_TRUE((ind[0] == 1 && ind[1] == 3) || (ind[0] == 3 && ind[1] == 1));
  // Beyond the 4-byte range, and a single value.
  int64_t b[3] = {int64_t{1} << 40, -7, int64_t{1} << 33};
  int32_t indb[3];
  sort_i8(b, indb, 3);
  EXPECT_EQ(std::vector<int64_t>(b, b + 3),
            (std::vector<int64_t>{-7, int64_t{1} << 33, int64_t{1} << 40}));
  EXPECT_EQ(std::vector<int32_t>(indb, indb + 3), (std::vector<int32_t>{1, 2, 0}));
  int64_t c[1] = {9};
  int32_t indc[1] = {-1};
  sort_i8(c, indc, 1);
  EXPECT_EQ(indc[0], 0);
}

// Every rank announces 40, 10, 30 in that order (shared point numbers 0, 1, 2), an id of its
// own that no other rank holds, and the even ranks id 50 as well (number 4); negative ids
// take the non-negative remainder for their rendezvous rank.
TEST(GsExchange, PartnersAndListsAgreeOnEveryRank) {
  gs_t gs;
  gs.comm = std::make_unique<gs_mpi_t>();
  gs.comm->init_dofs();
  gs.shared_id_table.init(8);
  gs.shared_id_table.set(40, 0);
  gs.shared_id_table.set(10, 1);
  gs.shared_id_table.set(30, 2);
  gs.shared_id_table.set(-1000 - pe_rank, 3);
  const bool even = pe_rank % 2 == 0;
  if (even) gs.shared_id_table.set(50, 4);

  gs_build_exchange_lists(gs);

  const gs_comm_t& c = *gs.comm;
  std::vector<int32_t> partners;
  for (int32_t p = 0; p < pe_size; ++p) {
    std::vector<int32_t> expected;
    if (p != pe_rank) {
      partners.push_back(p);
      expected = {1, 2, 0};  // ids 10, 30, 40
      if (even && p % 2 == 0) expected.push_back(4);  // id 50
    }
    EXPECT_EQ(items(c.send_points[p]), expected) << "partner " << p;
    EXPECT_EQ(items(c.recv_points[p]), expected) << "partner " << p;
  }
  ASSERT_TRUE(c.send_ranks.has_value());
  ASSERT_TRUE(c.recv_ranks.has_value());
  EXPECT_EQ(*c.send_ranks, partners);  // ascending; empty on one rank
  EXPECT_EQ(*c.recv_ranks, partners);
  EXPECT_EQ(gs.shared_id_table.size(), 0);  // released
  EXPECT_TRUE(c.supports_vector);          // the backend's init ran
}

// A rank without shared points still takes part in both transfers.
TEST(GsExchange, RanksWithoutSharedPointsJoin) {
  gs_t gs;
  gs.comm = std::make_unique<gs_mpi_t>();
  gs.comm->init_dofs();
  gs.shared_id_table.init(4);
  if (pe_rank != 0) gs.shared_id_table.set(77, 0);
  gs_build_exchange_lists(gs);
  const gs_comm_t& c = *gs.comm;
  std::vector<int32_t> partners;
  if (pe_rank != 0) {
    for (int32_t p = 1; p < pe_size; ++p) {
      if (p != pe_rank) partners.push_back(p);
    }
  }
  EXPECT_EQ(*c.send_ranks, partners);
  EXPECT_EQ(*c.recv_ranks, partners);
}

}  // namespace
}  // namespace vork
