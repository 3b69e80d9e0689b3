/*
 * Tests the base class of the components by itself: how it turns a JSON entry into preprocess,
 * compute and output schedules, runs the hooks when they are due and resumes after a restart.
 * counting_t adds little but counters, so a raised counter means that the base let a hook run.
 * build prepares the case and the entry, and run_steps records the steps at which hooks fired. The
 * last tests set schedules from code and pass a component between wrappers.
 */
#include "simulation_components/simulation_component.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case.hpp"
#include "common/time_state.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"

using namespace vork;

namespace {

// Counts its hooks; everything else is the base's.
struct counting_t final : simulation_component_t {
  int pre = 0, comp = 0, rest = 0;
  void init(json_file& json, case_t& c) override {
    init_base(json, c);
    name = "counting";
  }
  void free() override { free_base(); }
  void compute_(const time_state_t&) override { ++comp; }
  void preprocess_(const time_state_t&) override { ++pre; }
  void restart_(const time_state_t&) override { ++rest; }
};

// The case file with `fluid` inside "case" and the component entry `entry`.
struct parsed {
  counting_t comp;
  // The document that init worked on, kept to show which defaults it wrote back.
  json_file object;
};

void build(case_t& c, parsed& p, const char* entry, const char* fluid = "{}") {
  test::no_defaults_guard nd(false);
  c.params = json_file::parse(R"({"case": {"fluid": )" + std::string(fluid) + "}}");
  // The times must be set before init, which turns a number of samples into an interval using the
  // length of the run: 20 samples over 0 to 10 are 0.5 apart.
  c.time.start_time = 0.0;
  c.time.end_time = 10.0;
  p.object = json_file::parse(entry);
  p.comp.init(p.object, c);
}

time_state_t at(int32_t tstep, double dt = 0.1) {
  time_state_t ts;
  ts.tstep = tstep;
  ts.dt = dt;
  ts.t = dt * tstep;
  ts.start_time = 0.0;
  ts.end_time = 10.0;
  return ts;
}

// Runs steps first..last (preprocess, then compute) and notes the steps each hook ran at.
struct fired {
  std::vector<int> pre, comp;
};
fired run_steps(counting_t& c, int32_t first, int32_t last) {
  fired f;
  for (int32_t s = first; s <= last; ++s) {
    // The hooks report nothing back, so a firing is found by comparing the counters before and
    // after the calls.
    const int pre = c.pre, comp = c.comp;
    c.preprocess(at(s));
    c.compute(at(s));
    if (c.pre != pre) f.pre.push_back(s);
    if (c.comp != comp) f.comp.push_back(s);
  }
  return f;
}

}  // namespace

TEST(SimcompParse, SchedulesFromTheEntry) {
  struct row {
    const char* entry;
    const char* fluid;
    const char* pre;
    double pre_value;
    const char* comp;
    double comp_value;
    const char* out;
    double out_value;
  };
  const char* fluid_01 = R"({"output_control": "simulationtime", "output_value": 0.1})";
  // A schedule with no settings fires at each step (tsteps 1). Output without a control of its own
  // follows compute. With a control but no value it takes the compute value, cut to a whole number
  // for tsteps and nsamples: 0.5 becomes 0 and 2.7 becomes 2. fluid_output for preprocess and
  // compute, and global for output, copy control and value from case.fluid. never sets the value
  // to 0 even when 7 is given, and a string is looked up as a named constant.
  const std::vector<row> rows = {
      {"{}", "{}", "tsteps", 1, "tsteps", 1, "tsteps", 1},
      {R"({"compute_control": "simulationtime"})", "{}", "tsteps", 1, "simulationtime", 1.0,
       "simulationtime", 1.0},
      {R"({"compute_control": "simulationtime", "compute_value": 0.5,
           "output_control": "tsteps"})", "{}", "tsteps", 1, "simulationtime", 0.5, "tsteps", 0},
      {R"({"compute_control": "simulationtime", "compute_value": 2.7,
           "output_control": "nsamples"})", "{}", "tsteps", 1, "simulationtime", 2.7, "nsamples",
       2},
      {R"({"compute_control": "nsamples", "compute_value": 20})", "{}", "tsteps", 1, "nsamples",
       20, "nsamples", 20},
      {R"({"compute_control": "fluid_output"})", fluid_01, "tsteps", 1, "simulationtime", 0.1,
       "simulationtime", 0.1},
      {R"({"preprocess_control": "fluid_output  ", "output_control": "tsteps",
           "output_value": 4})", fluid_01, "simulationtime", 0.1, "tsteps", 1, "tsteps", 4},
      {R"({"compute_control": "tsteps", "compute_value": 3, "output_control": "global"})",
       fluid_01, "tsteps", 1, "tsteps", 3, "simulationtime", 0.1},
      {R"({"compute_control": "never", "compute_value": 7})", "{}", "tsteps", 1, "never", 0,
       "never", 0},
      {R"({"compute_control": "simulationtime", "compute_value": "half"})", "{}", "tsteps", 1,
       "simulationtime", 0.5, "simulationtime", 0.5},
  };
  // Named constants are resolved while init reads the entry, so half must be registered before the
  // rows are built.
  vork_const_registry.init();
  vork_const_registry.add_real_scalar(0.5, "half");
  for (const auto& r : rows) {
    case_t c;
    parsed p;
    build(c, p, r.entry, r.fluid);
    const auto& s = p.comp;
    EXPECT_EQ(s.preprocess_controller.mode, r.pre) << r.entry;
    EXPECT_EQ(s.preprocess_controller.value, r.pre_value) << r.entry;
    EXPECT_EQ(s.compute_controller.mode, r.comp) << r.entry;
    EXPECT_EQ(s.compute_controller.value, r.comp_value) << r.entry;
    EXPECT_EQ(s.output_controller.mode, r.out) << r.entry;
    EXPECT_EQ(s.output_controller.value, r.out_value) << r.entry;
    EXPECT_EQ(s.order, -1);
    EXPECT_EQ(s.case_, &c);
    // Control defaults and the order are written back, value defaults are not.
    for (const char* k : {"preprocess_control", "compute_control", "output_control", "order"})
      EXPECT_TRUE(p.object.contains(k)) << k << " " << r.entry;
    // init has changed p.object, so the entry is parsed again to see which value keys it had. With
    // a compute_value of 20, for example, the output controller also holds 20, but no output_value
    // key may appear.
    const json_file given = json_file::parse(r.entry);
    for (const char* k : {"preprocess_value", "compute_value", "output_value"})
      EXPECT_EQ(p.object.contains(k), given.contains(k)) << k << " " << r.entry;
  }
  vork_const_registry.free();
  // The document of a bare entry, exactly.
  case_t c;
  parsed p;
  build(c, p, "{}");
  EXPECT_EQ(p.object, json_file::parse(R"({"preprocess_control": "tsteps",
    "compute_control": "tsteps", "output_control": "tsteps", "order": -1})"));
  // The order key.
  parsed q;
  build(c, q, R"({"order": 3})");
  EXPECT_EQ(q.comp.order, 3);
}

