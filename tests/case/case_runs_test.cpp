// Whole cases through the driver under MPI on the shipped examples, shortened: the cavity's
// log and files, a uniform flow kept uniform, the Taylor-Green decay, a restart that repeats a
// run's bytes, agreement of 1 and 4 ranks, and the job limit. They need the Pn/Pn scheme; until
// the build has it they stop in its set-up and are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/format.hpp"
#include "common/json_utils.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "support/doc_recipe.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/re2_file_bytes.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_data.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

namespace {

const std::string vork_bin = std::string(VORK_BINARY_DIR) + "/vork";
const std::string mpiexec = VORK_MPIEXEC;
const std::string examples = VORK_EXAMPLES_DIR;

// The run directories of this program, in a folder no other test program shares.
const scratch_dir& scratch() {
  static const scratch_dir dir("runs");
  return dir;
}

// A copy of example `name` in a fresh directory `tag`, its case merged with `patch`.
std::string example_copy(const std::string& name, const std::string& tag,
                         const std::string& patch = "{}") {
  const fs::path dir = scratch().path() / tag;
  fs::remove_all(dir);
  copy_example_inputs(examples + "/" + name, dir);
  json_file doc = json_file::parse(read_file(examples + "/" + name + "/case.json"));
  doc["case"].merge_patch(json_file::parse(patch));
  std::ofstream(dir / "case.json") << doc.dump(2);
  return dir.string();
}

run_result run_vork(const std::string& dir, int ranks, const std::string& file = "case.json") {
  return run_command(mpiexec + " -n " + std::to_string(ranks) + " " + vork_bin + " " + file, dir);
}

#define SKIP_WITHOUT_FLOW_SCHEME(r)                                                        \
  if ((r).err.find("The Pn/Pn fluid scheme is not available in this build") !=           \
      std::string::npos)                                                                   \
  GTEST_SKIP() << "the Pn/Pn flow scheme is not in this build"

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// Sample k of the fld series `dir`/out/field0 (of the series file that `series` names).
fld_file_data_t read_fld(const std::string& dir, int k, const std::string& series = "field0") {
  ensure_mpi_types();
  fld_file_data_t d;
  file_t f;
  f.init(dir + "/out/" + series + ".fld");
  f.set_counter(k);
  f.read(d);
  return d;
}

// Every field file of the series `dir`/out/field0, in order.
int field_files(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir + "/out"))
    if (e.path().filename().string().rfind("field0.f", 0) == 0) ++n;
  return n;
}

// Krylov iterations of every solver-table row (of the fields `field` matches), in log order.
std::vector<int> iterations(const std::string& log, const std::string& field = R"(\S+)") {
  std::vector<int> out;
  const std::regex row(R"(^\s*\d+\s+\| )" + field + R"(\s+(\d+)\s+\S+\s+\S+\s*$)");
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, row)) out.push_back(std::stoi(m[1]));
  }
  return out;
}

// The shipped cavity shortened to 10 steps, fields and checkpoints every 5 steps' time.
const char* const short_cavity = R"({"time": {"end_time": 0.01}, "checkpoint_value": 0.005,
    "fluid": {"output_value": 0.005}})";

}  // namespace

TEST(CaseRuns, CavityLogAndFiles) {
  const std::string dir = example_copy("cavity", "cavity", short_cavity);
  const run_result r = run_vork(dir, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& o = r.out;
  for (const char* piece : {"T  : [  0.0000000E+00,   0.1000000E-01]", "dt :    0.1000000E-02",
                            "Fluid step time (s):", "Normal end."})
    EXPECT_NE(o.find(piece), std::string::npos) << piece << "\n" << o;
  EXPECT_TRUE(std::regex_search(o, std::regex(R"(CFL:[ 0-9.]{8}  dt: 1\.0000000E-03)"))) << o;
  EXPECT_EQ(count(o, "Step ="), 10);
  // The shipped pressure solver converges fast (gmres with jacobi took up to 172).
  const std::vector<int> p = iterations(o, "Pressure");
  ASSERT_EQ(p.size(), 10u);
  EXPECT_LE(*std::max_element(p.begin(), p.end()), 15) << o;
  // Fields at t = 0 and after 5 and 10 steps (ten steps of 0.001 add up to a rounding past
  // the end time, which is still the step at the end); the forced write at the end passes over
  // the field written at that step (it wrote it twice, f00003); a checkpoint at 0.
  for (const char* f : {"field0.f00000", "field0.f00001", "field0.f00002", "field0.nek5000",
                        "fluid00000.chkp"})
    EXPECT_TRUE(fs::exists(dir + "/out/" + f)) << f;
  EXPECT_EQ(field_files(dir), 3);
  EXPECT_EQ(read_fld(dir, 0).time, 0.0);
  EXPECT_NEAR(read_fld(dir, 2).time, 0.01, 1e-12);
}

// An output due at the end time is written once, by its schedule, with or without
// output_at_end, with a fixed or a variable step; output_at_end adds the end state only where
// no schedule wrote it.
TEST(CaseRuns, OutputDueAtTheEndIsWrittenOnce) {
  struct row_t {
    const char* what;
    const char* patch;
    std::vector<double> times;  // of the field files, in order
  };
  const std::vector<row_t> rows = {
      {"fixed step", R"({"output_at_end": true})", {0.0, 0.005, 0.01}},
      {"fixed step without output_at_end", R"({"output_at_end": false})", {0.0, 0.005, 0.01}},
      // The run's last pass over its outputs comes at the step the schedule just wrote.
      {"a step schedule without output_at_end",
       R"({"output_at_end": false, "fluid": {"output_control": "tsteps", "output_value": 5}})",
       {0.0, 0.005, 0.01}},
      {"a step schedule with output_at_end",
       R"({"output_at_end": true, "fluid": {"output_control": "tsteps", "output_value": 5}})",
       {0.0, 0.005, 0.01}},
      {"fixed step, an end off the schedule", R"({"time": {"end_time": 0.012}})",
       {0.0, 0.005, 0.01, 0.012}},
      {"variable step", R"({"time": {"end_time": 0.05, "variable_timestep": true,
                                     "target_cfl": 0.3}, "fluid": {"output_value": 0.025}})",
       {0.0, 0.025, 0.05}},
  };
  int k = 0;
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    json_file patch = json_file::parse(short_cavity);
    patch["output_checkpoints"] = false;
    patch.merge_patch(json_file::parse(r.patch));
    const std::string dir = example_copy("cavity", "at_end" + std::to_string(k++), patch.dump());
    const run_result res = run_vork(dir, 2);
    SKIP_WITHOUT_FLOW_SCHEME(res);
    ASSERT_EQ(res.status, 0) << res.err;
    ASSERT_EQ(field_files(dir), static_cast<int>(r.times.size()));
    // The last at the end time; the others at the first step at or past their nominal time.
    for (size_t i = 0; i < r.times.size(); ++i)
      EXPECT_NEAR(read_fld(dir, static_cast<int>(i)).time, r.times[i],
                  i + 1 == r.times.size() ? 1e-12 : 5e-3)
          << i;
  }
}

// The cavity at third order with a viscous number nu dt / dx^2 of about 5 at its walls (order
// 7, Re 1, dt 0.005): its CFL number stays at the lid's, as in a channel. With a third-order
// extrapolation of the viscous pressure term it grew from step 60 on, seeded at the nodes next
// to the corners, until the blow-up stop ended the run at step 90.
// The same run with a variable step ends on its end time, not a fraction of a step past it.
TEST(CaseRuns, ClosedCavityStaysStableAtThirdOrder) {
  const std::string dir = example_copy("cavity", "closed_third_order", R"({
      "time": {"end_time": 0.6, "timestep": 0.005}, "numerics": {"polynomial_order": 7},
      "fluid": {"Re": 1.0, "output_control": "never"}, "output_checkpoints": false})");
  const run_result r = run_vork(dir, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "Step ="), 120);
  std::vector<double> cfl;
  const std::regex line(R"(CFL:\s*([0-9.]+)  dt:)");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it)
    cfl.push_back(std::stod((*it)[1]));
  ASSERT_EQ(cfl.size(), 120u);
  // The first step starts at rest; from the second on the lid sets the CFL number.
  EXPECT_GT(cfl[1], 0.1);
  EXPECT_LT(*std::max_element(cfl.begin(), cfl.end()), 1.01 * cfl[1]) << r.out;
  EXPECT_EQ(r.out.find("did not converge"), std::string::npos) << r.out;

  const std::string var = example_copy("cavity", "closed_variable", R"({
      "time": {"end_time": 0.05, "variable_timestep": true, "target_cfl": 0.37},
      "numerics": {"polynomial_order": 5}, "fluid": {"output_control": "never"},
      "output_checkpoints": false})");
  const run_result v = run_vork(var, 2);
  ASSERT_EQ(v.status, 0) << v.err;
  const fld_file_data_t d = read_fld(var, field_files(var) - 1);
  EXPECT_NEAR(d.time, 0.05, 1e-12);
}

// The shipped cavity at about 3 times its stable step (dt 0.25; 0.09 holds for 6 time units):
// the lid sets the CFL number for 12 steps, then the interior grows from step 13 and the run
// stops at step 20 with a CFL number of 131 (31 times that of the lid), naming the step.
TEST(CaseRuns, CavityBeyondItsStableStepStopsNamingTheStep) {
  const std::string dir = example_copy("cavity", "blow_up", R"({
      "time": {"end_time": 20.0, "timestep": 0.25}, "fluid": {"output_control": "never"},
      "output_checkpoints": false})");
  const run_result r = run_vork(dir, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  EXPECT_NE(r.status, 0);
  const std::regex stop(R"(The CFL number \d\.\d{7}E\+0[2-9] of step (\d+) has grown above 30 )"
                        R"(times the smallest of the 20 steps before it)");
  std::smatch m;
  const std::string all = r.out + r.err;
  ASSERT_TRUE(std::regex_search(all, m, stop)) << all;
  const int step = std::stoi(m[1]);
  EXPECT_GE(step, 15);
  EXPECT_LE(step, 25);
  EXPECT_EQ(count(r.out, "Step ="), step - 1);  // the stop comes before the step's status line
  EXPECT_EQ(all.find("Normal end."), std::string::npos);
  // The keys that make the step smaller follow the words.
  EXPECT_NE(all.find("): the run has blown up and its state is no longer a solution. A step "
                     "the flow runs stably at keeps its CFL number near 1: lower "
                     "case.time.timestep (now 0.25), or set case.time.variable_timestep true to "
                     "adapt the step to case.time.target_cfl ***"),
            std::string::npos)
      << all;
}

// A run whose solves stop converging says so at its end: one warning per solver with the
// count and the worst final residual, before "Normal end.".
TEST(CaseRuns, RunEndCountsTheSolvesThatDidNotConverge) {
  const std::string dir = example_copy("cavity", "nonconverged", R"({
      "time": {"end_time": 0.005}, "output_checkpoints": false,
      "fluid": {"output_control": "never", "pressure_solver": {"max_iterations": 2}}})");
  const run_result r = run_vork(dir, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  const int failed = count(r.out, "Fluid solver did not converge for Pressure");
  ASSERT_GT(failed, 0) << r.out;
  const std::regex summary(R"(\*\*\* WARNING: (\d+) solves of Pressure did not converge; worst )"
                           R"(final residual \d\.\d{7}E[-+]\d\d  \*\*\*\n Normal end\.)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, summary)) << r.out;
  EXPECT_EQ(std::stoi(m[1]), failed);
  EXPECT_EQ(r.out.find("solves of X-Velocity"), std::string::npos);
}

// A flow that speeds up steadily is no blow-up: a uniform flow on the periodic Taylor-Green
// mesh (order 4) under a constant force from rest, u = t exactly, its CFL number rising by 0.053
// per step to 6.3 in 120 steps. The growth stop, against 10 times the largest CFL number of the
// first 10 steps, ended it at step 95, without advection (a Stokes flow) and with advection and
// OIFS alike; both run to the end with u = t.
TEST(CaseRuns, SteadilyAcceleratingFlowRunsToItsEnd) {
  for (const bool oifs : {false, true}) {
    SCOPED_TRACE(oifs ? "OIFS" : "Stokes");
    const std::string on = oifs ? "true" : "false";
    const std::string dir = example_copy(
        "taylor_green", oifs ? "accelerating_oifs" : "accelerating", R"({
        "time": {"end_time": 14.4, "timestep": 0.12},
        "numerics": {"polynomial_order": 4, "oifs": )" + on + R"(, "oifs_target_cfl": 8.0},
        "fluid": {"advection": )" + on + R"(,
          "initial_condition": {"type": "uniform", "value": [0.0, 0.0, 0.0], "file_name": null},
          "source_terms": [{"type": "constant", "values": [1.0, 0.0, 0.0]}],
          "output_value": 7.2}})");
    const run_result r = run_vork(dir, 2);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 120);
    EXPECT_NE(r.out.find("CFL:  6.3178"), std::string::npos) << r.out;
    const fld_file_data_t d = read_fld(dir, field_files(dir) - 1);
    EXPECT_NEAR(d.time, 14.4, 1e-12);
    ASSERT_GT(d.u.size(), 0);
    double err = 0.0;
    for (int32_t i = 0; i < d.u.size(); ++i)
      err = std::max({err, std::abs(d.u.x()[i] - d.time), std::abs(d.v.x()[i]),
                      std::abs(d.w.x()[i])});
    EXPECT_LT(err, 1e-8);
  }
}

// A uniform flow on the periodic Taylor-Green mesh stays uniform.
TEST(CaseRuns, UniformFlowStaysUniform) {
  const std::string dir = example_copy("taylor_green", "uniform", R"({"time": {"end_time": 0.1},
      "fluid": {"initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0],
                                      "file_name": null}}})");
  const run_result r = run_vork(dir, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "Step ="), 20);
  const fld_file_data_t d = read_fld(dir, field_files(dir) - 1);
  EXPECT_NEAR(d.time, 0.1, 1e-12);
  ASSERT_GT(d.u.size(), 0);
  double err = 0.0;
  for (int32_t i = 0; i < d.u.size(); ++i)
    err = std::max({err, std::abs(d.u.x()[i] - 1.0), std::abs(d.v.x()[i]), std::abs(d.w.x()[i])});
  EXPECT_LT(err, 1e-10);
}

// The Taylor-Green vortex: kinetic energy decays as exp(-4 t / Re) (GLL quadrature on equal
// elements; the energy ratio needs no Jacobian).
TEST(CaseRuns, TaylorGreenDecay) {
  const std::string dir = example_copy("taylor_green", "tg");
  const run_result r = run_vork(dir, 4);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  const int files = field_files(dir);
  ASSERT_GE(files, 2);
  space_t Xh;
  Xh.init(GLL, 8, 8, 8);
  auto energy = [&](const fld_file_data_t& d) {
    double e = 0.0;
    for (int32_t i = 0; i < d.u.size(); ++i) {
      const double q = d.u.x()[i] * d.u.x()[i] + d.v.x()[i] * d.v.x()[i] + d.w.x()[i] * d.w.x()[i];
      e += Xh.weight3[static_cast<size_t>(i % Xh.lxyz)] * q;
    }
    return e;
  };
  const std::vector<int> p = iterations(r.out, "Pressure");
  ASSERT_EQ(p.size(), 100u);
  EXPECT_LE(*std::max_element(p.begin(), p.end()), 15);  // gmres with jacobi: up to 158
  const fld_file_data_t first = read_fld(dir, 0), last = read_fld(dir, files - 1);
  ASSERT_EQ(first.time, 0.0);
  const double expected = std::exp(-4.0 * last.time / 100.0);
  // Order 7 on 4 x 4 x 3 elements gives about 1e-8; a fault in the periodic connectivity (two
  // layers in z joined two edges into one) showed as 3e-5.
  EXPECT_NEAR(energy(last) / energy(first), expected, 1e-6 * expected) << last.time;
}

// The advection variants on the same flow: the dealiased (the example's own) and the OIFS
// terms keep the kinetic energy within 1e-4 of the plain term's after 100 steps, and OIFS at
// twice the step still decays as exp(-4 nu t) to 1e-3.
TEST(CaseRuns, TaylorGreenAdvectionVariantsAgree) {
  space_t Xh;
  Xh.init(GLL, 8, 8, 8);
  auto ratio = [&](const std::string& tag, const std::string& patch, double* t_end) {
    const std::string dir = example_copy("taylor_green", tag, patch);
    const run_result r = run_vork(dir, 4);
    EXPECT_EQ(r.status, 0) << r.err;
    const int files = field_files(dir);
    EXPECT_GE(files, 2);
    if (r.status != 0 || files < 2) return 0.0;
    auto energy = [&](const fld_file_data_t& d) {
      double e = 0.0;
      for (int32_t i = 0; i < d.u.size(); ++i) {
        const double q =
            d.u.x()[i] * d.u.x()[i] + d.v.x()[i] * d.v.x()[i] + d.w.x()[i] * d.w.x()[i];
        e += Xh.weight3[static_cast<size_t>(i % Xh.lxyz)] * q;
      }
      return e;
    };
    const fld_file_data_t first = read_fld(dir, 0), last = read_fld(dir, files - 1);
    *t_end = last.time;
    return energy(last) / energy(first);
  };
  double t_plain = 0, t_dealias = 0, t_oifs = 0, t_oifs2 = 0;
  const double plain = ratio("tg_plain", R"({"numerics": {"dealias": false}})", &t_plain);
  const double dealias = ratio("tg_dealias", "{}", &t_dealias);
  const double oifs = ratio("tg_oifs", R"({"numerics": {"oifs": true}})", &t_oifs);
  const double oifs2 =
      ratio("tg_oifs2", R"({"numerics": {"oifs": true}, "time": {"timestep": 0.01}})", &t_oifs2);
  EXPECT_EQ(t_plain, t_dealias);
  EXPECT_EQ(t_plain, t_oifs);
  EXPECT_NEAR(dealias, plain, 1e-4 * plain);
  EXPECT_NEAR(oifs, plain, 1e-4 * plain);
  const double expected = std::exp(-4.0 * t_oifs2 / 100.0);
  EXPECT_NEAR(oifs2, expected, 1e-3 * expected) << t_oifs2;
}

// Fixed dt, projections off: a restart from the checkpoint at T/2 ends with the same
// checkpoint and field bytes as the run that went through.
TEST(CaseRuns, RestartRepeatsTheRun) {
  // Plain advection, and OIFS, whose convecting-velocity history the restart rebuilds.
  for (const char* patch :
       {R"({"time": {"end_time": 0.01}, "checkpoint_value": 0.005,
            "output_precision": "double", "fluid": {"output_value": 0.005}})",
        R"({"time": {"end_time": 0.01}, "checkpoint_value": 0.005,
            "output_precision": "double", "fluid": {"output_value": 0.005},
            "numerics": {"oifs": true}})"}) {
  SCOPED_TRACE(patch);
  const std::string tag = std::string(patch).find("oifs") != std::string::npos ? "oifs_" : "";
  const std::string through = example_copy("cavity", tag + "through", patch);
  run_result r = run_vork(through, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string again = example_copy("cavity", tag + "again", patch);
  json_file doc = json_file::parse(read_file(again + "/case.json"));
  doc["case"]["restart_file"] = through + "/out/fluid00001.chkp";
  std::ofstream(again + "/case.json") << doc.dump(2);
  r = run_vork(again, 2);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& o = r.out;
  EXPECT_LT(o.find("Restarting from checkpoint"), o.find("Starting simulation")) << o;
  EXPECT_NE(o.find("File :   " + through + "/out/fluid00001.chkp"), std::string::npos) << o;
  EXPECT_NE(o.find("Time :   0.5000000E-02"), std::string::npos) << o;
  EXPECT_NE(o.find("T  : [  0.5000000E-02,   0.1000000E-01]"), std::string::npos) << o;
  EXPECT_EQ(count(o, "Step ="), 5);
  // The final checkpoints are the same bytes, the final fields the same values (the restarted
  // series' first file carries the coordinates as well).
  const std::string a = read_file(through + "/out/fluid00002.chkp");
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == read_file(again + "/out/fluid00002.chkp"));
  const fld_file_data_t fa = read_fld(through, field_files(through) - 1);
  const fld_file_data_t fb = read_fld(again, 2);
  EXPECT_EQ(fa.time, fb.time);
  for (const auto& [x, y] : {std::pair{&fa.u, &fb.u}, {&fa.v, &fb.v}, {&fa.w, &fb.w}, {&fa.p, &fb.p}}) {
    ASSERT_EQ(x->size(), y->size());
    EXPECT_TRUE(std::equal(x->x(), x->x() + x->size(), y->x()));
  }
  }
}

// Every file of the directory `dir`/out by name, with its bytes.
std::map<std::string, std::string> out_files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir + "/out"))
    files[e.path().filename().string()] = read_file(e.path().string());
  return files;
}

// The cavity to 0.005, then restarted in the same directory from its last checkpoint up to
// 0.01, per control type of the fields and the checkpoints: no file of the first part
// changes, each part's series file lists its own field files, the two together every field
// file once, and the restarted files all come after the restart time.
TEST(CaseRuns, RestartContinuesTheNumbering) {
  const struct {
    const char* first;   // the first part's keys
    const char* second;  // what the restart changes besides its end and file
    int ranks;           // of the restart (the first part runs on 2)
  } rows[] = {
      {R"({"checkpoint_control": "tsteps", "checkpoint_value": 5,
           "fluid": {"output_control": "tsteps", "output_value": 2}})",
       "{}", 3},
      {R"({"checkpoint_control": "simulationtime", "checkpoint_value": 0.0025,
           "fluid": {"output_control": "simulationtime", "output_value": 0.002}})",
       "{}", 1},
      // samples every 0.0025 in both parts
      {R"({"checkpoint_control": "nsamples", "checkpoint_value": 2,
           "fluid": {"output_control": "nsamples", "output_value": 2}})",
       R"({"checkpoint_value": 4, "fluid": {"output_value": 4}})", 2},
      // the checkpoints on the fields' step schedule
      {R"({"checkpoint_control": "org", "fluid": {"output_control": "tsteps",
           "output_value": 3}})",
       "{}", 3},
      // fields only at the forced end of each part
      {R"({"checkpoint_control": "tsteps", "checkpoint_value": 5,
           "fluid": {"output_control": "never"}})",
       "{}", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    json_file patch = json_file::parse(R"({"time": {"end_time": 0.005},
        "numerics": {"polynomial_order": 3}})");
    patch.merge_patch(json_file::parse(row.first));
    const std::string dir = example_copy("cavity", "numbering", patch.dump());
    run_result r = run_vork(dir, 2);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> before = out_files(dir);
    std::string last_chkp;
    for (const auto& [name, bytes] : before)
      if (name.rfind("fluid", 0) == 0 && name.ends_with(".chkp")) last_chkp = name;  // the highest
    ASSERT_FALSE(last_chkp.empty());

    json_file doc = json_file::parse(read_file(dir + "/case.json"));
    doc["case"].merge_patch(json_file::parse(row.second));
    doc["case"]["time"]["end_time"] = 0.01;
    doc["case"]["restart_file"] = "out/" + last_chkp;
    std::ofstream(dir + "/restart.json") << doc.dump(2);
    r = run_vork(dir, row.ranks, "restart.json");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> after = out_files(dir);
    for (const auto& [name, bytes] : before) {
      ASSERT_TRUE(after.count(name)) << name;
      EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
    }
    int new_chkps = 0;
    for (const auto& [name, bytes] : after)
      if (!before.count(name) && name.rfind("fluid", 0) == 0 && name.ends_with(".chkp")) ++new_chkps;
    EXPECT_GE(new_chkps, 1);

    // The series files: field0.nek5000 of the first part and one more that starts where it
    // ends and lists the rest.
    const int first_files = field_files(dir) - [&] {
      int n = 0;
      for (const auto& [name, bytes] : after)
        if (!before.count(name) && name.rfind("field0.f", 0) == 0) ++n;
      return n;
    }();
    const int all_files = field_files(dir);
    ASSERT_GT(all_files, first_files);
    const auto series = [](int first, int n) {
      std::ostringstream s;
      s << "filetemplate:         field%01d.f%05d\n"
        << "firsttimestep: " << std::setw(5) << first << "\n"
        << "numtimesteps: " << std::setw(5) << n << "\n";
      return s.str();
    };
    EXPECT_EQ(after.at("field0.nek5000"), series(0, first_files));
    const std::string second = "field" + std::to_string(first_files) + ".nek5000";
    ASSERT_TRUE(after.count(second)) << second;
    EXPECT_EQ(after.at(second), series(first_files, all_files - first_files));
    double t = 0.005;
    for (int k = first_files; k < all_files; ++k) {
      const double tk = read_fld(dir, k, "field" + std::to_string(first_files)).time;
      EXPECT_GT(tk, k == first_files ? 0.005 + 1e-9 : t - 1e-12) << k;
      t = tk;
    }
    EXPECT_NEAR(t, 0.01, 1e-12);
  }
}

// A variable step: the cavity spins up from rest with the step growing every step. Restarted
// from the checkpoint after step 10, the run goes on with the step it had and ends with the
// same checkpoint bytes as the run that went through.
TEST(CaseRuns, VariableStepRestartRepeatsTheRun) {
  const char* patch = R"({"time": {"end_time": 0.05, "timestep": 0.001,
      "variable_timestep": true}, "numerics": {"polynomial_order": 3},
      "checkpoint_control": "tsteps", "checkpoint_value": 5, "output_precision": "double",
      "fluid": {"output_control": "never"}})";
  const std::string through = example_copy("cavity", "variable_through", patch);
  run_result r = run_vork(through, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  const int steps = count(r.out, "Step =");
  ASSERT_GT(steps, 10);
  const std::string again = example_copy("cavity", "variable_again", patch);
  json_file doc = json_file::parse(read_file(again + "/case.json"));
  doc["case"]["restart_file"] = through + "/out/fluid00002.chkp";
  std::ofstream(again + "/case.json") << doc.dump(2);
  r = run_vork(again, 2);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "Step ="), steps - 10);
  const auto last_checkpoint = [](const std::string& dir) {
    std::string last;
    for (const auto& [name, bytes] : out_files(dir))
      if (name.rfind("fluid", 0) == 0 && name.ends_with(".chkp")) last = bytes;
    return last;
  };
  const std::string a = last_checkpoint(through);
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == last_checkpoint(again));
}

namespace {

// The last checkpoint of `dir`/out by name, with its bytes.
std::pair<std::string, std::string> last_checkpoint_of(const std::string& dir) {
  std::pair<std::string, std::string> last;
  for (const auto& [name, bytes] : out_files(dir))
    if (name.rfind("fluid", 0) == 0 && name.ends_with(".chkp")) last = {name, bytes};
  return last;
}

// The cavity at order 3 with a checkpoint after every step, per time order and step kind, run
// through on `ranks` ranks and restarted from the checkpoints of the start (step 0), of the
// start-up of the time scheme (steps 1 to time order + 1) and of step 6: every restart goes on
// with the step count, the orders, the lags and the step sizes that the run had there, and
// ends with the same checkpoint bytes. (At time order 2 and 3 a restart from step 0 resumed at
// the full order and differed by 4e-3 in u early on.)
void restart_from_every_early_checkpoint(int ranks) {
  for (const bool variable : {false, true}) {
    for (const int order : {1, 2, 3}) {
      SCOPED_TRACE(std::string(variable ? "variable" : "fixed") + " step, time order " +
                   std::to_string(order) + ", ranks " + std::to_string(ranks));
      json_file patch = json_file::parse(R"({"time": {"end_time": 0.008, "timestep": 0.001},
          "numerics": {"polynomial_order": 3}, "checkpoint_control": "tsteps",
          "checkpoint_value": 1, "output_precision": "double",
          "fluid": {"output_control": "never"}})");
      patch["numerics"]["time_order"] = order;
      if (variable) {
        patch["time"]["variable_timestep"] = true;
        patch["time"]["end_time"] = 0.015;  // the step grows by 1.2 every step: 8 steps
      }
      const std::string tag = "early_" + std::to_string(ranks) + "_" + std::to_string(order) +
                              (variable ? "v" : "f");
      const std::string through = example_copy("cavity", tag, patch.dump());
      run_result r = run_vork(through, ranks);
      SKIP_WITHOUT_FLOW_SCHEME(r);
      ASSERT_EQ(r.status, 0) << r.err;
      const int steps = count(r.out, "Step =");
      ASSERT_GE(steps, 8);
      const auto expected = last_checkpoint_of(through);
      std::vector<int> points;
      for (int k = 0; k <= order + 1; ++k) points.push_back(k);
      points.push_back(6);
      for (const int k : points) {
        SCOPED_TRACE("restart from step " + std::to_string(k));
        char name[32];
        std::snprintf(name, sizeof name, "/out/fluid%05d.chkp", k);
        json_file again_patch = patch;
        again_patch["restart_file"] = through + name;
        const std::string again = example_copy("cavity", tag + "_again", again_patch.dump());
        r = run_vork(again, ranks);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count(r.out, "Step ="), steps - k);
        std::ostringstream first;
        first << "Step = " << std::setw(11) << k + 1 << " t =";
        EXPECT_NE(r.out.find(first.str()), std::string::npos) << r.out;
        const auto got = last_checkpoint_of(again);
        EXPECT_EQ(got.first, expected.first);
        EXPECT_TRUE(got.second == expected.second) << got.first << " differs";
      }
    }
  }
}

}  // namespace

