#pragma once
// Restarted GMRES of the vector backend, with flexible right preconditioning (the
// preconditioned basis vectors are kept) and left and right weights of 1. Classical
// Gram-Schmidt with one global sum for a whole Hessenberg column, Givens rotations applied
// while the column is built, a restart from the true residual f - A x after m_restart steps.
// Every vector operation is one loop over all n points (the CPU member blocks them). The
// tested residual is the rotation estimate; the inner test is rnorm < abs_tol, the verdict
// rnorm <= abs_tol. A zero h(k, k) in the back substitution gives non-finite values in x.
// The coupled solve is the base's: three independent solves, x, y, z in this order.
#include <cstdint>
#include <optional>
#include <vector>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class sx_gmres_t : public ksp_t {
 public:
  sx_gmres_t() = default;
  ~sx_gmres_t() override { sx_gmres_t::free(); }

  /// Frees, takes `pc` when not null, sizes the arrays for n values and the current
  /// m_restart, then krylov_init. Stops with "sx_gmres: m_restart must be at least 1 (got
  /// <m>)" when m_restart is below 1, with which a cycle would never advance.
  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0. The count is the number of Arnoldi steps over all cycles; a solve
  /// stopped by the limit still adds the correction of the steps its last cycle made.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  /// Releases the arrays and drops the preconditioner; keeps m_restart; safe when never
  /// initialised.
  void free() override;

  int32_t m_restart = 30;             // steps per cycle (m), read by init
  aligned_vector<double> w;            // new Arnoldi vector, then A z_j
  std::vector<double> c;               // Givens cosines, then the cycle's least-squares solution
  aligned_vector<double> r;            // residual at the start of a cycle
  aligned_vector<double> z;            // preconditioned basis, column j at j * n
  std::vector<double> h;               // Hessenberg matrix, m x m, h(i, j) at i + m * j
  aligned_vector<double> left_weight;  // 1 at the start of every solve
  aligned_vector<double> v;            // orthonormal Krylov basis, column j at j * n
  std::vector<double> s;               // Givens sines
  aligned_vector<double> right_weight; // 1 at the start of every solve
  std::vector<double> gamma;           // rotated right-hand side, m + 1
  /// Receives the sum of one Hessenberg column: up to m values, so it holds m (not n, which
  /// may be smaller, even 0 on a rank without elements).
  std::vector<double> reduce_buf;
};

}  // namespace vork