TEST(SimcompParse, FaultsNameTheText) {
  const char* fluid_01 = R"({"output_control": "simulationtime", "output_value": 0.1})";
  struct row {
    const char* entry;
    const char* fluid;
    const char* message;
  };
  // global is meant for output and fluid_output for the other two, so each is refused in the
  // other's place. A value copied from case.fluid is reported under that path, where the user has
  // to change it. nsamples refuses 0, while step counts and time intervals refuse negative values.
  const std::vector<row> rows = {
      {R"({"compute_control": "global"})", fluid_01,
       "The control parameter must be simulationtime, nsamples tsteps, or never, but received "
       "global: Parameter compute_control is \"global\", but must be \"tsteps\", \"nsamples\", "
       "\"simulationtime\" or \"never\""},
      {R"({"output_control": "fluid_output"})", fluid_01,
       "The control parameter must be simulationtime, nsamples tsteps, or never, but received "
       "fluid_output: Parameter output_control is \"fluid_output\", but must be \"tsteps\", "
       "\"nsamples\", \"simulationtime\" or \"never\""},
      {R"({"compute_control": "fluid_output"})", "{}",
       "Parameter case.fluid.output_control missing from the case file"},
      {R"({"output_control": "global"})", "{}",
       "Parameter case.fluid.output_control missing from the case file"},
      {R"({"compute_control": "nsamples", "compute_value": 0})", "{}",
       "nsamples must be positive: Parameter compute_value is 0, but must be positive with "
       "compute_control \"nsamples\""},
      // Negative step counts and intervals, wherever the value comes from.
      {R"({"compute_control": "tsteps", "compute_value": -1})", "{}",
       "Parameter compute_value is -1, but must be 0 or more"},
      {R"({"compute_control": "simulationtime", "compute_value": -0.5})", "{}",
       "Parameter compute_value is -0.5, but must be 0 or more"},
      {R"({"output_control": "tsteps", "output_value": -2})", "{}",
       "Parameter output_value is -2, but must be 0 or more"},
      {R"({"preprocess_value": -3})", "{}",
       "Parameter preprocess_value is -3, but must be 0 or more"},
      {R"({"output_control": "global"})", R"({"output_control": "tsteps", "output_value": -1})",
       "Parameter case.fluid.output_value is -1, but must be 0 or more"},
  };
  for (const auto& r : rows) {
    case_t c;
    parsed p;
    EXPECT_FATAL(build(c, p, r.entry, r.fluid), r.message);
  }
}

