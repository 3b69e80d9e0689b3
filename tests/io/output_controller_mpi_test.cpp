// The output controller: growth of its lists, the schedules it keeps per output ("org"
// included), forced writes, the log of every write and of every output added, and the
// numbering after a restart.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "io/fld_fixture.hpp"
#include "common/checkpoint.hpp"
#include "io/chkp_output.hpp"
#include "io/chkp_state.hpp"
#include "io/fld_list_output.hpp"
#include "io/format/fld_file.hpp"
#include "io/format/vtk_file.hpp"
#include "field/mesh_field.hpp"
#include "io/start_files.hpp"
#include "mesh/mesh.hpp"
#include "io/output.hpp"
#include "io/output_controller.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class OutputController : public fld_dir_t {};

// An output that only records when it was sampled and numbers its files as a write would; its
// file names are those of an fld series.
class counting_output_t : public output_t {
 public:
  explicit counting_output_t(const std::string& fname = "field.fld",
                             std::optional<int32_t> precision = 8) {
    init_base(fname, precision);
  }
  ~counting_output_t() override { counting_output_t::free(); }
  void sample(double t) override {
    times.push_back(t);
    output_file.file_type()->increment_counter();
  }
  void free() override { free_base(); }
  std::vector<double> times;
};

time_state_t clock_at(double t, double dt = 0.1, int32_t tstep = 0) {
  time_state_t ts;
  ts.start_time = 0.0;
  ts.end_time = 10.0;
  ts.t = t;
  ts.dt = dt;
  ts.dtlag.fill(dt);  // as the loop keeps it: the last step's size
  ts.tstep = tstep;
  return ts;
}

// The log lines (rank 0's text), each with its indentation.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The log of `body` at the normal level.
template <class F>
std::vector<std::string> logged(F body) {
  scoped_env env;
  env.clear_log_variables();
  log_capture cap;
  body();
  return lines_of(cap.finish());
}

}  // namespace

// Room for one output at first, then 2, then 4; the earlier outputs keep their controllers
// with their counts and mode strings.
TEST_F(OutputController, GrowthKeepsOutputsAndCounts) {
  output_controller_t oc;
  counting_output_t a, b, c;
  oc.init(5.0);
  EXPECT_EQ(oc.capacity, 1);
  oc.add(a, 0.5, "simulationtime");
  oc.execute(clock_at(0.0));
  EXPECT_EQ(oc.count, 1);
  EXPECT_EQ(oc.capacity, 1);
  oc.add(b, 3.0, "tsteps");
  EXPECT_EQ(oc.capacity, 2);
  oc.execute(clock_at(0.5, 0.1, 3));
  oc.add(c, 0.0, "never");
  EXPECT_EQ(oc.count, 3);
  EXPECT_EQ(oc.capacity, 4);
  ASSERT_EQ(oc.controllers.size(), 4u);
  EXPECT_EQ(oc.outputs[0], &a);
  EXPECT_EQ(oc.outputs[1], &b);
  EXPECT_EQ(oc.outputs[2], &c);
  EXPECT_EQ(oc.controllers[0].execution_count, 2);
  EXPECT_EQ(oc.controllers[0].mode, "simulationtime");
  EXPECT_EQ(oc.controllers[0].end_time, 5.0);
  EXPECT_EQ(oc.controllers[1].execution_count, 1);
  EXPECT_EQ(oc.controllers[1].step_interval, 3);
  EXPECT_TRUE(oc.controllers[2].never_run);
  EXPECT_EQ(oc.controllers[3].mode, "");
  EXPECT_EQ(a.times, (std::vector<double>{0.0, 0.5}));
  EXPECT_EQ(b.times, (std::vector<double>{0.5}));

  // Freeing leaves the outputs alone; a second init starts from an empty list.
  oc.free();
  EXPECT_EQ(oc.count, 0);
  EXPECT_EQ(oc.capacity, 0);
  EXPECT_NE(a.output_file.file_type(), nullptr);
  oc.init(1.0, 3);
  oc.add(a, 1.0, "tsteps");
  oc.init(1.0);
  EXPECT_EQ(oc.count, 0);
  EXPECT_EQ(oc.outputs.size(), 1u);
}

