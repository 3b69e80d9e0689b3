// Names in the case file that lead nowhere. Keys that nothing reads: after the set-up,
// simulation components included, every such key gives one warning naming its path and, when
// one is close, the key read at that place; keys under "case.user" are the user's own, and the
// shipped examples give none. A source term's field that no scheme registers stops the set-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case.hpp"
#include "common/log.hpp"
#include "common/runtime_stats.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "simulation_components/simcomp_executor.hpp"
#include "support/cavity_case_fixture.hpp"
#include "support/example_cases.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_data.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

namespace {

const char* const PNPN_MISSING = "The Pn/Pn fluid scheme is not available in this build";

// The message of every unread-key warning of `log`, in order.
std::vector<std::string> unread_warnings(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  const std::string head = "*** WARNING: ", tail = "  ***";
  for (std::string l; std::getline(in, l);) {
    const std::size_t a = l.find(head);
    if (a == std::string::npos || l.find(" is not read") == std::string::npos) continue;
    std::string m = l.substr(a + head.size());
    if (m.size() >= tail.size() && m.compare(m.size() - tail.size(), tail.size(), tail) == 0)
      m.resize(m.size() - tail.size());
    out.push_back(m);
  }
  return out;
}

// A patch of the cavity case and the unread-key warnings it gives.
struct unread_row {
  const char* where;
  const char* patch;
  std::vector<std::string> warnings;
};

class SetupNames : public cavity_case_fixture {
 protected:
  SetupNames() : cavity_case_fixture("vork_unread_") {}

  // The shipped cavity at order 2 on this fixture's mesh, `patch` merged into "case"; the
  // set-up with its components, then the report. Returns the warnings; a stop's message is
  // kept in `stop_`.
  std::vector<std::string> set_up(const std::string& patch) {
    stop_.clear();
    no_defaults_guard nd(false);
    vork_registry.free();
    vork_registry.init();
    vork_scratch_registry.free();
    vork_scratch_registry.init();
    json_file doc = cavity(patch);
    case_t cs;
    scoped_env env;
    env.clear_log_variables();
    log_capture cap;
    try {
      case_init_from_json(cs, doc);
      vork_rt_stats.init(cs.params);  // as the case driver reads it
      vork_simcomps.init(cs);
      case_report_unread_keys(cs);
    } catch (const fatal_error& e) {
      while (vork_log.depth() > 0) vork_log.end_section();  // sections the stop left open
      cap.finish();
      vork_rt_stats.free();
      vork_simcomps.free();
      case_free(cs);
      if (e.message() == PNPN_MISSING) skipped_ = true;
      stop_ = e.message();
      return {};
    }
    const std::string log = cap.finish();
    vork_rt_stats.free();
    vork_simcomps.free();
    case_free(cs);
    return unread_warnings(log);
  }

  // Each row's patch set up: no stop, and exactly its warnings, in order.
  template <std::size_t N>
  void expect_warnings(const unread_row (&rows)[N]) {
    for (const unread_row& r : rows) {
      SCOPED_TRACE(r.where);
      const std::vector<std::string> got = set_up(r.patch);
      if (skipped_) GTEST_SKIP() << "the Pn/Pn flow scheme is not in this build";
      EXPECT_EQ(stop_, "");
      EXPECT_EQ(got, r.warnings);
    }
  }

  bool skipped_ = false;
  std::string stop_;
};

}  // namespace

TEST_F(SetupNames, EachMisspeltKeyIsNamed) {
  const unread_row rows[] = {
      {"at the top", R"({"scalr": {"enabled": true}})",
       {"case.scalr is not read; did you mean case.scalar?"}},
      {"in the fluid", R"({"fluid": {"output_filname": "f"}})",
       {"case.fluid.output_filname is not read; did you mean case.fluid.output_filename?"}},
      {"in a condition",
       R"({"fluid": {"boundary_conditions": [
            {"type": "velocity_value", "zone_indices": [4], "value": [1.0, 0.0, 0.0]},
            {"type": "no_slip", "zone_indices": [1, 2, 3, 5, 6], "movng": false}]}})",
       {"case.fluid.boundary_conditions[1].movng is not read; did you mean "
        "case.fluid.boundary_conditions[1].moving?"}},
      {"in a component",
       R"({"simulation_components": [{"type": "field_writer", "fields": ["u"],
            "output_filename": "u_only", "output_contrl": "never"}]})",
       {"case.simulation_components[0].output_contrl is not read; did you mean "
        "case.simulation_components[0].output_control?"}},
      {"in a list element, with nothing close",
       R"({"constants": [{"name": "k", "value": 1, "unit": "m"}]})",
       {"case.constants[0].unit is not read."}},
      {"several, in file order, what lies under one not repeated",
       R"({"tme": {"a": 1}, "fluid": {"freez": true}})",
       {"case.fluid.freez is not read; did you mean case.fluid.freeze?",
        "case.tme is not read."}},
      {"the user's own settings", R"({"user": {"anything": {"x": 1}}})", {}},
      {"settings switched off: no checkpoints, no field output, no scalar",
       R"({"output_checkpoints": false, "fluid": {"output_control": "never"},
           "scalar": {"enabled": false, "Pe": 1.0}})",
       {"case.checkpoint_control is not read.", "case.checkpoint_value is not read.",
        "case.fluid.output_value is not read.", "case.scalar.Pe is not read."}},
  };
  expect_warnings(rows);
}

