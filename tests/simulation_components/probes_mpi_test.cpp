// Probes across ranks: points collected on rank 0 end on the ranks that own them, the file
// on rank 0 holds them all with their values, and every failure stops every rank alike.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "probes_csv.hpp"
#include "simcomp_case.hpp"
#include "simulation_components/probes.hpp"
#include "support/fatal.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;

namespace {

double u_of(double x, double y, double z) { return 2.0 * x - y + 0.5 * z; }
double v_of(double x, double y, double z) { return x * z + y; }

struct ProbesMpi : ::testing::Test {
  // 4 x 2 x 1 elements: every rank of four holds two.
  test::simcomp_case box{4, 2, 1, 3};
  test::no_defaults_guard nd{false};
  std::unique_ptr<test::scratch_dir> own;  // rank 0's, shared by name with the others
  std::string dir;
  probes_t probes;

  void SetUp() override {
    if (pe_rank == 0) own = std::make_unique<test::scratch_dir>("probes_mpi");
    std::string d = own ? own->path().string() : std::string();
    int32_t n = static_cast<int32_t>(d.size());
    MPI_Bcast(&n, 1, MPI_INT32_T, 0, vork_comm);
    d.resize(static_cast<std::size_t>(n));
    MPI_Bcast(d.data(), n, MPI_CHAR, 0, vork_comm);
    dir = d + "/";
    box.c.output_directory = dir;
    box.set(box.field("u"), u_of);
    box.set(box.field("v"), v_of);
  }
  void TearDown() override {
    probes.free();
    MPI_Barrier(vork_comm);  // rank 0 removes the folder last
  }
  void make(const std::string& points) {
    json_file o = json_file::parse(R"({"fields": ["u", "v"], "output_file": "probes.csv", )" +
                                   points + "}");
    probes.init(o, box.c);
    probes.start_output();
  }
};

}  // namespace

TEST_F(ProbesMpi, PointsEndOnTheirOwnersAndTheFileHoldsThemAll) {
  if (pe_rank == 0) std::ofstream(dir + "pts.csv") << "0.25,0.25,0.5\n3.75,1.75,0.5\n";
  MPI_Barrier(vork_comm);
  // A top-level file is counted on every rank, kept on rank 0 only.
  json_file o = json_file::parse(R"({"points_file": ")" + dir + R"(pts.csv"})");
  probes.collect_points(o, box.c.fluid->dofmap);
  EXPECT_EQ(probes.total_points, 2);
  EXPECT_EQ(probes.local_points, pe_rank == 0 ? 2 : 0);

  make(R"("points_file": ")" + dir + R"(pts.csv", "points": [{"type": "line",
      "start": [0.1, 0.1, 0.1], "end": [3.9, 1.9, 0.9], "amount": 9}])");
  EXPECT_EQ(probes.total_points, 11);
  int32_t held = probes.local_points;
  MPI_Allreduce(MPI_IN_PLACE, &held, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  EXPECT_EQ(held, 11);
  // Every point held lies in one of this rank's (axis-aligned) elements.
  const dofmap_t& d = box.c.fluid->dofmap;
  const int32_t per_element = 27, nelv = d.size() / per_element;
  for (int32_t j = 0; j < probes.local_points; ++j) {
    bool inside = false;
    for (int32_t e = 0; e < nelv && !inside; ++e) {
      const int32_t a = e * per_element, b = a + per_element - 1;  // opposite corners
      inside = probes.xyz[3 * j] >= d.x[a] - 1e-12 && probes.xyz[3 * j] <= d.x[b] + 1e-12 &&
               probes.xyz[3 * j + 1] >= d.y[a] - 1e-12 && probes.xyz[3 * j + 1] <= d.y[b] + 1e-12 &&
               probes.xyz[3 * j + 2] >= d.z[a] - 1e-12 && probes.xyz[3 * j + 2] <= d.z[b] + 1e-12;
    }
    EXPECT_TRUE(inside) << j;
  }
  for (int32_t s = 1; s <= 2; ++s) {
    box.set(box.field("u"), [s](double x, double y, double z) { return s * u_of(x, y, z); });
    time_state_t ts;
    ts.tstep = s;
    ts.t = 0.25 * s;
    probes.compute(ts);
  }
  if (pe_rank == 0) {
    const test::probes_table t = test::read_probes_csv(dir + "probes.csv");
    ASSERT_EQ(t.coords.size(), 11u);
    ASSERT_EQ(t.blocks.size(), 2u);
    int32_t offset = 0;
    for (int32_t r = 0; r < pe_size; ++r) {
      EXPECT_EQ(probes.rank_offsets[r], offset) << r;
      offset += probes.rank_counts[r];
    }
    EXPECT_EQ(offset, 11);
    for (std::size_t k = 0; k < 2; ++k) {
      for (std::size_t j = 0; j < 11; ++j) {
        const auto& c = t.coords[j];
        EXPECT_EQ(t.blocks[k][j][0], 0.25 * (k + 1.0));
        EXPECT_NEAR(t.blocks[k][j][1], (k + 1.0) * u_of(c[0], c[1], c[2]), 1e-12) << j;
        EXPECT_NEAR(t.blocks[k][j][2], v_of(c[0], c[1], c[2]), 1e-12) << j;
      }
    }
  }
}

