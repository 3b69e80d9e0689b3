// Settings the run cannot use stop the case set-up on every rank alike, before anything is
// written, with a message that names the key and the value; the edges of each range pass.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/log.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

namespace {

const std::string BDF = "The order of the BDF time scheme must be 1 to 3.";
const char* const SCALAR = R"({"scalar": {"name": "s", "Pe": 10.0,
    "solver": {"type": "cg", "preconditioner": {"type": "jacobi"}, "absolute_tolerance": 1e-9},
    "initial_condition": {"type": "uniform", "value": 0.0}}})";

void set_re(json_file& doc, double re) { doc["case"]["fluid"]["Re"] = re; }
void infinite_re(json_file& doc) { set_re(doc, std::numeric_limits<double>::infinity()); }
void nan_re(json_file& doc) { set_re(doc, std::numeric_limits<double>::quiet_NaN()); }
void case_array(json_file& doc) { doc["case"] = json_file::parse("[1, 2, 3]"); }
void case_number(json_file& doc) { doc["case"] = 5; }
void scalar_without_iterations(json_file& doc) {
  doc["case"].merge_patch(json_file::parse(SCALAR));
  doc["case"]["scalar"]["solver"]["max_iterations"] = 0;
}

struct row {
  const char* patch;  // merged into "case"
  std::string message;
  void (*edit)(json_file&) = nullptr;  // values a case file cannot spell
};

class CaseChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pe_rank == 0) scratch_ = std::make_unique<scratch_dir>("case_checks");
    root_ = shared_scratch_name(scratch_.get());
    mesh_ = root_ + "/cavity.vmsh";
    vmsh_box_write(mesh_, 2, 2, 2);
  }
  void TearDown() override {
    vork_const_registry.free();
    MPI_Barrier(vork_comm);  // every rank is done with the folder before rank 0 removes it
  }

  // The shipped cavity at order 2 on this fixture's box of 2 x 2 x 2 elements, with a few constants; `patch` is
  // merged into "case".
  json_file cavity(const std::string& patch) const {
    json_file doc =
        json_file::parse(read_file(std::string(VORK_EXAMPLES_DIR) + "/cavity/case.json"));
    json_file& c = doc["case"];
    c["mesh_file"] = mesh_;
    c["output_directory"] = root_ + "/out";
    c["numerics"]["polynomial_order"] = 2;
    c["constants"] = json_file::parse(R"([{"name": "zero", "value": 0},
        {"name": "minus", "value": -1.0}, {"name": "two", "value": 2}])");
    c.merge_patch(json_file::parse(patch));
    return doc;
  }

  // The set-up of the row's case from fresh registries, as a new process has them.
  void set_up(case_t& c, const row& r) const {
    for (auto* reg : {&vork_registry, &vork_const_registry}) {
      reg->free();
      reg->init();
    }
    vork_scratch_registry.free();
    vork_scratch_registry.init();
    json_file doc = cavity(r.patch);
    if (r.edit != nullptr) r.edit(doc);
    case_init_from_json(c, doc);
  }

  std::unique_ptr<scratch_dir> scratch_;
  std::string root_, mesh_;
};

}  // namespace

