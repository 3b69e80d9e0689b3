/*
 * Takes the global vork_simcomps through its life: building the component list from the case file,
 * stepping it, restarting it and freeing it. Two registered test types add the hooks they receive
 * to the shared calls vector, and the tests compare that with the expected run order. The Executor
 * fixture owns the case; its init helper parses the JSON, sets the list up and returns the log.
 * The list and the type registry outlive a test, so the fixture empties the first after each test
 * and fills the second once.
 */
#include "simulation_components/simcomp_executor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case.hpp"
#include "common/time_state.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

// What the test components did, in order: "<hook>:<name>".
std::vector<std::string> calls;

// A component that notes its hooks; its name is the entry's "name" (default "c" and the
// position of its creation).
template <int Kind>
struct noting_t final : simulation_component_t {
  static inline int created = 0;
  void init(json_file& json, case_t& c) override {
    init_base(json, c);
    json_get_or_default_string(json, "name", name, "c" + std::to_string(created++));
  }
  void free() override { free_base(); }
  // The base calls the hooks with a trailing underscore when their schedule is due, so an entry in
  // calls shows that the schedule let the hook through.
  void compute_(const time_state_t&) override { calls.push_back("compute:" + name); }
  void preprocess_(const time_state_t&) override { calls.push_back("preprocess:" + name); }
  void restart_(const time_state_t&) override { calls.push_back("restart:" + name); }
};

template <int Kind>
void allocate(std::unique_ptr<simulation_component_t>& slot) {
  slot = std::make_unique<noting_t<Kind>>();
}

struct Executor : ::testing::Test {
  case_t c;
  static void SetUpTestSuite() {
    // A taken name is a fatal stop at registration. SetUpTestSuite runs again in the same process
    // when tests are repeated (--gtest_repeat), and the flag keeps that pass from registering
    // test_a and test_b twice.
    static bool registered = false;
    if (registered) return;
    registered = true;
    register_simulation_component("test_a", &allocate<0>);
    register_simulation_component("test_b", &allocate<1>);
  }
  void SetUp() override {
    calls.clear();
    // Controllers take the start and end of the run from the case, so both are set before a test
    // calls init.
    c.time.start_time = 0.0;
    c.time.end_time = 10.0;
  }
  // The executor keeps a pointer to c, which is destroyed with the fixture, so the list is emptied
  // first.
  void TearDown() override { vork_simcomps.free(); }

  // Sets the executor up from the case `json` and returns the log.
  std::string init(const char* json) {
    test::no_defaults_guard nd(false);
    c.params = json_file::parse(json);
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    vork_simcomps.init(c);
    return log.finish();
  }
  static time_state_t at_step(int32_t tstep) {
    time_state_t ts;
    ts.tstep = tstep;
    ts.t = 0.1 * tstep;
    ts.dt = 0.1;
    ts.end_time = 10.0;
    return ts;
  }
};

}  // namespace

TEST_F(Executor, NoListRunsNothing) {
  // A missing list is no fault, and even the heading line stays out of the log.
  EXPECT_EQ(init(R"({"case": {}})"), "");
  EXPECT_EQ(vork_simcomps.get_n(), 0);
  vork_simcomps.preprocess(at_step(0));
  vork_simcomps.compute(at_step(0));
  vork_simcomps.restart(at_step(0));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(vork_simcomps.finalized);
}

TEST_F(Executor, RunsInTheRequestedOrder) {
  struct row {
    const char* list;
    const char* log;
    std::vector<std::string> run;  // names, in run order
  };
  // In the second list the entries with an order go first, by that order, and the one without
  // follows: two, none, one runs as one, two, none. The log names the types in run order too,
  // hence test_b, test_a, test_b.
  const std::vector<row> rows = {
      {R"([{"type": "test_a", "name": "x"}, {"type": "test_b", "name": "y"},
           {"type": "test_a", "name": "z"}])",
       " - test_a\n - test_b\n - test_a\n", {"x", "y", "z"}},
      {R"([{"type": "test_a", "name": "two", "order": 2}, {"type": "test_b", "name": "none"},
           {"type": "test_b", "name": "one", "order": 1}])",
       " - test_b\n - test_a\n - test_b\n", {"one", "two", "none"}},
  };
  for (const auto& r : rows) {
    calls.clear();
    const std::string list = std::string(R"({"case": {"simulation_components": )") + r.list + "}}";
    EXPECT_EQ(init(list.c_str()), "\n ------Initialize simcomp------\n" + std::string(r.log));
    EXPECT_EQ(vork_simcomps.get_n(), 3);
    vork_simcomps.preprocess(at_step(0));
    vork_simcomps.compute(at_step(0));
    std::vector<std::string> want;
    for (const auto& n : r.run) want.push_back("preprocess:" + n);
    for (const auto& n : r.run) want.push_back("compute:" + n);
    EXPECT_EQ(calls, want) << r.list;
  }
}

