// The program with a particle tracker: `vork case.json` on the periodic Taylor-Green box with
// a frozen uniform flow moves tracers by exactly U t (wrapped into the box) on one and four
// ranks, and a bad tracker entry stops every rank with the same message instead of leaving
// one waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "simulation_components/driver_case.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;

namespace {

// The shipped example's periodic mesh, 4 x 4 x 3 elements on [0, 2 pi]^2 x [0, 1].
void copy_tg_mesh(const test::scratch_dir& dir) {
  // Checked before use because building a std::string from a null pointer is undefined.
  const char* src = std::getenv("VORK_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  std::filesystem::copy_file(std::string(src) + "/examples/taylor_green/taylor_green.vmsh",
                             dir / "tg.vmsh", std::filesystem::copy_options::overwrite_existing);
}

constexpr double two_pi = 2.0 * 3.14159265358979323846;
// Must equal the uniform initial condition in tg_case: the expected positions are computed from
// this array, while the program takes its velocity from the JSON.
constexpr double U[3] = {1.0, 0.5, 0.0};
constexpr double box[3] = {two_pi, two_pi, 1.0};

// Twenty seeds spread over the box, some close to its upper x and y sides so that they wrap.
std::vector<double> seeds() {
  std::vector<double> c;
  for (int i = 0; i < 20; ++i) {
    // A run of 12 steps of 0.01 moves a seed by 0.12 in x and 0.06 in y. Odd i start 0.02 i + 0.01
    // below the upper x side, so i = 1, 3 and 5 (0.03, 0.07, 0.11) cross it. In y the seeds i = 0
    // and 3 start 0.005 and 0.05 below the side and cross too. The z values run from 0.02 to 0.875
    // and stay put, as U has no z component.
    c.push_back(i % 2 == 0 ? 0.31 * i + 0.05 : two_pi - 0.02 * i - 0.01);
    c.push_back(i % 3 == 0 ? two_pi - 0.015 * i - 0.005 : 0.29 * i + 0.07);
    c.push_back(0.045 * i + 0.02);
  }
  return c;
}

json_file tg_case(const json_file& lpt, int time_order, double end_time) {
  json_file doc = json_file::parse(R"({"case": {
    "mesh_file": "tg.vmsh", "output_checkpoints": false, "output_at_end": false,
    "output_directory": "",
    "time": {"start_time": 0.0, "timestep": 0.01},
    "numerics": {"polynomial_order": 3, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 100.0, "freeze": true,
              "initial_condition": {"type": "uniform", "value": [1.0, 0.5, 0.0]},
              "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-10, "max_iterations": 800},
              "pressure_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-10, "max_iterations": 800},
              "output_control": "never"}}})");
  doc["case"]["numerics"]["time_order"] = time_order;
  doc["case"]["time"]["end_time"] = end_time;
  // The tracker is the only component and so has index 0, which the expected messages rely on when
  // they quote case.simulation_components[0].
  doc["case"]["simulation_components"] = json_file::array({lpt});
  return doc;
}

// Snapshot rows (tstep, t, id, x, y, z, u, v, w) of a CSV file after its header.
std::vector<std::vector<double>> rows(const std::string& path, std::string& header) {
  std::ifstream in(path);
  std::vector<std::vector<double>> out;
  // Takes the header off first, since std::stod below would throw on its column names. A file that
  // cannot be opened gives no rows rather than an error, so callers have to check the row count.
  std::getline(in, header);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<double> r;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) r.push_back(std::stod(cell));
    out.push_back(r);
  }
  return out;
}

double wrap(double x, double len) {
  double w = std::fmod(x, len);
  // std::fmod keeps the sign of x, so a negative remainder is moved up by one length: x = -0.25
  // with len = 1 gives 0.75.
  return w < 0.0 ? w + len : w;
}

}  // namespace

