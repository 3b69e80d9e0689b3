// The statistics components built from their entries: sample weights and the start-time
// rules, the names a restart gives their file series, their log lines, the spatial average
// leaving the fields alone, and the entries refused.
#include "simulation_components/stats_simcomp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/checkpoint.hpp"
#include "common/time_state.hpp"
#include "io/chkp_state.hpp"
#include "io/format/fld_file.hpp"
#include "simcomp_case.hpp"
#include "simulation_components/spatial_average.hpp"
#include "simulation_components/user_stats.hpp"
#include "support/fatal.hpp"
#include "support/fld_bytes.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"
#include "support/stats_box.hpp"

namespace vork {
namespace {

// A 2 x 2 x 2 box at lx 3 whose outputs go to `dir`, with "s" and "nut" registered as well.
struct stats_case : test::simcomp_case {
  explicit stats_case(const test::scratch_dir& dir)
      : simcomp_case(2, 2, 2, 3, false, R"({"case": {}})", 1000.0) {
    c.output_directory = dir.path().string() + "/";
    // Registered before a component is made, because the factory looks up field names at once. "s"
    // is also the scalar that an entry without a "field" refers to.
    for (const char* n : {"s", "nut"}) vork_registry.add_field(c.fluid->dofmap, n);
  }
};

// Building a component also enters it in the case: its output in the output controller and its
// means in the checkpoint record. So a test calls free() on it before the case goes out of scope.
std::unique_ptr<simulation_component_t> make(stats_case& sc, const char* entry) {
  json_file j = json_file::parse(entry);
  std::unique_ptr<simulation_component_t> comp;
  simulation_component_factory(comp, j, sc.c);
  return comp;
}

// The time state handed to compute and restart. The step size is 0.1, from which the start-time
// tolerance of 0.01 follows; the restarts pass their own step number.
time_state_t at(double t, double start = 0.0, int32_t step = 1) {
  time_state_t ts;
  ts.t = t;
  ts.start_time = start;
  ts.end_time = 1000.0;
  ts.tstep = step;
  ts.dtlag[0] = 0.1;
  return ts;
}

int count(const std::string& text, const std::string& what) {
  int c = 0;
  // Inside the loop `at` is a text position and hides the function of that name. The search
  // resumes one character on, so overlapping matches would count too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++c;
  return c;
}

TEST(StatsSimcomp, WeightsAndStartTimes) {
  test::scoped_env env;
  env.clear_log_variables();
  // The accumulated time of the first mean after the compute calls at `times` (case start
  // `start`), after a restart at `restart` when given.
  struct row {
    const char* what;
    const char* entry;
    double start;
    double restart;  // < 0: none
    std::vector<double> times;
    double weight;
    int warnings;
  };
  // The weights traced: 12 - 10 = 2, with the call at 5 ignored; 0.5 + 0.5 = 1 from the case start
  // at 5; 20.5 - 20 = 0.5, not 15.5; 31 - 30 = 1, not 11 from the restart; and 100.1 - 100 = 0.1,
  // not 100.1. User statistics take over the case start without a warning.
  const row rows[] = {
      {"idle before start_time, then weighted from it",
       R"({"type": "fluid_stats", "set_of_stats": "basic", "start_time": 10.0})", 0.0, -1.0,
       {5.0, 12.0}, 2.0, 0},
      {"a later case start moves the start, warned once",
       R"({"type": "fluid_stats", "set_of_stats": "basic"})", 5.0, -1.0, {5.5, 6.0}, 1.0, 1},
      {"restart at 20 after a configured start of 5: weighted from 20",
       R"({"type": "fluid_stats", "set_of_stats": "basic"})", 5.0, 20.0, {20.5}, 0.5, 1},
      {"restart before start_time keeps time",
       R"({"type": "scalar_stats", "set_of_stats": "basic", "start_time": 30.0})", 0.0, 20.0,
       {31.0}, 1.0, 0},
      {"user statistics of a case starting at 100: weighted from there",
       R"({"type": "user_stats", "fields": ["u"]})", 100.0, -1.0, {100.1}, 0.1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const test::scratch_dir dir("stats_weights");
    stats_case sc(dir);
    test::log_capture cap;
    auto comp = make(sc, r.entry);
    // The restart comes after construction and before the first compute, and the time it passes
    // becomes the origin of the next weight unless the start time is still ahead.
    if (r.restart >= 0.0) comp->restart(at(r.restart, r.start, 0));
    for (double t : r.times) comp->compute(at(t, r.start));
    const std::string log = cap.finish();
    double weight = 0.0;
    // One of the three casts succeeds for each row. If none did, weight would stay 0, which no row
    // expects, so the row would fail.
    if (auto* f = dynamic_cast<fluid_stats_simcomp_t*>(comp.get())) weight = f->stats.means[1].time;
    if (auto* s = dynamic_cast<scalar_stats_simcomp_t*>(comp.get())) weight = s->stats.means[0].time;
    if (auto* u = dynamic_cast<user_stats_t*>(comp.get())) weight = u->mean_fields[0].time;
    EXPECT_NEAR(weight, r.weight, 1e-12);
    // Counted rather than just searched for, because the second row computes twice and must still
    // warn once.
    EXPECT_EQ(count(log, "Simulation start time is later than the"), r.warnings) << log;
    // Both rows that warn have a case start of 5 and the default statistics start of 0, so the
    // expected lines can be fixed text.
    if (r.warnings > 0) {
      for (const char* line : {"Simulation start time:  0.5000000E+01",
                               "Fluid stats start time:  0.0000000E+00",
                               "Assigning the statistics start time to the simulation start time."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    comp->free();
  }
}

// A start time that a step reaches only to round-off (steps of 0.1, tolerance 0.01): the step
// just below it, on it and just above it all open the averaging alike, the means holding that
// sample alone with no time and the output writing there; a step a fifth of a step early
// samples nothing and writes nothing. The next sample is weighted from the opening step.
TEST(StatsSimcomp, StartTimeHasATenthOfAStepTolerance) {
  test::scoped_env env;
  env.clear_log_variables();
  struct row {
    double t;
    bool opens;
  };
  // With steps of 0.1 the tolerance is 0.01: a distance of 1e-13 lies well within it, while 1.0 -
  // 0.98 = 0.02 lies outside.
  const row rows[] = {{1.0 - 1e-13, true}, {1.0, true}, {1.0 + 1e-13, true}, {0.98, false}};
  for (const char* entry : {R"({"type": "fluid_stats", "set_of_stats": "basic", "start_time": 1.0})",
                            R"({"type": "user_stats", "fields": ["u"], "start_time": 1.0})"}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(entry) + " at t = " + std::to_string(r.t));
      const test::scratch_dir dir("stats_start_tol");
      stats_case sc(dir);
      auto comp = make(sc, entry);
      auto* fs = dynamic_cast<fluid_stats_simcomp_t*>(comp.get());
      auto* us = dynamic_cast<user_stats_t*>(comp.get());
      // Both kinds are checked through the mean of u, which is entry 1 of the basic fluid set
      // (mean_p comes first) and entry 0 of a user list that names only "u".
      mean_field_t& mean_u = fs != nullptr ? fs->stats.means[1] : us->mean_fields[0];
      // One arm is cast to the base class so that both arms of the conditional yield a
      // stats_output_t lvalue; the two output classes differ.
      stats_output_t& out = fs != nullptr ? static_cast<stats_output_t&>(fs->output) : us->output;
      // The field is 2 at the opening step and 4 at the next, so the mean shows which samples went
      // in.
      sc.field("u") = 2.0;
      comp->compute(at(r.t));
      EXPECT_EQ(out.writes_at(r.t), r.opens);
      // Zero in both cases: an opening sample fills the mean but adds no time, and a step that
      // comes too early adds nothing.
      EXPECT_EQ(mean_u.time, 0.0);
      EXPECT_EQ(test::stats_box::dev(*mean_u.mf, r.opens ? 2.0 : 0.0), 0.0);
      sc.field("u") = 4.0;
      comp->compute(at(r.t + 0.1));
      // Opened at r.t, the next sample weighs 0.1. From 0.98 the next step is 1.08 and the weight
      // runs from the start time, 1.08 - 1.0 = 0.08.
      EXPECT_NEAR(mean_u.time, r.opens ? 0.1 : r.t + 0.1 - 1.0, 1e-12);
      // The opening sample had no weight, so it drops out: (0 * 2 + 0.1 * 4) / 0.1 = 4.
      EXPECT_LE(test::stats_box::dev(*mean_u.mf, 4.0), 1e-15);
      comp->free();
    }
  }
}

// Every statistics component hands its start time, last-sample time and means (with their
// accumulated times) to the case's checkpoint record; the companion file written with a
// checkpoint gives them back bit for bit after they were lost, and the component then goes
// on from its last sample without a warning. One with 16 bytes of its means changed is named
// damaged and restores nothing; one of the first layout (no checksums) is read as before. One
// of another time restores nothing.
TEST(StatsSimcomp, MeansGoWithTheCheckpointsCompanion) {
  test::scoped_env env;
  env.clear_log_variables();
  const char* const entries[] = {
      R"({"type": "fluid_stats", "set_of_stats": "basic"})",
      R"({"type": "fluid_sgs_stats"})",
      R"({"type": "scalar_stats"})",
      R"({"type": "scalar_sgs_stats", "alphat": {"nut_dependency": true, "Pr_t": 0.85,
           "nut_field": "nut"}})",
      R"({"type": "user_stats", "fields": ["u", "p"]})",
  };
  // Number of means for each entry above, in the same order; the two arrays must be changed
  // together.
  const int32_t n_means[] = {11, 7, 42, 4, 2};
  for (size_t k = 0; k < std::size(entries); ++k) {
    SCOPED_TRACE(entries[k]);
    const test::scratch_dir dir("stats_companion");
    stats_case sc(dir);
    chkp_t& record = sc.c.checkpoint;
    // The record reads the time history through pointers into the case's time state, so they have
    // to be set before the companion is written or read.
    record.tlag = sc.c.time.tlag.data();
    record.dtlag = sc.c.time.dtlag.data();
    record.tstep = &sc.c.time.tstep;
    auto comp = make(sc, entries[k]);
    ASSERT_EQ(record.carried.size(), 1u);
    // A reference to the part that the component itself entered in the record; it must not be used
    // after comp->free().
    chkp_carried_t& part = *record.carried[0];
    EXPECT_EQ(part.fields.size(), static_cast<size_t>(n_means[k]));
    // One accumulated time for each mean, plus the start time and the last-sample time: 11 + 2 =
    // 13 for the basic fluid set.
    EXPECT_EQ(part.reals.size(), static_cast<size_t>(n_means[k] + 2));
    // The fields vary in space, so values restored to the wrong points would show up in the
    // comparison; a constant would hide that.
    for (const char* n : {"u", "v", "w", "p", "s", "nut"})
      sc.set(sc.field(n), [](double x, double y, double z) { return 1.0 + x + 2.0 * y + 3.0 * z; });
    for (double t : {0.1, 0.2, 0.3}) comp->compute(at(t));
    // Copies, because the fields and reals themselves are set to zero before the read.
    std::vector<std::vector<double>> means;
    for (field_t* f : part.fields) means.emplace_back(f->x(), f->x() + f->size());
    std::vector<double> reals;
    for (double* r : part.reals) reals.push_back(*r);
    time_state_t& ts = sc.c.time;
    ts.t = 0.3;
    ts.tstep = 3;
    // The times before 0.3 in steps of 0.1: 0.2, 0.1, 0.0, -0.1 and so on.
    for (int i = 0; i < 10; ++i) ts.tlag[i] = 0.2 - 0.1 * i;
    ts.dtlag.fill(0.1);
    record.t = 0.3;
    // The companion's name comes from the checkpoint's, with .state in place of .chkp. No
    // checkpoint file is written here; the companion alone is under test.
    chkp_state_write(record, dir / "fluid00003.chkp", 0.3, 0, -1);
    ASSERT_TRUE(std::filesystem::exists(dir / "fluid00003.state"));

    // A restarted run before its first sample: nothing of the above.
    for (field_t* f : part.fields) *f = 0.0;
    for (double* r : part.reals) *r = 0.0;
    // Cleared as well, so that the step 3 found in restored_tstep below must come from the file.
    ts.tstep = 0;
    EXPECT_EQ(chkp_state_read(record, dir / "fluid00003.chkp", true), "");
    EXPECT_TRUE(part.restored);
    EXPECT_EQ(record.restored_tstep, 3);
    // Compared with == on doubles and no tolerance, as a restart must go on from exactly the same
    // means.
    for (size_t i = 0; i < means.size(); ++i)
      EXPECT_EQ(std::vector<double>(part.fields[i]->x(),
                                    part.fields[i]->x() + part.fields[i]->size()),
                means[i])
          << i;
    for (size_t i = 0; i < reals.size(); ++i) EXPECT_EQ(*part.reals[i], reals[i]) << i;
    test::log_capture cap;
    // The log is captured from just before this call, so the check sees what the restart itself
    // has to say about missing means.
    comp->restart(at(0.3, 0.0, 3));
    EXPECT_EQ(cap.finish().find("carries no running means"), std::string::npos);

    // 16 bytes changed in the middle of its means: damaged, not used.
    {
      const std::string state = dir / "fluid00003.state";
      std::string bytes = test::read_file(state);
      // Kept so that the good file can be put back after the two altered ones.
      const std::string sound = bytes;
      // XOR with a non-zero value changes each of the 16 bytes and leaves the file's length alone,
      // so only its contents can give the damage away.
      for (size_t i = 0; i < 16; ++i) bytes[bytes.size() / 2 + i] ^= 0x5a;
      std::ofstream(state, std::ios::binary | std::ios::trunc) << bytes;
      EXPECT_EQ(chkp_state_read(record, dir / "fluid00003.chkp", true),
                "its companion file " + (dir / "fluid00003.state") + " is damaged");
      // The read before this one had set both the flag and the step. A refused read must clear
      // them, or the component would take old data for restored data.
      EXPECT_FALSE(part.restored);
      EXPECT_FALSE(record.restored_tstep.has_value());
      // The first layout (version 1: no checksums, the time right after the header's size)
      // of the same contents is read as before, unchecked.
      std::string first = sound.substr(0, 24) + sound.substr(56);
      // The cut above drops bytes 24 to 55, 56 - 24 = 32 in all. The version, 4 bytes at offset 8,
      // and the header size, 8 bytes at offset 16, must be patched to match.
      const int32_t one = 1;
      int64_t header = 0;
      std::memcpy(&header, first.data() + 16, sizeof header);
      // The stored size has to shrink by the 32 bytes taken out, or the reader would look for the
      // contents that far too late.
      header -= 32;
      // memcpy is used because the bytes of a string have no type or alignment that an integer
      // could be read or written through directly.
      std::memcpy(first.data() + 8, &one, sizeof one);
      std::memcpy(first.data() + 16, &header, sizeof header);
      std::ofstream(state, std::ios::binary | std::ios::trunc) << first;
      EXPECT_EQ(chkp_state_read(record, dir / "fluid00003.chkp", true), "");
      EXPECT_TRUE(part.restored);
      EXPECT_EQ(std::vector<double>(part.fields[0]->x(), part.fields[0]->x() + part.fields[0]->size()),
                means[0]);
      // Without this, the check of another time below would read the old-layout file instead of
      // the current one.
      std::ofstream(state, std::ios::binary | std::ios::trunc) << sound;
    }

    // The companion of another checkpoint (another time) is not used.
    record.t = 0.4;
    // The file was written for 0.3 while the record now stands at 0.4. It is intact, so the time
    // alone decides.
    EXPECT_NE(chkp_state_read(record, dir / "fluid00003.chkp", true).find("another checkpoint"),
              std::string::npos);
    EXPECT_FALSE(part.restored);
    EXPECT_FALSE(record.restored_tstep.has_value());
    comp->free();
    // free() takes the component's part out of the record, which would otherwise keep pointing at
    // freed means.
    EXPECT_TRUE(record.carried.empty());
  }
}

TEST(StatsSimcomp, RestartNames) {
  test::scoped_env env;
  env.clear_log_variables();
  struct row {
    // Each row gives an entry, the start counter at the restart and the base name that must
    // result. A default fld name takes the counter as a suffix. A name given in the entry stays as
    // it is for fluid_stats and user_stats (mine.fld, um.fld), while scalar_stats adds the counter
    // to it too (mystats3.fld).
    const char* entry;
    int32_t counter;
    const char* name;  // in the output directory
  };
  const row rows[] = {
      {R"({"type": "fluid_stats", "set_of_stats": "basic"})", 3, "fluid_stats3.fld"},
      {R"({"type": "fluid_stats", "set_of_stats": "basic", "output_filename": "mine"})", 3,
       "mine.fld"},
      // A profile is appended to: it keeps its name, the default's and a scalar's too.
      {R"({"type": "fluid_stats", "set_of_stats": "basic", "avg_direction": "xy"})", 2,
       "fluid_stats0.csv"},
      {R"({"type": "scalar_stats", "set_of_stats": "basic", "avg_direction": "xz"})", 4,
       "scalar_stats_s0.csv"},
      {R"({"type": "user_stats", "fields": ["u"], "avg_direction": "yz"})", 4,
       "user_stats.csv"},
      {R"({"type": "scalar_stats", "set_of_stats": "basic", "output_filename": "mystats"})", 3,
       "mystats3.fld"},
      {R"({"type": "scalar_stats", "set_of_stats": "basic"})", 4, "scalar_stats_s4.fld"},
      // A name in a folder goes on in that folder.
      {R"({"type": "scalar_stats", "set_of_stats": "basic", "output_filename": "sub/st"})", 3,
       "sub/st3.fld"},
      {R"({"type": "user_stats", "fields": ["u"]})", 4, "user_stats4.fld"},
      {R"({"type": "user_stats", "fields": ["u"], "output_filename": "um"})", 4, "um.fld"},
      {R"({"type": "fluid_sgs_stats"})", 3, "fluid_sgs_stats3.fld"},
      {R"({"type": "scalar_sgs_stats", "alphat": {"nut_dependency": true, "Pr_t": 0.85,
           "nut_field": "nut"}})", 5, "scalar_sgs_stats_s5.fld"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.entry);
    const test::scratch_dir dir("stats_names");
    // Needed for "sub/st3.fld"; for the other names the parent is the scratch directory, which is
    // already there.
    std::filesystem::create_directories(std::filesystem::path(dir / r.name).parent_path());
    stats_case sc(dir);
    auto comp = make(sc, r.entry);
    output_t& out = *sc.c.output_controller.outputs[0];
    // Set before restart, which takes the number for the new name from this counter.
    out.set_start_counter(r.counter);
    comp->restart(at(1.0, 0.0, 0));
    EXPECT_EQ(out.output_file.get_base_fname(), dir / r.name);
    // The renamed series keeps the slots of the first run.
    if (auto* f = dynamic_cast<fld_file_t*>(out.output_file.file_type())) {
      EXPECT_FALSE(f->skip_pressure || f->skip_velocity || f->skip_temperature);
      // A new name starts its numbering afresh; a kept one continues from the counter.
      const bool renamed = std::string(r.name).find(std::to_string(r.counter)) != std::string::npos;
      // A name counts as new when it contains the counter: fluid_stats3.fld with counter 3 starts
      // at 0, while um.fld with counter 4 goes on at 4 and so does not write over its earlier
      // files.
      EXPECT_EQ(f->get_start_counter(), renamed ? 0 : r.counter);
    }
    comp->free();
  }
}

