// The simulation loop on a small hand-built case whose flow scheme adds one to every velocity
// value per step: the time advance and its lags, the step log, the final outputs and the
// job-limit checkpoint, and a restart from a checkpoint of the loop.
#include "simulation.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "case.hpp"
#include "case/counting_case.hpp"
#include "common/json_utils.hpp"
#include "common/log.hpp"
#include "common/vork.hpp"
#include "simulation_components/simcomp_executor.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/vmsh_box.hpp"
#include "time_schemes/time_scheme_controller.hpp"
#include "time_step_controller.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

namespace {

counting_scheme_t& scheme(case_t& c) { return static_cast<counting_scheme_t&>(*c.fluid); }

// A started loop with its log captured: the time state reset and simulation_init run.
struct started_loop {
  explicit started_loop(case_t& c) {
    env.clear_log_variables();
    json_file tp = json_file::object();
    dt_controller.init(tp);
    c.time.reset();
    simulation_init(c, dt_controller);
  }
  scoped_env env;
  log_capture cap;
  time_step_controller_t dt_controller;
};

// The loop as the driver runs it; returns the log.
std::string run(case_t& c, bool loop_clock = true, int max_steps = 1000) {
  started_loop loop(c);
  for (int s = 0; s < max_steps && !c.time.is_done(); ++s)
    simulation_step(c, loop.dt_controller,
                    loop_clock ? std::optional<double>(0.0) : std::nullopt);
  simulation_finalize(c);
  return loop.cap.finish();
}

bool has(const std::string& log, const std::string& piece) {
  return log.find(piece) != std::string::npos;
}

std::string fresh_dir(const std::string& name) {
  const fs::path d = fs::temp_directory_path() / ("vork_sim_" + std::to_string(::getpid())) / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string() + "/";
}

// A whole run up to `end` with checkpoints every `every` steps in a fresh directory `name`.
std::string checkpointed_run(const std::string& name, double end, int every) {
  const std::string dir = fresh_dir(name);
  case_t c;
  build_case(c, dir, end, every);
  run(c);
  case_free(c);
  return dir;
}

// The counting scheme whose CFL number is NaN from its third step on, as that of a velocity
// holding NaN is.
class nan_cfl_scheme_t : public counting_scheme_t {
 public:
  double compute_cfl(double) override {
    return steps_ < 2 ? 0.5 : std::numeric_limits<double>::quiet_NaN();
  }
  void step(time_state_t& t, time_step_controller_t& dtc) override {
    counting_scheme_t::step(t, dtc);
    ++steps_;
  }

 private:
  int steps_ = 0;
};

}  // namespace

// A NaN CFL number stops the loop before the step that would use it, naming the steps taken
// and the time; the steps before it ran.
TEST(SimulationLoop, NaNCflStopsTheRun) {
  case_t c;
  build_case(c, fresh_dir("nan_cfl"), 1.0, 0);
  c.fluid = std::make_unique<nan_cfl_scheme_t>();
  c.fluid->init(c.mesh, 3, c.params, c.user, c.checkpoint);
  started_loop loop(c);
  simulation_step(c, loop.dt_controller);
  simulation_step(c, loop.dt_controller);
  EXPECT_FATAL(simulation_step(c, loop.dt_controller),
               "CFL: NaN after step 2 at t = 2.0000000E-01: the flow field holds values that "
               "are not numbers");
  EXPECT_EQ(c.time.tstep, 2);
  EXPECT_EQ(scheme(c).own[0].x()[0], 2.0);
  vork_log.end_section();  // the stop left "Starting simulation" open
  loop.cap.finish();
  case_free(c);
}

