#pragma once
// Pipelined preconditioned conjugate gradient of the vector backend: the three inner products
// of an iteration travel in one non-blocking in-place sum of three doubles, started before
// the preconditioner and the operator are applied and completed after them. The sums are
// formed in one loop at the start of each iteration and x is updated in every iteration, one
// loop over all n points each. Because the sums precede the update, iteration k tests the
// residual left by iteration k - 1: a solve that passes in iteration k reports k and has made
// k - 1 updates. No breakdown test (a zero delta or gamma flows into x as non-finite values).
// The coupled solve is the base's: three independent solves, x, y, z in this order.
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class sx_pipecg_t : public ksp_t {
 public:
  sx_pipecg_t() = default;
  ~sx_pipecg_t() override { sx_pipecg_t::free(); }

  /// Frees, sizes the nine vectors for n values, takes `pc` when not null, then krylov_init.
  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0. The count is the iteration that passed abs_tol, else limit + 1.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  /// Releases the vectors and drops the preconditioner; safe when never initialised.
  void free() override;

  aligned_vector<double> p;    // search direction
  aligned_vector<double> q;    // M^-1 s
  aligned_vector<double> r;    // residual f - A x
  aligned_vector<double> s;    // A p
  aligned_vector<double> u;    // M^-1 r
  aligned_vector<double> w;    // A u
  aligned_vector<double> z;    // A q
  aligned_vector<double> mw;   // M^-1 w
  aligned_vector<double> amw;  // A mw
};

}  // namespace vork
