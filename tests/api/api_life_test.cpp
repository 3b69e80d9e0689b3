// The C interface's life cycle and case handle, called from C++ with the throwing fatal
// handler: handle checks, case text conversion, stepping (start, end, a finished case, cases
// stepped in turn, the loop clock), names, output execution, registries and record reuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "api/api_session.hpp"
#include "api/vork_api.hpp"
#include "case/counting_case.hpp"
#include "common/log.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

using namespace vork::test;
using vork::json_file;
namespace fs = std::filesystem;

namespace {

const char* const kNoMesh =
    "The mesh_file keyword could not be found in the .case file. Often caused by incorrectly "
    "formatted json.";

// A record made by the interface and filled with the counting case (fixed dt 0.1 up to `end`,
// no outputs); `time` is its "case.time" object, which vork_step's controller reads.
struct counting_slot {
  counting_slot(double end, const std::string& time = R"({"timestep": 0.1})") {
    ::vork_case_allocate(&slot);
    build_case(*slot, "", end, 0, R"("time": )" + time);
  }
  ~counting_slot() {
    vork::case_free(*slot);
    delete slot;
  }
  vork_case* slot = nullptr;
};

// The numbers that follow `label` on every log line holding it.
std::vector<double> logged_values(const std::string& log, const std::string& label) {
  std::vector<double> v;
  for (size_t p = log.find(label); p != std::string::npos; p = log.find(label, p + 1))
    v.push_back(std::strtod(log.c_str() + p + label.size(), nullptr));
  return v;
}

// Every entry of a case's 10 function-space slots and the number of files in `dir`.
size_t files_in(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

}  // namespace

TEST(CApiLife, NullSlotStopsEveryHandleFunction) {
  vork_case* empty = nullptr;
  double* d = nullptr;
  int64_t* ids = nullptr;
  int n = 0;
  const std::vector<std::pair<const char*, std::function<void(vork_case**)>>> calls = {
      {"vork_case_free", [](vork_case** h) { ::vork_case_free(h); }},
      {"vork_case_time", [](vork_case** h) { ::vork_case_time(h); }},
      {"vork_case_end_time", [](vork_case** h) { ::vork_case_end_time(h); }},
      {"vork_case_tstep", [](vork_case** h) { ::vork_case_tstep(h); }},
      {"vork_solve", [](vork_case** h) { ::vork_solve(h); }},
      {"vork_step", [](vork_case** h) { ::vork_step(h); }},
      {"vork_output_ctrl_execute", [](vork_case** h) { ::vork_output_ctrl_execute(h, true); }},
      {"vork_case_fluid_dofmap",
       [&](vork_case** h) { ::vork_case_fluid_dofmap(h, &ids, &d, &d, &d, &n); }},
      {"vork_case_fluid_space",
       [&](vork_case** h) {
         ::vork_case_fluid_space(h, &n, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d);
       }},
      {"vork_case_fluid_coef", [&](vork_case** h) {
         ::vork_case_fluid_coef(h, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d,
                                &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d);
       }}};
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_FATAL(call(&empty), "Invalid Vork case");
    EXPECT_FATAL(call(nullptr), "Invalid Vork case");
  }
  EXPECT_FATAL(::vork_case_allocate(nullptr), "Invalid Vork case");
  EXPECT_FATAL(::vork_case_init(nullptr, 0, nullptr), "Invalid Vork case");
  // A record without a fluid scheme has nothing for the fluid accessors.
  ::vork_case_allocate(&empty);
  EXPECT_FATAL(::vork_case_fluid_dofmap(&empty, &ids, &d, &d, &d, &n),
               "The Vork case has no fluid scheme");
  delete empty;
}

