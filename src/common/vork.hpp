#pragma once
// Framework start-up, the time loop of a case, and shutdown in their fixed orders.
#include <optional>
#include <string>
#include <string_view>

namespace vork {

class case_t;

/// Holder of one pointer that only outside code fills; shutdown clears it.
struct user_access_t {
  void* ptr = nullptr;
};
extern user_access_t vork_user_access;
void user_access_init(user_access_t& holder, void* ptr);
void user_access_free(user_access_t& holder);

/// Stops when a launcher's size variable (PMI_SIZE, PMIX_SIZE, OMPI_COMM_WORLD_SIZE, ...)
/// counts more than one process but MPI_COMM_WORLD holds `world_size` = 1: the mpiexec of
/// another MPI library started copies that each run alone. Called by every start-up.
void vork_check_launcher_size(int world_size);

/// Sets the command line that vork_init consults for the case file name (argv[1..]).
void vork_set_command_line(int argc, char** argv);

/// Starts every service; with a case, also reads the case file (given, or the first command-line
/// argument) and sets the case up.
void vork_init();
void vork_init(case_t& c, std::optional<std::string_view> case_file = std::nullopt);
/// Runs the time loop of an initialised case until its end time or a job limit.
void vork_solve(case_t& c);
/// Shuts the framework down; with a case, releases its content too.
void vork_finalize();
void vork_finalize(case_t& c);
/// Logs the job information; date "YYYYMMDD" and time "HHMMSS.sss" when both are given.
void vork_job_info(std::optional<std::string_view> date = std::nullopt,
                   std::optional<std::string_view> time = std::nullopt);
/// "Running on: " line body: the rank count with as many digits as it has, then " MPI rank(s)".
std::string vork_rank_count_line(int64_t n);

/// Hooks for an optional service; empty in this build.
void vork_aux_init();
void vork_aux_finalize();

/// The version and the build line given to the banner.
const char* vork_version_string();
std::string vork_build_line();

}  // namespace vork
