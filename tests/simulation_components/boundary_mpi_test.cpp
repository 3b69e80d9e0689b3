// The boundary components across ranks: reductions and fluxes over labeled zones, their log
// tables and CSV files, the force and torque on a zone, and the zone walk of the force
// kernels. The box has 4 x 2 x 2 elements, so with four ranks some hold no facet of a zone.
#include <gtest/gtest.h>

#include <mpi.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ale/ale_manager.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"
#include "probes_csv.hpp"
#include "registries/scratch_registry.hpp"
#include "simcomp_case.hpp"
#include "simulation_components/boundary_flux.hpp"
#include "simulation_components/boundary_operation.hpp"
#include "simulation_components/drag_torque.hpp"
#include "simulation_components/force_torque.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;

namespace {

// The largest finite double. Over a zone with no points the minimum stays at +LARGEST and the
// maximum at -LARGEST, since no value ever replaces the start of either reduction.
constexpr double LARGEST = 1.7976931348623157e308;
using fn = std::function<double(double, double, double)>;

// A time state for one compute call. The end time of 1.0 lies beyond every time used here (at most
// 0.5), so no call is made at or past the end of the run.
time_state_t at(int32_t tstep, double t) {
  time_state_t ts;
  ts.tstep = tstep;
  ts.t = t;
  ts.end_time = 1.0;
  return ts;
}

// Splits text at its newlines and drops them. Blank lines are kept as empty strings, but a newline
// at the very end adds no extra entry: "a\n\nb\n" gives "a", "", "b". Empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> r;
  std::size_t a = 0;
  while (a < text.size()) {
    const std::size_t b = text.find('\n', a);
    r.push_back(text.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return r;
}

// The k lines after the header "---title---" of the last section so titled, without the
// section's indentation (a line not carrying it is returned whole).
std::vector<std::string> section_body(const std::string& log, const std::string& title,
                                      std::size_t k) {
  const std::vector<std::string> ls = lines_of(log);
  // With no matching header at_line stays at ls.size(), so the copying loop below starts past the
  // end and the body comes back empty.
  std::size_t at_line = ls.size(), indent = 0;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    const std::size_t d = ls[i].find_first_not_of(' ');
    if (d == std::string::npos || ls[i][d] != '-') continue;
    // The title is what stands between the first and last character that is not a dash: in "
    // ---wall---" d is 3, a is 6 and b is 9. A line made only of dashes gives a == npos and must
    // be ruled out before substr, which would throw. There is no break on a match, so a later
    // section of the same title replaces an earlier one.
    const std::size_t a = ls[i].find_first_not_of('-', d), b = ls[i].find_last_not_of('-');
    if (a != std::string::npos && ls[i].substr(a, b + 1 - a) == title) {
      at_line = i;
      indent = d;
    }
  }
  std::vector<std::string> body;
  for (std::size_t i = at_line + 1; i < ls.size() && body.size() < k; ++i) {
    // A line shorter than the indentation compares unequal instead of throwing, because the
    // compare starts at position 0. The substr then runs only on lines known to be long enough.
    const bool indented = ls[i].compare(0, indent, std::string(indent, ' ')) == 0;
    body.push_back(indented ? ls[i].substr(indent) : ls[i]);
  }
  return body;
}

// The search resumes one character after each hit, so overlapping occurrences count separately:
// "aa" is found twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Sums a count over all ranks. It is collective: every rank has to reach it, so it must stand
// before any branch on pe_rank.
int32_t global_count(int32_t n) {
  int32_t g = 0;
  MPI_Allreduce(&n, &g, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  return g;
}

// A box of 4 x 2 x 2 unit elements, [0, 4] x [0, 2] x [0, 2], with 3 points per direction and so 9
// per facet. Zones 1 to 6 are the faces x = 0, x = 4, y = 0, y = 2, z = 0 and z = 2. Higher labels
// such as 7 exist but hold no facets. The tests run on every rank, and the log and files are
// checked on rank 0 only.
struct Boundary : ::testing::Test {
  test::simcomp_case box{4, 2, 2, 3, false, R"({"case": {}})", 1.0, true};
  test::no_defaults_guard nd{false};
  std::unique_ptr<test::scratch_dir> own;  // rank 0's folder, known to all by name
  std::string dir;

  void SetUp() override {
    if (pe_rank == 0) own = std::make_unique<test::scratch_dir>("boundary_mpi");
    // Called on every rank, with a null pointer everywhere but on rank 0, so that all ranks build
    // the same file names.
    dir = test::shared_scratch_name(own.get()) + "/";
    // Setting up a force_torque looks up a viscosity field named after the fluid, "fluid_mu_tot"
    // when the keys name none. Without this entry each such set-up would stop with the message
    // that the field could not be found.
    vork_registry.add_field(box.c.fluid->dofmap, "fluid_mu_tot");
  }
  // Ranks other than 0 often return early from a test. The barrier holds them all here until the
  // last has finished its body, and only then is the fixture destroyed, and with it rank 0's
  // folder.
  void TearDown() override { MPI_Barrier(vork_comm); }
  void set(const char* name, const fn& f) { box.set(box.field(name), f); }
  // Sets a component up from the inside of a JSON object: the keys come without the outer braces,
  // which are added here. Components reduce over ranks, so it is called on all of them.
  template <class T>
  void make(T& comp, const std::string& keys) {
    json_file o = json_file::parse("{" + keys + "}");
    comp.init(o, box.c);
  }
  struct stop_case {
    const char* keys;
    std::string message;
  };
  // Every entry stops the set-up of a T with its message.
  template <class T>
  void expect_stops(const std::vector<stop_case>& rows) {
    // Each row gets a fresh component, so that nothing left by a set-up that stopped half way
    // reaches the next row.
    for (const stop_case& r : rows) {
      T comp;
      EXPECT_FATAL(make(comp, r.keys), r.message);
    }
  }
};

// The fixture under the name of each group of tests.
struct BoundaryOperation : Boundary {};
struct BoundaryFlux : Boundary {};
struct ForceTorque : Boundary {};
struct DragTorqueZone : Boundary {};
struct BoundaryCompute : Boundary {};

}  // namespace

// ---- Boundary operation -------------------------------------------------------------------

TEST_F(BoundaryOperation, ReductionsOnAnyRankCount) {
  // One field, the zones to reduce it over and the expected results. For x + 2z on zone 3 the
  // integral is 16 + 16 = 32 over an area of 8, hence the average 4; the extremes are 0 at the
  // origin and 4 + 4 = 8 at the far corner. Entries are counted per facet: 8 facets of 9 points
  // give 72, and zone 1 adds 36 to make 108, the points on the common edge counting once for each
  // zone.
  struct row {
    const char* what;
    fn f;
    const char* zones;
    double integral, average, min, max;
    int32_t points;  // entries over all ranks
  };
  // Zone 3 is the face y = 0 of area 8, zone 1 the face x = 0 of area 4; zone 7 is empty.
  const std::vector<row> rows = {
      {"constant 2", [](double, double, double) { return 2.0; }, "[3]", 16.0, 2.0, 2.0, 2.0, 72},
      {"linear in both facet directions", [](double x, double, double z) { return x + 2 * z; },
       "[3]", 32.0, 4.0, 0.0, 8.0, 72},
      {"two zones meeting at an edge", [](double, double, double) { return 1.0; }, "[1, 3]",
       12.0, 1.0, 1.0, 1.0, 108},
      {"no rank holds the zone", [](double, double, double) { return 2.0; }, "[7]", 0.0, 0.0,
       LARGEST, -LARGEST, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    set("p", r.f);
    boundary_operation_t op;
    make(op, R"("field_name": "p", "log": false, "operations": ["integral", "average", "min",
                "max"], "zone_indices": )" + std::string(r.zones));
    op.compute(at(1, 0.01));
    // The first entry of the mask is this rank's number of marked points. Ranks without a facet of
    // the zone contribute 0 but still take part in the sum.
    EXPECT_EQ(global_count(op.bc.msk[0]), r.points);
    // The tolerance is relative for values above 1 and absolute below, so that an expected 0 does
    // not demand an exact match.
    EXPECT_NEAR(op.integral_value, r.integral, 1e-13 * std::max(1.0, r.integral));
    EXPECT_NEAR(op.average_value, r.average, 1e-13 * std::max(1.0, r.average));
    // A zone without points is compared exactly: the start values pass through the reductions
    // without any rounding.
    if (std::fabs(r.min) == LARGEST) {
      EXPECT_EQ(op.min_value, r.min);
      EXPECT_EQ(op.max_value, r.max);
    } else {
      EXPECT_NEAR(op.min_value, r.min, 1e-13 * std::max(1.0, r.min));
      EXPECT_NEAR(op.max_value, r.max, 1e-13 * std::max(1.0, r.max));
    }
  }
}

TEST_F(BoundaryOperation, StopsOnBadEntries) {
  // Two different kinds of zone index matter here. 0 and 21 are outside the range of labels and
  // stop the set-up, even next to a valid index as in [2, 0], whereas an unused label such as 7 is
  // accepted elsewhere in these tests. Operation names are matched with their case, so "Average"
  // is refused.
  expect_stops<boundary_operation_t>({
      {R"("field_name": "p", "operations": ["max"], "zone_indices": [])",
       "boundary_operation requires at least one zone index. Parameter zone_indices is [], but "
       "must be a list of one or more zone indices"},
      {R"("field_name": "p", "operations": [], "zone_indices": [1])",
       "boundary_operation requires at least one operation. Parameter operations is [], but must "
       "be a list of one or more operations"},
      {R"("field_name": "p", "operations": ["max", "Average"], "zone_indices": [1])",
       "boundary_operation supports only operations = [integral, average, min, max]"},
      {R"("field_name": "p", "operations": ["max"], "zone_indices": [2, 0])",
       "boundary_operation: zone index 0 is not a labeled zone"},
      {R"("field_name": "p", "operations": ["max"], "zone_indices": [21])",
       "boundary_operation: zone index 21 is not a labeled zone"},
      {R"("field_name": "q", "operations": ["max"], "zone_indices": [1])",
       "Field q could not be found in the registry. Parameter field_name is \"q\", but must be "
       "the name of a field in the registry"},
      // A blank file name is no file of any format.
      {R"("field_name": "p", "operations": ["max"], "zone_indices": [1], "output_filename": "")",
       "Unknown file format: \"\". Parameter output_filename is \"\", but must be a file name, "
       "not blank"},
      {R"("operations": ["max"], "zone_indices": [1])",
       "Parameter field_name missing from the case file"},
      // A zone listed twice would be summed twice.
      {R"("field_name": "p", "operations": ["integral"], "zone_indices": [3, 1, 3])",
       "Parameter zone_indices is [3,1,3], but must be labeled zones, each listed once (3 is "
       "listed twice)"},
  });
}

TEST_F(BoundaryOperation, LogTables) {
  set("p", [](double, double, double) { return 2.0; });
  test::log_capture cap;
  boundary_operation_t op, avg, none;
  // "max" is asked for twice and the zones are given as 3, 1 to show that the table keeps a
  // repeated operation as a second column and that the log keeps the order of the entries.
  make(op, R"("name": "wall", "field_name": "p", "operations": ["max", "integral", "max"],
              "zone_indices": [3, 1])");
  op.compute(at(12, 0.12));
  // Without a "name" the component takes its type as its name, so its table is looked for below
  // under "boundary_operation".
  make(avg, R"("field_name": "p", "operations": ["average"], "zone_indices": [3])");
  avg.compute(at(3, 0.03));
  make(none, R"("name": "empty", "field_name": "p", "operations": ["min", "max", "average"],
                "zone_indices": [7])");
  none.compute(at(1, 0.01));
  const std::string log = cap.finish();
  // The computes above are collective and have to run on all ranks; from here on only the text of
  // the log is examined, which rank 0 holds.
  if (pe_rank != 0) return;
  // Three set-up sections carry this title, and section_body picks the last, that of the component
  // set up last, "empty".
  EXPECT_EQ(section_body(log, "Boundary operation", 8),
            (std::vector<std::string>{"Name: empty", "Field: p", "Operations:", "  min", "  max",
                                      "  average", "Zone indices: 7",
                                      "Marked boundary quadrature points: 0"}));
  EXPECT_NE(log.find("Name: wall\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Zone indices: 3, 1\n"), std::string::npos) << log;
  // The count over all ranks: zones 3 and 1 (8 and 4 facets), 9 points a facet.
  EXPECT_NE(log.find("Marked boundary quadrature points: 108\n"), std::string::npos) << log;
  // The step number fills 13 characters before the bar, and each value column is 18 wide with its
  // heading aligned right. The integral is 2 times the area 8 + 4, hence 24.
  const std::string bar = std::string(13, ' ') + "|";
  EXPECT_EQ(section_body(log, "wall", 2),
            (std::vector<std::string>{
                bar + "              Max:         Integral:              Max:",
                "12           |   2.000000000E+00   2.400000000E+01   2.000000000E+00"}));
  EXPECT_EQ(section_body(log, "boundary_operation", 2),
            (std::vector<std::string>{bar + "          Average:",
                                      "3            |   2.000000000E+00"}));
  // An exponent of three digits takes the place of the letter E, so 1.797693135+308 is as wide as
  // 2.000000000E+00 and the columns stay aligned.
  EXPECT_EQ(section_body(log, "empty", 2),
            (std::vector<std::string>{
                bar + "              Min:              Max:          Average:",
                "1            |   1.797693135+308  -1.797693135+308   0.000000000E+00"}));
  // Trailing blanks are dropped before the text is aligned right, and a text wider than the column
  // is returned whole, not cut.
  EXPECT_EQ(left_pad("Max:   ", 6), "  Max:");
  EXPECT_EQ(left_pad("Integral:", 4), "Integral:");
}

TEST_F(BoundaryOperation, CsvRowsFollowBothSchedules) {
  set("p", [](double x, double, double) { return 1.0 + x; });
  // A row is written only at a step where both schedules are due. Computing every 10 and writing
  // every 5 steps gives rows at 10 and 20 but none at 5 or 15, where nothing was computed.
  // Computing every 10 and writing every 20 gives 20 and 40; the values of steps 10 and 30 are not
  // written.
  struct row {
    double compute_every, output_every;
    int32_t last;
    std::vector<int32_t> steps;
  };
  const std::vector<row> rows = {{10, 5, 20, {10, 20}}, {10, 20, 40, {20, 40}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.output_every);
    const std::string file = dir + "bo.csv";
    // Puts an old table in the way. Its two lines must be gone afterwards: the checks below ask
    // for exactly one header and one line per expected step.
    if (pe_rank == 0) std::ofstream(file) << "stale,header\n1,2\n";
    boundary_operation_t op;
    // This set-up takes its schedules as arguments instead of reading them from JSON. The blanks
    // after the file name are there on purpose: the table is read back below under the name
    // without them.
    op.init_from_controllers_properties("csv", box.c, -1, "never", 0.0, "tsteps",
                                        r.compute_every, "tsteps", r.output_every, {3},
                                        "p", {"max", "integral", "max"}, false,
                                        file + "   ");
    // compute is called at every step, as a run would do; the component's own schedules decide
    // whether it does anything.
    for (int32_t s = 1; s <= r.last; ++s) op.compute(at(s, 0.001 * s));
    MPI_Barrier(vork_comm);
    // continue and not return: the other ranks are still needed for the collective computes of the
    // next row.
    if (pe_rank != 0) continue;
    // What a reader of the table sees: named columns, a repeated name a column of its own,
    // every row that many numbers.
    const std::vector<std::string> ls = test::file_lines(file);
    ASSERT_EQ(ls.size(), 1 + r.steps.size());
    EXPECT_EQ(ls[0], "tstep,time,max,integral,max");
    const std::vector<std::string> head = test::csv_cells(ls[0]);
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
      const std::vector<double> v = test::numeric_row(ls[1 + i], head.size(), 1 + i);
      // Step and time are compared exactly, since 17 significant digits are enough to bring back
      // the same double. The maximum of 1 + x is 5, on the edge x = 4.
      EXPECT_EQ(v[0], r.steps[i]);
      EXPECT_EQ(v[1], 0.001 * r.steps[i]);
      EXPECT_NEAR(v[2], 5.0, 1e-13);
      EXPECT_NEAR(v[3], 24.0, 1e-12);  // the integral of 1 + x over [0, 4] x [0, 2]
      EXPECT_EQ(v[4], v[2]);
    }
    // op holds the values of its last compute, while ls[1] is the first row. They can be compared
    // digit by digit because the field does not change between the steps.
    EXPECT_EQ(ls[1], fmt_general17(r.steps[0]) + "," + fmt_general17(0.001 * r.steps[0]) + "," +
                         fmt_general17(op.max_value) + "," + fmt_general17(op.integral_value) +
                         "," + fmt_general17(op.max_value));
    // The 17 significant digits are written in full, trailing zeros included: 10 becomes two
    // digits, a point, 15 zeros and the comma, 19 characters in all.
    EXPECT_EQ(ls[1].substr(0, 19), r.steps[0] == 10 ? "10.000000000000000," : "20.000000000000000,");
  }
}