TEST(CaseRuns, RestartFromAnyCheckpointRepeatsTheRunOnOneRank) {
  restart_from_every_early_checkpoint(1);
}

TEST(CaseRuns, RestartFromAnyCheckpointRepeatsTheRunOnThreeRanks) {
  restart_from_every_early_checkpoint(3);
}

namespace {

// The data lines of a CSV file: every line but those equal to `header`.
std::string without_line(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  std::string out;
  for (std::string l; std::getline(in, l);)
    if (l != line) out += l + "\n";
  return out;
}

// The documented reading of a CSV file a restart appended to: split at the header lines, and
// per value of the first column (tstep) keep the last row written, in the order of first
// appearance.
std::vector<std::string> last_row_per_step(const std::string& text, const std::string& header) {
  std::vector<std::string> keys, rows;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l == header || l.empty()) continue;
    const std::string key = l.substr(0, l.find(','));
    const auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) {
      keys.push_back(key);
      rows.push_back(l);
    } else {
      rows[static_cast<std::size_t>(it - keys.begin())] = l;
    }
  }
  return rows;
}

// Every field file (name matching `stem`...".f") of `dir`/out.
int files_named(const std::string& dir, const std::string& stem) {
  int n = 0;
  for (const auto& [name, bytes] : out_files(dir))
    if (name.rfind(stem, 0) == 0 && name.find(".f") != std::string::npos) ++n;
  return n;
}

}  // namespace

// The cavity with probes and a boundary operation and flux every step, and fields, a spatial
// average, statistics and checkpoints every 5 steps' time. In the step where all are due the
// checkpoint is the last file written; a run that stops right after it and is restarted from
// it repeats no row and misses none: every CSV file is the uninterrupted run's, plus the header
// (and probe coordinates) of the restarted part, the step numbers continued. Restarted again
// from its middle checkpoint, the run appends the rows after it to the boundary files (which a
// restart used to start anew, losing every earlier row) and the last row of each step is the
// uninterrupted run's. Temporary files that stopped writes left in the output directory are removed.
TEST(CaseRuns, RestartKeepsEveryRowAndFile) {
  const char* patch = R"({"time": {"end_time": 0.01}, "numerics": {"polynomial_order": 3},
      "checkpoint_control": "simulationtime", "checkpoint_value": 0.005,
      "output_precision": "double",
      "fluid": {"output_control": "simulationtime", "output_value": 0.005},
      "simulation_components": [
        {"type": "probes", "fields": ["u", "p"], "output_file": "probes.csv",
         "points": [{"type": "points", "coordinates": [0.3, 0.4, 0.5, 0.6, 0.7, 0.2]}]},
        {"type": "boundary_operation", "field_name": "p", "zone_indices": [1, 2],
         "operations": ["integral", "max"], "output_filename": "bop.csv", "log": false},
        {"type": "boundary_flux", "field_names": ["u", "v", "w"], "zone_indices": [4],
         "output_filename": "flux.csv", "log": false},
        {"type": "spatial_average", "fields": ["u", "p"], "avg_direction": "xy",
         "output_filename": "avg", "output_control": "simulationtime", "output_value": 0.005},
        {"type": "fluid_stats", "set_of_stats": "basic", "output_control": "simulationtime",
         "output_value": 0.005}]})";
  const std::string through = example_copy("cavity", "rows_through", patch);
  run_result r = run_vork(through, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, std::string> whole = out_files(through);
  const std::string bop_header = "tstep,time,integral,max", flux_header = "tstep,time,flux";

  // Stopped right after the checkpoint of step 5: nothing of that step is written later.
  const std::string dir = example_copy("cavity", "rows_stopped", patch);
  json_file doc = json_file::parse(read_file(dir + "/case.json"));
  doc["case"]["time"]["end_time"] = 0.005;
  doc["case"]["output_at_end"] = false;
  std::ofstream(dir + "/case.json") << doc.dump(2);
  r = run_vork(dir, 2);
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t step5 = r.out.find("Step =           5");
  ASSERT_NE(step5, std::string::npos);
  const size_t chkp = r.out.find("File name     : out/fluid00001.chkp", step5);
  ASSERT_NE(chkp, std::string::npos) << r.out;
  for (const char* written : {"Writing to out/probes.csv", "Writing to out/bop.csv",
                              "Writing to out/flux.csv", "File name     : out/field0.f00001",
                              "Writing to out/avg.csv", "File name     : out/fluid_stats00.f00001"}) {
    const size_t at = r.out.find(written, step5);
    EXPECT_NE(at, std::string::npos) << written;
    EXPECT_LT(at, chkp) << written << " after the checkpoint";
  }
  EXPECT_EQ(r.out.find("File name", chkp + 1), std::string::npos) << "a file after the checkpoint";

  // What stopped writes leave behind goes when the restart starts; other files stay, and so
  // does a temporary file written since (by another run writing there).
  for (const char* f : {".fluid_stats00.f00007.tmp", ".fluid00002.chkp.tmp"})
    std::ofstream(dir + "/out/" + f) << "partial";
  for (const char* f : {"keep.tmp", ".keep", ".tmp", ".other0.f00001.tmp"})
    std::ofstream(dir + "/out/" + f) << "kept";
  fs::last_write_time(dir + "/out/.other0.f00001.tmp",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  doc["case"]["time"]["end_time"] = 0.01;
  doc["case"].erase("output_at_end");
  doc["case"]["restart_file"] = "out/fluid00001.chkp";
  std::ofstream(dir + "/restart.json") << doc.dump(2);
  r = run_vork(dir, 2, "restart.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "Removed 2 temporary files of interrupted writes from out/"), 1) << r.out;
  for (const char* f : {".fluid_stats00.f00007.tmp", ".fluid00002.chkp.tmp"})
    EXPECT_FALSE(fs::exists(dir + "/out/" + f)) << f;
  for (const char* f : {"keep.tmp", ".keep", ".tmp", ".other0.f00001.tmp"})
    EXPECT_TRUE(fs::exists(dir + "/out/" + f)) << f;
  EXPECT_NE(r.out.find("Step =           6"), std::string::npos);
  EXPECT_EQ(r.out.find("Step =           1 "), std::string::npos);

  const std::map<std::string, std::string> resumed = out_files(dir);
  EXPECT_EQ(count(resumed.at("bop.csv"), bop_header), 2);
  EXPECT_EQ(without_line(resumed.at("bop.csv"), bop_header),
            without_line(whole.at("bop.csv"), bop_header));
  EXPECT_EQ(without_line(resumed.at("flux.csv"), flux_header),
            without_line(whole.at("flux.csv"), flux_header));
  // probes: the header line and the coordinate block once more, then the later time blocks.
  const std::string& probes = whole.at("probes.csv");
  const size_t head_end = probes.find('\n', probes.find('\n', probes.find('\n') + 1) + 1) + 1;
  const std::string head = probes.substr(0, head_end);
  const std::string& again = resumed.at("probes.csv");
  const size_t second = again.find(head, 1);
  ASSERT_NE(second, std::string::npos) << again;
  EXPECT_EQ(again.substr(0, second) + again.substr(second + head.size()), probes);
  EXPECT_EQ(resumed.at("avg.csv"), whole.at("avg.csv"));
  EXPECT_EQ(files_named(dir, "fluid_stats"), files_named(through, "fluid_stats"));
  EXPECT_EQ(files_named(dir, "field"), files_named(through, "field"));

  // The run restarted from its middle checkpoint in its own directory: the rows of steps 6 to
  // 10 once more, after a header; the last row of each step is the uninterrupted run's.
  doc = json_file::parse(read_file(through + "/case.json"));
  doc["case"]["restart_file"] = "out/fluid00001.chkp";
  std::ofstream(through + "/restart.json") << doc.dump(2);
  r = run_vork(through, 2, "restart.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, std::string> twice = out_files(through);
  for (const auto& [file, header] : {std::pair{"bop.csv", bop_header}, {"flux.csv", flux_header}}) {
    SCOPED_TRACE(file);
    const std::string& first = whole.at(file);
    const size_t row6 = first.find("\n6.") + 1;
    ASSERT_GT(row6, 0u);
    EXPECT_EQ(twice.at(file), first + header + "\n" + first.substr(row6));
    EXPECT_EQ(last_row_per_step(twice.at(file), header), last_row_per_step(first, header));
    EXPECT_EQ(count(first, "\n"), 11);
  }
}

// The cavity for 20 steps on 1 and 4 ranks: the same fields by global element, the same
// Krylov iteration counts within 1.
TEST(CaseRuns, RankCountsAgree) {
  const char* patch = R"({"time": {"end_time": 0.02}, "output_precision": "double",
      "output_checkpoints": false, "fluid": {"output_control": "never"}})";
  std::map<int, std::map<int32_t, std::vector<double>>> fields;
  std::map<int, std::vector<int>> iters;
  for (const int n : {1, 4}) {
    const std::string dir = example_copy("cavity", "ranks" + std::to_string(n), patch);
    const run_result r = run_vork(dir, n);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.err;
    iters[n] = iterations(r.out);
    const fld_file_data_t d = read_fld(dir, 0);  // the forced one
    const int32_t lxyz = d.lx * d.ly * d.lz;
    for (size_t e = 0; e < d.idx.size(); ++e) {
      std::vector<double>& v = fields[n][d.idx[e]];
      for (const vector_t* f : {&d.u, &d.v, &d.w, &d.p})
        v.insert(v.end(), f->x() + e * lxyz, f->x() + (e + 1) * lxyz);
    }
  }
  ASSERT_EQ(fields[1].size(), fields[4].size());
  double scale = 0.0, diff = 0.0;
  for (const auto& [id, v1] : fields[1]) {
    const std::vector<double>& v4 = fields[4][id];
    ASSERT_EQ(v1.size(), v4.size()) << id;
    for (size_t i = 0; i < v1.size(); ++i) {
      scale = std::max(scale, std::abs(v1[i]));
      diff = std::max(diff, std::abs(v1[i] - v4[i]));
    }
  }
  EXPECT_LE(diff, 1e-10 * scale);
  ASSERT_EQ(iters[1].size(), iters[4].size());
  ASSERT_FALSE(iters[1].empty());
  for (size_t i = 0; i < iters[1].size(); ++i) EXPECT_LE(std::abs(iters[1][i] - iters[4][i]), 1) << i;
}

// The job limit, one table: with output at the end off a limit writes joblimit.chkp, from which
// a restart runs on; with it on (the default) every output is forced instead; "hdf5" stops.
TEST(CaseRuns, JobLimit) {
  const struct {
    const char* patch;
    bool joblimit;
    const char* err;
  } rows[] = {
      {R"({"output_at_end": false})", true, nullptr},
      {"{}", false, nullptr},
      {R"({"output_at_end": false, "checkpoint_format": "hdf5"})", false,
       "Vork needs to be built with HDF5 support"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.patch);
    json_file patch = json_file::parse(R"({"job_timelimit": "00:00:02",
        "time": {"end_time": 1000.0}, "output_checkpoints": false,
        "fluid": {"output_control": "never"}})");
    patch.merge_patch(json_file::parse(r.patch));
    const std::string dir = example_copy("cavity", "limit", patch.dump());
    const run_result res = run_vork(dir, 2);
    SKIP_WITHOUT_FLOW_SCHEME(res);
    if (r.err != nullptr) {
      EXPECT_NE(res.status, 0);
      EXPECT_NE(res.err.find(r.err), std::string::npos) << res.err;
      continue;
    }
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(count(res.out, "! stop at job limit >>>"), 1) << res.out;
    EXPECT_EQ(fs::exists(dir + "/out/joblimit.chkp"), r.joblimit);
    EXPECT_EQ(count(res.out, "! saving checkpoint >>>"), r.joblimit ? 1 : 0);
    EXPECT_EQ(fs::exists(dir + "/out/field0.f00000"), !r.joblimit);  // the forced output
    if (!r.joblimit) continue;
    json_file doc = json_file::parse(read_file(dir + "/case.json"));
    doc["case"]["restart_file"] = dir + "/out/joblimit.chkp";
    doc["case"].erase("job_timelimit");
    doc["case"]["time"]["end_time"] = 0.0;  // at or past the end: no step
    std::ofstream(dir + "/restart.json") << doc.dump(2);
    const run_result again = run_vork(dir, 2, "restart.json");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Restarting from checkpoint"), std::string::npos);
    EXPECT_EQ(count(again.out, "Step ="), 0) << again.out;
    EXPECT_EQ(count(again.out, "Normal end."), 1);
  }
}

// The shipped scalar diffusion: s = sin x in a fluid at rest decays as exp(-t / Pe); the error
// falls with dt, and 1, 2 and 4 ranks give the same field.
// Settings the run cannot use stop the program on three ranks in its set-up: every rank prints
// the message, the status is a failure, and no output directory was made.
TEST(CaseRuns, RefusedSettingsStopEveryRank) {
  const struct {
    const char* patch;
    const char* message;
  } rows[] = {
      {R"({"numerics": {"time_order": 4}})",
       "The order of the BDF time scheme must be 1 to 3. Parameter case.numerics.time_order is 4, "
       "but must be 1 to 3"},
      // An output directory that cannot be made: below a file.
      {R"({"output_directory": "case.json/out"})",
       "Could not create the output directory case.json/out: Not a directory"},
      // A file of that name in the way.
      {R"({"output_directory": "case.json"})",
       "Could not create the output directory case.json: File exists"},
      {R"({"numerics": {"polynomial_order": 0}})",
       "Parameter case.numerics.polynomial_order is 0, but must be 1 to 83"},
      {R"({"output_precision": "quad"})",
       R"(Parameter case.output_precision is "quad", but must be "single" or "double")"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.patch);
    const std::string dir = example_copy("cavity", "refused", r.patch);
    // Every rank stops: the job ends with status 1 and the stop once (a rank that never
    // stopped would hang to the time limit).
    const run_result res = run_command(
        "timeout 120 " + mpiexec + " -n 3 " + vork_bin + " case.json", dir);
    SKIP_WITHOUT_FLOW_SCHEME(res);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(count(res.err, " *** ERROR: " + std::string(r.message) + " ***\n"), 1) << res.err;
    EXPECT_EQ(count(res.err, "*** ERROR"), 1) << res.err;
    EXPECT_FALSE(fs::exists(dir + "/out"));
  }
}

TEST(CaseRuns, ScalarDiffusionDecaysAtItsExactRate) {
  struct outcome {
    double error = 0.0, time = 0.0;
    std::map<int32_t, std::vector<double>> by_element;
  };
  auto run_case = [](int ranks, const std::string& dt) {
    outcome o;
    const std::string dir = example_copy("scalar_diffusion", "sd" + std::to_string(ranks) + dt,
                                         R"({"time": {"timestep": )" + dt + "}}");
    const run_result r = run_vork(dir, ranks);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Normal end."), std::string::npos) << r.out;
    const fld_file_data_t first = read_fld(dir, 0);
    const fld_file_data_t last = read_fld(dir, field_files(dir) - 1);
    o.time = last.time;  // 0.1, met within a small fraction of a step
    EXPECT_EQ(last.t.size(), first.x.size());
    const double decay = std::exp(-last.time / 10.0);
    for (int32_t i = 0; i < last.t.size() && i < first.x.size(); ++i)
      o.error = std::max(o.error, std::abs(last.t.x()[i] - std::sin(first.x.x()[i]) * decay));
    const int32_t lxyz = last.lx * last.ly * last.lz;
    for (size_t e = 0; e < last.idx.size(); ++e)
      o.by_element[last.idx[e]].assign(last.t.x() + e * lxyz, last.t.x() + (e + 1) * lxyz);
    return o;
  };
  const outcome coarse = run_case(1, "0.01");
  const outcome fine = run_case(1, "0.005");
  EXPECT_NEAR(fine.time, 0.1, 1e-12);
  EXPECT_LT(fine.error, 1e-6);
  EXPECT_LT(fine.error, coarse.error);
  for (const int ranks : {2, 4}) {
    SCOPED_TRACE(ranks);
    const outcome other = run_case(ranks, "0.005");
    ASSERT_EQ(other.by_element.size(), fine.by_element.size());
    double diff = 0.0;
    for (const auto& [id, v] : fine.by_element) {
      const std::vector<double>& w = other.by_element.at(id);
      ASSERT_EQ(v.size(), w.size());
      for (size_t i = 0; i < v.size(); ++i) diff = std::max(diff, std::abs(v[i] - w[i]));
    }
    EXPECT_LE(diff, 1e-8);
  }
}

namespace {

// The cavity run for 5 steps of 0.001 on 2 ranks, once per test program, in double precision:
// its checkpoint at t = 0.005 (written after the fifth step).
const std::string& cavity_checkpoint_at_5_steps() {
  static const std::string chkp = [] {
    const std::string dir = example_copy("cavity", "chkp5", R"({"time": {"end_time": 0.005},
        "checkpoint_value": 0.005, "output_precision": "double",
        "fluid": {"output_control": "never"}})");
    const run_result r = run_vork(dir, 2);
    return r.status == 0 ? dir + "/out/fluid00001.chkp" : std::string();
  }();
  return chkp;
}

// Every field file of the series in `dir` (whatever its numbers), by its time.
std::map<double, fld_file_data_t> fields_by_time(const std::string& dir) {
  std::map<double, fld_file_data_t> out;
  for (const auto& e : fs::directory_iterator(dir + "/out")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("field0.f", 0) != 0) continue;
    fld_file_data_t d = read_fld(dir, std::stoi(name.substr(8)));
    out.emplace(d.time, std::move(d));
  }
  return out;
}

}  // namespace

// A restart through the search onto the very mesh of the checkpoint ("case.restart_mesh_file"
// naming the case's own mesh) continues as the plain restart does: u, v, w and p agree to
// 1e-12 after one and after ten steps, on 1, 2 and 4 ranks. Taking the per-element terms at the
// points that elements share from a neighbouring element made them differ by 1e-3 and more.
TEST(CaseRuns, SameMeshRestartThroughTheSearchIsThePlainOne) {
  const std::string& chkp = cavity_checkpoint_at_5_steps();
  ASSERT_FALSE(chkp.empty());
  for (const int n : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(n) + " ranks");
    std::map<double, fld_file_data_t> runs[2];
    for (int searched = 0; searched < 2; ++searched) {
      json_file patch = json_file::parse(R"({"time": {"end_time": 0.015},
          "output_checkpoints": false, "output_precision": "double",
          "fluid": {"output_value": 0.001}})");
      patch["restart_file"] = chkp;
      if (searched == 1) patch["restart_mesh_file"] = "cavity.vmsh";
      const std::string dir = example_copy(
          "cavity", "same_mesh" + std::to_string(n) + "_" + std::to_string(searched), patch.dump());
      const run_result r = run_vork(dir, n);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(count(r.out, "Step ="), 10);
      runs[searched] = fields_by_time(dir);
    }
    int compared = 0;
    for (const double t : {0.006, 0.015}) {
      const auto plain = runs[0].lower_bound(t - 1e-9), searched = runs[1].lower_bound(t - 1e-9);
      ASSERT_NE(plain, runs[0].end()) << t;
      ASSERT_NE(searched, runs[1].end()) << t;
      ASSERT_NEAR(plain->first, t, 1e-9);
      ASSERT_EQ(plain->first, searched->first);
      const fld_file_data_t &a = plain->second, &b = searched->second;
      ASSERT_EQ(a.idx, b.idx);
      for (const auto& [x, y] : {std::pair{&a.u, &b.u}, {&a.v, &b.v}, {&a.w, &b.w}, {&a.p, &b.p}}) {
        ASSERT_EQ(x->size(), y->size());
        double diff = 0.0, scale = 1.0;
        for (int32_t i = 0; i < x->size(); ++i) {
          diff = std::max(diff, std::abs(x->x()[i] - y->x()[i]));
          scale = std::max(scale, std::abs(x->x()[i]));
        }
        EXPECT_LE(diff, 1e-12 * scale) << "t = " << t;
      }
      ++compared;
    }
    EXPECT_EQ(compared, 2);
  }
}

// Restarts of `vork` on 1 and 3 ranks from damaged copies of a real checkpoint: a time that is
// not finite or does not follow from the file's newest time lag and step, step sizes that are
// zero, negative or NaN, and files cut within their header or their data all end with a
// non-zero status and the message on every rank, without hanging, at set-up, before any step
// and any file written, with what to do (no older checkpoint is there). Beside its companion
// file, a checkpoint with 64 bytes changed in its middle (values a restart would take) or cut
// short is named as damaged.
TEST(CaseRuns, DamagedCheckpointsStopEveryRank) {
  const std::string& chkp = cavity_checkpoint_at_5_steps();
  ASSERT_FALSE(chkp.empty());
  const std::string good = read_file(chkp);
  // The layout of the cavity's checkpoint: N values per distributed section; the time lags
  // follow u, v, w, p and the velocity lags, and are followed by the six extrapolation terms.
  int32_t h[4];
  std::memcpy(h, good.data(), sizeof h);
  const std::size_t N = static_cast<std::size_t>(h[0]) * h[2] * h[2] * h[2];
  const std::size_t sections = (good.size() - 24 - 160) / (8 * N);
  const std::size_t tlag = 24 + 8 * N * (sections - 6), dtlag = tlag + 80;
  ASSERT_EQ(good.size(), 24 + 8 * N * sections + 160);
  ASSERT_EQ(h[3], 1 | 4 | 8);
  double t = 0.0;
  std::memcpy(&t, good.data() + 16, sizeof t);
  uint64_t bits = 0;
  std::memcpy(&bits, &t, sizeof t);
  bits ^= uint64_t{1} << 55;  // an exponent bit: 0.005 becomes 1.28
  double flipped = 0.0;
  std::memcpy(&flipped, &bits, sizeof bits);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string state = read_file(fs::path(chkp).replace_extension(".state").string());
  struct Damage {
    const char* tag;
    std::size_t offset;  // where `value` goes, or the length the file is cut to
    double value;
    bool cut;
    bool companion;       // the checkpoint's companion file beside it
    const char* message;  // after "Checkpoint <file>" (a cut one: "Error reading ... <file>")
    int bit = -1;         // beside its companion: this bit of the byte at `offset` flipped
  };
  const std::string middle = std::to_string(good.size() / 2);
  const std::string sized = std::to_string(good.size());
  const std::string cut_data = ": it holds " + middle + " bytes, shorter than the " + sized +
                               " its header says";
  const std::string cut_damaged = " is damaged: it holds " + middle + " bytes, its companion "
                                  "file <state> recorded " + sized + " when it was written";
  const Damage damages[] = {
      {"t_nan", 16, nan, false, false, ""},        {"t_inf", 16, inf, false, false, ""},
      {"t_minus_inf", 16, -inf, false, false, ""}, {"t_1e300", 16, 1e300, false, false, ""},
      {"t_minus_1e300", 16, -1e300, false, false, ""}, {"t_bit", 16, flipped, false, false, ""},
      {"dt_zero", dtlag, 0.0, false, false, ""},   {"dt_negative", dtlag, -1e-3, false, false, ""},
      {"dt_nan", dtlag + 8, nan, false, false, ""},
      {"empty", 0, 0.0, true, false, ": it holds 0 bytes, shorter than the 24 of its header"},
      {"cut_12", 12, 0.0, true, false, ": it holds 12 bytes, shorter than the 24 of its header"},
      {"cut_data", good.size() / 2, 0.0, true, false, cut_data.c_str()},
      {"cut_beside_companion", good.size() / 2, 0.0, true, true, cut_damaged.c_str()},
      {"changed_beside_companion", good.size() / 2, 0.0, false, true,
       " is damaged: its bytes are not those its companion file <state> recorded when it was "
       "written"},
      // One bit of the time, which then still follows from the time lags: not taken for a
      // checkpoint its companion does not belong to.
      {"time_bit_16_beside_companion", 16, 0.0, false, true,
       " is damaged: its bytes are not those its companion file <state> recorded when it was "
       "written", 0},
      {"time_bit_17_beside_companion", 17, 0.0, false, true,
       " is damaged: its bytes are not those its companion file <state> recorded when it was "
       "written", 3},
  };
  const fs::path dir = scratch().path() / "damaged";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const Damage& d : damages) {
    std::string bytes = good;
    if (d.cut)
      bytes.resize(d.offset);
    else if (d.bit >= 0)
      bytes[d.offset] = static_cast<char>(bytes[d.offset] ^ (1 << d.bit));
    else if (d.companion)  // 64 bytes of the velocity changed
      for (std::size_t i = 0; i < 64; ++i) bytes[d.offset + i] ^= 0x21;
    else
      std::memcpy(bytes.data() + d.offset, &d.value, sizeof d.value);
    const std::string file = (dir / (std::string(d.tag) + ".chkp")).string();
    const std::string companion = (dir / (std::string(d.tag) + ".state")).string();
    std::ofstream(file, std::ios::binary) << bytes;
    if (d.companion) std::ofstream(companion, std::ios::binary) << state;
    std::string message = "Checkpoint " + file + " holds an invalid time";
    if (*d.message != '\0') {
      message = (d.companion ? "Checkpoint " : "Error reading checkpoint file ") + file + d.message;
      const std::size_t at = message.find("<state>");
      if (at != std::string::npos) message.replace(at, 7, companion);
    }
    // No checkpoint of the case's own series is in its fresh output directory.
    message += ". No numbered checkpoint is one this case can restart from: run the case from "
               "its start without case.restart_file, into an empty output directory (a run "
               "from the start adds its rows to the tables it finds there)";
    for (const int n : {1, 3}) {
      SCOPED_TRACE(std::string(d.tag) + " on " + std::to_string(n) + " ranks");
      json_file patch = json_file::parse(R"({"time": {"end_time": 0.01},
          "output_checkpoints": false, "fluid": {"output_control": "never"}})");
      patch["restart_file"] = file;
      patch["output_partitions"] = true;  // a file the set-up writes
      const std::string run = example_copy("cavity", std::string("damaged_") + d.tag, patch.dump());
      // Every rank stops together, the stop shown once (see above).
      const run_result r = run_command("timeout 120 " + mpiexec + " -n " +
                                           std::to_string(n) + " " + vork_bin + " case.json",
                                       run);
      EXPECT_EQ(r.status, 1) << "124: timed out";
      EXPECT_EQ(count(r.err, " *** ERROR: " + message + " ***"), 1) << r.err;
      EXPECT_EQ(count(r.out, "Step ="), 0);
      EXPECT_EQ(r.out.find("Restarting from checkpoint"), std::string::npos) << r.out;
      for (const auto& e : fs::recursive_directory_iterator(run))
        EXPECT_TRUE(!e.is_regular_file() || e.path().parent_path() == run)
            << e.path() << " written";
    }
  }
}

// A restart onto another mesh that lies wholly outside the checkpoint's (the cavity's own mesh
// moved by +10 in x, named in "case.restart_mesh_file"): all 1728 points of the case are
// counted as not found and every rank stops with that number, on 1 and 3 ranks; no run from
// zero fields.
TEST(CaseRuns, RestartFromAMeshThatMissesThePointsStops) {
  const std::string& chkp = cavity_checkpoint_at_5_steps();
  ASSERT_FALSE(chkp.empty());
  // vmsh: int32 element count and dimension, then per hexahedron its id and eight vertices
  // of an int32 id and three real64 coordinates.
  std::string mesh = read_file(examples + "/cavity/cavity.vmsh");
  int32_t nelv = 0;
  std::memcpy(&nelv, mesh.data(), sizeof nelv);
  ASSERT_EQ(nelv, 8);
  for (int32_t e = 0; e < nelv; ++e)
    for (int v = 0; v < 8; ++v) {
      const std::size_t at = 8 + 228 * static_cast<std::size_t>(e) + 4 + 28 * v + 4;
      double x = 0.0;
      std::memcpy(&x, mesh.data() + at, sizeof x);
      x += 10.0;
      std::memcpy(mesh.data() + at, &x, sizeof x);
    }
  for (const int n : {1, 3}) {
    SCOPED_TRACE(std::to_string(n) + " ranks");
    json_file patch = json_file::parse(R"({"time": {"end_time": 0.01},
        "output_checkpoints": false, "fluid": {"output_control": "never"},
        "restart_mesh_file": "moved.vmsh"})");
    patch["restart_file"] = chkp;
    const std::string run = example_copy("cavity", "moved" + std::to_string(n), patch.dump());
    std::ofstream(run + "/moved.vmsh", std::ios::binary) << mesh;
    const run_result r = run_command("timeout 120 " + mpiexec + " -n " + std::to_string(n) +
                                         " " + vork_bin + " case.json",
                                     run);
    EXPECT_EQ(r.status, 1) << "124: timed out";
    EXPECT_EQ(count(r.err, " *** ERROR: 1728 points of the case's mesh not found in the mesh of "
                           "checkpoint " + chkp + " within case.mesh2mesh_tolerance ***"),
              1)
        << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 0);
  }
}

