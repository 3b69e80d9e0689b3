// The MPI point-to-point and neighbourhood exchanges on hand-made per-rank lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gs_mpi.hpp"
#include "gs/gs_neighbour.hpp"
#include "gs/gs_ops.hpp"
#include "support/fatal.hpp"

namespace vork {
namespace {

enum class kind_t { mpi, neighbour };

std::unique_ptr<gs_comm_t> make(kind_t k) {
  if (k == kind_t::mpi) return std::make_unique<gs_mpi_t>();
  return std::make_unique<gs_neighbour_t>();
}

const char* name(kind_t k) { return k == kind_t::mpi ? "MPI" : "NEIGHBOUR"; }

// Shared point p (p < pe_size) is the point this rank shares with rank p alone; point
// pe_size is shared with every connected rank. With `skip_last` and three or more ranks the
// last rank is connected to nobody.
struct ring_t {
  bool skip_last;
  bool connected(int32_t r) const { return !(skip_last && pe_size >= 3 && r == pe_size - 1); }
  int32_t n() const { return pe_size + 1; }
  // Component c of point s on rank r: small integers, so any combine order is exact.
  double value(int32_t r, int32_t s, int32_t c = 0) const {
    return (s < pe_size ? 10.0 * r + s : r + 1.0) + 1000.0 * c;
  }
  std::vector<int32_t> partners(int32_t r) const {
    std::vector<int32_t> p;
    if (!connected(r)) return p;
    for (int32_t q = 0; q < pe_size; ++q) {
      if (q != r && connected(q)) p.push_back(q);
    }
    return p;
  }
  void build(gs_comm_t& c) const {
    c.init_dofs();
    stack_i4_t s, r;
    s.init();
    r.init();
    for (int32_t p : partners(pe_rank)) {
      for (int32_t point : {p, pe_size}) {
        c.send_points[p].push(point);
        c.recv_points[p].push(point);
      }
      s.push(p);
      r.push(p);
    }
    c.init(s, r);
  }
  // The combined value of point s on this rank with op (integer values: any order is exact).
  double expected(int32_t s, int32_t op, int32_t c = 0) const {
    double acc = value(pe_rank, s, c);
    auto with = [&](double v) { gs_with_op(op, [&](auto o) { acc = gs_combine<o.value>(acc, v); }); };
    const std::vector<int32_t> ps = partners(pe_rank);
    if (s < pe_size) {
      for (int32_t p : ps) {
        if (p == s) with(value(p, pe_rank, c));
      }
    } else {
      for (int32_t p : ps) with(value(p, s, c));
    }
    return acc;
  }
};

TEST(GsMpi, ExchangeCombinesEveryPeerScalarAndVector) {
  for (kind_t k : {kind_t::mpi, kind_t::neighbour}) {
    for (bool skip_last : {false, true}) {
      const ring_t ring{skip_last};
      auto c = make(k);
      ring.build(*c);
      EXPECT_TRUE(c->supports_vector);
      const int32_t n = ring.n();
      for (int32_t op = GS_OP_ADD; op <= GS_OP_MAX; ++op) {
        SCOPED_TRACE(std::string(name(k)) + " op " + std::to_string(op) +
                     (skip_last ? " last rank alone" : ""));
        std::vector<double> u(static_cast<size_t>(n));
        for (int32_t s = 0; s < n; ++s) u[s] = ring.value(pe_rank, s);
        c->nbrecv(0);
        c->nbsend(u.data(), n, 0, nullptr, nullptr);
        c->nbwait(u.data(), n, op, nullptr);
        for (int32_t s = 0; s < n; ++s) EXPECT_EQ(u[s], ring.expected(s, op)) << "point " << s;

        // One component through the multi-component path: the scalar result, bitwise.
        std::vector<double> u1(static_cast<size_t>(n));
        for (int32_t s = 0; s < n; ++s) u1[s] = ring.value(pe_rank, s);
        c->nbrecv_vec(0, 1);
        c->nbsend_vec(u1.data(), n, 1, 0, nullptr, nullptr);
        c->nbwait_vec(u1.data(), n, 1, op, nullptr);
        EXPECT_EQ(u1, u);

        // Three components in one message per peer.
        std::vector<double> u3(static_cast<size_t>(3 * n));
        for (int32_t cc = 0; cc < 3; ++cc)
          for (int32_t s = 0; s < n; ++s) u3[cc * n + s] = ring.value(pe_rank, s, cc);
        c->nbrecv_vec(0, 3);
        c->nbsend_vec(u3.data(), n, 3, 0, nullptr, nullptr);
        c->nbwait_vec(u3.data(), n, 3, op, nullptr);
        for (int32_t cc = 0; cc < 3; ++cc) {
          for (int32_t s = 0; s < n; ++s) {
            EXPECT_EQ(u3[cc * n + s], ring.expected(s, op, cc)) << "component " << cc
                                                                << " point " << s;
          }
        }
      }
      c->free();
    }
  }
}

TEST(GsMpi, RankWithoutPeersPostsNothing) {
  // Under one rank every rank is alone; with three or more the last rank is.
  const ring_t ring{true};
  gs_mpi_t c;
  ring.build(c);
  if (!ring.partners(pe_rank).empty()) return;
  EXPECT_TRUE(c.recv_requests.empty());
  EXPECT_TRUE(c.send_requests.empty());
  EXPECT_EQ(c.send_values.size(), 1u);  // value buffers keep one value
  EXPECT_EQ(c.recv_values3.size(), 1u);
  std::vector<double> u{1.5, 2.5};
  c.nbrecv(0);
  c.nbsend(u.data(), 2, 0, nullptr, nullptr);
  // Nothing to combine: an unknown op is not seen here, and u is left alone.
  c.nbwait(u.data(), 2, 9, nullptr);
  EXPECT_EQ(u, (std::vector<double>{1.5, 2.5}));
}

TEST(GsNeighbour, RankWithoutPeersJoinsTheCollective) {
  const ring_t ring{true};
  gs_neighbour_t c;
  ring.build(c);
  const bool alone = ring.partners(pe_rank).empty();
  if (alone) {
    for (const auto* a : {&c.send_counts, &c.send_starts, &c.recv_counts, &c.recv_starts,
                          &c.send_counts3, &c.recv_starts3}) {
      EXPECT_EQ(*a, std::vector<int32_t>{0});
    }
    int in = -1, out = -1, weighted = -1;
    MPI_Dist_graph_neighbors_count(c.graph_comm, &in, &out, &weighted);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
  }
  // Every rank runs the exchanges, alone or not; the others would hang if one stayed away.
  std::vector<double> u(static_cast<size_t>(ring.n()), 3.0);
  for (int rep = 0; rep < 2; ++rep) {
    c.nbrecv(0);
    c.nbsend(u.data(), ring.n(), 0, nullptr, nullptr);
    c.nbwait(u.data(), ring.n(), alone ? 9 : GS_OP_MAX, nullptr);
    c.nbrecv_vec(0, 3);
    std::vector<double> u3(static_cast<size_t>(3 * ring.n()), 1.0);
    c.nbsend_vec(u3.data(), ring.n(), 3, 0, nullptr, nullptr);
    c.nbwait_vec(u3.data(), ring.n(), 3, alone ? 9 : GS_OP_MIN, nullptr);
  }
  if (alone) EXPECT_EQ(u, std::vector<double>(static_cast<size_t>(ring.n()), 3.0));
}

// Each rank its own peer, so that the messages of the backends' op checks stay on one rank
// and no other rank is left waiting.
void self_loop(gs_comm_t& c) {
  c.init_dofs();
  stack_i4_t s, r;
  s.init();
  r.init();
  c.send_points[pe_rank].push(0);
  c.recv_points[pe_rank].push(0);
  s.push(pe_rank);
  r.push(pe_rank);
  c.init(s, r);
}

TEST(GsMpi, UnknownOperationStopsWhileCombining) {
  gs_mpi_t c;
  self_loop(c);
  double u[1] = {2.0};
  c.nbrecv(0);
  c.nbsend(u, 1, 0, nullptr, nullptr);
  EXPECT_FATAL(c.nbwait(u, 1, 0, nullptr), "Unknown operation in gs_nbwait_mpi");
  MPI_Waitall(1, c.send_requests.data(), MPI_STATUSES_IGNORE);
  c.nbrecv_vec(0, 1);
  c.nbsend_vec(u, 1, 1, 0, nullptr, nullptr);
  EXPECT_FATAL(c.nbwait_vec(u, 1, 1, 5, nullptr), "Unknown operation in gs_nbwait_vec_mpi");
  MPI_Waitall(1, c.send_requests.data(), MPI_STATUSES_IGNORE);
  // With a valid op the self message is combined once.
  c.nbrecv(0);
  c.nbsend(u, 1, 0, nullptr, nullptr);
  c.nbwait(u, 1, GS_OP_ADD, nullptr);
  EXPECT_EQ(u[0], 4.0);
}

TEST(GsNeighbour, UnknownOperationStopsWhileCombining) {
  gs_neighbour_t c;
  self_loop(c);
  double u[1] = {2.0};
  c.nbsend(u, 1, 0, nullptr, nullptr);
  EXPECT_FATAL(c.nbwait(u, 1, -1, nullptr), "Unknown operation in gs_nbwait_neighbour");
  c.nbsend_vec(u, 1, 1, 0, nullptr, nullptr);
  EXPECT_FATAL(c.nbwait_vec(u, 1, 1, 5, nullptr), "Unknown operation in gs_nbwait_vec_neighbour");
  c.nbsend(u, 1, 0, nullptr, nullptr);
  c.nbwait(u, 1, GS_OP_MUL, nullptr);
  EXPECT_EQ(u[0], 4.0);
}

// Minimum and maximum keep the received value whenever the comparison is false, so a NaN on
// either side yields what arrived.
TEST(GsMpi, NanOnEitherSideYieldsTheReceivedValue) {
  for (kind_t k : {kind_t::mpi, kind_t::neighbour}) {
    for (int32_t op : {GS_OP_MIN, GS_OP_MAX}) {
      auto c = make(k);
      self_loop(*c);
      // Two copies of one exchange: u[0] is sent; the held value is then changed before the
      // combination, so held and received differ.
      const double nan = std::numeric_limits<double>::quiet_NaN();
      double u[1] = {nan};
      c->nbrecv(0);
      c->nbsend(u, 1, 0, nullptr, nullptr);
      u[0] = 7.0;
      c->nbwait(u, 1, op, nullptr);
      EXPECT_TRUE(std::isnan(u[0])) << name(k) << " op " << op;  // received NaN wins
      u[0] = 7.0;
      c->nbrecv(0);
      c->nbsend(u, 1, 0, nullptr, nullptr);
      u[0] = nan;
      c->nbwait(u, 1, op, nullptr);
      EXPECT_EQ(u[0], 7.0) << name(k) << " op " << op;  // held NaN loses
    }
  }
}

// Release without a set-up (no graph communicator yet) and release twice after one.
TEST(GsNeighbour, FreeWithoutInitAndTwice) {
  for (kind_t k : {kind_t::mpi, kind_t::neighbour}) {
    SCOPED_TRACE(name(k));
    auto fresh = make(k);
    fresh->free();
    fresh->free();
    auto c = make(k);
    self_loop(*c);
    c->free();
    c->free();
    EXPECT_TRUE(c->send_points.empty());
    if (k == kind_t::neighbour) {
      EXPECT_EQ(static_cast<gs_neighbour_t&>(*fresh).graph_comm, MPI_COMM_NULL);
      EXPECT_EQ(static_cast<gs_neighbour_t&>(*c).graph_comm, MPI_COMM_NULL);
    }
  }
}

}  // namespace
}  // namespace vork