TEST(SimcompRun, HooksRunWhenTheirScheduleFires) {
  case_t c;
  parsed p;
  build(c, p, R"({"preprocess_control": "tsteps", "preprocess_value": 2,
    "compute_control": "simulationtime", "compute_value": 0.5})");
  const fired f = run_steps(p.comp, 1, 12);
  EXPECT_EQ(f.pre, (std::vector<int>{2, 4, 6, 8, 10, 12}));
  // Time 0.1 ... 1.2: the executions due at 0 (first step), 0.5 and 1.0.
  EXPECT_EQ(f.comp, (std::vector<int>{1, 5, 10}));
  // The count also gives the next due time: 3 times 0.5 is 1.5, which lies after the last step at
  // 1.2.
  EXPECT_EQ(p.comp.compute_controller.execution_count, 3);
  EXPECT_EQ(p.comp.rest, 0);
}

TEST(SimcompRun, RestartResumesEveryTimeSchedule) {
  // Interval 0.5 for all three; restart at T = 2.2: the next runs are due at 2.5, not at the
  // first step after the restart (for preprocess too).
  case_t c;
  parsed p;
  build(c, p, R"({"preprocess_control": "simulationtime", "preprocess_value": 0.5,
    "compute_control": "simulationtime", "compute_value": 0.5})");
  // 2.2 / 0.5 is 4.4, so the runs due at 0, 0.5, 1.0, 1.5 and 2.0 count as done. That makes 5, and
  // 5 times 0.5 gives the next due time, 2.5.
  p.comp.restart(at(22));
  EXPECT_EQ(p.comp.rest, 1);
  EXPECT_EQ(p.comp.preprocess_controller.execution_count, 5);
  EXPECT_EQ(p.comp.compute_controller.execution_count, 5);
  // The entry has no output settings, so output took the interval 0.5 from compute and moves on
  // with it.
  EXPECT_EQ(p.comp.output_controller.execution_count, 5);
  const fired f = run_steps(p.comp, 23, 31);
  EXPECT_EQ(f.comp, (std::vector<int>{25, 30}));
  EXPECT_EQ(f.pre, f.comp);
  // Step schedules keep their counters.
  parsed q;
  build(c, q, R"({"compute_control": "tsteps", "compute_value": 3})");
  // Step 3 fires the schedule once, which leaves a count of 1 for the restart to keep. Preprocess
  // is not called and stays at 0.
  q.comp.compute(at(3));
  q.comp.restart(at(22));
  EXPECT_EQ(q.comp.compute_controller.execution_count, 1);
  EXPECT_EQ(q.comp.preprocess_controller.execution_count, 0);
}

TEST(SimcompRun, FreeAndTheTwoProgrammaticForms) {
  case_t c;
  c.time.start_time = 1.0;
  c.time.end_time = 3.0;
  counting_t a;
  // After the order come control and value for preprocess, compute and output. The run from 1 to 3
  // lasts 2, so 4 samples give an interval of 0.5.
  a.init_base_from_controllers_properties(c, 2, "never", 0, "nsamples", 4, "tsteps", 5);
  EXPECT_EQ(a.order, 2);
  EXPECT_EQ(a.compute_controller.interval, 0.5);
  EXPECT_EQ(a.preprocess_controller.start_time, 1.0);
  EXPECT_TRUE(a.preprocess_controller.never_run);
  // Set by hand to show that the copy below takes over the running count as well as the settings.
  a.compute_controller.execution_count = 3;
  counting_t b;
  b.init_base_from_controllers(c, 4, a.preprocess_controller, a.compute_controller,
                               a.output_controller);
  EXPECT_EQ(b.order, 4);
  EXPECT_EQ(b.case_, &c);
  EXPECT_EQ(b.compute_controller.mode, "nsamples");
  EXPECT_EQ(b.compute_controller.interval, 0.5);
  EXPECT_EQ(b.compute_controller.execution_count, 3);
  EXPECT_EQ(b.output_controller.step_interval, 5);
  // The copies are the component's own.
  a.free();
  EXPECT_EQ(b.compute_controller.mode, "nsamples");
  EXPECT_EQ(a.case_, nullptr);
  EXPECT_TRUE(a.compute_controller.mode.empty());
  // free clears the case pointer and the schedules but leaves the order alone.
  EXPECT_EQ(a.order, 2);
  a.free();  // twice is harmless
}

TEST(SimcompRun, WrapperHoldsOneComponent) {
  simulation_component_wrapper_t empty;
  EXPECT_FALSE(empty.is_allocated());
  empty.free();
  EXPECT_FALSE(empty.is_allocated());

  simulation_component_wrapper_t from, to;
  // The wrapper owns the object from the reset on; this pointer serves for comparison and must not
  // be deleted.
  auto* held = new counting_t;
  from.simcomp.reset(held);
  to.move_from(from);
  EXPECT_FALSE(from.is_allocated());
  EXPECT_EQ(to.simcomp.get(), held);  // moved, not copied
  // The component was never given an init, and free has to cope with that.
  to.free();
  EXPECT_FALSE(to.is_allocated());
}
