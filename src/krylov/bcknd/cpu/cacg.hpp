#pragma once
// Communication-avoiding (s-step) preconditioned conjugate gradient. An outer iteration
// builds a basis of 4s + 1 vectors from the direction and the residual, reduces all their
// weighted inner products at once, runs s conjugate-gradient steps on coefficient vectors of
// length 4s + 1 and assembles x, p and r from the basis: two global reductions per s steps.
// Every init warns that the method may be unstable.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class cacg_t : public ksp_t {
 public:
  cacg_t() = default;
  ~cacg_t() override { free(); }

  /// Also warns, on rank 0, "Communication Avoiding CG chosen, be aware of potential
  /// instabilities".
  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0. iter grows by s per outer iteration and the limit is tested only
  /// before one, so iter is a multiple of s; the iteration stops once the residual is at most
  /// abs_tol.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  aligned_vector<double> r;   // residual between outer iterations
  aligned_vector<double> p;   // direction between outer iterations
  aligned_vector<double> PR;  // n x (4s + 1) basis, column k at k * n
  aligned_vector<double> xb;  // the best iterate, kept before x moves on from it
  int32_t s = 4;              // steps per outer iteration
};

/// The (4s + 1) x (4s + 1) column-major shift of the two basis blocks: zero but
/// T(i + 1, i) = 1 for i = 0 .. 2s - 1 and T(i + 2s + 2, i + 2s + 1) = 1 for i = 0 .. 2s - 2
/// (positions from 0).
void cacg_construct_basis_matrix(double* T, int32_t s);

}  // namespace vork