// Schedules over a run from 0 with steps of 0.05: a first "org" output keeps a zeroed
// controller (due while t <= 0, later only when forced); "org" after "simulationtime" 0.1
// follows the first output; a forced call writes every output, "never" included.
TEST_F(OutputController, SchedulesOrgAndForce) {
  {
    output_controller_t oc;
    counting_output_t first;
    oc.init(1.0);
    oc.add(first, 0.0, "org");
    EXPECT_EQ(oc.controllers[0].mode, "");
    EXPECT_EQ(oc.controllers[0].end_time, 0.0);
    for (int s = 0; s <= 4; ++s) oc.execute(clock_at(0.05 * s, 0.05, s));
    EXPECT_EQ(first.times, std::vector<double>{0.0});
    oc.execute(clock_at(0.3, 0.05, 6), true);
    EXPECT_EQ(first.times, (std::vector<double>{0.0, 0.3}));
  }
  output_controller_t oc;
  counting_output_t a, b, n;
  oc.init(1.0);
  oc.add(a, 0.1, "simulationtime");
  oc.add(b, 0.0, "org");
  oc.add(n, 0.0, "never");
  EXPECT_EQ(oc.controllers[1].mode, "simulationtime");
  EXPECT_EQ(oc.controllers[1].interval, 0.1);
  for (int s = 0; s <= 10; ++s) oc.execute(clock_at(0.05 * s, 0.05, s));
  EXPECT_EQ(a.times.size(), 6u);
  EXPECT_EQ(a.times, b.times);
  EXPECT_EQ(oc.controllers[0].execution_count, oc.controllers[1].execution_count);
  EXPECT_TRUE(n.times.empty());
  oc.execute(clock_at(0.52, 0.02, 11), true);
  EXPECT_EQ(a.times.size(), 7u);
  EXPECT_EQ(b.times.size(), 7u);
  EXPECT_EQ(n.times, std::vector<double>{0.52});
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(oc.controllers[i].execution_count, i < 2 ? 7 : 1);
}

// A due write logs the next file name and the output number before it samples, then the time
// and the wall time of the writing step; a call with nothing due logs nothing and still makes
// its two barriers.
TEST_F(OutputController, ExecuteLog) {
  output_controller_t oc;
  counting_output_t a(path("field.fld"));
  std::vector<std::string> lines = logged([&] {
    oc.init(2.0);
    oc.add(a, 0.25, "simulationtime");
    oc.execute(clock_at(0.0));
  });
  if (pe_rank == 0) {
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[9], " File name     : " + path("field0.f00000"));
    EXPECT_EQ(lines[10], " Output number :     0");
    EXPECT_EQ(lines[11].substr(0, 48), " Writing at time:     0.000000 Output time (s): ");
    EXPECT_EQ(lines[11].size(), 48u + 9u);
    EXPECT_EQ(lines[11][48 + 2], '.');
  }
  const int64_t barriers = output_controller_barriers;
  lines = logged([&] { oc.execute(clock_at(0.1, 0.1, 1)); });
  EXPECT_EQ(output_controller_barriers - barriers, 2);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(a.times.size(), 1u);
  lines = logged([&] { oc.execute(clock_at(1234.5678, 0.1, 1), true); });
  if (pe_rank == 0) {
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], " File name     : " + path("field0.f00001"));
    EXPECT_EQ(lines[3], " Output number :     1");
    EXPECT_EQ(lines[4].substr(0, 30), " Writing at time:  1234.567800");
  }
}

// What adding an output logs for each control word.
TEST_F(OutputController, AddLog) {
  struct Case {
    std::string word;
    double value;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {"simulationtime", 0.25,
       {" Writes per time unit (Freq.):  4.000000E+00", " Time between writes:  2.500000E-01"}},
      {"nsamples", 10.0,
       {" Total samples:            10", " Writes per time unit (Freq.):  5.000000E+00",
        " Time between writes:  2.000000E-01"}},
      {"tsteps", 100.7, {" Time step interval:           100"}},
      {"never", 0.0, {}},
      {"org", 0.0, {" Write control not set, defaulting to first output settings"}},
  };
  for (const Case& k : cases) {
    output_controller_t oc;
    counting_output_t a(path("field.fld"));
    const auto lines = logged([&] {
      oc.init(2.0);
      oc.add(a, k.value, k.word);
    });
    if (pe_rank != 0) continue;
    std::vector<std::string> want = {"", " -----Adding write output------",
                                     " File name        : " + path("field.fld"),
                                     " Write control    : " + k.word,
                                     " Output precision : double"};
    want.insert(want.end(), k.tail.begin(), k.tail.end());
    EXPECT_EQ(lines, want) << k.word;
  }
  // A checkpoint output names its file and has no precision line; single precision shows.
  output_controller_t oc;
  counting_output_t c(path("fluid.chkp"), std::nullopt);
  fld_file_output_t s;
  s.init(4, "single", 1, path(""));
  const auto lines = logged([&] {
    oc.init(2.0);
    oc.add(c, 3.0, "tsteps");
    oc.add(s, 0.0, "never");
  });
  if (pe_rank == 0) {
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[2], " File name        : " + path("fluid.chkp"));
    EXPECT_EQ(lines[4], " Time step interval:             3");
    EXPECT_EQ(lines[9], " Output precision : single");
  }
  EXPECT_FATAL(oc.add(c, 1.0, "Never"),
               "The control parameter must be simulationtime, nsamples tsteps, or never, but "
               "received Never");
}

