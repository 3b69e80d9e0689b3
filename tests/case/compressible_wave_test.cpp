// The compressible wave example through its driver (the case driver with the initial
// condition as a hook) on one and on two ranks: a density wave carried by a uniform flow at
// uniform pressure stays a travelling wave, the flow and the pressure stay exactly uniform,
// and both rank counts write the same values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;
namespace fs = std::filesystem;

namespace {

fld_file_data_t sample(const fs::path& dir, int32_t counter) {
  test::ensure_mpi_types();
  fld_file_data_t d;
  file_t f;
  f.init((dir / "out/field0.fld").string());
  f.set_counter(counter);
  f.read(d);
  return d;
}

double max_diff(const vector_t& a, const vector_t& b) {
  double err = 0.0;
  for (int32_t i = 0; i < a.size(); ++i) err = std::max(err, std::fabs(a.x()[i] - b.x()[i]));
  return err;
}

}  // namespace

TEST(CompressibleWave, TravelsOnOneAndTwoRanks) {
  const test::scratch_dir dir("compressible_wave");
  const std::string src = std::string(VORK_EXAMPLES_DIR) + "/compressible_wave";
  for (const char* run : {"one", "two"}) {
    const fs::path d = dir / run;
    fs::create_directories(d);
    for (const char* f : {"case.json", "compressible_wave.vmsh"})
      fs::copy_file(src + "/" + f, d / f);
    const test::run_result r =
        test::run_command(std::string(VORK_MPIEXEC) + (run[0] == 'o' ? " -n 1 " : " -n 2 ") +
                              VORK_BINARY_DIR + "/compressible_wave case.json",
                          d.string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line :
         {"Type       : compressible", "Step =          20 t =   1.0000", "Normal end."})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  const fld_file_data_t mesh = sample(dir / "one", 0);
  const fld_file_data_t one = sample(dir / "one", 1), two = sample(dir / "two", 1);
  EXPECT_NEAR(one.time, 0.1, 1e-12);
  // rho takes the temperature's place after the flow fields, the maximum wave speed follows.
  ASSERT_EQ(one.n_scalars, 1);
  ASSERT_EQ(two.n_scalars, 1);
  ASSERT_EQ(one.idx, two.idx);
  ASSERT_EQ(mesh.idx, one.idx);
  const vector_t &rho = one.t, &c = one.s[0];
  const double gamma = 1.4;
  double u_err = 0.0, p_err = 0.0, rho_err = 0.0, c_err = 0.0;
  for (int32_t i = 0; i < rho.size(); ++i) {
    u_err = std::max(
        {u_err, std::fabs(one.u.x()[i] - 1.0), std::fabs(one.v.x()[i]), std::fabs(one.w.x()[i])});
    p_err = std::max(p_err, std::fabs(one.p.x()[i] - 1.0));
    rho_err =
        std::max(rho_err, std::fabs(rho.x()[i] - (1.0 + 0.2 * std::sin(mesh.x.x()[i] - 0.1))));
    c_err = std::max(c_err, std::fabs(c.x()[i] - (1.0 + std::sqrt(gamma / rho.x()[i]))));
  }
  EXPECT_LE(u_err, 1e-10);
  EXPECT_LE(p_err, 1e-10);
  // At order 7 the wave is resolved: only the regularization, which must stay off a smooth
  // flow from its first step on, could take the density further from the exact wave.
  EXPECT_LE(rho_err, 1e-7);
  EXPECT_LE(c_err, 1e-10);
  // The wave has moved: the initial profile is off by about 0.2 sin(0.1) somewhere.
  double moved = 0.0;
  for (int32_t i = 0; i < rho.size(); ++i)
    moved = std::max(moved, std::fabs(rho.x()[i] - (1.0 + 0.2 * std::sin(mesh.x.x()[i]))));
  EXPECT_GT(moved, 0.015);
  for (auto [a, b, what] : {std::tuple{&one.u, &two.u, "u"},
                            {&one.v, &two.v, "v"},
                            {&one.w, &two.w, "w"},
                            {&one.p, &two.p, "p"},
                            {&one.t, &two.t, "rho"},
                            {&one.s[0], &two.s[0], "c"}})
    EXPECT_LE(max_diff(*a, *b), 1e-12) << what;
}

// A ratio of specific heats so large that the first step's CFL number is beyond any sound run:
// the run stops before its first files, on one rank and on two.
TEST(CompressibleWave, AStartTheFirstStepRefusesWritesNothing) {
  const test::scratch_dir dir("compressible_wave_gamma");
  const std::string src = std::string(VORK_EXAMPLES_DIR) + "/compressible_wave";
  for (const char* np : {"1", "2"}) {
    const fs::path d = dir / np;
    fs::create_directories(d);
    fs::copy_file(src + "/compressible_wave.vmsh", d / "compressible_wave.vmsh");
    std::string text = test::read_file(src + "/case.json");
    const std::string gamma = "\"gamma\": 1.4";
    ASSERT_NE(text.find(gamma), std::string::npos);
    text.replace(text.find(gamma), gamma.size(), "\"gamma\": 1e308");
    std::ofstream(d / "case.json") << text;
    const test::run_result r = test::run_command(
        std::string(VORK_MPIEXEC) + " -n " + np + " " + VORK_BINARY_DIR +
            "/compressible_wave case.json",
        d.string());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("of step 1 is above 1E+04: the run has blown up"), std::string::npos)
        << r.err;
    EXPECT_TRUE(!fs::exists(d / "out") || fs::is_empty(d / "out"));
  }
}
