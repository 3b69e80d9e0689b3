// The case driver, run as a child process on a small copy of the shipped cavity.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mpi.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "common/json_utils.hpp"
#include "common/utils_error.hpp"
#include "common/vork.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

using vork::json_file;
using vork::test::run_command;
using vork::test::run_signalled;
using vork::test::signal_target;
using vork::test::signal_when;
namespace fs = std::filesystem;

namespace {
const std::string vork_bin = std::string(VORK_BINARY_DIR) + "/vork";
const std::string mpiexec = VORK_MPIEXEC;
const std::string cavity = std::string(VORK_EXAMPLES_DIR) + "/cavity";

// The case directories of this program, in a folder no other test program shares.
const vork::test::scratch_dir& scratch() {
  static const vork::test::scratch_dir dir("driver");
  return dir;
}

// A fresh directory with one file `case.json` holding `text`.
std::string case_dir(const std::string& name, const std::string& text) {
  auto dir = scratch().path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "case.json") << text;
  return dir.string();
}

// The shipped cavity at polynomial order 2 with dt 0.01, no output directory, no checkpoints,
// in a fresh directory with its mesh; `patch` (a JSON merge patch of the "case" object) changes
// it further.
std::string cavity_dir(const std::string& name, const std::string& patch = "{}") {
  json_file doc = json_file::parse(vork::test::read_file(cavity + "/case.json"));
  json_file& c = doc["case"];
  c.erase("output_directory");
  c["output_checkpoints"] = false;
  c["numerics"]["polynomial_order"] = 2;
  c["time"]["timestep"] = 0.01;
  c["time"]["end_time"] = 0.05;
  c["fluid"]["output_control"] = "never";
  c.merge_patch(json_file::parse(patch));
  const std::string dir = case_dir(name, doc.dump(2));
  fs::copy_file(cavity + "/cavity.vmsh", dir + "/cavity.vmsh");
  return dir;
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// Whole runs need the Pn/Pn flow scheme; until the build has it they stop in its set-up.
#define SKIP_WITHOUT_FLOW_SCHEME(r)                                                        \
  if ((r).err.find("The Pn/Pn fluid scheme is not available in this build") !=           \
      std::string::npos)                                                                   \
  GTEST_SKIP() << "the Pn/Pn flow scheme is not in this build"
}  // namespace

TEST(Driver, CommandLine) {
  auto r = run_command(vork_bin);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" Usage: ./vork <case file>\n"), std::string::npos) << r.out;

  // A name the driver does not take says which names it takes and how it is called.
  for (const char* name : {"c.JSON", "case.txt", "--help"}) {
    r = run_command(vork_bin + " " + name);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, std::string(" *** ERROR: Invalid case file ") + name +
                         ": its name must end in \".json\" or \".case\". Usage: ./vork <case "
                         "file> ***\n");
  }

  auto dir = case_dir("json", "{}");
  r = run_command(vork_bin + " json", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, " *** ERROR: The case file json does not exist. ***\n");

  dir = cavity_dir("args", R"({"time": {"end_time": 0.02}})");
  r = run_command(vork_bin + " case.json a b", dir);
  EXPECT_NE(r.out.find("Running with command line arguments:\na\nb\n"), std::string::npos) << r.out;
  SKIP_WITHOUT_FLOW_SCHEME(r);
  EXPECT_EQ(r.status, 0) << r.err;
}

