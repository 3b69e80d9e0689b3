#include "global_interpolation/global_interpolation_comm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "comm/comm.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/alloc_counter.hpp"

using namespace vork;

namespace {
// Every rank draws the same plan: for each sender a and receiver b (self included) a count
// of values, each read from a random position of a's x (positions may repeat, so a value can
// go to several ranks) and written to a distinct position of b's y. y has spare positions
// that nobody lists.
struct plan_t {
  std::vector<std::vector<std::vector<int32_t>>> from;  // [a][b]: positions in x of a
  std::vector<std::vector<std::vector<int32_t>>> to;    // [a][b]: positions in y of b
  int32_t nx = 7;
  std::vector<int32_t> ny;
};

plan_t draw_plan(int32_t size, unsigned seed) {
  std::mt19937 gen(seed);
  plan_t p;
  p.from.assign(size, std::vector<std::vector<int32_t>>(size));
  p.to = p.from;
  p.ny.assign(size, 0);
  std::vector<std::vector<int32_t>> incoming(size);
  for (int32_t a = 0; a < size; ++a) {
    for (int32_t b = 0; b < size; ++b) {
      const int32_t c = static_cast<int32_t>(gen() % 4);
      for (int32_t k = 0; k < c; ++k) p.from[a][b].push_back(static_cast<int32_t>(gen() % p.nx));
      p.ny[b] += c;
    }
  }
  for (int32_t b = 0; b < size; ++b) {
    p.ny[b] += 3;  // spare positions
    std::vector<int32_t> slots(p.ny[b]);
    std::iota(slots.begin(), slots.end(), 0);
    std::shuffle(slots.begin(), slots.end(), gen);
    std::size_t next = 0;
    for (int32_t a = 0; a < size; ++a) {
      for (std::size_t k = 0; k < p.from[a][b].size(); ++k) p.to[a][b].push_back(slots[next++]);
    }
  }
  return p;
}

double value(int32_t rank, int32_t pos) { return 1000.0 * rank + pos + 0.25; }

void build(glb_intrp_comm_t& c, const plan_t& p) {
  c.init_dofs();
  stack_i4_t send_ranks, recv_ranks;
  send_ranks.init();
  recv_ranks.init();
  for (int32_t q = 0; q < pe_size; ++q) {
    for (int32_t v : p.from[pe_rank][q]) c.send_dof[q].push(v);
    for (int32_t v : p.to[q][pe_rank]) c.recv_dof[q].push(v);
    if (!p.from[pe_rank][q].empty()) send_ranks.push(q);
    if (!p.to[q][pe_rank].empty()) recv_ranks.push(q);
  }
  c.init(send_ranks, recv_ranks);
}
}  // namespace

TEST(GlbIntrpComm, RandomPatternMovesEveryValueExactly) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const plan_t p = draw_plan(pe_size, seed);
    glb_intrp_comm_t c;
    build(c, p);
    std::vector<double> x(p.nx), y(p.ny[pe_rank], -1.0);
    for (int32_t j = 0; j < p.nx; ++j) x[j] = value(pe_rank, j);
    std::vector<double> want = y;
    for (int32_t a = 0; a < pe_size; ++a) {
      for (std::size_t k = 0; k < p.from[a][pe_rank].size(); ++k) {
        want[p.to[a][pe_rank][k]] = value(a, p.from[a][pe_rank][k]);
      }
    }
    // Twice: the buffers are reused, and the second exchange allocates nothing.
    c.sendrecv(x.data(), y.data(), p.nx, p.ny[pe_rank]);
    EXPECT_EQ(y, want) << "seed " << seed;
    std::fill(y.begin(), y.end(), -1.0);
    const long allocs =
        test::allocations_in([&] { c.sendrecv(x.data(), y.data(), p.nx, p.ny[pe_rank]); });
    EXPECT_EQ(y, want) << "seed " << seed;
    EXPECT_EQ(allocs, 0);
    EXPECT_EQ(std::count(y.begin(), y.end(), -1.0), 3);  // spare positions keep their values
  }
}