TEST_F(ProbesMpi, ZeroPointsOnMostRanksStillWrites) {
  // All points in the first element: the other ranks take part with nothing.
  make(R"("points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5, 0.25, 0.75, 0.0]}])");
  time_state_t ts;
  probes.compute(ts);
  if (pe_rank == 0) {
    const test::probes_table t = test::read_probes_csv(dir + "probes.csv");
    ASSERT_EQ(t.blocks.size(), 1u);
    EXPECT_NEAR(t.blocks[0][1][1], u_of(t.coords[1][0], t.coords[1][1], t.coords[1][2]), 1e-12);
  }
}

// A points file that is not one point per line stops every rank with the file, the line and
// what is wrong; rank 0 alone reads it.
TEST_F(ProbesMpi, PointsFileFaultsNameTheLineOnEveryRank) {
  struct row {
    const char* text;
    const char* fault;
  };
  const std::vector<row> rows = {
      {"x,y,z\n0.25,0.25,0.5\n", "line 1 must hold 3 numbers: it 'x' is not a number"},
      {"0.25,0.25,0.5\n0.5,0.5,0.5\n\n", "line 3 must hold 3 numbers: it is empty"},
      {"0.25,0.25,0.5\nnan,0.5,0.5\n", "line 2 must hold 3 numbers: it 'nan' is not a finite number"},
      {"0.25,0.25,0.5,1.0\n", "line 1 must hold 3 numbers: it holds 4 values"},
      {"0.25,0.25\n", "line 1 must hold 3 numbers: it holds 2 values"},
      {"0.25,,0.5\n", "line 1 must hold 3 numbers: it '' is not a number"},
      {"0.25,0.25,0.5\n0.5 0.5 inf\n", "line 2 must hold 3 numbers: it 'inf' is not a finite number"},
  };
  const std::string file = dir + "bad.csv";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    if (pe_rank == 0) std::ofstream(file) << r.text;
    MPI_Barrier(vork_comm);
    for (const std::string& key : {std::string(R"("points_file": ")") + file + "\"",
                                   R"("points": [{"type": "file", "file_name": ")" + file +
                                       "\"}]"}) {
      test::stdio_capture quiet;
      EXPECT_FATAL(make(key), "Points file " + file + " " + r.fault);
      quiet.finish();
      probes.free();
    }
    MPI_Barrier(vork_comm);
  }
  // Blanks separate values as commas do; a folder is no file.
  if (pe_rank == 0) std::ofstream(file) << "0.25 0.25 0.5\n3.75, 1.75 ,0.5\n";
  MPI_Barrier(vork_comm);
  {
    test::stdio_capture quiet;
    make(R"("points_file": ")" + file + "\"");
    quiet.finish();
    EXPECT_EQ(probes.total_points, 2);
    probes.free();
  }
  if (pe_rank == 0) std::filesystem::create_directory(dir + "dir.csv");
  MPI_Barrier(vork_comm);
  test::stdio_capture quiet;
  EXPECT_FATAL(make(R"("points_file": ")" + dir + "dir.csv\""),
               "Error while opening " + dir + "dir.csv: it is a directory");
  quiet.finish();
}

