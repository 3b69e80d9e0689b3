// The case set-up: what it builds before the flow scheme (hooks, constants, mesh, time state,
// point zones, defaults written back) and the stops on the way there; the whole set-up with the
// Pn/Pn scheme where the build has it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/log.hpp"
#include "io/set_up_outputs.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "support/cavity_case_fixture.hpp"
#include "support/example_cases.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

namespace {

const char* const PNPN_MISSING = "The Pn/Pn fluid scheme is not available in this build";

class CaseSetup : public cavity_case_fixture {
 protected:
  CaseSetup() : cavity_case_fixture("vork_setup_") {}
};

// The field registries as a fresh process has them: a whole set-up registers the flow fields
// and hands its dofmap to the scratch registry, once per process.
void fresh_registries() {
  vork_registry.free();
  vork_registry.init();
  vork_scratch_registry.free();
  vork_scratch_registry.init();
}

int mesh_setup_calls = 0;
void count_mesh_setup(mesh_t&, time_state_t&) { ++mesh_setup_calls; }
void shorten_run(json_file& params) { params["case"]["time"]["end_time"] = 0.25; }

}  // namespace

// Up to the flow scheme: the startup hook edits the case before it is read, constants reach
// the time state and the polynomial order, the mesh is read and handed to its hook, point zones
// are built, one-rank load balancing is only logged, and the keys read get their defaults.
TEST_F(CaseSetup, EverythingBeforeTheFlowScheme) {
  no_defaults_guard nd(false);
  case_t c;
  c.user.startup = shorten_run;
  c.user.mesh_setup = count_mesh_setup;
  mesh_setup_calls = 0;
  const json_file doc = cavity(R"({
      "constants": [{"name": "order", "value": 3}, {"name": "dt", "value": 0.125},
                    {"name": "lid", "value": [1.0, 0.0, 0.0]}],
      "numerics": {"polynomial_order": "order", "time_order": 5}, "time": {"timestep": "dt"},
      "load_balancing": true, "fluid": {"scheme": "compressible"},
      "point_zones": [{"name": "corner", "geometry": "box", "x_bounds": [0.0, 0.3],
                       "y_bounds": [0.0, 0.3], "z_bounds": [0.0, 0.3]}]})");
  scoped_env env;
  env.clear_log_variables();
  fresh_registries();
  log_capture cap;
  // The compressible scheme stops in its set-up: it takes explicit orders 1 to 4 only.
  EXPECT_FATAL(case_init_from_json(c, doc),
               "The time order must be 1 to 4. Parameter case.numerics.time_order is 5, but must "
               "be 1 to 4 for the compressible scheme");
  vork_log.end_section();  // the stop left "Case" open
  const std::string log = cap.finish();
  EXPECT_NE(log.find("Creating case from JSON object"), std::string::npos) << log;
  if (pe_size == 1)
    EXPECT_NE(log.find("Load balancing requested but only one MPI rank found, ignoring."),
              std::string::npos)
        << log;
  EXPECT_EQ(c.time.end_time, 0.25);
  EXPECT_EQ(c.time.dt, 0.125);
  EXPECT_EQ(c.mesh.glb_nelv, 8);
  EXPECT_EQ(mesh_setup_calls, 1);
  EXPECT_TRUE(vork_point_zone_registry.point_zone_exists("corner"));
  EXPECT_EQ(vork_const_registry.get_vector_by_name("lid").size(), 3);
  EXPECT_EQ(c.params["case"]["load_balancing"], true);
  EXPECT_EQ(c.checkpoint.tlag, c.time.tlag.data());
  EXPECT_EQ(c.checkpoint.dtlag, c.time.dtlag.data());
  case_free(c);
  EXPECT_EQ(c.fluid, nullptr);
  case_free(c);  // twice, and on a case never set up
  case_t never;
  case_free(never);
}

// The stops before the flow scheme, one table; the default of the mesh key is written first.
TEST_F(CaseSetup, StopsBeforeTheFlowScheme) {
  no_defaults_guard nd(false);
  const struct {
    const char* patch;
    std::string message;
  } rows[] = {
      {R"({"mesh_file": null})",
       "The mesh_file keyword could not be found in the .case file. Often caused by incorrectly "
       "formatted json."},
      {R"({"mesh_file": "none.vmsh"})",
       "The mesh file none.vmsh does not exist. Parameter case.mesh_file is \"none.vmsh\", but "
       "must be the name of a mesh file that exists"},
      {R"({"time": null})", "Parameter case.time missing from the case file"},
      {R"({"fluid": {"scheme": null}})", "Parameter case.fluid.scheme missing from the case file"},
      {R"({"constants": [{"name": "b", "value": false}]})",
       "case_init_common: Unsupported constant type in case.constants for entry b. Parameter "
       "case.constants[0].value is false, but must be an integer, a real number or an array of "
       "reals"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.patch);
    vork_const_registry.free();
    vork_const_registry.init();
    case_t c;
    c.params = cavity(r.patch);
    EXPECT_FATAL(case_init_common(c), r.message);
    case_free(c);
  }
  case_t c;
  c.params = cavity(R"({"mesh_file": null})");
  EXPECT_FATAL(case_init_common(c), rows[0].message);
  EXPECT_EQ(c.params["case"]["mesh_file"], "no mesh");
}