TEST(GlbIntrpComm, EmptyListsMakeNoMpiCall) {
  glb_intrp_comm_t c;
  c.init_dofs();
  stack_i4_t none;
  none.init();
  c.init(none, none);
  double y = 5.0;
  const int64_t before = glb_intrp_comm_mpi_calls;
  c.sendrecv(nullptr, &y, 0, 1);
  c.nbwait_no_op();
  EXPECT_EQ(glb_intrp_comm_mpi_calls, before);
  EXPECT_EQ(y, 5.0);
}

TEST(GlbIntrpComm, LifeCycle) {
  glb_intrp_comm_t fresh;
  fresh.free();
  fresh.free();

  glb_intrp_comm_t c;
  c.init_dofs();
  EXPECT_EQ(c.pe_size, pe_size);
  EXPECT_EQ(static_cast<int32_t>(c.send_dof.size()), pe_size);
  EXPECT_EQ(static_cast<int32_t>(c.recv_dof.size()), pe_size);
  stack_i4_t self;
  self.init();
  self.push(0);
  c.send_dof[0].push(1);
  c.recv_dof[0].push(0);
  c.init(self, self, MPI_COMM_SELF);  // the lists stay sized by vork_comm
  EXPECT_EQ(c.pe_size, pe_size);
  EXPECT_EQ(c.send_buf.size(), 1u);
  EXPECT_EQ(c.send_buf[0].data.size(), 1u);
  const double x[2] = {3.0, 4.0};
  double y = 0.0;
  c.sendrecv(x, &y, 2, 1);
  EXPECT_EQ(y, 4.0);
  c.free();
  c.free();
  EXPECT_TRUE(c.send_dof.empty());
  EXPECT_TRUE(c.send_pe.empty());
  EXPECT_TRUE(c.recv_buf.empty());

  c.init_dofs(3);
  EXPECT_EQ(c.pe_size, 3);
}

TEST(GlbIntrpComm, NbwaitCompletesTheCallersMessages) {
  // A ring: every rank sends one integer to the next and receives one from the previous.
  glb_intrp_comm_t c;
  c.init_dofs();
  const int32_t next = (pe_rank + 1) % pe_size, prev = (pe_rank + pe_size - 1) % pe_size;
  c.send_dof[next].push(0);
  c.recv_dof[prev].push(0);
  stack_i4_t s, r;
  s.init();
  r.init();
  s.push(next);
  r.push(prev);
  c.init(s, r);
  int32_t in = -1, out = 100 + pe_rank;
  MPI_Irecv(&in, 1, MPI_INT32_T, c.recv_pe[0], 0, c.comm, &c.recv_buf[0].request);
  c.recv_buf[0].flag = false;
  MPI_Isend(&out, 1, MPI_INT32_T, c.send_pe[0], 0, c.comm, &c.send_buf[0].request);
  c.send_buf[0].flag = false;
  c.nbwait_no_op();
  EXPECT_EQ(in, 100 + prev);
  EXPECT_TRUE(c.recv_buf[0].flag);
  EXPECT_TRUE(c.send_buf[0].flag);
}

// Here, where the allocation counter lives: an evaluation reuses the buffers of the find.
TEST(GlobalInterpEvaluate, AllocatesNothing) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 2, 2, 2);
  ch.build(4);
  global_interpolation_t gi;
  testing::internal::CaptureStdout();
  gi.init_dof(ch.dof);
  std::vector<double> p;
  for (int32_t i = 0; i < 40; ++i) p.insert(p.end(), {0.05 * i, 1.0 - 0.02 * i, 0.3 + 0.03 * i});
  gi.find_points_xyz(p.data(), 40);
  testing::internal::GetCapturedStdout();
  std::vector<double> v(40, 0.0);
  gi.evaluate(v.data(), ch.dof.x.data());
  EXPECT_EQ(test::allocations_in([&] { gi.evaluate(v.data(), ch.dof.x.data()); }), 0);
  for (int32_t i = 0; i < 40; ++i) EXPECT_NEAR(v[i], p[3 * i], 1e-12);
}