// Set-up stops every rank sees: the mesh key and the mesh file, tested on rank 0 and agreed.
TEST(Driver, MeshFileStops) {
  auto dir = case_dir("nomesh", R"({"case": {"time": {"end_time": 1.0, "timestep": 0.1}}})");
  auto r = run_command(mpiexec + " -n 2 " + vork_bin + " case.json", dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(" *** ERROR: The mesh_file keyword could not be found in the .case file. "
                       "Often caused by incorrectly formatted json. ***\n"),
            std::string::npos)
      << r.err;
  dir = cavity_dir("nonemesh", R"({"mesh_file": "none.vmsh"})");
  r = run_command(mpiexec + " -n 2 " + vork_bin + " case.json", dir);
  EXPECT_NE(r.status, 0);
  // Every rank finds the file missing and stops; the launcher may end a rank before it has
  // printed, once the first has exited, so at least one line is certain.
  EXPECT_GE(count(r.err, " *** ERROR: The mesh file none.vmsh does not exist. Parameter "
                         "case.mesh_file is \"none.vmsh\", but must be the name of a mesh "
                         "file that exists ***\n"),
            1)
      << r.err;
  // A case file run from another folder, its mesh named from its own: the stop says where
  // names are read from. An absolute name is not read from anywhere else.
  dir = cavity_dir("elsewhere");
  const std::string parent = fs::path(dir).parent_path().string();
  r = run_command(vork_bin + " elsewhere/case.json", parent);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, " *** ERROR: The mesh file cavity.vmsh does not exist. Parameter "
                   "case.mesh_file is \"cavity.vmsh\", but must be the name of a mesh file "
                   "that exists (file names are read from the working directory, not from the "
                   "folder elsewhere of the case file) ***\n");
  const std::string absent = parent + "/absent.vmsh";
  dir = cavity_dir("elsewhere_absolute", R"({"mesh_file": ")" + absent + R"("})");
  r = run_command(vork_bin + " elsewhere_absolute/case.json", parent);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, " *** ERROR: The mesh file " + absent + " does not exist. Parameter "
                   "case.mesh_file is \"" + absent + "\", but must be the name of a mesh file "
                   "that exists ***\n");
}

// A compressible case through the case driver with its initial condition as a hook (the
// compressible wave's program) on the cavity's unit box, on two ranks: the inflow face keeps
// the given velocity and density, the outflow face the given pressure, the side faces no
// normal velocity, and every value stays finite.
TEST(Driver, CompressibleCaseHoldsItsBoundaryValues) {
  // The cavity's settings of the incompressible scheme, which this one does not read, go.
  const std::string dir = cavity_dir("compressible", R"({
      "numerics": {"time_order": 4, "dealias": null},
      "time": {"timestep": 0.005, "end_time": 0.025}, "output_directory": "out",
      "fluid": {"scheme": "compressible", "initial_condition": {"type": "user", "value": null},
                "Re": null, "velocity_solver": null, "pressure_solver": null,
                "output_control": "simulationtime", "output_value": 1.0,
                "boundary_conditions": [
                  {"type": "velocity_value", "zone_indices": [1], "value": [1.0, 0.0, 0.0]},
                  {"type": "density_value", "zone_indices": [1], "value": 1.0},
                  {"type": "pressure_value", "zone_indices": [2], "value": 1.0},
                  {"type": "symmetry", "zone_indices": [3, 4, 5, 6]}]}})");
  auto r = run_command(mpiexec + " -n 2 " + std::string(VORK_BINARY_DIR) +
                           "/compressible_wave case.json",
                       dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Type       : compressible"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Normal end."), std::string::npos) << r.out;
  vork::test::ensure_mpi_types();
  auto sample = [&](int32_t counter) {
    vork::fld_file_data_t d;
    vork::file_t f;
    f.init(dir + "/out/field0.fld");
    f.set_counter(counter);
    f.read(d);
    return d;
  };
  const vork::fld_file_data_t mesh = sample(0), last = sample(1);
  EXPECT_NEAR(last.time, 0.025, 1e-12);
  ASSERT_EQ(mesh.x.size(), last.u.size());
  int32_t inflow = 0, outflow = 0, sides = 0;
  for (int32_t i = 0; i < last.u.size(); ++i) {
    const double x = mesh.x.x()[i], y = mesh.y.x()[i], z = mesh.z.x()[i];
    const double u = last.u.x()[i], v = last.v.x()[i], w = last.w.x()[i];
    const double p = last.p.x()[i], rho = last.t.x()[i];
    ASSERT_TRUE(std::isfinite(u) && std::isfinite(v) && std::isfinite(w) && std::isfinite(p) &&
                std::isfinite(rho))
        << i;
    const bool side = y == 0.0 || y == 1.0 || z == 0.0 || z == 1.0;
    if (x == 0.0 && !side) {
      ++inflow;
      EXPECT_EQ(u, 1.0) << i;
      EXPECT_EQ(v, 0.0) << i;
      EXPECT_EQ(w, 0.0) << i;
      EXPECT_EQ(rho, 1.0) << i;
    }
    if (x == 1.0 && !side) {
      ++outflow;
      EXPECT_EQ(p, 1.0) << i;
    }
    if (x > 0.0 && x < 1.0 && (y == 0.0 || y == 1.0) && z > 0.0 && z < 1.0) {
      ++sides;
      EXPECT_NEAR(v, 0.0, 1e-14) << i;
    }
  }
  EXPECT_GT(inflow, 0);
  EXPECT_GT(outflow, 0);
  EXPECT_GT(sides, 0);
}