// After a restart at t = 1.0 a "simulationtime" 0.25 output continues at count 5 with file
// number 5, which as a new start counter brings the coordinates into that file; a "tsteps" 5
// output continues after its 21 files of steps 0, 5, ..., 100 (the step count the restart
// continued).
// A number whose file is there already is passed over, the schedule kept.
TEST_F(OutputController, SetCounterAfterRestart) {
  mesh_t msh;
  make_mesh(msh, 2);
  space_t Xh = make_space(2, 2, 2);
  field_t u;
  u.init_internal_dof(msh, Xh, "u");
  fld_file_output_t timed, stepped;
  timed.init(8, "field", 1, path(""));
  stepped.init(8, "steps", 1, path(""));
  timed.fields.assign_to_field(0, u);
  stepped.fields.assign_to_field(0, u);
  output_controller_t oc;
  oc.init(10.0);
  oc.add(timed, 0.25, "simulationtime");
  oc.add(stepped, 5.0, "tsteps");
  stepped.set_counter(2);
  oc.controllers[1].execution_count = 3;
  oc.set_counter(clock_at(1.0, 0.01, 100));
  EXPECT_EQ(oc.controllers[0].execution_count, 5);
  EXPECT_EQ(oc.controllers[1].execution_count, 21);
  for (const fld_file_output_t* o : {&timed, &stepped}) EXPECT_EQ(o->output_file.get_counter(), -1);
  EXPECT_EQ(timed.output_file.file_type()->get_start_counter(), 5);
  EXPECT_EQ(timed.output_file.file_type()->get_next_output_fname(), path("field0.f00005"));
  EXPECT_EQ(stepped.output_file.file_type()->get_next_output_fname(), path("steps0.f00021"));

  oc.execute(clock_at(1.0, 0.01, 0));  // the outputs before the first step: none due
  EXPECT_EQ(oc.controllers[1].execution_count, 21);
  oc.execute(clock_at(1.25, 0.01, 125));
  EXPECT_EQ(oc.controllers[0].execution_count, 6);
  if (pe_rank == 0) {
    const auto b = file_bytes(path("field0.f00005"));
    ASSERT_GE(b.size(), 132u);
    EXPECT_EQ(b[83], 'X');
  }
  // The same restart again, with field files 5 (written above) and 6 and step file 21
  // (written above) there: the next free numbers.
  if (pe_rank == 0) std::ofstream(path("field0.f00006")) << "kept";
  oc.set_counter(clock_at(1.0, 0.01, 100));
  EXPECT_EQ(oc.controllers[0].execution_count, 5);
  EXPECT_EQ(timed.output_file.file_type()->get_next_output_fname(), path("field0.f00007"));
  EXPECT_EQ(stepped.output_file.file_type()->get_next_output_fname(), path("steps0.f00022"));

  oc.set_write_count(7);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(oc.controllers[i].execution_count, 7);
    EXPECT_EQ(oc.outputs[i]->output_file.get_counter(), 7);
    EXPECT_EQ(oc.outputs[i]->output_file.file_type()->get_start_counter(), 7);
  }
}

namespace {

// A checkpoint output that records when it was sampled and which file it wrote, into a list of
// events it shares with others; it numbers its files as the checkpoint writer does and leaves
// an empty file of that name with its companion (rank 0).
class counting_chkp_t : public chkp_output_t {
 public:
  counting_chkp_t(std::vector<std::string>& events, const std::string& fname)
      : events_(events) {
    init_base(fname);
  }
  void sample(double) override {
    output_file.file_type()->increment_counter();
    const std::string name = output_file.get_fname();
    events_.push_back(std::filesystem::path(name).filename().string());
    if (pe_rank == 0)
      for (const char* ext : {".chkp", ".state"})
        std::ofstream(std::filesystem::path(name).replace_extension(ext));
  }
  void free() override { free_base(); }

 private:
  std::vector<std::string>& events_;
};

// An output that records "stats" and, when `dir` is given, the checkpoint files and companions
// in it at that moment ("stats 0-1": fluid00000 and fluid00001 with their companions).
class event_output_t : public counting_output_t {
 public:
  explicit event_output_t(std::vector<std::string>& events, std::string dir = "")
      : events_(events), dir_(std::move(dir)) {}
  void sample(double t) override {
    counting_output_t::sample(t);
    std::string e = "stats";
    if (!dir_.empty() && pe_rank == 0) {
      std::vector<int> chkp, state;
      for (const auto& f : std::filesystem::directory_iterator(dir_)) {
        const std::string n = f.path().filename().string();
        if (n.rfind("fluid", 0) != 0) continue;
        const int k = std::stoi(n.substr(5, 5));
        (f.path().extension() == ".chkp" ? chkp : state).push_back(k);
      }
      std::sort(chkp.begin(), chkp.end());
      std::sort(state.begin(), state.end());
      EXPECT_EQ(chkp, state) << "a checkpoint without its companion or the other way round";
      e += " " + (chkp.empty() ? std::string("none")
                               : std::to_string(chkp.front()) + "-" + std::to_string(chkp.back()));
    }
    events_.push_back(e);
  }

