#pragma once
// Pipelined preconditioned conjugate gradient of the accelerator backend: the three inner
// products of an iteration travel in one non-blocking global reduction of three doubles that
// runs while the preconditioner, the operator, the gather-scatter and the boundary conditions
// are applied; the vector recurrences of an iteration and the three rank-local sums for the
// next reduction are one fused kernel. Directions and solution are rebuilt in batches: the
// preconditioned residuals of up to 10 iterations (columns of an n x 11 history, column 11
// holding the one from before the batch) with their step lengths and direction factors are
// turned into directions and added to x by one kernel when the batch is full and once more
// when the loop ends. The coupled solve is the base's: three independent solves. Without a
// device backend init stops at the first mapping of a non-empty array, which the 10 step
// lengths always are; free always completes.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class pipecg_device_t : public ksp_t {
 public:
  static constexpr int32_t batch = 10;      // iterations per batch
  static constexpr int32_t columns = 11;    // history columns: the batch and the one before

  pipecg_device_t() = default;
  ~pipecg_device_t() override { pipecg_device_t::free(); }

  /// free, then the vectors, the history (n x 11) with its table, alpha and beta; pc when
  /// given; the vectors, alpha, beta and the columns mapped; the table copied to the device;
  /// krylov_init; the event.
  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0. The norm tested in iteration k is that of the residual left by
  /// iteration k - 1; when it passes, x is exactly that iterate.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  aligned_vector<double> p;    // search direction, rebuilt by the batch update
  aligned_vector<double> q;    // recurrence for M^-1 s
  aligned_vector<double> r;    // residual
  aligned_vector<double> s;    // recurrence for A p
  aligned_vector<double> u;    // preconditioned residuals, column j at j * n
  std::array<void*, columns> u_d{};  // device memory of each column of u
  aligned_vector<double> w;    // A u
  aligned_vector<double> z;    // recurrence for A q
  aligned_vector<double> mw;   // M^-1 w
  aligned_vector<double> amw;  // A mw
  aligned_vector<double> alpha;  // step length of each batch slot
  aligned_vector<double> beta;   // direction factor of each batch slot
  void* p_d = nullptr;
  void* q_d = nullptr;
  void* r_d = nullptr;
  void* s_d = nullptr;
  void* u_d_d = nullptr;  // device copy of u_d (device only)
  void* w_d = nullptr;
  void* z_d = nullptr;
  void* mw_d = nullptr;
  void* amw_d = nullptr;
  void* alpha_d = nullptr;
  void* beta_d = nullptr;
  void* gs_event = nullptr;
};

// The solver's fused kernel entries (module-private; declared for the tests). Device
// addresses by value; without a device backend each stops with "No device backend
// configured" before doing anything.

/// z = beta z + amw, q = beta q + mw, s = beta s + w, then r = r - alpha s,
/// u_new = u_old - alpha q, w = w - alpha z (p untouched); sums[0..2] = the rank-local
/// sums of r mult u_new, w mult u_new and r mult r, written before it returns.
void device_pipecg_vecops(void* p_d, void* q_d, void* r_d, void* s_d, void* u_old_d,
                          void* u_new_d, void* w_d, void* z_d, void* amw_d, void* mw_d,
                          double alpha, double beta, void* mult_d, double* sums, int32_t n);
/// For slots j < c in order: p = u_k + beta(j) p (k the column before the batch for j = 0,
/// else j - 1), x = x + alpha(j) p; then column b - 1 of u is copied into column b.
void device_cg_update_xp(void* x_d, void* p_d, void* u_d_d, void* alpha_d, void* beta_d,
                         int32_t c, int32_t b, int32_t n);

}  // namespace vork