TEST(Driver, CavityOnTwoRanks) {
  const std::string dir = cavity_dir("two", R"({"output_partitions": true})");
  auto r = run_command(mpiexec + " -n 2 " + vork_bin + " case.json", dir);
  const std::string& o = r.out;
  for (const char* want : {" (version: 1.1.2)\n", " (build: ", "Job Information",
                           " Running on: 2 MPI ranks\n", " CPU type  : ", " Bcknd type: CPU\n",
                           " Real type : double precision\n", "Reading case file case.json"})
    EXPECT_NE(o.find(want), std::string::npos) << want << "\n" << o;
  EXPECT_TRUE(std::regex_search(o, std::regex(" Start time: \\d\\d:\\d\\d / \\d{4}-\\d\\d-\\d\\d\n")))
      << o;
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  // Five steps of 0.01 up to 0.05, one status block each, printed once (rank 0 only).
  EXPECT_EQ(count(o, "Step ="), 5) << o;
  EXPECT_EQ(count(o, "Total time for step"), 5);
  EXPECT_EQ(count(o, "Fluid step time (s):"), 5);
  EXPECT_EQ(count(o, "Normal end."), 1);
  EXPECT_NE(o.find("T  : [  0.0000000E+00,   0.5000000E-01]"), std::string::npos) << o;
  EXPECT_NE(o.find("dt :    0.1000000E-01"), std::string::npos) << o;
  EXPECT_EQ(r.err, "");
  // The owner rank of each element, one file per rank (partitions<rank, 10 digits>.vtk): 4 of
  // the 8 elements on each rank.
  for (int rank = 0; rank < 2; ++rank) {
    SCOPED_TRACE(rank);
    char name[64];
    std::snprintf(name, sizeof name, "/partitions%010d.vtk", rank);
    std::istringstream vtk(vork::test::read_file(dir + name));
    std::string line;
    while (std::getline(vtk, line) && line.find("MPI_Rank") == std::string::npos) {
    }
    std::getline(vtk, line);  // the lookup table
    int owners[2] = {0, 0};
    for (int v; vtk >> v;)
      if (v == 0 || v == 1) ++owners[v];
    EXPECT_EQ(owners[rank], 4);
    EXPECT_EQ(owners[1 - rank], 0);
  }
}

TEST(Driver, JobTimeLimits) {
  // A long case stopped by its job time limit of one second. The job clock has run since
  // start-up, so less than one whole second is left when the case sets the limit: the run stops
  // at the first check, before any step, yet the loop's set-up and close still run, and every
  // rank leaves the loop together.
  auto dir = cavity_dir("limit", R"({"job_timelimit": "00:00:01",
      "time": {"end_time": 1e9, "timestep": 1e-3}})");
  auto r = run_command(mpiexec + " -n 2 " + vork_bin + " case.json", dir);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "Starting simulation"), 1) << r.out;
  EXPECT_EQ(count(r.out, "! stop at job limit >>>\n"), 1) << r.out;
  EXPECT_EQ(count(r.out, "Step ="), 0) << r.out;
  EXPECT_EQ(count(r.out, "Normal end.\n"), 1) << r.out;
  EXPECT_LT(r.out.find("Starting simulation"), r.out.find("! stop at job limit >>>"));
  EXPECT_LT(r.out.find("! stop at job limit >>>"), r.out.find("Normal end."));
  EXPECT_EQ(r.err, "");

  // No limit, or a limit of 0, arms nothing: the case runs to its end time.
  for (const char* limit : {"0", "  "}) {
    dir = cavity_dir("nolimit", std::string(R"({"job_timelimit": ")") + limit +
                                    R"(", "time": {"end_time": 0.03}})");
    r = run_command(vork_bin + " case.json", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Step ="), 3) << limit << "\n" << r.out;
    EXPECT_EQ(count(r.out, "! stop at job limit"), 0) << limit;
  }

  dir = cavity_dir("badlimit", R"({"job_timelimit": "1-24:00:00"})");
  r = run_command(vork_bin + " case.json", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            " *** In case.job_timelimit = \"1-24:00:00\", a duration: seconds, M:S, H:M:S or "
            "D-H:M:S ***\n *** ERROR: Error parsing duration: Invalid hours value ***\n");
}