TEST(StatsSimcomp, StepModeRestartWritesOverNothing) {
  test::scoped_env env;
  env.clear_log_variables();
  const test::scratch_dir dir("stats_stepmode");
  stats_case sc(dir);
  auto comp = make(sc, R"({"type": "fluid_stats", "set_of_stats": "basic",
                           "output_control": "tsteps", "output_value": 10})");
  // A cast to a reference throws if the factory built another type, so no null check is needed.
  auto& fs = dynamic_cast<fluid_stats_simcomp_t&>(*comp);
  sc.field("u") = 2.0;
  comp->compute(at(1.0));
  // The output is called directly, without its controller. The write also resets the means, so the
  // 2.0 sampled so far does not reach the second file.
  fs.output.sample(1.0);  // the first run's file fluid_stats00.f00000
  const std::string first = dir / "fluid_stats00.f00000";
  ASSERT_TRUE(std::filesystem::exists(first));
  // The whole file is kept in memory to show later that not a byte of it changed.
  const std::string before = test::read_file(first);
  // A step-mode restart whose start counter stayed 0 would name the first run's series.
  fs.output.set_start_counter(0);
  comp->restart(at(1.0, 0.0, 0));
  // With counter 0 the suffix becomes 1, since 0 is what the first run's default name carries
  // already.
  EXPECT_EQ(fs.output.output_file.get_base_fname(), dir / "fluid_stats1.fld");
  sc.field("u") = 3.0;
  comp->compute(at(1.5));
  fs.output.sample(1.5);
  EXPECT_EQ(test::read_file(first), before);
  const test::fld_bytes f = test::read_fld_bytes(dir / "fluid_stats10.f00000");
  // The coordinates are in the file again, because it is the first one of a new series and must be
  // readable without the old series.
  EXPECT_EQ(f.code, "XUPTS06");
  ASSERT_NE(f.find("U"), nullptr);
  // A mean of 3 alone: had the 2.0 from before the restart still counted, the value would lie
  // between the two.
  for (double u : f.find("U")->comp[0]) EXPECT_NEAR(u, 3.0, 1e-6);
  EXPECT_TRUE(std::filesystem::exists(dir / "fluid_stats10.nek5000"));
  comp->free();
}

