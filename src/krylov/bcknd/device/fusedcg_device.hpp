#pragma once
// Conjugate gradient of the accelerator backend on fused kernels: the last directions (up to
// 10, one column each of an n x 10 history) are kept on the device with their step lengths
// and added to the solution by one kernel when the history is full, when the residual has
// converged or in the last allowed iteration; the residual update and its global norm are one
// kernel, which also stores the step length on the device. Without an explicit limit a solve
// allows 1000 iterations, whatever max_iter says (the verdict still compares with max_iter).
// The coupled solve is the base's: three independent solves. Without a device backend init
// stops at the first mapping of a non-empty array, which the 10 step lengths always are;
// free always completes.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class fusedcg_device_t : public ksp_t {
 public:
  static constexpr int32_t history = 10;          // directions kept before they are added
  static constexpr int32_t default_limit = 1000;  // iterations of a solve given no niter

  fusedcg_device_t() = default;
  ~fusedcg_device_t() override { fusedcg_device_t::free(); }

  /// free, then w, r, z, p (n x 10), the table and alpha; pc when given; w, r, z, alpha and
  /// the ten columns mapped; the table copied to the device; krylov_init; the event.
  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0; the solution holds every direction whose step length was computed.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  aligned_vector<double> w;      // A p after gather-scatter and boundary conditions
  aligned_vector<double> r;      // residual
  aligned_vector<double> z;      // preconditioned residual
  aligned_vector<double> p;      // direction history, column j at j * n
  aligned_vector<double> alpha;  // step length of each column
  void* w_d = nullptr;
  void* r_d = nullptr;
  void* z_d = nullptr;
  void* alpha_d = nullptr;
  void* p_d_d = nullptr;                    // device copy of p_d (device only)
  std::array<void*, history> p_d{};         // device memory of each column of p
  void* gs_event = nullptr;
};

// The solver's fused kernel entries (module-private; declared for the tests). Device
// addresses by value; without a device backend each stops with "No device backend
// configured" before doing anything.

/// p = z + beta q on the n local points.
void device_fusedcg_update_p(void* p_d, void* z_d, void* q_d, double beta, int32_t n);
/// r = r - alpha w; entry c (from 0) of the alpha table = alpha; returns sum mult r^2 of the
/// new r over all ranks (one in-place all-reduce when there is more than one rank).
double device_fusedcg_part2(void* r_d, void* mult_d, void* w_d, void* alpha_d, double alpha,
                            int32_t c, int32_t n);
/// x = x + sum over j < c of alpha(j) p_j, the columns reached through the device table.
void device_fusedcg_update_x(void* x_d, void* p_d_d, void* alpha_d, int32_t c, int32_t n);

}  // namespace vork
