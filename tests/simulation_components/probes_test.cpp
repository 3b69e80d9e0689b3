#include "simulation_components/probes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "probes_csv.hpp"
#include "simcomp_case.hpp"
#include "support/fatal.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;

namespace {

using point = std::array<double, 3>;

std::vector<point> points_of(const probes_t& p) {
  std::vector<point> r;
  for (int32_t j = 0; j < p.local_points; ++j)
    r.push_back({p.xyz[3 * j], p.xyz[3 * j + 1], p.xyz[3 * j + 2]});
  return r;
}

// The fields sampled in the table tests: distinct in every direction, so a swapped column,
// row or coordinate shows.
double u_of(double x, double y, double z) { return 1.0 + x + 2.0 * y + 3.0 * z; }
double p_of(double x, double y, double z) { return x * y - 4.0 * z; }

struct Probes : ::testing::Test {
  test::simcomp_case box{2, 1, 1, 3};
  test::no_defaults_guard nd{false};
  test::scratch_dir dir{"probes"};
  probes_t probes;

  void SetUp() override {
    box.c.output_directory = dir.path().string() + "/";
    box.set(box.field("u"), u_of);
    box.set(box.field("p"), p_of);
  }
  void TearDown() override {
    probes.free();
    vork_point_zone_registry.free();
  }
  // The component of `keys` (the entry without its braces), sampling u and p into probes.csv.
  void make(const std::string& keys) {
    json_file o = json_file::parse(R"({"fields": ["u", "p"], "output_file": "probes.csv", )" +
                                   keys + "}");
    probes.init(o, box.c);
    probes.start_output();  // as the executor does once every component is set up
  }
  // One compute at step `tstep` and time `t`.
  void step(int32_t tstep, double t) {
    time_state_t ts;
    ts.tstep = tstep;
    ts.t = t;
    probes.compute(ts);
  }
  std::string file() const { return dir / "probes.csv"; }
  std::string points_csv() const {
    std::ofstream(dir / "pts.csv") << "1,2,3\n4,5,6\n7,8,9\n";
    return dir / "pts.csv";
  }
  // Collection only, of the component entry `entry`.
  std::vector<point> collect(const std::string& entry) {
    json_file o = json_file::parse(entry);
    probes.collect_points(o, box.c.fluid->dofmap);
    return points_of(probes);
  }
};

// Three probes at nodes of the order-3 box, one on an element face.
const char* const NODE_PROBES =
    R"("points": [{"type": "points", "coordinates": [0.5, 0.5, 0.5, 1.5, 0.0, 1.0, 1.0, 0.5, 0.0]}])";

}  // namespace