// The pressure solvers the factory knows with each preconditioner on the shipped vortex at
// dt 1e-5, pressure tolerances 1e-10, 1e-11, 1e-12 (6 steps here; bench/krylov_pairs.sh runs
// the 20-step table): each pair is refused at set-up with a message naming it, or ends
// "Normal end." with its velocity within 1e-8 of gmres + phmg at the same tolerance and no
// pressure start residual above 10 times its first step's (the second step's is above the
// first's in every healthy run: the time scheme starts at first order). A solve whose true
// residual stays above the tolerance is counted in the run-end summary; the table printed
// names those pairs. Before the mend, cg + phmg at 1e-12 began a step from 954 after 1e-3.
namespace {

struct pair_outcome {
  bool refused = false;
  std::string error;
  std::vector<double> velocity;  // u, v, w of the last field file, in file order
  std::vector<double> starts;    // the pressure rows' start residuals
  int unconverged = 0;           // "did not converge" lines of the pressure
  int summarised = 0;            // the run-end summary's count of them
  int max_iter = 0;
};

pair_outcome run_pair(const std::string& solver, const std::string& pc, const std::string& tol) {
  json_file patch = json_file::parse(R"({"time": {"end_time": 6e-5, "timestep": 1e-5},
      "output_checkpoints": false, "fluid": {"output_control": "never"}})");
  json_file& ps = patch["fluid"]["pressure_solver"];
  ps["type"] = solver;
  ps["preconditioner"] = json_file::parse(R"({"type": ")" + pc + R"("})");
  ps["absolute_tolerance"] = std::stod(tol);
  const std::string dir = example_copy("taylor_green", "pair_" + solver + "_" + pc + "_" + tol,
                                       patch.dump());
  const run_result r = run_vork(dir, 2);
  pair_outcome o;
  if (r.status != 0) {
    o.refused = true;
    o.error = r.err;
    EXPECT_EQ(count(r.out, "Step ="), 0) << "stopped mid-run:\n" << r.out << r.err;
    return o;
  }
  EXPECT_NE(r.out.find(" Normal end."), std::string::npos) << r.out;
  const std::regex row(R"(^\s*\d+\s+\| Pressure\s+(\d+)\s+(\S+)\s+\S+\s*$)");
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, row)) continue;
    o.max_iter = std::max(o.max_iter, std::stoi(m[1]));
    o.starts.push_back(std::stod(m[2]));
  }
  o.unconverged = count(r.out, "Fluid solver did not converge for Pressure");
  const std::regex summary(R"(\*\*\* WARNING: (\d+) solves? of Pressure did not converge)");
  std::smatch m;
  if (std::regex_search(r.out, m, summary)) o.summarised = std::stoi(m[1]);
  const fld_file_data_t d = read_fld(dir, field_files(dir) - 1);
  for (const vector_t* f : {&d.u, &d.v, &d.w}) o.velocity.insert(o.velocity.end(), f->x(), f->x() + f->size());
  return o;
}

void check_pairs(const std::vector<std::string>& solvers) {
  const std::vector<std::string> pcs = {"jacobi", "hsmg", "phmg", "ident"};
  for (const std::string tol : {"1e-10", "1e-11", "1e-12"}) {
    const pair_outcome ref = run_pair("gmres", "phmg", tol);
    ASSERT_FALSE(ref.refused) << ref.error;
    for (const std::string& s : solvers)
      for (const std::string& pc : pcs) {
        SCOPED_TRACE(s + " + " + pc + " at " + tol);
        const pair_outcome o = (s == "gmres" && pc == "phmg") ? ref : run_pair(s, pc, tol);
        std::string verdict;
        if (o.refused) {
          // The message names the solver and, where the pair is at fault, the preconditioner.
          EXPECT_NE(o.error.find(" *** ERROR: "), std::string::npos) << o.error;
          const bool fused = s.rfind("fused", 0) == 0;  // the accelerator-only solvers
          EXPECT_NE(o.error.find(fused ? "FusedCG only supported" : "solver " + s),
                    std::string::npos)
              << o.error;
          verdict = "refused";
        } else {
          ASSERT_EQ(o.velocity.size(), ref.velocity.size());
          double diff = 0.0;
          for (size_t i = 0; i < o.velocity.size(); ++i)
            diff = std::max(diff, std::abs(o.velocity[i] - ref.velocity[i]));
          EXPECT_LE(diff, 1e-8);
          ASSERT_EQ(o.starts.size(), 6u);
          for (double st : o.starts) EXPECT_LE(st, 10.0 * o.starts[0]);
          EXPECT_EQ(o.summarised, o.unconverged);
          verdict = o.unconverged == 0 ? "converged"
                                       : std::to_string(o.unconverged) + " of 6 not reached";
          verdict += ", up to " + std::to_string(o.max_iter) + " iterations";
        }
        std::printf("%-16s %-7s %s: %s\n", s.c_str(), pc.c_str(), tol.c_str(), verdict.c_str());
      }
  }
}

}  // namespace

TEST(SolverPairs, ConjugateGradients) { check_pairs({"cg", "pipecg", "cacg", "coupled_cg"}); }
TEST(SolverPairs, OtherSolvers) {
  check_pairs({"gmres", "bicgstab", "cheby", "fused_cg", "fused_coupled_cg"});
}

// Pressure tolerances below what a solve can reach (1e-14, 1e-30) on the closed cavity and
// the periodic vortex, for every solver with "phmg" and "jacobi" on 1 and 3 ranks: each run
// ends "Normal end." with its velocity within 1e-5 of the same pair's run at 1e-8, and the
// log says once that the tolerance lies below the accuracy reached, naming the key. Before
// the mend cg + phmg at 1e-14 on the cavity drove the pressure along the constant from the
// third step on (749 iterations from 25.9 to 18.3) and ended 3.4 times the velocity off;
// "gmres" and "bicgstab" with "phmg" at 1e-30 on 3 ranks, going on at the floor, gathered a
// part that differs between the copies of shared points and ended 6e-2 and 1e-5 off.
namespace {

struct tolerance_run {
  run_result r;
  std::vector<double> velocity;  // u, v, w of the last field file
};

tolerance_run run_tolerance(const std::string& example, const std::string& end,
                            const std::string& solver, const std::string& pc, double tol,
                            int ranks) {
  json_file patch = json_file::parse(R"({"output_checkpoints": false,
      "output_precision": "double", "fluid": {"output_control": "never"}})");
  patch["time"]["end_time"] = std::stod(end);
  json_file& ps = patch["fluid"]["pressure_solver"];
  ps["type"] = solver;
  ps["preconditioner"] = json_file::parse(R"({"type": ")" + pc + R"("})");
  ps["absolute_tolerance"] = tol;
  char t[16];
  std::snprintf(t, sizeof t, "%.0e", tol);
  const std::string dir = example_copy(example, "tol_" + example + "_" + solver + "_" + pc + "_" +
                                                    t + "_" + std::to_string(ranks),
                                       patch.dump());
  tolerance_run o;
  o.r = run_vork(dir, ranks);
  if (o.r.status != 0) return o;
  const fld_file_data_t d = read_fld(dir, field_files(dir) - 1);
  for (const vector_t* f : {&d.u, &d.v, &d.w})
    o.velocity.insert(o.velocity.end(), f->x(), f->x() + f->size());
  return o;
}

void check_unreachable(const std::string& example, const std::string& end) {
  for (const int ranks : {1, 3})
    for (const std::string solver : {"cg", "pipecg", "cacg", "gmres", "bicgstab"})
      for (const std::string pc : {"phmg", "jacobi"}) {
        const tolerance_run ref = run_tolerance(example, end, solver, pc, 1e-8, ranks);
        ASSERT_EQ(ref.r.status, 0) << ref.r.out << ref.r.err;
        for (const double tol : {1e-14, 1e-30}) {
          SCOPED_TRACE(solver + " + " + pc + " at " + std::to_string(tol) + " on " +
                       std::to_string(ranks) + " ranks");
          const tolerance_run o = run_tolerance(example, end, solver, pc, tol, ranks);
          ASSERT_EQ(o.r.status, 0) << o.r.out << o.r.err;
          EXPECT_NE(o.r.out.find(" Normal end."), std::string::npos);
          ASSERT_EQ(o.velocity.size(), ref.velocity.size());
          double diff = 0.0;
          for (size_t i = 0; i < o.velocity.size(); ++i)
            diff = std::max(diff, std::abs(o.velocity[i] - ref.velocity[i]));
          EXPECT_LE(diff, 1e-5);
          const int notes = count(o.r.out, "of case.fluid.pressure_solver.absolute_tolerance "
                                           "lies below the accuracy the solve reaches");
          EXPECT_LE(notes, 1);
          std::printf("%-9s %-7s %.0e %d ranks: velocity off by %.2e, %d notes, up to %d "
                      "iterations\n",
                      solver.c_str(), pc.c_str(), tol, ranks, diff, notes,
                      [&] {
                        const std::vector<int> it = iterations(o.r.out, "Pressure");
                        return it.empty() ? 0 : *std::max_element(it.begin(), it.end());
                      }());
        }
      }
}

}  // namespace

TEST(UnreachableTolerance, ClosedCavity) { check_unreachable("cavity", "0.02"); }
TEST(UnreachableTolerance, PeriodicVortex) { check_unreachable("taylor_green", "0.02"); }

// Every copy of a shared point holds the same bits in every field a run writes, on 1 and 3
// ranks, as shipped and with solver pairs that go on far past the floor of round-off. Before
// the mend the ranks
// holding a point summed its parts in different orders and the solvers widened the last-bit
// differences step by step: with bicgstab + jacobi for the cavity's velocity at 1e-20 the
// copies of v were 4.5e-2 apart at step 3; with bicgstab + phmg for the cylinder's pressure
// at 1e-20 and projection 8 those of p 4.5e-2 at step 4.
namespace {

// Field positions of one point, groups of two or more: the positions that carry one global
// point id of the mesh file `mesh` read on this process, with lx points per direction (the
// field files hold the elements in file order), joined with those that lie at one place, so
// that copies the numbering told apart count as one point as well.
std::vector<std::vector<size_t>> copy_groups(const std::string& mesh, int32_t lx) {
  mesh_t msh;
  space_t Xh;
  dofmap_t dm;
  {
    stdio_capture quiet;
    ensure_mpi_types();
    file_t f;
    f.init(mesh);
    f.read(msh);
    Xh.init(GLL, lx, lx, lx);
    dm.init(msh, Xh);
    quiet.finish();
  }
  std::vector<size_t> root(dm.global_id.size());
  for (size_t i = 0; i < root.size(); ++i) root[i] = i;
  auto find = [&](size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  auto join = [&](size_t a, size_t b) { root[find(a)] = find(b); };
  std::map<int64_t, size_t> first;
  for (size_t i = 0; i < dm.global_id.size(); ++i)
    if (dm.global_id[i] != 0 && !first.emplace(dm.global_id[i], i).second)
      join(i, first[dm.global_id[i]]);
  std::vector<size_t> by_x(root.size());
  for (size_t i = 0; i < by_x.size(); ++i) by_x[i] = i;
  std::sort(by_x.begin(), by_x.end(), [&](size_t a, size_t b) { return dm.x[a] < dm.x[b]; });
  const double tol = 1e-9;
  for (size_t a = 0; a < by_x.size(); ++a)
    for (size_t b = a + 1; b < by_x.size() && dm.x[by_x[b]] - dm.x[by_x[a]] < tol; ++b)
      if (std::abs(dm.y[by_x[b]] - dm.y[by_x[a]]) < tol &&
          std::abs(dm.z[by_x[b]] - dm.z[by_x[a]]) < tol)
        join(by_x[a], by_x[b]);
  std::map<size_t, std::vector<size_t>> at;
  for (size_t i = 0; i < root.size(); ++i) at[find(i)].push_back(i);
  std::vector<std::vector<size_t>> groups;
  for (auto& [r, g] : at)
    if (g.size() > 1) groups.push_back(std::move(g));
  return groups;
}

struct copies_check {
  int differing = 0;    // points whose copies are not bit-equal
  double spread = 0.0;  // the largest difference between two copies of one point
};

copies_check check_copies(const std::vector<std::vector<size_t>>& groups, const vector_t& f) {
  copies_check c;
  for (const std::vector<size_t>& g : groups) {
    double lo = f.x()[g[0]], hi = lo;
    bool same = true;
    for (size_t i : g) {
      same = same && std::memcmp(&f.x()[i], &f.x()[g[0]], sizeof(double)) == 0;
      lo = std::min(lo, f.x()[i]);
      hi = std::max(hi, f.x()[i]);
    }
    if (!same) ++c.differing;
    c.spread = std::max(c.spread, hi - lo);
  }
  return c;
}

struct copies_row {
  const char* example;
  int ranks;
  double timestep, end_time;
  const char* patch;  // merged into the case
};

}  // namespace

TEST(SharedCopies, AgreeInEveryWrittenField) {
  const copies_row rows[] = {
      {"cavity", 3, 0.001, 0.003,
       R"({"fluid": {"velocity_solver": {"type": "bicgstab", "preconditioner": {"type": "jacobi"},
           "absolute_tolerance": 1e-20}}})"},
      {"cylinder", 3, 0.001, 0.01,
       R"({"fluid": {"pressure_solver": {"type": "bicgstab", "preconditioner": {"type": "phmg"},
           "absolute_tolerance": 1e-20, "projection_space_size": 8}}})"},
      // The cylinder as shipped: the side faces of its one periodic layer that two elements
      // hold in different orientations (13 near the body) were numbered upside down on one
      // side, their copies 2.7e-9 apart after the first step, on any number of ranks.
      {"cylinder", 1, 0.005, 0.01, "{}"},
      {"cylinder", 3, 0.005, 0.01, "{}"},
      // Periodic in every direction with several layers: copies a period apart share ids.
      {"taylor_green", 1, 0.005, 0.01, "{}"},
  };
  for (const copies_row& row : rows) {
    SCOPED_TRACE(std::string(row.example) + " on " + std::to_string(row.ranks) + " ranks");
    json_file patch = json_file::parse(row.patch);
    patch.merge_patch(json_file::parse(R"({"output_checkpoints": false,
        "output_precision": "double", "simulation_components": [],
        "time": {"variable_timestep": false},
        "fluid": {"output_control": "tsteps", "output_value": 1}})"));
    patch["time"]["timestep"] = row.timestep;
    patch["time"]["end_time"] = row.end_time;
    const std::string dir =
        example_copy(row.example, "copies_" + std::to_string(&row - rows), patch.dump());
    const run_result r = run_vork(dir, row.ranks);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const int files = field_files(dir);
    ASSERT_GE(files, 3);
    const std::vector<std::vector<size_t>> groups = copy_groups(
        dir + "/" + row.example + ".vmsh",
        json_file::parse(read_file(dir + "/case.json"))["case"]["numerics"]["polynomial_order"]
                .get<int32_t>() +
            1);
    ASSERT_FALSE(groups.empty());
    for (int k = 1; k < files; ++k) {
      const fld_file_data_t d = read_fld(dir, k);
      const std::pair<const char*, const vector_t*> fields[] = {
          {"u", &d.u}, {"v", &d.v}, {"w", &d.w}, {"p", &d.p}};
      for (const auto& [name, f] : fields) {
        if (f->size() == 0) continue;
        const copies_check c = check_copies(groups, *f);
        EXPECT_EQ(c.differing, 0) << name << " in file " << k << ": copies up to " << c.spread
                                  << " apart";
      }
    }
  }
}

// Projection answers the system of its own step: a store whose operator images were made
// with another operator (the time order's coefficient of the first steps, a moved mesh) is
// emptied, so a run with projection stays within the solvers' tolerance of the same run
// without it. Before the mend, in the last field file: the cavity with velocity projection 2
// and no hold steps 8.6e-2 off, with 20 vectors it blew up at step 13; the scalar (2, hold 0)
// 3.9e-2; the piston with velocity projection 8 5.5e-4 and with pressure projection 8 1.6e-5.
TEST(CaseRuns, ProjectionFollowsTheOperatorOfItsStep) {
  struct row {
    const char* example;
    const char* steps;
    const char* projection;
  };
  const row rows[] = {
      {"cavity", R"({"time": {"end_time": 0.01}})",
       R"({"fluid": {"velocity_solver": {"projection_space_size": 2,
           "projection_hold_steps": 0}}})"},
      {"cavity", R"({"time": {"end_time": 0.015}})",
       R"({"fluid": {"velocity_solver": {"projection_space_size": 20,
           "projection_hold_steps": 0}, "pressure_solver": {"projection_space_size": 20,
           "projection_hold_steps": 0}}})"},
      {"scalar_diffusion", R"({"time": {"end_time": 0.05}})",
       R"({"scalar": {"solver": {"projection_space_size": 2, "projection_hold_steps": 0}}})"},
      {"piston", R"({"time": {"end_time": 0.05}})",
       R"({"fluid": {"velocity_solver": {"projection_space_size": 8}}})"},
      {"piston", R"({"time": {"end_time": 0.05}})",
       R"({"fluid": {"pressure_solver": {"projection_space_size": 8}}})"},
  };
  auto run = [](const row& r, bool projected, const std::string& tag) {
    json_file patch = json_file::parse(R"({"output_checkpoints": false,
        "output_precision": "double", "fluid": {"output_control": "never"}})");
    patch.merge_patch(json_file::parse(r.steps));
    if (projected) patch.merge_patch(json_file::parse(r.projection));
    const std::string dir = example_copy(r.example, tag, patch.dump());
    const run_result res = run_vork(dir, 1);
    EXPECT_EQ(res.status, 0) << res.out << res.err;
    std::vector<double> values;
    if (res.status != 0) return values;
    EXPECT_EQ(count(res.out, "Fluid solver did not converge"), 0) << res.out;
    const fld_file_data_t d = read_fld(dir, field_files(dir) - 1);
    for (const vector_t* f : {&d.u, &d.v, &d.w, &d.p, &d.t})
      values.insert(values.end(), f->x(), f->x() + f->size());
    return values;
  };
  int k = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.example) + " " + r.projection);
    const std::string tag = "proj_" + std::to_string(k++);
    const std::vector<double> plain = run(r, false, tag + "_plain");
    const std::vector<double> projected = run(r, true, tag);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(projected.size(), plain.size());
    double diff = 0.0;
    for (size_t i = 0; i < plain.size(); ++i)
      diff = std::max(diff, std::abs(projected[i] - plain[i]));
    EXPECT_LE(diff, 1e-7);
  }
}

// No solve creeps for ever: at a tolerance out of reach a residual levelled off at the floor
// creeps down by rounding, and a new best counts only when clearly below the old one. Before,
// "pipecg" + "phmg" at 1e-30 on the cavity without an iteration limit went on for hundreds of
// thousands of iterations in one solve of step 18 (1.49e-16 creeping to 1.34e-16).
TEST(CaseRuns, NoSolveCreepsForEver) {
  json_file patch = json_file::parse(R"({"time": {"end_time": 0.02},
      "output_checkpoints": false, "fluid": {"output_control": "never",
      "pressure_solver": {"type": "pipecg", "preconditioner": {"type": "phmg"},
      "absolute_tolerance": 1e-30, "max_iterations": 2147483647}}})");
  const std::string dir = example_copy("cavity", "creep", patch.dump());
  const run_result r = run_command("timeout 300 " + mpiexec + " -n 1 " + vork_bin + " case.json",
                                   dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" Normal end."), std::string::npos);
  const std::vector<int> it = iterations(r.out, "Pressure");
  ASSERT_EQ(it.size(), 20u);
  EXPECT_LE(*std::max_element(it.begin(), it.end()), 5000);
}

// A solve stops at its tolerance, its iteration limit or a floor it has shown: its true
// residual at the rounding level of its system and no longer falling. A slow or wandering
// residual is no floor. Before, the watch took one for it: the box's pressure by cg + ident at
// 1e-8 stopped at its start residual after 50 iterations, the cylinder's by cg + jacobi at
// 1e-7 every solve at 6e-4 to 1.4e-2, each with a note that the tolerance lay below what the
// solve reaches. Past reach, the recurrence residual was followed down to underflow while the
// true one sat at its floor: the vortex's velocity by cg + ident at 1e-200 took 1,092 to
// 1,102 iterations a solve where 1e-30 took 158, the scalar by cg + ident 1,204 to 1,589, the
// box's pressure by cg + jacobi at 1e-30 2,002 where 1e-12 takes 195.
namespace {

// The box of examples/box with an inflow (side 1), an outflow (side 2), walls and a scalar
// carried in from the inflow, 8 steps; `patch` merged into its case.
std::string box_copy(const std::string& tag, const std::string& patch) {
  const fs::path dir = scratch().path() / tag;
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(examples + "/box/box.vmsh", dir / "box.vmsh");
  json_file doc = json_file::parse(R"({"case": {"mesh_file": "box.vmsh",
      "output_checkpoints": false, "output_precision": "double", "output_directory": "out",
      "time": {"start_time": 0.0, "end_time": 0.04, "timestep": 0.005},
      "numerics": {"time_order": 3, "polynomial_order": 5, "dealias": true},
      "fluid": {"scheme": "pnpn", "Re": 100.0,
        "initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]},
        "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                            "absolute_tolerance": 1e-9, "max_iterations": 800},
        "pressure_solver": {"type": "cg", "preconditioner": {"type": "phmg"},
                            "absolute_tolerance": 1e-10, "max_iterations": 800},
        "boundary_conditions": [
          {"type": "velocity_value", "zone_indices": [1], "value": [1.0, 0.0, 0.0]},
          {"type": "outflow", "zone_indices": [2]},
          {"type": "no_slip", "zone_indices": [3, 4, 5, 6]}],
        "output_control": "simulationtime", "output_value": 0.04},
      "scalar": {"name": "s", "Pe": 10.0,
        "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                   "absolute_tolerance": 1e-12, "max_iterations": 800},
        "initial_condition": {"type": "uniform", "value": 0.0},
        "boundary_conditions": [
          {"type": "dirichlet", "zone_indices": [1], "value": 1.0},
          {"type": "neumann", "zone_indices": [2, 3, 4, 5, 6], "flux": 0.0}]}}})");
  doc["case"].merge_patch(json_file::parse(patch));
  std::ofstream(dir / "case.json") << doc.dump(2);
  return dir.string();
}

// One solver setting of a shortened example (or the box), run.
struct stop_case {
  std::string example;  // an example, or "box"
  std::string shorten;  // the patch that shortens it
  std::string key;      // the solver object's path below case, as "fluid.pressure_solver"
  std::string field;    // the solved quantity's name in the solver table (a pattern)
  std::string name;     // its name in the run-end summary
};

struct stop_run {
  run_result r;
  std::vector<double> velocity;  // u, v, w of the last field file
  std::vector<int> iters;        // of the quantity's rows
  std::vector<double> finals;    // their final residuals
  int unconverged = 0;           // the run-end summary's count of the quantity's solves
  int notes = 0;                 // notes that the tolerance lies below what is reached
  double noted = 0.0;            // the accuracy the first note names
  std::string note;              // the first note's line
  /// The monitor's residuals of each row (a solver object patched with "monitor" only).
  std::vector<std::vector<double>> monitored;
};

// `more`, when given, is merged into the solver object (the tag tells such runs apart).
stop_run run_stop(const stop_case& c, const std::string& solver, const std::string& pc,
                  double tol, int32_t max_iter, int ranks, const std::string& more = "",
                  const std::string& more_tag = "") {
  json_file patch = json_file::parse(c.shorten);
  json_file* obj = &patch;
  std::string path = c.key;
  for (std::size_t dot; (dot = path.find('.')) != std::string::npos; path.erase(0, dot + 1))
    obj = &(*obj)[path.substr(0, dot)];
  json_file& so = (*obj)[path];
  so["type"] = solver;
  so["preconditioner"] = json_file::parse(R"({"type": ")" + pc + R"("})");
  so["absolute_tolerance"] = tol;
  so["max_iterations"] = max_iter;
  if (!more.empty()) so.merge_patch(json_file::parse(more));
  char t[16];
  std::snprintf(t, sizeof t, "%.0e", tol);
  const std::string tag = "stop_" + c.example + "_" + c.name + "_" + solver + "_" + pc + "_" + t +
                          "_" + std::to_string(max_iter) + "_" + std::to_string(ranks) + more_tag;
  const std::string dir = c.example == "box" ? box_copy(tag, patch.dump())
                                             : example_copy(c.example, tag, patch.dump());
  stop_run o;
  o.r = run_vork(dir, ranks);
  if (o.r.status != 0) return o;
  const std::regex row(R"(^\s*\d+\s+\| )" + c.field + R"(\s+(\d+)\s+\S+\s+(\S+)\s*$)");
  const std::regex line(R"(^\s*\d+\s+(\d\.\d+E[-+]\d+)\s*$)");
  std::vector<double> monitored;
  std::istringstream in(o.r.out);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) monitored.push_back(std::stod(m[1]));
    if (!std::regex_match(l, m, row)) continue;
    o.iters.push_back(std::stoi(m[1]));
    o.finals.push_back(std::stod(m[2]));
    o.monitored.push_back(std::move(monitored));
    monitored.clear();
  }
  std::smatch m;
  if (std::regex_search(o.r.out, m,
                        std::regex(R"((\d+) solves? of )" + c.name + " did not converge")))
    o.unconverged = std::stoi(m[1]);
  const std::string note = "of case." + c.key + ".absolute_tolerance lies below the accuracy "
                           "the solve reaches (";
  o.notes = count(o.r.out, note);
  if (o.notes > 0) {
    const std::size_t at = o.r.out.find(note);
    o.noted = std::stod(o.r.out.substr(at + note.size()));
    const std::size_t from = o.r.out.rfind('\n', at) + 1;
    o.note = o.r.out.substr(from, o.r.out.find('\n', at) - from);
  }
  if (field_files(dir) > 0) {
    const fld_file_data_t d = read_fld(dir, field_files(dir) - 1);
    for (const vector_t* f : {&d.u, &d.v, &d.w})
      o.velocity.insert(o.velocity.end(), f->x(), f->x() + f->size());
  }
  return o;
}

double max_difference(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double d = 0.0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// The verdicts of a run agree with its table: a solve is counted as not converged exactly
// when its final residual is above the tolerance.
void expect_verdicts_follow_residuals(const stop_run& o, double tol) {
  int above = 0;
  for (const double f : o.finals) above += f > tol ? 1 : 0;
  EXPECT_EQ(o.unconverged, above) << o.r.out;
}

const stop_case box_pressure = {"box", "{}", "fluid.pressure_solver", "Pressure", "Pressure"};

// The pressure of `example` shortened by `shorten`.
stop_case pressure_of(const std::string& example, const std::string& shorten) {
  return {example, shorten, "fluid.pressure_solver", "Pressure", "Pressure"};
}
const stop_case cylinder_pressure = {
    "cylinder",
    R"({"output_checkpoints": false, "simulation_components": [],
        "time": {"variable_timestep": false, "timestep": 0.005, "end_time": 0.01},
        "fluid": {"output_control": "simulationtime", "output_value": 0.01}})",
    "fluid.pressure_solver", "Pressure", "Pressure"};

}  // namespace

