#pragma once
// Right-preconditioned BiCGStab for general systems: two preconditioner and operator
// applications per iteration, a convergence test against abs_tol after the half step and
// after the full step, and a breakdown of rho, alpha or omega ending the solve (not the run)
// with the iterate it has.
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
  /// Solves from x = 0 with f as the shadow residual until a residual falls below abs_tol
  /// (rel_tol is not read). A breakdown, |(r, f)| below 2^-52 |r| |f| ("Bi-CGStab rho
  /// failure"), (f, A p) = 0 ("Bi-CGStab alpha failure") or |(t, s)| below 2^-52 |t| |s| with
  /// t = A M^-1 s ("Bi-CGstab omega failure", the half step taken), is warned on rank 0 and
  /// ends the solve with the iterate reached; its true residual decides the record as for
  /// every solve.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  aligned_vector<double> p, p_hat, r, s, s_hat, t, v;
  aligned_vector<double> xb;  // the best iterate, kept before x moves on from it
};

}  // namespace vork
