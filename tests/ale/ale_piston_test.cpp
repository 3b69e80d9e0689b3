// The shipped piston example end to end: `vork case.json` on one and two ranks, the base shape
// and the moved mesh in every field file against the known answer, and restarts that repeat
// the run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ale/ale_piston.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

namespace {

constexpr double two_pi = 6.283185307179586;

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The field files of `dir`/out.
int field_files(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir + "/out"))
    if (e.path().filename().string().rfind("field0.f", 0) == 0) ++n;
  return n;
}

// The largest difference of any value of two samples; infinity when their sizes differ.
double max_difference(const fld_file_data_t& a, const fld_file_data_t& b) {
  double d = a.time == b.time ? 0.0 : INFINITY;
  const vector_t* fa[] = {&a.x, &a.y, &a.z, &a.u, &a.v, &a.w, &a.p};
  const vector_t* fb[] = {&b.x, &b.y, &b.z, &b.u, &b.v, &b.w, &b.p};
  for (int f = 0; f < 7; ++f) {
    if (fa[f]->size() != fb[f]->size()) return INFINITY;
    for (int32_t i = 0; i < fa[f]->size(); ++i)
      d = std::max(d, std::abs(fa[f]->x()[i] - fb[f]->x()[i]));
  }
  return d;
}

}  // namespace

// phi = 1 - y / H (H = 1) between the piston and the outflow; every output holds the mesh at
// y_ref + phi * 0.05 sin(2 pi t), and one rank writes what two do.
TEST(AlePiston, MeshFollowsTheBaseShapeOnOneAndTwoRanks) {
  const scratch_dir dir("ale_piston");
  std::vector<std::string> runs;
  for (const int ranks : {1, 2}) {
    SCOPED_TRACE(ranks);
    runs.push_back(piston_copy(dir.path() / ("n" + std::to_string(ranks))));
    const run_result r = piston_run(runs.back(), ranks);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Normal end."), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "Step ="), 20);
  }
  const std::string& two = runs[1];
  const fld_file_data_t phi = read_fld_sample(two + "/out/phi_piston0.fld");
  ASSERT_GT(phi.p.size(), 0);
  ASSERT_EQ(phi.p.size(), phi.y.size());
  for (int32_t i = 0; i < phi.p.size(); ++i)
    ASSERT_NEAR(phi.p.x()[i], 1.0 - phi.y.x()[i], 1e-8) << i;

  const int files = field_files(two);
  EXPECT_EQ(files, 5);  // steps 0, 5, 10, 15 and 20, the last also the final one
  EXPECT_EQ(field_files(runs[0]), files);
  for (int k = 0; k < files; ++k) {
    SCOPED_TRACE(k);
    const fld_file_data_t d = fld_sample(two, "out/field0.fld", k);
    ASSERT_EQ(d.y.size(), phi.y.size());
    const double shift = 0.05 * std::sin(two_pi * d.time);
    double err = 0.0;
    for (int32_t i = 0; i < d.y.size(); ++i) {
      err = std::max({err, std::abs(d.x.x()[i] - phi.x.x()[i]),
                      std::abs(d.z.x()[i] - phi.z.x()[i]),
                      std::abs(d.y.x()[i] - (phi.y.x()[i] + phi.p.x()[i] * shift))});
    }
    EXPECT_LT(err, 1e-5) << d.time;
    EXPECT_LT(max_difference(d, fld_sample(runs[0], "out/field0.fld", k)), 1e-12);
  }
}

// Ten steps straight through, and five, a checkpoint, a restart and five more: the last
// checkpoints are the same bytes (coordinates, mesh velocity with both lags, lagged masses,
// pivots, trackers and their histories, besides the flow), on one rank and on two.
TEST(AleRestart, RestartedPistonEndsWithTheSameCheckpoint) {
  const scratch_dir dir("ale_restart");
  const std::string patch = R"({"time": {"end_time": 0.05}, "output_checkpoints": true,
      "checkpoint_control": "tsteps", "checkpoint_value": 5})";
  for (const int ranks : {1, 2}) {
    SCOPED_TRACE(ranks);
    const std::string tag = std::to_string(ranks);
    const std::string through = piston_copy(dir.path() / ("through" + tag), patch);
    run_result r = piston_run(through, ranks);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Checkpoints at steps 0, 5 and 10, the last also the final one.
    const std::string half = through + "/out/fluid00001.chkp";
    ASSERT_TRUE(fs::exists(half)) << r.out;

    json_file again_patch = json_file::parse(patch);
    again_patch["restart_file"] = half;
    const std::string again = piston_copy(dir.path() / ("again" + tag), again_patch.dump());
    r = piston_run(again, ranks);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 5);
    EXPECT_FALSE(fs::exists(through + "/out/fluid00003.chkp"));
    EXPECT_FALSE(fs::exists(again + "/out/fluid00003.chkp"));
    for (const char* f : {"/out/fluid00002.chkp"}) {
      const std::string a = read_file(through + f);
      EXPECT_FALSE(a.empty()) << f;
      EXPECT_TRUE(a == read_file(again + f)) << f;
    }
  }
}