TEST(SolveStops, SlowResidualsRunToTheirTolerance) {
  // The box's pressure by cg + ident at 1e-8 on 1, 2 and 3 ranks and the cylinder's (fixed
  // dt 0.005, 2 steps, 3 ranks) by cg + jacobi at 1e-7: every solve reaches its tolerance,
  // with no note, and the velocity is that of cg + phmg at 1e-12.
  struct row {
    const stop_case* c;
    std::string solver, pc;
    double tol;
    int32_t max_iter;
    int ranks;
    double close;  // the velocity's largest difference from the reference
  };
  const std::vector<row> rows = {{&box_pressure, "cg", "ident", 1e-8, 800, 1, 1e-6},
                                 {&box_pressure, "cg", "ident", 1e-8, 800, 2, 1e-6},
                                 {&box_pressure, "cg", "ident", 1e-8, 800, 3, 1e-6},
                                 {&cylinder_pressure, "cg", "jacobi", 1e-7, 100000, 3, 1e-5}};
  for (const row& w : rows) {
    SCOPED_TRACE(w.c->example + ": " + w.solver + " + " + w.pc + " on " +
                 std::to_string(w.ranks) + " ranks");
    const stop_run ref = run_stop(*w.c, "cg", "phmg", 1e-12, 800, w.ranks);
    ASSERT_EQ(ref.r.status, 0) << ref.r.out << ref.r.err;
    ASSERT_EQ(ref.unconverged, 0) << ref.r.out;
    const stop_run o = run_stop(*w.c, w.solver, w.pc, w.tol, w.max_iter, w.ranks);
    ASSERT_EQ(o.r.status, 0) << o.r.out << o.r.err;
    EXPECT_NE(o.r.out.find(" Normal end."), std::string::npos);
    EXPECT_EQ(o.unconverged, 0) << o.r.out;
    EXPECT_EQ(o.notes, 0) << o.r.out;
    for (const double f : o.finals) EXPECT_LE(f, w.tol);
    const double diff = max_difference(o.velocity, ref.velocity);
    EXPECT_LE(diff, w.close);
    std::printf("%-8s %s + %s at %.0e on %d ranks: up to %d iterations, velocity off by %.2e\n",
                w.c->example.c_str(), w.solver.c_str(), w.pc.c_str(), w.tol, w.ranks,
                *std::max_element(o.iters.begin(), o.iters.end()), diff);
  }
  // With the shipped limit of 800 the cylinder's cg + jacobi runs every solve to it, and each
  // is reported as not converged, with no note: a limit reached is no floor.
  const stop_run o = run_stop(cylinder_pressure, "cg", "jacobi", 1e-7, 800, 3);
  ASSERT_EQ(o.r.status, 0) << o.r.out << o.r.err;
  ASSERT_FALSE(o.iters.empty());
  for (const int it : o.iters) EXPECT_EQ(it, 800);
  EXPECT_EQ(o.unconverged, static_cast<int>(o.iters.size()));
  expect_verdicts_follow_residuals(o, 1e-7);
  EXPECT_EQ(o.notes, 0) << o.r.out;
}

TEST(SolveStops, PastReachStopsNearTheFloor) {
  // A tolerance below what a solve reaches: each solve stops within a few iterations of the
  // same pair's count at a tolerance it just fails to reach or at 1e-12, the log notes once
  // the accuracy reached (with the E of a three-digit exponent), and every solve above its
  // tolerance is counted as not converged.
  const stop_case vortex_velocity = {"taylor_green",
                                     R"({"time": {"end_time": 0.02},
                                         "fluid": {"output_control": "never"}})",
                                     "fluid.velocity_solver", "X-Velocity", "X-Velocity"};
  const stop_case scalar = {"scalar_diffusion", R"({"time": {"end_time": 0.03},
                                                   "fluid": {"output_control": "never"}})",
                            "scalar.solver", "s", "s"};
  const stop_case vortex_pressure = {"taylor_green",
                                     R"({"time": {"end_time": 0.1},
                                         "fluid": {"output_control": "never"}})",
                                     "fluid.pressure_solver", "Pressure", "Pressure"};
  struct row {
    const stop_case* c;
    std::string solver, pc;
    double tol, ref_tol;
    int32_t max_iter;
    double factor;  // the bound: factor times the reference's most iterations, plus
    int slack;      // two batches of directions, or a restart cycle
    int ranks;
  };
  const std::vector<row> rows = {
      {&vortex_velocity, "cg", "ident", 1e-200, 1e-30, 1000000, 1.0, 14, 1},
      {&scalar, "cg", "ident", 1e-200, 1e-12, 1000000, 2.0, 14, 1},
      {&scalar, "cacg", "ident", 1e-200, 1e-12, 1000000, 2.0, 14, 1},
      {&scalar, "bicgstab", "ident", 1e-200, 1e-12, 1000000, 2.0, 14, 1},
      {&box_pressure, "cg", "jacobi", 1e-30, 1e-12, 100000, 2.0, 14, 2},
      {&box_pressure, "cacg", "jacobi", 1e-30, 1e-12, 100000, 2.0, 14, 2},
      // gmres looks at its restarts and ends such solves at one: the note is given as well.
      {&vortex_pressure, "gmres", "hsmg", 1e-30, 1e-12, 800, 2.0, 30, 2},
  };
  for (const row& w : rows) {
    char t[64];
    std::snprintf(t, sizeof t, " at %.0e on %d ranks", w.tol, w.ranks);
    SCOPED_TRACE(w.c->example + " " + w.c->name + ": " + w.solver + " + " + w.pc + t);
    const stop_run ref = run_stop(*w.c, w.solver, w.pc, w.ref_tol, w.max_iter, w.ranks);
    ASSERT_EQ(ref.r.status, 0) << ref.r.out << ref.r.err;
    const stop_run o = run_stop(*w.c, w.solver, w.pc, w.tol, w.max_iter, w.ranks);
    ASSERT_EQ(o.r.status, 0) << o.r.out << o.r.err;
    EXPECT_NE(o.r.out.find(" Normal end."), std::string::npos);
    ASSERT_FALSE(o.iters.empty());
    const int most = *std::max_element(o.iters.begin(), o.iters.end());
    const int ref_most = *std::max_element(ref.iters.begin(), ref.iters.end());
    EXPECT_LE(most, w.factor * ref_most + w.slack);
    EXPECT_EQ(o.notes, 1) << o.r.out;
    EXPECT_NE(o.r.out.find("The tolerance " + fmt_sci(w.tol, 13, 7) + " of case."),
              std::string::npos);
    // The note names the accuracy reached, far below the start.
    EXPECT_GT(o.noted, 0.0);
    EXPECT_LE(o.noted, 1e-12);
    expect_verdicts_follow_residuals(o, w.tol);
    std::printf("%-16s %-2s %s + %s at %.0e: up to %d iterations (%d at %.0e), floor %.3e\n",
                w.c->example.c_str(), w.c->name.c_str(), w.solver.c_str(), w.pc.c_str(), w.tol,
                most, ref_most, w.ref_tol, o.noted);
  }
}

// BiCGStab's residual is not monotone. The cavity's pressure by bicgstab + ident at 1e-8
// jumped on its way down, on 1 rank at step 6 from 5.05e-5 to 5.4e-2 in one iteration, on 3
// ranks at step 3, and the watch took the jump for a floor: the solve stopped there (65 of 800
// iterations, at 5.05e-5) with a note that the tolerance lay below what it reaches, where gmres
// + ident and cg + phmg converge. Every solve now meets its tolerance or runs to its limit,
// with no note.
TEST(SolveStops, AJumpOnTheWayDownIsNoFloor) {
  const stop_case cavity_pressure = pressure_of(
      "cavity", R"({"output_checkpoints": false, "time": {"end_time": 0.006}, "fluid":
                    {"output_control": "never", "velocity_solver": {"absolute_tolerance": 1e-13}}})");
  struct row {
    std::string solver, pc;
  };
  const std::vector<row> rows = {{"bicgstab", "ident"}, {"gmres", "ident"}, {"cg", "phmg"}};
  for (const int ranks : {1, 3})
    for (const row& w : rows) {
      SCOPED_TRACE(w.solver + " + " + w.pc + " on " + std::to_string(ranks) + " ranks");
      const stop_run o = run_stop(cavity_pressure, w.solver, w.pc, 1e-8, 800, ranks);
      ASSERT_EQ(o.r.status, 0) << o.r.out << o.r.err;
      EXPECT_NE(o.r.out.find(" Normal end."), std::string::npos);
      ASSERT_EQ(o.iters.size(), 6u) << o.r.out;
      for (std::size_t k = 0; k < o.iters.size(); ++k)
        EXPECT_TRUE(o.finals[k] <= 1e-8 || o.iters[k] == 800)
            << "step " << k + 1 << ": " << o.iters[k] << " iterations, " << o.finals[k];
      EXPECT_EQ(o.notes, 0) << o.r.out;
      expect_verdicts_follow_residuals(o, 1e-8);
    }
}

// Past reach a residual levelled off at its floor crept down by rounding, a 1% new best now
// and then, which put off the watch's look for a stall: the cavity's pressure by bicgstab +
// phmg with schwarz smoothing at 1e-30 and projection 8 sat at 2.9e-17 from iteration 9 to
// 148, pipecg + phmg took 113 iterations where the residual came within 10 times of its final
// value at 16, on the vortex 134 where it did at 24. Each solve now stops within a few looks
// of that iteration: not over 3 times it and 30 more. The note names the accuracy of the first
// solve that stops at its floor and says so (the vortex's by pipecg + ident at 1e-19 meets
// it in its first solve and names 8.9e-19 at its second while later ones stop at 4.5e-19;
// at 1e-17, where its drifted recurrences stopped it at 3.3e-16 to 1.9e-14, it now converges).
TEST(SolveStops, ACreepAtTheFloorEndsWithinAFewLooks) {
  const stop_case cavity_pressure = pressure_of(
      "cavity", R"({"output_checkpoints": false, "time": {"end_time": 0.02},
                    "fluid": {"output_control": "never"}})");
  const stop_case vortex_pressure = pressure_of(
      "taylor_green", R"({"time": {"end_time": 0.02}, "fluid": {"output_control": "never"}})");
  struct row {
    const stop_case* c;
    std::string solver, pc;
    double tol;
    std::string more;  // merged into the solver object
  };
  const std::vector<row> rows = {
      {&cavity_pressure, "bicgstab", "phmg", 1e-30,
       R"({"preconditioner": {"smoother_cheby_acc": "schwarz"}, "projection_space_size": 8})"},
      {&cavity_pressure, "bicgstab", "phmg", 1e-30, R"({"projection_space_size": 8})"},
      {&cavity_pressure, "pipecg", "phmg", 1e-30, "{}"},
      {&vortex_pressure, "pipecg", "phmg", 1e-200, "{}"},
      {&vortex_pressure, "pipecg", "ident", 1e-19, "{}"},
      // Wandering 13 times above the level with no new best, the true residual with it (581
      // where at 115).
      {&vortex_pressure, "bicgstab", "jacobi", 1e-30, "{}"},
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const row& w = rows[k];
    char t[32];
    std::snprintf(t, sizeof t, " at %.0e", w.tol);
    SCOPED_TRACE(w.c->example + ": " + w.solver + " + " + w.pc + t + " " + w.more);
    json_file more = json_file::parse(w.more);
    more["monitor"] = true;
    const stop_run o = run_stop(*w.c, w.solver, w.pc, w.tol, 20000, 1, more.dump(),
                                "_creep" + std::to_string(k));
    ASSERT_EQ(o.r.status, 0) << o.r.out << o.r.err;
    EXPECT_NE(o.r.out.find(" Normal end."), std::string::npos);
    ASSERT_FALSE(o.iters.empty());
    int worst = 0, worst_near = 0;
    for (std::size_t i = 0; i < o.iters.size(); ++i) {
      const std::vector<double>& m = o.monitored[i];
      ASSERT_EQ(m.size(), static_cast<std::size_t>(o.iters[i])) << "solve " << i + 1;
      // The first iteration whose residual is within 10 times the final one.
      int near = o.iters[i];
      for (std::size_t j = 0; j < m.size(); ++j)
        if (m[j] <= 10.0 * o.finals[i]) {
          near = static_cast<int>(j) + 1;
          break;
        }
      EXPECT_FALSE(o.iters[i] > 3 * near && o.iters[i] > near + 30)
          << "solve " << i + 1 << ": " << o.iters[i] << " iterations, within 10 times its final "
          << o.finals[i] << " from " << near;
      if (o.iters[i] - near > worst - worst_near) {
        worst = o.iters[i];
        worst_near = near;
      }
    }
    expect_verdicts_follow_residuals(o, w.tol);
    // One note, naming the first solve that ends above its tolerance, and saying so.
    EXPECT_EQ(o.notes, 1) << o.r.out;
    const auto first = std::find_if(o.finals.begin(), o.finals.end(),
                                    [&](double f) { return f > w.tol; });
    ASSERT_NE(first, o.finals.end());
    EXPECT_NEAR(o.noted, *first, 1e-7 * *first);
    EXPECT_NE(o.note.find("; the accuracy named is that of the first such solve, the solver "
                          "table gives each one's"),
              std::string::npos)
        << o.note;
    std::printf("%-12s %s + %s%s: worst %d iterations, within 10 times its final from %d; "
                "noted %.3e, finals up to %.3e\n",
                w.c->example.c_str(), w.solver.c_str(), w.pc.c_str(), t, worst, worst_near,
                o.noted, *std::max_element(o.finals.begin(), o.finals.end()));
  }
}

// Pipelined CG's recurrences drift from the true residual as it goes, and the watch took their
// parting for the floor of the system: the cavity's pressure by pipecg + jacobi at 1e-12 on 3
// ranks stopped step 3 at 1.85e-9, "did not converge", where the same pair at 1e-10 ends it at
// 5.5e-11, and on a growth of its drifted recurrence pipecg + ident stopped steps at up to
// 2.6e-9. A tolerance the pair reaches is now reached, and a solve that stops short hands on
// no worse than the looser tolerance gets. cg + ident and gmres + jacobi converge every solve
// there, as before, with no note.
TEST(SolveStops, DriftedRecurrencesAreNoFloor) {
  const stop_case cavity_pressure = pressure_of(
      "cavity", R"({"output_checkpoints": false, "time": {"end_time": 0.01},
                    "fluid": {"output_control": "never"}})");
  struct row {
    std::string solver, pc;
  };
  const std::vector<row> rows = {
      {"pipecg", "ident"}, {"pipecg", "jacobi"}, {"cg", "ident"}, {"gmres", "jacobi"}};
  for (const int ranks : {1, 3})
    for (const row& w : rows) {
      SCOPED_TRACE(w.solver + " + " + w.pc + " on " + std::to_string(ranks) + " ranks");
      const stop_run loose = run_stop(cavity_pressure, w.solver, w.pc, 1e-10, 800, ranks);
      ASSERT_EQ(loose.r.status, 0) << loose.r.out << loose.r.err;
      const stop_run o = run_stop(cavity_pressure, w.solver, w.pc, 1e-12, 800, ranks);
      ASSERT_EQ(o.r.status, 0) << o.r.out << o.r.err;
      EXPECT_NE(o.r.out.find(" Normal end."), std::string::npos);
      ASSERT_EQ(o.iters.size(), 10u) << o.r.out;
      ASSERT_EQ(loose.iters.size(), 10u) << loose.r.out;
      EXPECT_EQ(loose.unconverged, 0) << loose.r.out;
      for (std::size_t k = 0; k < o.finals.size(); ++k)
        EXPECT_TRUE(o.finals[k] <= 1e-12 || o.finals[k] <= loose.finals[k])
            << "step " << k + 1 << ": " << o.iters[k] << " iterations, " << o.finals[k]
            << " where 1e-10 gives " << loose.finals[k];
      expect_verdicts_follow_residuals(o, 1e-12);
      if (w.solver != "pipecg") {  // the neighbours
        EXPECT_EQ(o.unconverged, 0) << o.r.out;
        EXPECT_EQ(o.notes, 0) << o.r.out;
      }
      std::printf("cavity %s + %s at 1e-12 on %d ranks: %d of 10 not converged, up to %d "
                  "iterations, finals up to %.3e\n",
                  w.solver.c_str(), w.pc.c_str(), ranks, o.unconverged,
                  *std::max_element(o.iters.begin(), o.iters.end()),
                  *std::max_element(o.finals.begin(), o.finals.end()));
    }
}

// A solve that wanders to its limit hands on the best iterate its looks measured. The
// vortex's pressure by bicgstab + jacobi with projection 8 at 1e-30 fell to about 3e-17 in
// step 8, wandered up to 6.8e-11 by its limit of 800 and handed on its last iterate (worse
// than the start: the start was kept, 2.4e-9), where its looks had measured 2.2e-16. Each
// solve now ends within 100 times the lowest residual its monitor shows. cg + ident and
// gmres + jacobi with projection 8 at 1e-12 converge every solve, with no note.
TEST(SolveStops, AWanderToTheLimitHandsOnItsBestLook) {
  const stop_case vortex_pressure = pressure_of(
      "taylor_green", R"({"time": {"end_time": 0.04}, "fluid": {"output_control": "never"}})");
  struct row {
    std::string solver, pc;
    double tol;
  };
  const std::vector<row> rows = {
      {"bicgstab", "jacobi", 1e-30}, {"cg", "ident", 1e-12}, {"gmres", "jacobi", 1e-12}};
  for (const int ranks : {1, 3})
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const row& w = rows[k];
      SCOPED_TRACE(w.solver + " + " + w.pc + " on " + std::to_string(ranks) + " ranks");
      const stop_run o = run_stop(vortex_pressure, w.solver, w.pc, w.tol, 800, ranks,
                                  R"({"projection_space_size": 8, "monitor": true})",
                                  "_wander" + std::to_string(k));
      ASSERT_EQ(o.r.status, 0) << o.r.out << o.r.err;
      EXPECT_NE(o.r.out.find(" Normal end."), std::string::npos);
      ASSERT_EQ(o.iters.size(), 8u) << o.r.out;
      expect_verdicts_follow_residuals(o, w.tol);
      if (w.tol > 1e-20) {  // the neighbours
        EXPECT_EQ(o.unconverged, 0) << o.r.out;
        EXPECT_EQ(o.notes, 0) << o.r.out;
        continue;
      }
      double worst = 0.0;
      for (std::size_t i = 0; i < o.iters.size(); ++i) {
        const std::vector<double>& m = o.monitored[i];
        ASSERT_FALSE(m.empty()) << "solve " << i + 1;
        const double low = *std::min_element(m.begin(), m.end());
        EXPECT_LE(o.finals[i], 100.0 * low)
            << "solve " << i + 1 << ": " << o.iters[i] << " iterations, ends at " << o.finals[i]
            << " where its monitor showed " << low;
        worst = std::max(worst, o.finals[i] / low);
      }
      std::printf("vortex %s + %s with projection at %.0e on %d ranks: finals up to %.3e, at "
                  "most %.1f times the lowest monitored\n",
                  w.solver.c_str(), w.pc.c_str(), w.tol, ranks,
                  *std::max_element(o.finals.begin(), o.finals.end()), worst);
    }
}

// The monitor shows every iteration: a monitored scalar solve prints as many lines as its
// table row counts iterations, the last one its final residual. Before the mend BiCGStab left
// out the line of an iteration that ended at its half step (11 iterations, 10 lines, the last
// 1.34e-12 where the row said 4.5e-13).
TEST(CaseRuns, MonitorShowsEveryIteration) {
  for (const std::string solver : {"cg", "pipecg", "gmres", "bicgstab"}) {
    SCOPED_TRACE(solver);
    json_file patch = json_file::parse(R"({"time": {"end_time": 0.03},
        "output_checkpoints": false, "fluid": {"output_control": "never"}})");
    patch["scalar"]["solver"]["type"] = solver;
    patch["scalar"]["solver"]["monitor"] = true;
    const std::string dir = example_copy("scalar_diffusion", "monitor_" + solver, patch.dump());
    const run_result r = run_vork(dir, 1);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::regex line(R"(^\s+(\d+)\s+(\d\.\d+E[+-]\d+)\s*$)");
    const std::regex row(R"(^\s*\d+\s+\| s\s+(\d+)\s+\S+\s+(\S+)\s*$)");
    std::istringstream in(r.out);
    int lines = 0, rows = 0;
    double last = 0.0;
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      if (l.find("Krylov monitor (") != std::string::npos) lines = 0;
      if (std::regex_match(l, m, line)) {
        ++lines;
        EXPECT_EQ(std::stoi(m[1]), lines);
        last = std::stod(m[2]);
      } else if (std::regex_match(l, m, row)) {
        ++rows;
        EXPECT_EQ(lines, std::stoi(m[1])) << l;
        EXPECT_NEAR(last, std::stod(m[2]), 1e-3 * std::stod(m[2])) << l;
      }
    }
    EXPECT_EQ(rows, 6);
  }
}

// pipecg reaches its tolerance when it can: the piston's base shape with pipecg and "jacobi"
// or "ident" at 1e-12 under strict_convergence runs to its end. Before the mend the solve
// stopped on its recurrence residual (52 iterations, the true residual 1.19e-12 above the
// tolerance) and strict convergence stopped the shipped case at set-up.
TEST(CaseRuns, PipelinedBaseShapeMeetsItsTolerance) {
  for (const std::string pc : {"jacobi", "ident"}) {
    SCOPED_TRACE(pc);
    json_file patch = json_file::parse(R"({"time": {"end_time": 0.01},
        "output_checkpoints": false, "fluid": {"output_control": "never",
        "strict_convergence": true, "ale": {"solver": {"type": "pipecg",
        "absolute_tolerance": 1e-12}}}})");
    patch["fluid"]["ale"]["solver"]["preconditioner"]["type"] = pc;
    const std::string dir = example_copy("piston", "pipecg_" + pc, patch.dump());
    const run_result r = run_vork(dir, 1);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" Normal end."), std::string::npos);
  }
}

// The moving mesh's base-shape solve reads its multigrid settings through the one domain
// table, as the pressure's: each stop names the path and the value. Before, the moving mesh
// took them ("Smoother Iters: 0") and a schedule [0] stopped without its path.
TEST(CaseRuns, MovingMeshMultigridSettingsNameTheirPath) {
  const std::string at = "Parameter case.fluid.ale.solver.preconditioner.";
  const std::pair<const char*, std::string> rows[] = {
      {R"({"preconditioner": {"type": "phmg", "smoother_iterations": 0}})",
       at + "smoother_iterations is 0, but must be at least 1"},
      {R"({"preconditioner": {"type": "phmg", "coarse_grid": {"iterations": 0}}})",
       at + "coarse_grid.iterations is 0, but must be at least 1"},
      {R"({"preconditioner": {"type": "phmg", "coarse_grid": {"cheby_degree": 0}}})",
       at + "coarse_grid.cheby_degree is 0, but must be at least 1"},
      {R"({"preconditioner": {"type": "phmg", "pcoarsening_schedule": [0]}})",
       at + "pcoarsening_schedule is [0], but must be orders of at least 1"},
      {R"({"type": "gmres", "preconditioner": {"type": "hsmg", "coarse_grid": {"iterations": 0}}})",
       at + "coarse_grid.iterations is 0, but must be at least 1"},
      {R"({"type": "gmres", "preconditioner": {"type": "hsmg", "coarse_grid": {"solver": "tamg",
           "cheby_degree": 0}}})",
       at + "coarse_grid.cheby_degree is 0, but must be at least 1"},
      {R"({"type": "gmres", "preconditioner": {"type": "hsmg", "coarse_grid":
           {"preconditioner": "bogus"}}})",
       at + R"(coarse_grid.preconditioner is "bogus", but must be "jacobi" or "ident")"},
  };
  int k = 0;
  for (const auto& [solver, message] : rows) {
    SCOPED_TRACE(solver);
    json_file patch = json_file::parse(R"({"time": {"end_time": 0.005},
        "output_checkpoints": false, "fluid": {"output_control": "never"}})");
    patch["fluid"]["ale"]["solver"] = json_file::parse(solver);
    const std::string dir = example_copy("piston", "ale_keys" + std::to_string(k++), patch.dump());
    const run_result r = run_vork(dir, 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.err, " *** ERROR: " + message + " ***"), 1) << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 0);
  }
}

// The velocity and scalar pairs a case may name, as data: each is refused at set-up, before
// the first step, with the words of its refusal (naming the field's solver object and both
// names), or runs to "Normal end." within 1e-9 of cg + jacobi on that case. On the walled
// cavity (velocity, and a scalar held at 1 on the lid and 0 on the walls), the periodic
// vortex (velocity) and the periodic scalar diffusion (scalar), 3 steps at tolerance 1e-12,
// on 1 and 3 ranks. Before the mend "phmg" and "hsmg" ran for the velocity and the scalar to
// their iteration limits or to wrong wall values with status 0, "cacg" with "jacobi"
// diverged or handed back its zero start, and "bicgstab" stopped near 1e-9 of its start
// residual or ended the run on a breakdown.
namespace {

enum class pair_verdict { runs, pressure_pc, cacg_jacobi, fused };

struct field_pair {
  const char* solver;
  const char* pc;
  pair_verdict verdict;
};

const std::vector<field_pair> field_pairs = {
    {"cg", "ident", pair_verdict::runs},
    {"pipecg", "jacobi", pair_verdict::runs},
    {"cacg", "ident", pair_verdict::runs},
    {"gmres", "jacobi", pair_verdict::runs},
    {"gmres", "ident", pair_verdict::runs},
    {"bicgstab", "jacobi", pair_verdict::runs},
    {"bicgstab", "ident", pair_verdict::runs},
    {"cacg", "jacobi", pair_verdict::cacg_jacobi},
    {"cg", "hsmg", pair_verdict::pressure_pc},
    {"gmres", "hsmg", pair_verdict::pressure_pc},
    {"cg", "phmg", pair_verdict::pressure_pc},
    {"gmres", "phmg", pair_verdict::pressure_pc},
    {"bicgstab", "phmg", pair_verdict::pressure_pc},
    {"fused_cg", "jacobi", pair_verdict::fused},
};

// What the stop of a refused pair says (after " *** ERROR: ").
std::string refusal_text(bool velocity, const field_pair& p) {
  const std::string field = velocity ? "velocity" : "scalar";
  const std::string key = velocity ? "case.fluid.velocity_solver" : "case.scalar.solver";
  const std::string lead = velocity ? "Velocity solver: " : "Scalar solver: ";
  const std::string pair = lead + "the solver " + p.solver + " with the preconditioner " +
                           p.pc + " (" + key + ") cannot solve the " + field + " system: ";
  switch (p.verdict) {
    case pair_verdict::pressure_pc:
      return pair + p.pc + " is a preconditioner of the pressure's Poisson system, under which a " +
             field + " solve stalls or ends on a wrong state; take the preconditioner jacobi";
    case pair_verdict::cacg_jacobi:
      return pair + "its basis of powers of the preconditioned operator degenerates where the "
                    "preconditioner is nearly exact, as jacobi is on this mass-dominated "
                    "system; take the solver cg with the preconditioner jacobi";
    case pair_verdict::fused:
      return lead + key + ".type is fused_cg, which this build cannot run (FusedCG only "
                          "supported for CUDA/HIP); take cg";
    case pair_verdict::runs:
      break;
  }
  return "";
}

struct field_case {
  const char* example;
  bool velocity;  // the pairs are the velocity's (else the scalar's)
  const char* patch;
};

// The lid's scalar is 1, the walls' 0: a walled scalar with a boundary layer to diffuse.
const char* const cavity_steps = R"({"time": {"end_time": 0.003}, "output_checkpoints": false,
    "numerics": {"polynomial_order": 3},
    "fluid": {"output_control": "never", "velocity_solver": {"absolute_tolerance": 1e-12}},
    "scalar": {"name": "s", "Pe": 10.0, "initial_condition": {"type": "uniform", "value": 0.0},
      "boundary_conditions": [{"type": "dirichlet", "value": 1.0, "zone_indices": [4]},
                              {"type": "dirichlet", "value": 0.0, "zone_indices": [1, 2, 3, 5, 6]}],
      "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                 "absolute_tolerance": 1e-12}}})";

const field_case cavity_velocity = {"cavity", true, cavity_steps};
const field_case cavity_scalar = {"cavity", false, cavity_steps};
const field_case vortex_velocity = {"taylor_green", true, R"({"time": {"end_time": 0.015},
    "numerics": {"polynomial_order": 4},
    "fluid": {"output_control": "never", "velocity_solver": {"absolute_tolerance": 1e-12}}})"};
const field_case periodic_scalar = {"scalar_diffusion", false, R"({"time": {"end_time": 0.015},
    "numerics": {"polynomial_order": 4}, "fluid": {"output_control": "never"}})"};

// The run's last velocity (or scalar) by global element id, or the stop's standard error.
struct field_outcome {
  run_result r;
  std::map<int32_t, std::vector<double>> by_element;
};

