// The device cheap distance on a box split over the ranks with the zone's facets on one rank
// only: every rank takes part in the zone's set-up and every rank stops at the counter
// mapping, none waits for another.
#include <gtest/gtest.h>

#include <vector>

#include "ale/bcknd/device/ale_routines_device.hpp"
#include "comm/comm.hpp"
#include "device/device_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

TEST(DeviceAle, CheapDistanceStopsOnEveryRank) {
  // Four elements along x: on several ranks the x- face (zone 1) lies on rank 0 alone.
  test::device_box box{3, 4, true};
  field_t d;
  box.make(d, "d", 0.0);
  for (const std::vector<int32_t>& zones : {std::vector<int32_t>{1}, std::vector<int32_t>{}})
    EXPECT_FATAL(compute_cheap_dist_device(d, box.coef, box.ch.msh, zones, false),
                 "Attempting to associate to a null device pointer for a non-empty array");
  // Every rank is here: a collective completes.
  int32_t one = 1, all = 0;
  MPI_Allreduce(&one, &all, 1, MPI_INT, MPI_SUM, vork_comm);
  EXPECT_EQ(all, pe_size);
}
