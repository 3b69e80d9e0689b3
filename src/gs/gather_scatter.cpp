#include "gs/gather_scatter.hpp"

#include <mpi.h>

#include <string>
#include <string_view>

#include "comm/comm.hpp"
#include "common/env.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "gs/bcknd/device/gs_device.hpp"
#include "gs/bcknd/device/gs_device_nccl.hpp"
#include "gs/bcknd/device/gs_device_shmem.hpp"
#include "gs/bcknd/sx/gs_sx.hpp"
#include "gs/gs_caf.hpp"
#include "gs/gs_cpu.hpp"
#include "gs/gs_exchange.hpp"
#include "gs/gs_mpi.hpp"
#include "gs/gs_neighbour.hpp"
#include "gs/gs_shmem.hpp"
#include "gs/gs_utofu.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// Communication backend codes.
constexpr int32_t GS_COMM_MPI = 1;
constexpr int32_t GS_COMM_MPIGPU = 2;
constexpr int32_t GS_COMM_NCCL = 3;
constexpr int32_t GS_COMM_NVSHMEM = 4;
constexpr int32_t GS_COMM_SHMEM = 5;
constexpr int32_t GS_COMM_CAF = 6;
constexpr int32_t GS_COMM_NEIGHBOUR = 7;

// Compute backend codes.
constexpr int32_t GS_BCKND_CPU = 1;
constexpr int32_t GS_BCKND_SX = 2;
constexpr int32_t GS_BCKND_DEV = 3;

// The log line and the name of each communication code 1 to 8.
struct comm_kind_t {
  const char* line;
  const char* name;
};
constexpr comm_kind_t comm_kinds[8] = {
    {"Comm         :          MPI", "MPI"},        {"Comm         :   Device MPI", "Device MPI"},
    {"Comm         :         NCCL", "NCCL"},       {"Comm         :      NVSHMEM", "NVSHMEM"},
    {"Comm         :    OpenSHMEM", "OpenSHMEM"},  {"Comm         :          CAF", "CAF"},
    {"Comm         :   MPI neigh.", "MPI neigh."}, {"Comm         :        uTofu", "uTofu"},
};

// The code VORK_GS_COMM chooses, read as into a 255-character buffer: compared
// case-sensitively with trailing blanks ignored (leading ones count). Absent when the
// variable is unset or empty; any other value stops.
std::optional<int32_t> comm_code_from_env() {
  const std::optional<std::string> raw = env_get("VORK_GS_COMM");
  if (!raw.has_value()) return std::nullopt;
  const std::string_view value = trim_trailing(std::string_view(*raw).substr(0, 255));
  struct choice_t {
    std::string_view value;
    int32_t code;
  };
  static constexpr choice_t choices[] = {{"MPI", 1},      {"MPIGPU", 2}, {"NCCL", 3},
                                         {"SHMEM", 5},    {"CAF", 6},    {"NEIGHBOUR", 7},
                                         {"NEIGHBOR", 7}, {"UTOFU", 8}};
  for (const choice_t& c : choices) {
    if (value == c.value) return c.code;
  }
  vork_error("Unknown Gather-scatter comm. backend");
}

// The exchange of a communication code 1 to 8 other than GS_COMM_MPIGPU: init stops on that
// code before it asks for an exchange (this build has no device MPI).
std::unique_ptr<gs_comm_t> make_comm(int32_t code) {
  switch (code) {
    case GS_COMM_MPI:
      return std::make_unique<gs_mpi_t>();
    case GS_COMM_NCCL:
      return std::make_unique<gs_device_nccl_t>();
    case GS_COMM_NVSHMEM:
      return std::make_unique<gs_device_shmem_t>();
    case GS_COMM_SHMEM:
      return std::make_unique<gs_shmem_t>();
    case GS_COMM_CAF:
      return std::make_unique<gs_caf_t>();
    case GS_COMM_NEIGHBOUR:
      return std::make_unique<gs_neighbour_t>();
    default:
      return std::make_unique<gs_utofu_t>();
  }
}

