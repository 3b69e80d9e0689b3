// The device moving-mesh routines: the scheme and order checks of the mesh move come before
// its first device kernel; the kinematics fill their parameter block, then stop; the cheap
// distance stops where the device layer refuses to map its counter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ale/bcknd/cpu/ale_routines_cpu.hpp"
#include "ale/bcknd/device/ale_routines_device.hpp"
#include "common/time_state.hpp"
#include "device/device_fixture.hpp"
#include "field/field_series.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// Gives each test a fresh small box with its fields set to 1.0, and a complete set of arguments
// for the mesh move, so that a test varies only the order and the scheme.
class DeviceAle : public ::testing::Test {
 protected:
  test::device_box box{3, 2, true};
  field_t wx, wy, wz, phi, xr, yr, zr, d;
  field_series_t wx_lag, wy_lag, wz_lag;
  time_state_t time;
  // Nine different values, so that R and its transpose cannot be confused: the rows are 1 4 7, 2 5
  // 8 and 3 6 9.
  const double R[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // column-major
  const vec3_t pivot{0.25, 0.5, 0.75};
  body_kinematics_t kin{{1.0, 2.0, 3.0}, {0.1, 0.2, 0.3}, {-1.0, -2.0, -3.0}};

  void SetUp() override {
    // The fields must be made before the lag series, which are initialised from them.
    for (field_t* f : {&wx, &wy, &wz, &phi, &xr, &yr, &zr, &d}) box.make(*f, "f", 1.0);
    wx_lag.init(wx, 2);
    wy_lag.init(wy, 2);
    wz_lag.init(wz, 2);
    time.dt = 0.1;
    time.dtlag[0] = 0.1;
    time.dtlag[1] = 0.05;
  }
  void move(int32_t nadv, const char* scheme) {
    update_ale_mesh_device(box.coef, wx, wy, wz, wx_lag, wy_lag, wz_lag, time, nadv, scheme);
  }
};

}  // namespace

TEST_F(DeviceAle, MeshMoveChecksSchemeThenOrderThenStops) {
  // A copy, compared after all the stops below.
  const std::vector<double> x0 = box.ch.dof.x;
  EXPECT_FATAL(move(2, "bdf"), "ALE: Unknown mesh time-integration scheme");
  // Order 4 is wrong as well, yet the scheme is reported: it is checked first.
  EXPECT_FATAL(move(4, "bdf"), "ALE: Unknown mesh time-integration scheme");
  EXPECT_FATAL(move(1, ""), "ALE: Unknown mesh time-integration scheme");
  for (int32_t nadv : {0, 4})
    EXPECT_FATAL(move(nadv, "ab"), "The order of the AB time scheme must be 1 to 3.");
  for (int32_t nadv : {1, 2, 3}) {
    SCOPED_TRACE(nadv);
    EXPECT_FATAL(move(nadv, "ab"), "No device backend configured");
    // Trailing blanks in the scheme name do not matter.
    EXPECT_FATAL(move(nadv, "ab  "), "No device backend configured");
  }
  EXPECT_EQ(box.ch.dof.x, x0);  // the host coordinates are not moved
}

TEST_F(DeviceAle, KinematicsParametersAreFilledWithRTransposed) {
  // 21 doubles of 8 bytes, so the block has no padding; the byte-wise copy and comparison below
  // depend on that.
  static_assert(sizeof(kinematics_params_t) == 168);
  const kinematics_params_t p = kinematics_params_fill(kin, R, pivot);
  // The block starts with the third triple of kin, then the first and the second, then the pivot.
  // R follows row by row: its second entry is R[3] = 4, not R[1] = 2.
  const double want[21] = {-1, -2, -3, 1, 2, 3, 0.1, 0.2, 0.3, 0.25, 0.5, 0.75,
                           1,  4,  7,  2, 5, 8, 3,   6,   9};
  double got[21];
  std::memcpy(got, &p, sizeof got);
  for (int k = 0; k < 21; ++k) EXPECT_EQ(got[k], want[k]) << k;
  // A copy copies all 21 values.
  const kinematics_params_t q = p;
  EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
}

TEST_F(DeviceAle, KinematicsStopUnlessThereAreNoPoints) {
  const std::vector<double> w0(wx.x(), wx.x() + wx.size());
  EXPECT_FATAL(add_kinematics_to_mesh_velocity_device(wx, wy, wz, xr, yr, zr, phi, box.coef, kin,
                                                      R, pivot),
               "ALE: add_kinematics_to_mesh_velocity_device supports only HIP or CUDA backends");
  EXPECT_EQ(std::vector<double>(wx.x(), wx.x() + wx.size()), w0);
  // A box without elements gives fields of size 0. The call then returns before the backend stop,
  // so a rank without points can go on.
  test::device_box none{3, 0};
  field_t e;
  none.make(e, "e", 0.0);
  EXPECT_NO_THROW(
      add_kinematics_to_mesh_velocity_device(e, e, e, e, e, e, e, none.coef, kin, R, pivot));
}

TEST_F(DeviceAle, CheapDistanceStopsAtTheCounterMapping) {
  for (const std::vector<int32_t>& zones : {std::vector<int32_t>{1}, std::vector<int32_t>{}}) {
    SCOPED_TRACE(zones.size());
    EXPECT_FATAL(compute_cheap_dist_device(d, box.coef, box.ch.msh, zones, true),
                 "Attempting to associate to a null device pointer for a non-empty array");
    // The host distances were set before the stop: zero on zone 1, the sentinel elsewhere.
    int32_t zero = 0;
    // SetUp filled d with 1.0, so each zero counted here was written by the routine.
    for (int32_t i = 0; i < d.size(); ++i) {
      ASSERT_TRUE(d.x()[i] == 0.0 || d.x()[i] == ale_far_distance) << i;
      zero += d.x()[i] == 0.0;
    }
    // Zone 1 is a single element face of 3 by 3 points, 9 zeros; with no zones there is no zero at
    // all.
    EXPECT_EQ(zero, zones.empty() ? 0 : 3 * 3);
  }
}
