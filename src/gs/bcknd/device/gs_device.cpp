#include "gs/bcknd/device/gs_device.hpp"

#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "gs/bcknd/device/gs_device_peers.hpp"

namespace vork {

namespace {

// The device copies of one list.
struct list_copies_t {
  void*& values;
  void*& points;
  void*& indices;
  void*& run_len;
  void*& run_off;
};

// Gives the host array x (m entries) its device copy when it has none yet, filled from the
// host on the stream without waiting.
template <class T>
void upload_once(const T* x, void*& x_d, int32_t m, void* stream) {
  if (x_d != nullptr) return;
  device_map(x, x_d, m);
  device_memcpy(const_cast<T*>(x), x_d, m, HOST_TO_DEVICE, false, stream);
}

[[noreturn]] void no_device_kernel() { vork_error("No device backend configured"); }

}  // namespace

void gs_device_t::init(int32_t local_count_in, int32_t shared_count_in, int32_t /*local_run_count*/,
                       int32_t /*shared_run_count*/) {
  free();
  local_count = local_count_in;
  shared_count = shared_count_in;
  shared_via_host = true;
  exchange_stream = glb_cmd_queue;
}

void gs_device_t::free() {
  gs_device_peers::release({&local_values_d, &local_points_d, &local_indices_d,
                            &shared_values_d, &shared_points_d, &shared_indices_d,
                            &local_run_len_d, &shared_run_len_d, &local_run_off_d,
                            &shared_run_off_d});
  local_count = 0;
  shared_count = 0;
  exchange_stream = nullptr;
}

void gs_device_t::gather(double* values, int32_t count, int32_t /*tail_start*/, gs_tail_t /*tail*/,
                         const int32_t* points, const double* u, int32_t /*n*/,
                         const int32_t* indices, int32_t run_count, const int32_t* run_len,
                         const int32_t* run_off, int32_t /*op*/, bool shared) {
  (void)device_get_ptr(u);
  const list_copies_t d =
      shared ? list_copies_t{shared_values_d, shared_points_d, shared_indices_d, shared_run_len_d,
                             shared_run_off_d}
             : list_copies_t{local_values_d, local_points_d, local_indices_d, local_run_len_d,
                             local_run_off_d};
  if (d.values == nullptr) {
    device_map(values, d.values, count);
    device_memset(d.values, 0, 8 * static_cast<int64_t>(count), false, exchange_stream);
  }
  upload_once(points, d.points, count, exchange_stream);
  upload_once(indices, d.indices, count, exchange_stream);
  if (run_count > 0) {
    upload_once(run_len, d.run_len, run_count, exchange_stream);
    upload_once(run_off, d.run_off, run_count, exchange_stream);
  }
  // The gather kernel would run here; with shared values passing through the host, the
  // gathered values would then be copied back, waiting.
  no_device_kernel();
}

void gs_device_t::scatter(const double* values, int32_t count, const int32_t* /*points*/,
                          double* u, int32_t /*n*/, const int32_t* /*indices*/,
                          int32_t /*run_count*/, const int32_t* /*run_len*/,
                          const int32_t* /*run_off*/, bool shared, void* /*event*/) {
  (void)device_get_ptr(u);
  if (shared && shared_via_host) {
    device_memcpy(const_cast<double*>(values), shared_values_d, count, HOST_TO_DEVICE, false,
                  exchange_stream);
  }
  no_device_kernel();
}

}  // namespace vork
