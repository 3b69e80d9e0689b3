// The output part of the case set-up on a case whose flow scheme is ready: the output
// directory, the partitions file, the keys written back, the fluid output's schedule (an
// unknown control stops) and the checkpoints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "case/counting_case.hpp"
#include "comm/comm.hpp"
#include "common/log.hpp"
#include "io/fluid_output.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

namespace {

class CaseOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("vork_outputs_" + std::to_string(::getpid()))).string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    vork_const_registry.free();
    vork_const_registry.init();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    vork_const_registry.free();
  }
  std::string dir_;
};

}  // namespace

// The directory gets its "/" once and is created with its parents; an empty one writes into
// the working directory. Partitions: one owner rank per element under "MPI_Rank".
TEST_F(CaseOutputs, DirectoryAndPartitions) {
  no_defaults_guard nd(false);
  const struct {
    std::string given;
    std::string expected;
  } rows[] = {
      {dir_ + "/a/b", dir_ + "/a/b/"},
      {dir_ + "/c/", dir_ + "/c/"},
      {dir_ + "/d  ", dir_ + "/d/"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.given);
    case_t c;
    prepare_case(c, 1.0, R"("output_checkpoints": false, "output_partitions": true,
        "fluid": {"output_control": "never"})");
    c.params["case"]["output_directory"] = r.given;
    case_init_outputs(c);
    EXPECT_EQ(c.output_directory, r.expected);
    EXPECT_TRUE(fs::is_directory(r.expected));
    const std::string vtk = read_file(r.expected + "partitions.vtk");
    EXPECT_NE(vtk.find("MPI_Rank"), std::string::npos) << vtk;
    case_free(c);
  }
  case_t c;
  prepare_case(c, 1.0, R"("output_checkpoints": false, "fluid": {"output_control": "never"})");
  case_init_outputs(c);
  EXPECT_EQ(c.output_directory, "");
  EXPECT_EQ(c.params["case"]["output_directory"], "");
  EXPECT_FALSE(fs::exists("partitions.vtk"));
  case_free(c);
}

// The keys of the output set-up that have defaults are written back with them.
TEST_F(CaseOutputs, DefaultsWrittenBack) {
  no_defaults_guard nd(false);
  case_t c;
  prepare_case(c, 1.0, R"("output_checkpoints": true, "checkpoint_control": "never",
      "fluid": {"output_control": "never"})");
  c.params["case"]["output_directory"] = dir_;
  case_init_outputs(c);
  const json_file& k = c.params["case"];
  EXPECT_EQ(k["output_partitions"], false);
  EXPECT_EQ(k["output_precision"], "single");
  EXPECT_EQ(k["output_layout"], 1);
  EXPECT_EQ(k["checkpoint_filename"], "fluid");
  EXPECT_EQ(k["checkpoint_format"], "chkp");
  EXPECT_EQ(k["fluid"]["output_filename"], "field");
  EXPECT_EQ(k["fluid"]["output_format"], "fld");
  EXPECT_EQ(k["fluid"]["output_mesh_in_all_files"], false);
  EXPECT_EQ(k["fluid"]["ale"]["enabled"], false);
  EXPECT_EQ(k["fluid"]["output_subdivide"], false);
  EXPECT_EQ(c.fluid_output.output_file.get_base_fname(), dir_ + "/field.fld");
  EXPECT_FALSE(c.fluid_output.mesh_in_all_files);
  EXPECT_EQ(c.checkpoint_output.output_file.get_base_fname(), dir_ + "/fluid.chkp");
  case_free(c);

  // No defaults: a key with a default is required too.
  no_defaults_guard strict(true);
  case_t s;
  prepare_case(s, 1.0, R"("output_checkpoints": false, "fluid": {"output_control": "never"})");
  EXPECT_FATAL(case_init_outputs(s), "Parameter case.output_directory missing from the case file");
  case_free(s);
}