 private:
  std::vector<std::string>& events_;
  std::string dir_;
};

}  // namespace

// The end step and the pass after it, at the end of a run (its checkpoints held for the end
// pass) or at a stop (the step writes them as due): the newest checkpoint on file always
// follows every output of its step. The end pass writes the checkpoint after the others; a
// checkpoint the stopped step wrote already is removed with its companion before the pass
// writes the others and written again into the same file after them, its count unchanged;
// nothing again when the pass writes nothing else.
TEST_F(OutputController, NewestCheckpointFollowsEveryOutputOfItsStep) {
  using mode = output_controller_t::checkpoints_t;
  struct row {
    const char* what;
    int32_t step;  // the last step
    mode in_step, end_pass;
    std::vector<std::string> step_writes, end_writes;  // in order
  };
  const row rows[] = {
      {"a stop on a checkpoint step", 6, mode::as_due, mode::last,
       {"fluid00002.chkp"}, {"stats 0-1", "fluid00002.chkp"}},
      {"the end on a checkpoint step", 6, mode::held, mode::last,
       {}, {"stats 0-1", "fluid00002.chkp"}},
      {"the end on a step of both", 12, mode::held, mode::last,
       {"stats 0-3"}, {"fluid00004.chkp"}},
      {"a stop on a step that wrote every output", 12, mode::as_due, mode::last,
       {"stats 0-3", "fluid00004.chkp"}, {}},
      {"a stop between checkpoints", 7, mode::as_due, mode::last,
       {}, {"stats 0-2", "fluid00003.chkp"}},
      {"a stop without the flag", 6, mode::as_due, mode::as_due,
       {"fluid00002.chkp"}, {"stats 0-2"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = path("chkp_last");
    if (pe_rank == 0) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
    }
    MPI_Barrier(vork_comm);
    std::vector<std::string> events;
    output_controller_t oc;
    event_output_t stats(events, dir);
    counting_chkp_t chkp(events, dir + "/fluid.chkp");
    oc.init(10.0);
    oc.add(stats, 4.0, "tsteps");
    oc.add(chkp, 3.0, "tsteps");
    for (int32_t s = 0; s < r.step; ++s) oc.execute(clock_at(0.1 * s, 0.1, s));
    events.clear();
    oc.execute(clock_at(0.1 * r.step, 0.1, r.step), false, false, r.in_step);
    if (pe_rank == 0) EXPECT_EQ(events, r.step_writes);
    const int32_t count = oc.controllers[1].execution_count;
    events.clear();
    oc.execute(clock_at(0.1 * r.step, 0.1, r.step), true, false, r.end_pass);
    if (pe_rank == 0) EXPECT_EQ(events, r.end_writes);
    // A write again is no new turn; a held or unscheduled checkpoint takes its turn now.
    EXPECT_EQ(oc.controllers[1].execution_count,
              count + (r.step % 3 == 0 && r.in_step != mode::held ? 0 : 1));
    chkp.free();
  }
}

namespace {

// An fld series output of the base name `fname` that a restart may continue under the stem
// `continued` (as the statistics do); it writes nothing here.
class series_output_t : public counting_output_t {
 public:
  series_output_t(const std::string& fname, std::string continued)
      : counting_output_t(fname), continued_(std::move(continued)) {}
  std::string continued_stem() const override { return continued_; }

 private:
  std::string continued_;
};

// In `dir` (rank 0): the data file <stem>0.f<k> of time t (only its header's words matter
// here) and the series file <stem><first>.nek5000 of n files.
void fake_fld(const std::string& dir, const std::string& stem, int k, double t) {
  char name[64];
  std::snprintf(name, sizeof name, "%s0.f%05d", stem.c_str(), k);
  std::string head = strf("#std 4  2  2  2          1          1 %20.13E %9d", t, k);
  head.resize(132, ' ');
  std::ofstream(dir + "/" + name, std::ios::binary) << head;
}
void fake_series(const std::string& dir, const std::string& stem, int first, int n) {
  std::ofstream(dir + "/" + stem + std::to_string(first) + ".nek5000")
      << "filetemplate:         " << stem << "%01d.f%05d\n"
      << strf("firsttimestep: %5d\nnumtimesteps: %5d\n", first, n);
}

// The files of `dir` with what each series file lists: "a0.f00001", "a4.nek5000 4+3".
std::set<std::string> folder_of(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.ends_with(".nek5000")) {
      std::ifstream in(e.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      n += " " + std::to_string(std::stoi(text.substr(text.find("firsttimestep:") + 14))) + "+" +
           std::to_string(std::stoi(text.substr(text.find("numtimesteps:") + 13)));
    }
    out.insert(n);
  }
  return out;
}

}  // namespace