// ---- Boundary flux ------------------------------------------------------------------------

TEST_F(BoundaryFlux, UniformAndLinearFields) {
  // The flux counts what enters the box: minus the velocity times the outward normal, integrated
  // over the zones. For u = x on x = 4 that is -4 * 4 = -16. For the field (x, -y, 0) the face x =
  // 4 gives -16 and the face y = 2 gives +2 * 8 = 16, while the other faces give 0, so the whole
  // boundary sums to 0.
  struct row {
    const char* what;
    fn u, v, w;
    const char* zones;
    double flux;
  };
  const fn zero = [](double, double, double) { return 0.0; };
  const fn c15 = [](double, double, double) { return 1.5; };
  const std::vector<row> rows = {
      // Inflow through x = 0 (outward normal -x, area 4) counts positive.
      {"uniform x, inflow face", c15, zero, zero, "[1]", 6.0},
      {"uniform x, outflow face", c15, zero, zero, "[2]", -6.0},
      {"uniform x, both faces", c15, zero, zero, "[1, 2]", 0.0},
      {"uniform y, y faces", zero, c15, zero, "[3]", 12.0},
      {"uniform z, top face", zero, zero, c15, "[6]", -12.0},
      {"u = x on x = 4", [](double x, double, double) { return x; }, zero, zero, "[2]", -16.0},
      {"divergence free, whole boundary", [](double x, double, double) { return x; },
       [](double, double y, double) { return -y; }, zero, "[1, 2, 3, 4, 5, 6]", 0.0},
      {"no rank holds the zone", c15, c15, c15, "[7]", 0.0},
  };
  // All three components are set for each row, because the fields belong to the fixture and would
  // otherwise keep the values of the row before.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    set("u", r.u);
    set("v", r.v);
    set("w", r.w);
    boundary_flux_t bf;
    make(bf, R"("field_names": ["u", "v", "w"], "log": false, "zone_indices": )" +
                 std::string(r.zones));
    bf.compute(at(1, 0.01));
    EXPECT_NEAR(bf.flux, r.flux, 1e-12);
  }
}

