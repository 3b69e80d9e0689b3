#include "common/vork.hpp"

#include <mpi.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ale/ale_manager.hpp"
#include "case.hpp"
#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "common/format.hpp"
#include "common/jobctrl.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/runtime_stats.hpp"
#include "common/system.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "common/version.hpp"
#include "device/device.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "simulation.hpp"
#include "simulation_components/simcomp_executor.hpp"
#include "time_step_controller.hpp"

#include "vork_build_info.hpp"

namespace vork {

user_access_t vork_user_access;

void user_access_init(user_access_t& holder, void* ptr) { holder.ptr = ptr; }
void user_access_free(user_access_t& holder) {
  if (holder.ptr != nullptr) holder.ptr = nullptr;
}

namespace {

std::vector<std::string> command_line;  // arguments after the program name

// Date "YYYYMMDD" and time "HHMMSS.sss" of now, as the run-time library delivers them.
void date_and_time(std::string& date, std::string& time) {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  char d[16], t[24];
  std::strftime(d, sizeof d, "%Y%m%d", &tm);
  std::snprintf(t, sizeof t, "%02d%02d%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(tv.tv_usec / 1000));
  date = d;
  time = t;
}

// The MPI library of this build, as its header names it.
std::string mpi_library_name() {
#if defined(MPICH_VERSION)
  return std::string("MPICH ") + MPICH_VERSION;
#elif defined(OMPI_MAJOR_VERSION)
  return "Open MPI " + std::to_string(OMPI_MAJOR_VERSION) + "." +
         std::to_string(OMPI_MINOR_VERSION) + "." + std::to_string(OMPI_RELEASE_VERSION);
#else
  char text[MPI_MAX_LIBRARY_VERSION_STRING];
  int len = 0;
  MPI_Get_library_version(text, &len);
  const std::string version(text, static_cast<size_t>(len));
  return version.substr(0, version.find('\n'));
#endif
}

// Services common to a start with and without a case (steps up to the banner).
void start_services() {
  // First of all: a signal of the launcher or the batch system during the start-up (MPI's
  // included) stops the run at its first step instead of ending the process or being lost.
  jobctrl_trap_signals();
  comm_init();
  int world_size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &world_size);
  vork_check_launcher_size(world_size);
  vork_mpi_types_init();
  jobctrl_init();
  device_init();
  vork_aux_init();
  vork_log.init();
  vork_registry.init();
  vork_const_registry.init();
  vork_scratch_registry.init();
  vork_log.banner(vork_version_string(), vork_build_line());
}

}  // namespace

void vork_check_launcher_size(int world_size) {
  if (world_size != 1) return;
  // The size variables of the process managers of MPICH (and the PMI of Slurm and Intel MPI),
  // PMIx, Open MPI and MVAPICH.
  for (const char* name : {"PMI_SIZE", "PMIX_SIZE", "OMPI_COMM_WORLD_SIZE", "MV2_COMM_WORLD_SIZE"}) {
    const char* text = std::getenv(name);
    if (text == nullptr) continue;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n <= 1) continue;
    vork_error("The launcher started " + std::to_string(n) + " processes (" + name + "=" +
               std::to_string(n) + "), but MPI sees this process alone: vork was started by "
               "the mpiexec of another MPI library than " + mpi_library_name() +
               ", which it was built with, and would run " + std::to_string(n) +
               " copies of the case writing the same files.");
  }
}

void vork_set_command_line(int argc, char** argv) {
  command_line.clear();
  for (int i = 1; i < argc; ++i) command_line.emplace_back(argv[i]);
}

const char* vork_version_string() { return VORK_VERSION; }

std::string vork_build_line() {
  return std::string("(build: ") + VORK_BUILD_DATE + " on " + VORK_HOST_TRIPLE + " using " +
         VORK_COMPILER + ")";
}

void vork_aux_init() {}
void vork_aux_finalize() {}

void vork_init() {
  start_services();
}

namespace {
constexpr const char* vork_usage = "Usage: ./vork <case file>";
}  // namespace

