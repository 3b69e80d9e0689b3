// The shipped flow past a cylinder, run briefly by the case driver on two ranks: what a user
// reads from it comes out as the case-file reference says. The force rows of the log and the
// probes file are read with the reference's own pandas recipes, the statistics file with a
// reader of the fld bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "support/doc_recipe.hpp"
#include "support/fld_reader.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

using vork::json_file;
using vork::test::run_command;
namespace fs = std::filesystem;

namespace {

const std::string example = std::string(VORK_EXAMPLES_DIR) + "/cylinder";
const std::string python = "/usr/bin/python3";

std::vector<std::string> lines_starting(const std::string& text, const std::string& tag) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(tag, 0) == 0) out.push_back(l.substr(tag.size()));
  return out;
}

std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// The table printed by the recipes: "F step time zone" and total, pressure, viscous of forcex
// ... torquez per force row; "P time point x y z u v p" per probe row.
const char* const kDriver = R"(
import sys
log, probes = sys.argv[1], sys.argv[2]
forces = read_forces(log)
what = ["forcex", "forcey", "forcez", "torquex", "torquey", "torquez"]
for (step, t, zone), row in forces.iterrows():
    vals = [row[(k, w)] for w in what for k in ("total", "pressure", "viscous")]
    print("F", step, repr(t), zone, *[repr(v) for v in vals])
df = read_probes(probes)
for r in df.itertuples(index=False):
    print("P", *[repr(float(v)) for v in (r.time, r.point, r.x, r.y, r.z, r.u, r.v, r.p)])
)";

}  // namespace

