// The device Helmholtz operators: they look up their arrays first, add the mass term only
// when ifh2 is set (where this build stops) and otherwise leave the results alone; the
// full-stress operator refuses a single field with the base's text.
#include <gtest/gtest.h>

#include <vector>

#include "device/device_fixture.hpp"
#include "math/bcknd/device/ax_helm_device.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// Members are built in the order declared, so box comes before n and n before the vectors sized by
// it. dev comes last and is therefore destroyed first, forgetting its pairings while the vectors
// they point at still exist. TEST_F makes a new fixture for each test, so each one starts with
// nothing paired.
class DeviceHelm : public ::testing::Test {
 protected:
  test::device_box box;
  const int32_t n = box.n();
  vec u = vec(n, 1.0), v = vec(n, 2.0), w = vec(n, 3.0);
  vec au = vec(n, -1.0), av = vec(n, -2.0), aw = vec(n, -3.0);
  test::fake_device dev;
  void pair_all() {
    for (const vec* a : {&u, &v, &w, &au, &av, &aw}) dev.pair(a->data(), n);
  }
  // Each result vector has its own negative fill, so a write to one of them or a swap between two
  // would show up here.
  void expect_results_untouched() {
    EXPECT_EQ(au, vec(n, -1.0));
    EXPECT_EQ(av, vec(n, -2.0));
    EXPECT_EQ(aw, vec(n, -3.0));
  }
};

}  // namespace

// With ifh2 set, the mass term would stop with the text "No device backend configured". Getting
// the look-up text for both values of ifh2 shows that the look-ups run before that term.
TEST_F(DeviceHelm, UnmappedArraysStopBeforeAnyWork) {
  const ax_helm_device_t ax;
  for (bool ifh2 : {false, true}) {
    box.coef.ifh2 = ifh2;
    EXPECT_FATAL(ax.compute(au.data(), u.data(), box.coef, box.ch.msh, box.ch.Xh),
                 "Array not associated with device");
    EXPECT_FATAL(ax.compute_vector(au.data(), av.data(), aw.data(), u.data(), v.data(), w.data(),
                                   box.coef, box.ch.msh, box.ch.Xh),
                 "Array not associated with device");
  }
  // Every one of the six arrays of the vector form is looked up.
  pair_all();
  for (const vec* a : {&u, &v, &w, &au, &av, &aw}) {
    dev.drop(a->data());
    EXPECT_FATAL(ax.compute_vector(au.data(), av.data(), aw.data(), u.data(), v.data(), w.data(),
                                   box.coef, box.ch.msh, box.ch.Xh),
                 "Array not associated with device");
    dev.pair(a->data(), n);
  }
  expect_results_untouched();
}

TEST_F(DeviceHelm, MassTermOnlyWithIfh2) {
  pair_all();
  const ax_helm_device_t ax;
  // Without the mass term both forms have to return normally; an escaping exception would fail the
  // test.
  box.coef.ifh2 = false;
  ax.compute(au.data(), u.data(), box.coef, box.ch.msh, box.ch.Xh);
  ax.compute_vector(au.data(), av.data(), aw.data(), u.data(), v.data(), w.data(), box.coef,
                    box.ch.msh, box.ch.Xh);
  expect_results_untouched();
  box.coef.ifh2 = true;
  EXPECT_FATAL(ax.compute(au.data(), u.data(), box.coef, box.ch.msh, box.ch.Xh),
               "No device backend configured");
  EXPECT_FATAL(ax.compute_vector(au.data(), av.data(), aw.data(), u.data(), v.data(), w.data(),
                                 box.coef, box.ch.msh, box.ch.Xh),
               "No device backend configured");
  expect_results_untouched();
}

TEST_F(DeviceHelm, FullStressLooksUpAndRefusesASingleField) {
  const ax_helm_full_device_t ax;
  const ax_t& base = ax;
  // Nothing is paired yet, so getting the refusal instead of the look-up message shows that the
  // single-field call refuses before it looks up its arrays.
  EXPECT_FATAL(base.compute(au.data(), u.data(), box.coef, box.ch.msh, box.ch.Xh),
               "The full Helmholtz operators cannot be applied to a single field. This error is "
               "common when turbulence modelling or variable material properties are on, but a "
               "velocity solver not supporting a coupled solve is selected. Fixed by setting "
               "the solver type to e.g. coupled_cg.");
  EXPECT_FATAL(ax.compute_vector(au.data(), av.data(), aw.data(), u.data(), v.data(), w.data(),
                                 box.coef, box.ch.msh, box.ch.Xh),
               "Array not associated with device");
  pair_all();
  // Unlike the plain operator above, this one returns for both values of ifh2 once its arrays are
  // paired.
  for (bool ifh2 : {false, true}) {
    box.coef.ifh2 = ifh2;
    ax.compute_vector(au.data(), av.data(), aw.data(), u.data(), v.data(), w.data(), box.coef,
                      box.ch.msh, box.ch.Xh);
  }
  expect_results_untouched();
}

// The address of a is never paired and ifh2 is set, so either a look-up or the mass term would
// stop the run. Only an early return on zero elements gets past all three calls, which is why coef
// needs no further set-up.
TEST(DeviceHelmEmpty, NoLocalPointsLooksUpNothing) {
  mesh_t empty;
  empty.nelv = 0;
  space_t Xh;
  Xh.init(GLL, 3, 3, 3);
  coef_t coef;
  coef.ifh2 = true;
  double a = 5.0;
  ax_helm_device_t().compute(&a, &a, coef, empty, Xh);
  ax_helm_device_t().compute_vector(&a, &a, &a, &a, &a, &a, coef, empty, Xh);
  ax_helm_full_device_t().compute_vector(&a, &a, &a, &a, &a, &a, coef, empty, Xh);
  EXPECT_EQ(a, 5.0);
}