TEST(LptDriver, TracersInUniformFlowOnOneAndFourRanks) {
  const test::scratch_dir dir("lpt_driver");
  copy_tg_mesh(dir);
  json_file lpt = json_file::parse(R"({"type": "lagrangian_particles", "inertia": false})");
  lpt["coordinates"] = seeds();
  const std::vector<double> c0 = seeds();
  // The end time is 0.01 * 12 = 0.12. In a constant velocity the exact path is a straight line,
  // which time orders 1 and 3 both have to follow to round-off, so one tolerance serves both.
  const int steps = 12;
  for (int order : {1, 3}) {
    std::map<int, std::vector<std::vector<double>>> by_ranks;
    for (int ranks : {1, 4}) {
      SCOPED_TRACE("time_order " + std::to_string(order) + ", ranks " + std::to_string(ranks));
      const test::run_result r =
          test::run_vork(dir, "tg", ranks, tg_case(lpt, order, 0.01 * steps));
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      if (ranks == 1) {
        for (const char* line :
             {"Lagrangian particle tracking", "Global seeded particles: 20",
              "Seeds outside the mesh: 0", "Periodic wrap directions: 3",
              "Particles lost since the last output: 0 (left through an outflow: 0, crossed a "
              "wall in one step: 0, not found: 0), in total: 0",
              "Normal end."})
          EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
      }
      std::string header;
      // Read before the next pass of the loop, which runs in the same directory and looks for its
      // result under the same file name.
      std::vector<std::vector<double>> t = rows(dir / "lpt_0.csv", header);
      EXPECT_EQ(header, "tstep,time,particle_id,x,y,z,u,v,w");
      ASSERT_EQ(t.size(), 20u * (steps + 1));  // the set-up snapshot, then one per step
      for (std::size_t s = 0; s <= steps; ++s) {
        for (std::size_t k = 0; k < 20; ++k) {
          // Snapshots follow each other in blocks of 20 rows, so step s starts at row 20 s. Within
          // a block no order is assumed: the particle is identified by its id column.
          const std::vector<double>& row = t[20 * s + k];
          ASSERT_EQ(row.size(), 9u);
          EXPECT_EQ(row[0], static_cast<double>(s));
          const int id = static_cast<int>(row[2]);
          // Fatal checks, because the id is used as an index into c0 just below; ids count from 1,
          // seeds from 0.
          ASSERT_GE(id, 1);
          ASSERT_LE(id, 20);
          for (int d = 0; d < 3; ++d) {
            // Id 2 is seed i = 1 with x = 2 pi - 0.03. At step 12 the time is 0.12, so the
            // unwrapped x is 2 pi + 0.09 and the expected value is 0.09.
            const double want = wrap(c0[3 * (id - 1) + d] + U[d] * row[1], box[d]);
            double got = row[3 + d];
            // Next to a periodic side, round-off can put the two values at opposite ends of the
            // box. With got = 1e-14 and want just below 2 pi the gap exceeds half the box, so got
            // is shifted up by 2 pi and the remaining difference is tiny.
            if (std::fabs(got - want) > 0.5 * box[d]) got += got < want ? box[d] : -box[d];
            EXPECT_NEAR(got, want, 1e-12) << "step " << s << " id " << id << " dim " << d;
          }
        }
      }
      EXPECT_NEAR(t.back()[1], 0.01 * steps, 1e-14);
      // Rows by step and id, for the comparison of rank counts.
      std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) {
        return a[0] != b[0] ? a[0] < b[0] : a[2] < b[2];
      });
      by_ranks[ranks] = t;
    }
    const auto& one = by_ranks[1];
    // Both tables are sorted by now, so equal indices mean the same step and particle. This is
    // also where the velocity columns are compared; the loop above looks only at time, id and
    // position.
    const auto& four = by_ranks[4];
    ASSERT_EQ(one.size(), four.size());
    for (std::size_t i = 0; i < one.size(); ++i)
      for (int j = 0; j < 9; ++j) EXPECT_NEAR(one[i][j], four[i][j], 1e-12) << i << " " << j;
  }
}

