/*
 * Sets up and releases the process-wide communicators, rank numbers and MPI thread level. There
 * are two ways in, each with its own release: comm_init with comm_free, which starts MPI when
 * needed, and comm_init_test_f with comm_free_test, which works on a communicator handed in. Both
 * fill the same globals and pass vork_comm on to the plain C symbol VORK_COMM, so they are not
 * meant to overlap.
 */
#include "comm/comm.hpp"

#include <string>

#include "common/env.hpp"
#include "comm/mpi_types.hpp"
#include "common/fatal_comm.hpp"
#include "common/utils_error.hpp"

namespace vork {

MPI_Comm vork_comm = MPI_COMM_NULL;
MPI_Comm vork_global_comm = MPI_COMM_NULL;
int32_t pe_rank = -1;
int32_t pe_size = 0;
int32_t global_pe_rank = -1;
int32_t global_pe_size = 0;
int32_t vork_mpi_thread_provided = 0;
int32_t nio = 0;

namespace {
bool started_mpi = false;

// Thread level of a VORK_MPI_THREAD_LEVEL keyword, leading blanks removed and trailing ones
// ignored; -1 for anything else (mixed case is not a keyword).
int thread_level_keyword(std::string v) {
  // A value of blanks alone becomes empty and so gives -1.
  size_t b = v.find_first_not_of(' ');
  v = (b == std::string::npos) ? std::string() : v.substr(b);
  v = std::string(trim_trailing(v));
  if (v == "SINGLE" || v == "single") return 0;
  if (v == "FUNNELED" || v == "funneled") return 1;
  if (v == "SERIALIZED" || v == "serialized") return 2;
  if (v == "MULTIPLE" || v == "multiple") return 3;
  return -1;
}

// The MPI standard fixes the order of these constants, not their values, so levels are held as 0
// to 3 and translated at the MPI calls.
int mpi_level(int level) {
  switch (level) {
    case 1: return MPI_THREAD_FUNNELED;
    case 2: return MPI_THREAD_SERIALIZED;
    case 3: return MPI_THREAD_MULTIPLE;
    default: return MPI_THREAD_SINGLE;
  }
}

int our_level(int mpi) {
  if (mpi == MPI_THREAD_FUNNELED) return 1;
  if (mpi == MPI_THREAD_SERIALIZED) return 2;
  if (mpi == MPI_THREAD_MULTIPLE) return 3;
  return 0;
}
}  // namespace

bool comm_started_mpi() { return started_mpi; }

void comm_init() {
  pe_rank = -1;
  pe_size = 0;
  nio = 0;

  int initialized = 0;
  MPI_Initialized(&initialized);

  std::optional<int32_t> colour = env_get_int("VORK_COMM_ID");

  // Stays -1 when the variable is not set, which later takes the plain MPI_Init path, as SINGLE
  // (0) does.
  int requested = -1;
  if (auto v = env_get("VORK_MPI_THREAD_LEVEL")) {
    // Only the first 32 characters of the value are looked at.
    std::string field = v->substr(0, 32);
    requested = thread_level_keyword(field);
    if (requested < 0)
      vork_error("Unknown VORK_MPI_THREAD_LEVEL: " + std::string(trim_trailing(field)));
  }

  int provided = MPI_THREAD_SINGLE;
  started_mpi = false;
  // The level of a running MPI can no longer be chosen, so it is only queried.
  if (initialized) {
    MPI_Query_thread(&provided);
  } else if (requested > 0) {
    MPI_Init_thread(nullptr, nullptr, mpi_level(requested), &provided);
    started_mpi = true;
    // A higher level than asked for is accepted: FUNNELED (1) passes with 2 or 3, while MULTIPLE
    // (3) stops with 2.
    if (our_level(provided) < requested) vork_error("Requested MPI thread level not provided");
  } else {
    MPI_Init(nullptr, nullptr);
    started_mpi = true;
    provided = MPI_THREAD_SINGLE;
  }
  vork_mpi_thread_provided = our_level(provided);

  // A duplicate has its own message context, so traffic on it cannot match messages an outside
  // program sends on the world.
  MPI_Comm_dup(MPI_COMM_WORLD, &vork_global_comm);
  fatal_comm_attach(vork_global_comm, &vork_mpi_types_free);
  int r = 0, s = 0;
  MPI_Comm_rank(vork_global_comm, &r);
  MPI_Comm_size(vork_global_comm, &s);
  global_pe_rank = r;
  global_pe_size = s;

  // Ranks with one colour form one case, and the global rank as key keeps their order: colours 7,
  // 7, 9, 9 give ranks 0, 1, 0, 1. Split and duplicate are different collectives, so VORK_COMM_ID
  // must be set on every rank or on none.
  if (colour) {
    MPI_Comm_split(vork_global_comm, *colour, global_pe_rank, &vork_comm);
  } else {
    MPI_Comm_dup(vork_global_comm, &vork_comm);
  }
  MPI_Comm_rank(vork_comm, &r);
  MPI_Comm_size(vork_comm, &s);
  pe_rank = r;
  pe_size = s;

  vork_comm_wrapper_init(vork_comm);
}

void comm_free() {
  MPI_Barrier(vork_comm);
  // The communicators are freed before MPI_Finalize, after which they could not be.
  MPI_Comm_free(&vork_comm);
  MPI_Comm_free(&vork_global_comm);
  fatal_comm_release();
  // An outside program that started MPI keeps it running.
  if (started_mpi) MPI_Finalize();
  started_mpi = false;
}

namespace {
// An adopted communicator is in use (comm_init_test_f to comm_free_test).
bool comm_test_active = false;

// Every MPI call of the adoption is checked: a code other than MPI_SUCCESS stops with the
// call's own message.
void comm_test_check(int code, const char* message) {
  // MPI's default error handler aborts before a code comes back, so these messages appear only
  // where the handler returns errors.
  if (code != MPI_SUCCESS) vork_error(message);
}

// MPI_Initialized stays true after finalisation, hence the separate MPI_Finalized query. Both may
// be called at any time, MPI_Query_thread only while MPI is active, so it comes last.
void comm_test_precheck() {
  if (comm_test_active) vork_error("Test communicator is already initialized");
  int initialized = 0, finalized = 0, provided = MPI_THREAD_SINGLE;
  comm_test_check(MPI_Initialized(&initialized), "Failed to query MPI initialization state");
  if (initialized == 0) vork_error("MPI must be initialized before comm_init_test");
  comm_test_check(MPI_Finalized(&finalized), "Failed to query MPI finalization state");
  if (finalized != 0) vork_error("MPI is finalized before comm_init_test");
  comm_test_check(MPI_Query_thread(&provided), "Failed to query MPI thread support");
  vork_mpi_thread_provided = our_level(provided);
}

void comm_test_set_state() {
  int r = 0, s = 0;
  comm_test_check(MPI_Comm_rank(vork_global_comm, &r), "Failed to query test global rank");
  global_pe_rank = r;
  comm_test_check(MPI_Comm_size(vork_global_comm, &s), "Failed to query test global size");
  global_pe_size = s;
  comm_test_check(MPI_Comm_rank(vork_comm, &r), "Failed to query test rank");
  pe_rank = r;
  comm_test_check(MPI_Comm_size(vork_comm, &s), "Failed to query test size");
  pe_size = s;
  nio = 0;
  vork_comm_wrapper_init(vork_comm);
}
}  // namespace

}  // namespace vork

