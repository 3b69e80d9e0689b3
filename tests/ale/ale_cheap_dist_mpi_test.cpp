// The cheap distance on a box split over the ranks: the distance from the plane x = 0 is x
// itself, the same bits and the same pass count on any number of ranks as on one, one
// element layer per pass; no zone leaves every point at the sentinel after one pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ale/ale_fixture.hpp"
#include "ale/bcknd/cpu/ale_routines_cpu.hpp"
#include "comm/comm.hpp"
#include "sem/coef.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/self_comm.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

struct dist_box : test::labeled_box_coef {
  std::vector<double> d;
  int32_t passes = 0;
  std::string log;

  explicit dist_box(const std::vector<int32_t>& zones) : labeled_box_coef(4, 4, 4, 6) {
    d.assign(ch.dof.size(), 0.0);
    test::log_capture cap;
    passes = compute_cheap_dist_v2_cpu(d.data(), coef, ch.msh, zones);
    log = cap.finish();
  }
};

}  // namespace

TEST(CheapDist, PlaneDistanceOnAnySplit) {
  const dist_box run({1});
  EXPECT_EQ(run.passes, 5);
  if (pe_rank == 0) EXPECT_EQ(run.log, "    converged in: 5 passes\n");
  const std::vector<double>& x = run.ch.dof.x;
  double worst = 0.0;
  for (std::size_t i = 0; i < run.d.size(); ++i) worst = std::max(worst, std::abs(run.d[i] - x[i]));
  EXPECT_LT(worst, 1e-13);

  // The whole box on this rank alone: every local element carries the same bits.
  const int32_t npts = 6 * 6 * 6;
  const int32_t offset = run.ch.msh.offset_el, nelv = run.ch.msh.nelv;
  test::self_comm_scope self;
  const dist_box whole({1});
  EXPECT_EQ(whole.passes, run.passes);
  EXPECT_EQ(0, std::memcmp(run.d.data(), whole.d.data() + static_cast<std::size_t>(offset) * npts,
                           sizeof(double) * npts * nelv));
}

TEST(CheapDist, NoZoneKeepsTheSentinel) {
  const dist_box run({});
  EXPECT_EQ(run.passes, 1);
  if (pe_rank == 0) EXPECT_EQ(run.log, "    converged in: 1 passes\n");
  for (const double v : run.d) ASSERT_EQ(v, 1.7976931348623157e308);
}
