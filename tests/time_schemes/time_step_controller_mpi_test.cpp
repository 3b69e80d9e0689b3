// The time-step controller across cases that share the job: every rank its own case.
#include <gtest/gtest.h>
#include <mpi.h>

#include <vector>

#include "comm/comm.hpp"
#include "support/json_utils.hpp"
#include "time_schemes/controller_from.hpp"
#include "time_step_controller.hpp"

using namespace vork;

namespace {
int allreduce_calls = 0;
}

// Counts the all-reduces of this program (MPI's profiling interface).
extern "C" int MPI_Allreduce(const void* sendbuf, void* recvbuf, int count, MPI_Datatype type,
                             MPI_Op op, MPI_Comm comm) {
  ++allreduce_calls;
  return PMPI_Allreduce(sendbuf, recvbuf, count, type, op, comm);
}

namespace {

// Makes this rank a case of its own: vork_comm holds only this rank while the guard lives,
// vork_global_comm stays the whole job. Collective over vork_comm.
class case_per_rank {
 public:
  case_per_rank() : saved_(vork_comm), rank_(pe_rank), size_(pe_size) {
    MPI_Comm_split(saved_, pe_rank, 0, &own_);
    vork_comm = own_;
    MPI_Comm_rank(own_, &pe_rank);
    MPI_Comm_size(own_, &pe_size);
  }
  ~case_per_rank() {
    vork_comm = saved_;
    pe_rank = rank_;
    pe_size = size_;
    MPI_Comm_free(&own_);
  }

 private:
  MPI_Comm saved_, own_ = MPI_COMM_NULL;
  int32_t rank_, size_;
};

}  // namespace

TEST(DtController, CoupledCasesAllTakeTheSmallestStep) {
  const int32_t rank = global_pe_rank, ranks = global_pe_size;
  case_per_rank split;
  ASSERT_EQ(pe_size, 1);
  time_step_controller_t c = test::controller_from(R"({"variable_timestep": true})");
  time_state_t ts;
  ts.dt = 1.0;
  // Rank r proposes 0.4 / (2 (r + 1)); every case goes on with the proposal of the last rank.
  const double smallest = 0.4 / (2.0 * ranks);
  allreduce_calls = 0;
  c.set_dt(ts, 2.0 * (rank + 1));
  EXPECT_EQ(ts.dt, smallest);
  EXPECT_EQ(c.steps_since_change, 0);
  // A later change in one case only (rank 0 halves its step, the others are on target): the
  // others take it too and count it as a change.
  c.set_dt(ts, rank == 0 ? 1.6 : 0.4);
  EXPECT_EQ(ts.dt, smallest * 0.5);
  EXPECT_EQ(c.steps_since_change, 0);
  // One collective per call on every case when the job holds several cases, none otherwise.
  EXPECT_EQ(allreduce_calls, ranks > 1 ? 2 : 0);
}

TEST(DtController, OneCaseOrAFixedStepCallsNoMpi) {
  time_step_controller_t fixed = test::controller_from(R"({"timestep": 0.1})");
  time_step_controller_t variable = test::controller_from(R"({"variable_timestep": true})");
  time_state_t ts;
  ts.dt = 0.1;
  allreduce_calls = 0;
  {
    case_per_rank split;  // several cases, but a fixed step
    for (int i = 0; i < 3; ++i) fixed.set_dt(ts, 1.0 + i);
  }
  EXPECT_EQ(ts.dt, 0.1);
  for (int i = 0; i < 3; ++i) variable.set_dt(ts, 1.0 + i);  // one case over all ranks
  EXPECT_EQ(allreduce_calls, 0);
}
