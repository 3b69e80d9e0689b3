// The list keeping of the communication backend interface, through a minimal backend.
#include <gtest/gtest.h>

#include <vector>

#include "comm/comm.hpp"
#include "gs/gs_comm.hpp"
#include "support/fatal.hpp"

namespace vork {
namespace {

// Implements only what every backend must; keeps the vector defaults.
class test_comm_t final : public gs_comm_t {
public:
  // Runs free() again on an object the test has already freed, such as d below, so free_order()
  // and free_dofs() must both tolerate being repeated.
  ~test_comm_t() override { free(); }
  void free() override {
    free_order();
    free_dofs();
  }
  void init(stack_i4_t& s, stack_i4_t& r) override { init_order(s, r); }
  // The exchange calls do nothing, so no message moves and the tests can only observe the lists
  // and the stops.
  void nbsend(double*, int32_t, int32_t, void*, void*) override {}
  void nbrecv(int32_t) override {}
  void nbwait(double*, int32_t, int32_t, void*) override {}
};

TEST(GsComm, InitDofsGivesOneEmptyStackPerRank) {
  test_comm_t c;
  c.init_dofs();
  // ASSERT rather than EXPECT, because the [0] accesses below would read past the end of an empty
  // vector.
  ASSERT_EQ(c.send_points.size(), static_cast<size_t>(pe_size));
  ASSERT_EQ(c.recv_points.size(), static_cast<size_t>(pe_size));
  EXPECT_EQ(c.send_points[0].size(), 0);
  EXPECT_EQ(c.recv_points[0].size(), 0);
  EXPECT_EQ(c.send_points[0].capacity(), 32);
  EXPECT_FALSE(c.supports_vector);
  // A second init_dofs starts again from empty lists.
  c.send_points[0].push(3);
  c.init_dofs();
  EXPECT_EQ(c.send_points[0].size(), 0);
}

TEST(GsComm, InitOrderCopiesTheRankStacks) {
  test_comm_t c;
  c.init_dofs();
  stack_i4_t s, r;
  s.init();
  r.init();
  c.init(s, r);
  // An engaged optional holding an empty vector means set up without peers, which differs from not
  // set up at all; empty stacks must give the former.
  ASSERT_TRUE(c.send_ranks.has_value());
  ASSERT_TRUE(c.recv_ranks.has_value());
  EXPECT_TRUE(c.send_ranks->empty());
  EXPECT_TRUE(c.recv_ranks->empty());
  // Rank lists that exist already stop a second init_order.
  EXPECT_FATAL(c.init_order(s, r), "gs_comm: rank lists already initialised");

  // A fresh object is needed because c already holds its rank lists.
  test_comm_t d;
  s.push(2);
  s.push(0);
  r.push(1);
  d.init(s, r);
  // Push order is kept, not sorted: pushing 2 then 0 gives {2, 0}.
  EXPECT_EQ(*d.send_ranks, (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(*d.recv_ranks, (std::vector<int32_t>{1}));
  d.free();
  EXPECT_FALSE(d.send_ranks.has_value());
  EXPECT_TRUE(d.send_points.empty());
}

TEST(GsComm, FreeOnAFreshObjectAndVectorDefaults) {
  test_comm_t c;
  c.free_dofs();
  c.free_order();
  EXPECT_TRUE(c.send_points.empty());
  EXPECT_FALSE(c.recv_ranks.has_value());
  double u[3] = {1, 2, 3};
  // The backend overrides none of the three vector calls, so each reaches the inherited default,
  // which stops with this same message.
  const char* msg = "Vector gather-scatter not supported by this comm backend";
  EXPECT_FATAL(c.nbsend_vec(u, 1, 3, 0, nullptr, nullptr), msg);
  EXPECT_FATAL(c.nbrecv_vec(0, 3), msg);
  EXPECT_FATAL(c.nbwait_vec(u, 1, 3, 1, nullptr), msg);
}

}  // namespace
}  // namespace vork
