#pragma once
// Coupled conjugate gradient of the accelerator backend: the three components of a vector
// problem as one iteration with one step length, one direction factor and one stopping test,
// the operator applied through its three-component product, every inner product one
// pointwise three-component product followed by one weighted global sum. Between operator
// and boundary conditions the results are rotated at cyclic boundaries, summed together by
// the gather-scatter and rotated back; the boundary conditions act after the rotation back.
// Only the coupled solve works; the single-field solve stops. Without a device backend init
// stops at the first mapping of a non-empty array; free always completes.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class cg_cpld_device_t : public ksp_t {
 public:
  cg_cpld_device_t() = default;
  ~cg_cpld_device_t() override { cg_cpld_device_t::free(); }

  /// free, then the thirteen vectors of n values, mapped tmp, z, p, r, w (components in
  /// order), pc when given, krylov_init without a preconditioner, the event.
  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Stops with "The cpldcg solver is only defined for coupled solves".
  [[noreturn]] ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                                   const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                   std::optional<int32_t> niter = std::nullopt) override;
  /// Solves from x = y = z = 0; the three records are equal. fx, fy, fz are looked up first.
  std::array<ksp_monitor_t, 3> solve_coupled(
      const ax_t& Ax, field_t& x, field_t& y, field_t& z, const double* fx, const double* fy,
      const double* fz, int32_t n, const coef_t& coef, bc_list_t& blstx, bc_list_t& blsty,
      bc_list_t& blstz, gs_t& gs_h, std::optional<int32_t> niter = std::nullopt) override;
  /// Unmaps and releases the thirteen vectors, drops pc, destroys the event.
  void free() override;

  // Component k of the operator result, residual, direction and preconditioned residual.
  std::array<aligned_vector<double>, 3> w, r, p, z;
  aligned_vector<double> tmp;  // pointwise three-component products (device copy only)
  std::array<void*, 3> w_d{}, r_d{}, p_d{}, z_d{};
  void* tmp_d = nullptr;
  void* gs_event = nullptr;
};

}  // namespace vork
