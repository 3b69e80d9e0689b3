#pragma once
// The device compute backend of gather-scatter. It keeps device copies of the point lists
// and of the gathered values, made by the first gather of each list and released by free,
// and would run gather and scatter as device kernels. This build has no device kernels:
// both operations prepare their device data through the device layer and then stop with
// "No device backend configured" (the device layer may stop them earlier).
#include <cstdint>

#include "gs/gs_bcknd.hpp"

namespace vork {

class gs_device_t final : public gs_bcknd_t {
public:
  ~gs_device_t() override { free(); }

  /// Looks up u's device copy, creates the missing device copies of this list (value
  /// buffer zeroed, point numbers, field indices, runs when there are any) on
  /// exchange_stream, then stops: the gather kernel is not part of this build.
  void gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
              const int32_t* points, const double* u, int32_t n, const int32_t* indices,
              int32_t run_count, const int32_t* run_len, const int32_t* run_off, int32_t op,
              bool shared) override;
  /// Releases every device copy, sets both counts to 0 and forgets exchange_stream (the
  /// queue belongs to the device layer). Harmless when nothing was made, and twice.
  void free() override;
  /// Looks up u's device copy, sends shared values that pass through the host to the
  /// device, then stops: the scatter kernel is not part of this build.
  void scatter(const double* values, int32_t count, const int32_t* points, double* u, int32_t n,
               const int32_t* indices, int32_t run_count, const int32_t* run_len,
               const int32_t* run_off, bool shared, void* event) override;
  /// Releases what it held, stores the counts; every device address null,
  /// shared_via_host true, exchange_stream the global command queue.
  void init(int32_t local_count, int32_t shared_count, int32_t local_run_count,
            int32_t shared_run_count) override;

  void* local_values_d = nullptr;
  void* local_points_d = nullptr;
  void* local_indices_d = nullptr;
  void* shared_values_d = nullptr;
  void* shared_points_d = nullptr;
  void* shared_indices_d = nullptr;
  void* local_run_len_d = nullptr;
  void* shared_run_len_d = nullptr;
  void* local_run_off_d = nullptr;
  void* shared_run_off_d = nullptr;
  int32_t local_count = 0;
  int32_t shared_count = 0;
};

}  // namespace vork
