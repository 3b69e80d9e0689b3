#include "comm/crystal_router.hpp"

#include <mpi.h>

#include <algorithm>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {

// Fault codes of the record check, ordered by precedence in the all-reduce.
constexpr int cr_ok = 0;
constexpr int cr_bad_dest = 1;
constexpr int cr_malformed = 2;

const char* cr_fault_message(int code) {
  return code == cr_bad_dest ? "crystal_router: record destination out of range"
                             : "crystal_router: malformed record";
}

// The first fault of the local records, walking them in order.
int cr_local_fault(const std::vector<int64_t>& a, int32_t n) {
  if (n < 0 || static_cast<size_t>(n) > a.size()) return cr_malformed;
  int64_t p = 0;
  while (p < n) {
    const int64_t dest = a[p];
    if (dest < 0 || dest >= pe_size) return cr_bad_dest;
    if (p + 1 >= n) return cr_malformed;  // no room for the length word
    const int64_t len = a[p + 1];
    if (len < 0 || len > n - p - 2) return cr_malformed;  // payload runs past n
    p += len + 2;
  }
  return cr_ok;
}

// Splits the records of a[0..n) into those whose destination lies in this rank's half
// ((dest < mid) == lower) and the others, each keeping its relative order.
void cr_partition(const std::vector<int64_t>& a, int32_t n, int32_t mid, bool lower,
                  std::vector<int64_t>& keep, int32_t& nkeep, std::vector<int64_t>& snd,
                  int32_t& nsnd) {
  const size_t room = static_cast<size_t>(std::max(n, 1));
  keep.resize(room);
  snd.resize(room);
  nkeep = 0;
  nsnd = 0;
  int32_t p = 0;
  while (p < n) {
    const int32_t len = static_cast<int32_t>(a[p + 1]) + 2;
    const bool mine = (a[p] < mid) == lower;
    int64_t* out = mine ? keep.data() + nkeep : snd.data() + nsnd;
    std::copy(a.data() + p, a.data() + p + len, out);
    (mine ? nkeep : nsnd) += len;
    p += len;
  }
}

// One count exchange and one data exchange; `dest` or `src` may be MPI_PROC_NULL, in which
// case nothing is sent or nothing is received (the received count stays 0).
void cr_exchange(const std::vector<int64_t>& snd, int32_t nsnd, int dest,
                 std::vector<int64_t>& rcv, int32_t& nrcv, int src) {
  int count_out = nsnd;
  int count_in = 0;
  MPI_Sendrecv(&count_out, 1, MPI_INT, dest, 0, &count_in, 1, MPI_INT, src, 0, vork_comm,
               MPI_STATUS_IGNORE);
  rcv.resize(static_cast<size_t>(std::max(count_in, 1)));
  MPI_Sendrecv(snd.data(), dest == MPI_PROC_NULL ? 0 : nsnd, MPI_INT64_T, dest, 0, rcv.data(),
               count_in, MPI_INT64_T, src, 0, vork_comm, MPI_STATUS_IGNORE);
  nrcv = count_in;
}

// a = keep[0..nkeep) followed by rcv[0..nrcv).
void cr_concat(std::vector<int64_t>& a, int32_t& n, const std::vector<int64_t>& keep,
               int32_t nkeep, const std::vector<int64_t>& rcv, int32_t nrcv) {
  a.resize(static_cast<size_t>(std::max(nkeep + nrcv, 1)));
  std::copy(keep.data(), keep.data() + nkeep, a.data());
  std::copy(rcv.data(), rcv.data() + nrcv, a.data() + nkeep);
  n = nkeep + nrcv;
}

// Appends block[0..len) to a[0..n) when it is not empty.
void cr_append(std::vector<int64_t>& a, int32_t& n, const std::vector<int64_t>& block,
               int32_t len) {
  if (len == 0) return;
  a.resize(static_cast<size_t>(n + len));
  std::copy(block.data(), block.data() + len, a.data() + n);
  n += len;
}

}  // namespace

void crystal_router_pack(stack_i8_t& s, int32_t dest, std::span<const int64_t> payload) {
  s.push(dest);
  s.push(static_cast<int64_t>(payload.size()));
  for (int64_t w : payload) s.push(w);
}

void cr_check_dest(const std::vector<int64_t>& a, int32_t n) {
  // Every rank learns of every fault before the first exchange, so a rank that stops never
  // leaves a partner waiting in a send-receive.
  const int mine = cr_local_fault(a, n);
  int worst = cr_ok;
  MPI_Allreduce(&mine, &worst, 1, MPI_INT, MPI_MAX, vork_comm);
  if (mine != cr_ok) vork_error(cr_fault_message(mine));
  if (worst != cr_ok) vork_error(cr_fault_message(worst));
}

void crystal_router_transfer(std::vector<int64_t>& a, int32_t& n) {
  cr_check_dest(a, n);

  std::vector<int64_t> keep, snd, rcv, extra;
  int32_t nkeep = 0, nsnd = 0, nrcv = 0, nextra = 0;
  int32_t lo = 0, hi = pe_size;
  while (hi - lo >= 2) {
    const int32_t nr = hi - lo;
    const int32_t half = nr / 2;
    const int32_t mid = lo + half;
    const bool lower = pe_rank < mid;

    cr_partition(a, n, mid, lower, keep, nkeep, snd, nsnd);

    int partner = MPI_PROC_NULL;
    if (lower) {
      partner = pe_rank + half;
    } else if (pe_rank - mid < half) {
      partner = lo + (pe_rank - mid);
    }  // else: the last rank of an odd range has no partner
    cr_exchange(snd, nsnd, partner, rcv, nrcv, partner);
    cr_concat(a, n, keep, nkeep, rcv, nrcv);

    if (nr % 2 == 1) {
      // The last rank of the odd range hands its outgoing records to rank lo.
      if (pe_rank == hi - 1) {
        cr_exchange(snd, nsnd, lo, extra, nextra, MPI_PROC_NULL);
      } else if (pe_rank == lo) {
        cr_exchange(snd, 0, MPI_PROC_NULL, extra, nextra, hi - 1);
        cr_append(a, n, extra, nextra);
      }
    }

    if (lower) hi = mid;
    else lo = mid;
  }
  a.resize(static_cast<size_t>(n));
}

}  // namespace vork