field_outcome run_field_pair(const field_case& c, const field_pair& p, int ranks) {
  json_file patch = json_file::parse(c.patch);
  json_file& solver = c.velocity ? patch["fluid"]["velocity_solver"] : patch["scalar"]["solver"];
  solver["type"] = p.solver;
  solver["preconditioner"] = json_file::parse(R"({"type": ")" + std::string(p.pc) + R"("})");
  const std::string tag = std::string("fp_") + c.example + (c.velocity ? "_u_" : "_s_") +
                          p.solver + "_" + p.pc + "_" + std::to_string(ranks);
  const std::string dir = example_copy(c.example, tag, patch.dump());
  field_outcome o;
  o.r = run_command("timeout 120 " + mpiexec + " -n " + std::to_string(ranks) + " " + vork_bin +
                        " case.json",
                    dir);
  if (o.r.status != 0) return o;
  const fld_file_data_t d = read_fld(dir, field_files(dir) - 1);
  const int32_t lxyz = d.lx * d.ly * d.lz;
  for (size_t e = 0; e < d.idx.size(); ++e) {
    std::vector<double>& v = o.by_element[d.idx[e]];
    for (const vector_t* f : c.velocity ? std::vector<const vector_t*>{&d.u, &d.v, &d.w}
                                        : std::vector<const vector_t*>{&d.t})
      v.insert(v.end(), f->x() + e * lxyz, f->x() + (e + 1) * lxyz);
  }
  return o;
}

void check_field_pairs(const field_case& c) {
  for (const int ranks : {1, 3}) {
    const std::string what =
        std::string(c.example) + (c.velocity ? " velocity" : " scalar") + ", " +
        std::to_string(ranks) + " ranks";
    SCOPED_TRACE(what);
    const field_outcome ref = run_field_pair(c, {"cg", "jacobi", pair_verdict::runs}, ranks);
    ASSERT_EQ(ref.r.status, 0) << ref.r.err;
    ASSERT_FALSE(ref.by_element.empty());
    for (const field_pair& p : field_pairs) {
      SCOPED_TRACE(std::string(p.solver) + " + " + p.pc);
      const field_outcome o = run_field_pair(c, p, ranks);
      if (p.verdict != pair_verdict::runs) {
        EXPECT_NE(o.r.status, 0);
        EXPECT_NE(o.r.status, 124) << "timed out";
        EXPECT_GE(count(o.r.err, " *** ERROR: " + refusal_text(c.velocity, p) + " ***"), 1)
            << o.r.err;
        EXPECT_EQ(count(o.r.out, "Step ="), 0);
        continue;
      }
      ASSERT_EQ(o.r.status, 0) << o.r.err;
      EXPECT_NE(o.r.out.find(" Normal end."), std::string::npos);
      EXPECT_EQ(count(o.r.out, "did not converge"), 0) << o.r.out;
      ASSERT_EQ(o.by_element.size(), ref.by_element.size());
      double diff = 0.0;
      for (const auto& [id, v] : o.by_element) {
        const std::vector<double>& w = ref.by_element.at(id);
        for (size_t i = 0; i < v.size(); ++i) diff = std::max(diff, std::abs(v[i] - w[i]));
      }
      EXPECT_LE(diff, 1e-9);
      std::printf("%-28s %-9s %-7s %.1e from cg + jacobi\n", what.c_str(), p.solver, p.pc,
                  diff);
    }
  }
}

}  // namespace

TEST(SolverPairs, CavityVelocity) { check_field_pairs(cavity_velocity); }
TEST(SolverPairs, CavityScalar) { check_field_pairs(cavity_scalar); }
TEST(SolverPairs, VortexVelocity) { check_field_pairs(vortex_velocity); }
TEST(SolverPairs, PeriodicScalar) { check_field_pairs(periodic_scalar); }

namespace {
// The shipped cavity at order 2 for two steps, no checkpoints: a quick whole run.
const char* const two_steps = R"({"time": {"end_time": 0.002}, "output_checkpoints": false,
    "numerics": {"polynomial_order": 2}})";
}  // namespace

// Stops name what to change: the misspelt keys found so far come first, then the stop itself.
TEST(CaseRuns, StopsNameWhatToChange) {
  const struct {
    const char* what;
    const char* patch;
    const char* warning;  // on standard output, before the stop ("" when none)
    const char* message;
    const char* context = "";  // a line before the message ("" when none)
  } rows[] = {
      {"a misspelt required key", R"({"time": {"end_time": null, "end_tme": 0.002}})",
       " *** WARNING: case.time.end_tme is not read; did you mean case.time.end_time?",
       "Parameter end_time missing from the case file: case.time.end_time is missing; "
       "case.time.end_tme is not read: did you mean end_time?"},
      {"a misspelt object, its field asked for by a component",
       R"({"scalr": {"enabled": true}, "simulation_components": [{"type": "probes",
           "output_file": "p.csv", "fields": ["s"], "points": [{"type": "points",
           "coordinates": [0.5, 0.5, 0.5]}]}]})",
       " *** WARNING: case.scalr is not read; did you mean case.scalar?",
       "Field s could not be found in the registry. Parameter "
       "case.simulation_components[0].fields is [\"s\"], but must be names of fields in the "
       "registry"},
      {"a string where a number goes", R"({"time": {"end_time": "abc"}})", "",
       "Scalar abc could not be found in the registry: case.time.end_time holds the string "
       "\"abc\", which names no real constant of case.constants; write a real or the name of "
       "one"},
      {"a step away from the end", R"({"time": {"timestep": -0.001}})", "",
       "Time step size must match direction of time. case.time.start_time = 0, "
       "case.time.end_time = 0.002, case.time.timestep = -0.001: the step must be positive and "
       "end_time after start_time, or both reversed"},
      {"a count no machine holds",
       R"({"simulation_components": [{"type": "probes", "output_file": "p.csv", "fields": ["u"],
           "points": [{"type": "line", "start": [0.1, 0.1, 0.1], "end": [0.9, 0.9, 0.9],
           "amount": 2000000000}]}]})",
       "",
       "Invalid number of points. Parameter case.simulation_components[0].points[0].amount is "
       "2000000000, but must be 1 to 100000000"},
      {"a condition's value of the wrong kind",
       R"({"fluid": {"initial_condition": {"value": 1.0}}})", "",
       "Parameter value is neither a real array nor a string. "
       "case.fluid.initial_condition.value holds 1.0."},
      {"a directory as the mesh", R"({"mesh_file": "meshdir"})", "",
       "Unknown file format: \"meshdir\": a mesh is read from a .vmsh, .re2 or .rea file",
       " *** In the mesh file meshdir of case.mesh_file, which is a directory ***\n"},
      {"a field file as the restart file", R"({"restart_file": "field0.f00000"})", "",
       "Unknown file format: \"f00000\"",
       " *** In the restart file field0.f00000 of case.restart_file, which must be a checkpoint "
       "(.chkp) ***\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = example_copy("cavity", "stops", two_steps);
    {
      json_file doc = json_file::parse(read_file(dir + "/case.json"));
      doc["case"].merge_patch(json_file::parse(r.patch));
      std::ofstream(dir + "/case.json") << doc.dump(2);
    }
    fs::create_directory(dir + "/meshdir");
    std::ofstream(dir + "/field0.f00000") << "not a checkpoint";
    const run_result res = run_vork(dir, 1);
    SKIP_WITHOUT_FLOW_SCHEME(res);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(count(res.err, std::string(r.context) + " *** ERROR: " + r.message + " ***\n"), 1)
        << res.err;
    if (*r.warning != '\0') {
      EXPECT_EQ(count(res.out, r.warning), 1) << res.out;
    }
    EXPECT_EQ(count(res.out, "Normal end."), 0);
  }
}

// A CSV table that cannot be written stops every rank with status 1 and the message once; the
// launcher has no rank to kill. A folder in its place is seen at set-up, which names the key.
TEST(CaseRuns, FailedCsvWriteStopsEveryRankOnce) {
  const std::string dir = example_copy("cavity", "csv_fails", two_steps);
  {
    json_file doc = json_file::parse(read_file(dir + "/case.json"));
    doc["case"]["simulation_components"] = json_file::parse(R"([{"type": "probes",
        "output_file": "nodir/p.csv", "fields": ["u"], "points": [{"type": "points",
        "coordinates": [0.5, 0.5, 0.5, 0.25, 0.25, 0.25]}]}])");
    std::ofstream(dir + "/case.json") << doc.dump(2);
  }
  // The folder exists, as the set-up requires, but the file's name is taken by a folder.
  fs::create_directories(dir + "/out/nodir/p.csv");
  const run_result res = run_vork(dir, 3);
  SKIP_WITHOUT_FLOW_SCHEME(res);
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(count(res.err, " *** ERROR: The file out/nodir/p.csv of "
                           "case.simulation_components[0].output_file is a folder: move the "
                           "folder away, or change case.simulation_components[0].output_file "
                           "***\n"),
            1)
      << res.err;
  EXPECT_EQ(count(res.err, "*** ERROR"), 1) << res.err;
  EXPECT_TRUE(fs::is_directory(dir + "/out/nodir/p.csv"));
  EXPECT_EQ(count(res.out + res.err, "BAD TERMINATION"), 0);
}

// Outputs say what they do: statistics that start after the end warn at set-up and neither log
// nor write a file.
TEST(CaseRuns, OutputsSayWhatTheyDid) {
  const std::string dir = example_copy("cavity", "said", two_steps);
  {
    json_file doc = json_file::parse(read_file(dir + "/case.json"));
    doc["case"]["simulation_components"] = json_file::parse(R"([
        {"type": "fluid_stats", "start_time": 5.0, "output_control": "tsteps",
         "output_value": 1},
        {"type": "fluid_stats", "name": "profile", "start_time": 5.0, "avg_direction": "xz",
         "output_control": "tsteps", "output_value": 1}])");
    std::ofstream(dir + "/case.json") << doc.dump(2);
  }
  const run_result res = run_vork(dir, 2);
  SKIP_WITHOUT_FLOW_SCHEME(res);
  ASSERT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(count(res.out, " *** WARNING: fluid_stats: start_time  0.5000000E+01 lies after the "
                           "end of the run (end_time  0.2000000E-02): no sample is taken before "
                           "the end, and no statistics file is written"),
            1)
      << res.out;
  EXPECT_EQ(count(res.out, " *** WARNING: profile: start_time"), 1);
  EXPECT_EQ(count(res.out, "File name     : out/fluid_stats"), 0) << res.out;
  EXPECT_EQ(count(res.out, "File name     : out/profile"), 0) << res.out;
  for (const auto& e : fs::directory_iterator(dir + "/out")) {
    const std::string f = e.path().filename().string();
    EXPECT_TRUE(f.rfind("fluid_stats", 0) != 0 && f.rfind("profile", 0) != 0) << f;
  }
}

// vork reads back what it writes: a lone scalar lands in the temperature slot, and a "field"
// initial condition without target_index reads it there; a slot the file lacks is named with
// the key, the file and the slots it holds.
TEST(CaseRuns, ScalarStartsFromAFileTheRunWrote) {
  const std::string patch = R"({"time": {"end_time": 0.01}, "numerics": {"polynomial_order": 3}})";
  const std::string dir = example_copy("scalar_diffusion", "scalar_back", patch);
  const run_result first = run_vork(dir, 2);
  SKIP_WITHOUT_FLOW_SCHEME(first);
  ASSERT_EQ(first.status, 0) << first.err;
  const fld_file_data_t written = read_fld(dir, 1);
  EXPECT_GT(written.t.size(), 0);  // in T
  EXPECT_EQ(written.n_scalars, 0);
  fs::rename(dir + "/out", dir + "/first");
  const auto restarted = [&](const std::string& ic) {
    json_file doc = json_file::parse(read_file(dir + "/case.json"));
    doc["case"]["scalar"]["initial_condition"] = json_file::parse(ic);
    doc["case"]["time"]["end_time"] = 0.005;
    std::ofstream(dir + "/again.json") << doc.dump(2);
    return run_vork(dir, 1, "again.json");
  };
  const run_result again =
      restarted(R"({"type": "field", "file_name": "first/field0.f00001"})");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(count(again.out, "Loading scalar #"), 0);
  const fld_file_data_t start = read_fld(dir, 0);
  ASSERT_EQ(start.t.size(), written.t.size());
  // The field written is continuous: averaging the copies of shared points keeps it.
  for (int32_t i = 0; i < start.t.size(); ++i)
    EXPECT_NEAR(start.t.x()[i], written.t.x()[i], 1e-14);

  const run_result absent =
      restarted(R"({"type": "field", "file_name": "first/field0.f00001", "target_index": 1})");
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(count(absent.err, " *** In the initial condition of scalar 1: "
                              "case.scalar.initial_condition.target_index = 1"),
            1)
      << absent.err;
  EXPECT_EQ(count(absent.err, " *** ERROR: s_index_list entry out of bounds: slot 1 of "
                              "first/field0.f00001, which holds the scalar slots T (0) ***"),
            1)
      << absent.err;
}

namespace {

// The cavity at order 3 with a scalar heated from the lid and three statistics components,
// each with windows of its own: fluid_stats as a CSV profile over x and z (the default file
// fluid_stats0.csv), sampled every step and written every 4; scalar_stats as 3-D fld files,
// sampled every 2 steps and written every 6; user_stats of u and s as a CSV profile over x
// and y, written every 3. Sampling begins at step 2; a checkpoint after every step.
json_file stats_restart_patch(bool variable) {
  json_file patch = json_file::parse(R"({"time": {"end_time": 0.012, "timestep": 0.001},
      "numerics": {"polynomial_order": 3}, "checkpoint_control": "tsteps",
      "checkpoint_value": 1, "output_at_end": false, "fluid": {"output_control": "never"},
      "scalar": {"name": "s", "Pe": 10.0,
        "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                   "absolute_tolerance": 1e-10},
        "initial_condition": {"type": "uniform", "value": 0.0},
        "boundary_conditions": [{"type": "dirichlet", "zone_indices": [4], "value": 1.0},
                                {"type": "neumann", "zone_indices": [1, 2, 3, 5, 6], "flux": 0.0}]},
      "simulation_components": [
        {"type": "fluid_stats", "avg_direction": "xz", "start_time": 0.0015,
         "compute_control": "tsteps", "compute_value": 1,
         "output_control": "tsteps", "output_value": 4},
        {"type": "scalar_stats", "field": "s", "start_time": 0.0015,
         "compute_control": "tsteps", "compute_value": 2,
         "output_control": "tsteps", "output_value": 6},
        {"type": "user_stats", "fields": ["u", "s"], "avg_direction": "xy", "start_time": 0.0015,
         "compute_control": "tsteps", "compute_value": 1,
         "output_control": "tsteps", "output_value": 3}]})");
  if (variable) {
    patch["time"]["variable_timestep"] = true;
    patch["time"]["end_time"] = 0.03;  // the step grows by 1.2 every step: 11 steps
  }
  return patch;
}

// The rows of a CSV file, in order.
std::vector<std::string> csv_rows(const std::string& path) {
  std::vector<std::string> rows;
  std::istringstream in(read_file(path));
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) rows.push_back(l);
  return rows;
}

// The documented reading of a headerless profile a restart appended to: a block of rows
// begins at the lowest level (the coordinate of the file's first row); for every time (the
// first column), the last block written.
std::vector<std::string> last_block_per_time(const std::vector<std::string>& rows) {
  const auto column = [](const std::string& r, int k) {
    std::istringstream in(r);
    std::string cell;
    for (int i = 0; i <= k; ++i) std::getline(in, cell, ',');
    return cell;
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> blocks;
  for (const std::string& r : rows) {
    if (blocks.empty() || column(r, 1) == column(rows.front(), 1))
      blocks.push_back({column(r, 0), {}});
    blocks.back().second.push_back(r);
  }
  std::map<double, std::vector<std::string>> last;
  for (auto& [t, b] : blocks) last[std::stod(t)] = b;
  std::vector<std::string> out;
  for (auto& [t, b] : last) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Every fld file of the statistics series in `dir`/out whose name begins with `stem` (the
// first run's series and those a restart began), by the time it holds.
std::map<double, fld_file_data_t> stats_fields_by_time(const std::string& dir,
                                                       const std::string& stem) {
  ensure_mpi_types();
  std::map<double, fld_file_data_t> out;
  const std::regex data(R"((.*)\.f(\d{5}))");
  for (const auto& e : fs::directory_iterator(dir + "/out")) {
    const std::string name = e.path().filename().string();
    std::smatch m;
    if (name.rfind(stem, 0) != 0 || !std::regex_match(name, m, data)) continue;
    fld_file_data_t d;
    file_t f;
    f.init(dir + "/out/" + m[1].str() + ".fld");
    f.set_counter(std::stoi(m[2].str()));
    f.read(d);
    out.emplace(d.time, std::move(d));
  }
  return out;
}

bool same_values(const vector_t& a, const vector_t& b, double rel) {
  if (a.size() != b.size()) return false;
  for (int32_t i = 0; i < a.size(); ++i) {
    const double x = a.x()[i], y = b.x()[i];
    if (rel == 0.0 ? std::memcmp(&x, &y, sizeof x) != 0
                   : std::abs(x - y) > rel * std::max(1.0, std::abs(x)))
      return false;
  }
  return true;
}

// The rows of two profiles agree: the same text, or the same numbers to `rel`.
void expect_same_rows(const std::vector<std::string>& got, const std::vector<std::string>& want,
                      double rel, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    if (rel == 0.0) {
      ASSERT_EQ(got[i], want[i]) << what << " row " << i;
      continue;
    }
    std::istringstream a(got[i]), b(want[i]);
    for (std::string x, y; std::getline(a, x, ',') && std::getline(b, y, ',');)
      ASSERT_NEAR(std::stod(x), std::stod(y), rel * std::max(1.0, std::abs(std::stod(y))))
          << what << " row " << i;
  }
}

// The files a restart from step k wrote in `again` against the uninterrupted run `through`:
// the profiles hold the through run's rows after the restart time, and every field file of
// the scalar statistics the values of the through run's file of the same time, all to `rel`
// (0: the same bytes; a restart once averaged the scalar at shared points, which changed it by
// round-off on some rank counts).
void expect_restart_repeats(const std::string& through, const std::string& again, double t_k,
                            double rel) {
  for (const char* csv : {"fluid_stats0.csv", "user_stats.csv"}) {
    std::vector<std::string> want;
    for (const std::string& r : csv_rows(through + "/out/" + csv))
      if (std::stod(r.substr(0, r.find(','))) > t_k) want.push_back(r);
    ASSERT_EQ(fs::exists(again + "/out/" + csv), !want.empty()) << csv;
    if (!want.empty()) expect_same_rows(csv_rows(again + "/out/" + csv), want, rel, csv);
  }
  const auto want = stats_fields_by_time(through, "scalar_stats_s");
  const auto got = stats_fields_by_time(again, "scalar_stats_s");
  size_t later = 0;
  for (const auto& [t, d] : want) {
    if (!(t > t_k)) continue;
    ++later;
    const auto it = got.find(t);
    ASSERT_NE(it, got.end()) << "no scalar statistics at t = " << t;
    const double rel_fld = rel == 0.0 ? 0.0 : std::max(rel, 1e-6);  // single precision
    EXPECT_TRUE(same_values(it->second.p, d.p, rel_fld) &&
                same_values(it->second.u, d.u, rel_fld) && same_values(it->second.t, d.t, rel_fld))
        << "scalar statistics at t = " << t;
    for (size_t s = 0; s < d.s.size(); ++s)
      EXPECT_TRUE(same_values(it->second.s[s], d.s[s], rel_fld)) << "s" << s + 1 << " at t = " << t;
  }
  EXPECT_EQ(got.size(), later);
}

// The time of the checkpoint of step k in `dir`.
double checkpoint_time(const std::string& dir, int k) {
  char name[32];
  std::snprintf(name, sizeof name, "/out/fluid%05d.chkp", k);
  const std::string bytes = read_file(dir + name);
  double t = 0.0;
  std::memcpy(&t, bytes.data() + 16, sizeof t);
  return t;
}

}  // namespace

// Statistics windows across a restart, fixed and variable step, on 1 and 3 ranks: restarted
// from the checkpoint of the start, of a step inside every window (5), of a window's edge
// (fluid_stats written at 4, user_stats at 9) with only the checkpoint and its companion file
// in a fresh directory, every statistics file written after the restart holds the
// uninterrupted run's bytes, the step count and the "tsteps" schedules included; a profile
// goes on under its own name. A 3-rank checkpoint restarted on 2 ranks agrees to round-off.
TEST(CaseRuns, StatisticsWindowsSpanARestart) {
  for (const bool variable : {false, true}) {
    for (const int ranks : {1, 3}) {
      SCOPED_TRACE(std::string(variable ? "variable" : "fixed") + " step, " +
                   std::to_string(ranks) + " ranks");
      const json_file patch = stats_restart_patch(variable);
      const std::string tag =
          std::string("stats_") + (variable ? "v" : "f") + std::to_string(ranks);
      const std::string through = example_copy("cavity", tag, patch.dump());
      run_result r = run_vork(through, ranks);
      SKIP_WITHOUT_FLOW_SCHEME(r);
      ASSERT_EQ(r.status, 0) << r.err;
      const int steps = count(r.out, "Step =");
      ASSERT_GE(steps, 10);
      struct point {
        int step;
        int ranks;  // of the restart
      };
      std::vector<point> points = {{0, ranks}, {4, ranks}, {5, ranks}, {9, ranks}};
      if (ranks == 3) points.push_back({5, 2});
      for (const point& p : points) {
        SCOPED_TRACE("restart from step " + std::to_string(p.step) + " on " +
                     std::to_string(p.ranks) + " ranks");
        char name[32];
        std::snprintf(name, sizeof name, "fluid%05d", p.step);
        json_file again_patch = patch;
        again_patch["restart_file"] = std::string("out/") + name + ".chkp";
        const std::string again = example_copy("cavity", tag + "_again", again_patch.dump());
        fs::create_directories(again + "/out");
        for (const char* ext : {".chkp", ".state"})
          fs::copy_file(through + "/out/" + name + ext, again + "/out/" + name + ext);
        r = run_vork(again, p.ranks);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count(r.out, "Step ="), steps - p.step);
        EXPECT_EQ(r.out.find("carries no running means"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("companion file"), std::string::npos) << r.out;
        // Bit for bit on the ranks the first run was launched on, to round-off on others.
        expect_restart_repeats(through, again, checkpoint_time(through, p.step),
                               fitting_ranks(p.ranks) == fitting_ranks(ranks) ? 0.0 : 1e-9);
      }
    }
  }
}

// A run killed after step 9, inside its write of the fluid statistics of step 8, and restarted
// in its own directory from the checkpoint of step 5: the profiles go on in fluid_stats0.csv
// and user_stats.csv (no new name), their blocks of steps 6 to 9 are removed and written again,
// so each file is the uninterrupted run's, and the documented reading (the last block of each time, also the reference's pandas lines) gives
// the uninterrupted run's file; a companion's temporary file that the kill left goes. Without
// the companion file, with one of another checkpoint, one cut short or one damaged (no `inf`
// from its means), the run goes on with its
// windows begun at the restart and a warning naming each component and the time its first
// window counts from.
TEST(CaseRuns, StatisticsRestartInPlaceAndWithoutCompanion) {
  const json_file patch = stats_restart_patch(false);
  const std::string through = example_copy("cavity", "stats_place_through", patch.dump());
  run_result r = run_vork(through, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;

  json_file killed = patch;
  killed["time"]["end_time"] = 0.009;
  const std::string dir = example_copy("cavity", "stats_place", killed.dump());
  r = run_vork(dir, 2);
  ASSERT_EQ(r.status, 0) << r.err;
  {
    // Killed while it wrote the block of step 8: its last 3 rows lost, the one before torn.
    std::vector<std::string> rows = csv_rows(dir + "/out/fluid_stats0.csv");
    ASSERT_GT(rows.size(), 8u);
    rows.resize(rows.size() - 3);
    rows.back().resize(rows.back().size() / 2);
    std::ofstream f(dir + "/out/fluid_stats0.csv", std::ios::trunc);
    for (size_t i = 0; i < rows.size(); ++i) f << rows[i] << (i + 1 < rows.size() ? "\n" : "");
  }
  // The temporary file of a companion whose write the kill stopped goes at the restart.
  const std::string stale = dir + "/out/.fluid00010.state.tmp";
  std::ofstream(stale) << "partial";
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  json_file again = patch;
  again["restart_file"] = "out/fluid00005.chkp";
  json_file doc = json_file::parse(read_file(dir + "/case.json"));
  doc["case"].merge_patch(again);
  std::ofstream(dir + "/restart.json") << doc.dump(2);
  r = run_vork(dir, 2, "restart.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_NE(r.out.find("Removed 1 temporary file of interrupted writes"), std::string::npos);
  for (const char* csv : {"fluid_stats0.csv", "user_stats.csv"}) {
    const std::vector<std::string> rows = csv_rows(dir + "/out/" + csv);
    const std::vector<std::string> want = csv_rows(through + "/out/" + csv);
    // The rows after the checkpoint's time went, and the restart wrote them again.
    EXPECT_EQ(rows, want) << csv;
    expect_same_rows(last_block_per_time(rows), want, 0.0, csv);
  }
  for (const auto& e : fs::directory_iterator(dir + "/out")) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.find(".csv") == std::string::npos || name == "fluid_stats0.csv" ||
                name == "user_stats.csv")
        << name;
  }
  // The reference's pandas lines read the same rows from the file.
  const std::string recipe = doc_recipe("docs/case-file.md", "profile_restart");
  ASSERT_FALSE(recipe.empty()) << "no profile_restart recipe in docs/case-file.md";
  if (have_pandas()) {
    std::ofstream(dir + "/last.py") << recipe
                                    << "print(prof.to_csv(index=False, header=False, "
                                       "float_format='%.17g'), end='')\n";
    const run_result py = run_command("/usr/bin/python3 last.py", dir);
    ASSERT_EQ(py.status, 0) << py.err;
    std::vector<std::string> got;
    std::istringstream in(py.out);
    for (std::string l; std::getline(in, l);) got.push_back(l);
    const std::vector<std::string> want = csv_rows(through + "/out/fluid_stats0.csv");
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      std::istringstream a(got[i]), b(want[i]);
      // pandas parses numbers to within an ulp or so
      for (std::string x, y; std::getline(a, x, ',') && std::getline(b, y, ',');)
        ASSERT_NEAR(std::stod(x), std::stod(y), 1e-15 * std::abs(std::stod(y))) << "row " << i;
    }
  }

  // No companion, one of another checkpoint, one cut short and one with 16 bytes of its means
  // changed: warned, windows from the restart time.
  struct variant {
    const char* what;
    const char* from;  // the companion put beside the checkpoint ("" none)
    bool cut;          // its last byte lost
    bool changed;      // 16 bytes in its middle changed
    const char* warning;
  };
  // A companion damaged in its statistics part still tells a damaged checkpoint.
  {
    const std::string bare = example_copy("cavity", "stats_bare", again.dump());
    fs::create_directories(bare + "/out");
    std::string chkp = read_file(through + "/out/fluid00005.chkp");
    for (size_t i = 0; i < 64; ++i) chkp[chkp.size() / 2 + i] ^= 0x21;
    write_file_bytes(bare + "/out/fluid00005.chkp", chkp);
    std::string state = read_file(through + "/out/fluid00005.state");
    for (size_t i = 0; i < 16; ++i) state[state.size() - 64 + i] ^= 0x40;  // the means
    write_file_bytes(bare + "/out/fluid00005.state", state);
    r = run_vork(bare, 2);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(count(r.err, " *** ERROR: Checkpoint out/fluid00005.chkp is damaged: its bytes are "
                           "not those its companion file out/fluid00005.state recorded when it "
                           "was written. No checkpoint before it is one this case can restart "
                           "from: "),
              1)
        << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 0);
  }
  const variant variants[] = {
      {"no companion", "", false, false, "its companion file out/fluid00005.state is missing"},
      {"another checkpoint's", "fluid00004.state", false, false,
       "its companion file out/fluid00005.state belongs to another checkpoint"},
      {"cut short", "fluid00005.state", true, false,
       "its companion file out/fluid00005.state cannot be read"},
      {"damaged", "fluid00005.state", false, true,
       "its companion file out/fluid00005.state is damaged"},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.what);
    const std::string bare = example_copy("cavity", "stats_bare", again.dump());
    fs::create_directories(bare + "/out");
    fs::copy_file(through + "/out/fluid00005.chkp", bare + "/out/fluid00005.chkp");
    if (*v.from != '\0') {
      const std::string state = bare + "/out/fluid00005.state";
      fs::copy_file(through + "/out/" + v.from, state);
      if (v.cut) fs::resize_file(state, fs::file_size(state) - 1);
      if (v.changed) {
        std::string bytes = read_file(state);
        for (size_t i = 0; i < 16; ++i) bytes[bytes.size() / 2 + i] ^= 0x40;
        std::ofstream(state, std::ios::binary | std::ios::trunc) << bytes;
      }
    }
    r = run_vork(bare, 2);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(v.warning), std::string::npos) << r.out;
    for (const char* comp : {"fluid_stats", "scalar_stats_s", "user_stats"})
      EXPECT_NE(r.out.find(std::string(comp) +
                           ": the checkpoint carries no running means of this component; its "
                           "first window after the restart counts from time  0.5000000E-02"),
                std::string::npos)
          << comp << "\n"
          << r.out;
    // The step count still follows from the lags of a fixed step: the run ends at step 12.
    EXPECT_EQ(count(r.out, "Step ="), 7);
  }
}