TEST_F(ProbesMpi, FailuresStopEveryRank) {
  // Each rank detects the fault itself: no rank goes on to a collective the others never reach.
  struct row {
    const char* points;
    const char* message;
  };
  const std::vector<row> rows = {
      {R"("points": [{"type": "circle", "center": [0.5, 0.5, 0.5], "normal": [0.0, 0.0, 1.0],
          "radius": 0.25, "amount": 4, "axis": "X"}])",
       R"(Invalid axis. Parameter axis is "X", but must be "x", "y" or "z")"},
      {R"("points": [{"type": "line", "start": [0.5, 0.5], "end": [1.0, 0.5, 0.5], "amount": 2}])",
       "Invalid start or end coordinates. Parameter start is [0.5,0.5], but must be 3 numbers "
       "(x, y, z)"},
      {R"("points": [{"type": "points", "coordinates": [0.5]}])",
       "Invalid number of coordinates. Parameter coordinates is [0.5], but must be a list of "
       "points, 3 numbers (x, y, z) each"},
      {R"("points": [{"type": "file", "file_name": "none.fld"}])",
       "Invalid data. Expected csv_file_t."},
      {"MISSING", nullptr},
      {R"("points": [{"type": "point_zone", "name": "absent"}])",
       "Point zone absent could not be found in the registry. Parameter name is \"absent\", "
       "but must be the name of a point zone (case.point_zones defines none)"},
      // One of four probes lies beyond the box: the search keeps three.
      {R"("points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5, 3.5, 1.5, 0.5,
          9.0, 0.5, 0.5, 2.0, 1.0, 0.5]}])",
       "probes: 1 of 4 points are outside the mesh: (9, 0.5, 0.5), point 3 of "
       "points[0].coordinates; give points inside the mesh"},
  };
  const std::string missing = dir + "none.csv";
  for (const auto& r : rows) {
    const bool m = std::string(r.points) == "MISSING";
    const std::string points =
        m ? R"("points": [{"type": "file", "file_name": ")" + missing + "\"}]" : r.points;
    const std::string message = m ? "File does not exist: " + missing : r.message;
    SCOPED_TRACE(message);
    test::stdio_capture quiet;
    EXPECT_FATAL(make(points), message);
    quiet.finish();
    probes.free();
    MPI_Barrier(vork_comm);
  }
}

// Points outside the mesh are named, the first three in collection order, each with its
// coordinates and the set that gave it (a file by its line), then how many more.
TEST_F(ProbesMpi, PointsOutsideTheMeshAreNamedWithTheirSets) {
  const std::string file = dir + "out.csv";
  if (pe_rank == 0) std::ofstream(file) << "0.5,0.5,0.5\n5.0,0.5,0.5\n";
  MPI_Barrier(vork_comm);
  // The box is [0, 4] x [0, 2] x [0, 1]: of the line's points 3.5 and 4 are inside, 4.5, 5
  // and 5.5 not.
  const std::string sets = R"("points_file": ")" + file + R"(", "points": [
      {"type": "points", "coordinates": [0.5, 0.5, 0.5, 0.5, 0.5, -1.0]},
      {"type": "line", "start": [3.5, 0.5, 0.5], "end": [5.5, 0.5, 0.5], "amount": 5},
      {"type": "file", "file_name": ")" + file + R"("}])";
  test::stdio_capture quiet;
  EXPECT_FATAL(make(sets),
               "probes: 6 of 11 points are outside the mesh: (5, 0.5, 0.5), line 2 of " + file +
                   " (points_file); (0.5, 0.5, -1), point 2 of points[0].coordinates; (4.5, "
                   "0.5, 0.5), point 3 of points[1]; and 3 more; give points inside the mesh");
  quiet.finish();
  probes.free();
  MPI_Barrier(vork_comm);
  // A file's points are named by their lines when they are the first.
  test::stdio_capture quiet2;
  EXPECT_FATAL(make(R"("points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5]},
                    {"type": "file", "file_name": ")" + file + "\"}]"),
               "probes: 1 of 3 points are outside the mesh: (5, 0.5, 0.5), line 2 of " + file +
                   " (points[1].file_name); give points inside the mesh");
  quiet2.finish();
}
