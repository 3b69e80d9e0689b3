#pragma once
// Coupled conjugate gradient of the accelerator backend on fused kernels: the three
// components of a vector problem as one iteration (one step length, one direction factor, one
// stopping test), each component's last directions (up to 10) kept on the device with the
// shared step lengths and added to the solutions by one kernel when the history is full, when
// the residual has converged or in the last allowed iteration. Unlike the host coupled solver
// a call allows 1000 iterations when no limit is passed (the verdict still compares with
// max_iter), and the boundary conditions act before the rotation back at cyclic boundaries.
// Only the coupled solve works; the single-field solve stops. Without a device backend init
// stops at the first mapping of a non-empty array, which the 10 step lengths always are;
// free always completes.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class fusedcg_cpld_device_t : public ksp_t {
 public:
  static constexpr int32_t history = 10;          // directions kept before they are added
  static constexpr int32_t default_limit = 1000;  // iterations of a solve given no niter

  fusedcg_cpld_device_t() = default;
  ~fusedcg_cpld_device_t() override { fusedcg_cpld_device_t::free(); }

  /// free, then the work vectors, the three histories (n x 10), their tables and alpha; pc
  /// when given; w, r, z (components in order), tmp, alpha and the columns mapped; the tables
  /// copied to the device; krylov_init; three events.
  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Stops with "The cpldcg solver is only defined for coupled solves".
  [[noreturn]] ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                                   const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                   std::optional<int32_t> niter = std::nullopt) override;
  /// Solves from x = y = z = 0; the three records are equal (a zero start: iteration
  /// count 0 in all three).
  std::array<ksp_monitor_t, 3> solve_coupled(
      const ax_t& Ax, field_t& x, field_t& y, field_t& z, const double* fx, const double* fy,
      const double* fz, int32_t n, const coef_t& coef, bc_list_t& blstx, bc_list_t& blsty,
      bc_list_t& blstz, gs_t& gs_h, std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  // Component k of the operator result, residual and preconditioned residual.
  std::array<aligned_vector<double>, 3> w, r, z;
  aligned_vector<double> tmp;                // pointwise three-component products
  std::array<aligned_vector<double>, 3> p;   // direction histories, column j at j * n
  aligned_vector<double> alpha;              // shared step length of each column
  std::array<void*, 3> w_d{}, r_d{}, z_d{};
  void* alpha_d = nullptr;
  std::array<void*, 3> p_d_d{};              // device copies of the tables (device only)
  void* tmp_d = nullptr;
  std::array<std::array<void*, history>, 3> p_d{};  // device memory of each column
  // gs_event[0] serves the gather-scatter; the other two live with the solver unused.
  std::array<void*, 3> gs_event{};
};

// The solver's fused kernel entries (module-private; declared for the tests). Device
// addresses by value; without a device backend each stops with "No device backend
// configured" before doing anything.

/// out = a1 b1 + a2 b2 + a3 b3.
void device_fusedcg_cpld_part1(void* a1_d, void* a2_d, void* a3_d, void* b1_d, void* b2_d,
                               void* b3_d, void* out_d, int32_t n);
/// pk = zk + beta qk, k = 1, 2, 3.
void device_fusedcg_cpld_update_p(void* p1_d, void* p2_d, void* p3_d, void* z1_d, void* z2_d,
                                  void* z3_d, void* q1_d, void* q2_d, void* q3_d, double beta,
                                  int32_t n);
/// rk = rk - alpha wk; entry c (from 0) of the alpha table = alpha; returns the sum of
/// mult (r1^2 + r2^2 + r3^2) of the new residuals over all ranks.
double device_fusedcg_cpld_part2(void* r1_d, void* r2_d, void* r3_d, void* mult_d, void* w1_d,
                                 void* w2_d, void* w3_d, void* alpha_d, double alpha,
                                 int32_t c, int32_t n);
/// Each solution component += sum over j < c of alpha(j) times column j of its history.
void device_fusedcg_cpld_update_x(void* x_d, void* y_d, void* z_d, void* p1_d_d, void* p2_d_d,
                                  void* p3_d_d, void* alpha_d, int32_t c, int32_t n);

}  // namespace vork
