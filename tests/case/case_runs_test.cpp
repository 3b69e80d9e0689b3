// Whole cases through the driver under MPI on the shipped examples, shortened: the cavity's
// log and files, a uniform flow kept uniform, the Taylor-Green decay, a restart that repeats a
// run's bytes, agreement of 1 and 4 ranks, and the job limit. They need the Pn/Pn scheme; until
// the build has it they stop in its set-up and are skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <utility>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "sem/space.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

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
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(examples + "/" + name))
    if (e.path().filename() != "case.json") fs::copy_file(e.path(), dir / e.path().filename());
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

// Sample k of the fld series `dir`/out/field0.
fld_file_data_t read_fld(const std::string& dir, int k) {
  ensure_mpi_types();
  fld_file_data_t d;
  file_t f;
  f.init(dir + "/out/field0.fld");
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
  // Fields at t = 0 and after 5 steps, and the forced one at the end (the schedule's own
  // sample at the end time falls just past its window); a checkpoint at 0.
  for (const char* f : {"field0.f00000", "field0.f00001", "field0.f00002", "field0.nek5000",
                        "fluid00000.chkp"})
    EXPECT_TRUE(fs::exists(dir + "/out/" + f)) << f;
  EXPECT_EQ(field_files(dir), 3);
  EXPECT_EQ(read_fld(dir, 0).time, 0.0);
  EXPECT_NEAR(read_fld(dir, 2).time, 0.01, 1e-12);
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
    o.time = last.time;  // 0.1, or one step beyond where the sum of the steps falls short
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
