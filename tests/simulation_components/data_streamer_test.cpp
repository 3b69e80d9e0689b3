/*
 * Runs the streaming component and its channel type in a build without ADIOS2. The first test
 * passes JSON entries to the component factory and compares the fatal message of each, which shows
 * the check that stopped it. The second calls the channel operations directly and expects a
 * warning on standard output from each, with the caller's data left as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "simcomp_case.hpp"
#include "simulation_components/data_streamer.hpp"
#include "simulation_components/data_streamer_simcomp.hpp"
#include "simulation_components/simulation_component.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

// Serves as the mark of success for a valid entry: a row that ends with this text has passed its
// schedule and field checks.
const char* const NO_ADIOS2 =
    "Vork has not been configured with ADIOS2 support! Use --with-adios2=your/adios2/installation";
const std::string TWO_WARNINGS =
    " *** WARNING: Is not being built with ADIOS2 support. ***\n"
    " *** WARNING: Not able to use stream/compression functionality ***\n";

}  // namespace

TEST(DataStreamer, TheFieldListIsCheckedThenTheRunStops) {
  test::simcomp_case box{2, 1, 1, 4};
  test::no_defaults_guard nd{false};
  // A field on another layout: other point and element counts.
  space_t coarse;
  coarse.init(GLL, 3, 3, 3);
  dofmap_t other;
  other.init(box.c.mesh, coarse);
  // Registered by name, so the "coarse" row gets past the lookup and stops on its size.
  vork_registry.add_field(other, "coarse");
  struct row {
    const char* entry;
    std::string message;
  };
  const std::vector<row> rows = {
      {R"({"type": "data_streamer", "fields": []})", "Empty list of fields"},
      {R"({"type": "data_streamer", "fields": ["u", "coarse"]})",
       "Invalid field :coarse! All streamed fields must have the same size."},
      {R"({"type": "data_streamer", "fields": ["u", "nothing"]})",
       "Field nothing could not be found in the registry. Parameter fields is "
       "[\"u\",\"nothing\"], but must be names of fields in the registry"},
      {R"({"type": "data_streamer", "fields": ["u", "v"]})", NO_ADIOS2},
      {R"({"type": "data_streamer", "fields": ["p"], "stream_mesh": true, "start_time": 0.5})",
       NO_ADIOS2},
      {R"({"type": "data_streamer"})", "Parameter fields missing from the case file"},
      // The schedules are read before the list is checked.
      {R"({"type": "data_streamer", "fields": [], "compute_control": "nsamples",
           "compute_value": 0})",
       "nsamples must be positive: Parameter compute_value is 0, but must be positive with "
       "compute_control \"nsamples\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    std::unique_ptr<simulation_component_t> slot;
    json_file o = json_file::parse(r.entry);
    // Stays "(none)" if the factory returns normally, so an entry that fails to stop the run also
    // fails the comparison below.
    std::string message = "(none)";
    test::log_capture cap;
    test::stdio_capture out;
    try {
      simulation_component_factory(slot, o, box.c);
    } catch (const fatal_error& e) {
      message = e.message();
    }
    const std::string printed = out.finish().out;
    const std::string log = cap.finish();
    EXPECT_EQ(message, r.message);
    // Stopped before any channel operation: no mesh streamed, no warning.
    EXPECT_EQ(log.find("Using field"), std::string::npos) << log;
    // The full stop matters: the warning has "ADIOS2 support." while the fatal text has "ADIOS2
    // support!", so only a channel warning can match.
    EXPECT_EQ(printed.find("ADIOS2 support."), std::string::npos) << printed;
  }
  // A component whose check never passed does not stream.
  data_streamer_simcomp_t ds;
  EXPECT_FATAL(ds.compute(box.c.time), "Simcomp not checked!");
}

TEST(DataStreamer, EveryChannelOperationOnlyWarns) {
  test::simcomp_case box{1, 1, 1, 3};
  data_streamer_t s;
  std::vector<double> values = {1.0, 2.0, 3.0};
  struct row {
    const char* what;
    std::function<void()> op;
  };
  // The rows share one streamer and run in order, so the three init calls also show that it can be
  // used after free.
  const std::vector<row> rows = {
      {"stream", [&] { s.stream(values.data(), 3); }},
      {"recieve", [&] { s.recieve(values.data(), 3); }},
      {"free", [&] { s.free(); }},
      {"init_params", [&] { s.init_params(1, 3, 3, 3, 1, 0, 3, true); }},
      {"init_msh_xh", [&] { s.init_msh_xh(box.c.mesh, box.c.fluid->space); }},
      {"init_coef", [&] { s.init_coef(box.c.fluid->coef, false); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    test::stdio_capture cap;
    r.op();
    // Each row has its own capture and the whole text is compared, so a missing, repeated or extra
    // line fails the operation that caused it.
    EXPECT_EQ(cap.finish().out, TWO_WARNINGS);
  }
  // The buffer handed to stream and recieve keeps its values, and the mesh and coefficient calls
  // leave lglel empty.
  EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_TRUE(s.lglel.empty());
}