TEST_F(BoundaryFlux, StopsOnBadEntries) {
  expect_stops<boundary_flux_t>({
      {R"("field_names": ["u", "v"], "zone_indices": [1])",
       "boundary_flux requires exactly three field names. Parameter field_names is "
       "[\"u\",\"v\"], but must be 3 field names (the x, y and z components)"},
      {R"("field_names": ["u", "v", "w", "p"], "zone_indices": [1])",
       "boundary_flux requires exactly three field names. Parameter field_names is "
       "[\"u\",\"v\",\"w\",\"p\"], but must be 3 field names (the x, y and z components)"},
      {R"("field_names": ["u", "v", "w"], "zone_indices": [])",
       "boundary_flux requires at least one zone index. Parameter zone_indices is [], but must be "
       "a list of one or more zone indices"},
      {R"("field_names": ["u", "v", "w"], "zone_indices": [1, 21])",
       "boundary_flux: zone index 21 is not a labeled zone"},
      {R"("field_names": ["u", "v", "w"], "zone_indices": [0])",
       "boundary_flux: zone index 0 is not a labeled zone"},
      {R"("field_names": ["u", "vv", "w"], "zone_indices": [1])",
       "Field vv could not be found in the registry. Parameter field_names is "
       "[\"u\",\"vv\",\"w\"], but must be names of fields in the registry"},
      {R"("field_names": ["u", "v", "w"], "zone_indices": [4, 4])",
       "Parameter zone_indices is [4,4], but must be labeled zones, each listed once (4 is "
       "listed twice)"},
  });
}