extern "C" {
MPI_Comm VORK_COMM = MPI_COMM_NULL;
// Copies the handle, not the communicator: it has to be called again whenever vork_comm changes,
// and the copy is not freed on its own.
void vork_comm_wrapper_init(MPI_Comm comm) { VORK_COMM = comm; }

void comm_init_test_f(MPI_Comm* comm) {
  using namespace vork;
  comm_test_precheck();
  // A null address is taken as the null communicator.
  const MPI_Comm outside = comm != nullptr ? *comm : MPI_COMM_NULL;
  if (outside == MPI_COMM_NULL)
    vork_error("Cannot initialize test communicator from MPI_COMM_NULL");
  comm_test_check(MPI_Comm_dup(outside, &vork_global_comm),
                  "Failed to duplicate test global communicator");
  comm_test_check(MPI_Comm_dup(outside, &vork_comm), "Failed to duplicate test communicator");
  comm_test_set_state();
  // Set last, so that comm_free_test acts only on a complete adoption.
  comm_test_active = true;
}

void comm_free_test(void) {
  using namespace vork;
  if (!comm_test_active) return;
  int initialized = 0, finalized = 0;
  comm_test_check(MPI_Initialized(&initialized), "Failed to query MPI initialization state");
  comm_test_check(MPI_Finalized(&finalized), "Failed to query MPI finalization state");
  if (initialized == 0 || finalized != 0) vork_error("MPI is not active during comm_free_test");
  comm_test_check(MPI_Barrier(vork_comm), "Failed to synchronize test communicator");
  comm_test_check(MPI_Comm_free(&vork_comm), "Failed to free test communicator");
  comm_test_check(MPI_Comm_free(&vork_global_comm), "Failed to free test global communicator");
  // MPI_Comm_free nulls just the handle it is given, so the plain C copy is cleared separately.
  vork_comm_wrapper_init(MPI_COMM_NULL);
  pe_rank = -1;
  pe_size = 0;
  global_pe_rank = -1;
  global_pe_size = 0;
  nio = 0;
  comm_test_active = false;
}
}
