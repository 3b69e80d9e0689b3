#pragma once
// Right-preconditioned BiCGStab for general systems: two preconditioner and operator
// applications per iteration, a convergence test after the half step and after the full
// step against abs_tol and rel_tol times the start residual, and a stop of the run when rho
// or omega breaks down.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class bicgstab_t : public ksp_t {
 public:
  bicgstab_t() = default;
  ~bicgstab_t() override { free(); }

  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0 with f as the shadow residual. Stops with "Bi-CGStab rho failure" when
  /// |(r, f)| < 2^-52 and with "Bi-CGstab omega failure" when omega < 2^-52 after a full
  /// step that has not converged.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  aligned_vector<double> p, p_hat, r, s, s_hat, t, v;
};

}  // namespace vork