// Keys of a section the case switches off are not read, and each given one is named; what
// the run still reads there stays silent, and so does the same section switched on.
TEST_F(SetupNames, KeysOfASectionSwitchedOffAreNamed) {
  const unread_row rows[] = {
      {"checkpoints off", R"({"output_checkpoints": false, "checkpoint_filename": "c",
           "checkpoint_format": "chkp"})",
       {"case.checkpoint_control is not read.", "case.checkpoint_value is not read.",
        "case.checkpoint_filename is not read.", "case.checkpoint_format is not read."}},
      {"checkpoints off, the format kept for the checkpoint of a run stopped early",
       R"({"output_checkpoints": false, "output_at_end": false, "checkpoint_format": "chkp"})",
       {"case.checkpoint_control is not read.", "case.checkpoint_value is not read."}},
      {"checkpoints on the fluid output's schedule", R"({"checkpoint_control": "org"})",
       {"case.checkpoint_value is not read."}},
      {"checkpoints never written", R"({"checkpoint_control": "never"})",
       {"case.checkpoint_value is not read."}},
      {"the fluid's output on a count of samples", R"({"nsamples": 2,
           "fluid": {"output_control": "org"}})",
       {"case.fluid.output_value is not read."}},
      {"the scalar off", R"({"scalar": {"enabled": false, "name": "t", "Pe": 1.0,
           "solver": {"type": "cg", "absolute_tolerance": 1e-9}}})",
       {"case.scalar.name is not read.", "case.scalar.Pe is not read.",
        "case.scalar.solver is not read."}},
      {"every section on, each key given", R"({"checkpoint_filename": "c",
           "checkpoint_format": "chkp", "output_at_end": false})",
       {}},
  };
  expect_warnings(rows);
}

// Keys read whatever a switch of theirs says, but used only when it is on: given with the
// switch off, each is named as unread; with it on, the same keys stay silent.
TEST_F(SetupNames, KeysOnlyASwitchUsesAreNamedWithItOff) {
  // A field file of this cavity, from one step of a run of it.
  json_file run = cavity(R"({"time": {"end_time": 0.001}})");
  std::ofstream(dir_ / "run.json") << run.dump(1);
  const run_result made = run_command(std::string(VORK_BINARY_DIR) + "/vork run.json",
                                      dir_.string());
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const std::string file = (dir_ / "out" / "field0.f00000").string();
  const auto field_ic = [&](const char* interpolate) {
    json_file ic = json_file::parse(R"({"type": "field", "value": null,
        "interpolation": {"padding": 0.02}})");
    ic["file_name"] = file;
    ic["mesh_file_name"] = file;
    if (interpolate != nullptr) ic["interpolate"] = json_file::parse(interpolate);
    json_file patch;
    patch["fluid"]["initial_condition"] = ic;
    return patch.dump();
  };
  const auto brinkman = [](const char* enable) {
    return std::string(R"({"fluid": {"source_terms": [{"type": "brinkman",
        "limits": [0.0, 100.0], "penalty": 1.0, "output": {"enable": )") + enable +
           R"(, "precision": "dp", "format": "fld"}}]}})";
  };
  const std::string no_interpolation = field_ic(nullptr), interpolation_off = field_ic("false"),
                    interpolation_on = field_ic("true");
  const std::string brinkman_off = brinkman("false"), brinkman_on = brinkman("true");
  const unread_row rows[] = {
      {"neither dealiasing nor OIFS", R"({"numerics": {"dealias": false,
           "dealiased_polynomial_order": 4, "oifs_target_cfl": 2.0}})",
       {"case.numerics.dealiased_polynomial_order is not read.",
        "case.numerics.oifs_target_cfl is not read."}},
      {"dealiasing without OIFS", R"({"numerics": {"dealias": true,
           "dealiased_polynomial_order": 4, "oifs_target_cfl": 2.0}})",
       {"case.numerics.oifs_target_cfl is not read."}},
      {"OIFS", R"({"numerics": {"dealias": false, "oifs": true,
           "dealiased_polynomial_order": 4, "oifs_target_cfl": 2.0}})",
       {}},
      {"a field start without interpolate", no_interpolation.c_str(),
       {"case.fluid.initial_condition.interpolation is not read.",
        "case.fluid.initial_condition.mesh_file_name is not read."}},
      {"a field start with interpolate false", interpolation_off.c_str(),
       {"case.fluid.initial_condition.interpolation is not read.",
        "case.fluid.initial_condition.mesh_file_name is not read."}},
      {"a field start interpolated", interpolation_on.c_str(), {}},
      {"runtime statistics off", R"({"runtime_statistics": {"enabled": false,
           "output_profile": true}})",
       {"case.runtime_statistics.output_profile is not read."}},
      {"runtime statistics on", R"({"runtime_statistics": {"enabled": true,
           "output_profile": true}})",
       {}},
      {"the Brinkman fields not written", brinkman_off.c_str(),
       {"case.fluid.source_terms[0].output.precision is not read.",
        "case.fluid.source_terms[0].output.format is not read."}},
      {"the Brinkman fields written", brinkman_on.c_str(), {}},
  };
  expect_warnings(rows);
}