TEST_F(Probes, GeneratorsGivePointsInOrder) {
  const std::string pts = points_csv();
  struct row {
    std::string entry;
    std::vector<point> expected;
  };
  const std::vector<row> rows = {
      {R"({"points": [{"type": "line", "start": [0.0,0.0,0.0], "end": [1.0,0.0,0.0], "amount": 3}]})",
       {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}},
      // A single point on a line is its start point.
      {R"({"points": [{"type": "line", "start": [0.25,0.0,1.0], "end": [1.0,0.0,0.0], "amount": 1}]})",
       {{0.25, 0, 1}}},
      {R"({"points": [{"type": "circle", "center": [0.0,0.0,0.0], "normal": [0.0,0.0,1.0], "radius": 1.0,
          "amount": 4, "axis": "x"}]})",
       {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}},
      {R"({"points": [{"type": "circle", "center": [0.0,0.0,0.0], "normal": [0.0,0.0,1.0], "radius": 1.0,
          "amount": 4, "axis": "y"}]})",
       {{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}}},
      {R"({"points": [{"type": "circle", "center": [1.0,2.0,3.0], "normal": [0.0,0.0,-5.0], "radius": 2.0,
          "amount": 2, "axis": "x "}]})",
       {{3, 2, 3}, {-1, 2, 3}}},
      {R"({"points": [{"type": "points", "coordinates": []}]})", {}},
      {R"({"points": [{"type": "points", "coordinates": [1.0,2.0,3.0,4.0,5.0,6.0]}]})", {{1, 2, 3}, {4, 5, 6}}},
      {R"({"points": []})", {}},
      {"{}", {}},
      {R"({"points_file": ")" + pts + R"("})", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {R"({"points": [{"type": "file", "file_name": ")" + pts + R"("}]})",
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      // The file's points, then each element's in array order.
      {R"({"points_file": ")" + pts + R"(", "points": [
          {"type": "line", "start": [0.0,0.0,0.0], "end": [0.0,0.0,1.0], "amount": 2},
          {"type": "circle", "center": [0.0,0.0,0.0], "normal": [1.0,0.0,0.0], "radius": 1.0, "amount": 3,
           "axis": "y"}]})",
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0},
        {0, std::cos(2 * M_PI / 3), std::sin(2 * M_PI / 3)},
        {0, std::cos(4 * M_PI / 3), std::sin(4 * M_PI / 3)}}},
  };
  for (const auto& r : rows) {
    const std::vector<point> got = collect(r.entry);
    ASSERT_EQ(got.size(), r.expected.size()) << r.entry;
    EXPECT_EQ(probes.xyz.size(), 3 * got.size());
    for (std::size_t j = 0; j < got.size(); ++j)
      for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(got[j][d], r.expected[j][d], 1e-15) << r.entry << " point " << j;
  }
  // A top-level file sets the total too; an element's file only adds points.
  collect(R"({"points_file": ")" + pts + R"("})");
  EXPECT_EQ(probes.total_points, 3);
  collect(R"({"points": [{"type": "file", "file_name": ")" + pts + R"("}]})");
  EXPECT_EQ(probes.total_points, 0);
}

TEST_F(Probes, GeneratorsPointZoneTakesTheZonesPoints) {
  json_file zone = json_file::parse(R"({"name": "slab", "geometry": "box",
      "x_bounds": [1.2, 3.0], "y_bounds": [-1.0, 2.0], "z_bounds": [0.9, 2.0]})");
  vork_point_zone_registry.add_point_zone_from_json(zone, box.c.fluid->dofmap);
  const std::vector<point> got = collect(R"({"points": [{"type": "point_zone", "name": "slab"}]})");
  // x in {1.5, 2}, z = 1, y in {0, 0.5, 1}: the top face of the second element.
  ASSERT_EQ(got.size(), 6u);
  for (const point& q : got) {
    EXPECT_GT(q[0], 1.2);
    EXPECT_EQ(q[2], 1.0);
  }
}

