// The all-reduces with C linkage: every element type and operation on every rank, the
// in-place form, empty reductions, and the two refusals, which end the process on their own.
#include "math/bcknd/device/device_mpi_reduce.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "support/child.hpp"

using namespace vork;

namespace {

// Rank r contributes r + 1 + k at position k, and at position 2 the value -(r + 1) so
// that the minimum and maximum differ in sign from the sum's ranks.
double contribution(int32_t r, int k) { return k == 2 ? -(r + 1.0) : r + 1.0 + k; }

double expected(int op, int k) {
  const int32_t p = pe_size;
  double v = contribution(0, k);
  for (int32_t r = 1; r < p; ++r) {
    const double c = contribution(r, k);
    v = op == 0 ? v + c : op == 1 ? (c > v ? c : v) : (c < v ? c : v);
  }
  return v;
}

constexpr int kCount = 3;

template <class T>
void check_type(int nbytes) {
  for (int op : {0, 1, 2}) {
    for (bool inplace : {false, true}) {
      SCOPED_TRACE("nbytes " + std::to_string(nbytes) + " op " + std::to_string(op) +
                   (inplace ? " in place" : ""));
      std::vector<T> send(kCount), recv(kCount, T(-999));
      for (int k = 0; k < kCount; ++k) send[k] = static_cast<T>(contribution(pe_rank, k));
      if (inplace) {
        device_mpi_allreduce_inplace(send.data(), kCount, nbytes, op);
        for (int k = 0; k < kCount; ++k) EXPECT_EQ(send[k], static_cast<T>(expected(op, k)));
      } else {
        const std::vector<T> before = send;
        device_mpi_allreduce(send.data(), recv.data(), kCount, nbytes, op);
        for (int k = 0; k < kCount; ++k) EXPECT_EQ(recv[k], static_cast<T>(expected(op, k)));
        EXPECT_EQ(send, before);  // the send buffer is only read
      }
    }
  }
}

}  // namespace

TEST(DeviceMpiReduce, DoubleSumMaxMinOnEveryRank) { check_type<double>(8); }

TEST(DeviceMpiReduce, FloatSumMaxMinOnEveryRank) { check_type<float>(4); }

TEST(DeviceMpiReduce, CountZeroTouchesNothing) {
  for (int nbytes : {8, 4}) {
    for (int op : {0, 1, 2}) {
      double send[2] = {1.5, 2.5};
      double recv[2] = {7.0, 8.0};
      device_mpi_allreduce(send, recv, 0, nbytes, op);
      EXPECT_EQ(recv[0], 7.0);
      EXPECT_EQ(recv[1], 8.0);
      device_mpi_allreduce_inplace(send, 0, nbytes, op);
      EXPECT_EQ(send[0], 1.5);
      EXPECT_EQ(send[1], 2.5);
    }
  }
}

// The refusals come before any MPI call, so a forked child can show them: the exact line on
// standard error, nothing else, status 1. The element size is checked first.
TEST(DeviceMpiReduce, RefusalsEndTheProcessWithStatusOne) {
  struct row {
    int nbytes, op;
    bool inplace;
    const char* line;
  };
  const char* type_err = "math/bcknd/device/device_mpi_reduce: Invalid data type)\n";
  const char* op_err = "math/bcknd/device/device_mpi_reduce: Invalid reduction op)\n";
  const row rows[] = {
      {2, 7, false, type_err}, {2, 7, true, type_err}, {16, 0, false, type_err},
      {4, 3, false, op_err},   {4, 3, true, op_err},   {8, -1, true, op_err},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.nbytes) + "/" + std::to_string(r.op));
    double a[1] = {1.0}, b[1] = {2.0};
    const test::child_result c = test::run_in_child([&] {
      if (r.inplace)
        device_mpi_allreduce_inplace(a, 1, r.nbytes, r.op);
      else
        device_mpi_allreduce(a, b, 1, r.nbytes, r.op);
    });
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err, r.line);
    EXPECT_EQ(c.out, "");
  }
}