TEST(StatsSimcomp, LogLines) {
  test::scoped_env env;
  env.clear_log_variables();
  struct row {
    const char* entry;
    std::vector<const char*> lines;
  };
  // Matched as exact text, including the spelling: fluid_stats and scalar_stats print
  // "Simulationtime", the SGS components "Simulation time". The compute at 1.5 gives 1.5 since the
  // last sample, or 1.5 - 0.5 = 1.0 for the entry that starts at 0.5.
  const row rows[] = {
      {R"({"type": "fluid_stats", "set_of_stats": "basic"})",
       {"Fluid stats", "Start time:   0.0000000E+00", "Set of statistics: basic",
        "Averaging in direction: none", "Sampling at time:  0.1500000E+01",
        "Simulationtime since last sample:  0.1500000E+01", "Sampling time (s):"}},
      {R"({"type": "fluid_sgs_stats", "start_time": 0.5})",
       {"Fluid stats", "Start time:   0.5000000E+00", "Nut field name: nut", "Fluid SGS stats",
        "Simulation time since last sample:  0.1000000E+01"}},
      {R"({"type": "scalar_stats", "set_of_stats": "basic"})",
       {"Scalar stats", "Scalar field: s", "Simulationtime since last sample:"}},
      {R"({"type": "scalar_sgs_stats", "alphat": {"nut_dependency": true, "Pr_t": 0.85,
           "nut_field": "nut"}})",
       {"scalar stats", "Eddy viscosity field: nut",
        "Turbulent Prandtl number:   0.8500000E+00",
        "Simulation time since last sample:  0.1500000E+01"}},
      {R"({"type": "scalar_sgs_stats", "alphat": {"nut_dependency": false,
           "alphat_field": "nut"}})",
       {"Scalar SGS stats", "Eddy diffusivity field: nut"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.entry);
    const test::scratch_dir dir("stats_log");
    stats_case sc(dir);
    // Capturing begins before the component is made, as the start time and the field names are
    // logged during construction.
    test::log_capture cap;
    auto comp = make(sc, r.entry);
    comp->compute(at(1.5));
    const std::string log = cap.finish();
    for (const char* line : r.lines)
      EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    comp->free();
  }
}

