#pragma once
// Preconditioned conjugate gradient of the vector backend. Every vector operation is one loop
// over all n points: x and r are updated together as soon as the step length is known, and
// the residual norm is a separate global product, so each iteration makes three global sums
// (r.z, p.Ap, r.r). Same iterates as cg_t up to rounding; always starts from x = 0. There is
// no breakdown test: a zero p.Ap or r.z gives non-finite values in x and in the result.
// The coupled solve is the base's: three independent solves, x, y, z in this order.
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class sx_cg_t : public ksp_t {
 public:
  sx_cg_t() = default;
  ~sx_cg_t() override { sx_cg_t::free(); }

  /// Frees, sizes w, r, p, z for n values, takes `pc` when not null, then krylov_init.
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

  aligned_vector<double> w;  // A p after the gather-scatter and the mask
  aligned_vector<double> r;  // residual f - A x
  aligned_vector<double> p;  // search direction
  aligned_vector<double> z;  // M^-1 r
};

}  // namespace vork