// Only u is set, because the normal of zone 1 lies along x and v and w add nothing to its flux:
// 0.125 * 4 = 0.5. One component writes only a file and the other only to the log, so each output
// is seen on its own.
TEST_F(BoundaryFlux, LogAndCsv) {
  set("u", [](double, double, double) { return 0.125; });
  const std::string file = dir + "flux.csv";
  std::string log;
  {
    test::log_capture cap;
    boundary_flux_t shown, quiet;
    make(quiet, R"("name": "quiet", "log": false, "field_names": ["u", "v", "w"],
                   "zone_indices": [1], "output_control": "tsteps", "output_value": 2,
                   "output_filename": ")" + file + "\"");
    // With output every 2 steps the four computes leave rows for steps 2 and 4 only.
    for (int32_t s = 1; s <= 4; ++s) quiet.compute(at(s, 0.01 * s));
    make(shown, R"("name": "inlet", "field_names": ["u", "v", "w"], "zone_indices": [1])");
    shown.compute(at(7, 0.07));
    log = cap.finish();
  }
  MPI_Barrier(vork_comm);
  if (pe_rank != 0) return;
  EXPECT_EQ(section_body(log, "Boundary flux", 4),
            (std::vector<std::string>{"Name: inlet", "Fields: u, v, w", "Zone indices: 1",
                                      section_body(log, "Boundary flux", 4)[3]}));
  EXPECT_EQ(section_body(log, "inlet", 2),
            (std::vector<std::string>{"             |             Flux:",
                                      "7            |   5.000000000E-01"}));
  EXPECT_EQ(log.find("---quiet---"), std::string::npos) << log;
  const std::vector<std::string> ls = test::file_lines(file);
  ASSERT_EQ(ls.size(), 3u);
  EXPECT_EQ(ls[0], "tstep,time,flux");
  for (int i = 1; i <= 2; ++i) {
    const std::vector<double> v = test::numeric_row(ls[i], 3, i);
    EXPECT_EQ(v[0], 2 * i);
    // An exact comparison holds although the times were formed as 0.01 * s: with s = 2i the two
    // products differ only by a factor of 2, which binary floating point carries without rounding.
    EXPECT_EQ(v[1], 0.02 * i);
    EXPECT_NEAR(v[2], 0.5, 1e-14);
  }
}