TEST_F(Probes, GeneratorsStopWithTheirMessages) {
  struct row {
    const char* element;
    const char* message;
  };
  const char* circle = R"("type": "circle", "center": [0.0,0.0,0.0], "radius": 1.0, "amount": 4)";
  const std::vector<row> rows = {
      {R"({"type": "points", "coordinates": [1.0, 2.0, 3.0, 4.0]})",
       "Invalid number of coordinates. Parameter coordinates is [1.0,2.0,3.0,4.0], but must be "
       "a list of points, 3 numbers (x, y, z) each"},
      {R"({"type": "line", "start": [0.0, 0.0], "end": [1.0, 0.0, 0.0], "amount": 3})",
       "Invalid start or end coordinates. Parameter start is [0.0,0.0], but must be 3 numbers "
       "(x, y, z)"},
      {R"({"type": "circle", "center": [0.0, 0.0], "normal": [0.0,0.0,1.0], "radius": 1.0, "amount": 4,
          "axis": "x"})",
       "Invalid center or normal coordinates. Parameter center is [0.0,0.0], but must be 3 "
       "numbers (x, y, z)"},
      {"AXIS_X", R"(Invalid axis. Parameter axis is "X", but must be "x", "y" or "z")"},
      {R"({"type": "circle", "center": [0.0,0.0,0.0], "normal": [0.0,0.0,1.0], "radius": 0.0, "amount": 0,
          "axis": "x"})",
       "Invalid radius. Parameter radius is 0.0, but must be positive"},
      {R"({"type": "circle", "center": [0.0,0.0,0.0], "normal": [0.0,0.0,1.0], "radius": 1.0, "amount": 0,
          "axis": "x"})",
       "Invalid number of points. Parameter amount is 0, but must be 1 to 100000000"},
      // A count no rank could hold is refused before anything is allocated.
      {R"({"type": "circle", "center": [0.0,0.0,0.0], "normal": [0.0,0.0,1.0], "radius": 1.0,
          "amount": 2000000000, "axis": "x"})",
       "Invalid number of points. Parameter amount is 2000000000, but must be 1 to 100000000"},
      {"NORMAL_ALONG", "Invalid axis and normal. Parameter axis is \"z\", but must be an axis "
                       "not parallel to normal = [0.0,0.0,2.0]"},
      // Against the axis: no in-plane direction either.
      {"NORMAL_AGAINST", "Invalid axis and normal. Parameter axis is \"z\", but must be an axis "
                         "not parallel to normal = [0.0,0.0,-3.0]"},
      {R"({"type": "point", "coordinates": [1.0, 2.0, 3.0]})",
       "Unknown region type point. Parameter points[0].type is \"point\", but must be "
       "\"points\", \"line\", \"circle\", \"file\" or \"point_zone\""},
      {R"({"type": "none", "coordinates": [1.0, 2.0, 3.0]})",
       "No point type specified. Parameter points[0].type is \"none\", but must be "
       "\"points\", \"line\", \"circle\", \"file\" or \"point_zone\""},
      {R"({"type": "plane"})", "Plane probes not implemented yet."},
      {R"({"coordinates": [1.0, 2.0, 3.0]})",
       "No point type specified. Parameter points[0].type missing from the case file"},
      {R"({"type": "file", "file_name": "pts.fld"})", "Invalid data. Expected csv_file_t."},
      {R"({"type": "file", "file_name": "pts.h5"})", "Vork needs to be built with HDF5 support"},
      {R"({"type": "file", "file_name": "pts.txt"})", "Unknown file format: \"txt\""},
      {R"({"type": "point_zone", "name": "nowhere"})",
       "Point zone nowhere could not be found in the registry. Parameter name is \"nowhere\", "
       "but must be the name of a point zone (case.point_zones defines none)"},
      {R"({"type": "line", "start": [0.0,0.0,0.0], "end": [1.0,0.0,0.0]})",
       "Parameter amount missing from the case file"},
      // A line of no points is refused like a circle of none.
      {R"({"type": "line", "start": [0.0,0.0,0.0], "end": [1.0,0.0,0.0], "amount": 0})",
       "Invalid number of points. Parameter amount is 0, but must be 1 to 100000000"},
      {R"({"type": "line", "start": [0.0,0.0,0.0], "end": [1.0,0.0,0.0], "amount": -2})",
       "Invalid number of points. Parameter amount is -2, but must be 1 to 100000000"},
      {R"({"type": "line", "start": [0.0,0.0,0.0], "end": [1.0,0.0,0.0], "amount": 2000000000})",
       "Invalid number of points. Parameter amount is 2000000000, but must be 1 to 100000000"},
      {R"({"type": "line", "start": [0.0,0.0,0.0], "end": [1.0,0.0,0.0], "amount": 100000001})",
       "Invalid number of points. Parameter amount is 100000001, but must be 1 to 100000000"},
      // Together too: the second line would pass the first's points beyond the limit.
      {R"({"type": "line", "start": [0.0,0.0,0.0], "end": [1.0,0.0,0.0], "amount": 3},
          {"type": "line", "start": [0.0,0.0,0.0], "end": [1.0,0.0,0.0], "amount": 99999998})",
       "Invalid number of points. amount = 99999998 makes 100000001 points of lines and circles, "
       "more than the 100000000 one component holds"},
  };
  for (const auto& r : rows) {
    std::string element = r.element;
    if (element == "AXIS_X") element = std::string("{") + circle + R"(, "normal": [0.0,0.0,1.0], "axis": "X"})";
    if (element == "NORMAL_ALONG")
      element = std::string("{") + circle + R"(, "normal": [0.0,0.0,2.0], "axis": "z"})";
    if (element == "NORMAL_AGAINST")
      element = std::string("{") + circle + R"(, "normal": [0.0,0.0,-3.0], "axis": "z"})";
    SCOPED_TRACE(element);
    EXPECT_FATAL(collect(R"({"points": [)" + element + "]}"), r.message);
  }
  EXPECT_FATAL(collect(R"({"points_file": "pts.fld"})"),
               "Invalid data. Expected csv_file_t. Parameter points_file is \"pts.fld\", but "
               "must be a csv file (suffix \"csv\") in this build");
  EXPECT_FATAL(collect(R"({"points_file": "pts.hdf5"})"),
               "Vork needs to be built with HDF5 support: Parameter points_file is "
               "\"pts.hdf5\", but must be a csv file (suffix \"csv\") in this build");
}