void vork_init(case_t& c, std::optional<std::string_view> case_file) {
  std::string date, time;
  date_and_time(date, time);
  start_services();

  std::string name;
  const bool from_command_line = !case_file.has_value();
  if (case_file) {
    name = std::string(case_file->substr(0, 1024));
  } else {
    if (command_line.empty()) {
      if (pe_rank == 0) {
        std::printf(" %s\n", vork_usage);
        std::fflush(stdout);
      }
      // A normal end: MPI is shut down first so the launcher sees every rank finish.
      vork_log.free();
      vork_mpi_types_free();
      jobctrl_end_if_interrupted();
      comm_free();
      std::exit(0);
    }
    name = command_line[0].substr(0, 1024);
  }

  std::string suffix = std::string(trim_trailing(filename_suffix(name).substr(0, 10)));
  // The rule, and the usage line where the name came from the command line: a mistyped name
  // (case.txt, OK.JSON) or an option (--help) lands here.
  if (suffix != "case" && suffix != "json")
    vork_error("Invalid case file " + name + ": its name must end in \".json\" or \".case\"" +
               (from_command_line ? ". " + std::string(vork_usage) : std::string()));

  if (from_command_line && command_line.size() >= 2) {
    vork_log.message("Running with command line arguments: ", LOG_LEVEL_ALWAYS);
    for (size_t i = 1; i < command_line.size(); ++i)
      vork_log.message(command_line[i].substr(0, 1024), LOG_LEVEL_ALWAYS);
  }

  vork_job_info(date, time);
  {
    // A stop during the set-up still names the mistyped keys found so far.
    const fatal_prelude_t typos([&c] { case_report_unread_keys(c, true); });
    case_setup_guarded([&c, &name] {
      case_init_from_file(c, name);
      vork_rt_stats.init(c.params);
      vork_simcomps.init(c);
    });
  }
  case_report_unread_keys(c);
  // A mesh preview runs in place of the flow, once the whole case has been read.
  if (vork_ale != nullptr) vork_ale->run_mesh_preview();
}

std::string vork_rank_count_line(int64_t n) {
  int width = 1;
  for (int64_t lim = 10; n >= lim && width < 6; lim *= 10) ++width;
  return "Running on: " + fmt_int(n, width) + (n == 1 ? " MPI rank" : " MPI ranks");
}

void vork_job_info(std::optional<std::string_view> date, std::optional<std::string_view> time) {
  vork_log.section("Job Information");
  if (date && time && date->size() >= 8 && time->size() >= 4) {
    std::string line = "Start time: ";
    line += std::string(time->substr(0, 2)) + ":" + std::string(time->substr(2, 2)) + " / " +
            std::string(date->substr(0, 4)) + "-" + std::string(date->substr(4, 2)) + "-" +
            std::string(date->substr(6, 2));
    vork_log.message(line, LOG_LEVEL_ALWAYS);
  }
  vork_log.message(vork_rank_count_line(pe_size), LOG_LEVEL_ALWAYS);
  std::string cpu(67, ' ');
  system_cpu_name(cpu);
  vork_log.message("CPU type  : " + cpu.substr(0, 67), LOG_LEVEL_ALWAYS);
  vork_log.message("Bcknd type: CPU", LOG_LEVEL_ALWAYS);
  vork_log.message("Real type : double precision", LOG_LEVEL_ALWAYS);
  vork_log.close_block();
}

void vork_solve(case_t& c) {
  json_file time_params;
  json_get_subdict(c.params, "case.time", time_params);
  time_step_controller_t dt_controller;
  dt_controller.init(time_params);
  c.time.reset();
  const bool restarted = case_restart_requested(c.params);
  simulation_init(c, dt_controller);
  profiler_start();
  const double t0 = MPI_Wtime();
  while (true) {
    // Both questions are asked in every pass: the job-limit check is collective.
    // A restart at or past the end time has nothing left to do, though no step was taken.
    const bool done = c.time.is_done() || (restarted && c.time.covers_interval());
    const bool limit = jobctrl_time_limit(done);
    if (done || limit) break;
    simulation_step(c, dt_controller, t0);
  }
  profiler_stop();
  simulation_finalize(c);
}

namespace {
void finalize_services(case_t* c) {
  vork_rt_stats.report();
  vork_rt_stats.free();
  vork_scratch_registry.free();
  if (c != nullptr) case_free(*c);
  vork_simcomps.free();
  // The constant registry lives on until the process ends or it is initialised again.
  vork_registry.free();
  user_access_free(vork_user_access);
  vork_log.free();
  vork_aux_finalize();
  vork_mpi_types_free();
  // An interrupt in the shutdown ends the job through MPI while it still runs.
  jobctrl_end_if_interrupted();
  comm_free();
  device_finalize();
}
}  // namespace

void vork_finalize() { finalize_services(nullptr); }
void vork_finalize(case_t& c) { finalize_services(&c); }

}  // namespace vork