// ---- Force and torque ---------------------------------------------------------------------

TEST_F(ForceTorque, PressureAndShear) {
  // A constant pressure: each face feels -p times its outward area vector; the closed box
  // feels nothing.
  set("p", [](double, double, double) { return 3.0; });
  // The outward area vectors of zones 1 to 6. The expected pressure force is 3 times the entry,
  // for instance (0, -24, 0) on zone 3, and opposite faces cancel in the total. The viscous force,
  // results 3 to 5, is expected to be zero.
  const std::array<std::array<double, 3>, 6> area = {
      {{-4, 0, 0}, {4, 0, 0}, {0, -8, 0}, {0, 8, 0}, {0, 0, -8}, {0, 0, 8}}};
  std::array<double, 3> total{};
  for (int32_t z = 1; z <= 6; ++z) {
    force_torque_t ft;
    make(ft, R"("zone_id": )" + std::to_string(z) + R"(, "center": [2.0, 1.0, 1.0])");
    ft.compute(at(1, 0.01));
    for (int d = 0; d < 3; ++d) {
      EXPECT_NEAR(ft.results[d], 3.0 * area[z - 1][d], 1e-12) << "zone " << z;
      EXPECT_NEAR(ft.results[3 + d], 0.0, 1e-12);
      total[d] += ft.results[d];
    }
  }
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(total[d], 0.0, 1e-12);

  // u = y with mu = 1 on the wall y = 0 (area 8): viscous force x = 8; about the origin the
  // torque is r x (1, 0, 0) per unit area, (0, z, -y), so torque y = the integral of z = 8.
  set("p", [](double, double, double) { return 0.0; });
  set("u", [](double, double y, double) { return y; });
  set("fluid_mu_tot", [](double, double, double) { return 1.0; });
  force_torque_t ft;
  make(ft, R"("zone_id": 3, "center": [0.0, 0.0, 0.0])");
  ft.compute(at(1, 0.01));
  // The twelve results are four vectors in a row: pressure force, viscous force, pressure torque
  // and viscous torque. Here the viscous force is 8 in x (entry 3) and the viscous torque is 8 in
  // y (entry 10).
  const drag_torque_block_t want = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 8, 0};
  for (int r = 0; r < 12; ++r) EXPECT_NEAR(ft.results[r], want[r], 1e-12) << r;
}

TEST_F(DragTorqueZone, AgreesWithThePointList) {
  // A flow with every strain component and a varying pressure and viscosity: the component
  // (point list, pointwise viscosity) and the zone walk (one viscosity) give the same twelve
  // values when the viscosity is uniform.
  set("u", [](double x, double y, double z) { return y * y + 0.3 * z; });
  set("v", [](double x, double y, double z) { return x * z - 0.2 * y; });
  set("w", [](double x, double y, double z) { return x + y * z; });
  set("p", [](double x, double y, double z) { return 1.0 + x * y - z; });
  set("fluid_mu_tot", [](double, double, double) { return 0.7; });
  const std::array<double, 3> c = {1.0, 0.5, -0.25};
  coef_t& coef = box.c.fluid->coef;
  std::array<int32_t, 6> idx{};
  std::array<field_t*, 6> s{};
  // Borrows six work fields for the strain components. Their indices are kept in idx because they
  // have to be handed back at the end of the test, and they stay reserved while the force_torque
  // components below run.
  for (int m = 0; m < 6; ++m) s[m] = &vork_scratch_registry.request_field(idx[m], false);
  strain_rate_f(*s[0], *s[1], *s[2], *s[3], *s[4], *s[5], box.field("u"), box.field("v"),
                box.field("w"), coef);
  // One face normal to each axis, and zone 7, which has no facets and must give exact zeros.
  for (int32_t z : {1, 4, 6, 7}) {
    SCOPED_TRACE(z);
    drag_torque_block_t walk{}, again{};
    // Zone numbers start at 1 and the array at 0.
    const facet_zone_t& zone = box.c.mesh.labeled_zones[z - 1];
    drag_torque_zone(walk, zone, c, s[0]->x(), s[1]->x(), s[2]->x(), s[3]->x(), s[4]->x(),
                     s[5]->x(), box.field("p"), coef, 0.7);
    drag_torque_zone(again, zone, c, s[0]->x(), s[1]->x(), s[2]->x(), s[3]->x(), s[4]->x(),
                     s[5]->x(), box.field("p"), coef, 0.7);
    // Two walks over the same input must agree to the last bit; the component, which reaches its
    // sums by another path, is held only to 1e-12.
    EXPECT_EQ(walk, again);
    force_torque_t ft;
    make(ft, R"("zone_id": )" + std::to_string(z) + R"(, "center": [1.0, 0.5, -0.25])");
    ft.compute(at(1, 0.01));
    for (int r = 0; r < 12; ++r) EXPECT_NEAR(ft.results[r], walk[r], 1e-12) << r;
    if (z == 7)
      for (int r = 0; r < 12; ++r) EXPECT_EQ(walk[r], 0.0);
  }
  vork_scratch_registry.relinquish_field_multiple(idx);
}

