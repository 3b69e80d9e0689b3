// nek5000's pipe section as a case: the rea file in nek5000's fixed columns (cyclic.rea with
// its map, radius 1, z from 0 to 6, periodic in z) through the case set-up and the loop with
// a prescribed mean velocity of 1, so the flow rate target is the cross-section pi; a few
// steps at a low order. The other three-dimensional nek5000 meshes of the test data as cases:
// the pipe peris.rea, whose wall code makes no zone, and the periodic box e3q.re2.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/log.hpp"
#include "common/vork.hpp"
#include "io/shared_dir_fixture.hpp"
#include "math/math.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/re2_file_bytes.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class PipeCase : public shared_dir_t {
 protected:
  // The mesh (the first of `files`) and the files beside it copied from `dir` into the scratch
  // folder; the case reading it (its mesh and output folder there, the rest from `rest`) with
  // fresh registries.
  json_file pipe_case(const std::string& dir, const std::vector<std::string>& files,
                      const std::string& rest) {
    if (pe_rank == 0)
      for (const std::string& f : files) std::filesystem::copy_file(dir + f, path(f));
    MPI_Barrier(vork_comm);
    vork_registry.free();
    vork_registry.init();
    vork_scratch_registry.free();
    vork_scratch_registry.init();
    return json_file::parse(R"({"case": {"mesh_file": ")" + path(files[0]) +
                            R"(", "output_directory": ")" + path("out") + R"(", )" + rest + "}}");
  }
  // The keys of one short step at a low order, the fluid's own keys from `fluid`.
  static std::string one_step(const std::string& fluid) {
    return R"(
    "output_checkpoints": false,
    "time": {"end_time": 0.01, "timestep": 0.01},
    "numerics": {"time_order": 1, "polynomial_order": 2, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 100.0, "output_control": "never",
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-8, "max_iterations": 100},
      "pressure_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-8, "max_iterations": 100}, )" +
           fluid + "}";
  }
};

}  // namespace

TEST_F(PipeCase, FlowRateTargetIsTheCrossSection) {
  const json_file doc = pipe_case(tests_data_dir(), {"cyclic.rea", "cyclic.map"}, R"(
    "output_checkpoints": false,
    "time": {"end_time": 0.03, "timestep": 0.01},
    "numerics": {"time_order": 2, "polynomial_order": 6, "dealias": true},
    "fluid": {"scheme": "pnpn", "Re": 100.0,
      "initial_condition": {"type": "uniform", "value": [0.0, 0.0, 1.0]},
      "flow_rate_force": {"direction": 3, "value": 1.0, "use_averaged_flow": true},
      "boundary_conditions": [{"type": "no_slip", "zone_indices": [1]}],
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-10, "max_iterations": 200},
      "pressure_solver": {"type": "cg", "preconditioner": {"type": "phmg"},
                          "absolute_tolerance": 1e-10, "max_iterations": 200},
      "output_control": "never"})");
  case_t c;
  log_capture cap;
  case_init_from_json(c, doc);
  vork_solve(c);
  const std::string log = cap.finish();

  const double pi = 3.14159265358979323846;
  // The file's coordinates have seven digits: the walls lie within 1e-6 of radius 1.
  EXPECT_EQ(c.mesh.glb_nelv, 240);
  EXPECT_NEAR(c.time.t, 0.03, 1e-14);
  const dofmap_t& d = c.fluid->dofmap;
  double zmin = std::numeric_limits<double>::max(), zmax = -zmin;
  for (int32_t i = 0; i < d.size(); ++i) {
    zmin = std::min(zmin, d.z[i]);
    zmax = std::max(zmax, d.z[i]);
  }
  MPI_Allreduce(MPI_IN_PLACE, &zmin, 1, MPI_DOUBLE, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &zmax, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  const double length = zmax - zmin;
  EXPECT_NEAR(length, 6.0, 1e-12);
  EXPECT_NEAR(c.fluid->coef.volume / length, pi, 1e-6 * pi);
  // The flow the last step leaves carries the target rate.
  const double rate = glsc2(c.fluid->w->x(), c.fluid->coef.B.data(), d.size()) / length;
  EXPECT_NEAR(rate, c.fluid->coef.volume / length, 1e-9);

  if (pe_rank == 0) {
    const std::string head = "Flow rate   | Dir.:";
    int lines = 0;
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
      const size_t indent = at - (log.rfind('\n', at) + 1);  // the section's
      const size_t from = log.find('\n', at) + 1 + indent;
      const std::string line = log.substr(from, log.find('\n', from) - from);
      ASSERT_EQ(line.size(), 21u + 5 * 18) << line;
      EXPECT_EQ(line.substr(13, 8), "|     z ") << line;
      EXPECT_NEAR(std::stod(line.substr(21 + 2 * 18, 18)), pi, 1e-6 * pi) << line;  // Rate:
      ++lines;
    }
    EXPECT_EQ(lines, 3) << log;
  }
  case_free(c);
}

