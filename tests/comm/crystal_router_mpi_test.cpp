// Crystal router under any number of ranks (also 3 and 5: odd ranges take the extra
// transfer to rank lo).
#include "comm/crystal_router.hpp"

#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "comm/comm.hpp"
#include "support/fatal.hpp"

namespace vork {
namespace {

using record_t = std::vector<int64_t>;  // destination, length, payload

std::multiset<record_t> records_of(const std::vector<int64_t>& a, int32_t n) {
  std::multiset<record_t> out;
  int32_t p = 0;
  while (p < n) {
    const int32_t len = static_cast<int32_t>(a[p + 1]) + 2;
    EXPECT_LE(p + len, n) << "record runs past n";
    out.insert(record_t(a.begin() + p, a.begin() + p + len));
    p += len;
  }
  EXPECT_EQ(p, n);
  return out;
}

// Random records of this rank: payload lengths 0..5, destinations anywhere (the sender
// included) except `skip` when it is a rank.
stack_i8_t random_records(uint32_t seed, int32_t skip) {
  std::mt19937 gen(seed * 7919u + static_cast<uint32_t>(pe_rank) * 104729u);
  stack_i8_t s;
  s.init();
  const int count = static_cast<int>(gen() % 25);
  for (int r = 0; r < count; ++r) {
    int32_t dest = static_cast<int32_t>(gen() % static_cast<uint32_t>(pe_size));
    if (dest == skip) {
      if (pe_size == 1) continue;
      dest = (dest + 1) % pe_size;
    }
    const int len = static_cast<int>(gen() % 6);
    std::vector<int64_t> payload;
    payload.push_back(pe_rank);  // tag the sender so identical records stay distinguishable
    for (int i = 1; i < len; ++i) payload.push_back(static_cast<int64_t>(gen()) - (1LL << 31));
    if (len == 0) payload.clear();
    crystal_router_pack(s, dest, payload);
  }
  return s;
}

// The records every rank should receive, from an all-gather of all ranks' records.
std::multiset<record_t> expected_here(const std::vector<int64_t>& mine, int32_t n) {
  std::vector<int> counts(pe_size), displs(pe_size);
  int cnt = n;
  MPI_Allgather(&cnt, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
  int total = 0;
  for (int r = 0; r < pe_size; ++r) {
    displs[r] = total;
    total += counts[r];
  }
  std::vector<int64_t> all(static_cast<size_t>(total) + 1);
  MPI_Allgatherv(mine.data(), cnt, MPI_INT64_T, all.data(), counts.data(), displs.data(),
                 MPI_INT64_T, vork_comm);
  std::multiset<record_t> out;
  for (const auto& rec : records_of(all, total))
    if (rec[0] == pe_rank) out.insert(rec);
  return out;
}

TEST(CrystalRouter, RandomRecordsAllArrive) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    // Every other round no one writes to the last rank: it must end with n = 0.
    const int32_t skip = seed % 2 == 0 ? pe_size - 1 : -1;
    stack_i8_t s = random_records(seed, skip);
    std::vector<int64_t> a(s.data(), s.data() + s.size());
    int32_t n = s.size();
    const auto expected = expected_here(a, n);
    crystal_router_transfer(a, n);
    EXPECT_EQ(static_cast<size_t>(n), a.size());
    EXPECT_EQ(records_of(a, n), expected) << "seed " << seed << " rank " << pe_rank;
    if (skip == pe_rank) EXPECT_EQ(n, 0);
  }
}

TEST(CrystalRouter, RecordsToSelfKeepTheirOrder) {
  // With one rank the transfer returns the records unchanged; with more, records that
  // never leave their rank stay in order too.
  stack_i8_t s;
  s.init(2);
  crystal_router_pack(s, pe_rank, std::vector<int64_t>{1, 2, 3});
  crystal_router_pack(s, pe_rank, std::vector<int64_t>{});
  crystal_router_pack(s, pe_rank, std::vector<int64_t>{-5});
  std::vector<int64_t> a(s.data(), s.data() + s.size());
  const std::vector<int64_t> before = a;
  ASSERT_EQ(before, (std::vector<int64_t>{pe_rank, 3, 1, 2, 3, pe_rank, 0, pe_rank, 1, -5}));
  int32_t n = s.size();
  crystal_router_transfer(a, n);
  EXPECT_EQ(a, before);
  EXPECT_EQ(n, 10);

  std::vector<int64_t> empty;
  int32_t zero = 0;
  crystal_router_transfer(empty, zero);
  EXPECT_EQ(zero, 0);
}

TEST(CrystalRouter, FaultsStopEveryRankBeforeAnyExchange) {
  const char* dest_msg = "crystal_router: record destination out of range";
  const char* bad_msg = "crystal_router: malformed record";
  {
    // Destination P on rank 0 only: every rank stops, with the destination message.
    std::vector<int64_t> a = {0, 1, 7};
    if (pe_rank == 0) a = {0, 1, 7, pe_size, 0};
    int32_t n = static_cast<int32_t>(a.size());
    EXPECT_FATAL(crystal_router_transfer(a, n), dest_msg);
  }
  {
    // Rank 0 a bad destination, the last rank a malformed record: each reports its own
    // fault, every other rank the worst one.
    std::vector<int64_t> a = {0, 0};
    if (pe_rank == pe_size - 1) a = {0, 3, 1, 2};
    if (pe_rank == 0) a = {-1, 0};
    int32_t n = static_cast<int32_t>(a.size());
    const char* expected = pe_rank == 0 ? dest_msg : bad_msg;
    if (pe_size == 1) expected = dest_msg;
    EXPECT_FATAL(crystal_router_transfer(a, n), expected);
  }
  // Malformed records on every rank.
  struct row {
    std::vector<int64_t> a;
    int32_t n;
    const char* what;
  };
  const row rows[] = {
      {{0, -1, 5}, 3, "negative length"},
      {{0, 2, 5}, 3, "payload past n"},
      {{0, 0, 0}, 3, "no length word"},
      {{0, 0, 0, 1}, 3, "the last record does not end at n"},
      {{0, 0}, 4, "n beyond the array"},
      {{0, 0}, -2, "negative n"},
  };
  for (const auto& r : rows) {
    std::vector<int64_t> a = r.a;
    a[0] = pe_rank;
    int32_t n = r.n;
    SCOPED_TRACE(r.what);
    EXPECT_FATAL(crystal_router_transfer(a, n), bad_msg);
  }
  // The ranks are still in step: a good transfer goes through.
  std::vector<int64_t> a = {(pe_rank + 1) % pe_size, 1, pe_rank};
  int32_t n = 3;
  crystal_router_transfer(a, n);
  const int64_t from = (pe_rank + pe_size - 1) % pe_size;
  EXPECT_EQ(a, (std::vector<int64_t>{pe_rank, 1, from}));
}

}  // namespace
}  // namespace vork