// Each bad entry stops both ranks with the same text; a rank left waiting would time out.
TEST(LptDriver, BadEntriesStopEveryRank) {
  const test::scratch_dir dir("lpt_driver_bad");
  copy_tg_mesh(dir);
  std::ofstream(dir / "bad.csv") << "0.1,0.2,0.3\n0.4,0.5\n";
  // The content is a well-formed point, so the refusal can only come from the file extension.
  std::ofstream(dir / "pts.fld") << "0.1,0.2,0.3\n";
  std::ofstream(dir / "nan.csv") << "0.1,0.2,0.3\nnan,0.5,0.6\n";
  // The restart row's checkpoint is one of this case, from a run without the tracker: a
  // missing or unusable one stops the set-up before the tracker.
  {
    json_file before = tg_case(json_file::object(), 3, 0.01);
    // tg_case always puts one entry into the list, here an empty object, so the list is replaced
    // to run without a tracker.
    before["case"]["simulation_components"] = json_file::array();
    // merge_patch overrides output_checkpoints and adds the checkpoint settings while leaving the
    // mesh, time and fluid entries as tg_case set them. The run is a single step of 0.01.
    before["case"].merge_patch(json_file::parse(R"({"output_checkpoints": true,
        "checkpoint_control": "tsteps", "checkpoint_value": 1, "checkpoint_filename": "old"})"));
    const test::run_result r = test::run_vork(dir, "before", 2, before);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Fails here if the file has another name; otherwise the restart row would stop for a
    // different reason than the one it tests.
    ASSERT_TRUE(std::filesystem::exists(dir / "old00000.chkp"));
  }
  struct row {
    // The tracker entry as JSON text, without its type, which the loop adds. The keys "walls" and
    // "restart" are shorthand that the loop moves elsewhere in the case.
    const char* extra;
    const char* message;
  };
  // Some rows also depend on the order of the program's checks. The row with migration_strategy
  // "none" and a wall has the same diameter, density and time step as the last row, so it would
  // break the drag limit as well; its message appears only if the strategy is checked first. The
  // limit in the last row is 6/11 * 5.555556e-03 = 3.030303e-03, well below dt = 0.01.
  const std::vector<row> cases = {
      {R"({"inertia": false, "coordinates": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7]})",
       "lpt coordinates must contain 3 values per particle"},
      {R"({"inertia": true, "coordinates": [0.1, 0.2, 0.3], "velocities": [0.0, 0.0],
           "diameters": [1e-3], "densities": [1000.0]})",
       "lpt velocities must contain 3 values per particle"},
      {R"({"inertia": true, "coordinates": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6],
           "velocities": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0], "diameters": [1e-3, 1e-3, 1e-3],
           "densities": [1000.0, 1000.0]})",
       "lpt coordinates, velocities, diameters and densities must describe the same number "
       "of particles"},
      {R"({"inertia": false})", "lpt requires either coordinates or points_file"},
      {R"({"inertia": false, "points_file": "pts.fld"})", "lpt points_file must be a csv file"},
      {R"({"inertia": false, "points_file": "missing.csv"})", "File does not exist: missing.csv"},
      {R"({"inertia": false, "points_file": "bad.csv"})",
       "lpt points_file bad.csv line 2 must hold 3 numbers"},
      {R"({"inertia": false, "points_file": "nan.csv"})",
       "lpt points_file nan.csv line 2 must hold 3 numbers"},
      {R"({"inertia": true, "coordinates": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6],
           "velocities": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0], "diameters": [1e-3, 0.0],
           "densities": [1000.0, 1000.0]})",
       "lpt particle 2 needs a positive diameter and a positive density: Parameter "
       "case.simulation_components[0].diameters is [0.001,0.0], but must be positive numbers, "
       "one per particle"},
      {R"({"inertia": true, "coordinates": [0.1, 0.2, 0.3],
           "velocities": [0.0, 0.0, 0.0], "diameters": [1e-3], "densities": [-1.0]})",
       "lpt particle 1 needs a positive diameter and a positive density: Parameter "
       "case.simulation_components[0].densities is [-1.0], but must be positive numbers, one "
       "per particle"},
      {R"({"inertia": false, "coordinates": [0.1, 0.2, 0.3], "migration_strategy": "None"})",
       "lpt migration_strategy must be 'owner' or 'none'. Parameter "
       "case.simulation_components[0].migration_strategy is \"None\", but must be \"owner\" "
       "or \"none\""},
      {R"({"inertia": false, "coordinates": [0.1, 0.2, 0.3], "migration_strategy": " owner"})",
       "lpt migration_strategy must be 'owner' or 'none'. Parameter "
       "case.simulation_components[0].migration_strategy is \" owner\", but must be \"owner\" "
       "or \"none\""},
      {R"({"inertia": false, "coordinates": [0.1, 0.2, 0.3], "snapshots_per_file": 0})",
       "lpt snapshots_per_file must be a positive integer or 'all': Parameter "
       "case.simulation_components[0].snapshots_per_file is 0, but must be a positive "
       "integer or \"all\""},
      {R"({"inertia": false, "coordinates": [0.1, 0.2, 0.3], "snapshots_per_file": -1})",
       "lpt snapshots_per_file must be a positive integer or 'all': Parameter "
       "case.simulation_components[0].snapshots_per_file is -1, but must be a positive "
       "integer or \"all\""},
      {R"({"inertia": false, "coordinates": [0.1, 0.2, 0.3], "snapshots_per_file": "ALL"})",
       "lpt snapshots_per_file must be a positive integer or 'all': Parameter "
       "case.simulation_components[0].snapshots_per_file is \"ALL\", but must be a positive "
       "integer or \"all\""},
      {R"({"inertia": false, "coordinates": [0.1, 0.2, 0.3], "snapshots_per_file": 2.0})",
       "lpt snapshots_per_file must be a positive integer or 'all': Parameter "
       "case.simulation_components[0].snapshots_per_file is 2.0, but must be a positive "
       "integer or \"all\""},
      {R"({"inertia": false, "coordinates": [0.1, 0.2, 0.3], "restart": "old00000.chkp"})",
       "lpt does not support restarted runs: particles are not part of checkpoints"},
      {R"({"inertia": false, "coordinates": [0.1, 0.2, 0.3], "walls": [1]})",
       "lpt wall_zone_indices requires inertia = true"},
      {R"({"inertia": true, "coordinates": [0.1, 0.2, 0.3], "velocities": [0.0, 0.0, 0.0],
           "diameters": [1e-3], "densities": [1000.0], "migration_strategy": "none",
           "walls": [1]})",
       "lpt migration_strategy = none is not compatible with elastic wall collisions"},
      // tau_p = 1000 (1e-3)^2 / (18 mu) with mu = 1 / Re = 0.01: dt = 0.01 is 1.8 tau_p.
      {R"({"inertia": true, "coordinates": [0.1, 0.2, 0.3], "velocities": [0.0, 0.0, 0.0],
           "diameters": [1e-3], "densities": [1000.0]})",
       "lpt time step dt = 1.000000e-02 is beyond the stability limit of the particle drag: at "
       "time order 3 Stokes drag is stable only for dt / tau_p below 6/11 = 0.545455, and the "
       "smallest Stokes response time of the particles is tau_p = 5.555556e-03 (dt / tau_p = "
       "1.8); take dt below 3.030303e-03"},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    json_file lpt = json_file::parse(cases[k].extra);
    lpt["type"] = "lagrangian_particles";
    json_file doc = tg_case(lpt, 3, 0.01);
    // "walls" stands for the fluid's wall zone list.
    if (lpt.contains("walls")) {
      doc["case"]["fluid"]["wall_zone_indices"] = lpt["walls"];
      // The erase works on doc because tg_case has already copied the entry into it; lpt keeps its
      // own "walls" key, so the test and the assignment above still read it.
      doc["case"]["simulation_components"][0].erase("walls");
    }
    // "restart" stands for the case's restart file.
    if (lpt.contains("restart")) {
      doc["case"]["restart_file"] = lpt["restart"];
      doc["case"]["simulation_components"][0].erase("restart");
    }
    const test::run_result r = test::run_vork(dir, "bad" + std::to_string(k), 2, doc);
    EXPECT_NE(r.status, 0) << cases[k].message;
    // Status 124 stands for a timeout here. It is nonzero and would pass the check above, so a
    // hanging rank needs a check of its own.
    EXPECT_NE(r.status, 124) << "timed out: a rank was left waiting: " << cases[k].message;
    // The markers on both sides pin the whole message: text added before or after it would fail
    // the search, as would a shortened one.
    EXPECT_NE(r.err.find(std::string(" *** ERROR: ") + cases[k].message + " ***"),
              std::string::npos)
        << cases[k].message << "\n" << r.out << r.err;
  }
}

