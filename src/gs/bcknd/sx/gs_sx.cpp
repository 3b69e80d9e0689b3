#include "gs/bcknd/sx/gs_sx.hpp"

#include <cstddef>

#include "gs/bcknd/cpu/gs_cpu_kernels.hpp"

namespace vork {

namespace gs_sx {

namespace {

template <int32_t OP>
constexpr double identity() {
  if constexpr (OP == GS_OP_ADD) return 0.0;
  if constexpr (OP == GS_OP_MUL) return 1.0;
  if constexpr (OP == GS_OP_MIN) return gs_sx_huge;
  return -gs_sx_huge;
}

// Every slot of values starts at the identity; the head is an indexed gather into work and
// an indexed combine, values = values (+) work, in entry order; the tail as on the CPU.
template <int32_t OP>
void gather_kernel(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
                   const int32_t* points, const double* u, const int32_t* indices,
                   double* work) {
  for (int32_t i = 0; i < count; ++i) values[i] = identity<OP>();
  for (int32_t i = 0; i < tail_start; ++i) work[i] = u[indices[i]];
  for (int32_t i = 0; i < tail_start; ++i) {
    values[points[i]] = gs_combine<OP>(values[points[i]], work[i]);
  }
  gs_cpu::gs_gather_tail<OP>(values, count, tail_start, tail, points, u, indices);
}

}  // namespace

#define VORK_GS_SX_GATHER_KERNEL(name, op)                                                   \
  void name(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,              \
            const int32_t* points, const double* u, int32_t /*n*/, const int32_t* indices,   \
            int32_t /*run_count*/, const int32_t* /*run_len*/, double* work) {               \
    gather_kernel<op>(values, count, tail_start, tail, points, u, indices, work);           \
  }
VORK_GS_SX_GATHER_KERNEL(gs_gather_kernel_add, GS_OP_ADD)
VORK_GS_SX_GATHER_KERNEL(gs_gather_kernel_mul, GS_OP_MUL)
VORK_GS_SX_GATHER_KERNEL(gs_gather_kernel_min, GS_OP_MIN)
VORK_GS_SX_GATHER_KERNEL(gs_gather_kernel_max, GS_OP_MAX)
#undef VORK_GS_SX_GATHER_KERNEL

void gs_scatter_kernel(const double* values, int32_t count, const int32_t* points, double* u,
                       int32_t /*n*/, const int32_t* indices, int32_t /*run_count*/,
                       const int32_t* /*run_len*/, double* work) {
  for (int32_t i = 0; i < count; ++i) work[i] = values[points[i]];
  for (int32_t i = 0; i < count; ++i) u[indices[i]] = work[i];
}

}  // namespace gs_sx

void gs_sx_t::gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
                     const int32_t* points, const double* u, int32_t n, const int32_t* indices,
                     int32_t run_count, const int32_t* run_len, const int32_t* /*run_off*/,
                     int32_t op, bool shared) {
  using namespace gs_sx;
  double* work = shared ? shared_work.data() : local_work.data();
  switch (op) {
    case GS_OP_ADD:
      gs_gather_kernel_add(values, count, tail_start, tail, points, u, n, indices, run_count,
                           run_len, work);
      break;
    case GS_OP_MUL:
      gs_gather_kernel_mul(values, count, tail_start, tail, points, u, n, indices, run_count,
                           run_len, work);
      break;
    case GS_OP_MIN:
      gs_gather_kernel_min(values, count, tail_start, tail, points, u, n, indices, run_count,
                           run_len, work);
      break;
    case GS_OP_MAX:
      gs_gather_kernel_max(values, count, tail_start, tail, points, u, n, indices, run_count,
                           run_len, work);
      break;
    default:
      break;  // unknown codes leave values as they are
  }
}

void gs_sx_t::scatter(const double* values, int32_t count, const int32_t* points, double* u,
                      int32_t n, const int32_t* indices, int32_t run_count,
                      const int32_t* run_len, const int32_t* /*run_off*/, bool shared,
                      void* /*event*/) {
  double* work = shared ? shared_work.data() : local_work.data();
  gs_sx::gs_scatter_kernel(values, count, points, u, n, indices, run_count, run_len, work);
}

void gs_sx_t::init(int32_t local_count_in, int32_t shared_count_in, int32_t /*local_run_count*/,
                   int32_t /*shared_run_count*/) {
  free();
  local_count = local_count_in;
  shared_count = shared_count_in;
  local_work.assign(static_cast<std::size_t>(local_count), 0.0);
  shared_work.assign(static_cast<std::size_t>(shared_count), 0.0);
}

void gs_sx_t::free() {
  std::vector<double>().swap(local_work);
  std::vector<double>().swap(shared_work);
  local_count = 0;
  shared_count = 0;
}

}  // namespace vork