TEST(StatsSimcomp, SpatialAverageLeavesTheFieldsAlone) {
  test::scoped_env env;
  env.clear_log_variables();
  const test::scratch_dir dir("stats_spatial");
  stats_case sc(dir);
  auto comp = make(sc, R"({"type": "spatial_average", "fields": ["u", "v", "w", "p"],
                           "avg_direction": "y", "output_filename": "avg"})");
  // The function varies along y, the averaged direction, so a field overwritten by its own average
  // could not compare equal to its copy.
  const auto fn = [](double x, double y, double z) { return 1.0 + x + y * y + x * z; };
  for (const char* n : {"u", "v", "w", "p"}) sc.set(sc.field(n), fn);
  const std::vector<double> u0(sc.field("u").x(), sc.field("u").x() + sc.field("u").size());
  output_t& out = *sc.c.output_controller.outputs[0];
  EXPECT_EQ(out.output_file.get_base_fname(), dir / "avg.fld");
  // Two writes with no compute call between them: the average is formed from the fields as they
  // are at the time of each write.
  out.sample(1.0);
  out.sample(1.0);
  EXPECT_EQ(std::vector<double>(sc.field("u").x(), sc.field("u").x() + sc.field("u").size()), u0);
  const test::fld_bytes a = test::read_fld_bytes(dir / "avg0.f00000");
  const test::fld_bytes b = test::read_fld_bytes(dir / "avg0.f00001");
  EXPECT_EQ(a.code, "XUPS01");  // u, v as velocity, p, then w as the last scalar
  EXPECT_EQ(a.lz, 1);
  ASSERT_NE(b.find("U"), nullptr);
  // An average that went on adding to the first result, or that had altered the fields, would make
  // the second plane differ.
  EXPECT_EQ(a.find("U")->comp, b.find("U")->comp);  // nothing accumulates between writes
  comp->free();
}