namespace {

// One output of a statistics series: its time and its values (a profile's rows, column by
// column after the time; an fld file's fields one after another).
using stats_window = std::pair<double, std::vector<std::vector<double>>>;

// The outputs of the profile `csv` in `dir`/out by time, read as documented (the last block of
// each time).
std::vector<stats_window> profile_windows(const std::string& dir, const std::string& csv) {
  std::vector<stats_window> out;
  for (const std::string& r : last_block_per_time(csv_rows(dir + "/out/" + csv))) {
    std::vector<double> row;
    std::istringstream in(r);
    for (std::string cell; std::getline(in, cell, ',');) row.push_back(std::stod(cell));
    const double t = row.front();
    row.erase(row.begin());
    if (out.empty() || out.back().first != t) out.push_back({t, {}});
    out.back().second.push_back(std::move(row));
  }
  return out;
}

// The outputs of the fld statistics series `stem` in `dir`/out by time.
std::vector<stats_window> fld_windows(const std::string& dir, const std::string& stem) {
  std::vector<stats_window> out;
  for (auto& [t, d] : stats_fields_by_time(dir, stem)) {
    std::vector<std::vector<double>> fields;
    for (const vector_t* v : {&d.p, &d.u, &d.v, &d.w, &d.t})
      fields.emplace_back(v->x(), v->x() + v->size());
    for (const vector_t& v : d.s) fields.emplace_back(v.x(), v.x() + v.size());
    out.push_back({t, std::move(fields)});
  }
  return out;
}

// Every window of the uninterrupted run `want` is the union of the windows of `got` inside it:
// their means weighted by their durations (a window lasts from the output before it), to
// `rel` of the larger of 1 and the value. No window of `got` outside those of `want`.
void expect_windows_add_up(const std::vector<stats_window>& got,
                           const std::vector<stats_window>& want, double rel,
                           const std::string& what) {
  const double eps = 1e-9;  // times that are one and the same output time
  ASSERT_GE(want.size(), 2u) << what;
  size_t j = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(what + " window ending at t = " + std::to_string(want[k].first));
    const double begin = k == 0 ? -1.0 : want[k - 1].first;
    std::vector<std::vector<double>> sum;
    double total = 0.0, last = begin;
    size_t parts = 0;
    for (; j < got.size() && got[j].first <= want[k].first + eps; ++j, ++parts) {
      const double w = k == 0 ? 1.0 : got[j].first - last;  // the first window: one piece
      last = got[j].first;
      const auto& v = got[j].second;
      if (sum.empty()) {
        sum = v;
        for (auto& row : sum) std::fill(row.begin(), row.end(), 0.0);
      }
      ASSERT_EQ(v.size(), sum.size());
      for (size_t r = 0; r < v.size(); ++r) {
        ASSERT_EQ(v[r].size(), sum[r].size());
        for (size_t c = 0; c < v[r].size(); ++c) sum[r][c] += w * v[r][c];
      }
      total += w;
    }
    ASSERT_GE(parts, 1u) << "no window";
    ASSERT_NEAR(last, want[k].first, eps) << "the windows end elsewhere";
    const auto& v = want[k].second;
    ASSERT_EQ(v.size(), sum.size());
    for (size_t r = 0; r < v.size(); ++r)
      for (size_t c = 0; c < v[r].size(); ++c) {
        const double x = sum[r][c] / total;
        ASSERT_NEAR(x, v[r][c], rel * std::max(1.0, std::abs(v[r][c])))
            << "row " << r << " column " << c << " of " << parts << " windows";
      }
  }
  EXPECT_EQ(j, got.size()) << what << ": windows after the run's end";
}

// The checkpoint of `dir`/out written last.
std::string newest_checkpoint(const std::string& dir) {
  std::string newest;
  fs::file_time_type when{};
  for (const auto& e : fs::directory_iterator(dir + "/out"))
    if (e.path().extension() == ".chkp" && (newest.empty() || e.last_write_time() > when)) {
      newest = "out/" + e.path().filename().string();
      when = e.last_write_time();
    }
  return newest;
}

}  // namespace

// A run stopped before its end by a signal (SIGUSR1, SIGUSR2, SIGXCPU, or the job limit's
// timer) after a step that writes a checkpoint (9) or between them (7), with and without the
// final output, then requeued: restarted in its own directory from its newest checkpoint, it
// runs to the end, and every statistics window of the uninterrupted run (fluid and user
// statistics as CSV profiles, scalar statistics as 3-D fld files, subgrid statistics as planes)
// is the union of the windows the two runs wrote inside it, no sample counted twice, on 1 and
// 3 ranks. Without the final output the restart writes the uninterrupted run's windows.
TEST(CaseRuns, StoppedRunsRestartWithStatisticsThatAddUp) {
  json_file patch = stats_restart_patch(false);
  patch["checkpoint_value"] = 3;  // checkpoints at steps 3, 6, 9 and 12
  patch["simulation_components"][1]["compute_value"] = 1;
  // Subgrid statistics of an eddy viscosity, averaged over x into planes, written every 6.
  patch["simulation_components"].push_back(json_file::parse(
      R"({"type": "les_model", "model": "smagorinsky", "output_control": "never"})"));
  patch["simulation_components"].push_back(json_file::parse(
      R"({"type": "fluid_sgs_stats", "avg_direction": "x", "start_time": 0.0015,
          "compute_control": "tsteps", "compute_value": 1,
          "output_control": "tsteps", "output_value": 6})"));
  patch["job_timelimit"] = "10:00:00";  // the job limit's timer, raised by hand below
  std::map<int, std::string> through;
  for (const int ranks : {1, 3}) {
    through[ranks] = example_copy("cavity", "stops_through" + std::to_string(ranks), patch.dump());
    const run_result r = run_vork(through[ranks], ranks);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(count(r.out, "Step ="), 12);
  }
  struct stop {
    const char* signal;
    int step;
    bool output_at_end;
    int ranks;
  };
  const stop stops[] = {
      {"USR1", 9, true, 1},  {"USR1", 7, true, 3},  {"USR2", 9, true, 3},
      {"USR2", 7, false, 1}, {"XCPU", 9, false, 3}, {"XCPU", 7, true, 1},
      {"ALRM", 9, true, 3},  {"ALRM", 7, false, 1},
  };
  for (const stop& s : stops) {
    SCOPED_TRACE(std::string("SIG") + s.signal + " in step " + std::to_string(s.step) +
                 (s.output_at_end ? ", output at end" : ", no output at end") + ", " +
                 std::to_string(s.ranks) + " ranks");
    json_file stopped = patch;
    stopped["output_at_end"] = s.output_at_end;
    const std::string dir = example_copy("cavity", "stops_run", stopped.dump());
    run_result r = run_command("VORK_TEST_STOP_SIGNAL=" + std::string(s.signal) +
                                   " VORK_TEST_STOP_STEP=" + std::to_string(s.step) + " " +
                                   mpiexec + " -n " + std::to_string(s.ranks) + " " +
                                   VORK_CHILD_DIR + "/stop_signal_child case.json",
                               dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(count(r.out, "Step ="), s.step);
    EXPECT_EQ(count(r.out, "! stop at job limit >>>"), 1);
    EXPECT_EQ(fs::exists(dir + "/out/joblimit.chkp"), !s.output_at_end);
    // One checkpoint at step 0 and every third step, and one more for the stop (with the final
    // output in step 9: step 9's own file written again).
    int checkpoints = 0;
    for (const auto& e : fs::directory_iterator(dir + "/out"))
      checkpoints += e.path().extension() == ".chkp" ? 1 : 0;
    EXPECT_EQ(checkpoints, 1 + s.step / 3 + (s.output_at_end && s.step % 3 == 0 ? 0 : 1));

    json_file again = stopped;
    again["restart_file"] = newest_checkpoint(dir);
    json_file doc = json_file::parse(read_file(dir + "/case.json"));
    doc["case"].merge_patch(again);
    std::ofstream(dir + "/restart.json") << doc.dump(2);
    r = run_vork(dir, s.ranks, "restart.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 12 - s.step);
    EXPECT_EQ(r.out.find("companion file"), std::string::npos) << r.out;

    const std::string& want = through[s.ranks];
    for (const char* csv : {"fluid_stats0.csv", "user_stats.csv"})
      expect_windows_add_up(profile_windows(dir, csv), profile_windows(want, csv), 1e-12, csv);
    for (const char* stem : {"scalar_stats_s", "fluid_sgs_stats"})
      expect_windows_add_up(fld_windows(dir, stem), fld_windows(want, stem), 2e-6, stem);
  }
}

// A signal while the processes start, before MPI's start-up (every rank) or right after it,
// when MPICH's own SIGUSR1 handler is in place (rank 0): the run stops before its first step,
// as after a signal in a step, with its checkpoint of the start time; on 1 and 3 ranks.
TEST(CaseRuns, SignalWhileTheProcessesStartStopsAtTheFirstStep) {
  struct row_t {
    const char* signal;
    const char* moment;
    int ranks;
  };
  const row_t rows[] = {{"USR1", "after_mpi_init", 1}, {"USR1", "after_mpi_init", 3},
                        {"USR1", "mpi_init", 3},       {"USR2", "mpi_init", 1},
                        {"XCPU", "after_mpi_init", 3}};
  for (const row_t& w : rows) {
    SCOPED_TRACE(std::string("SIG") + w.signal + " at " + w.moment + " on " +
                 std::to_string(w.ranks) + " ranks");
    const std::string dir = example_copy("cavity", "early_signal", short_cavity);
    const run_result r = run_command("VORK_TEST_STOP_SIGNAL=" + std::string(w.signal) +
                                         " VORK_TEST_STOP_STEP=" + w.moment + " " + mpiexec +
                                         " -n " + std::to_string(w.ranks) + " " + VORK_CHILD_DIR +
                                         "/stop_signal_child case.json",
                                     dir);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "! stop at job limit >>>"), 1) << r.out;
    EXPECT_EQ(count(r.out, "Step ="), 0) << r.out;
    EXPECT_EQ(count(r.out, "Normal end."), 1) << r.out;
    EXPECT_TRUE(fs::exists(dir + "/out/fluid00000.chkp"));
  }
}

// A signal at any moment of a run ends it as documented, run alone (MPI's singleton, no
// launcher) or under the launcher on 1 and 3 ranks, on the cavity with a probe (its set-up
// sends messages, where MPICH once looked for failed processes after a SIGUSR1 its own handler
// took, and a process started alone then waited for ever for a launcher of its own). SIGUSR1
// in the start-up (before, inside and after MPI's, the signal sent to the whole process inside
// it) or the set-up stops the run before its first step; SIGINT, SIGTERM and SIGHUP end it with
// status 130, 143 or 129, also in the end pass (once its files are written: the folder is the
// uninterrupted run's, without "Normal end."), in the shutdown, in a stop's writes and in the
// libraries' own clean-up at the exit, and a SIGHUP as the libraries start at load, where UCX
// has taken it for its debug signal (it ran on to "Normal end." with status 0); one the run was
// started to ignore (nohup) stays ignored. A SIGUSR1 in the last step stops nothing: the run
// ends as it would without it.
TEST(CaseRuns, ASignalAtAnyMomentEndsTheRunAsDocumented) {
  const std::string patch = R"({"numerics": {"polynomial_order": 2},
      "time": {"timestep": 0.01, "end_time": 0.03}, "checkpoint_value": 1.0,
      "fluid": {"output_control": "never"},
      "simulation_components": [{"type": "probes", "fields": ["u", "p"],
        "output_file": "probes.csv",
        "points": [{"type": "points", "coordinates": [0.3, 0.4, 0.5, 0.6, 0.7, 0.2]}]}]})";
  const std::string child = std::string(VORK_CHILD_DIR) + "/stop_signal_child";
  std::map<int, std::string> through;
  for (const int ranks : {1, 3}) {
    through[ranks] = example_copy("cavity", "moments_through" + std::to_string(ranks), patch);
    const run_result r = run_vork(through[ranks], ranks);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(count(r.out, "Step ="), 3);
  }
  enum class ending { stop, at_end, abort, at_exit };  // how the run ends
  struct row_t {
    const char* signal;
    const char* moment;
    const char* then;  // a second signal, in the end pass
    bool output_at_end;
    int ranks;  // 0: alone
    int status, steps;
    ending how;
    bool normal_end;       // "Normal end." logged
    bool restart = false;  // from the checkpoint of the start
    const char* start = "";  // what the shell does before it starts the run
  };
  const ending stop = ending::stop, at_end = ending::at_end, abort = ending::abort,
               at_exit = ending::at_exit;
  const row_t rows[] = {
      // The start-up and the set-up.
      {"USR1", "mpi_init", "", true, 0, 0, 0, stop, true},
      {"USR1", "in_mpi_init", "", true, 0, 0, 0, stop, true},
      {"USR1", "in_mpi_init", "", true, 1, 0, 0, stop, true},
      {"USR1", "in_mpi_init", "", true, 3, 0, 0, stop, true},
      {"USR1", "in_mpi_init", "", false, 0, 0, 0, stop, true, true},
      {"USR1", "after_mpi_init", "", true, 0, 0, 0, stop, true},
      {"USR1", "first_file", "", true, 3, 0, 0, stop, true},
      {"USR1", "initialize", "", true, 0, 0, 0, stop, true},
      {"INT", "in_mpi_init", "", true, 0, 130, 0, abort, false},
      {"TERM", "in_mpi_init", "", true, 3, 143, 0, abort, false},
      {"INT", "mpi_init", "", true, 3, 130, 0, abort, false},
      {"TERM", "after_mpi_init", "", true, 0, 143, 0, abort, false},
      {"INT", "first_file", "", true, 0, 130, 0, abort, false},
      {"TERM", "initialize", "", true, 3, 143, 0, abort, false},
      {"INT", "initialize", "", true, 1, 130, 0, abort, false},
      // The end pass and the shutdown.
      {"INT", "end_pass", "", true, 0, 130, 3, abort, false},
      {"TERM", "end_pass", "", true, 3, 143, 3, abort, false},
      {"TERM", "shutdown", "", true, 0, 143, 3, abort, true},
      {"INT", "shutdown", "", true, 3, 130, 3, abort, true},
      {"INT", "finalize", "", true, 0, 130, 3, at_exit, true},
      {"TERM", "finalize", "", true, 3, 143, 3, at_exit, true},
      // A stop's writes.
      {"USR1", "1", "INT", true, 0, 130, 1, abort, false},
      {"USR1", "1", "TERM", false, 3, 143, 1, abort, false},
      // The last step, and the one before it.
      {"USR1", "3", "", false, 0, 0, 3, at_end, true},
      {"USR1", "3", "", true, 3, 0, 3, at_end, true},
      {"USR1", "2", "", false, 0, 0, 2, stop, true},
      // The exit's last moments, as the libraries' own clean-up runs after the exit's check.
      {"INT", "library_fini", "", true, 0, 130, 3, at_exit, true},
      {"TERM", "library_fini", "", true, 1, 143, 3, at_exit, true},
      {"INT", "library_fini", "", true, 3, 130, 3, at_exit, true},
      {"HUP", "library_fini", "", true, 0, 129, 3, at_exit, true},
      {"HUP", "library_fini", "", true, 3, 129, 3, at_exit, true},
      // A hang-up ends the run as an interrupt does, from the start-up (where UCX takes it
      // as its debug signal) to the exit.
      {"HUP", "library_init", "", true, 0, 129, 0, abort, false},
      {"HUP", "library_init", "", true, 3, 129, 0, abort, false},
      {"INT", "library_init", "", true, 3, 130, 0, abort, false},
      {"USR1", "library_init", "", true, 0, 0, 0, stop, true},
      {"HUP", "mpi_init", "", true, 3, 129, 0, abort, false},
      {"HUP", "in_mpi_init", "", true, 0, 129, 0, abort, false},
      {"HUP", "in_mpi_init", "", true, 3, 129, 0, abort, false},
      {"HUP", "after_mpi_init", "", true, 1, 129, 0, abort, false},
      {"HUP", "initialize", "", true, 0, 129, 0, abort, false},
      {"HUP", "end_pass", "", true, 3, 129, 3, abort, false},
      {"HUP", "shutdown", "", true, 0, 129, 3, abort, true},
      {"HUP", "finalize", "", true, 3, 129, 3, at_exit, true},
      {"USR1", "1", "HUP", true, 0, 129, 1, abort, false},
      // Started with SIGHUP ignored (nohup): it stays ignored, at every moment.
      {"HUP", "library_init", "", true, 1, 0, 3, at_end, true, false, "trap '' HUP; "},
      {"HUP", "in_mpi_init", "", true, 3, 0, 3, at_end, true, false, "trap '' HUP; "},
      {"HUP", "initialize", "", true, 0, 0, 3, at_end, true, false, "trap '' HUP; "},
      {"HUP", "library_fini", "", true, 1, 0, 3, at_end, true, false, "trap '' HUP; "},
  };
  for (const row_t& w : rows) {
    const bool then = *w.then != '\0';
    SCOPED_TRACE(std::string("SIG") + w.signal + " at " + w.moment +
                 (then ? std::string(", SIG") + w.then + " in the end pass" : "") +
                 (w.output_at_end ? "" : ", no output at end") + (w.restart ? ", a restart" : "") +
                 (w.ranks == 0 ? ", alone" : ", " + std::to_string(w.ranks) + " ranks") +
                 (*w.start != '\0' ? std::string(", after: ") + w.start : ""));
    json_file changed = json_file::parse(patch);
    changed["output_at_end"] = w.output_at_end;
    if (w.restart) changed["restart_file"] = "out/fluid00000.chkp";
    const std::string dir = example_copy("cavity", "moments_run", changed.dump());
    const int ranks = std::max(w.ranks, 1);
    if (w.restart) fs::copy(through[ranks] + "/out", dir + "/out", fs::copy_options::recursive);
    const std::string launch =
        w.ranks == 0 ? std::string() : mpiexec + " -n " + std::to_string(w.ranks) + " ";
    const run_result r = run_signalled(std::string(w.start) + "VORK_TEST_STOP_SIGNAL=" + w.signal +
                                           " VORK_TEST_STOP_STEP=" + w.moment +
                                           " VORK_TEST_END_SIGNAL=" + w.then + " " + launch +
                                           child + " case.json",
                                       dir, {});
    EXPECT_EQ(r.status, w.status) << r.out << r.err;
    EXPECT_EQ(count(r.out, "Step ="), w.steps) << r.out;
    const bool stopped = w.how == stop || then;
    EXPECT_EQ(count(r.out, "! stop at job limit >>>"), stopped ? 1 : 0) << r.out;
    // The launcher may lose the last lines of a job that MPI_Abort ends.
    if (w.ranks == 0 || !(w.normal_end && w.how == abort))
      EXPECT_EQ(count(r.out, "Normal end."), w.normal_end ? 1 : 0) << r.out;
    // In the shutdown, alone: through MPI_Abort while MPI runs, else at the exit. (Elsewhere a
    // rank slower than the 2 s grace may end by itself, without MPI.)
    if (w.ranks == 0 && (w.how == at_exit || std::string(w.moment) == "shutdown"))
      EXPECT_EQ(count(r.err, "MPI_Abort(MPI_COMM_WORLD, " + std::to_string(w.status) + ")") > 0,
                w.how == abort)
          << r.err;
    EXPECT_EQ(fs::exists(dir + "/out/joblimit.chkp"), stopped && !w.output_at_end);
    // A run through its end pass leaves the files of the uninterrupted run.
    if (w.steps == 3 && w.output_at_end) {
      const auto want = out_files(through[ranks]), got = out_files(dir);
      std::vector<std::string> want_names, got_names;
      for (const auto& [name, bytes] : want) want_names.push_back(name);
      for (const auto& [name, bytes] : got) got_names.push_back(name);
      EXPECT_EQ(got_names, want_names);
      for (const auto& [name, bytes] : want)
        EXPECT_TRUE(!got.contains(name) || got.at(name) == bytes) << name << " differs";
    }
  }
}

namespace {

// The series files of `dir`/out that list each fld file there, by name ("field4" for
// field4.nek5000); a file that none lists has an empty list. A listed file that is not
// there fails.
std::map<std::string, std::vector<std::string>> series_listing(const std::string& dir) {
  std::map<std::string, std::vector<std::string>> listed;
  const std::regex data(R"(.*0\.f\d{5})");
  for (const auto& e : fs::directory_iterator(dir + "/out"))
    if (std::regex_match(e.path().filename().string(), data)) listed[e.path().filename().string()];
  for (const auto& e : fs::directory_iterator(dir + "/out")) {
    if (e.path().extension() != ".nek5000") continue;
    const std::string text = read_file(e.path().string());
    std::istringstream lines(text);
    std::string key, name;
    lines >> key >> name;  // filetemplate: <name>%01d.f%05d
    name = name.substr(0, name.find('%'));
    const int from = std::stoi(text.substr(text.find("firsttimestep:") + 14));
    const int n = std::stoi(text.substr(text.find("numtimesteps:") + 13));
    for (int k = from; k < from + n; ++k) {
      char file[96];
      std::snprintf(file, sizeof file, "%s0.f%05d", name.c_str(), k);
      EXPECT_TRUE(fs::exists(dir + "/out/" + file)) << e.path() << " names " << file;
      listed[file].push_back(e.path().stem().string());
    }
  }
  return listed;
}

// Every fld file in `dir`/out whose series stem (its name before "0.f") matches `stem`, by
// the time it holds, read through the series file that lists it (`listing`, of `dir`): a
// time written twice is there twice.
std::multimap<double, fld_file_data_t> fld_files_by_time(
    const std::string& dir, const std::map<std::string, std::vector<std::string>>& listing,
    const std::string& stem) {
  ensure_mpi_types();
  std::multimap<double, fld_file_data_t> out;
  const std::regex data("(" + stem + R"()0\.f(\d{5}))");
  for (const auto& [name, series] : listing) {
    std::smatch m;
    if (!std::regex_match(name, m, data)) continue;
    if (series.empty()) {
      ADD_FAILURE() << name << " is in no series file";
      continue;
    }
    fld_file_data_t d;
    file_t f;
    f.init(dir + "/out/" + series.front() + ".fld");
    f.set_counter(std::stoi(m[2].str()));
    f.read(d);
    out.emplace(d.time, std::move(d));
  }
  return out;
}

// The fld files of every series of the cavity below in `dir` hold, time by time, the values
// of those of the uninterrupted run `through`: each time once, the same bytes (one rank count).
void expect_the_fld_files_of(const std::string& through, const std::string& dir) {
  const auto want_listing = series_listing(through), got_listing = series_listing(dir);
  for (const char* stem : {"field", "fw", R"(fluid_stats\d*)", R"(user_stats\d*)"}) {
    SCOPED_TRACE(stem);
    const auto want = fld_files_by_time(through, want_listing, stem);
    const auto got = fld_files_by_time(dir, got_listing, stem);
    ASSERT_GE(want.size(), 3u);
    std::vector<double> want_times, got_times;
    for (const auto& [t, d] : want) want_times.push_back(t);
    for (const auto& [t, d] : got) got_times.push_back(t);
    ASSERT_EQ(got_times, want_times);
    for (auto w = want.begin(), g = got.begin(); w != want.end(); ++w, ++g) {
      const fld_file_data_t &a = g->second, &b = w->second;
      bool same = same_values(a.p, b.p, 0.0) && same_values(a.u, b.u, 0.0) &&
                  same_values(a.v, b.v, 0.0) && same_values(a.w, b.w, 0.0) &&
                  same_values(a.t, b.t, 0.0) && a.s.size() == b.s.size();
      for (size_t k = 0; same && k < a.s.size(); ++k) same = same_values(a.s[k], b.s[k], 0.0);
      EXPECT_TRUE(same) << "at t = " << w->first;
    }
  }
}

// Every fld file of `dir`/out is listed by exactly one series file, which lists only files
// that are there.
void expect_every_file_listed_once(const std::string& dir) {
  for (const auto& [file, series] : series_listing(dir))
    EXPECT_EQ(series.size(), 1u) << file << " in " << testing::PrintToString(series);
}

// The cavity cut to 30 steps, checkpoints every 4, fluid fields every 7, a field_writer every
// 8, fluid_stats every 5 and user_stats every 6 (3-D fld series).
json_file every_output_patch() {
  return json_file::parse(R"({"time": {"end_time": 0.03, "timestep": 0.001},
      "numerics": {"polynomial_order": 3}, "checkpoint_control": "tsteps",
      "checkpoint_value": 4, "fluid": {"output_control": "tsteps", "output_value": 7},
      "simulation_components": [
        {"type": "fluid_stats", "compute_control": "tsteps", "compute_value": 1,
         "output_control": "tsteps", "output_value": 5},
        {"type": "user_stats", "fields": ["u", "v"], "compute_control": "tsteps",
         "compute_value": 1, "output_control": "tsteps", "output_value": 6},
        {"type": "field_writer", "fields": ["p"], "output_filename": "fw",
         "output_control": "tsteps", "output_value": 8}]})");
}

// The case above with a headerless profile table beside (user_stats along xz every 3 steps).
json_file every_output_with_profile_patch() {
  json_file patch = every_output_patch();
  patch["simulation_components"].push_back(json_file::parse(R"({"type": "user_stats",
      "name": "profile", "fields": ["u"], "avg_direction": "xz", "output_filename": "prof",
      "compute_control": "tsteps", "compute_value": 1, "output_control": "tsteps",
      "output_value": 3})"));
  return patch;
}

// Writes `dir`/restart.json: the case of `dir` with `leg`, run to 0.03 with output_at_end from
// the checkpoint out/<from>.chkp.
void write_restart_to_end(const std::string& dir, const json_file& leg, const char* from) {
  json_file again = leg;
  again["time"]["end_time"] = 0.03;
  again["output_at_end"] = true;
  again["restart_file"] = std::string("out/") + from + ".chkp";
  json_file doc = json_file::parse(read_file(dir + "/case.json"));
  doc["case"].merge_patch(again);
  std::ofstream(dir + "/restart.json") << doc.dump(2);
}

}  // namespace