// The same force is computed with scale 1.0 and, in the second round, with scale 2.0 and
// long_print. The centre has a fourth entry, 9.0, which is accepted and not used: the set-up log
// shows only the first three.
TEST_F(ForceTorque, RowsScaleAndSetupLog) {
  set("p", [](double, double, double) { return 3.0; });
  std::array<std::string, 2> logs;
  std::array<drag_torque_block_t, 2> res{};
  for (int k = 0; k < 2; ++k) {
    test::log_capture cap;
    force_torque_t ft;
    make(ft, R"("zone_id": 3, "zone_name": "bottom wall", "center": [0.0, 0.0, 0.0, 9.0],
                "scale": )" + std::to_string(k + 1) + ".0" + (k == 1 ? R"(, "long_print": true)" : ""));
    ft.compute(at(5, 0.5));
    res[k] = ft.results;
    logs[k] = cap.finish();
  }
  // Equality is exact because doubling only changes the exponent of a double.
  for (int r = 0; r < 12; ++r) EXPECT_EQ(res[1][r], 2.0 * res[0][r]) << r;
  if (pe_rank != 0) return;
  EXPECT_EQ(section_body(logs[0], "Force/torque calculation", 6),
            (std::vector<std::string>{
                "Zone    3  bottom wall", "Global number of GLL points in zone:     72",
                "Center Type: fixed",
                "Fixed center for torque calculation:   0.0000000E+00  0.0000000E+00  "
                "0.0000000E+00",
                "Average of zone's coordinates:   0.2000000E+01  0.0000000E+00  0.1000000E+01",
                "Scale:   0.1000000E+01"}));
  // Pressure force y = -3 * 8; about the origin the pressure torque is (3 z, 0, -3 x) per
  // unit area: x = 24, z = -48.
  for (const char* line :
       {"Force and torque on zone    3  bottom wall\n",
        "Time step, time, total force/torque, pressure, viscous, direction\n",
        "      5  0.50000E+00 -0.24000E+02 -0.24000E+02  0.00000E+00, forcey\n",
        "      5  0.50000E+00  0.24000E+02  0.24000E+02  0.00000E+00, torquex\n",
        "      5  0.50000E+00 -0.48000E+02 -0.48000E+02  0.00000E+00, torquez\n"})
    EXPECT_NE(logs[0].find(line), std::string::npos) << line << logs[0];
  // With long_print each number has ten decimals instead of five. The force is the -24 of the
  // first round times the scale 2.
  EXPECT_NE(logs[1].find("      5    0.5000000000E+00   -0.4800000000E+02   -0.4800000000E+02    "
                         "0.0000000000E+00, forcey\n"),
            std::string::npos)
      << logs[1];
  EXPECT_NE(logs[1].find("Scale:   0.2000000E+01\n"), std::string::npos);
}