TEST_F(CaseChecks, RefusedBeforeAnythingIsWritten) {
  no_defaults_guard nd(false);
  const std::string order = "Parameter case.numerics.polynomial_order is ";
  const std::string re = "Parameter case.fluid.Re is ";
  const std::string pressure = "Parameter case.fluid.pressure_solver.";
  const std::string velocity = "Parameter case.fluid.velocity_solver.";
  const char* positive = ", but must be a positive finite number";
  const std::string re_rule = std::string(positive) + " whose inverse (the viscosity) is finite";
  const char* inverse_finite = " whose inverse is finite";
  const std::string time_order = " Parameter case.numerics.time_order is ";
  const row rows[] = {
      // The JSON kind of the objects every key lies in.
      {"{}", "Parameter case must be an object", case_array},
      {"{}", "Parameter case must be an object", case_number},
      {R"({"time": 5})", "Parameter case.time must be an object"},
      {R"({"time": [1.0]})", "Parameter case.time must be an object"},
      // The order of the BDF scheme.
      {R"({"numerics": {"time_order": 0}})", BDF + time_order + "0, but must be 1 to 3"},
      {R"({"numerics": {"time_order": 4}})", BDF + time_order + "4, but must be 1 to 3"},
      {R"({"numerics": {"time_order": "zero"}})",
       BDF + time_order + "\"zero\" (= 0), but must be 1 to 3"},
      // Points per direction: at least the 2 of a Gauss-Lobatto rule, at most 84.
      {R"({"numerics": {"polynomial_order": 0}})", order + "0, but must be 1 to 83"},
      {R"({"numerics": {"polynomial_order": -3}})", order + "-3, but must be 1 to 83"},
      {R"({"numerics": {"polynomial_order": 84}})", order + "84, but must be 1 to 83"},
      {R"({"numerics": {"polynomial_order": "zero"}})",
       order + "\"zero\" (= 0), but must be 1 to 83"},
      // Material properties.
      {R"({"fluid": {"Re": -100.0}})", re + "-100.0" + re_rule},
      {R"({"fluid": {"Re": 0.0}})", re + "0.0" + re_rule},
      {R"({"fluid": {"Re": "minus"}})", re + "\"minus\" (= -1.0)" + re_rule},
      {"{}", re + "Infinity" + re_rule, infinite_re},
      {"{}", re + "NaN" + re_rule, nan_re},
      {R"({"fluid": {"Re": null, "mu": -0.01, "rho": 1.0}})",
       "Parameter case.fluid.mu is -0.01" + std::string(positive)},
      {R"({"fluid": {"Re": null, "mu": 0.01, "rho": 0.0}})",
       "Parameter case.fluid.rho is 0.0" + std::string(positive)},
      // Solver limits, of the fluid's two solvers and a scalar's.
      {R"({"fluid": {"pressure_solver": {"max_iterations": -1}}})",
       pressure + "max_iterations is -1, but must be at least 1"},
      {R"({"fluid": {"velocity_solver": {"max_iterations": 0}}})",
       velocity + "max_iterations is 0, but must be at least 1"},
      {R"({"fluid": {"velocity_solver": {"absolute_tolerance": 0.0}}})",
       velocity + "absolute_tolerance is 0.0" + positive},
      {R"({"fluid": {"pressure_solver": {"absolute_tolerance": -1e-08}}})",
       pressure + "absolute_tolerance is -1e-08" + positive},
      // The key by its path in the case file, though read from the scalar's copy of its object.
      {"{}", "Parameter case.scalar.solver.max_iterations is 0, but must be at least 1",
       scalar_without_iterations},
      // Output files the build can write.
      {R"({"output_precision": "quad"})",
       R"(Parameter case.output_precision is "quad", but must be "single" or "double")"},
      {R"({"output_precision": "Double"})",
       R"(Parameter case.output_precision is "Double", but must be "single" or "double")"},
      {R"({"fluid": {"output_format": "zip"}})",
       R"(Parameter case.fluid.output_format is "zip", but must be "fld", "nek5000", "adios2" or "vtkhdf")"},
      {R"({"fluid": {"output_format": "hdf5"}})",
       R"(Parameter case.fluid.output_format is "hdf5", but must be "fld", "nek5000", "adios2" or "vtkhdf")"},
      {R"({"checkpoint_format": "hdf7"})",
       R"(Parameter case.checkpoint_format is "hdf7", but must be "chkp" or "hdf5")"},
      // Known, but this build writes no HDF5: refused before the first output.
      {R"({"checkpoint_format": "hdf5"})",
       R"(Vork needs to be built with HDF5 support: Parameter case.checkpoint_format is )"
       R"("hdf5", but must be "chkp" in this build)"},
      // Schedules.
      {R"({"checkpoint_value": -1.0})",
       "Parameter case.checkpoint_value is -1.0, but must be zero or positive"},
      {R"({"checkpoint_control": "tsteps", "checkpoint_value": -2})",
       "Parameter case.checkpoint_value is -2, but must be zero or positive"},
      {R"({"fluid": {"output_value": "minus"}})",
       "Parameter case.fluid.output_value is \"minus\" (= -1.0), but must be zero or positive"},
      // The step is scaled by the target: its inverse must be finite too.
      {R"({"time": {"variable_timestep": true, "target_cfl": 0.0}})",
       "Parameter case.time.target_cfl is 0.0" + std::string(positive) + inverse_finite},
      {R"({"time": {"variable_timestep": true, "target_cfl": -0.4}})",
       "Parameter case.time.target_cfl is -0.4" + std::string(positive) + inverse_finite},
      {R"({"time": {"variable_timestep": true, "target_cfl": 1e-320}})",
       "Parameter case.time.target_cfl is 1e-320" + std::string(positive) + inverse_finite},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.patch) + " -> " + r.message);
    case_t c;
    log_capture cap;
    EXPECT_FATAL(set_up(c, r), r.message);
    while (vork_log.depth() > 0) vork_log.end_section();  // the sections the stop left open
    cap.finish();
    EXPECT_FALSE(fs::exists(root_ + "/out"));
    case_free(c);
  }
}

// The edges of the ranges, and values the set-up does not read, pass; the settings checks
// write no default of their own into the case.
TEST_F(CaseChecks, EdgesPass) {
  no_defaults_guard nd(false);
  const row rows[] = {
      {R"({"numerics": {"time_order": 1, "polynomial_order": 1}})", ""},
      {R"({"numerics": {"time_order": "two", "polynomial_order": "two"}})", ""},
      {R"({"output_precision": "double", "checkpoint_format": "chkp", "checkpoint_value": 0.0,
           "fluid": {"output_format": "nek5000", "output_value": 0.0}})", ""},
      {R"({"output_checkpoints": false, "checkpoint_format": "zip", "checkpoint_value": -1.0,
           "fluid": {"output_control": "never", "output_value": -1.0}})", ""},
      {R"({"time": {"variable_timestep": false, "target_cfl": 0.0}})", ""},
      {R"({"time": {"variable_timestep": true, "target_cfl": 1e-3}})", ""},
      {R"({"fluid": {"pressure_solver": {"max_iterations": 1}}})", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.patch);
    case_t c;
    log_capture cap;
    try {
      set_up(c, r);
    } catch (const fatal_error& e) {
      ADD_FAILURE() << e.message();
    }
    cap.finish();
    // The step controller's defaults reach only the loop's own copy of "case.time".
    EXPECT_FALSE(c.params["case"]["time"].contains("max_timestep"));
    case_free(c);
  }
}