// The sum over all ranks on rank 0 (other ranks get their own value back).
int64_t sum_on_root(int32_t value) {
  int64_t v = value;
  if (pe_rank == 0) {
    MPI_Reduce(MPI_IN_PLACE, &v, 1, MPI_INT64_T, MPI_SUM, 0, vork_comm);
  } else {
    MPI_Reduce(&v, nullptr, 1, MPI_INT64_T, MPI_SUM, 0, vork_comm);
  }
  return v;
}

// Runs f inside the profiler region `name` with the fixed id.
template <class F>
inline void in_region(std::string_view name, int32_t id, F&& f) {
  profiler_start_region(name, id);
  f();
  profiler_end_region(name, id);
}

}  // namespace

void gs_t::free() {
  dofmap = nullptr;
  release(local_values);
  release(local_points);
  release(local_indices);
  release(local_run_len);
  release(local_run_off);
  local_order = gs_local_order_t{};
  release(shared_values);
  release(shared_values3);
  release(shared_points);
  release(shared_indices);
  release(shared_run_len);
  release(shared_run_off);
  local_count = 0;
  shared_count = 0;
  local_run_count = 0;
  shared_run_count = 0;
  local_tail_start = 0;
  shared_tail_start = 0;
  shared_id_table.free();
  if (bcknd) {
    bcknd->free();
    bcknd.reset();
  }
  if (comm) {
    comm->free();
    comm.reset();
  }
}

void gs_t::init(const gs_maps_input_t& in, std::optional<int32_t> bcknd_id,
                std::optional<int32_t> comm_id) {
  free();
  // The choice is settled before the section opens: a stop here has logged nothing either way.
  const std::optional<int32_t> env_code = comm_code_from_env();
  const int32_t comm_code = comm_id.value_or(env_code.value_or(GS_COMM_MPI));
  if (comm_code < 1 || comm_code > 8) vork_error("Unknown Gather-scatter comm. backend");

  vork_log.section("Gather-Scatter");
  vork_log.message(comm_kinds[comm_code - 1].line);
  // The device-buffer exchange moves device memory, and this build has no device backend.
  // Every rank reads the same choice, so all stop here together.
  if (comm_code == GS_COMM_MPIGPU) vork_error("Vork was not built with device MPI support");
  comm = make_comm(comm_code);
  comm->init_dofs();

  gs_build_point_maps(*this, in);
  gs_build_local_order(local_order, *this, in.lx * in.ly * in.lz);
  gs_build_exchange_lists(*this);

  const int64_t local_sum = sum_on_root(local_count);
  const int64_t shared_sum = sum_on_root(shared_count);
  vork_log.message("Avg. internal: " + fmt_int(local_sum / pe_size, 12));
  vork_log.message("Avg. external: " + fmt_int(shared_sum / pe_size, 12));

  const int32_t bcknd_code = bcknd_id.value_or(GS_BCKND_CPU);
  std::string_view name;
  switch (bcknd_code) {
    case GS_BCKND_CPU:
      bcknd = std::make_unique<gs_cpu_t>();
      name = "         std        ";
      break;
    case GS_BCKND_SX:
      bcknd = std::make_unique<gs_sx_t>();
      name = "          sx        ";
      break;
    case GS_BCKND_DEV:
      bcknd = std::make_unique<gs_device_t>();
      name = "      device        ";
      break;
    default:
      vork_error("Unknown Gather-scatter backend");
  }
  vork_log.message(std::string("Backend      : ") + std::string(trim_trailing(name)));
  bcknd->init(local_count, shared_count, local_run_count, shared_run_count);

  // Looks at the environment's choice, also when comm_id overrode it.
  if (env_code == GS_COMM_MPIGPU || env_code == GS_COMM_NCCL) bcknd->shared_via_host = false;

  vork_log.end_section();
}

void gs_t::init(const dofmap_t& dm, std::optional<int32_t> bcknd_id,
                std::optional<int32_t> comm_id) {
  gs_maps_input_t in;
  in.lx = dm.Xh->lx;
  in.ly = dm.Xh->ly;
  in.lz = dm.Xh->lz;
  in.nelv = dm.msh->nelv;
  in.global_id = dm.global_id.data();
  in.shared = dm.shared.get();
  in.facet_neigh = dm.msh->facet_neigh.data();
  init(in, bcknd_id, comm_id);
  dofmap = &dm;
}