// Lags and coefficients: the first step doubles the start level into lag 1, later steps shift;
// the orders rise by one per step to the scheme's maximum.
TEST(SimulationLoop, AdvanceTime) {
  time_state_t t;
  t.init_from_components(0.0, 1.0, 0.1);
  t.reset();
  time_scheme_controller_t ctl;
  ctl.init(3);
  simulation_advance_time(t, &ctl);
  EXPECT_EQ(t.tstep, 1);
  EXPECT_DOUBLE_EQ(t.t, 0.1);
  EXPECT_EQ(t.tlag[0], 0.0);
  EXPECT_EQ(t.tlag[1], 0.0);
  EXPECT_EQ(t.dtlag[0], 0.1);
  EXPECT_EQ(t.dtlag[1], 0.1);
  EXPECT_EQ(ctl.bdf_order, 1);
  t.dt = 0.2;
  simulation_advance_time(t, &ctl);
  EXPECT_DOUBLE_EQ(t.tlag[0], 0.1);
  EXPECT_EQ(t.tlag[1], 0.0);
  EXPECT_EQ(t.dtlag[0], 0.2);
  EXPECT_EQ(t.dtlag[1], 0.1);
  EXPECT_EQ(ctl.bdf_order, 2);
  for (int i = 0; i < 3; ++i) simulation_advance_time(t, &ctl);
  EXPECT_EQ(ctl.bdf_order, 3);
  EXPECT_EQ(t.tstep, 5);
  // Without a controller only the lags move.
  time_state_t plain;
  plain.init_from_components(1.0, 2.0, 0.5);
  plain.reset();
  plain.tlag[1] = -7.0;
  simulation_advance_time(plain, nullptr);
  EXPECT_EQ(plain.tlag[0], 1.0);
  EXPECT_EQ(plain.tlag[1], 1.0);  // the reset value shifted in
  EXPECT_EQ(plain.t, 1.5);
}

// The step count a restart reads from the time and its lags, after every step of the loop's
// time advance: exact in the first nine steps with any step sizes (also at a start time other
// than 0, and 0 before the first step); from step 10 on exact with a fixed step, at least 10
// with a variable one.
TEST(SimulationLoop, StepsFromLagsCountTheStepsTaken) {
  for (const bool variable : {false, true}) {
    SCOPED_TRACE(variable ? "variable step" : "fixed step");
    time_state_t t;
    t.init_from_components(2.5, 100.0, 0.01);
    t.reset();
    time_scheme_controller_t ctl;
    ctl.init(3);
    EXPECT_EQ(t.steps_from_lags(), 0);
    for (int k = 1; k <= 40; ++k) {
      if (variable) t.dt = 0.01 * (1.0 + 0.5 * std::sin(k));
      simulation_advance_time(t, &ctl);
      if (k < 10 || !variable)
        EXPECT_EQ(t.steps_from_lags(), k) << k;
      else
        EXPECT_GE(t.steps_from_lags(), 10) << k;
    }
  }
}

// One whole run: the start and step lines, the fluid stepped once per step, the elapsed-time
// line only with a loop clock, the final forced output with its default written back.
TEST(SimulationLoop, RunLogAndFinalOutput) {
  const std::string dir = fresh_dir("run");
  for (const bool clock : {true, false}) {
    SCOPED_TRACE(clock);
    case_t c;
    build_case(c, dir, 0.5, 2);
    const std::string log = run(c, clock);
    EXPECT_TRUE(has(log, "T  : [  0.0000000E+00,   0.5000000E+00]")) << log;
    EXPECT_TRUE(has(log, "dt :    0.1000000E+00")) << log;
    EXPECT_TRUE(has(log, "CFL:  0.5000  dt: 1.0000000E-01")) << log;
    EXPECT_TRUE(has(log, "Fluid step time (s):   ")) << log;
    EXPECT_TRUE(has(log, "Total time for step        5 (s): ")) << log;
    EXPECT_EQ(has(log, "Total elapsed time (s):           "), clock) << log;
    EXPECT_FALSE(has(log, "Scalar")) << log;
    EXPECT_TRUE(has(log, "Normal end.")) << log;
    EXPECT_EQ(c.time.tstep, 5);
    EXPECT_EQ(scheme(c).own[0].x()[0], 5.0);
    EXPECT_EQ(c.params["case"]["output_at_end"], true);
    EXPECT_EQ(c.fluid->time_coeffs->bdf_order, 3);
    // Checkpoints at the start, after steps 2 and 4 and the forced one at the end; no
    // job-limit file.
    EXPECT_TRUE(fs::exists(dir + "fluid00003.chkp"));
    EXPECT_FALSE(fs::exists(dir + "fluid00004.chkp"));
    EXPECT_FALSE(fs::exists(dir + "joblimit.chkp"));
    case_free(c);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
}

// The end of a run, one table: output at the end or not, run finished or stopped early, the
// job-limit file's suffix. "hdf5" stops in the file layer.
TEST(SimulationLoop, FinalizeTable) {
  const struct {
    const char* extra;
    int steps;            // steps before finalize (the end is after 5)
    bool joblimit;        // joblimit.chkp written
    int checkpoints;      // checkpoint files: at the start, after step 2 and 4, at the end
    const char* message;  // stop of the file layer, or null
  } rows[] = {
      {R"("output_at_end": false)", 3, true, 2, nullptr},
      {R"("output_at_end": false)", 5, false, 3, nullptr},
      {R"("output_at_end": true)", 3, false, 3, nullptr},
      {"", 3, false, 3, nullptr},
      {R"("output_at_end": false, "checkpoint_format": "chkp")", 3, true, 2, nullptr},
      {R"("output_at_end": false, "checkpoint_format": "hdf5")", 3, false, 2,
       "Vork needs to be built with HDF5 support"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.extra + std::string(" steps ") + std::to_string(r.steps));
    const std::string dir = fresh_dir("fin");
    case_t c;
    build_case(c, dir, 0.5, 2, r.extra);
    started_loop loop(c);
    for (int s = 0; s < r.steps; ++s) simulation_step(c, loop.dt_controller);
    if (r.message != nullptr) {
      EXPECT_FATAL(simulation_finalize(c), r.message);
      vork_log.end_section();  // the stop left "Starting simulation" open
      loop.cap.finish();
      case_free(c);
      continue;
    }
    simulation_finalize(c);
    const std::string log = loop.cap.finish();
    EXPECT_EQ(fs::exists(dir + "joblimit.chkp"), r.joblimit);
    EXPECT_EQ(has(log, "! saving checkpoint >>>"), r.joblimit) << log;
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("fluid", 0) == 0 &&
          e.path().filename().string().ends_with(".chkp"))
        ++n;
    EXPECT_EQ(n, r.checkpoints);
    case_free(c);
  }
}

