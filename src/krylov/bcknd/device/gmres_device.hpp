#pragma once
// Restarted, right-preconditioned GMRES of the accelerator backend. The vectors (solution,
// residual, Krylov basis, preconditioned directions) live on the device; only the small
// least-squares problem (Hessenberg columns, Givens rotations, back substitution) is solved
// on the host. An inner iteration costs two global reductions: the j inner products of the
// new direction with the basis in one, and one fused orthogonalisation-and-norm kernel with a
// one-value reduction. The solution is updated once per restart cycle by one kernel over all
// columns. The final residual is the rotated estimate, not a recomputed f - A x. Given no
// preconditioner it uses an accelerator identity of its own. The coupled solve is the base's:
// three independent solves. Without a device backend init stops at the first mapping of a
// non-empty array (the Givens arrays always are); free always completes.
#include <cstdint>
#include <optional>
#include <vector>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class gmres_device_t : public ksp_t {
 public:
  gmres_device_t() = default;
  ~gmres_device_t() override { gmres_device_t::free(); }

  /// free; pc, or the solver's own accelerator identity; then w, r, the Givens arrays, the
  /// histories z, v (n x m) and h (m x m) with their column tables, all mapped; the tables
  /// copied to the device; krylov_init; the event. Sized by m_restart as it stands.
  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0; iter counts inner iterations over all cycles.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  int32_t m_restart = 30;        // Krylov vectors per cycle; set before init to change it
  aligned_vector<double> w;      // operator output, the next basis direction
  aligned_vector<double> c;      // Givens cosines, then the cycle's solution coefficients
  aligned_vector<double> r;      // residual f - A x
  aligned_vector<double> z;      // preconditioned directions, column j at j * n
  aligned_vector<double> h;      // Hessenberg matrix, h(i, j) at i + m * j
  aligned_vector<double> v;      // orthonormal basis, column j at j * n
  aligned_vector<double> s;      // Givens sines
  aligned_vector<double> gamma;  // rotated right-hand side, m + 1 values
  void* w_d = nullptr;
  void* c_d = nullptr;
  void* r_d = nullptr;
  void* s_d = nullptr;
  void* gamma_d = nullptr;
  std::vector<void*> z_d, h_d, v_d;  // device memory of each column
  void* z_d_d = nullptr;             // device copies of the tables (device only)
  void* h_d_d = nullptr;
  void* v_d_d = nullptr;
  void* gs_event = nullptr;
};

/// The solver's fused orthogonalisation and norm (module-private; declared for the tests):
/// w = w - sum over i < j of h(i) v_i, h the device column, the basis reached through the
/// device table; returns sum w^2 mult of the new w over all ranks (one in-place all-reduce
/// when there is more than one rank). Without a device backend it stops with "No device
/// backend configured" before the reduction.
double device_gmres_part2(void* w_d, void* v_d_d, void* h_col_d, void* mult_d, int32_t j,
                          int32_t n);

}  // namespace vork