// A heated cavity: the Boussinesq term is built with the flow, before the scalars; its field
// must be one of theirs once they exist.
TEST_F(SetupNames, BuoyancyNamesAScalarOfTheCase) {
  const std::string scalar = R"("scalar": {"name": "temperature", "Pe": 10.0,
      "solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                 "absolute_tolerance": 1e-8, "max_iterations": 100},
      "initial_condition": {"type": "uniform", "value": 1.0},
      "boundary_conditions": [{"type": "dirichlet", "zone_indices": [1, 2, 3, 4, 5, 6],
                              "value": 1.0}]})";
  const std::string key = "Parameter case.fluid.source_terms[0].scalar_field is ";
  const std::string rule = ", but must be the name of a scalar of the case";
  const auto heated = [&](const std::string& term) {
    return "{" + scalar + R"(, "fluid": {"source_terms": [{"type": "boussinesq",
        "g": [0.0, -1.0, 0.0], )" + term + "}]}}";
  };
  const struct {
    const char* what;
    std::string patch;
    std::string stop;
  } rows[] = {
      {"the scalar named", heated(R"("scalar_field": "temperature", "reference_value": 1.0)"),
       ""},
      {"the default name", heated(R"("reference_value": 1.0)"), ""},
      {"a misspelt name", heated(R"("scalar_field": "temprature", "reference_value": 1.0)"),
       "Boussinesq term: scalar_field temprature is not a field of the case; its scalars: "
       "temperature. " + key + R"("temprature")" + rule},
      {"no scalars at all",
       R"({"fluid": {"source_terms": [{"type": "boussinesq", "g": [0.0, -1.0, 0.0],
           "reference_value": 1.0}]}})",
       "Boussinesq term: scalar_field temperature is not a field of the case; the case has no "
       "scalars. " + key + R"("temperature")" + rule},
      {"a field of the fluid", heated(R"("scalar_field": "v", "reference_value": 1.0)"),
       "Boussinesq term: scalar_field v is registered by the fluid, not by a scalar; its "
       "scalars: temperature. " + key + R"("v")" + rule},
      {"beta from a zero reference value", heated(R"("reference_value": 0.0)"),
       "Boussinesq term: beta defaults to 1 / reference_value, and reference_value is 0.0; "
       "give beta"},
      {"beta given with a zero reference value",
       heated(R"("reference_value": 0.0, "beta": 0.01)"), ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<std::string> got = set_up(r.patch);
    if (skipped_) GTEST_SKIP() << "the Pn/Pn flow scheme is not in this build";
    EXPECT_EQ(stop_, r.stop);
    EXPECT_EQ(got, std::vector<std::string>{});
  }
}

// The shipped examples, their case files as they stand (only the end time cut to one step),
// run through the programs that run them: no key of theirs goes unread.
TEST(Examples, CaseFilesHaveNoUnreadKeys) {
  const scratch_dir scratch("unread_examples");
  const struct {
    const char* name;
    const char* program;
  } rows[] = {{"cavity", "vork"},
              {"taylor_green", "vork"},
              {"scalar_diffusion", "vork"},
              {"piston", "vork"},
              {"compressible_wave", "compressible_wave"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path src = fs::path(VORK_EXAMPLES_DIR) / r.name;
    const fs::path dir = scratch.path() / r.name;
    test::copy_example_inputs(src, dir);
    json_file doc = json_file::parse(read_file((src / "case.json").string()));
    doc["case"]["time"]["end_time"] = doc["case"]["time"]["timestep"];
    std::ofstream(dir / "case.json") << doc.dump(2);
    const run_result res =
        run_command(std::string(VORK_MPIEXEC) + " -n 1 " + VORK_BINARY_DIR + "/" + r.program +
                        " case.json",
                    dir.string());
    ASSERT_EQ(res.status, 0) << res.out << res.err;
    EXPECT_NE(res.out.find("Normal end."), std::string::npos);
    EXPECT_EQ(unread_warnings(res.out + res.err), std::vector<std::string>{}) << res.out;
  }
}