// A restart from the checkpoint after step 2 of 4: the fields, time and lags come back, the
// step counter and the time scheme's orders continue from step 2 (second order of three), and
// the steps that follow write the same final checkpoint bytes as the run that went through.
TEST(SimulationLoop, RestartContinuesTheRun) {
  const std::string dir = checkpointed_run("through", 0.4, 2);
  const std::string dir2 = fresh_dir("restarted");
  case_t c;
  build_case(c, dir2, 0.4, 2,
             R"("restart_file": ")" + dir + R"(fluid00001.chkp", "output_at_end": true)");
  started_loop loop(c);
  EXPECT_EQ(scheme(c).restarts, 1);
  EXPECT_EQ(c.time.tstep, 2);
  EXPECT_DOUBLE_EQ(c.time.t, 0.2);
  EXPECT_EQ(c.fluid->time_coeffs->bdf_order, 2);
  EXPECT_EQ(scheme(c).own[0].x()[0], 2.0);
  EXPECT_EQ(scheme(c).own[2].x()[0], 6.0);
  while (!(c.time.t >= 0.4 - 1e-12)) simulation_step(c, loop.dt_controller);
  simulation_finalize(c);
  const std::string log = loop.cap.finish();
  const size_t restart = log.find("Restarting from checkpoint");
  const size_t start = log.find("Starting simulation");
  ASSERT_NE(restart, std::string::npos) << log;
  EXPECT_LT(restart, start);
  EXPECT_TRUE(has(log, "File :   " + dir + "fluid00001.chkp")) << log;
  EXPECT_TRUE(has(log, "Time :   0.2000000E+00")) << log;
  EXPECT_TRUE(has(log, "T  : [  0.2000000E+00,   0.4000000E+00]")) << log;
  EXPECT_EQ(scheme(c).own[0].x()[0], 4.0);
  // The forced final checkpoint of the restarted run equals the through run's.
  EXPECT_EQ(read_file(dir + "fluid00002.chkp"), read_file(dir2 + "fluid00002.chkp"));
  EXPECT_FALSE(read_file(dir + "fluid00002.chkp").empty());
  case_free(c);
}

namespace {

// The (step, time) of every compute of the probe component below.
std::vector<std::pair<int32_t, double>> computes;

struct compute_probe_t final : simulation_component_t {
  void init(json_file& json, case_t& c) override { init_base(json, c); }
  void free() override { free_base(); }
  void compute_(const time_state_t& time) override { computes.emplace_back(time.tstep, time.t); }
};

}  // namespace