TEST_F(ForceTorque, CentreLinks) {
  struct row {
    const char* what;
    const char* keys;
    bool with_ale;
    std::vector<std::string> lines;  // in this order in the log
    std::array<double, 3> center;    // after one compute
    int warnings;
  };
  // One body listing zones 2 and 3, pivot (1, 1, 1) (configured at (1, 0, 1)), turned a
  // quarter about z: R = [[0, -1, 0], [1, 0, 0], [0, 0, 1]].
  double pivot[3] = {1.0, 1.0, 1.0};
  // The matrix is stored column by column: the first three numbers are the image of the x axis,
  // (0, 1, 0). Read by rows it would turn the body the other way.
  const double rot[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  ale_bodies_t ale;
  ale.active = true;
  // The first body lists no zone and has null pointers, so the link has to be found by searching
  // the zone lists and not by taking the first entry. The second body points to the local arrays
  // pivot and rot, which outlive all the components below.
  ale.bodies.push_back({"other", {}, nullptr, {}, nullptr});
  ale.bodies.push_back({"flap", {2, 3}, pivot, {1.0, 0.0, 1.0}, rot});
  const std::string no_ale_warning =
      "\nWarning: Zone 3 requested 'pivot' center, but ALE is not active.\n"
      "pivot and body_attached work only for ALE simulations.\n"
      "Reverting to 'fixed' center using JSON coordinates.\n";
  const std::vector<row> rows = {
      {"pivot without ALE", R"("zone_id": 3, "center": [4.0, 5.0, 6.0], "center_type": "pivot")",
       false, {no_ale_warning, "Center Type: fixed (reverted from pivot)\n",
               "Fixed center for torque calculation:   0.4000000E+01"}, {4, 5, 6}, 1},
      {"pivot of a body", R"("zone_id": 3, "center": [4.0, 5.0, 6.0], "center_type": "pivot")", true,
       {"Center Type: pivot\n", "Linked to ALE Body movement: flap\n",
        "Initial center for torque calculation:   0.1000000E+01  0.1000000E+01"}, {1, 1, 1}, 0},
      // Offset (3, 5, 5) from the configured pivot, turned: (-5, 3, 5) from the pivot.
      {"attached to a body", R"("zone_id": 2, "center": [4.0, 5.0, 6.0],
          "center_type": "body_attached")", true,
       {"Center Type: body_attached\n", "Linked to ALE Body movement: flap\n"}, {-4, 4, 6}, 0},
      {"zone of no body", R"("zone_id": 1, "center": [4.0, 5.0, 6.0], "center_type": "pivot")", true,
       {"\nWarning: Zone 1 requested \"pivot\" center, but is not registered as an ALE body.\n"
        "Reverting to FIXED center using JSON coordinates.\n",
        "Center Type: fixed (reverted from pivot)\n"}, {4, 5, 6}, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string log;
    force_torque_t ft;
    {
      test::log_capture cap;
      // The link comes before the set-up, since it is the set-up that searches for the body and
      // logs what it found. In the row without ALE the pointer is left as it is.
      if (r.with_ale) ft.ale = &ale;
      make(ft, r.keys);
      ft.compute(at(1, 0.01));
      log = cap.finish();
    }
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(ft.center[d], r.center[d], 1e-15);
    if (pe_rank != 0) continue;
    std::size_t from = 0;
    for (const std::string& l : r.lines) {
      const std::size_t p = log.find(l, from);
      EXPECT_NE(p, std::string::npos) << l << "\n" << log;
      // The next search starts after the end of this match, which is how the order of the lines is
      // checked.
      if (p != std::string::npos) from = p + l.size();
      EXPECT_EQ(count_of(log, l), 1) << l;
    }
    EXPECT_EQ(count_of(log, "Warning:"), r.warnings);
  }
}

// The case's own moving-mesh manager: the centre follows the pivot and rotation it holds,
// also after they move.
TEST_F(ForceTorque, CentreFollowsTheManagersBody) {
  ale_manager_t m;
  m.active = true;
  ale_body_t other, flap;
  other.name = "other";
  flap.name = "flap";
  flap.zone_indices = {2, 3};
  flap.pivot_value = {1.0, 0.0, 1.0};
  m.config.bodies = {other, flap};
  m.config.nbodies = 2;
  // The pivots and matrices are separate arrays over all bodies, in the order of config.bodies.
  // Flap is body 1, so its pivot is entry 1 and its matrix takes places 9 to 17 of the 18, with
  // the diagonal at 9, 13 and 17.
  m.pivots.assign(2, pivot_state_t{});
  m.pivots[1].pos = {1.0, 1.0, 1.0};
  m.rot_mat.assign(18, 0.0);
  for (int i = 0; i < 3; ++i) m.rot_mat[9 + 4 * i] = 1.0;  // flap not turned
  // The component is given no bodies of its own here and finds them through this global pointer. m
  // is local, so the pointer must be reset before the test ends.
  vork_ale = &m;
  force_torque_t ft;
  std::string log;
  {
    test::log_capture cap;
    make(ft, R"("zone_id": 3, "center": [4.0, 5.0, 6.0], "center_type": "body_attached")");
    ft.compute(at(1, 0.01));
    // The manager moves the pivot and turns the body a quarter about z.
    m.pivots[1].pos = {2.0, 1.0, 1.0};
    const double quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    // Overwrites the nine numbers in place. The vector is not resized, so a pointer taken to its
    // data at set-up remains valid.
    std::copy(quarter, quarter + 9, m.rot_mat.begin() + 9);
    ft.compute(at(2, 0.02));
    log = cap.finish();
  }
  // Offset (3, 5, 5) from the configured pivot, turned: (-5, 3, 5) from the pivot.
  const double expected[3] = {-3.0, 4.0, 6.0};
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(ft.center[d], expected[d], 1e-15);
  // The component is released while the manager it is linked to still exists, and only then is the
  // global pointer cleared.
  ft.free();
  vork_ale = nullptr;
  m.active = false;  // nothing of it was allocated by a set-up
  if (pe_rank != 0) return;
  EXPECT_NE(log.find("Linked to ALE Body movement: flap\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Warning:"), std::string::npos) << log;
}

TEST_F(ForceTorque, StopsOnBadEntriesAndEmptyZone) {
  expect_stops<force_torque_t>({
      {R"("zone_id": 3, "center": [0.0, 0.0])", "force_torque: center must have three entries"},
      {R"("zone_id": 0, "center": [0.0, 0.0, 0.0])", "force_torque: zone index 0 is not a labeled zone"},
      {R"("zone_id": 21, "center": [0.0, 0.0, 0.0])",
       "force_torque: zone index 21 is not a labeled zone"},
      {R"("zone_id": 3, "center": [0.0, 0.0, 0.0], "center_type": "Fixed")",
       "force_torque: center_type must be 'fixed', 'pivot', or 'body_attached'. Parameter "
       R"(center_type is "Fixed", but must be "fixed", "pivot" or "body_attached")"},
      {R"("center": [0.0, 0.0, 0.0])", "Parameter zone_id missing from the case file"},
      {R"("zone_id": 3)", "Parameter center missing from the case file"},
      {R"("zone_id": 3, "center": [0.0, 0.0, 0.0], "fluid_name": "air")",
       "Field air_mu_tot could not be found in the registry"},
  });
  // A zone no rank holds: no points, averages reported as 0, results 0.
  set("p", [](double, double, double) { return 3.0; });
  std::string log;
  force_torque_t ft;
  {
    test::log_capture cap;
    // The centre (1, 2, 3) differs from zero so that the average of 0 in the log cannot be
    // mistaken for it. With no points an average formed as sum over count would be 0/0.
    make(ft, R"("zone_id": 7, "center": [1.0, 2.0, 3.0])");
    ft.compute(at(1, 0.01));
    log = cap.finish();
  }
  for (double v : ft.results) EXPECT_EQ(v, 0.0);
  if (pe_rank != 0) return;
  EXPECT_NE(log.find("Global number of GLL points in zone:      0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Average of zone's coordinates:   0.0000000E+00  0.0000000E+00  "
                     "0.0000000E+00\n"),
            std::string::npos)
      << log;
}

// A zone the mesh does not use runs on to zero results: every kind says so once, naming
// itself; a zone with facets, or one of several zones that has them, says nothing.
TEST_F(ForceTorque, ZonesWithoutFacetsWarnOnce) {
  // The log of setting a T up from `keys`.
  auto logged = [&]<class T>(T&& comp, const char* keys) {
    // The capture covers the set-up alone. No compute follows, so a warning found in the text was
    // given while the keys were being read in.
    test::log_capture cap;
    make(comp, keys);
    return cap.finish();
  };
  // The set-up is stored as a function and run inside the loop below, so that each row has its own
  // log and a failure is reported under its name.
  struct row {
    const char* what;
    std::function<std::string()> set_up;
    const char* warning;  // null: none
  };
  const std::vector<row> rows = {
      {"force_torque",
       [&] { return logged(force_torque_t(), R"("name": "drag", "zone_id": 7, "center": [0.0, 0.0, 0.0])"); },
       "*** WARNING: force_torque \"drag\": zone 7 holds no facets of the mesh: its results "
       "will be zero  ***"},
      {"boundary_operation",
       [&] {
         return logged(boundary_operation_t(),
                       R"("field_name": "u", "operations": ["integral"], "zone_indices": [7, 9])");
       },
       "*** WARNING: boundary_operation \"boundary_operation\": zones 7, 9 hold no facets of "
       "the mesh: its results will be zero  ***"},
      {"boundary_flux",
       [&] {
         return logged(boundary_flux_t(),
                       R"("name": "inflow", "field_names": ["u", "v", "w"], "zone_indices": [8])");
       },
       "*** WARNING: boundary_flux \"inflow\": zone 8 holds no facets of the mesh: its "
       "results will be zero  ***"},
      {"one zone of two with facets",
       [&] {
         return logged(boundary_flux_t(), R"("field_names": ["u", "v", "w"], "zone_indices": [8, 1])");
       },
       nullptr},
      {"a zone with facets",
       [&] { return logged(force_torque_t(), R"("zone_id": 3, "center": [0.0, 0.0, 0.0])"); },
       nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Runs on every rank, before the branch on pe_rank, as the set-up is collective.
    const std::string log = r.set_up();
    if (pe_rank != 0) continue;
    std::size_t count = 0;
    for (std::size_t at = log.find("WARNING"); at != std::string::npos;
         at = log.find("WARNING", at + 1))
      ++count;
    EXPECT_EQ(count, r.warning != nullptr ? 1u : 0u) << log;
    if (r.warning != nullptr) EXPECT_NE(log.find(r.warning), std::string::npos) << log;
  }
}

// ---- Cost of a compute ----------------------------------------------------------------------

TEST_F(BoundaryCompute, AllocatesOnlyScratchFields) {
  set("u", [](double x, double y, double z) { return x + y * z; });
  // These two components have computed nothing before they are measured below, so even their first
  // compute has to manage without an allocation. Their log is off, because writing a table row
  // would build strings.
  boundary_operation_t op;
  make(op, R"("field_name": "u", "log": false, "operations": ["integral", "average", "min",
              "max"], "zone_indices": [1, 3])");
  boundary_flux_t bf;
  make(bf, R"("field_names": ["u", "v", "w"], "log": false, "zone_indices": [1, 3])");
  std::string log;
  force_torque_t ft;
  {
    test::log_capture cap;
    make(ft, R"("zone_id": 3, "center": [0.0, 0.0, 0.0])");
    // The first compute may still enlarge the pool of scratch fields; the second one, measured
    // below, finds them there.
    ft.compute(at(1, 0.01));  // takes its scratch fields from the pool
    EXPECT_EQ(test::allocations_in([&] { op.compute(at(2, 0.02)); }), 0);
    EXPECT_EQ(test::allocations_in([&] { bf.compute(at(2, 0.02)); }), 0);
    // The force rows are log text; no field or array is allocated.
    const long before = aligned_allocation_count();
    // Counted with aligned_allocation_count and not allocations_in, because the rows this compute
    // logs are strings and may allocate ordinary memory.
    ft.compute(at(2, 0.02));
    EXPECT_EQ(aligned_allocation_count() - before, 0);
    log = cap.finish();
  }
}