// SIGUSR2 on rank 0 in step 3 ends the loop after step 3 on every rank.
TEST(Driver, UserSignalEndsTheLoop) {
  const std::string dir = cavity_dir("signal", R"({"time": {"end_time": 1.0}})");
  auto r = run_command(mpiexec + " -n 3 " + std::string(VORK_CHILD_DIR) +
                           "/signal_child case.json",
                       dir);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "Step ="), 3) << r.out;
  EXPECT_EQ(count(r.out, "! stop at job limit >>>\n"), 1) << r.out;
  EXPECT_EQ(count(r.out, "Normal end.\n"), 1) << r.out;
}

// SIGINT (Ctrl-C) and SIGTERM (a batch system's cancel), sent to the launcher, to every rank
// or to one, end the run at its next step, without a checkpoint, and the job ends with status
// 128 + the signal's number (it was 0 in some tries when the ranks died of the signal), on
// every rank: none is left waiting for one that has ended. The job-control
// signals still stop the run cleanly with status 0, and a SIGINT the run was started to
// ignore (a background job of a script) stays ignored. SIGHUP ends the run as they do, and
// no process of the job is left (MPICH's transport took it for its debug signal: a job
// ran on to "Normal end." with status 0, or its ranks were left spinning in MPI's start-up);
// one the job was started to ignore (nohup) stays ignored.
TEST(Driver, InterruptsEndTheRunWithAStatusOfItsOwn) {
  const std::string dir = cavity_dir("interrupt", R"({"time": {"end_time": 100.0},
      "output_at_end": false})");
  const std::string alone = "exec " + vork_bin + " case.json";
  auto launched = [](int n) {
    return "exec " + mpiexec + " -n " + std::to_string(n) + " " + vork_bin + " case.json";
  };
  const signal_target launcher = signal_target::command, every = signal_target::every_rank,
                      one = signal_target::one_rank, whole = signal_target::every_process;
  const struct {
    const char* what;
    std::string cmd;
    std::vector<signal_when> when;
    int status;
  } rows[] = {
      {"SIGINT to vork alone", alone, {{"Step =", 2, SIGINT, launcher}}, 130},
      {"SIGTERM to vork alone", alone, {{"Step =", 2, SIGTERM, launcher}}, 143},
      {"SIGINT to the launcher of 3 ranks", launched(3), {{"Step =", 2, SIGINT, launcher}}, 130},
      {"SIGTERM to the launcher of 3 ranks", launched(3), {{"Step =", 2, SIGTERM, launcher}}, 143},
      {"SIGTERM to every rank of 2", launched(2), {{"Step =", 2, SIGTERM, every}}, 143},
      {"SIGINT to one rank of 3", launched(3), {{"Step =", 2, SIGINT, one}}, 130},
      {"SIGUSR1 to the launcher of 3 ranks", launched(3), {{"Step =", 2, SIGUSR1, launcher}}, 0},
      {"SIGINT ignored, then SIGUSR1", "trap '' INT; " + alone,
       {{"Step =", 2, SIGINT, launcher}, {"Step =", 2, SIGUSR1, launcher}}, 0},
      // A hang-up (a closed terminal, a batch system's signal to the whole job) as an
      // interrupt; MPICH's launcher itself ends of it at once (-1: by the signal), its ranks
      // with it.
      {"SIGHUP to vork alone", alone, {{"Step =", 2, SIGHUP, launcher}}, 129},
      {"SIGHUP to every rank of 3", launched(3), {{"Step =", 2, SIGHUP, every}}, 129},
      {"SIGHUP to every process of 3 ranks", launched(3), {{"Step =", 2, SIGHUP, whole}}, -1},
      // Ignored from the start (nohup), on vork alone and on every rank of 3. Not sent to
      // MPICH's launcher here: it handles a hang-up of its own, and on a busy machine its
      // write of the ranks' output was then cut short ("write error (Interrupted system
      // call)", status 255), the launcher's doing, not the ranks'.
      {"SIGHUP ignored (nohup), then SIGUSR1", "trap '' HUP; " + alone,
       {{"Step =", 2, SIGHUP, launcher}, {"Step =", 2, SIGUSR1, launcher}}, 0},
      {"SIGHUP ignored (nohup) by 3 ranks, then SIGUSR1", "trap '' HUP; " + launched(3),
       {{"Step =", 2, SIGHUP, every}, {"Step =", 2, SIGUSR1, launcher}}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(dir + "/joblimit.chkp");
    fs::remove(dir + "/joblimit.state");
    const auto r = run_signalled(row.cmd, dir, row.when);
    SKIP_WITHOUT_FLOW_SCHEME(r);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    // An interrupt ends the run at the next step; a stop ends it after its step, with the
    // stop's checkpoint (output_at_end false) and its end line.
    const bool stop = row.status == 0;
    EXPECT_EQ(count(r.out, "! stop at job limit >>>"), stop ? 1 : 0) << r.out;
    EXPECT_EQ(count(r.out, "Normal end."), stop ? 1 : 0) << r.out;
    EXPECT_EQ(fs::exists(dir + "/joblimit.chkp"), stop) << r.out;
    EXPECT_GE(count(r.out, "Step ="), 2 * static_cast<int>(row.when.size()));
  }
}