// nek5000's pipe peris.rea (with its map) marks its wall "mv", a code that makes no zone: the
// read counts the 128 wall facets, and the flow's set-up stops on them instead of running
// with a free surface at the wall, on every rank.
TEST_F(PipeCase, WallCodeOutsideTheZonesStopsTheSetUp) {
  SKIP_WITHOUT_NEK_DATA("peris.rea", "peris.map");
  const std::string dir = nek_data_dir();
  const json_file doc = pipe_case(dir, {"peris.rea", "peris.map"}, one_step(R"(
      "initial_condition": {"type": "uniform", "value": [0.0, 0.0, 1.0]},
      "boundary_conditions": [
        {"type": "velocity_value", "zone_indices": [1], "value": [0.0, 0.0, 1.0]},
        {"type": "outflow", "zone_indices": [2]}])"));
  case_t c;
  log_capture cap;
  // The first wall facet: of the second element layer, on the circle of radius 0.5.
  EXPECT_FATAL(case_init_from_json(c, doc),
               "*** ERROR ***: No fluid boundary condition assigned to 128 boundary facets that "
               "belong to no zone (the first: element 5, facet 2, centre (0.426777, 0.176777, "
               "0.5)): they carry the code 'mv' of " +
                   path("peris.rea") +
                   ", which vork does not read; give them a code that vork reads (W, v, O, ...: "
                   "the codes of docs/meshes.md), so that they make a zone, and that zone a "
                   "condition in case.fluid.boundary_conditions");
  while (vork_log.depth() > 0) vork_log.end_section();  // the sections the stop left open
  const std::string log = cap.finish();
  if (pe_rank == 0) {
    EXPECT_NE(log.find("128 boundary facets of " + path("peris.rea") +
                       " carry the code 'mv', which vork does not read; they belong to no zone"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  v => Labeled index  1"), std::string::npos) << log;
    EXPECT_NE(log.find("  O => Labeled index  2"), std::string::npos) << log;
  }
  EXPECT_EQ(c.mesh.glb_nelv, 192);
  case_free(c);
}

// The three-dimensional re2 mesh of the data, e3q.re2, is periodic in every direction: it has
// no boundary facet, so a case without conditions runs on it.
TEST_F(PipeCase, PeriodicRe2BoxRunsWithoutConditions) {
  SKIP_WITHOUT_NEK_DATA("e3q.re2");
  const std::string dir = nek_data_dir();
  ensure_mpi_types();
  const json_file doc = pipe_case(dir, {"e3q.re2"}, one_step(R"(
      "initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]})"));
  case_t c;
  log_capture cap;
  case_init_from_json(c, doc);
  vork_solve(c);
  cap.finish();
  EXPECT_EQ(c.mesh.glb_nelv, 256);
  EXPECT_NEAR(c.time.t, 0.01, 1e-14);
  // A uniform flow through a box periodic in every direction stays uniform.
  const int32_t n = c.fluid->dofmap.size();
  for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(c.fluid->u->x()[i], 1.0, 1e-8);
  case_free(c);
}