TEST_F(Probes, OutputFileFormatsStopInSetUp) {
  struct row {
    const char* file;
    std::string message;
  };
  // A format this build lacks (HDF5), probes never take (ADIOS2, a field or mesh file) or no
  // file has names the key and value.
  const std::string csv = "\", but must be a csv file (suffix \"csv\") in this build";
  for (const row& r : std::vector<row>{
           {"probes.h5", "Vork needs to be built with HDF5 support: Parameter output_file is "
                         "\"probes.h5" + csv},
           {"probes.hdf5", "Vork needs to be built with HDF5 support: Parameter output_file is "
                           "\"probes.hdf5" + csv},
           {"probes.bp", "Invalid data. Expected csv_file_t or hdf5_file_t. Parameter "
                         "output_file is \"probes.bp" + csv},
           {"probes.fld", "Invalid data. Expected csv_file_t or hdf5_file_t. Parameter "
                          "output_file is \"probes.fld" + csv},
           {"probes.vmsh", "Invalid data. Expected csv_file_t or hdf5_file_t. Parameter "
                           "output_file is \"probes.vmsh" + csv},
           {"probes.txt", "Unknown file format: \"txt\". Parameter output_file is \"probes.txt" +
                              csv}}) {
    json_file o = json_file::parse(std::string(R"({"fields": ["u"], "output_file": ")") + r.file +
                                   R"(", )" + NODE_PROBES + "}");
    SCOPED_TRACE(r.file);
    EXPECT_FATAL(probes.init(o, box.c), r.message);
  }
  json_file o = json_file::parse(R"({"fields": ["u", "nope"], "output_file": "probes.csv"})");
  EXPECT_FATAL(probes.init(o, box.c),
               "Field nope could not be found in the registry. Parameter fields is "
               "[\"u\",\"nope\"], but must be names of fields in the registry");
  o = json_file::parse(R"({"fields": ["u"]})");
  EXPECT_FATAL(probes.init(o, box.c), "Parameter output_file missing from the case file");
}

