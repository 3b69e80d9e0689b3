// The device right-hand-side makers: each looks up the raw arrays of its table (stopping on
// the first one without a device copy) and changes nothing; the sum maker looks up nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/device_fixture.hpp"
#include "field/field_series.hpp"
#include "fluid/bcknd/device/rhs_maker_device.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

class DeviceMakers : public ::testing::Test {
 protected:
  test::device_box box;
  const int32_t n = box.n();
  field_t u, v, w, ue, ve, we, l1x, l1y, l1z, l2x, l2y, l2z;
  field_series_t ulag, vlag, wlag;
  // Raw arrays: three right-hand sides, three advection results, three mass matrices.
  vec fx = vec(n, 1.0), fy = vec(n, 2.0), fz = vec(n, 3.0);
  vec px = vec(n, 4.0), py = vec(n, 5.0), pz = vec(n, 6.0);
  vec B = vec(n, 0.5), Bl = vec(n, 0.25), Bll = vec(n, 0.125);
  const double coeffs[4] = {1.5, -0.5, 0.25, 0.125};
  test::fake_device dev;

  void SetUp() override {
    double k = 10.0;
    for (field_t* f : {&u, &v, &w, &ue, &ve, &we, &l1x, &l1y, &l1z, &l2x, &l2y, &l2z})
      box.make(*f, "f", k++);
    ulag.init(u, 2);
    vlag.init(v, 2);
    wlag.init(w, 2);
  }

  // The values of every field and array, to show that nothing moved.
  std::vector<vec> state() const {
    std::vector<vec> s;
    for (const field_t* f : {&u, &v, &w, &ue, &ve, &we, &l1x, &l1y, &l1z, &l2x, &l2y, &l2z})
      s.emplace_back(f->x(), f->x() + f->size());
    for (const vec* a : {&fx, &fy, &fz, &px, &py, &pz, &B, &Bl, &Bll}) s.push_back(*a);
    return s;
  }

  struct op {
    const char* name;
    std::function<void(int32_t)> call;
    std::vector<const vec*> looked_up;
  };

  std::vector<op> ops() {
    const rhs_maker_ext_device_t ext;
    const rhs_maker_bdf_device_t bdf;
    const rhs_maker_oifs_device_t oifs;
    return {
        {"ext fluid",
         [=, this](int32_t m) {
           ext.compute_fluid(l1x, l1y, l1z, l2x, l2y, l2z, fx.data(), fy.data(), fz.data(), 1.2,
                             coeffs, m);
         },
         {&fx, &fy, &fz}},
        {"ext scalar",
         [=, this](int32_t m) { ext.compute_scalar(l1x, l2x, fx.data(), 1.2, coeffs, m); },
         {&fx}},
        {"bdf fluid",
         [=, this](int32_t m) {
           bdf.compute_fluid(ulag, vlag, wlag, fx.data(), fy.data(), fz.data(), u, v, w,
                             B.data(), Bl.data(), Bll.data(), 1.2, 0.1, coeffs, 3, m);
         },
         {&fx, &fy, &fz, &B, &Bl, &Bll}},
        {"bdf scalar",
         [=, this](int32_t m) {
           bdf.compute_scalar(ulag, fx.data(), u, B.data(), 1.2, 0.1, coeffs, 3, m);
         },
         {&fx, &B}},
        {"oifs fluid",
         [=, this](int32_t m) {
           oifs.compute_fluid(px.data(), py.data(), pz.data(), fx.data(), fy.data(), fz.data(),
                              1.2, 0.1, m);
         },
         {&px, &py, &pz, &fx, &fy, &fz}},
        {"oifs scalar",
         [=, this](int32_t m) { oifs.compute_scalar(px.data(), fx.data(), 1.2, 0.1, m); },
         {&px, &fx}},
    };
  }
};

}  // namespace

TEST_F(DeviceMakers, EveryListedArrayIsLookedUpAndNothingChanges) {
  const auto before = state();
  for (const op& o : ops()) {
    SCOPED_TRACE(o.name);
    EXPECT_FATAL(o.call(n), "Array not associated with device");
    for (const vec* a : o.looked_up) dev.pair(a->data(), n);
    EXPECT_NO_THROW(o.call(n));
    // Each listed array on its own stops the operation when it has no device copy.
    for (const vec* a : o.looked_up) {
      dev.drop(a->data());
      EXPECT_FATAL(o.call(n), "Array not associated with device");
      dev.pair(a->data(), n);
    }
    for (const vec* a : o.looked_up) dev.drop(a->data());
    // Nothing to do: nothing is looked up.
    EXPECT_NO_THROW(o.call(0));
  }
  EXPECT_EQ(state(), before);
}

TEST_F(DeviceMakers, SumMakerReturnsWithOutputsUnchanged) {
  const auto before = state();
  const rhs_maker_sumab_device_t sumab;
  for (int32_t order : {1, 2, 3})
    sumab.compute_fluid(ue, ve, we, u, v, w, ulag, vlag, wlag, coeffs, order);
  EXPECT_EQ(state(), before);
}
