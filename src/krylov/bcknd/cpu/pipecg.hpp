#pragma once
// Pipelined preconditioned conjugate gradient: one global reduction per iteration (three
// inner products in one non-blocking message), started before the preconditioner and the
// operator and completed after them. The solution receives the directions of up to seven
// iterations in one pass.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class pipecg_t : public ksp_t {
 public:
  static constexpr int32_t batch = 7;  // iterations whose directions are added together

  pipecg_t() = default;
  ~pipecg_t() override { free(); }

  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0. The residual reported in iteration i is that of the previous
  /// iteration's update (the start residual in iteration 1).
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  aligned_vector<double> p, q, r, s;
  /// Preconditioned residuals: columns 0..6 those of the current block's iterations, column
  /// 7 the one before the block; column k at k * n.
  aligned_vector<double> u;
  aligned_vector<double> w, z, mi, ni;
  aligned_vector<double> xb, pb;  // the best iterate kept when x moves past it; a copy of p
};

}  // namespace vork