TEST(StatsSimcomp, EntriesRefused) {
  test::scoped_env env;
  env.clear_log_variables();
  struct row {
    const char* entry;
    const char* message;
  };
  // The messages also fix the order of the checks. With field "q" and direction "zz" both wrong,
  // the complaint is about the field, so the fields are looked up first; likewise "field" comes
  // before "alphat_field".
  const row rows[] = {
      {R"({"type": "spatial_average", "fields": ["u"], "avg_direction": "none"})",
       R"(Unsupported avg_direction for spatial_average: none. Parameter avg_direction is )"
       R"("none", but must be "x", "y", "z", "xy", "xz" or "yz")"},
      {R"({"type": "spatial_average", "fields": ["u"], "avg_direction": "X"})",
       R"(Unsupported avg_direction for spatial_average: X. Parameter avg_direction is "X", )"
       R"(but must be "x", "y", "z", "xy", "xz" or "yz")"},
      {R"({"type": "spatial_average", "avg_direction": "xy"})",
       "Parameter fields missing from the case file"},
      {R"({"type": "spatial_average", "fields": ["q"], "avg_direction": "zz"})",
       "Field q could not be found in the registry. Parameter fields is [\"q\"], but must be "
       "names of fields in the registry"},
      {R"({"type": "fluid_stats", "avg_direction": "XZ"})",
       R"(homogenous direction not supported: Parameter avg_direction is "XZ", but must be )"
       R"("none", "x", "y", "z", "xy", "xz" or "yz")"},
      {R"({"type": "fluid_stats", "set_of_stats": "all"})",
       R"(Parameter set_of_stats is "all", but must be "basic" or "full")"},
      {R"({"type": "fluid_sgs_stats", "nut_field": "nope"})",
       "Field nope could not be found in the registry. Parameter nut_field is \"nope\", but "
       "must be the name of a field in the registry"},
      {R"({"type": "scalar_sgs_stats", "field": "q", "alphat": {"nut_dependency": false,
          "alphat_field": "a"}})",
       "Field q could not be found in the registry. Parameter field is \"q\", but must be the "
       "name of a field in the registry"},
      {R"({"type": "scalar_sgs_stats"})", "Parameter alphat missing from the case file"},
      {R"({"type": "scalar_sgs_stats", "alphat": {"nut_dependency": false}})",
       "Parameter alphat_field missing from the case file"},
      {R"({"type": "scalar_sgs_stats", "alphat": {"nut_dependency": true, "nut_field": "nut"}})",
       "Parameter Pr_t missing from the case file"},
      {R"({"type": "user_stats"})", "Parameter fields missing from the case file"},
      {R"({"type": "user_stats", "fields": ["u"], "start_time": true})",
       "Parameter start_time is neither a real nor a string."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.entry);
    const test::scratch_dir dir("stats_bad");
    stats_case sc(dir);
    std::unique_ptr<simulation_component_t> comp;
    // The stop has to happen while the component is being built, so there is nothing to compute
    // with or to free afterwards.
    EXPECT_FATAL(comp = make(sc, r.entry), r.message);
  }
}