TEST_F(Executor, ComponentsKeepTheirOwnSchedules) {
  init(R"({"case": {"simulation_components": [
    {"type": "test_a", "name": "every", "preprocess_control": "never"},
    {"type": "test_b", "name": "third", "compute_control": "tsteps", "compute_value": 3}]}})");
  for (int32_t s = 0; s <= 6; ++s) {
    vork_simcomps.preprocess(at_step(s));
    vork_simcomps.compute(at_step(s));
  }
  std::vector<std::string> want;
  for (int32_t s = 0; s <= 6; ++s) {
    want.push_back("preprocess:third");
    want.push_back("compute:every");
    // Of the seven steps 0, 3 and 6 are multiples of 3. On those, third computes after every, as
    // in the list.
    if (s % 3 == 0) want.push_back("compute:third");
  }
  EXPECT_EQ(calls, want);
  // After a restart the compute and output counters follow the time, then the hook runs.
  calls.clear();
  // Both restart hooks run although step 5 is no multiple of 3 and every has its preprocess set to
  // never: the schedules do not hold this hook back.
  vork_simcomps.restart(at_step(5));
  EXPECT_EQ(calls, (std::vector<std::string>{"restart:every", "restart:third"}));
}

TEST_F(Executor, FaultsStopAtTheFirstStep) {
  // Components placed by outside code are judged at the first step, with the plain messages.
  init(R"({"case": {"simulation_components": [{"type": "test_a"}, {"is_user": true, "type": "mine"}]}})");
  // An is_user entry keeps an empty holder in the list. Set-up accepts it, as outside code may
  // still fill it, and the first step stops if nobody has.
  EXPECT_FATAL(vork_simcomps.preprocess(at_step(0)), "Simulation component not initialized.");
  init(R"({"case": {"simulation_components": [{"type": "test_a"}, {"is_user": true, "type": "mine"}]}})");
  // Compute makes the check by itself, so it gets a new set-up with no preprocess call before it.
  EXPECT_FATAL(vork_simcomps.compute(at_step(0)), "Simulation component not initialized.");
  // An empty holder is not restarted either.
  init(R"({"case": {"simulation_components": [{"is_user": true, "type": "whatever"}]}})");
  EXPECT_FATAL(vork_simcomps.restart(at_step(0)), "Simulation component not initialized.");
  // Orders of a holder filled after the set-up are judged when it is placed.
  init(R"({"case": {"simulation_components": [{"type": "test_a", "order": 1}, {"is_user": true, "type": "mine"}]}})");
  auto placed = std::make_unique<noting_t<1>>();
  // The object is placed without an init, so its order is set by hand, to the 1 that test_a
  // already has.
  placed->order = 1;
  vork_simcomps.simcomps[1].simcomp = std::move(placed);
  EXPECT_FATAL(vork_simcomps.preprocess(at_step(0)), "Simulation component order must be unique.");
}

// Orders and names of a list built whole are judged when it is built, before the run writes
// anything, naming the list.
TEST_F(Executor, PlacementFaultsStopAtInit) {
  struct row {
    const char* list;
    const char* message;
  };
  // The list length decides which order fault is reported. Orders 1 and 3 among three entries fit
  // but leave 2 open; with two entries 3 is already past the end, and a single entry cannot take
  // place 2. Names are compared without trailing blanks, so the last two collide.
  const std::vector<row> rows = {
      {R"([{"type": "test_a", "order": 1}, {"type": "test_a", "order": 3}, {"type": "test_b"}])",
       "Simulation component order must be contiguous starting at 1. No entry has the order 2, "
       "but one has 3 in case.simulation_components"},
      {R"([{"type": "test_a", "order": 1}, {"type": "test_b", "order": 1}])",
       "Simulation component order must be unique. The order 1 is given to more than one entry "
       "in case.simulation_components"},
      {R"([{"type": "test_a", "order": 1}, {"type": "test_b", "order": 3}])",
       "Simulation component order is out of bounds. An entry would take the place 3 of 2 in "
       "case.simulation_components"},
      {R"([{"type": "test_a", "order": 2}])",
       "Simulation component order is out of bounds. An entry would take the place 2 of 1 in "
       "case.simulation_components"},
      {R"([{"type": "test_a", "name": "a"}, {"type": "test_b", "name": "a  "}])",
       "Simulation component names must be unique. Duplicate name: a (\"name\" of two entries) "
       "in case.simulation_components"},
  };
  for (const auto& r : rows) {
    const std::string list = std::string(R"({"case": {"simulation_components": )") + r.list + "}}";
    EXPECT_FATAL(init(list.c_str()), r.message);
  }
}