// The document is the first len bytes: text after them (here in a buffer with no NUL at all)
// is never read; no text gives an empty document and the set-up's own first stop.
TEST(CApiLife, CaseTextIsReadToItsLength) {
  const shared_dir dir("capi_text");
  const api_session session(dir.name());
  const std::string text = cavity_text(dir.name(), 2, 3, R"({"time": {"end_time": 0.25}})");
  std::vector<char> buffer(text.begin(), text.end());
  for (const char c : std::string("}} trailing, not JSON ]"))  // no terminating NUL
    buffer.push_back(c);
  const char* p = buffer.data();
  vork_case* slot = nullptr;
  ::vork_case_init(&p, static_cast<int>(text.size()), &slot);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(::vork_case_end_time(&slot), 0.25);
  EXPECT_EQ(::vork_case_tstep(&slot), 0);
  EXPECT_EQ(count_of(session.log(), "Creating case from JSON object"), 1);
  ::vork_case_free(&slot);
  reset_registries();

  struct row {
    const char* what;
    bool null_slot_address;  // the address of the text slot itself is NULL
    const char* text;
    int len;
    const char* message;
  };
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  for (const row& r : {row{"null text slot", true, "{}", 2, kNoMesh},
                       row{"null text", false, nullptr, 10, kNoMesh},
                       row{"zero length", false, "{\"case\": 1}", 0, kNoMesh},
                       row{"negative length", false, "{\"case\": 1}", -4, kNoMesh},
                       row{"cut inside the text", false, "{\"case\": {}}", 5,
                           "The case text is not valid JSON: line 1, column 5."},
                       row{"a key given twice", false, "{\"case\": {\"a\": 1, \"a\": 2}}", 26,
                           "The case text gives case.a twice, at line 1, column 11 and at "
                           "line 1, column 19: each key of an object is given once."},
                       row{"too deep", false, deep.c_str(), static_cast<int>(deep.size()),
                           "The case text is nested deeper than 512 levels."}}) {
    SCOPED_TRACE(r.what);
    const char* t = r.text;
    EXPECT_FATAL(::vork_case_init(r.null_slot_address ? nullptr : &t, r.len, &slot),
                 r.message);
    EXPECT_NE(slot, nullptr);  // allocated before the set-up began, then reused
    vork::case_free(*slot);
    reset_registries();
  }
  delete slot;
}

TEST(CApiLife, StepWithoutCaseTimeStops) {
  vork_case* slot = nullptr;
  ::vork_case_allocate(&slot);
  EXPECT_FATAL(::vork_step(&slot), "Parameter case.time missing from the case file");
  EXPECT_EQ(slot->dt_controller, nullptr);
  delete slot;
}

TEST(CApiLife, JobInfoBeforeInitWarnsAndReturns) {
  const run_result r = run_command(std::string(VORK_CHILD_DIR) + "/job_info_child");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, " *** WARNING: Vork has not been initialised ***\nreturned\n");
  EXPECT_EQ(r.err, "");
}

// The first call runs the start and the first step; the call whose step reaches the end time
// also runs the end (a one-step case: all three in one call). Later calls do nothing.
TEST(CApiLife, StepStartsStepsAndEndsOnce) {
  struct row {
    double end;
    int steps;
  };
  for (const row& r : {row{0.1, 1}, row{0.3, 3}}) {
    SCOPED_TRACE(r.steps);
    scoped_env env;
    env.clear_log_variables();
    log_capture cap;
    counting_slot c(r.end);
    for (int call = 1; call <= r.steps; ++call) {
      ::vork_step(&c.slot);
      const std::string log = cap.text();
      EXPECT_EQ(count_of(log, "Starting simulation"), 1);
      EXPECT_EQ(::vork_case_tstep(&c.slot), call);
      EXPECT_EQ(count_of(log, "Normal end."), call == r.steps ? 1 : 0);
      EXPECT_EQ(c.slot->dt_controller == nullptr, call == r.steps);
    }
    EXPECT_NEAR(::vork_case_time(&c.slot), r.end, 1e-12);
    // A finished case: no second final output, finalise hook or "Normal end.".
    const std::string before = cap.text();
    ::vork_step(&c.slot);
    ::vork_step(&c.slot);
    EXPECT_EQ(cap.text(), before);
    EXPECT_EQ(::vork_case_tstep(&c.slot), r.steps);
    EXPECT_EQ(c.slot->dt_controller, nullptr);
  }
}

// Each case steps with its own controller from its own "case.time": a variable-step case
// stepped in turn with a fixed-step one (which ends first) takes the steps it takes alone.
TEST(CApiLife, CasesSteppedInTurnKeepTheirOwnControllers) {
  const std::string variable = R"({"variable_timestep": true, "target_cfl": 0.25})";
  const int steps = 6;
  scoped_env env;
  env.clear_log_variables();
  log_capture cap;
  std::vector<double> alone;
  {
    counting_slot b(10.0, variable);
    for (int s = 0; s < steps; ++s) {
      ::vork_step(&b.slot);
      alone.push_back(::vork_case_time(&b.slot));
    }
  }
  ASSERT_NE(alone[0], 0.1);  // the controller scaled the first step
  counting_slot a(0.2);
  counting_slot b(10.0, variable);
  std::vector<double> in_turn;
  for (int s = 0; s < steps; ++s) {
    ::vork_step(&a.slot);
    ::vork_step(&b.slot);
    in_turn.push_back(::vork_case_time(&b.slot));
  }
  EXPECT_EQ(in_turn, alone);
  EXPECT_EQ(::vork_case_tstep(&a.slot), 2);
  EXPECT_NEAR(::vork_case_time(&a.slot), 0.2, 1e-12);
  EXPECT_EQ(a.slot->dt_controller, nullptr);
  EXPECT_NE(b.slot->dt_controller, nullptr);
  while (vork::vork_log.depth() > 0) vork::vork_log.end_section();  // b never ends
}

