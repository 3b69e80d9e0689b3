// The program itself on the Deardorff case: `vork case.json` on one and on two ranks writes the
// flow, the two scalars and the LES component's fields into the fluid file, the same values on
// both rank counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "les/les_case.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// The last sample the run in `dir` wrote: u, v, w, p, then temperature in t and TKE,
// "les_delta" and "nut" as the scalars.
fld_file_data_t last_sample(const test::scratch_dir& dir, const std::string& run) {
  test::ensure_mpi_types();
  fld_file_data_t d;
  file_t f;
  f.init(dir / (run + "/field0.fld"));
  f.set_counter(0);
  f.read(d);
  return d;
}

}  // namespace

TEST(LesDriver, DeardorffCaseOnOneAndTwoRanks) {
  const test::scratch_dir dir("les_driver");
  test::vmsh_box_write(dir / "box.vmsh", test::LES_CASE_NX, test::LES_CASE_NY,
                       test::LES_CASE_NZ, true);
  for (const char* run : {"one", "two"}) {
    const json_file doc = test::les_case_doc(dir / "box.vmsh", dir / run, "deardorff",
                                             R"({"T0": 1.0, "g": [0.0, 0.0, -9.81]})", true,
                                             false);
    std::ofstream(dir / (std::string(run) + ".json")) << doc.dump(2);
    const test::run_result r = test::run_command(
        std::string(VORK_MPIEXEC) + (run[0] == 'o' ? " -n 1 " : " -n 2 ") + VORK_BINARY_DIR +
            "/vork " + run + ".json",
        dir.path().string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"Model : deardorff", " - les_model", "Normal end."})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  const fld_file_data_t one = last_sample(dir, "one"), two = last_sample(dir, "two");
  ASSERT_EQ(one.n_scalars, 3);
  ASSERT_EQ(two.n_scalars, 3);
  EXPECT_NEAR(one.time, 0.15625, 1e-12);
  const vector_t& nut = one.s[2];
  double nut_min = 0.0, nut_max = 0.0;
  for (int32_t i = 0; i < nut.size(); ++i) {
    ASSERT_TRUE(std::isfinite(nut.x()[i])) << i;
    nut_min = std::min(nut_min, nut.x()[i]);
    nut_max = std::max(nut_max, nut.x()[i]);
  }
  EXPECT_GE(nut_min, 0.0);
  EXPECT_GT(nut_max, 0.0);
  // Both files hold the elements in the same order.
  ASSERT_EQ(one.idx, two.idx);
  auto agree = [](const vector_t& a, const vector_t& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    double scale = 0.0, err = 0.0;
    for (int32_t i = 0; i < a.size(); ++i) {
      scale = std::max(scale, std::fabs(a.x()[i]));
      err = std::max(err, std::fabs(a.x()[i] - b.x()[i]));
    }
    EXPECT_LE(err, 1e-8 * scale) << what;
  };
  agree(one.u, two.u, "u");
  agree(one.v, two.v, "v");
  agree(one.w, two.w, "w");
  agree(one.p, two.p, "p");
  agree(one.t, two.t, "temperature");
  const char* scalars[3] = {"TKE", "les_delta", "nut"};
  for (int k = 0; k < 3; ++k) agree(one.s[k], two.s[k], scalars[k]);
}