TEST_F(Executor, BadEntriesStopAtInit) {
  struct row {
    const char* list;
    const char* message;
  };
  // Entries are numbered from 1 by their place in the list. Leaving the order out is allowed and
  // stored as -1, but a written 0 or -4 is refused.
  const std::vector<row> rows = {
      {R"([{"type": "test_a"}, {"type": "test_b", "order": 0}])",
       "Simulation component 2 has the order 0: an order must be 1 or more"},
      {R"([{"type": "test_a", "order": -4}])",
       "Simulation component 1 has the order -4: an order must be 1 or more"},
      {R"([{"order": 1}])", "Parameter type missing from the case file"},
  };
  for (const auto& r : rows) {
    const std::string list = std::string(R"({"case": {"simulation_components": )") + r.list + "}}";
    EXPECT_FATAL(init(list.c_str()), r.message);
  }
  test::no_defaults_guard nd(false);
  c.params = json_file::parse(R"({"case": {"simulation_components": [{"type": "Test_a"}]}})");
  // Type names are case-sensitive, so Test_a is not the registered test_a. The valid types listed
  // are the built-in ones alone.
  std::string text = " *** In simulation component 1 (type Test_a) of case.simulation_components ***\n"
                     " *** ERROR WHEN SELECTING TYPE ***\n Type Test_a does not exist for "
                     "simulation component (type)\n Valid types are:\n";
  for (const char* n : {"boundary_operation", "boundary_flux", "lagrangian_particles", "lambda2",
                        "probes", "les_model", "field_writer", "fluid_stats", "fluid_sgs_stats",
                        "scalar_stats", "scalar_sgs_stats", "gradient", "divergence", "curl",
                        "derivative", "weak_gradient", "force_torque", "spatial_average",
                        "user_stats", "spectral_error", "data_streamer", "field_subsampler"}) {
    std::string padded(n);
    // The report pads names to 20 columns: curl gets 16 blanks, lagrangian_particles none.
    padded.resize(20, ' ');
    text += "     " + padded + "\n";
  }
  EXPECT_FATAL_TEXT(vork_simcomps.init(c), text);
}

// A stop while a component reads its settings names the entry (its place in the list, not
// its order) ahead of the reader's own message, which is kept as it stands.
TEST_F(Executor, SettingStopsNameTheEntry) {
  struct row {
    const char* list;
    const char* message;
    const char* where;
  };
  // In the first list 68 is an integer, while a time interval must be a real or a string. In the
  // second the faulty entry has the order 2 but stands first, so it is reported as component 1.
  const std::vector<row> rows = {
      {R"([{"type": "test_a"}, {"type": "test_b", "compute_control": "simulationtime",
           "compute_value": 68}])",
       "Parameter compute_value is neither a real nor a string.",
       " *** In simulation component 2 (type test_b) of case.simulation_components ***\n"},
      {R"([{"type": "test_b", "order": 2, "output_value": -2},
           {"type": "test_a", "order": 1}])",
       "Parameter output_value is -2, but must be 0 or more",
       " *** In simulation component 1 (type test_b) of case.simulation_components ***\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.list);
    const std::string list = std::string(R"({"case": {"simulation_components": )") + r.list + "}}";
    std::string message = r.message;
    EXPECT_FATAL_TEXT(init(list.c_str()), r.where + (" *** ERROR: " + message + " ***\n"));
    vork_simcomps.free();
  }
  // Outside a component's set-up the report is the message alone.
  EXPECT_FATAL_TEXT(vork_error("plain"), " *** ERROR: plain ***\n");
}

TEST_F(Executor, ASecondInitReplacesTheComponents) {
  init(R"({"case": {"simulation_components": [{"type": "test_a"}, {"type": "test_b"}]}})");
  EXPECT_EQ(vork_simcomps.get_n(), 2);
  EXPECT_EQ(vork_simcomps.case_, &c);
  init(R"({"case": {}})");
  EXPECT_EQ(vork_simcomps.get_n(), 0);
  EXPECT_TRUE(vork_simcomps.simcomps.empty());
  EXPECT_EQ(vork_simcomps.case_, &c);
  // The list may sit at another path.
  test::no_defaults_guard nd(false);
  c.params = json_file::parse(R"({"mine": [{"type": "test_b"}]})");
  // The second argument is the path of the list, here a key at the root of the document.
  vork_simcomps.init(c, "mine");
  EXPECT_EQ(vork_simcomps.get_n(), 1);
}

TEST(SimcompRegistry, RegistrationRefusesTakenNames) {
  const auto none = [](std::unique_ptr<simulation_component_t>&) {};
  EXPECT_FATAL_TEXT(register_simulation_component("probes", none),
                    " *** ERROR WHEN REGISTERING TYPE ***\n Type name probes conflicts with and "
                    "already existing simulation component type\n Please rename your custom "
                    "type.\n");
  register_simulation_component("registry_twice", none);
  // Trailing blanks do not make a name new. The message prints the name as given, so three blanks
  // precede "conflicts": two from the name, one from the sentence.
  EXPECT_FATAL_TEXT(register_simulation_component("registry_twice  ", none),
                    " *** ERROR WHEN REGISTERING TYPE ***\n Type name registry_twice   conflicts "
                    "with and already existing simulation component type\n The already existing "
                    "type is also custom. Make all custom type names unique!\n");
}