// The driver's loop meets the end time within its tolerance: 0.1 in ten steps of 0.01 (which
// sum to a rounding short of it), 0.3 in three of 0.1 (a rounding past it); a component
// computes in every step, the last one included, so its state is that of the end.
TEST(SimulationLoop, EndTimeIsMetAndComponentsComputeInTheLastStep) {
  static const bool registered = [] {
    register_simulation_component("compute_probe", [](std::unique_ptr<simulation_component_t>& s) {
      s = std::make_unique<compute_probe_t>();
    });
    return true;
  }();
  (void)registered;
  const struct {
    double end, dt;
    int32_t steps;
  } rows[] = {{0.1, 0.01, 10}, {0.3, 0.1, 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.end);
    computes.clear();
    case_t c;
    const std::string time = R"("time": {"end_time": )" + std::to_string(r.end) +
                             R"(, "timestep": )" + std::to_string(r.dt) + "}, ";
    build_case(c, "", r.end, 0, time + R"("simulation_components": [{"type": "compute_probe"}])");
    c.time.init_from_components(0.0, r.end, r.dt);
    {
      scoped_env env;
      env.clear_log_variables();
      log_capture cap;
      vork_simcomps.init(c);
      vork_solve(c);
      cap.finish();
    }
    EXPECT_EQ(c.time.tstep, r.steps);
    EXPECT_NEAR(c.time.t, r.end, 1e-12);
    ASSERT_EQ(computes.size(), static_cast<size_t>(r.steps));
    EXPECT_EQ(computes.back(), std::make_pair(r.steps, c.time.t));
    vork_simcomps.free();
    case_free(c);
  }
}

// A blank restart file name is no restart, both for the loop and for the set-up.
TEST(SimulationLoop, BlankRestartFileIsNone) {
  const struct {
    const char* doc;
    bool restart;
  } rows[] = {
      {R"({"case": {}})", false},
      {R"({"case": {"restart_file": ""}})", false},
      {R"({"case": {"restart_file": "   "}})", false},
      {R"({"case": {"restart_file": "a.chkp"}})", true},
      {R"({"case": {"restart_file": " a.chkp "}})", true},
      {R"({"case": {"restart_file": 3}})", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.doc);
    EXPECT_EQ(case_restart_requested(json_file::parse(r.doc)), r.restart);
  }
  case_t c;
  build_case(c, "", 0.2, 0, R"("restart_file": "  ")");
  const std::string log = run(c);
  EXPECT_FALSE(has(log, "Restarting from checkpoint")) << log;
  EXPECT_EQ(scheme(c).restarts, 0);
  EXPECT_EQ(c.time.tstep, 2);
  case_free(c);
}

// The driver's loop on a case restarted at its end time: the start and the end run, no step.
TEST(SimulationLoop, RestartAtTheEndTakesNoStep) {
  const std::string dir = checkpointed_run("atend", 0.2, 1);
  case_t c;
  build_case(c, "", 0.2, 0,
             R"("time": {"end_time": 0.2, "timestep": 0.1}, "restart_file": ")" + dir +
                 R"(fluid00002.chkp")");
  scoped_env env;
  env.clear_log_variables();
  log_capture cap;
  vork_solve(c);
  const std::string log = cap.finish();
  EXPECT_TRUE(has(log, "Restarting from checkpoint")) << log;
  EXPECT_TRUE(has(log, "T  : [  0.2000000E+00,   0.2000000E+00]")) << log;
  EXPECT_FALSE(has(log, "Step =")) << log;
  EXPECT_TRUE(has(log, "Normal end.")) << log;
  EXPECT_EQ(c.time.tstep, 2);  // the checkpoint's, continued
  case_free(c);
}

// A restart from another mesh reads that mesh and its tolerance first, then the checkpoint
// is interpolated from it: on a mesh of the same shape every field equals that of the plain
// restart.
TEST(SimulationLoop, RestartFromAnotherMesh) {
  const std::string dir = checkpointed_run("m2m", 0.2, 1);
  vmsh_box_write(dir + "old.vmsh", 2, 1, 1);
  auto restarted = [&](const std::string& extra) {
    case_t c;
    build_case(c, "", 0.2, 0, extra + R"("restart_file": ")" + dir + R"(fluid00001.chkp")");
    std::vector<std::vector<double>> out;
    {
      started_loop loop(c);
      for (field_t& f : scheme(c).own) out.emplace_back(f.x(), f.x() + f.size());
      simulation_finalize(c);
      loop.cap.finish();
    }
    if (!extra.empty()) {
      EXPECT_EQ(c.params["case"]["mesh2mesh_tolerance"], 1e-6);
      EXPECT_EQ(c.checkpoint.mesh2mesh_tol, 1e-6);
      EXPECT_TRUE(c.checkpoint.previous_mesh.elements.empty());  // released after the read
    }
    case_free(c);
    return out;
  };
  const auto plain = restarted("");
  const auto other = restarted(R"("restart_mesh_file": ")" + dir + R"(old.vmsh", )");
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.size(), other.size());
  for (std::size_t k = 0; k < plain.size(); ++k)
    for (std::size_t i = 0; i < plain[k].size(); ++i)
      ASSERT_NEAR(other[k][i], plain[k][i], 1e-12) << k << " " << i;
}
