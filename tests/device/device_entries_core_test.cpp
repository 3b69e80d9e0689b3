// The device entries of the solver core: fast diagonalisation, Schwarz box transfers, tensor
// products, geometric coefficients and the vector operations. Without a device backend the
// ones with work stop with the backend message; the fast-diagonalisation apply validates its
// dimension first and looks up its arrays before that.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/device.hpp"
#include "math/fdm_device.hpp"
#include "math/mathops.hpp"
#include "math/schwarz_device.hpp"
#include "math/tensor.hpp"
#include "sem/coef_device.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

void* const A = nullptr;  // device addresses are never read without a backend
int stream_token;         // a stream handed explicitly
void* const S = &stream_token;

struct entry {
  const char* name;
  std::function<void(int32_t n)> call;  // n: the entry's count (points or elements)
  bool empty_returns;                   // false: stops also on n = 0
};

// Each new entry is called once without its stream (the global queue) and once with one.
const std::vector<entry>& entries() {
  static const std::vector<entry> t = {
      {"schwarz_toext3d", [](int32_t n) { device_schwarz_toext3d(A, A, 4, n); }, true},
      {"schwarz_toext3d/strm", [](int32_t n) { device_schwarz_toext3d(A, A, 4, n, S); }, true},
      {"schwarz_toreg3d", [](int32_t n) { device_schwarz_toreg3d(A, A, 4, n); }, true},
      {"schwarz_toreg3d/strm", [](int32_t n) { device_schwarz_toreg3d(A, A, 4, n, S); }, true},
      {"schwarz_extrude",
       [](int32_t n) { device_schwarz_extrude(A, 0, 1.0, A, 2, -1.0, 6, 6, 6, n); }, true},
      {"schwarz_extrude/2d",
       [](int32_t n) { device_schwarz_extrude(A, 0, 1.0, A, 2, -1.0, 6, 6, 1, n, S); }, true},
      {"coef_generate_geo",
       [](int32_t n) {
         device_coef_generate_geo(A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, 4, n, 3);
       },
       true},
      {"coef_generate_dxydrst",
       [](int32_t n) {
         device_coef_generate_dxydrst(A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A,
                                      A, A, A, A, A, A, 4, n, S);
       },
       true},
      {"coef_generate_mass", [](int32_t n) { device_coef_generate_mass(A, A, A, A, 4, n); },
       true},
      {"coef_generate_area_and_normal",
       [](int32_t n) {
         device_coef_generate_area_and_normal(A, A, A, A, A, A, A, A, A, A, A, A, A, A, 4, n);
       },
       true},
      {"coef_get_normal",
       [](int32_t n) { device_coef_get_normal(A, A, A, A, A, A, A, A, 4, n); }, true},
      // Landed entries, as they are: they stop whatever the count.
      {"tnsr3d", [](int32_t n) { tnsr3d_device(A, 4, A, 4, A, A, A, n); }, false},
      {"tnsr3d_el_list", [](int32_t n) { tnsr3d_el_list_device(A, 4, A, 4, A, A, A, A, n); },
       false},
      {"opadd2col", [](int32_t n) { device_opadd2col(A, A, A, A, A, A, A, n, 3); }, false},
      {"opadd2cm", [](int32_t n) { device_opadd2cm(A, A, A, A, A, A, 2.0, n, 2); }, false},
      {"opcolv3c", [](int32_t n) { device_opcolv3c(A, A, A, A, A, A, A, 2.0, n, 3); }, false},
      {"opcolv", [](int32_t n) { device_opcolv(A, A, A, A, 2, n); }, false},
      {"opchsign", [](int32_t n) { device_opchsign(A, A, A, 3, n); }, false},
  };
  return t;
}

}  // namespace

TEST(DeviceCoreEntries, WorkStopsWithTheBackendMessage) {
  for (const entry& e : entries()) {
    for (int32_t n : {1, 7}) {
      SCOPED_TRACE(std::string(e.name) + " n=" + std::to_string(n));
      EXPECT_FATAL(e.call(n), "No device backend configured");
    }
  }
}

TEST(DeviceCoreEntries, NothingToDoReturnsUnlessLandedAsAStop) {
  for (const entry& e : entries()) {
    SCOPED_TRACE(e.name);
    if (e.empty_returns) {
      EXPECT_NO_THROW(e.call(0));
      EXPECT_NO_THROW(e.call(-1));
    } else {
      EXPECT_FATAL(e.call(0), "No device backend configured");
    }
  }
}

// The fast-diagonalisation apply: host arrays as handles.
class DeviceFdm : public ::testing::Test {
 protected:
  static constexpr int32_t nl = 3, nelv = 2;
  std::vector<double> e = std::vector<double>(nl * nl * nl * nelv, 1.0), r = e, d = e,
                      s = std::vector<double>(nl * nl * 2 * 3 * nelv, 1.0);
  int fake[4] = {};
  void TearDown() override {
    for (const std::vector<double>* a : {&e, &r, &s, &d}) device_deassociate(a->data());
  }
  void associate_all() {
    int k = 0;
    for (const std::vector<double>* a : {&e, &r, &s, &d})
      device_associate(a->data(), &fake[k++], static_cast<int32_t>(a->size()));
  }
};

TEST_F(DeviceFdm, DimensionIsCheckedBeforeTheLookups) {
  // Nothing is mapped: a look-up would stop with the device layer's message.
  for (int32_t ldim : {2, 1, 4}) {
    SCOPED_TRACE(ldim);
    EXPECT_FATAL(fdm_do_fast_device(e.data(), r.data(), s.data(), d.data(), nl, ldim, nelv),
                 "fdm dim not supported");
    EXPECT_FATAL(fdm_do_fast_device(e.data(), r.data(), s.data(), d.data(), nl, ldim, 0, S),
                 "fdm dim not supported");
  }
}

TEST_F(DeviceFdm, ThreeDimensionsLooksUpEveryArrayThenStops) {
  EXPECT_FATAL(fdm_do_fast_device(e.data(), r.data(), s.data(), d.data(), nl, 3, nelv),
               "Array not associated with device");
  associate_all();
  EXPECT_FATAL(fdm_do_fast_device(e.data(), r.data(), s.data(), d.data(), nl, 3, nelv),
               "No device backend configured");
  EXPECT_FATAL(fdm_do_fast_device(e.data(), r.data(), s.data(), d.data(), nl, 3, nelv, S),
               "No device backend configured");
  // Each of the four arrays is looked up: drop one at a time.
  for (const std::vector<double>* a : {&e, &r, &s, &d}) {
    device_deassociate(a->data());
    EXPECT_FATAL(fdm_do_fast_device(e.data(), r.data(), s.data(), d.data(), nl, 3, nelv),
                 "Array not associated with device");
    associate_all();
  }
  // No elements: nothing to do, nothing looked up, nothing touched.
  device_deassociate(e.data());
  EXPECT_NO_THROW(fdm_do_fast_device(e.data(), r.data(), s.data(), d.data(), nl, 3, 0));
  EXPECT_EQ(e, std::vector<double>(e.size(), 1.0));
}