// A finished run extended to a later end time, a run killed in its end pass (its window files
// written, its end checkpoint not) and one killed in a stop's pass (SIGUSR1 in step 7, the
// stop's windows written, its checkpoint not), each restarted in its own directory from its
// newest checkpoint and run to t = 0.012: every statistics window of the uninterrupted run is
// the union of the windows in the folder inside it, no sample counted twice, and every series
// file lists files that are there. A kill's restart removes the later files and rows, saying
// so once; on 1 and 3 ranks.
TEST(CaseRuns, ExtendedAndKilledRunsCountNothingTwice) {
  json_file patch = stats_restart_patch(false);
  patch["checkpoint_value"] = 3;  // checkpoints at steps 0, 3, 6 and 9
  patch["output_at_end"] = true;
  patch["simulation_components"][1]["compute_value"] = 1;  // windows end at their file times
  std::map<int, std::string> through;
  for (const int ranks : {1, 3}) {
    through[ranks] = example_copy("cavity", "ends_through" + std::to_string(ranks), patch.dump());
    const run_result r = run_vork(through[ranks], ranks);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  struct row_t {
    const char* what;
    int stop_step;        // a SIGUSR1 in this step, or 0: the first leg ends at 0.009
    const char* killed;   // the checkpoint the kill left unwritten, or ""
    const char* restart;  // the newest checkpoint then
    int ranks;
  };
  const row_t rows[] = {
      {"an extension", 0, "", "fluid00003", 1},
      {"an extension", 0, "", "fluid00003", 3},
      {"a kill in the end pass", 0, "fluid00003", "fluid00002", 3},
      {"a kill in a stop's pass", 7, "fluid00003", "fluid00002", 1},
  };
  for (const row_t& w : rows) {
    SCOPED_TRACE(std::string(w.what) + " on " + std::to_string(w.ranks) + " ranks");
    json_file first = patch;
    if (w.stop_step == 0) first["time"]["end_time"] = 0.009;
    const std::string dir = example_copy("cavity", "ends_run", first.dump());
    const std::string env = w.stop_step == 0 ? "" : "VORK_TEST_STOP_SIGNAL=USR1 VORK_TEST_STOP_STEP=" +
                                                        std::to_string(w.stop_step) + " ";
    const std::string program =
        w.stop_step == 0 ? vork_bin : std::string(VORK_CHILD_DIR) + "/stop_signal_child";
    run_result r = run_command(env + mpiexec + " -n " + std::to_string(w.ranks) + " " +
                                   program + " case.json",
                               dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The end pass writes its checkpoint after every other file of its step.
    const std::string end_chkp = "fluid00003.chkp";
    ASSERT_TRUE(fs::exists(dir + "/out/" + end_chkp));
    for (const auto& e : fs::directory_iterator(dir + "/out"))
      if (e.path().extension() != ".chkp" && e.path().extension() != ".state")
        EXPECT_LE(e.last_write_time(), fs::last_write_time(dir + "/out/" + end_chkp))
            << e.path();
    if (*w.killed != '\0')
      for (const char* ext : {".chkp", ".state"})
        fs::remove(dir + "/out/" + std::string(w.killed) + ext);

    json_file again = first;
    again["time"]["end_time"] = 0.012;
    again["restart_file"] = "out/" + std::string(w.restart) + ".chkp";
    json_file doc = json_file::parse(read_file(dir + "/case.json"));
    doc["case"].merge_patch(again);
    std::ofstream(dir + "/restart.json") << doc.dump(2);
    r = run_vork(dir, w.ranks, "restart.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("companion file"), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "Removed what the run before wrote after the checkpoint's time"),
              *w.killed != '\0' ? 1 : 0)
        << r.out;

    const std::string& want = through[w.ranks];
    for (const char* csv : {"fluid_stats0.csv", "user_stats.csv"})
      expect_windows_add_up(profile_windows(dir, csv), profile_windows(want, csv), 1e-12, csv);
    expect_windows_add_up(fld_windows(dir, "scalar_stats_s"), fld_windows(want, "scalar_stats_s"),
                          2e-6, "scalar_stats_s");
    series_listing(dir);  // every series file lists files that are there
  }
}

// The cavity cut to 30 steps, checkpoints every 4, fluid fields every 7, a field_writer every
// 8, fluid_stats every 5 and user_stats every 6 (3-D fld series), on 1 and 3 ranks: a run
// through, then restarted in its folder from fluid00004.chkp (step 16) and again from
// fluid00006.chkp (step 24), holds the uninterrupted run's files window by window, once each:
// the second restart removes what the first wrote after step 24, the series it continued
// (fluid_stats40, user_stats30) included. A run killed in the write of a file (user_stats at
// step 18, the fluid's fields at 14), after its series file went into place, and restarted from
// the checkpoint before: the series file lists that file no more, though nothing else went,
// and the restart's file is listed once. Every series file lists only files that are there.
// With a variable step (which stays at its largest, 0.001) and two CSV profiles beside, a
// restart from the start's checkpoint, fluid00000.chkp, removes what the run wrote after it as
// any other does, rows of the profiles included, and a second restart after it too (the lags
// of the start hold a placeholder step there, which once kept every later file).
TEST(CaseRuns, EveryRestartLeavesTheFilesOfOneRun) {
  const json_file patch = every_output_patch();
  const auto restart = [](const std::string& dir, const json_file& leg, const char* from,
                          int ranks) {
    write_restart_to_end(dir, leg, from);
    return run_vork(dir, ranks, "restart.json");
  };
  struct row_t {
    const char* what;
    int ranks;
    double leg_end;   // the first leg's end (no output at its end), or 0: the run through
    const char* cut;  // its last file, which the kill left under its temporary name
    std::vector<const char*> restarts;
    bool variable = false;  // a variable step, with the profiles below
  };
  const row_t rows[] = {
      {"two restarts", 1, 0.0, "", {"fluid00004", "fluid00006"}},
      {"two restarts", 3, 0.0, "", {"fluid00004", "fluid00006"}},
      {"a user_stats write cut short", 1, 0.018, "user_stats0.f00003", {"fluid00004"}},
      {"a field write cut short", 3, 0.014, "field0.f00002", {"fluid00003"}},
      {"a variable step from the start", 1, 0.0, "", {"fluid00000"}, true},
      {"a variable step from the start, then later", 3, 0.0, "", {"fluid00000", "fluid00004"},
       true},
  };
  json_file variable = patch;
  variable["time"].merge_patch(json_file::parse(
      R"({"variable_timestep": true, "max_timestep": 0.001, "target_cfl": 0.4})"));
  for (const char* profile :
       {R"({"type": "fluid_stats", "name": "prof", "set_of_stats": "basic",
            "avg_direction": "xy", "output_filename": "prof", "compute_control": "tsteps", "compute_value": 1,
            "output_control": "tsteps", "output_value": 5})",
        R"({"type": "spatial_average", "fields": ["u"], "avg_direction": "xy",
            "output_filename": "savg", "output_control": "tsteps", "output_value": 6})"})
    variable["simulation_components"].push_back(json_file::parse(profile));
  std::map<std::pair<int, bool>, std::string> through;
  for (const row_t& w : rows) {
    SCOPED_TRACE(std::string(w.what) + " on " + std::to_string(w.ranks) + " ranks");
    const json_file& run = w.variable ? variable : patch;
    const std::pair<int, bool> kind{w.ranks, w.variable};
    if (!through.contains(kind)) {
      through[kind] = example_copy("cavity",
                                   "every_through" + std::to_string(w.ranks) +
                                       (w.variable ? "v" : ""),
                                   run.dump());
      const run_result r = run_vork(through[kind], w.ranks);
      SKIP_WITHOUT_FLOW_SCHEME(r);
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_EQ(count(r.out, "Step ="), 30);
    }
    const std::string& want = through[kind];
    json_file leg = run;
    if (w.leg_end != 0.0) {
      leg["time"]["end_time"] = w.leg_end;
      leg["output_at_end"] = false;
    }
    const std::string dir = example_copy("cavity", "every_run", leg.dump());
    if (w.leg_end == 0.0) {
      fs::copy(want + "/out", dir + "/out", fs::copy_options::recursive);
    } else {
      const run_result r = run_vork(dir, w.ranks);
      ASSERT_EQ(r.status, 0) << r.err;
      // Killed after the series file went into place, before the file took its name.
      const std::string tmp = dir + "/out/." + w.cut + ".tmp";
      fs::rename(dir + "/out/" + w.cut, tmp);
      fs::last_write_time(tmp, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    for (const char* from : w.restarts) {
      SCOPED_TRACE(std::string("restart from ") + from);
      const run_result r = restart(dir, leg, from, w.ranks);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.find("companion file"), std::string::npos) << r.out;
      if (*w.cut != '\0') EXPECT_FALSE(fs::exists(dir + "/out/." + w.cut + ".tmp"));
      if (w.leg_end == 0.0)  // every restart goes back into a folder of later files
        EXPECT_EQ(count(r.out, "Removed what the run before wrote after the checkpoint's time"),
                  1)
            << r.out;
    }
    expect_the_fld_files_of(want, dir);
    expect_every_file_listed_once(dir);
    if (w.variable)
      for (const char* csv : {"prof.csv", "savg.csv"}) {
        const std::vector<std::string> rows_through = csv_rows(want + "/out/" + csv);
        ASSERT_GE(rows_through.size(), 5u) << csv;
        expect_same_rows(csv_rows(dir + "/out/" + csv), rows_through, 0.0, csv);
      }
  }
}

namespace {

// The checkpoints and companions of `dir`/out by name, and its tables with their text.
std::map<std::string, std::string> checkpoints_and_tables(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir + "/out")) {
    const std::string ext = e.path().extension().string();
    if (ext == ".chkp" || ext == ".state") out[e.path().filename().string()] = "";
    if (ext == ".csv") out[e.path().filename().string()] = read_file(e.path().string());
  }
  return out;
}

}  // namespace

// The cavity of the test above (with a headerless profile table besides) run through, then
// restarted in a copy of its folder from fluid00001.chkp (step 4) and killed (rank 0, SIGKILL)
// right after a step of that restart's clean-up: after its first (the end's checkpoint gone),
// between a checkpoint and its companion, after its fourth (where the later fields went first
// once), after the last checkpoint (its companion left alone), after the fields' series file
// was cut, amid the data files, and after its last. The newest checkpoint left has
// its companion and is the one each row names; the restart from it, as README advises, takes
// steps and leaves the files of the run through: each time once, the same values, every file
// listed once, the same table, the same checkpoints with their companions. On 1 and 3 ranks.
TEST(CaseRuns, ARestartKilledInItsCleanUpLeavesANewestCheckpointToGoOnFrom) {
  const json_file patch = every_output_with_profile_patch();
  struct row_t {
    int step;            // the clean-up's step after which the kill comes
    const char* newest;  // the newest checkpoint left
    int ranks;
  };
  const row_t rows[] = {
      {1, "fluid00007", 1},  {2, "fluid00007", 3},  {4, "fluid00006", 1},  {13, "fluid00001", 3},
      {15, "fluid00001", 1}, {18, "fluid00001", 3}, {39, "fluid00001", 1},
  };
  std::map<int, std::string> through;
  for (const row_t& w : rows) {
    SCOPED_TRACE("killed after step " + std::to_string(w.step) + " on " +
                 std::to_string(w.ranks) + " ranks");
    if (!through.contains(w.ranks)) {
      through[w.ranks] =
          example_copy("cavity", "cut_through" + std::to_string(w.ranks), patch.dump());
      const run_result r = run_vork(through[w.ranks], w.ranks);
      SKIP_WITHOUT_FLOW_SCHEME(r);
      ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string& want = through[w.ranks];
    const std::string dir = example_copy("cavity", "cut_run", patch.dump());
    fs::copy(want + "/out", dir + "/out", fs::copy_options::recursive);
    write_restart_to_end(dir, patch, "fluid00001");
    run_result r = run_command("VORK_TEST_KILL_STEP=" + std::to_string(w.step) + " " + mpiexec +
                                   " -n " + std::to_string(w.ranks) + " " + VORK_CHILD_DIR +
                                   "/clean_up_kill_child restart.json",
                               dir);
    ASSERT_NE(r.status, 0) << r.out;
    EXPECT_EQ(count(r.out, "Step ="), 0) << r.out;
    std::string newest;
    for (const auto& e : fs::directory_iterator(dir + "/out"))
      if (e.path().extension() == ".chkp" && e.path().stem().string() > newest)
        newest = e.path().stem().string();
    ASSERT_EQ(newest, w.newest);
    EXPECT_TRUE(fs::exists(dir + "/out/" + newest + ".state"));
    series_listing(dir);  // every series file lists files that are there

    write_restart_to_end(dir, patch, w.newest);
    r = run_vork(dir, w.ranks, "restart.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(count(r.out, "Step ="), 0) << r.out;
    EXPECT_EQ(r.out.find("already at its end time"), std::string::npos) << r.out;
    expect_the_fld_files_of(want, dir);
    expect_every_file_listed_once(dir);
    EXPECT_EQ(checkpoints_and_tables(dir), checkpoints_and_tables(want));
  }
}

namespace {

// Every entry under `dir`/out, a folder's inside by its path: a file with its bytes, a folder
// as "<folder>", a link as "<link to ...>".
std::map<std::string, std::string> whole_out(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir + "/out")) {
    const std::string name = fs::relative(e.path(), dir + "/out").string();
    out[name] = e.is_symlink()     ? "<link to " + fs::read_symlink(e.path()).string() + ">"
                : e.is_directory() ? "<folder>"
                                   : read_file(e.path().string());
  }
  return out;
}

// The files a restart's clean-up keeps under hidden names until its first step has passed.
int hidden_files(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir + "/out"))
    if (e.path().filename().string().ends_with(".removed.tmp")) ++n;
  return n;
}

}  // namespace

// The cavity of the tests above (with a headerless profile table) run through, then restarted
// in a copy of its folder from fluid00001.chkp (t = 0.004) in ways that write none of its later
// files again: an end time at the checkpoint's time or before it (no step: nothing is
// removed), a first step whose velocity solve does not converge under strict_convergence, one
// whose probes table cannot be written (a link to a folder that is not there stands in its
// place), a folder in the table's place (judged at set-up, before the clean-up), and a stop at
// the end of its set-up, after the clean-up (a test's stop). Every name and byte of the folder
// stays; the stopped ones that came past the clean-up say that what they wrote and removed is
// undone. Killed
// (rank 0, SIGKILL) in the restart's first step before its outputs (the clean-up's removals
// waiting under hidden names) or in its second (the first has passed: they have gone), the
// restart from the newest checkpoint left, as README advises, leaves the files of the run
// through. On 1 and 3 ranks.
TEST(CaseRuns, ARestartThatWritesNothingAgainLeavesTheFolderAsItWas) {
  const json_file patch = every_output_with_profile_patch();
  const char* const removed = "Removed what the run before wrote after the checkpoint's time";
  const char* const undone = "The restart stopped before its first step had passed: what it "
                             "wrote and what it removed is undone (";
  struct row_t {
    const char* what;
    const char* leg;  // merged over the restart's case
    int status;
    const char* says;
    enum { open, folder, dangling } probes = open;  // what stands at out/probes.csv
    const char* child = "";  // run by the test child with this setting, not by vork
    bool cleaned = true;     // a stop that comes after the clean-up
  };
  const row_t rows[] = {
      {"at its end time", R"({"time": {"end_time": 0.004}})", 0,
       "The run is already at its end time"},
      {"past its end time", R"({"time": {"end_time": 0.002}})", 0,
       "The run is already at its end time"},
      {"a first step that does not converge",
       R"({"fluid": {"strict_convergence": true, "velocity_solver": {"max_iterations": 1}}})", 1,
       "Fluid solver did not converge"},
      {"a first step whose table cannot be written", R"({"simulation_components": [
         {"type": "probes", "fields": ["u"], "output_file": "probes.csv",
          "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]}]})",
       1, "Error while opening out/probes.csv: No such file or directory", row_t::dangling},
      {"a folder where its table goes", R"({"simulation_components": [
         {"type": "probes", "fields": ["u"], "output_file": "probes.csv",
          "points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]}]}]})",
       1, "The file out/probes.csv of case.simulation_components[4].output_file is a folder",
       row_t::folder, "", false},
      {"a stop at the end of the set-up", "{}", 1, "The test stops the set-up here",
       row_t::open, "VORK_TEST_STOP_AT_INITIALIZE=1"},
  };
  for (const int ranks : {1, 3}) {
    const std::string want =
        example_copy("cavity", "again_through" + std::to_string(ranks), patch.dump());
    run_result r = run_vork(want, ranks);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const row_t& w : rows) {
      SCOPED_TRACE(std::string(w.what) + " on " + std::to_string(ranks) + " ranks");
      const std::string dir = example_copy("cavity", "again_run", patch.dump());
      fs::copy(want + "/out", dir + "/out", fs::copy_options::recursive);
      if (w.probes == row_t::folder) fs::create_directory(dir + "/out/probes.csv");
      if (w.probes == row_t::dangling)
        fs::create_symlink(dir + "/gone/probes.csv", dir + "/out/probes.csv");
      write_restart_to_end(dir, patch, "fluid00001");
      json_file doc = json_file::parse(read_file(dir + "/restart.json"));
      json_file leg = json_file::parse(w.leg);
      if (leg.contains("simulation_components")) {
        for (const auto& s : leg["simulation_components"])
          doc["case"]["simulation_components"].push_back(s);
        leg.erase("simulation_components");
      }
      doc["case"].merge_patch(leg);
      std::ofstream(dir + "/restart.json") << doc.dump(2);
      const std::map<std::string, std::string> before = whole_out(dir);
      r = *w.child == '\0'
              ? run_vork(dir, ranks, "restart.json")
              : run_command(std::string(w.child) + " " + mpiexec + " -n " +
                                std::to_string(ranks) + " " + VORK_CHILD_DIR +
                                "/clean_up_kill_child restart.json",
                            dir);
      EXPECT_EQ(r.status, w.status) << r.out << r.err;
      EXPECT_NE((r.out + r.err).find(w.says), std::string::npos) << r.out << r.err;
      const int past = w.status != 0 && w.cleaned ? 1 : 0;
      EXPECT_EQ(count(r.out, removed), past) << r.out;
      EXPECT_EQ(count(r.out + r.err, undone), past) << r.out << r.err;
      const std::map<std::string, std::string> after = whole_out(dir);
      EXPECT_EQ(after.size(), before.size());
      for (const auto& [name, bytes] : before)
        EXPECT_TRUE(after.contains(name) && after.at(name) == bytes) << name;
      for (const auto& [name, bytes] : after) EXPECT_TRUE(before.contains(name)) << name;
    }
  }

  // Killed in the restart's first step, or in its second.
  for (const auto& [step, ranks] : {std::pair{5, 3}, std::pair{6, 1}}) {
    SCOPED_TRACE("killed in step " + std::to_string(step) + " on " + std::to_string(ranks) +
                 " ranks");
    const std::string want = scratch().path() / ("again_through" + std::to_string(ranks));
    const std::string dir = example_copy("cavity", "again_killed", patch.dump());
    fs::copy(want + "/out", dir + "/out", fs::copy_options::recursive);
    write_restart_to_end(dir, patch, "fluid00001");
    run_result r = run_command("VORK_TEST_KILL_IN_STEP=" + std::to_string(step) + " " +
                                   mpiexec + " -n " + std::to_string(ranks) + " " +
                                   VORK_CHILD_DIR + "/clean_up_kill_child restart.json",
                               dir);
    ASSERT_NE(r.status, 0) << r.out;
    EXPECT_EQ(count(r.out, "Step ="), step - 4) << r.out;
    EXPECT_EQ(hidden_files(dir) > 0, step == 5);
    series_listing(dir);  // every series file lists files that are there
    write_restart_to_end(dir, patch, "fluid00001");
    r = run_vork(dir, ranks, "restart.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hidden_files(dir), 0);
    expect_the_fld_files_of(want, dir);
    expect_every_file_listed_once(dir);
    EXPECT_EQ(checkpoints_and_tables(dir), checkpoints_and_tables(want));
  }
}

// The cavity of the tests above (with a headerless profile table) run through, then its
// fluid00004.chkp made unusable in the ways a full disk, a copy cut short or a hand leave it
// (emptied, cut within its header or its data, longer, bytes changed, its header's element
// count or time changed; beside its companion or without it), and a restart from it: every
// rank stops at set-up with the message of the kind, which names fluid00003.chkp (or, when that
// one is cut too, fluid00002.chkp) to restart from, and the folder keeps every byte. The
// restart from the checkpoint named removes every later checkpoint, the unusable one with its
// companion included, and leaves the folder of the run through: each time once, the same
// values, every file listed once, the same checkpoints, companions and table. An emptied
// checkpoint before the one a restart goes on from stays where it is. On 1 and 3 ranks.
TEST(CaseRuns, AnUnusableCheckpointNamesTheOneToRestartFrom) {
  const json_file patch = every_output_with_profile_patch();
  enum kind_t { emptied, cut_in_header, cut, longer, changed, elements, time_nan };
  struct damage_t {
    const char* file;  // of out/
    kind_t kind;
    bool companion;  // its companion stays beside it
  };
  struct row_t {
    const char* what;
    std::vector<damage_t> damages;
    const char* named;    // the checkpoint the stop names, or "": the restart from fluid00004 runs
    // The stop's message before the way on; <n> and <half>: the checkpoint's size and half it.
    const char* message;
    int ranks;
  };
  const std::string emptied_beside =
      "Checkpoint out/fluid00004.chkp is damaged: it holds 0 bytes, its companion file "
      "out/fluid00004.state recorded <n> when it was written";
  const row_t rows[] = {
      {"emptied beside its companion", {{"fluid00004", emptied, true}}, "fluid00003",
       emptied_beside.c_str(), 1},
      {"emptied, its companion gone", {{"fluid00004", emptied, false}}, "fluid00003",
       "Error reading checkpoint file out/fluid00004.chkp: it holds 0 bytes, shorter than the "
       "24 of its header",
       3},
      {"cut within its header beside its companion", {{"fluid00004", cut_in_header, true}},
       "fluid00003",
       "Checkpoint out/fluid00004.chkp is damaged: it holds 12 bytes, its companion file "
       "out/fluid00004.state recorded <n> when it was written",
       3},
      {"cut short, its companion gone", {{"fluid00004", cut, false}}, "fluid00003",
       "Error reading checkpoint file out/fluid00004.chkp: it holds <half> bytes, shorter than "
       "the <n> its header says",
       1},
      {"longer, its companion gone", {{"fluid00004", longer, false}}, "fluid00003",
       "Checkpoint does not match case", 3},
      {"bytes changed beside its companion", {{"fluid00004", changed, true}}, "fluid00003",
       "Checkpoint out/fluid00004.chkp is damaged: its bytes are not those its companion file "
       "out/fluid00004.state recorded when it was written",
       1},
      {"its element count changed, its companion gone", {{"fluid00004", elements, false}},
       "fluid00003", "Checkpoint does not match case", 1},
      {"its time no number, its companion gone", {{"fluid00004", time_nan, false}},
       "fluid00003", "Checkpoint out/fluid00004.chkp holds an invalid time", 3},
      {"the one before it cut too",
       {{"fluid00004", emptied, true}, {"fluid00003", cut, true}}, "fluid00002",
       emptied_beside.c_str(), 3},
      {"an emptied checkpoint before it", {{"fluid00001", emptied, true}}, "", "", 1},
  };
  std::map<int, std::string> through;
  for (const row_t& w : rows) {
    SCOPED_TRACE(std::string(w.what) + " on " + std::to_string(w.ranks) + " ranks");
    if (!through.contains(w.ranks)) {
      through[w.ranks] =
          example_copy("cavity", "unusable_through" + std::to_string(w.ranks), patch.dump());
      const run_result r = run_vork(through[w.ranks], w.ranks);
      SKIP_WITHOUT_FLOW_SCHEME(r);
      ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string& want = through[w.ranks];
    const std::string dir = example_copy("cavity", "unusable_run", patch.dump());
    fs::copy(want + "/out", dir + "/out", fs::copy_options::recursive);
    for (const damage_t& d : w.damages) {
      const std::string file = dir + "/out/" + d.file + ".chkp";
      std::string bytes = read_file(file);
      switch (d.kind) {
        case emptied: bytes.clear(); break;
        case cut_in_header: bytes.resize(12); break;
        case cut: bytes.resize(bytes.size() / 2); break;
        case longer: bytes += std::string(8, '\0'); break;
        case changed:
          for (std::size_t i = 0; i < 64; ++i) bytes[bytes.size() / 2 + i] ^= 0x21;
          break;
        case elements: bytes[0] = static_cast<char>(bytes[0] ^ 0x10); break;
        case time_nan: {
          const double nan = std::numeric_limits<double>::quiet_NaN();
          std::memcpy(bytes.data() + 16, &nan, sizeof nan);
          break;
        }
      }
      write_file_bytes(file, bytes);
      if (!d.companion) fs::remove(dir + "/out/" + d.file + ".state");
    }
    if (*w.named != '\0') {
      const std::map<std::string, std::string> before = out_files(dir);
      write_restart_to_end(dir, patch, "fluid00004");
      const run_result r = run_vork(dir, w.ranks, "restart.json");
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_EQ(count(r.out, "Step ="), 0);
      EXPECT_EQ(r.out.find("Restarting from checkpoint"), std::string::npos) << r.out;
      const std::string way = ". Restart from out/" + std::string(w.named) +
                              ".chkp, the newest checkpoint before it that this case can "
                              "restart from: the run from there writes every later file "
                              "again ***";
      std::string message = w.message;
      const std::size_t size = fs::file_size(want + "/out/fluid00004.chkp");
      for (const auto& [mark, value] : {std::pair<std::string, std::size_t>{"<n>", size},
                                        {"<half>", size / 2}})
        if (const std::size_t at = message.find(mark); at != std::string::npos)
          message.replace(at, mark.size(), std::to_string(value));
      EXPECT_EQ(count(r.err, " *** ERROR: " + message + way), 1) << r.err;
      EXPECT_EQ(out_files(dir), before) << "a file written";
      write_restart_to_end(dir, patch, w.named);
    } else {
      write_restart_to_end(dir, patch, "fluid00004");
    }
    const run_result r = run_vork(dir, w.ranks, "restart.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(count(r.out, "Step ="), 0) << r.out;
    expect_the_fld_files_of(want, dir);
    expect_every_file_listed_once(dir);
    EXPECT_EQ(checkpoints_and_tables(dir), checkpoints_and_tables(want));
    for (const damage_t& d : w.damages)
      if (*w.named == '\0')  // before the restart's checkpoint: left as it is
        EXPECT_EQ(fs::file_size(dir + "/out/" + d.file + ".chkp"), 0u) << d.file;
  }
}

// The fluid's fields on the schedule "never" and a field_writer's series "field1" in one folder:
// without output_at_end the fluid writes no file and the writer's series runs beside it; with
// output_at_end (the end writes the fluid's fields too) or fields on a schedule, the fluid's
// series continued from its file 10 would write field10.nek5000, and the set-up stops.
TEST(CaseRuns, AFluidThatNeverWritesTakesNoFile) {
  const struct {
    const char* control;
    bool output_at_end;
    bool runs;
  } rows[] = {{"never", false, true}, {"never", true, false}, {"tsteps", false, false}};
  for (const auto& w : rows) {
    SCOPED_TRACE(std::string(w.control) + (w.output_at_end ? " with" : " without") +
                 " output_at_end");
    json_file patch = json_file::parse(R"({"time": {"end_time": 0.003, "timestep": 0.001},
        "numerics": {"polynomial_order": 3}, "output_checkpoints": false,
        "simulation_components": [{"type": "field_writer", "fields": ["p"],
          "output_filename": "field1", "compute_control": "tsteps", "compute_value": 1,
          "output_control": "tsteps", "output_value": 1}]})");
    patch["output_at_end"] = w.output_at_end;
    patch["fluid"]["output_control"] = w.control;
    if (std::string_view(w.control) == "tsteps") patch["fluid"]["output_value"] = 1;
    const std::string dir = example_copy("cavity", "never_writes", patch.dump());
    const run_result r = run_vork(dir, 2);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    if (!w.runs) {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(count(r.err,
                      "Two outputs can come to write the file out/field10.nek5000, each over the "
                      "other's: a restart goes on in series named by the file name and a "
                      "number, so give each a file name that is not the other's followed by "
                      "digits (case.fluid.output_filename and "
                      "case.simulation_components[0].output_filename)"),
                1)
          << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Normal end."), 1) << r.out;
    EXPECT_TRUE(fs::exists(dir + "/out/field10.f00003"));
    EXPECT_FALSE(fs::exists(dir + "/out/field0.f00000"));
    expect_every_file_listed_once(dir);
  }
}

// Runs whose state has blown up stop from their first steps with status 1, naming the step and
// the quantity, and never end "Normal end."; sound runs beside them run to their end. Each row
// is a shipped example with a patch, on two ranks.
TEST(CaseRuns, BlownUpRunsStopAndSoundOnesRun) {
  struct row {
    const char* what;
    const char* example;
    std::string patch;
    const char* stop;  // a pattern of the stop with the step as its group; "" for a sound run
    int first, last;   // the step the stop names lies in [first, last]
  };
  const std::string heated = R"({"time": {"end_time": 0.2, "variable_timestep": true,
      "target_cfl": 0.4, "timestep": 0.01}, "output_checkpoints": false,
      "scalar": {"name": "temperature", "Pe": 10.0,
        "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                   "absolute_tolerance": 1e-8, "max_iterations": 200},
        "initial_condition": {"type": "uniform", "value": 0.5},
        "boundary_conditions": [{"type": "dirichlet", "zone_indices": [1], "value": 1.0},
                                {"type": "dirichlet", "zone_indices": [2], "value": 0.0},
                                {"type": "neumann", "zone_indices": [3, 4, 5, 6], "flux": 0.0}]},
      "fluid": {"output_control": "never",
        "boundary_conditions": [{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}],
        "source_terms": [{"type": "boussinesq", "g": [0.0, -1.0, 0.0], "reference_value": 0.5,
                          "beta": 10.0}]}})";
  // A frozen uniform flow carries a scalar blob at a CFL number of 5.5, beyond what the
  // extrapolated advection holds: the flow's CFL number stays put while the scalar grows
  // about 8 times per step; only its residual shows the blow-up.
  const std::string carried = R"({"time": {"end_time": 60.0, "timestep": 1.0},
      "numerics": {"polynomial_order": 4},
      "point_zones": [{"name": "blob", "geometry": "box", "x_bounds": [0.0, 2.0],
                       "y_bounds": [0.0, 2.0], "z_bounds": [-10.0, 10.0]}],
      "scalar": {"name": "s", "Pe": 1e8,
        "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                   "absolute_tolerance": 1e-10, "max_iterations": 200},
        "initial_condition": {"type": "point_zone", "base_value": 0.0, "zone_name": "blob",
                              "zone_value": 1.0}},
      "fluid": {"freeze": true, "output_control": "never",
        "initial_condition": {"type": "uniform", "value": [1.0, 0.5, 0.0], "file_name": null}}})";
  const std::vector<row> rows = {
      // CFL 99, 109, then "********" with residuals of 1e62 to 1e79, once "Normal end.".
      {"the cavity at order 9, Re 1e5 and dt 2", "cavity",
       R"({"time": {"end_time": 16.0, "timestep": 2.0}, "output_checkpoints": false,
           "numerics": {"polynomial_order": 9}, "fluid": {"Re": 1e5, "output_control": "never"}})",
       R"(The CFL number \d\.\d{7}E\+\d\d of step (\d+) is above 1E\+04: the run has blown up )"
       R"(and its state is no longer a solution)",
       4, 6},
      // A Stokes flow is not judged by its CFL number (4e198 here): its solves' residuals
      // stop it at its first step.
      {"a Stokes flow from a blown-up start", "cavity",
       R"({"time": {"end_time": 0.05, "timestep": 0.01}, "output_checkpoints": false,
           "numerics": {"polynomial_order": 2}, "fluid": {"advection": false,
           "output_control": "never", "initial_condition": {"type": "uniform",
           "value": [1e200, 0.0, 0.0]}}})",
       R"(The (?:start|final) residual \S+ of the \w+ solve of step (\d+) is above 1E\+30: )"
       R"(the run has blown up)",
       1, 1},
      {"a scalar carried beyond its stable step", "taylor_green", carried,
       R"(The (?:start|final) residual \d\.\d{7}E\+\d\d of the s solve of step (\d+) is above )"
       R"(1E\+30: the run has blown up)",
       25, 35},
      {"the cavity from rest at its step", "cavity",
       R"({"time": {"end_time": 0.01}, "output_checkpoints": false,
           "fluid": {"output_control": "never"}})",
       "", 0, 0},
      {"a cavity heated from the side, from rest, with a variable step", "cavity", heated, "", 0,
       0},
  };
  for (const row& rw : rows) {
    SCOPED_TRACE(rw.what);
    const std::string dir = example_copy(rw.example, "blown_up", rw.patch);
    const run_result r = run_vork(dir, 2);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    const std::string all = r.out + r.err;
    if (*rw.stop == '\0') {
      EXPECT_EQ(r.status, 0) << all;
      EXPECT_EQ(count(r.out, "Normal end."), 1) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1) << all;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(all, m, std::regex(rw.stop))) << all;
    const int step = std::stoi(m[1]);
    EXPECT_GE(step, rw.first);
    EXPECT_LE(step, rw.last);
    EXPECT_EQ(all.find("Normal end."), std::string::npos) << all;
  }
}

