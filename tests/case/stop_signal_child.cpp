// Child program: runs the case named on its command line and raises the signal
// VORK_TEST_STOP_SIGNAL names (USR1, USR2, XCPU, ALRM, the job limit's timer, INT, TERM or HUP) at
// the moment VORK_TEST_STOP_STEP names:
//   a number k     in step k, before that step's outputs (rank 0);
//   "mpi_init"     while MPI starts, before MPI's start-up (every rank);
//   "in_mpi_init"  inside MPI's start-up, as it puts a SIGUSR1 handler of its own in place
//                  (MPICH does), sent to the whole process (every rank); where MPI puts none,
//                  right after the start-up;
//   "after_mpi_init" right after MPI's start-up, where MPICH's own handler is in place (rank 0);
//   "first_file"   as the set-up opens its first file through MPI, the mesh (rank 0);
//   "initialize"   once the set-up is done, before the outputs of the start (rank 0);
//   "end_pass"     as the end pass opens its first file through MPI, after the step that ends
//                  the run (the one at the end time, or the one the signal was raised in) (rank 0);
//   "shutdown"     in the shutdown, as it frees the framework's MPI datatypes (rank 0);
//   "finalize"     as MPI's shutdown starts (rank 0);
//   "library_init" as the libraries start at the program's load, after UCX's start-up code
//                  (every rank; raised by a library the child links);
//   "library_fini" among the last destructors of the exit, after the libraries' (MPI's, UCX's)
//                  own clean-up (rank 0).
// VORK_TEST_END_SIGNAL names a second signal, raised at the "end_pass" moment. MPI_Init,
// MPI_File_open, MPI_Type_free, MPI_Finalize and signal() are wrapped here to find the moments.
#include <dlfcn.h>
#include <mpi.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/jobctrl.hpp"
#include "common/time_state.hpp"
#include "common/vork.hpp"

VORK_TRAP_SIGNALS_AT_LOAD;

namespace {

int stop_signal = 0;
int end_signal = 0;
int stop_step = -1;
std::string moment;
bool in_mpi_init = false;
bool placed_in_mpi_init = false;
bool last_step_taken = false;  // the step that ends the run has come
bool end_hook_run = false;     // the end pass has run its user hook
bool end_pass_opened = false;

int signal_named(const char* text) {
  const std::string name = text != nullptr ? text : "";
  return name == "USR1"   ? SIGUSR1
         : name == "USR2" ? SIGUSR2
         : name == "XCPU" ? SIGXCPU
         : name == "ALRM" ? SIGALRM
         : name == "INT"  ? SIGINT
         : name == "TERM" ? SIGTERM
         : name == "HUP"  ? SIGHUP
                          : 0;
}

int world_rank() {
  int up = 0, rank = 0;
  PMPI_Initialized(&up);
  if (up != 0) PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

void raise_at(const char* here) {
  if (moment == here && world_rank() == 0) std::raise(stop_signal);
}

void raise_in_step(vork::time_state_t& time) {
  if (time.tstep == stop_step && vork::pe_rank == 0) std::raise(stop_signal);
  if (time.is_done() || time.tstep == stop_step) last_step_taken = true;
}

void raise_at_initialize(vork::time_state_t&) { raise_at("initialize"); }
void note_end_hook(vork::time_state_t&) { end_hook_run = true; }

}  // namespace

extern "C" sighandler_t signal(int sig, sighandler_t handler) noexcept {
  using signal_fn = sighandler_t (*)(int, sighandler_t);
  static const auto next = reinterpret_cast<signal_fn>(dlsym(RTLD_NEXT, "signal"));
  const sighandler_t previous = next(sig, handler);
  if (in_mpi_init && sig == SIGUSR1 && moment == "in_mpi_init" && !placed_in_mpi_init) {
    placed_in_mpi_init = true;
    kill(getpid(), stop_signal);
  }
  return previous;
}

extern "C" int MPI_Init(int* argc, char*** argv) {
  if (moment == "mpi_init") std::raise(stop_signal);
  in_mpi_init = true;
  const int rc = PMPI_Init(argc, argv);
  in_mpi_init = false;
  if (moment == "in_mpi_init" && !placed_in_mpi_init) {
    placed_in_mpi_init = true;
    kill(getpid(), stop_signal);
  }
  raise_at("after_mpi_init");
  return rc;
}

extern "C" int MPI_File_open(MPI_Comm comm, const char* name, int mode, MPI_Info info,
                             MPI_File* fh) {
  static bool first = true;
  if (first) raise_at("first_file");
  first = false;
  if (last_step_taken && !end_pass_opened) {
    end_pass_opened = true;
    raise_at("end_pass");
    if (end_signal != 0 && world_rank() == 0) std::raise(end_signal);
  }
  return PMPI_File_open(comm, name, mode, info, fh);
}

extern "C" int MPI_Type_free(MPI_Datatype* type) {
  static bool placed = false;
  if (end_hook_run && !placed) {
    placed = true;
    raise_at("shutdown");
  }
  return PMPI_Type_free(type);
}

extern "C" int MPI_Finalize() {
  raise_at("finalize");
  if (moment == "library_fini" && world_rank() == 0) {
    using arm_fn = void (*)(int);
    void* late = dlopen(VORK_LATE_SIGNAL_LIBRARY, RTLD_NOW);
    if (late == nullptr) std::abort();
    reinterpret_cast<arm_fn>(dlsym(late, "late_signal_arm"))(stop_signal);
  }
  return PMPI_Finalize();
}

extern "C" void early_signal_linked();

int main(int argc, char** argv) {
  early_signal_linked();
  stop_signal = signal_named(std::getenv("VORK_TEST_STOP_SIGNAL"));
  end_signal = signal_named(std::getenv("VORK_TEST_END_SIGNAL"));
  const char* step = std::getenv("VORK_TEST_STOP_STEP");
  if (stop_signal == 0 || step == nullptr) return 2;
  moment = step;
  stop_step = moment.find_first_not_of("0123456789") == std::string::npos ? std::atoi(step) : -1;
  vork::vork_set_command_line(argc, argv);
  vork::case_t c;
  c.user.compute = raise_in_step;
  c.user.initialize = raise_at_initialize;
  c.user.finalize = note_end_hook;
  vork::vork_init(c);
  vork::vork_solve(c);
  vork::vork_finalize(c);
  return 0;
}