// A restart after restarts: every series of an output goes past the checkpoint's time, its
// own (field, st0, user) and those earlier restarts continued it in (field from file 4, st3,
// user2), and every series file of them lists the files there, also a series of which nothing
// goes but whose last file a kill left under its temporary name (w). Files of stems no output
// has (field1, a series file "field00.nek5000" of "field0", st3x) stay; so does a folder of
// files when the outputs write in another.
TEST_F(OutputController, RestartRemovesEverySeriesOfEachOutput) {
  const std::string dir = path("series_after");
  const std::string other = path("series_after_other");
  const auto make = [&](const std::string& d) {
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    // The fluid's series restarted from file 4: times 0 to 6.
    for (int k = 0; k <= 6; ++k) fake_fld(d, "field", k, 0.1 * k);
    fake_series(d, "field", 0, 4);
    fake_series(d, "field", 4, 3);
    // A statistics series continued as st3 after a first restart, and a default-named user
    // statistics series (no digit of its own) continued as user2.
    for (int k = 0; k <= 2; ++k) fake_fld(d, "st0", k, 0.1 * (k + 1));
    for (int k = 0; k <= 2; ++k) fake_fld(d, "st3", k, 0.1 * (k + 4));
    fake_series(d, "st0", 0, 3);
    fake_series(d, "st3", 0, 3);
    for (int k = 0; k <= 1; ++k) fake_fld(d, "user", k, 0.2 * k);
    fake_fld(d, "user2", 0, 0.4);
    fake_series(d, "user", 0, 2);
    fake_series(d, "user2", 0, 1);
    // A series killed in its last write: the series file lists file 2, which is not there.
    for (int k = 0; k <= 1; ++k) fake_fld(d, "w", k, 0.1 * k);
    fake_series(d, "w", 0, 3);
    // Of no output here.
    fake_fld(d, "field1", 0, 0.6);
    fake_series(d, "field1", 0, 1);
    fake_fld(d, "field0", 0, 0.6);
    fake_series(d, "field0", 0, 1);
    fake_fld(d, "st3x", 0, 0.6);
    fake_series(d, "st3x", 0, 1);
  };
  if (pe_rank == 0) {
    make(dir);
    make(other);
  }
  MPI_Barrier(vork_comm);
  const std::set<std::string> before = pe_rank == 0 ? folder_of(other) : std::set<std::string>{};

  output_controller_t oc;
  series_output_t fluid(dir + "/field.fld", ""), st(dir + "/st0.fld", "st"),
      user(dir + "/user.fld", "user"), w(dir + "/w.fld", "");
  oc.init(10.0);
  for (output_t* o : {static_cast<output_t*>(&fluid), static_cast<output_t*>(&st),
                      static_cast<output_t*>(&user), static_cast<output_t*>(&w)})
    oc.add(*o, 1.0, "tsteps");
  std::vector<std::string> log = logged([&] { oc.remove_after(clock_at(0.45, 0.1)); });
  if (pe_rank == 0) {
    const std::set<std::string> want = {
        "field0.f00000", "field0.f00001", "field0.f00002", "field0.f00003", "field0.f00004",
        "field0.nek5000 0+4", "field4.nek5000 4+1",
        "st00.f00000", "st00.f00001", "st00.f00002", "st00.nek5000 0+3",
        "st30.f00000", "st30.nek5000 0+1",
        "user0.f00000", "user0.f00001", "user0.nek5000 0+2",
        "user20.f00000", "user20.nek5000 0+1",
        "w0.f00000", "w0.f00001", "w0.nek5000 0+2",
        "field10.f00000", "field10.nek5000 0+1", "field00.f00000", "field00.nek5000 0+1",
        "st3x0.f00000", "st3x0.nek5000 0+1"};
    EXPECT_EQ(folder_of(dir), want);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Removed what the run before wrote after the checkpoint's time (4 "
                         "files, the later rows of 0 tables): the restart writes it again"),
              1)
        << testing::PrintToString(log);
  }
  // Again from an earlier time: the continued series go with their series files.
  log = logged([&] { oc.remove_after(clock_at(0.25, 0.1)); });
  if (pe_rank == 0) {
    const std::set<std::string> want = {
        "field0.f00000", "field0.f00001", "field0.f00002", "field0.nek5000 0+3",
        "st00.f00000", "st00.f00001", "st00.nek5000 0+2",
        "user0.f00000", "user0.f00001", "user0.nek5000 0+2",
        "w0.f00000", "w0.f00001", "w0.nek5000 0+2",
        "field10.f00000", "field10.nek5000 0+1", "field00.f00000", "field00.nek5000 0+1",
        "st3x0.f00000", "st3x0.nek5000 0+1"};
    EXPECT_EQ(folder_of(dir), want);
  }
  // Nothing left to remove and nothing to cut: no line.
  log = logged([&] { oc.remove_after(clock_at(0.25, 0.1)); });
  if (pe_rank == 0) {
    for (const std::string& l : log) EXPECT_EQ(l.find("Removed what"), std::string::npos) << l;
    EXPECT_EQ(folder_of(other), before);
  }
}