void gs_t::op_fld(field_t& u, int32_t op, void* event) {
  const space_t& Xh = *u.Xh();
  op_vector(u.x(), u.msh()->nelv * Xh.lx * Xh.ly * Xh.lz, op, event);
}

void gs_t::gather_shared(double* values, const double* x, int32_t n, int32_t op) {
  bcknd->gather(values, shared_count, shared_tail_start, gs_tail_t::singles, shared_points.data(),
                x, n, shared_indices.data(), shared_run_count, shared_run_len.data(),
                shared_run_off.data(), op, true);
}

void gs_t::scatter_shared(const double* values, double* x, int32_t n, void* event) {
  bcknd->scatter(values, shared_count, shared_points.data(), x, n, shared_indices.data(),
                 shared_run_count, shared_run_len.data(), shared_run_off.data(), true, event);
}

void gs_t::local_gather_scatter(double* x, int32_t n, int32_t op) {
  if (bcknd->combine_local(local_order, &x, 1, n, op)) return;
  bcknd->gather(local_values.data(), local_count, local_tail_start, gs_tail_t::pairs,
                local_points.data(), x, n, local_indices.data(), local_run_count,
                local_run_len.data(), local_run_off.data(), op, false);
  bcknd->scatter(local_values.data(), local_count, local_points.data(), x, n, local_indices.data(),
                 local_run_count, local_run_len.data(), local_run_off.data(), false, nullptr);
}

void gs_t::op_vector(double* u, int32_t n, int32_t op, void* event) {
  // Every rank checks, before any message: a rank that stopped later would leave its peers
  // waiting.
  if (!gs_op_valid(op)) vork_error("Unknown Gather-scatter operation");
  // The neighbourhood exchange is a collective: every rank joins, also one without points.
  const bool exchange = pe_size > 1;
  constexpr int32_t tag = 0;

  profiler_start_region("gather_scatter", 5);
  if (exchange) {
    in_region("gs_nbrecv", 13, [&] { comm->nbrecv(tag); });
    in_region("gs_gather_shared", 14, [&] { gather_shared(shared_values.data(), u, n, op); });
    in_region("gs_nbsend", 6, [&] {
      comm->nbsend(shared_values.data(), shared_count, tag, bcknd->gather_done_event,
                   bcknd->exchange_stream);
    });
  }
  in_region("gs_local", 12, [&] { local_gather_scatter(u, n, op); });
  if (exchange) {
    in_region("gs_nbwait", 7, [&] {
      comm->nbwait(shared_values.data(), shared_count, op, bcknd->exchange_stream);
    });
    in_region("gs_scatter_shared", 15, [&] { scatter_shared(shared_values.data(), u, n, event); });
  }
  profiler_end_region("gather_scatter", 5);
}

void gs_t::op_vector3(double* u, double* v, double* w, int32_t n, int32_t op, void* event) {
  if (!gs_op_valid(op)) vork_error("Unknown Gather-scatter operation");
  if (!comm->supports_vector) {
    op_vector(u, n, op, event);
    op_vector(v, n, op, event);
    op_vector(w, n, op, event);
    return;
  }
  const bool exchange = pe_size > 1;
  constexpr int32_t tag = 0;
  constexpr int32_t ncomp = 3;
  double* const comps[ncomp] = {u, v, w};
  auto block = [&](int32_t c) {
    return shared_values3.data() + static_cast<int64_t>(c) * shared_count;
  };

  profiler_start_region("gather_scatter", 5);
  if (exchange) {
    comm->nbrecv_vec(tag, ncomp);
    for (int32_t c = 0; c < ncomp; ++c) gather_shared(block(c), comps[c], n, op);
    comm->nbsend_vec(shared_values3.data(), shared_count, ncomp, tag, bcknd->gather_done_event,
                     bcknd->exchange_stream);
  }
  // One pass over the regrouped list for all three where the backend has it.
  if (!bcknd->combine_local(local_order, comps, ncomp, n, op))
    for (double* x : comps) local_gather_scatter(x, n, op);
  if (exchange) {
    comm->nbwait_vec(shared_values3.data(), shared_count, ncomp, op, bcknd->exchange_stream);
    for (int32_t c = 0; c < ncomp; ++c) scatter_shared(block(c), comps[c], n, event);
  }
  profiler_end_region("gather_scatter", 5);
}

}  // namespace vork