// The step summary's elapsed time runs from the start of the stepping, not of each call:
// with 30 ms between calls the third step reports at least 60 ms.
TEST(CApiLife, ElapsedTimeCountsFromTheStart) {
  scoped_env env;
  env.clear_log_variables();
  log_capture cap;
  counting_slot c(0.3);
  for (int call = 0; call < 3; ++call) {
    if (call > 0) usleep(30000);
    ::vork_step(&c.slot);
  }
  const std::vector<double> elapsed = logged_values(cap.text(), "Total elapsed time (s):");
  ASSERT_EQ(elapsed.size(), 3u);
  EXPECT_LT(elapsed[0], 0.03);
  EXPECT_GE(elapsed[1], 0.03);
  EXPECT_GE(elapsed[2], 0.06);
}

// Names are taken up to their NUL, of any length, trailing blanks removed.
TEST(CApiLife, NamesAreTakenWhole) {
  scoped_env env;
  env.clear_log_variables();
  log_capture cap;
  counting_slot c(0.1);
  vork::vork_registry.init();
  vork::vork_registry.add_field(c.slot->fluid->dofmap, "u");
  double* u = vork::vork_registry.get_field_by_name("u").x();
  EXPECT_EQ(::vork_field("u"), u);
  EXPECT_EQ(::vork_field("u   "), u);
  EXPECT_EQ(::vork_field_size("u  "), c.slot->fluid->dofmap.size());
  const std::string long_name = std::string(8200, 'q') + "z";
  EXPECT_FATAL(::vork_field(long_name.c_str()),
               "Field " + long_name + " could not be found in the registry");
  EXPECT_FATAL(::vork_field("U"), "Field U could not be found in the registry");
  vork::vork_registry.free();
}

// vork_registry_free leaves the constants; vork_registry_init empties both.
TEST(CApiLife, RegistryFreeKeepsTheConstants) {
  scoped_env env;
  env.clear_log_variables();
  log_capture cap;
  counting_slot c(0.1);
  ::vork_registry_init();
  vork::vork_registry.add_field(c.slot->fluid->dofmap, "f");
  vork::vork_const_registry.add_real_scalar(2.5, "k");
  ::vork_registry_free();
  EXPECT_FALSE(vork::vork_registry.field_exists("f"));
  ASSERT_TRUE(vork::vork_const_registry.real_scalar_exists("k"));
  EXPECT_EQ(vork::vork_const_registry.get_real_scalar_by_name("k"), 2.5);
  vork::vork_registry.add_field(c.slot->fluid->dofmap, "f");
  ::vork_registry_init();
  EXPECT_FALSE(vork::vork_registry.field_exists("f"));
  EXPECT_FALSE(vork::vork_const_registry.real_scalar_exists("k"));
  EXPECT_EQ(vork::vork_registry.get_size(), 25);
  ::vork_scratch_registry_init();
  EXPECT_EQ(vork::vork_scratch_registry.get_size(), 10);
  ::vork_scratch_registry_free();
  EXPECT_EQ(vork::vork_scratch_registry.get_size(), 0);
  vork::vork_registry.free();
}

// Between steps, only the outputs due are written without force, every output with it.
TEST(CApiLife, OutputExecutionWritesDueOrAll) {
  const shared_dir dir("capi_out");
  const api_session session(dir.name());
  // Fields every 0.002, checkpoints every 0.003: at t = 0.002 only the fields are due.
  const std::string text = cavity_text(dir.name(), 2, 5, R"({"output_checkpoints": true,
      "checkpoint_control": "simulationtime", "checkpoint_value": 0.003,
      "fluid": {"output_control": "simulationtime", "output_value": 0.002}})");
  vork_case* slot = nullptr;
  init_case(text, &slot);
  ::vork_step(&slot);  // the first output (t = 0) and one step
  const size_t start = files_in(dir.name());
  ::vork_output_ctrl_execute(&slot, false);  // t = 0.001: nothing due
  EXPECT_EQ(files_in(dir.name()), start);
  ::vork_step(&slot);  // t = 0.002: the step's own controller writes the fields
  const size_t after_step = files_in(dir.name());
  EXPECT_EQ(after_step, start + 1);
  // Every output: fields and a checkpoint with its companion file.
  ::vork_output_ctrl_execute(&slot, true);
  EXPECT_EQ(files_in(dir.name()), after_step + 3);
  EXPECT_TRUE(fs::exists(dir / "fluid00000.state")) << session.log();
  EXPECT_TRUE(fs::exists(dir / "fluid00000.chkp")) << session.log();
  ::vork_case_free(&slot);
  delete slot;
}