namespace {
// The signal mask (SigBlk) of one thread of a process, from /proc; 0 where it is gone.
unsigned long long blocked_signals(const fs::path& status) {
  std::ifstream in(status);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}
}  // namespace

// vork sets its traps as it loads, before its libraries start threads (BLAS's pool, MPI's),
// so that every such thread holds SIGUSR1, SIGUSR2 and SIGXCPU for good: those reach the main
// thread alone, never a handler MPI's start-up put in place on another thread, and a SIGUSR1
// to vork run alone stops it cleanly.
TEST(Driver, LibraryThreadsLeaveTheStopSignalsToTheMainThread) {
  const std::string dir = cavity_dir("threads", R"({"time": {"end_time": 100.0},
      "output_at_end": false})");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int log = open("log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 1);
    dup2(log, 2);
    execl(vork_bin.c_str(), "vork", "case.json", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  const unsigned long long stops = 1ull << (SIGUSR1 - 1) | 1ull << (SIGUSR2 - 1) |
                                   1ull << (SIGXCPU - 1);
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  // Once the set-up is under way (the main thread has let the signals through), look at every
  // thread.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool released = false;
  while (!released && std::chrono::steady_clock::now() < until &&
         waitpid(pid, nullptr, WNOHANG) == 0) {
    released = vork::test::read_file(dir + "/log").find("Reading case file") != std::string::npos;
    if (!released) usleep(1000);
  }
  EXPECT_EQ(blocked_signals(tasks / std::to_string(pid) / "status") & stops, 0u);
  ASSERT_TRUE(released);
  int others = 0;
  for (const auto& t : fs::directory_iterator(tasks)) {
    if (t.path().filename() == std::to_string(pid)) continue;
    ++others;
    EXPECT_EQ(blocked_signals(t.path() / "status") & stops, stops) << t.path();
  }
  RecordProperty("threads_beside_main", others);
  kill(pid, SIGUSR1);
  int st = 0;
  waitpid(pid, &st, 0);
  const std::string log = vork::test::read_file(dir + "/log");
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << "\n" << log;
  EXPECT_NE(log.find("! stop at job limit >>>"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(dir + "/joblimit.chkp")) << log;
}

TEST(Driver, RuntimeStatisticsProfile) {
  auto dir = cavity_dir("profile", R"({"runtime_statistics": {"enabled": true,
      "output_profile": true}, "time": {"end_time": 0.03}})");
  auto r = run_command(mpiexec + " -n 2 " + vork_bin + " case.json", dir);
  SKIP_WITHOUT_FLOW_SCHEME(r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Runtime statistics"), std::string::npos) << r.out;
  std::ifstream in(dir + "/profile.csv");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // One column per region that ran (the loop's "Time-Step" and the fluid's own), a row per
  // measurement: at least the three steps.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[0].find("Time-Step,"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].rfind("Fluid,", 0), 0u) << lines[0];

  // Disabled statistics: no table, no file.
  dir = cavity_dir("noprofile", R"({"time": {"end_time": 0.02}})");
  r = run_command(vork_bin + " case.json", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Runtime statistics"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir + "/profile.csv"));
}

// A launcher of another MPI library starts copies that each see one rank: its size variable
// gives them away. Consistent counts, and values that are no count, pass.
TEST(Driver, LauncherOfAnotherMpiStops) {
  const char* const names[] = {"PMI_SIZE", "PMIX_SIZE", "OMPI_COMM_WORLD_SIZE",
                               "MV2_COMM_WORLD_SIZE"};
  const struct {
    const char* name;
    const char* value;
    int world;
    bool stops;
  } rows[] = {
      {"PMI_SIZE", "3", 1, true},   {"OMPI_COMM_WORLD_SIZE", "2", 1, true},
      {"PMIX_SIZE", "4", 1, true},  {"MV2_COMM_WORLD_SIZE", "8", 1, true},
      {"PMI_SIZE", "3", 3, false},  {"PMI_SIZE", "1", 1, false},
      {"PMI_SIZE", "3x", 1, false}, {"PMI_SIZE", "", 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.name) + "=" + r.value + " world " + std::to_string(r.world));
    vork::test::scoped_env env;
    for (const char* n : names) env.set(n, std::nullopt);
    env.set(r.name, std::string(r.value));
    bool stopped = false;
    try {
      vork::vork_check_launcher_size(r.world);
    } catch (const vork::fatal_error& e) {
      stopped = true;
      EXPECT_EQ(e.message(), "The launcher started " + std::string(r.value) + " processes (" +
                                 r.name + "=" + r.value +
                                 "), but MPI sees this process alone: vork was started by the "
                                 "mpiexec of another MPI library than MPICH " MPICH_VERSION
                                 ", which it was built with, and would run " + r.value +
                                 " copies of the case writing the same files.");
    }
    EXPECT_EQ(stopped, r.stops);
  }
  // The program itself, started alone under such a variable, stops before it reads the case.
  const std::string dir = cavity_dir("launcher");
  for (const char* var : {"PMI_SIZE=3", "OMPI_COMM_WORLD_SIZE=2"}) {
    SCOPED_TRACE(var);
    const auto r = run_command(std::string(var) + " " + vork_bin + " case.json", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(" *** ERROR: The launcher started "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Reading case file"), std::string::npos) << r.out;
  }
}

TEST(Driver, StartAndStopWithoutACase) {
  auto r = run_command(std::string(VORK_CHILD_DIR) + "/init_finalize_child");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" (version: 1.1.2)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Job Information"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(Driver, RankCountLine) {
  struct row {
    int64_t n;
    const char* want;
  };
  for (const row& r : {row{1, "Running on: 1 MPI rank"}, row{12, "Running on: 12 MPI ranks"},
                       row{100000, "Running on: 100000 MPI ranks"},
                       row{1000000, "Running on: ****** MPI ranks"}})
    EXPECT_EQ(vork::vork_rank_count_line(r.n), r.want);
}