// About 30 steps of the case as shipped (order 5, variable step, the kick that starts the
// shedding), its end time brought forward and the statistics started inside the run.
TEST(CylinderExample, ForcesProbesAndStatisticsReadAsDocumented) {
  vork::test::scratch_dir dir("cylinder");
  json_file doc = json_file::parse(vork::test::read_file(example + "/case.json"));
  json_file& c = doc["case"];
  const double end = 0.13;
  c["time"]["end_time"] = end;
  c["output_checkpoints"] = false;
  json_file& comps = c["simulation_components"];
  int stats = -1, probes = -1, forces = -1;
  for (size_t i = 0; i < comps.size(); ++i) {
    const std::string type = comps[i]["type"].get<std::string>();
    if (type == "fluid_stats") stats = static_cast<int>(i);
    if (type == "probes") probes = static_cast<int>(i);
    if (type == "force_torque") forces = static_cast<int>(i);
  }
  ASSERT_GE(stats, 0);
  ASSERT_GE(probes, 0);
  ASSERT_GE(forces, 0);
  comps[static_cast<size_t>(stats)]["start_time"] = 0.05;
  std::ofstream(dir / "case.json") << doc.dump(2);
  fs::copy_file(example + "/cylinder.vmsh", dir / "cylinder.vmsh");

  const auto r = run_command(std::string(VORK_MPIEXEC) + " -n 2 " + VORK_BINARY_DIR +
                                 "/vork case.json > log.txt 2> err.txt",
                             dir.path().string());
  const std::string log = vork::test::read_file(dir / "log.txt");
  ASSERT_EQ(r.status, 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0)
                         << vork::test::read_file(dir / "err.txt");
  ASSERT_NE(log.find("Normal end."), std::string::npos);

  // The steps and their times, as the log announces them.
  std::map<int, double> step_time;
  const std::regex step_re(R"(Step =\s+(\d+) t =\s+(\S+))");
  for (std::sregex_iterator it(log.begin(), log.end(), step_re), e; it != e; ++it)
    step_time[std::stoi((*it)[1])] = std::stod((*it)[2]);
  ASSERT_GE(step_time.size(), 24u);
  ASSERT_LE(step_time.size(), 40u);
  const int last = step_time.rbegin()->first;
  const int every = comps[static_cast<size_t>(forces)]["compute_value"].get<int>();
  std::vector<int> sampled;
  for (int s = every; s <= last; s += every) sampled.push_back(s);
  ASSERT_GE(sampled.size(), 2u);
  const std::string head = "Force and torque on zone    3  cylinder";
  size_t blocks = 0;
  for (size_t p = log.find(head); p != std::string::npos; p = log.find(head, p + 1)) ++blocks;
  EXPECT_EQ(blocks, sampled.size());

  // The statistics: one plane file written at the end, averaged since the statistics' start.
  ASSERT_TRUE(fs::exists(dir / "out/fluid_stats00.nek5000"));
  ASSERT_FALSE(fs::exists(dir / "out/fluid_stats00.f00001"));
  const vork::test::fld_contents f = vork::test::read_fld(dir / "out/fluid_stats00.f00000");
  EXPECT_NEAR(f.time, step_time.at(last), 1e-6);
  EXPECT_EQ(f.lz, 1);
  EXPECT_EQ(f.nelv, 1472);
  ASSERT_TRUE(f.has_u && f.has_p && f.has_t);
  ASSERT_EQ(f.ns, 7);  // <uu>, <vv>, <ww>, <uv>, <uw>, <vw>, then <w>
  const int64_t n = f.nelv * f.points();
  ASSERT_EQ(static_cast<int64_t>(f.u.size()), 2 * n);
  ASSERT_EQ(static_cast<int64_t>(f.s[0].size()), n);
  double umax = 0.0, wmax = 0.0, var_min = 0.0;
  for (int64_t e = 0; e < f.nelv; ++e)
    for (int64_t i = 0; i < f.points(); ++i) {
      const int64_t at = e * f.points() + i;
      const double u = f.u[static_cast<size_t>(2 * e * f.points() + i)];
      umax = std::max(umax, std::abs(u));
      wmax = std::max(wmax, std::abs(f.s[6][static_cast<size_t>(at)]));
      var_min = std::min(var_min, f.s[0][static_cast<size_t>(at)] - u * u);
    }
  EXPECT_GT(umax, 1.0);
  EXPECT_LT(umax, 2.0);
  EXPECT_LT(wmax, 1e-6);
  EXPECT_GT(var_min, -1e-5);  // <uu> >= <u>^2: stored in single precision

  const std::string forces_py = vork::test::doc_recipe("docs/case-file.md", "force_torque"),
                    probes_py = vork::test::doc_recipe("docs/case-file.md", "probes");
  // Without the recipes (docs/case-file.md missing) there is nothing to read the files with.
  if (forces_py.empty() || probes_py.empty())
    GTEST_SKIP() << "docs/case-file.md holds no force_torque or probes recipe";
  std::ofstream(dir / "read.py") << forces_py << "\n" << probes_py << "\n" << kDriver;
  const auto py = run_command(python + " read.py log.txt out/probes.csv", dir.path().string());
  ASSERT_EQ(py.status, 0) << py.err;

  // One force row per sample, at its step and time; the force is pressure plus viscous part,
  // the drag of an impulsive start is large, the kick gives a lift, nothing pushes along z.
  const auto frows = lines_starting(py.out, "F ");
  ASSERT_EQ(frows.size(), sampled.size()) << py.out;
  for (size_t k = 0; k < frows.size(); ++k) {
    const std::vector<double> v = numbers(frows[k]);
    ASSERT_EQ(v.size(), 3u + 18u) << frows[k];
    SCOPED_TRACE(frows[k]);
    EXPECT_EQ(v[0], sampled[k]);
    EXPECT_NEAR(v[1], step_time.at(sampled[k]), 1e-9);
    EXPECT_EQ(v[2], 3);  // the cylinder's zone
    for (int q = 0; q < 6; ++q)
      EXPECT_NEAR(v[3 + 3 * q], v[4 + 3 * q] + v[5 + 3 * q], 1e-9 * (1 + std::abs(v[3 + 3 * q])));
    EXPECT_GT(v[3], 1.0);
    EXPECT_LT(v[3], 5.0);
    EXPECT_GT(std::abs(v[6]), 1e-3);
    EXPECT_LT(std::abs(v[9]), 1e-8);
  }

  // The probes: the points of the case, one block per sample at the force rows' times.
  std::vector<double> coords =
      comps[static_cast<size_t>(probes)]["points"][0]["coordinates"].get<std::vector<double>>();
  std::set<std::vector<double>> wanted;
  for (size_t j = 0; j + 2 < coords.size(); j += 3)
    wanted.insert({coords[j], coords[j + 1], coords[j + 2]});
  const auto prows = lines_starting(py.out, "P ");
  ASSERT_EQ(prows.size(), sampled.size() * wanted.size());
  std::set<std::vector<double>> seen;
  std::map<double, std::set<double>> points_at;  // time -> the points of its block
  for (const std::string& row : prows) {
    const std::vector<double> v = numbers(row);
    ASSERT_EQ(v.size(), 8u) << row;
    SCOPED_TRACE(row);
    points_at[v[0]].insert(v[1]);
    seen.insert({v[2], v[3], v[4]});
    for (int q = 5; q < 8; ++q) EXPECT_TRUE(std::isfinite(v[q]));
    if (v[2] == 10.0) EXPECT_NEAR(v[5], 1.0, 0.05);  // far downstream the flow is still uniform
  }
  ASSERT_EQ(points_at.size(), sampled.size());
  size_t k = 0;
  for (const auto& [t, pts] : points_at) {
    EXPECT_NEAR(t, step_time.at(sampled[k++]), 1e-12);
    EXPECT_EQ(pts.size(), wanted.size());
    EXPECT_EQ(*pts.rbegin(), static_cast<double>(wanted.size() - 1));
  }
  EXPECT_EQ(seen, wanted);

}
