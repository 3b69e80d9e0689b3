#include "mesh/linear_dist.hpp"

#include <gtest/gtest.h>

#include "comm/comm.hpp"

using namespace vork;

namespace {
struct span {
  int32_t ip, start, end;
};
bool operator==(const span& a, const span& b) {
  return a.ip == b.ip && a.start == b.start && a.end == b.end;
}
std::ostream& operator<<(std::ostream& os, const span& s) {
  return os << "(" << s.ip << ", " << s.start << ", " << s.end << ")";
}
span of(const linear_dist_t& d) { return {d.ip(), d.start(), d.end()}; }
}  // namespace

// Every rank checks the whole table by constructing the distribution for each rank number, and
// its own entry through the communicator it runs on.
TEST(LinearDist, BlocksOverFourRanks) {
  struct row {
    int32_t m;
    span per_rank[4];
  };
  const row rows[] = {
      {10, {{3, 0, 2}, {3, 3, 5}, {2, 6, 7}, {2, 8, 9}}},
      {3, {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {0, 3, 2}}},
      {0, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
      {8, {{2, 0, 1}, {2, 2, 3}, {2, 4, 5}, {2, 6, 7}}},
  };
  for (const auto& r : rows) {
    for (int32_t rank = 0; rank < 4; ++rank) {
      const linear_dist_t d(r.m, rank, 4, vork_comm);
      EXPECT_EQ(of(d), r.per_rank[rank]) << "M = " << r.m << ", rank " << rank;
      EXPECT_EQ(d.m(), r.m);
    }
    if (pe_size == 4) {
      const linear_dist_t d(r.m, pe_rank, pe_size, vork_comm);
      EXPECT_EQ(of(d), r.per_rank[pe_rank]) << "M = " << r.m;
      EXPECT_EQ(d.comm(), vork_comm);
    }
  }
}

// On any number of ranks the blocks tile 0..M-1 without gaps, and the sizes differ by at most 1.
TEST(LinearDist, BlocksTileTheItems) {
  for (int32_t m : {0, 1, 5, 7, 64, 1001}) {
    int32_t next = 0;
    for (int32_t rank = 0; rank < pe_size; ++rank) {
      const linear_dist_t d(m, rank, pe_size, vork_comm);
      EXPECT_EQ(d.start(), next);
      EXPECT_EQ(d.end(), d.start() + d.ip() - 1);
      EXPECT_TRUE(d.ip() == m / pe_size || d.ip() == m / pe_size + 1);
      next += d.ip();
    }
    EXPECT_EQ(next, m);
    const linear_dist_t mine(m, pe_rank, pe_size, vork_comm);
    int32_t total = 0;
    int32_t ip = mine.ip();
    MPI_Allreduce(&ip, &total, 1, MPI_INT32_T, MPI_SUM, vork_comm);
    EXPECT_EQ(total, m);
  }
}