TEST_F(Probes, CsvHoldsHeaderCoordinatesAndRowMatchedBlocks) {
  make(NODE_PROBES);
  EXPECT_EQ(probes.name, "probes");
  EXPECT_EQ(probes.total_points, 3);
  // Set up: the header and the coordinates only.
  std::vector<std::string> lines = test::file_lines(file());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "3,2,u,p");
  step(0, 0.5);
  lines = test::file_lines(file());
  ASSERT_EQ(lines.size(), 7u);
  const test::probes_table t = test::read_probes_csv(file());
  ASSERT_EQ(t.names, (std::vector<std::string>{"u", "p"}));
  ASSERT_EQ(t.blocks.size(), 1u);
  // Every coordinate the case gave appears once, written in the full 17-digit form.
  std::vector<point> given = {{0.5, 0.5, 0.5}, {1.5, 0.0, 1.0}, {1.0, 0.5, 0.0}};
  for (int32_t j = 0; j < 3; ++j) {
    const auto& c = t.coords[j];
    EXPECT_EQ(lines[1 + j],
              fmt_general17(c[0]) + "," + fmt_general17(c[1]) + "," + fmt_general17(c[2]));
    EXPECT_EQ(std::count(given.begin(), given.end(), point{c[0], c[1], c[2]}), 1) << j;
    // Row j of the block is point j of the coordinate block.
    EXPECT_EQ(lines[4 + j].rfind("0.50000000000000000,", 0), 0u) << lines[4 + j];
    const auto& v = t.blocks[0][j];
    EXPECT_NEAR(v[1], u_of(c[0], c[1], c[2]), 1e-14) << j;
    EXPECT_NEAR(v[2], p_of(c[0], c[1], c[2]), 1e-14) << j;
  }
}

TEST_F(Probes, CsvReadsBackAsBlocksOfRisingTime) {
  make(std::string(R"("name": "line_probes", "points": [{"type": "line", "start": [0.1, 0.2, 0.3],
      "end": [1.9, 0.8, 0.7], "amount": 5}])"));
  EXPECT_EQ(probes.name, "line_probes");
  for (int32_t s = 1; s <= 3; ++s) {
    box.set(box.field("u"), [s](double x, double, double) { return s * x; });
    step(s, 0.1 * s);
  }
  const test::probes_table t = test::read_probes_csv(file());
  ASSERT_EQ(t.coords.size(), 5u);
  ASSERT_EQ(t.blocks.size(), 3u);
  double last = -1.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const double tk = t.blocks[k][0][0];
    EXPECT_GT(tk, last);
    last = tk;
    for (std::size_t j = 0; j < 5; ++j) {
      EXPECT_EQ(t.blocks[k][j][0], tk) << "one time per block";
      EXPECT_NEAR(t.blocks[k][j][1], (k + 1.0) * t.coords[j][0], 1e-12);
      EXPECT_NEAR(t.blocks[k][j][2], p_of(t.coords[j][0], t.coords[j][1], t.coords[j][2]), 1e-12);
    }
  }
  EXPECT_NEAR(last, 0.3, 1e-15);
}

TEST_F(Probes, CsvWithoutPointsHoldsTheHeaderOnly) {
  {
    test::log_capture cap;
    make(R"("name": "empty", "points": [])");
    EXPECT_NE(cap.finish().find("*** WARNING: probes \"empty\" has no points: its file will "
                                "hold the header line only  ***"),
              std::string::npos);
  }
  step(0, 0.5);
  step(1, 0.6);
  EXPECT_EQ(test::file_lines(file()), std::vector<std::string>{"0,2,u,p"});
  EXPECT_EQ(probes.output_controller.execution_count, 2);
}

TEST_F(Probes, SecondInitAppendsHeaderAndCoordinates) {
  make(NODE_PROBES);
  step(0, 0.5);
  make(NODE_PROBES);
  const std::vector<std::string> lines = test::file_lines(file());
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[7], "3,2,u,p");
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(lines[7 + j], lines[j]);
}

