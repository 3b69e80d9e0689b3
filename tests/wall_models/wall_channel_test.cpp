// A channel, periodic in x and z, with wall-modelled walls at y = 0 and y = 2, run through the
// driver for 10 steps on 1 and 2 ranks: finite, nonzero wall stress that slows the flow, and
// the same fields on both rank counts; with the stratified laws over a scalar temperature, one
// diagnostics section per step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "support/mpi_types_once.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;
namespace fs = std::filesystem;

namespace {

const char* channel_case = R"({"case": {
  "mesh_file": "channel.vmsh",
  "output_directory": "out",
  "output_precision": "double",
  "output_checkpoints": false,
  "output_boundary": true,
  "time": {"start_time": 0.0, "end_time": 0.01, "timestep": 0.001},
  "numerics": {"time_order": 2, "polynomial_order": 3, "dealias": false},
  "fluid": {
    "scheme": "pnpn", "Re": 1000.0,
    "initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]},
    "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                        "absolute_tolerance": 1e-12, "max_iterations": 800},
    "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                        "absolute_tolerance": 1e-12, "max_iterations": 800},
    "boundary_conditions": [
      {"type": "wall_model", "zone_indices": [3, 4], "model": "spalding", "h_index": 1,
       "kappa": 0.41, "B": 5.2}],
    "output_control": "never"},
  "simulation_components": [
    {"type": "field_writer", "fields": ["tau"], "output_filename": "tau",
     "output_precision": "double", "output_control": "tsteps", "output_value": 10}]
}})";

// Per global element: the values of every field the file holds.
// The last file of the series `dir`/`prefix`0.fNNNNN.
std::map<int32_t, std::vector<double>> by_element(const fs::path& dir, const std::string& prefix) {
  int32_t last = -1;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(prefix + "0.f", 0) == 0) last = std::max(last, std::stoi(n.substr(prefix.size() + 3)));
  }
  if (last < 0) return {};
  test::ensure_mpi_types();
  fld_file_data_t d;
  file_t f;
  f.init((dir / (prefix + "0.fld")).string());
  f.set_counter(last);
  f.read(d);
  std::map<int32_t, std::vector<double>> out;
  const int32_t lxyz = d.lx * d.ly * d.lz;
  for (size_t e = 0; e < d.idx.size(); ++e) {
    std::vector<double>& v = out[d.idx[e]];
    std::vector<const vector_t*> fields = {&d.u, &d.v, &d.w, &d.p, &d.t};
    for (const vector_t& x : d.s) fields.push_back(&x);
    for (const vector_t* x : fields) {
      if (x->size() == 0) continue;
      v.insert(v.end(), x->x() + e * lxyz, x->x() + (e + 1) * lxyz);
    }
  }
  return out;
}

// The channel mesh in a fresh folder `dir`, the case `doc` run there on `ranks` ranks.
test::run_result run_channel(const fs::path& dir, const json_file& doc, int ranks) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  test::vmsh_box_write((dir / "box.vmsh").string(), 3, 2, 3);
  const std::string bin = std::string(VORK_BINARY_DIR);
  test::run_result r =
      test::run_command(bin + "/tarvek box.vmsh channel.vmsh \"(1,2),(5,6)\"", dir.string());
  if (r.status != 0) return r;
  std::ofstream(dir / "case.json") << doc.dump(2);
  return test::run_command(std::string(VORK_MPIEXEC) + " -n " + std::to_string(ranks) + " " +
                               bin + "/vork case.json",
                           dir.string());
}

}  // namespace

