#pragma once
// The accelerator member of the Chebyshev family: the estimate and the fixed-step iteration of
// cheby_t with the vector updates and inner products on device copies of the work arrays.
// Without a device backend init stops at the first mapping of a non-empty array ("Attempting
// to associate to a null device pointer for a non-empty array"), solve at its first lookup
// ("Array not associated with device"), and free always completes.
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class schwarz_t;

class cheby_device_t : public ksp_t {
 public:
  static constexpr double boost = 1.1;
  static constexpr double lam_factor = 30.0;

  cheby_device_t() = default;
  ~cheby_device_t() override { free(); }

  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// As cheby_t::solve, on the device copies.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  /// Unmaps and releases the work arrays, drops pc, destroys the event.
  void free() override;

  aligned_vector<double> d, w, r;
  void* d_d = nullptr;
  void* w_d = nullptr;
  void* r_d = nullptr;
  void* gs_event = nullptr;
  double theta = 0.0;
  double delta = 0.0;
  int32_t power_iterations = 150;
  bool recompute_bounds = true;
  bool zero_initial_guess = false;
  schwarz_t* schwarz = nullptr;  // not owned

 private:
  void power(const ax_t& Ax, const field_t& x, int32_t n, const coef_t& coef, bc_list_t& blst,
             gs_t& gs_h);
  void product(const ax_t& Ax, double* y, const double* u, const coef_t& coef,
               const field_t& x, gs_t& gs_h, bc_list_t& blst, int32_t n);
};

/// d = c d, x = x + d on the device.
void cheby_device_part1(void* d_d, void* x_d, double c, int32_t n);
/// d = a d + b w, x = x + d on the device.
void cheby_device_part2(void* d_d, void* w_d, void* x_d, double a, double b, int32_t n);

}  // namespace vork
