// The device LES computations: the registry look-ups come first, then the first device
// operation stops (the strain rate or the derivative for dynamic Smagorinsky and Vreman, the
// multiplication by mult for Deardorff); the kernel entries return on empty input and stop
// otherwise.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "device/device_fixture.hpp"
#include "filter/elementwise_filter.hpp"
#include "les/deardorff_device.hpp"
#include "les/dynamic_smagorinsky_device.hpp"
#include "les/vreman_device.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

void* const A = nullptr;
const std::array<double, 3> g{0.0, 0.0, -9.81};

class DeviceLes : public ::testing::Test {
 protected:
  test::device_box box;
  field_t nut, delta, c_dyn, num, den, alphat_T, alphat_k, source;
  std::array<field_t, 6> mij, lij;
  elementwise_filter_t test_filter;

  void SetUp() override {
    fresh_registry();
    for (field_t* f : {&nut, &delta, &c_dyn, &num, &den, &alphat_T, &alphat_k, &source})
      box.make(*f, "f", 0.5);
    for (int k = 0; k < 6; ++k) {
      box.make(mij[k], "m", 0.0);
      box.make(lij[k], "l", 0.0);
    }
  }
  void TearDown() override { vork_registry.free(); }

  static void fresh_registry() {
    vork_registry.free();
    vork_registry.init();
  }
  void add(std::initializer_list<const char*> names) {
    for (const char* nm : names) vork_registry.add_field(box.ch.dof, nm);
  }

  void dyn_smag(bool if_ext) {
    dynamic_smagorinsky_compute_device(if_ext, 0.0, 2, box.coef, nut, delta, c_dyn, test_filter,
                                       mij, lij, num, den);
  }
  void vreman(bool if_ext, bool buoy) {
    vreman_compute_device(if_ext, 0.0, 2, box.coef, nut, delta, 0.07, buoy, "temperature", 0.25,
                          300.0, g);
  }
  void deardorff() {
    deardorff_compute_device(0.0, 2, box.coef, "temperature", "TKE", nut, alphat_T, alphat_k,
                             source, delta, 0.1, 300.0, g);
  }
  // The registry's message, with its contents log swallowed.
  template <class F>
  void expect_missing(F call, const std::string& name) {
    test::log_capture log;
    EXPECT_FATAL(call(), "Field " + name + " could not be found in the registry");
    log.finish();
  }
};

}  // namespace

TEST_F(DeviceLes, UnregisteredVelocityStopsInTheRegistryFirst) {
  expect_missing([&] { dyn_smag(false); }, "u");
  expect_missing([&] { vreman(false, false); }, "u");
  expect_missing([&] { vreman(false, true); }, "u");
  // The extrapolated velocity is looked up by its own names.
  add({"u", "v", "w"});
  expect_missing([&] { dyn_smag(true); }, "u_e");
  expect_missing([&] { vreman(true, false); }, "u_e");
  // Deardorff looks up the TKE and the temperature before the velocity.
  fresh_registry();
  expect_missing([&] { deardorff(); }, "TKE");
  add({"TKE"});
  expect_missing([&] { deardorff(); }, "temperature");
  add({"temperature"});
  expect_missing([&] { deardorff(); }, "u");
}

TEST_F(DeviceLes, RegisteredModelsStopAtTheirFirstDeviceOperation) {
  add({"u", "v", "w", "u_e", "v_e", "w_e", "temperature", "TKE"});
  for (bool if_ext : {false, true}) {
    SCOPED_TRACE(if_ext);
    EXPECT_FATAL(dyn_smag(if_ext), "No device backend configured");
    EXPECT_FATAL(vreman(if_ext, false), "No device backend configured");
    EXPECT_FATAL(vreman(if_ext, true), "No device backend configured");
  }
  // Deardorff's gradients run through the operator dispatch; its first device call is the
  // multiplication by mult, not its own kernel (whose text is in lower case).
  EXPECT_FATAL(deardorff(), "No device backend configured");
  // The work fields are returned as the stops unwind.
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

TEST(DeviceLesEntries, EmptyReturnsWorkStops) {
  const std::vector<std::pair<std::function<void(int32_t)>, const char*>> rows = {
      {[](int32_t n) { device_s_abs_compute(A, A, A, A, A, A, A, n); },
       "no device backend configured"},
      {[](int32_t n) {
         device_lij_compute_part1(A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, n);
       },
       "no device backend configured"},
      {[](int32_t n) { device_lij_compute_part2(A, A, A, A, A, A, A, A, A, A, A, A, n); },
       "no device backend configured"},
      {[](int32_t n) {
         device_mij_compute_part1(A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
                                  A, A, A, A, A, 1.0, n);
       },
       "no device backend configured"},
      {[](int32_t n) {
         device_mij_nut_compute_part2(A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
                                      A, A, A, A, 0.9, n);
       },
       "no device backend configured"},
      {[](int32_t n) {
         device_vreman_nut_compute(A, A, A, A, A, A, A, A, A, A, A, A, 0.07, 1e-16, n);
       },
       "no device backend configured"},
      {[](int32_t n) {
         device_vreman_nut_compute_buoy(A, A, A, A, A, A, A, A, A, A, A, A, 0.07, 1e-16, n, A, A,
                                        A, g, 0.25, 300.0);
       },
       "no device backend configured (vreman buoyancy)"},
      {[](int32_t n) {
         device_deardorff_nut_compute(A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, 0.1,
                                      300.0, g, 1e-16, n);
       },
       "no device backend configured"},
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_NO_THROW(rows[r].first(0));
    EXPECT_FATAL(rows[r].first(1), rows[r].second);
    EXPECT_FATAL(rows[r].first(64), rows[r].second);
  }
}