TEST(WallChannel, TenStepsFiniteStressSameOnOneAndTwoRanks) {
  std::map<int, std::map<int32_t, std::vector<double>>> flow, tau;
  for (const int ranks : {1, 2}) {
    const test::scratch_dir scratch("wall_channel_" + std::to_string(ranks));
    const fs::path& dir = scratch.path();
    const test::run_result r = run_channel(dir, json_file::parse(channel_case), ranks);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Model : Spalding"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "sampling_height0.f00000"));
    // The boundary-code file, in the output directory, marks the wall-modelled facets with 10.
    const std::map<int32_t, std::vector<double>> codes = by_element(dir / "out", "bdry");
    ASSERT_FALSE(codes.empty());
    int32_t tens = 0;
    for (const auto& [id, v] : codes)
      tens += static_cast<int32_t>(std::count(v.begin(), v.end(), 10.0));
    EXPECT_EQ(tens, 2 * 9 * 16);  // two walls of 3 x 3 facets of 4 x 4 points
    tau[ranks] = by_element(dir / "out", "tau");
    flow[ranks] = by_element(dir / "out", "field");
    ASSERT_FALSE(tau[ranks].empty()) << r.out;
    ASSERT_FALSE(flow[ranks].empty()) << r.out;
  }
  // The stress is finite everywhere and nonzero on the walls; the flow has slowed.
  double tau_max = 0.0, u_min = 2.0;
  for (const auto& [id, v] : tau[1]) {
    for (const double x : v) {
      ASSERT_TRUE(std::isfinite(x));
      tau_max = std::max(tau_max, x);
    }
  }
  EXPECT_GT(tau_max, 1e-4);
  for (const auto& [id, v] : flow[1]) {
    for (const double x : v) ASSERT_TRUE(std::isfinite(x));
    u_min = std::min(u_min, *std::min_element(v.begin(), v.begin() + 64));
  }
  EXPECT_LT(u_min, 1.0);
  for (auto* m : {&flow, &tau}) {
    ASSERT_EQ((*m)[1].size(), (*m)[2].size());
    for (const auto& [id, v1] : (*m)[1]) {
      const std::vector<double>& v2 = (*m)[2][id];
      ASSERT_EQ(v1.size(), v2.size());
      for (size_t i = 0; i < v1.size(); ++i) EXPECT_NEAR(v1[i], v2[i], 1e-8) << id << " " << i;
    }
  }
}

TEST(WallChannel, StratifiedWallsOverAWarmerFlowLogTheirSumsEveryStep) {
  for (const char* model : {"most", "richardson"}) {
    SCOPED_TRACE(model);
    json_file doc = json_file::parse(channel_case);
    json_file& wall = doc["case"]["fluid"]["boundary_conditions"][0];
    for (const char* key : {"kappa", "B"}) wall.erase(key);
    wall["model"] = model;
    wall["z0"] = 0.001;
    wall["type_of_temp_bc"] = "dirichlet";
    wall["scalar_field"] = "temperature";
    wall["bottom_bc_flux_or_temp"] = 299.0;
    wall["g"] = {0.0, -9.81, 0.0};
    doc["case"]["scalar"] = json_file::parse(R"({"name": "temperature", "Pe": 1000.0,
        "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                   "absolute_tolerance": 1e-12, "max_iterations": 800},
        "initial_condition": {"type": "uniform", "value": 300.0},
        "boundary_conditions": [{"type": "dirichlet", "value": 299.0, "zone_indices": [3, 4]}]})");
    const test::scratch_dir scratch(std::string("wall_channel_") + model);
    const fs::path& dir = scratch.path();
    const test::run_result r = run_channel(dir, doc, 1);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("Model : ") + (model == std::string("most") ? "MOST" : "Richardson")),
              std::string::npos);
    // One condition on both walls, one weak apply per step: one section per step.
    std::size_t sections = 0;
    for (std::size_t at = r.out.find("Wall model diagnostics"); at != std::string::npos;
         at = r.out.find("Wall model diagnostics", at + 1))
      ++sections;
    EXPECT_EQ(sections, 10u) << r.out;
    // The stable layer over the colder walls: finite, nonzero stress.
    double tau_max = 0.0;
    for (const auto& [id, v] : by_element(dir / "out", "tau"))
      for (const double x : v) {
        ASSERT_TRUE(std::isfinite(x));
        tau_max = std::max(tau_max, x);
      }
    EXPECT_GT(tau_max, 1e-4);
    EXPECT_EQ(r.out.find("Obukhov length did not converge"), std::string::npos);
  }
}
