#include "gs/gs_exchange.hpp"

#include <algorithm>
#include <cassert>
#include <vector>

#include "adt/stack.hpp"
#include "comm/comm.hpp"
#include "comm/crystal_router.hpp"
#include "gs/gather_scatter.hpp"

namespace vork {

namespace {

// Every record of the set-up: destination, payload length 2, global id, a holder rank.
constexpr int32_t record_words = 4;

// Copies the packed records into the transfer buffer (at least one word) and moves them to
// their destinations; returns the number of records now on this rank.
int32_t transfer(stack_i8_t& packed, std::vector<int64_t>& buf) {
  int32_t c = packed.size();
  buf.assign(static_cast<size_t>(std::max(1, c)), 0);
  std::copy(packed.data(), packed.data() + c, buf.begin());
  packed.free();
  crystal_router_transfer(buf, c);
  return c / record_words;
}

int64_t record_id(const std::vector<int64_t>& buf, int32_t i) {
  return buf[static_cast<size_t>(record_words * i + 2)];
}
int32_t record_rank(const std::vector<int64_t>& buf, int32_t i) {
  return static_cast<int32_t>(buf[static_cast<size_t>(record_words * i + 3)]);
}

// The non-negative remainder of id modulo the rank count: the id's rendezvous rank.
int32_t rendezvous_rank(int64_t id) {
  int64_t d = id % pe_size;
  if (d < 0) d += pe_size;
  return static_cast<int32_t>(d);
}

}  // namespace

void gs_build_exchange_lists(gs_t& gs) {
  assert(gs.comm && "the communication backend exists before the exchange set-up");
  gs_comm_t& comm = *gs.comm;
  htable_i8_t<int32_t>& ids = gs.shared_id_table;

  // Pass 1: announce every shared id, with this rank as its holder, to its rendezvous rank.
  stack_i8_t packed;
  packed.init(record_words * std::max(1, ids.num_entries()));
  stack_i4_t send_rank_stack;
  stack_i4_t recv_rank_stack;
  send_rank_stack.init();
  recv_rank_stack.init();
  {
    htable_iter_i8_t<int32_t> it;
    it.init(ids);
    while (it.next()) {
      const int64_t payload[2] = {it.key(), pe_rank};
      crystal_router_pack(packed, rendezvous_rank(it.key()), payload);
    }
  }
  const int32_t c1 = packed.size();
  std::vector<int64_t> buf;
  int32_t r = transfer(packed, buf);

  // Tell every holder of an id about each other holder: one record per ordered pair.
  packed.init(std::max(1, c1));
  {
    std::vector<int64_t> rgid(static_cast<size_t>(r));
    std::vector<int32_t> rgsid(static_cast<size_t>(r));
    std::vector<int32_t> gperm(static_cast<size_t>(r));
    for (int32_t i = 0; i < r; ++i) {
      rgid[i] = record_id(buf, i);
      rgsid[i] = record_rank(buf, i);
    }
    if (r > 0) sort_i8(rgid.data(), gperm.data(), r);
    for (int32_t i = 0; i < r;) {
      int32_t j = i + 1;
      while (j < r && rgid[j] == rgid[i]) ++j;
      if (j - i >= 2) {
        for (int32_t k = i; k < j; ++k) {
          for (int32_t l = i; l < j; ++l) {
            if (k == l) continue;
            const int64_t payload[2] = {rgid[i], rgsid[gperm[l]]};
            crystal_router_pack(packed, rgsid[gperm[k]], payload);
          }
        }
      }
      i = j;
    }
  }

  // Pass 2: every holder learns its partners per id and lists the ids partner by partner.
  r = transfer(packed, buf);
  {
    std::vector<int64_t> rgid(static_cast<size_t>(r));
    std::vector<int32_t> rpeer(static_cast<size_t>(r));
    std::vector<int32_t> rgsid(static_cast<size_t>(r));
    std::vector<int32_t> rperm(static_cast<size_t>(r));
    for (int32_t i = 0; i < r; ++i) {
      rgid[i] = record_id(buf, i);
      rpeer[i] = record_rank(buf, i);
      [[maybe_unused]] const int32_t status = ids.get(rgid[i], rgsid[i]);
      assert(status == 0 && "every id received is one this rank announced");
    }
    if (r > 0) sort_i4(rpeer.data(), rperm.data(), r);
    std::vector<int64_t> gtmp;
    std::vector<int32_t> gperm;
    for (int32_t k = 0; k < r;) {
      int32_t l = k + 1;
      while (l < r && rpeer[l] == rpeer[k]) ++l;
      const int32_t p = rpeer[k];
      const int32_t m = l - k;
      gtmp.resize(static_cast<size_t>(m));
      gperm.resize(static_cast<size_t>(m));
      for (int32_t i = 0; i < m; ++i) gtmp[i] = rgid[rperm[k + i]];
      sort_i8(gtmp.data(), gperm.data(), m);
      for (int32_t i = 0; i < m; ++i) {
        const int32_t s = rgsid[rperm[k + gperm[i]]];
        comm.send_points[p].push(s);
        comm.recv_points[p].push(s);
      }
      send_rank_stack.push(p);
      recv_rank_stack.push(p);
      k = l;
    }
  }
  std::vector<int64_t>().swap(buf);

  comm.init(send_rank_stack, recv_rank_stack);
  send_rank_stack.free();
  recv_rank_stack.free();
  ids.free();
}

}  // namespace vork