// The schedules, one table: the fluid output's control words with literal and constant values,
// "org" from "case.nsamples", the checkpoint schedule from its first step on; the stops.
TEST_F(CaseOutputs, Schedules) {
  no_defaults_guard nd(false);
  vork_const_registry.add_integer_scalar(4, "four");
  vork_const_registry.add_real_scalar(0.25, "quarter");
  const struct {
    const char* keys;
    const char* fluid_mode;
    double fluid_value;
    const char* chkp_mode;  // null: no checkpoint output
    double chkp_value;
    const char* message;    // the stop, or null
  } rows[] = {
      {R"("output_checkpoints": false, "fluid": {"output_control": "tsteps", "output_value": 3})",
       "tsteps", 3.0, nullptr, 0.0, nullptr},
      {R"("output_checkpoints": false, "fluid": {"output_control": "nsamples", "output_value": "four"})",
       "nsamples", 4.0, nullptr, 0.0, nullptr},
      {R"("output_checkpoints": false, "fluid": {"output_control": "simulationtime", "output_value": "quarter"})",
       "simulationtime", 0.25, nullptr, 0.0, nullptr},
      {R"("output_checkpoints": false, "nsamples": "four", "fluid": {"output_control": "org"})",
       "nsamples", 4.0, nullptr, 0.0, nullptr},
      {R"("output_checkpoints": false, "fluid": {"output_control": "never"})", "never", 0.0,
       nullptr, 0.0, nullptr},
      {R"("output_checkpoints": true, "checkpoint_control": "tsteps", "checkpoint_value": "four",
          "fluid": {"output_control": "never"})",
       "never", 0.0, "tsteps", 4.0, nullptr},
      {R"("output_checkpoints": true, "checkpoint_control": "simulationtime",
          "checkpoint_value": 0.5, "fluid": {"output_control": "never"})",
       "never", 0.0, "simulationtime", 0.5, nullptr},
      {R"("output_checkpoints": true, "checkpoint_control": "never",
          "fluid": {"output_control": "never"})",
       "never", 0.0, "never", 0.0, nullptr},
      {R"("fluid": {"output_control": "never"})", nullptr, 0, nullptr, 0,
       "Parameter case.output_checkpoints missing from the case file"},
      {R"("output_checkpoints": false, "fluid": {"output_control": "sometimes "})", nullptr, 0,
       nullptr, 0,
       "Unknown output control type for the fluid: sometimes. Parameter "
       "case.fluid.output_control is \"sometimes \", but must be \"org\", \"never\", "
       "\"tsteps\", \"nsamples\" or \"simulationtime\""},
      {R"("output_checkpoints": false, "fluid": {"output_control": "tsteps"})", nullptr, 0,
       nullptr, 0, "Parameter case.fluid.output_value missing from the case file"},
      {R"("output_checkpoints": true, "checkpoint_control": "weekly",
          "fluid": {"output_control": "never"})",
       nullptr, 0, nullptr, 0,
       "The control parameter must be simulationtime, nsamples tsteps, or never, but received "
       "weekly: Parameter case.checkpoint_control is \"weekly\", but must be \"tsteps\", "
       "\"nsamples\", \"simulationtime\" or \"never\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.keys);
    case_t c;
    prepare_case(c, 2.0, r.keys);
    c.params["case"]["output_directory"] = dir_;
    scoped_env env;
    env.clear_log_variables();
    log_capture cap;
    if (r.message != nullptr) {
      EXPECT_FATAL(case_init_outputs(c), r.message);
      while (vork_log.depth() > 0) vork_log.end_section();
      cap.finish();
      case_free(c);
      continue;
    }
    case_init_outputs(c);
    cap.finish();
    const int32_t n = r.chkp_mode == nullptr ? 1 : 2;
    ASSERT_EQ(c.output_controller.count, n);
    EXPECT_EQ(c.output_controller.outputs[0], &c.fluid_output);
    EXPECT_EQ(c.output_controller.controllers[0].mode, r.fluid_mode);
    EXPECT_EQ(c.output_controller.controllers[0].value, r.fluid_value);
    EXPECT_EQ(c.output_controller.controllers[0].start_time, 0.0);
    if (r.chkp_mode != nullptr) {
      EXPECT_EQ(c.output_controller.outputs[1], &c.checkpoint_output);
      EXPECT_EQ(c.output_controller.controllers[1].mode, r.chkp_mode);
      EXPECT_EQ(c.output_controller.controllers[1].value, r.chkp_value);
      EXPECT_EQ(c.output_controller.controllers[1].start_time, 2.220446049250313e-16);
    }
    case_free(c);
  }
}

// Output precision: "double" gives 8-byte reals, "single" 4 (other words stop the set-up); a
// moving mesh goes into every file.
TEST_F(CaseOutputs, PrecisionAndMeshInEveryFile) {
  no_defaults_guard nd(false);
  const struct {
    const char* keys;
    const char* file;   // the first field file
    size_t bytes_per_value;
    bool mesh_in_all;
  } rows[] = {
      {R"("output_precision": "double")", "field0.f00000", 8, false},
      {R"("output_precision": "single")", "field0.f00000", 4, false},
      {R"("fluid": {"ale": {"enabled": true}})", "field0.f00000", 4, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.keys);
    case_t c;
    prepare_case(c, 2.0, r.keys);
    c.params["case"]["output_checkpoints"] = false;
    c.params["case"]["fluid"]["output_control"] = "never";
    c.params["case"]["output_directory"] = dir_;
    case_init_outputs(c);
    EXPECT_EQ(c.fluid_output.mesh_in_all_files, r.mesh_in_all);
    c.fluid_output.sample(0.0);
    const std::string f = read_file(dir_ + "/" + r.file);
    // Header, tag and element ids, then x, y, z, u, v, w and p of 2 elements of 27 points
    // (with the mesh in every file also the later ones would hold coordinates).
    const size_t values = 7 * 2 * 27;
    EXPECT_GE(f.size(), values * r.bytes_per_value);
    EXPECT_LT(f.size(), values * r.bytes_per_value + 300);
    EXPECT_EQ(f.substr(0, 6), "#std " + std::to_string(r.bytes_per_value)) << f.substr(0, 20);
    case_free(c);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}
