#pragma once
// Restarted GMRES with flexible right preconditioning: the preconditioned vectors z_j are kept
// and the correction is built from them. One classical Gram-Schmidt pass per iteration with
// all coefficients in one reduction, the residual tracked through Givens rotations, a restart
// every restart_length iterations from the true residual; only abs_tol stops it.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class gmres_t : public ksp_t {
 public:
  gmres_t() = default;
  ~gmres_t() override { free(); }

  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0 (the incoming values are discarded); iter counts preconditioner
  /// applications and res_final is the last rotation estimate.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  int32_t restart_length = 30;  // iterations per cycle (m)
  aligned_vector<double> w;     // A z_j, orthogonalised in place
  aligned_vector<double> r;     // true residual at the start of a cycle
  aligned_vector<double> z;     // z_1 .. z_m, column j at j * n
  aligned_vector<double> v;     // the orthonormal Krylov vectors, column j at j * n
  std::vector<double> h;        // m x m, h(i, j) at i + m * j
  std::vector<double> s;        // Givens sines
  std::vector<double> gam;      // rotated right-hand side, m + 1
  std::vector<double> c;        // Givens cosines, then the cycle's solution y
  std::vector<double> dots;     // partial inner products of one iteration
};

}  // namespace vork