// Two statistics components of one kind: with names and files of their own they run side by
// side, each on its own means (registered under its name) and its own part of the checkpoint;
// of one name, or writing one file, the second one is refused, naming what they share.
TEST(StatsSimcomp, TwoOfAKind) {
  test::scoped_env env;
  env.clear_log_variables();
  struct row {
    const char* kind;
    const char* rest;  // the entry after its type
    const char* mean;  // the first mean's registered name after "<name>/"
    // The name a component goes by when its entry has none. For the scalar kinds it ends in the
    // scalar's own name, here "s", so statistics of different scalars do not clash by default.
    const char* default_name;
  };
  const row rows[] = {
      {"fluid_stats", R"("set_of_stats": "basic")", "mean_p", "fluid_stats"},
      {"fluid_sgs_stats", R"("nut_field": "nut")", "mean_nut", "fluid_sgs_stats"},
      {"scalar_stats", R"("set_of_stats": "basic")", "mean_s", "scalar_stats_s"},
      {"scalar_sgs_stats", R"("alphat": {"nut_dependency": true, "Pr_t": 0.85,
          "nut_field": "nut"})", "mean_salphat_temp", "scalar_sgs_stats_s"},
      {"scalar_sgs_stats", R"("alphat": {"nut_dependency": false, "alphat_field": "nut"})",
       "mean_nut", "scalar_sgs_stats_s"},
      {"user_stats", R"("fields": ["u", "p"])", "mean_u", "user_stats"},
  };
  // Puts an entry together, leaving out a key whose argument is null. For the first row with "a"
  // and "fa" it gives {"type": "fluid_stats", "set_of_stats": "basic", "name": "a",
  // "output_filename": "fa"}.
  const auto entry = [](const row& r, const char* name, const char* file) {
    std::string e = std::string(R"({"type": ")") + r.kind + "\", " + r.rest;
    if (name != nullptr) e += std::string(R"(, "name": ")") + name + "\"";
    if (file != nullptr) e += std::string(R"(, "output_filename": ")") + file + "\"";
    return e + "}";
  };
  for (const row& r : rows) {
    SCOPED_TRACE(entry(r, nullptr, nullptr));
    const test::scratch_dir dir("stats_two");
    {
      // Each of the three blocks has a case of its own, so the names and files used in one are
      // free again in the next.
      stats_case sc(dir);
      auto a = make(sc, entry(r, "a", "fa").c_str());
      auto b = make(sc, entry(r, "b", "fb").c_str());
      ASSERT_EQ(sc.c.checkpoint.carried.size(), 2u);
      const chkp_carried_t& pa = *sc.c.checkpoint.carried[0];
      const chkp_carried_t& pb = *sc.c.checkpoint.carried[1];
      // The key joins kind and name, which keeps the two parts apart within one checkpoint.
      EXPECT_EQ(pa.key, std::string(r.kind) + " a");
      EXPECT_EQ(pb.key, std::string(r.kind) + " b");
      // Addresses are compared, not values: the checkpoint part must point at the registered mean
      // itself, so that a restore lands in the field the component works on.
      EXPECT_EQ(pa.fields[0], &vork_registry.get_field_by_name(std::string("a/") + r.mean));
      EXPECT_EQ(pb.fields[0], &vork_registry.get_field_by_name(std::string("b/") + r.mean));
      for (const char* n : {"u", "v", "w", "p", "s", "nut"}) sc.field(n) = 2.0;
      // The calls alternate at the same times, so each component must end with the means it would
      // have had alone.
      for (double t : {0.1, 0.2}) {
        a->compute(at(t));
        b->compute(at(t));
      }
      EXPECT_TRUE(std::equal(pa.fields[0]->x(), pa.fields[0]->x() + pa.fields[0]->size(),
                             pb.fields[0]->x()));
      // For the scalar with a Prandtl number the mean is 2 / 0.85, about 2.35; hence a lower bound
      // and not an equality.
      EXPECT_GE(pa.fields[0]->x()[0], 2.0);  // 2, or nut / Pr_t
      a->free();
      b->free();
    }
    {
      stats_case sc(dir);
      // The files differ on purpose, so that the shared default name is the only thing left to
      // refuse.
      auto a = make(sc, entry(r, nullptr, "fa").c_str());
      std::unique_ptr<simulation_component_t> b;
      EXPECT_FATAL(b = make(sc, entry(r, nullptr, "fb").c_str()),
                   std::string("Two ") + r.kind + " components are named \"" +
                       r.default_name + "\": each statistics component of a kind needs a "
                       "\"name\" of its own");
      // Only the first component was built, so it is the only one to free.
      a->free();
    }
    {
      stats_case sc(dir);
      // Now the names differ and the file is shared, which gets past the name check and reaches
      // the check on outputs.
      auto a = make(sc, entry(r, "a", "same").c_str());
      std::unique_ptr<simulation_component_t> b;
      // The message names the file of the first write. Scalar kinds put a series number after a
      // given name, so "same" becomes same0 and then same00.f00000; the others write same0.f00000.
      // The components are listed in the order in which they were made.
      EXPECT_FATAL(b = make(sc, entry(r, "b", "same").c_str()),
                   "Two outputs write the file " +
                       (dir / (std::string(r.kind).starts_with("scalar") ? "same00.f00000"
                                                                         : "same0.f00000")) +
                       ", each over the other's: give each its own file name (output_filename "
                       "of simulation component a and output_filename of simulation component "
                       "b)");
      a->free();
    }
  }
}

}  // namespace
}  // namespace vork