namespace {

// In `dir` (rank 0): the numbered checkpoint fluid<k>.chkp of time t (the time word of its
// header, bytes 16 to 24, is all the clean-up reads), with its companion when `companion`.
void fake_chkp(const std::string& dir, int k, double t, bool companion) {
  std::string head(24, '\0');
  std::memcpy(head.data() + 16, &t, sizeof t);
  if (t >= 0.0) std::ofstream(dir + strf("/fluid%05d.chkp", k), std::ios::binary) << head;
  if (companion) std::ofstream(dir + strf("/fluid%05d.state", k)) << "state";
}

// A run's folder as a restart from t = 0.2 finds it, with the time of each data file and table
// row: checkpoints every 0.2 up to 1.0 with companions and the companion of a checkpoint at 1.2
// whose write a kill cut; the fluid's fields every 0.1, continued from file 6 by a restart
// before; statistics every 0.2 from 0.2, continued as st2 from 0.6; a headerless table with a
// row every 0.1.
std::map<std::string, double> make_run_folder(const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::map<std::string, double> times;
  for (int k = 0; k <= 5; ++k) fake_chkp(dir, k, 0.2 * k, true);
  fake_chkp(dir, 6, -1.0, true);
  for (int k = 0; k <= 10; ++k) {
    fake_fld(dir, "field", k, 0.1 * k);
    times[strf("field0.f%05d", k)] = 0.1 * k;
  }
  fake_series(dir, "field", 0, 6);
  fake_series(dir, "field", 6, 5);
  for (int k = 0; k <= 1; ++k) {
    fake_fld(dir, "st0", k, 0.2 * (k + 1));
    times[strf("st00.f%05d", k)] = 0.2 * (k + 1);
  }
  for (int k = 0; k <= 2; ++k) {
    fake_fld(dir, "st2", k, 0.6 + 0.2 * k);
    times[strf("st20.f%05d", k)] = 0.6 + 0.2 * k;
  }
  fake_series(dir, "st0", 0, 2);
  fake_series(dir, "st2", 0, 3);
  std::ofstream table(dir + "/prof.csv");
  for (int k = 1; k <= 10; ++k) table << strf("%.1f,%d\n", 0.1 * k, k);
  return times;
}

// The folder as folder_of gives it, the table with its rows.
std::set<std::string> folder_and_rows(const std::string& dir) {
  std::set<std::string> out = folder_of(dir);
  std::ifstream in(dir + "/prof.csv");
  out.insert("prof.csv: " + std::string((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>()));
  return out;
}

// The clean-up's steps seen and the step after which it stops.
int32_t steps_seen = 0;
int32_t stop_after = 0;
bool stop_at_its_step() { return ++steps_seen != stop_after; }

}  // namespace

// A restart's clean-up (from t = 0.2) stopped after each of its steps, as a kill there would
// stop it: the newest checkpoint left has its companion and every file and row up to its time,
// no series file lists a file that is not there, and the clean-up of a restart from that
// checkpoint then leaves the folder it leaves when it runs through from there. The steps are
// 26: the later checkpoints and companions (the newest first), the lone companion, then each
// output's series files and data files, and the table, whatever the order of the outputs.
TEST_F(OutputController, CleanUpCutAfterEachStepLeavesTheNewestCheckpointWhole) {
  const std::string dir = path("clean_up_cut");
  std::vector<std::string> events;
  output_controller_t oc;
  series_output_t fluid(dir + "/field.fld", ""), st(dir + "/st0.fld", "st");
  counting_chkp_t chkp(events, dir + "/fluid.chkp");
  counting_output_t table(dir + "/prof.csv", std::nullopt);
  oc.init(10.0);
  for (output_t* o : {static_cast<output_t*>(&fluid), static_cast<output_t*>(&chkp),
                      static_cast<output_t*>(&st), static_cast<output_t*>(&table)})
    oc.add(*o, 1.0, "tsteps");
  struct hook_guard {
    ~hook_guard() { output_controller_removal_hook = nullptr; }
  } guard;
  // What the clean-up of a restart from checkpoint n leaves when it runs through.
  std::map<int, std::set<std::string>> through;
  const auto ends_as = [&](int n) {
    if (!through.contains(n)) {
      output_controller_removal_hook = nullptr;
      if (pe_rank == 0) make_run_folder(dir);
      MPI_Barrier(vork_comm);
      oc.remove_after(clock_at(0.2 * n, 0.1));
      if (pe_rank == 0) through[n] = folder_and_rows(dir);
    }
    return through[n];
  };
  int32_t steps = 0;
  for (int32_t k = 1;; ++k) {
    SCOPED_TRACE("stopped after step " + std::to_string(k));
    std::map<std::string, double> times;
    if (pe_rank == 0) times = make_run_folder(dir);
    MPI_Barrier(vork_comm);
    steps_seen = 0;
    stop_after = k;
    output_controller_removal_hook = stop_at_its_step;
    oc.remove_after(clock_at(0.2, 0.1));
    output_controller_removal_hook = nullptr;
    int32_t seen = steps_seen;
    MPI_Bcast(&seen, 1, MPI_INT32_T, 0, vork_comm);
    if (seen < k) break;  // it ran through before step k
    steps = k;
    int newest = -1;
    if (pe_rank == 0) {
      for (int n = 0; n <= 6; ++n)
        if (std::filesystem::exists(dir + strf("/fluid%05d.chkp", n))) {
          newest = n;
          EXPECT_TRUE(std::filesystem::exists(dir + strf("/fluid%05d.state", n))) << n;
        }
      ASSERT_GE(newest, 1);
      const double t = 0.2 * newest + 1e-9;
      for (const auto& [name, at] : times)
        if (at <= t) EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;
      const std::string rows = read_file(dir + "/prof.csv");
      EXPECT_GE(std::count(rows.begin(), rows.end(), '\n'), 2 * newest);
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".nek5000") continue;
        std::string stem;
        int32_t first = 0, n = 0;
        ASSERT_TRUE(fld_read_series_file(e.path().string(), stem, first, n));
        for (int32_t j = first; j < first + n; ++j)
          EXPECT_TRUE(std::filesystem::exists(dir + "/" + stem + strf(".f%05d", j)))
              << e.path() << " lists file " << j;
      }
    }
    MPI_Bcast(&newest, 1, MPI_INT, 0, vork_comm);
    // The restart from the newest checkpoint left.
    oc.remove_after(clock_at(0.2 * newest, 0.1));
    std::set<std::string> got;
    if (pe_rank == 0) got = folder_and_rows(dir);
    const std::set<std::string> want = ends_as(newest);
    if (pe_rank == 0) EXPECT_EQ(got, want);
  }
  EXPECT_EQ(steps, 26);
  chkp.free();
}