// The piston's mesh previewed from one base shape (solved once, imported by every run): the
// run ends normally, status 0, without starting the simulation, and 1, 2 and 4 ranks log the
// same preview lines and write the same files.
TEST(MeshPreview, PistonPreviewEndsNormallyAlikeOnOneTwoFourRanks) {
  const scratch_dir dir("ale_preview_runs");
  const std::string preview =
      R"({"fluid": {"ale": {"mesh_preview": {"enabled": true, "end_time": 0.1, "dt": 0.01,
          "output_freq": 5}}}})";
  const std::string shape = piston_copy(dir.path() / "shape", preview);
  const run_result solved = piston_run(shape, 1);
  ASSERT_EQ(solved.status, 0) << solved.out << solved.err;
  json_file imported = json_file::parse(preview);
  imported["fluid"]["ale"]["solver"]["import_base_shape"] = true;
  imported["fluid"]["ale"]["bodies"] = json_file::parse(
      R"([{"name": "piston", "zone_indices": [3], "base_shape_import_file": "phi.f00000",
           "oscillation": {"amplitude": [0.0, 0.05, 0.0], "frequency": [0.0, 1.0, 0.0]},
           "stiff_geom": {"type": "cheap_dist", "gain": 0.0, "decay_profile": "gaussian",
                          "stiff_dist": 0.5}}])");
  std::string first_log;
  std::vector<std::string> first_files;
  for (const int ranks : {1, 2, 4}) {
    SCOPED_TRACE(ranks);
    const std::string run = piston_copy(dir.path() / ("n" + std::to_string(ranks)), imported.dump());
    fs::copy_file(shape + "/out/phi_piston0.f00000", run + "/phi.f00000");
    const run_result r = piston_run(run, ranks);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::size_t from = r.out.find("ALE Mesh Preview");
    const std::size_t to = r.out.find("ALE Mesh Preview Finished Successfully.");
    ASSERT_NE(from, std::string::npos) << r.out;
    ASSERT_NE(to, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Starting simulation"), std::string::npos);
    EXPECT_EQ(count(r.out, "Step ="), 0);
    EXPECT_FALSE(fs::exists(run + "/out/field0.nek5000"));
    const std::string log = r.out.substr(from, to - from);
    EXPECT_EQ(count(log, "Mass matrix saved!"), 3) << log;
    std::vector<std::string> files;
    for (const char* f : {"mesh_preview0.f00000", "mesh_preview0.f00001", "mesh_preview0.f00002",
                          "mesh_preview0.nek5000"})
      files.push_back(read_file(run + "/" + f));
    EXPECT_FALSE(fs::exists(run + "/mesh_preview0.f00003"));
    if (ranks == 1) {
      first_log = log;
      first_files = files;
      for (const std::string& f : files) EXPECT_FALSE(f.empty());
    } else {
      EXPECT_EQ(log, first_log);
      EXPECT_TRUE(files == first_files);
    }
  }
}

namespace {

// The largest |v - V(t)|, |u| and |w| over the points on the piston (phi = 1) of sample `d`,
// with the wall velocity V(t) = 0.05 * 2 pi cos(2 pi t).
double wall_slip(const fld_file_data_t& d, const fld_file_data_t& phi) {
  const double wall = 0.05 * two_pi * std::cos(two_pi * d.time);
  double err = 0.0;
  for (int32_t i = 0; i < d.v.size(); ++i) {
    if (std::abs(phi.p.x()[i] - 1.0) > 1e-6) continue;
    err = std::max({err, std::abs(d.v.x()[i] - wall), std::abs(d.u.x()[i]),
                    std::abs(d.w.x()[i])});
  }
  return err;
}

// The largest difference of the velocities, and of the pressures, of two samples.
std::pair<double, double> flow_difference(const fld_file_data_t& a, const fld_file_data_t& b) {
  double dv = 0.0, dp = 0.0;
  for (int32_t i = 0; i < a.v.size(); ++i) {
    dv = std::max({dv, std::abs(a.u.x()[i] - b.u.x()[i]), std::abs(a.v.x()[i] - b.v.x()[i]),
                   std::abs(a.w.x()[i] - b.w.x()[i])});
    dp = std::max(dp, std::abs(a.p.x()[i] - b.p.x()[i]));
  }
  return {dv, dp};
}

}  // namespace