// A mesh that cannot be right never runs: two stacked cubes, the second with its z- and z+
// faces swapped (mirrored, a negative Jacobian). Once it ran to residuals of 1e139 and ended
// "Normal end."; now the set-up stops on every rank, also when another rank holds the element,
// naming it, the file and the vertex order to give.
TEST(CaseRuns, MirroredElementStopsTheSetUp) {
  re2_spec_t spec;
  spec.els = box_elements(1, 1, 2);
  for (int k = 0; k < 4; ++k) std::swap(spec.els[1].z[k], spec.els[1].z[k + 4]);
  std::vector<re2_rec_t> walls;
  for (const double e : {1.0, 2.0})
    for (const double f : {1.0, 2.0, 3.0, 4.0}) walls.push_back({e, f, {}, "W"});
  walls.push_back({1, 5, {}, "W"});
  walls.push_back({2, 5, {}, "W"});  // the mirrored element's z- face lies at its top
  spec.bcs = walls;
  for (const int ranks : {1, 2}) {
    SCOPED_TRACE(ranks);
    const std::string dir = example_copy("cavity", "mirrored", R"({"mesh_file": "two.re2",
        "time": {"end_time": 0.002}, "output_checkpoints": false,
        "fluid": {"output_control": "never",
          "boundary_conditions": [{"type": "no_slip", "zone_indices": [1]}]}})");
    write_file_bytes(dir + "/two.re2", re2_bytes(spec));
    const run_result r = run_vork(dir, ranks);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::regex stop(
        R"( \*\*\* ERROR: Element 2 of the mesh file two\.re2 is inverted or flat: its Jacobian )"
        R"(is -\d\.\d{7}E[-+]\d\d at a point, where it must be positive\. Give the vertices of )"
        R"(every element in the order of docs/meshes\.md \(vertices 1-4 one face in cyclic )"
        R"(order, anticlockwise seen from vertex 5, and vertex 4 \+ k joined to vertex k\), )"
        R"(with curved sides that do not fold it \*\*\*)");
    EXPECT_TRUE(std::regex_search(r.err, stop)) << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 0) << r.out;
    EXPECT_EQ(count(r.out, "Normal end."), 0) << r.out;
  }
}

// The cavity with element 1's upper face moved onto z = 0 in its own record only: its four
// upper vertex ids name other points in the elements around it. Once a rank kept the first
// place it met of each id, so 1 rank named element 1 flat and 2-3 ranks stopped on a periodic
// ring; now the read stops alike on every rank count, naming the id, both elements and the file.
TEST(CaseRuns, OneVertexIdAtTwoPlacesStopsTheReadAlikeOnEveryRankCount) {
  const std::string stop =
      "Vertex id 10 of the mesh file cavity.vmsh names two points: (0, 0, 0) in element 1 and "
      "(0, 0, 0.5) in element 5, 0.5 apart (more than 0.001 of the shortest edge of the "
      "elements holding it); 3 more vertex ids are so too. Every element holding a vertex must "
      "give its id the same coordinates";
  for (const int ranks : {1, 3}) {
    SCOPED_TRACE(ranks);
    const std::string dir = example_copy("cavity", "flat_element", R"({"time": {"end_time": 0.002},
        "output_checkpoints": false, "fluid": {"output_control": "never"}})");
    std::string mesh = read_file(dir + "/cavity.vmsh");
    for (int k = 4; k < 8; ++k) {  // z of vertices 5-8 of the first element record
      const double zero = 0.0;
      std::memcpy(mesh.data() + 8 + 4 + 28 * k + 20, &zero, sizeof zero);
    }
    write_file_bytes(dir + "/cavity.vmsh", mesh);
    const run_result r = run_vork(dir, ranks);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(count(r.err, stop), 1) << r.err;
    EXPECT_EQ(count(r.err, "ERROR"), 1) << r.err;
    EXPECT_EQ(count(r.out, "Normal end."), 0) << r.out;
  }
}

// The boundary-code file goes where the case puts its outputs, under the name the reference
// gives: bdry0.f00000 and its series file bdry0.nek5000 in case.output_directory ("out").
TEST(CaseRuns, BoundaryCodesGoIntoTheOutputDirectory) {
  const std::string dir = example_copy("cavity", "boundary_codes", R"({"output_boundary": true,
      "time": {"end_time": 0.001}, "output_checkpoints": false,
      "output_directory": "out/codes", "fluid": {"output_control": "never"}})");
  const run_result r = run_vork(dir, 2);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir + "/out/codes/bdry0.f00000"));
  EXPECT_TRUE(fs::exists(dir + "/out/codes/bdry0.nek5000"));
  EXPECT_FALSE(fs::exists(dir + "/bdry0.f00000"));
  EXPECT_FALSE(fs::exists(dir + "/bdry0.nek5000"));
  ensure_mpi_types();
  fld_file_data_t d;
  file_t f;
  f.init(dir + "/out/codes/bdry0.fld");
  f.read(d);
  // One field: the lid's velocity value code 2 and the walls' no-slip code 1, the interior 0.
  ASSERT_EQ(d.size(), 1);
  vector_ptr_t got[1];
  d.get_list(got, 1);
  std::set<double> codes(got[0].ptr->x(), got[0].ptr->x() + got[0].ptr->size());
  EXPECT_EQ(codes, (std::set<double>{0.0, 1.0, 2.0}));
}

namespace {

// Every file of the fld series in `dir`/out whose series files begin with `stem`, by the time
// it holds, each read through its series file.
std::map<double, fld_file_data_t> series_by_time(const std::string& dir, const std::string& stem) {
  ensure_mpi_types();
  std::map<double, fld_file_data_t> out;
  for (const auto& e : fs::directory_iterator(dir + "/out")) {
    const std::string name = e.path().filename().string();
    if (name.rfind(stem, 0) != 0 || !name.ends_with(".nek5000")) continue;
    const std::string text = read_file(e.path().string());
    const int first = std::stoi(text.substr(text.find("firsttimestep:") + 14));
    const int n = std::stoi(text.substr(text.find("numtimesteps:") + 13));
    for (int k = first; k < first + n; ++k) {
      fld_file_data_t d;
      file_t f;
      f.init(dir + "/out/" + name.substr(0, name.size() - 8) + ".fld");
      f.set_counter(k);
      f.read(d);
      out.emplace(d.time, std::move(d));
    }
  }
  return out;
}

// `dir`/case.json merged with `patch`, written as `dir`/`name`.
void write_case(const std::string& dir, const std::string& name, const json_file& patch) {
  json_file doc = json_file::parse(read_file(dir + "/case.json"));
  doc["case"].merge_patch(patch);
  std::ofstream(dir + "/" + name) << doc.dump(2);
}

// An example run through in `tag`_through, and restarted in a fresh `tag`_again that holds only
// its checkpoint `stem` (and the companion, when `companion`).
struct through_and_again {
  std::string through, again;
  run_result first, restart;
};
through_and_again restart_in_fresh_dir(const std::string& example, const std::string& tag,
                                       const char* patch, int ranks, const std::string& stem,
                                       bool companion = true) {
  through_and_again t;
  t.through = example_copy(example, tag + "_through", patch);
  t.first = run_vork(t.through, ranks);
  t.again = example_copy(example, tag + "_again", patch);
  fs::create_directories(t.again + "/out");
  for (const char* ext : {".chkp", ".state"})
    if (companion || std::string(ext) == ".chkp")
      fs::copy_file(t.through + "/out/" + stem + ext, t.again + "/out/" + stem + ext);
  write_case(t.again, "case.json",
             json_file::parse(R"({"restart_file": "out/)" + stem + R"(.chkp"})"));
  if (t.first.status == 0) t.restart = run_vork(t.again, ranks);
  return t;
}

// Restarts at the edges of a run on `ranks` ranks, each against the uninterrupted run:
// - from the checkpoint written at end_time, and from it with an end_time before it (a
//   requeued job restarting from its newest checkpoint): no step, the log says the run is at
//   its end, and every file of the output directory keeps its bytes, no file is added;
// - from the start-time checkpoint with a variable step: every "simulationtime" schedule is
//   due at the uninterrupted run's times (fields, a profile and checkpoints), with the same
//   bytes (a placeholder step in the lags of the start once counted ten turns as done);
// - a statistics series starting late, stopped and restarted in place: its files go on from
//   the number the series reached (the turns before its start time left a hole), with the
//   values of the uninterrupted run's files of the same number;
// - a fixed-step run without statistics from a checkpoint without its companion: warned;
// - the Taylor-Green vortex with an advected scalar: the restart ends with the uninterrupted
//   run's checkpoint bytes, the scalar's included (its values were once averaged at shared
//   points at the restart, which changed them by round-off on 1 and 2 ranks).
void restart_at_the_edges(int ranks) {
  const std::string tag = "edges" + std::to_string(ranks);
  {
    SCOPED_TRACE("from the end");
    const std::string dir = example_copy("cavity", tag + "_end", R"({"time": {"end_time": 0.01},
        "numerics": {"polynomial_order": 3}, "checkpoint_value": 0.005,
        "fluid": {"output_value": 0.005},
        "simulation_components": [
          {"type": "fluid_stats", "set_of_stats": "basic", "avg_direction": "xy",
           "output_filename": "prof", "output_control": "simulationtime", "output_value": 0.005},
          {"type": "fluid_stats", "name": "vol", "set_of_stats": "basic",
           "output_control": "simulationtime", "output_value": 0.005},
          {"type": "probes", "fields": ["u"], "output_file": "probes.csv",
           "points": [{"type": "points", "coordinates": [0.3, 0.4, 0.5]}]}]})");
    run_result r = run_vork(dir, ranks);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> before = out_files(dir);
    ASSERT_TRUE(before.count("fluid00002.chkp"));
    for (const double end : {0.01, 0.005}) {
      SCOPED_TRACE("end_time " + std::to_string(end));
      json_file patch = json_file::parse(R"({"restart_file": "out/fluid00002.chkp"})");
      patch["time"]["end_time"] = end;
      write_case(dir, "restart.json", patch);
      r = run_vork(dir, ranks, "restart.json");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(count(r.out, "Step ="), 0) << r.out;
      EXPECT_EQ(count(r.out, "The run is already at its end time: no step is taken and no "
                             "output is written"),
                1)
          << r.out;
      EXPECT_EQ(count(r.out, "Normal end."), 1);
      EXPECT_EQ(r.out.find("File name     :"), std::string::npos) << r.out;
      const std::map<std::string, std::string> after = out_files(dir);
      EXPECT_EQ(after.size(), before.size());
      for (const auto& [name, bytes] : before)
        EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " changed";
    }
  }
  {
    SCOPED_TRACE("variable step from the start");
    const char* patch = R"({"time": {"end_time": 0.03, "timestep": 0.001,
        "variable_timestep": true}, "numerics": {"polynomial_order": 3},
        "checkpoint_value": 0.01, "output_precision": "double",
        "fluid": {"output_value": 0.005},
        "simulation_components": [
          {"type": "fluid_stats", "set_of_stats": "basic", "avg_direction": "xy",
           "output_filename": "prof", "output_control": "simulationtime",
           "output_value": 0.005}]})";
    const auto [through, again, first, r] =
        restart_in_fresh_dir("cavity", tag + "_v", patch, ranks, "fluid00000");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> want = out_files(through), got = out_files(again);
    for (const char* name : {"fluid00001.chkp", "fluid00002.chkp", "fluid00003.chkp"}) {
      ASSERT_TRUE(want.count(name)) << name;
      EXPECT_TRUE(got.count(name) && got.at(name) == want.at(name)) << name;
    }
    EXPECT_FALSE(got.count("fluid00004.chkp"));
    std::vector<std::string> rows;  // the through run's profile after the start
    for (const std::string& row : csv_rows(through + "/out/prof.csv"))
      if (std::stod(row.substr(0, row.find(','))) > 0.0) rows.push_back(row);
    EXPECT_EQ(rows.size(), 6u * csv_rows(through + "/out/prof.csv").size() / 7u);
    expect_same_rows(csv_rows(again + "/out/prof.csv"), rows, 0.0, "prof.csv");
    std::map<double, fld_file_data_t> fields = fields_by_time(through);
    fields.erase(0.0);
    const std::map<double, fld_file_data_t> fields_again = fields_by_time(again);
    ASSERT_EQ(fields_again.size(), fields.size());
    for (const auto& [t, d] : fields) {
      const auto it = fields_again.find(t);
      ASSERT_NE(it, fields_again.end()) << "no field file at t = " << t;
      EXPECT_TRUE(same_values(it->second.u, d.u, 0.0) && same_values(it->second.p, d.p, 0.0))
          << t;
    }
  }
  {
    SCOPED_TRACE("late statistics");
    const char* patch = R"({"time": {"end_time": 0.02}, "numerics": {"polynomial_order": 3},
        "checkpoint_control": "tsteps", "checkpoint_value": 10, "output_precision": "double",
        "fluid": {"output_control": "never"},
        "simulation_components": [
          {"type": "fluid_stats", "name": "late", "output_filename": "late", "start_time": 0.005,
           "set_of_stats": "basic", "output_control": "tsteps", "output_value": 4},
          {"type": "fluid_stats", "start_time": 0.0065, "set_of_stats": "basic",
           "output_control": "simulationtime", "output_value": 0.004}]})";
    const std::string through = example_copy("cavity", tag + "_lthrough", patch);
    run_result r = run_vork(through, ranks);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dir = example_copy("cavity", tag + "_late", patch);
    write_case(dir, "stop.json",
               json_file::parse(R"({"time": {"end_time": 0.01}, "output_at_end": false})"));
    r = run_vork(dir, ranks, "stop.json");
    ASSERT_EQ(r.status, 0) << r.err;
    write_case(dir, "restart.json", json_file::parse(R"({"restart_file": "out/fluid00001.chkp"})"));
    r = run_vork(dir, ranks, "restart.json");
    ASSERT_EQ(r.status, 0) << r.err;
    // Windows at steps 8, 12, 16 and 20; the restart at step 10 goes on with the second.
    const std::map<std::string, std::string> got = out_files(dir);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(got.count("late0.f0000" + std::to_string(k))) << k;
    EXPECT_FALSE(got.count("late0.f00004"));
    ASSERT_TRUE(got.count("late1.nek5000"));
    EXPECT_NE(got.at("late1.nek5000").find("firsttimestep:     1\nnumtimesteps:     3"),
              std::string::npos)
        << got.at("late1.nek5000");
    // Each file holds the uninterrupted run's window (the reader goes by the series files).
    for (const char* stem : {"late", "fluid_stats"}) {
      SCOPED_TRACE(stem);
      const auto want = series_by_time(through, stem);
      const auto again = series_by_time(dir, stem);
      ASSERT_EQ(want.size(), 4u);
      ASSERT_EQ(again.size(), want.size());
      for (const auto& [t, d] : want) {
        const auto it = again.find(t);
        ASSERT_NE(it, again.end()) << "no statistics at t = " << t;
        EXPECT_TRUE(same_values(it->second.u, d.u, 0.0) && same_values(it->second.p, d.p, 0.0))
            << t;
      }
    }
    // The default-named series on its time schedule (windows at 0.008 to 0.02): the restart's
    // series is named after the one window written before it.
    EXPECT_TRUE(got.count("fluid_stats10.f00000"));
  }
  {
    SCOPED_TRACE("no companion, no statistics");
    const char* patch = R"({"time": {"end_time": 0.01}, "numerics": {"polynomial_order": 3},
        "checkpoint_control": "tsteps", "checkpoint_value": 5,
        "fluid": {"output_control": "never"}})";
    const auto [through, again, first, r] =
        restart_in_fresh_dir("cavity", tag + "_c", patch, ranks, "fluid00001", false);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Checkpoint out/fluid00001.chkp: its companion file "
                           "out/fluid00001.state is missing; the step count is read from its "
                           "time lags"),
              1)
        << r.out;
    EXPECT_EQ(count(r.out, "Step ="), 5);
    EXPECT_EQ(read_file(again + "/out/fluid00002.chkp"), read_file(through + "/out/fluid00002.chkp"));
  }
  {
    SCOPED_TRACE("advected scalar");
    const char* patch = R"({"time": {"end_time": 0.05}, "numerics": {"polynomial_order": 5},
        "output_checkpoints": true, "checkpoint_control": "tsteps", "checkpoint_value": 5,
        "fluid": {"output_control": "never"},
        "point_zones": [{"name": "blob", "geometry": "box", "x_bounds": [-1.0, 1.0],
                         "y_bounds": [-1.0, 1.0], "z_bounds": [-10.0, 10.0]}],
        "scalar": {"name": "s", "Pe": 100.0,
          "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                     "absolute_tolerance": 1e-10},
          "initial_condition": {"type": "point_zone", "base_value": 0.0, "zone_name": "blob",
                                "zone_value": 1.0}}})";
    const auto [through, again, first, r] =
        restart_in_fresh_dir("taylor_green", tag + "_s", patch, ranks, "fluid00001");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 5);
    const std::string want = read_file(through + "/out/fluid00002.chkp");
    EXPECT_FALSE(want.empty());
    EXPECT_TRUE(read_file(again + "/out/fluid00002.chkp") == want);
  }
}

}  // namespace

TEST(CaseRuns, RestartsAtTheEdgesOfARunOnOneRank) { restart_at_the_edges(1); }

TEST(CaseRuns, RestartsAtTheEdgesOfARunOnThreeRanks) { restart_at_the_edges(3); }

// A stop (SIGUSR1, kept from the processes' start-up) that arrives before a restart's first
// step: the restart takes no step and writes nothing the checkpoint already covers, neither
// the end outputs nor a checkpoint of its time (with no output at the end `joblimit.chkp`
// alone), and what its clean-up removed comes back, the later checkpoints with it; requeued from its newest checkpoint, the folder then holds the uninterrupted run's
// files, each time once in every fld series and the checkpoints under the same numbers with
// the same bytes. The cavity with statistics and a field writer, and the moving piston, on 1
// and 3 ranks.
TEST(CaseRuns, StopBeforeARestartsFirstStepWritesNothingItsCheckpointCovers) {
  const char* cavity = R"({"time": {"end_time": 0.02, "timestep": 0.001},
      "numerics": {"polynomial_order": 3}, "checkpoint_control": "tsteps",
      "checkpoint_value": 5, "fluid": {"output_control": "tsteps", "output_value": 5},
      "simulation_components": [
        {"type": "fluid_stats", "compute_control": "tsteps", "compute_value": 1,
         "output_control": "tsteps", "output_value": 5},
        {"type": "field_writer", "fields": ["p"], "output_filename": "fw",
         "output_control": "tsteps", "output_value": 5}]})";
  const char* piston = R"({"time": {"end_time": 0.03}, "output_checkpoints": true,
      "checkpoint_control": "tsteps", "checkpoint_value": 2,
      "fluid": {"output_value": 2}})";
  struct row_t {
    const char* example;
    const char* patch;
    int steps;         // of the run through
    const char* from;  // the restart's checkpoint
    int from_step;
    bool output_at_end;  // of the stopped restart
    int ranks;
  };
  const row_t rows[] = {
      {"cavity", cavity, 20, "fluid00002", 10, true, 1},
      {"cavity", cavity, 20, "fluid00002", 10, false, 3},
      {"piston", piston, 6, "fluid00001", 2, true, 3},
      {"piston", piston, 6, "fluid00001", 2, false, 1},
  };
  const auto checkpoints = [](const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : out_files(dir))
      if (name.rfind("fluid", 0) == 0 && name.ends_with(".chkp")) out[name] = bytes;
    return out;
  };
  const auto expect_same_checkpoints = [](const std::map<std::string, std::string>& got,
                                          const std::map<std::string, std::string>& want) {
    std::vector<std::string> got_names, want_names;
    for (const auto& [name, bytes] : got) got_names.push_back(name);
    for (const auto& [name, bytes] : want) want_names.push_back(name);
    EXPECT_EQ(got_names, want_names);
    for (const auto& [name, bytes] : want)
      EXPECT_TRUE(!got.contains(name) || got.at(name) == bytes) << name << " differs";
  };
  std::map<std::pair<std::string, int>, std::string> through;
  for (const row_t& w : rows) {
    SCOPED_TRACE(std::string(w.example) + " from " + w.from +
                 (w.output_at_end ? ", output at end" : ", no output at end") + ", " +
                 std::to_string(w.ranks) + " ranks");
    const std::pair<std::string, int> kind{w.example, w.ranks};
    const std::string tag = std::string("prestep_") + w.example + std::to_string(w.ranks);
    if (!through.contains(kind)) {
      through[kind] = example_copy(w.example, tag, w.patch);
      const run_result r = run_vork(through[kind], w.ranks);
      SKIP_WITHOUT_FLOW_SCHEME(r);
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_EQ(count(r.out, "Step ="), w.steps);
    }
    const std::string& want = through[kind];
    // The folder of the run through, restarted from an earlier checkpoint and stopped.
    const std::string dir = example_copy(w.example, tag + "_run", w.patch);
    fs::copy(want + "/out", dir + "/out", fs::copy_options::recursive);
    json_file stop = json_file::parse(R"({"restart_file": "out/)" + std::string(w.from) +
                                      R"(.chkp"})");
    stop["output_at_end"] = w.output_at_end;
    write_case(dir, "stop.json", stop);
    run_result r = run_command("VORK_TEST_STOP_SIGNAL=USR1 VORK_TEST_STOP_STEP=after_mpi_init " +
                                   mpiexec + " -n " + std::to_string(w.ranks) + " " +
                                   VORK_CHILD_DIR + "/stop_signal_child stop.json",
                               dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "! stop at job limit >>>"), 1) << r.out;
    EXPECT_EQ(count(r.out, "Step ="), 0) << r.out;
    EXPECT_EQ(count(r.out, "Output number :"), 0) << r.out;
    EXPECT_EQ(count(r.out, "! saving checkpoint >>>"), w.output_at_end ? 0 : 1) << r.out;
    EXPECT_EQ(count(r.out, "Normal end."), 1) << r.out;
    EXPECT_EQ(fs::exists(dir + "/out/joblimit.chkp"), !w.output_at_end);
    // What the clean-up removed is back, and no checkpoint came.
    expect_same_checkpoints(checkpoints(dir), checkpoints(want));
    EXPECT_EQ(count(r.out, "what it wrote and what it removed is undone"), 1) << r.out;

    // Requeued from its newest checkpoint.
    json_file again = json_file::parse(R"({"output_at_end": true})");
    again["restart_file"] =
        w.output_at_end ? "out/" + std::string(w.from) + ".chkp" : "out/joblimit.chkp";
    write_case(dir, "again.json", again);
    r = run_vork(dir, w.ranks, "again.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Step ="), w.steps - w.from_step);
    EXPECT_EQ(r.out.find("companion file"), std::string::npos) << r.out;
    const auto want_listing = series_listing(want), got_listing = series_listing(dir);
    for (const char* stem : {"field", "fw", R"(fluid_stats\d*)"}) {
      SCOPED_TRACE(stem);
      std::vector<double> want_times, got_times;
      for (const auto& [t, d] : fld_files_by_time(want, want_listing, stem))
        want_times.push_back(t);
      for (const auto& [t, d] : fld_files_by_time(dir, got_listing, stem)) got_times.push_back(t);
      EXPECT_EQ(got_times, want_times);
    }
    expect_every_file_listed_once(dir);
    expect_same_checkpoints(checkpoints(dir), checkpoints(want));
  }
}

// A stop's end files take the next numbers of their series: restarted from the stop's
// checkpoint, every later checkpoint and field file carries a number one higher than the
// uninterrupted run's file of its step, with its bytes and values (checkpoints and fields every
// 3 steps, a stop in step 14: fluid00005.chkp and field0.f00005 at step 14, fluid00006.chkp and
// field0.f00006 the uninterrupted run's number 5, of step 15). Without the end output the stop
// writes joblimit.chkp, outside the series, and the numbers stay the uninterrupted run's.
TEST(CaseRuns, AStopsEndFilesTakeTheNextNumbersOfTheirSeries) {
  const char* patch = R"({"time": {"end_time": 0.024, "timestep": 0.001},
      "numerics": {"polynomial_order": 3}, "checkpoint_control": "tsteps",
      "checkpoint_value": 3, "fluid": {"output_control": "tsteps", "output_value": 3}})";
  const std::string through = example_copy("cavity", "numbers_through", patch);
  run_result r = run_vork(through, 1);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const bool output_at_end : {true, false}) {
    SCOPED_TRACE(output_at_end ? "output at end" : "no output at end");
    json_file first = json_file::parse(patch);
    first["output_at_end"] = output_at_end;
    const std::string dir = example_copy("cavity", "numbers_run", first.dump());
    r = run_command("VORK_TEST_STOP_SIGNAL=USR1 VORK_TEST_STOP_STEP=14 " + mpiexec + " -n 1 " +
                        VORK_CHILD_DIR + "/stop_signal_child case.json",
                    dir);
    ASSERT_EQ(r.status, 0) << r.err;
    json_file again = json_file::parse(R"({"output_at_end": true})");
    again["restart_file"] = output_at_end ? "out/fluid00005.chkp" : "out/joblimit.chkp";
    write_case(dir, "again.json", again);
    r = run_vork(dir, 1, "again.json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 10);
    const int shift = output_at_end ? 1 : 0;
    if (output_at_end) {
      EXPECT_NEAR(checkpoint_time(dir, 5), 0.014, 1e-12);
      EXPECT_NEAR(read_fld(dir, 5).time, 0.014, 1e-12);
    }
    for (int k = 5; k <= 8; ++k) {
      SCOPED_TRACE("number " + std::to_string(k));
      EXPECT_TRUE(read_file(dir + strf("/out/fluid%05d.chkp", k + shift)) ==
                  read_file(through + strf("/out/fluid%05d.chkp", k)));
      const fld_file_data_t want = read_fld(through, k);
      // The restart's files are listed in a series file of their own.
      const fld_file_data_t got = read_fld(dir, k + shift, shift ? "field6" : "field5");
      EXPECT_EQ(got.time, want.time);
      EXPECT_TRUE(same_values(got.u, want.u, 0.0) && same_values(got.p, want.p, 0.0));
    }
    EXPECT_FALSE(fs::exists(dir + strf("/out/fluid%05d.chkp", 9 + shift)));
  }
}