// A restart's clean-up (from t = 0.4, checkpoints 0 to 2 at 0, 0.2 and 0.4 and number 4 at 0.8)
// meets a checkpoint without a time of its own (emptied, cut within its header, its time no
// number): it goes when its companion recorded a later time, or, without a companion to trust
// (none, or one that is not a companion), when its number is above that of a checkpoint kept,
// and then before every other (it holds nothing to restart from). It stays, with its
// companion, when the companion recorded a time the restart covers or its number is below a
// checkpoint kept.
TEST_F(OutputController, ACheckpointWithoutItsTimeGoesByItsCompanionOrItsNumber) {
  enum kind_t { emptied, cut_in_header, time_nan };
  enum companion_t { none, junk, recorded };
  struct row_t {
    const char* what;
    kind_t kind;
    int number;
    companion_t companion;
    double recorded_time;  // with a companion of its record
    bool goes;
    bool first;  // gone after the clean-up's first step
  };
  const row_t rows[] = {
      {"emptied, no companion", emptied, 3, none, 0.0, true, true},
      {"cut in its header, a file that is no companion", cut_in_header, 3, junk, 0.0, true, true},
      {"its time no number, no companion", time_nan, 5, none, 0.0, true, true},
      {"emptied, its companion at 0.6", emptied, 3, recorded, 0.6, true, false},
      {"emptied, its companion at 1.2", emptied, 5, recorded, 1.2, true, true},
      {"emptied, its companion at 0.3", emptied, 3, recorded, 0.3, false, false},
      {"emptied before the checkpoint kept, no companion", emptied, 1, none, 0.0, false, false},
  };
  const std::string dir = path("without_time");
  std::vector<std::string> events;
  output_controller_t oc;
  counting_chkp_t chkp(events, dir + "/fluid.chkp");
  oc.init(10.0);
  oc.add(chkp, 1.0, "tsteps");
  struct hook_guard {
    ~hook_guard() { output_controller_removal_hook = nullptr; }
  } guard;
  for (const row_t& w : rows) {
    SCOPED_TRACE(w.what);
    for (const bool cut_after_first : {true, false}) {
      const std::string name = dir + strf("/fluid%05d.chkp", w.number);
      if (pe_rank == 0) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const auto& [k, t] : {std::pair{0, 0.0}, {1, 0.2}, {2, 0.4}, {4, 0.8}})
          if (k != w.number) fake_chkp(dir, k, t, true);
        std::string head(24, '\0');
        if (w.kind == emptied) head.clear();
        if (w.kind == cut_in_header) head.resize(12);
        if (w.kind == time_nan) {
          const double nan = std::numeric_limits<double>::quiet_NaN();
          std::memcpy(head.data() + 16, &nan, sizeof nan);
        }
        std::ofstream(name, std::ios::binary) << head;
        if (w.companion == junk) std::ofstream(chkp_state_name(name)) << "state";
      }
      MPI_Barrier(vork_comm);
      if (w.companion == recorded) {
        chkp_t record;
        int32_t step = 3;
        std::array<double, 10> tlag{}, dtlag{};
        dtlag.fill(0.1);
        record.tstep = &step;
        record.tlag = tlag.data();
        record.dtlag = dtlag.data();
        chkp_state_write(record, name, w.recorded_time, 0, 24);
      }
      steps_seen = 0;
      stop_after = cut_after_first ? 1 : 0;
      output_controller_removal_hook = cut_after_first ? stop_at_its_step : nullptr;
      oc.remove_after(clock_at(0.4, 0.1, 4));
      output_controller_removal_hook = nullptr;
      if (pe_rank == 0) {
        const bool gone = !std::filesystem::exists(name);
        EXPECT_EQ(gone, w.goes && (!cut_after_first || w.first)) << cut_after_first;
        // Its companion goes in the step after it.
        EXPECT_EQ(std::filesystem::exists(chkp_state_name(name)),
                  w.companion != none && (!gone || cut_after_first));
        for (int k = 0; k <= 2; ++k)
          if (k != w.number) EXPECT_TRUE(std::filesystem::exists(dir + strf("/fluid%05d.chkp", k)));
        // The later checkpoint goes first unless the one without a time goes before it.
        EXPECT_EQ(std::filesystem::exists(dir + "/fluid00004.chkp"),
                  cut_after_first && w.goes && w.first);
      }
      MPI_Barrier(vork_comm);
    }
  }
  chkp.free();
}