// Settings that pass: a points file of 4 lines gives 4 tracers, "owner" with trailing blanks
// is "owner", 5 snapshots per file open a second file after the fifth; an empty wall list
// needs no inertia.
TEST(LptDriver, PointsFileAndAcceptedSettings) {
  const test::scratch_dir dir("lpt_driver_ok");
  copy_tg_mesh(dir);
  // One x,y,z point per line and no header; 6.0 is still inside the box, whose side is about
  // 6.283.
  std::ofstream(dir / "pts.csv") << "0.5,0.5,0.5\n1.5,2.5,0.5\n3.0,3.0,0.25\n6.0,6.0,0.75\n";
  json_file lpt = json_file::parse(R"({"type": "lagrangian_particles", "inertia": false,
      "points_file": "pts.csv", "migration_strategy": "owner  ", "snapshots_per_file": 5,
      "output_filename": "tracers"})");
  // An end time of 0.06 makes 6 steps, hence 7 snapshots with the set-up one. At 5 per file they
  // split into 5 and 2, each with 4 rows.
  json_file doc = tg_case(lpt, 3, 0.06);
  doc["case"]["fluid"]["wall_zone_indices"] = json_file::array();
  const test::run_result r = test::run_vork(dir, "ok", 2, doc);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Global seeded particles: 4"), std::string::npos) << r.out;
  std::string header;
  EXPECT_EQ(rows(dir / "tracers_0.csv", header).size(), 4u * 5);  // set-up and steps 1 .. 4
  EXPECT_EQ(rows(dir / "tracers_1.csv", header).size(), 4u * 2);  // steps 5 and 6
  // The second call to rows has overwritten header, so this shows that the follow-on file starts
  // with the column names too.
  EXPECT_EQ(header, "tstep,time,particle_id,x,y,z,u,v,w");
}