// The whole set-up on the small cavity: defaults written back, the output directory created
// with its "/", the partitions file, a point zone reaching the initial condition, constants in
// the output value, the stops of the checkpoint and output keys, and scalars refused.
TEST_F(CaseSetup, WholeSetUp) {
  no_defaults_guard nd(false);
  {
    fresh_registries();
    case_t c;
    const json_file doc = cavity(R"({
        "constants": [{"name": "every", "value": 0.25}, {"name": "lid", "value": [2.0, 0.0, 0.0]},
                      {"name": "order", "value": 3}],
        "numerics": {"polynomial_order": "order"},
        "output_partitions": true, "fluid": {"output_value": "every",
        "initial_condition": {"type": "point_zone", "base_value": [0.0, 0.0, 0.0],
                              "zone_name": "all", "zone_value": "lid"}},
        "point_zones": [{"name": "all", "geometry": "box", "x_bounds": [-1.0, 2.0],
                         "y_bounds": [-1.0, 2.0], "z_bounds": [-1.0, 2.0]}]})");
    try {
      case_init_from_json(c, doc);
    } catch (const fatal_error& e) {
      vork_log.end_section();
      if (e.message() == PNPN_MISSING) GTEST_SKIP() << "the Pn/Pn flow scheme is not in this build";
      FAIL() << e.message();
    }
    EXPECT_EQ(c.output_directory, (dir_ / "out").string() + "/");
    EXPECT_TRUE(fs::is_directory(dir_ / "out"));
    // The partitions file waits with the set-up's other files until the run starts.
    EXPECT_FALSE(fs::exists(dir_ / "out" / "partitions.vtk"));
    vork_set_up_outputs.release();
    const std::string vtk = read_file((dir_ / "out" / "partitions.vtk").string());
    EXPECT_NE(vtk.find("MPI_Rank"), std::string::npos);
    for (const char* key : {"output_precision", "output_layout", "output_partitions",
                            "checkpoint_filename", "checkpoint_format"})
      EXPECT_TRUE(c.params["case"].contains(key)) << key;
    EXPECT_EQ(c.params["case"]["output_precision"], "single");
    EXPECT_EQ(c.params["case"]["checkpoint_format"], "chkp");
    EXPECT_EQ(c.params["case"]["fluid"]["output_filename"], "field");
    EXPECT_EQ(c.fluid->u->x()[0], 2.0);  // the zone's value, a case constant
    EXPECT_EQ(c.output_controller.count, 2);
    EXPECT_EQ(c.output_controller.controllers[0].value, 0.25);  // "every"
    EXPECT_EQ(c.fluid->space.lx, 4);                            // "order" + 1
    case_free(c);
  }
  const struct {
    const char* patch;
    const char* message;
  } rows[] = {
      {R"({"output_checkpoints": null})",
       "Parameter case.output_checkpoints missing from the case file"},
      {R"({"fluid": {"output_control": "sometimes"}})",
       "Unknown output control type for the fluid: sometimes. Parameter "
       "case.fluid.output_control is \"sometimes\", but must be \"org\", \"never\", "
       "\"tsteps\", \"nsamples\" or \"simulationtime\""},
      // Scalars are set up: an object without solver settings stops in its getters.
      // The key read from the scalar's object is named by its path in the case file too.
      {R"({"scalar": {"enabled": true}})",
       "Parameter solver.type missing from the case file: case.scalar.solver.type is missing"},
      {R"({"scalars": [{"name": "s"}]})",
       "Parameter solver.type missing from the case file: case.scalars[0].solver.type is "
       "missing"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.patch);
    fresh_registries();
    case_t c;
    c.params = cavity(r.patch);
    EXPECT_FATAL(case_init_common(c), r.message);
    case_free(c);
  }
  // Disabled or empty scalars are none.
  for (const char* patch : {R"({"scalar": {"enabled": false}})", R"({"scalars": []})"}) {
    SCOPED_TRACE(patch);
    fresh_registries();
    case_t c;
    case_init_from_json(c, cavity(patch));
    EXPECT_NE(c.fluid, nullptr);
    case_free(c);
  }
}