// A file that every rank writes under its own name (the partitions): the claim judges every
// rank's file on rank 0, and the write, when one rank cannot make its file, stops every rank
// together with that rank's message; each rank noted every rank's file among the files of the
// start, so the stop's undo leaves none of them, and the folder in the way stays as it stood.
TEST_F(OutputController, EveryRanksFileOfOneNameIsJudgedAndUndoneTogether) {
  namespace fs = std::filesystem;
  vtk_file_t names;
  names.init(path("m.vtk"));
  const std::vector<std::string> files = names.get_next_output_fnames();
  ASSERT_EQ(files.size(), static_cast<std::size_t>(pe_size));
  const std::string last = files.back(), own = names.get_next_output_fname();
  EXPECT_EQ(own, files[static_cast<std::size_t>(pe_rank)]);
  if (pe_rank == 0) fs::create_directories(last);
  MPI_Barrier(vork_comm);
  {
    output_controller_t oc;
    oc.init(1.0);
    file_t f;
    f.init(path("m.vtk"));
    EXPECT_FATAL(oc.claim_set_up_file(f, "case.x"),
                 "The file " + last + " of case.x" +
                     (pe_size > 1 ? " (written with " + files.front() + ")" : std::string()) +
                     " is a folder: move the folder away, or change case.x");
  }
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) {
    fs::remove(last);
    fs::create_directories(files.front());
    std::ofstream(files.front() + "/data") << "the user's";
  }
  MPI_Barrier(vork_comm);
  mesh_t msh;
  make_mesh(msh, 2);
  mesh_fld_t owner;
  owner.init(msh, "MPI_Rank");
  vork_start_files.open();
  EXPECT_FATAL(names.write_on_every_rank(std::as_const(owner)),
               "Error while opening " + files.front());
  vork_start_files.close();
  MPI_Barrier(vork_comm);
  for (std::size_t r = 1; r < files.size(); ++r) EXPECT_FALSE(fs::exists(files[r])) << files[r];
  EXPECT_TRUE(fs::exists(files.front() + "/data"));
  // Every rank writes when none is in the way.
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) fs::remove_all(files.front());
  MPI_Barrier(vork_comm);
  EXPECT_NO_THROW(names.write_on_every_rank(std::as_const(owner)));
  MPI_Barrier(vork_comm);
  for (const std::string& f : files) EXPECT_TRUE(fs::is_regular_file(f)) << f;
  owner.free();
}