// The fluid on the piston moves with it at the time of every step, not one step late.
TEST(AlePiston, FluidAtTheWallMovesWithItAtEveryStep) {
  const scratch_dir dir("ale_piston_wall");
  const std::string run = piston_copy(dir.path() / "wall",
                                      R"({"time": {"end_time": 0.02}, "fluid": {"output_value": 1}})");
  const run_result r = piston_run(run, 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const fld_file_data_t phi = read_fld_sample(run + "/out/phi_piston0.fld");
  const int files = field_files(run);
  ASSERT_GE(files, 5);
  for (int k = 1; k < files; ++k) {
    const fld_file_data_t d = fld_sample(run, "out/field0.fld", k);
    ASSERT_EQ(d.v.size(), phi.p.size());
    EXPECT_LT(wall_slip(d, phi), 1e-10) << d.time;
  }
}

// At time order 2 the piston's flow converges at order 2: against a run at dt / 8 the error
// at t = 0.04 falls by 4 or more when dt halves (a wall velocity one step late gives 2).
TEST(AlePiston, SecondOrderInTimeAtTimeOrderTwo) {
  const scratch_dir dir("ale_piston_order");
  auto final_sample = [&](double dt) {
    const std::string run = piston_copy(
        dir.path() / ("dt" + std::to_string(static_cast<int>(std::lround(1e6 * dt)))),
        R"({"time": {"end_time": 0.04, "timestep": )" + std::to_string(dt) +
            R"(}, "fluid": {"output_value": 100000}})");
    const run_result r = piston_run(run, 2);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return fld_sample(run, "out/field0.fld", field_files(run) - 1);
  };
  const fld_file_data_t coarse = final_sample(0.005);
  const fld_file_data_t fine = final_sample(0.0025);
  const fld_file_data_t ref = final_sample(0.000625);
  ASSERT_NEAR(coarse.time, 0.04, 1e-12);
  ASSERT_NEAR(fine.time, 0.04, 1e-12);
  ASSERT_NEAR(ref.time, 0.04, 1e-12);
  const auto [v1, p1] = flow_difference(coarse, ref);
  const auto [v2, p2] = flow_difference(fine, ref);
  // The flow is a plug: the velocity is the wall's, exact up to the solvers' tolerance, and
  // the pressure (the wall's acceleration) carries the time discretisation's error.
  EXPECT_LT(std::max(v1, v2), 1e-8);
  EXPECT_GE(p1 / p2, 4.0) << p1 << " " << p2;
}

// An amplitude that folds the mesh over (phi = 1 - y moved by 20 sin(2 pi t): dy'/dy < 0 once
// 20 sin(2 pi t) > 1) stops the run at the first inverted step, naming it, on every rank
// alike, before any solver sees the mesh.
TEST(AlePiston, InvertedMeshStopsTheRunNamingStepAndTime) {
  const scratch_dir dir("ale_piston_inverted");
  for (const int ranks : {1, 3}) {
    SCOPED_TRACE(ranks);
    const std::string run = piston_copy(
        dir.path() / ("n" + std::to_string(ranks)),
        R"({"fluid": {"ale": {"bodies": [{"name": "piston", "zone_indices": [3],
            "oscillation": {"amplitude": [0.0, 20.0, 0.0], "frequency": [0.0, 1.0, 0.0]},
            "stiff_geom": {"type": "cheap_dist", "gain": 0.0, "decay_profile": "gaussian",
                           "stiff_dist": 0.5}}]}}})");
    const run_result r = piston_run(run, ranks);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("ALE Aborted: Negative Jacobian found ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(") at step 2, t = 1.000000000000000E-02"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Negative Jacobian detected ("), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("diverged"), std::string::npos);
    EXPECT_EQ(count(r.out, "Step ="), 2);
  }
}