TEST_F(Probes, SchedulesStartTimeAndOutputEveryTenSteps) {
  // Nothing before the start time, and the output count does not move.
  make(std::string(R"("start_time": 1.0, )") + NODE_PROBES);
  step(5, 0.5);
  EXPECT_EQ(test::file_lines(file()).size(), 4u);
  EXPECT_EQ(probes.output_controller.execution_count, 0);
  step(10, 1.0);
  EXPECT_EQ(test::file_lines(file()).size(), 7u);
  EXPECT_EQ(probes.output_controller.execution_count, 1);
  std::filesystem::remove(file());

  // Sampled every step, written every tenth: the tenth step's values only.
  make(std::string(R"("output_control": "tsteps", "output_value": 10, )") + NODE_PROBES);
  for (int32_t s = 1; s <= 10; ++s) {
    box.set(box.field("u"), [s](double, double, double) { return 100.0 + s; });
    step(s, 0.01 * s);
    if (s < 10) EXPECT_EQ(test::file_lines(file()).size(), 4u) << s;
  }
  const test::probes_table t = test::read_probes_csv(file());
  ASSERT_EQ(t.blocks.size(), 1u);
  for (const auto& row : t.blocks[0]) {
    EXPECT_EQ(row[0], 0.1);
    EXPECT_NEAR(row[1], 110.0, 1e-12);
  }
}

TEST_F(Probes, HeaderIsCutAndTheLogCounts) {
  // Thirteen names of 80 characters make a header beyond 1024 characters: it is cut there.
  // (A list names each field once.)
  const auto longname = [](int i) { return std::string(78, 'q') + std::to_string(10 + i); };
  std::string fields = R"(["u")";
  for (int i = 0; i < 13; ++i) {
    vork_registry.add_field(box.c.fluid->dofmap, longname(i));
    fields += ",\"" + longname(i) + "\"";
  }
  fields += "]";
  std::optional<std::string> log;
  {
    test::log_capture cap;
    json_file o = json_file::parse(R"({"fields": )" + fields +
                                   R"(, "output_file": "probes.csv", )" + NODE_PROBES + "}");
    probes.init(o, box.c);
    probes.start_output();
    log = cap.finish();
  }
  EXPECT_EQ(probes.field_count, 14);
  const std::vector<std::string> lines = test::file_lines(file());
  std::string header = "3,14,u";
  for (int i = 0; i < 13; ++i) header += "," + longname(i);
  ASSERT_GT(header.size(), 1024u);
  EXPECT_EQ(lines[0], header.substr(0, 1024));
  EXPECT_NE(log->find("Probes"), std::string::npos) << *log;
  EXPECT_NE(log->find("Number of probes:      3\n"), std::string::npos) << *log;
  EXPECT_NE(log->find("Number of fields:     14\n"), std::string::npos) << *log;
  EXPECT_EQ(log->find("xyz-coordinates:"), std::string::npos) << "debug level only";

  // At the debug level also the points, before the search, and the numbered names.
  {
    test::scoped_env env;
    env.set("VORK_LOG_LEVEL", "10");
    test::log_capture cap;
    make(NODE_PROBES);
    log = cap.finish();
  }
  for (const char* line : {"xyz-coordinates:\n", "(  0.500000,  0.500000,  0.500000)\n",
                           "(  1.500000,  0.000000,  1.000000)\n", "Field:      1 u\n",
                           "Field:      2 p\n"})
    EXPECT_NE(log->find(line), std::string::npos) << line << *log;

  // The factory builds this component for "probes".
  std::unique_ptr<simulation_component_t> slot;
  simulation_component_allocator(slot, "probes");
  EXPECT_NE(dynamic_cast<probes_t*>(slot.get()), nullptr);
}

// A count of seven or more digits is printed whole, not starred out.
TEST(ProbesLog, LargeCountsArePrintedWhole) {
  for (const int32_t n : {999999, 1000000, 4000000, 100000000}) {
    probes_t p;
    p.total_points = n;
    test::log_capture cap;
    log_probes_summary(p);
    const std::string log = cap.finish();
    const std::string want = "Number of probes: " + std::to_string(n) + "\n";
    EXPECT_NE(log.find(want), std::string::npos) << log;
    EXPECT_EQ(log.find('*'), std::string::npos) << log;
  }
}
