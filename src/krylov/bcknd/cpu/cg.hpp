#pragma once
// Preconditioned conjugate gradient for symmetric positive definite systems. The solution is
// not updated every iteration: up to seven search directions and their step lengths are kept
// and added to x together, after every seventh iteration or when the iteration stops, in one
// sweep over x in blocks of 1024 points. With a preconditioner that works point by point
// (Jacobi, the identity) the next z and r.z are formed as soon as the residual is, and r.z
// shares the global sum of the residual norm: two reductions per iteration, not three.
// With such a preconditioner (and no monitor) the coupled solve runs the three systems side
// by side: one reduction for the three systems' sums of each step and, while all three
// iterate, one operator application and one exchange for the three; each system gets the
// bits and the iteration count of a solve of its own.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class cg_t : public ksp_t {
 public:
  static constexpr int32_t batch = 7;       // directions kept before they are added to x
  static constexpr int32_t block = 1024;    // points per block of the batch update

  cg_t() = default;
  ~cg_t() override { free(); }

  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0. Iterations report the loop counter: the converging iteration, else the
  /// limit plus one.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  /// The three systems side by side (see above), else one solve after the other.
  std::array<ksp_monitor_t, 3> solve_coupled(
      const ax_t& Ax, field_t& x, field_t& y, field_t& z, const double* fx, const double* fy,
      const double* fz, int32_t n, const coef_t& coef, bc_list_t& blstx, bc_list_t& blsty,
      bc_list_t& blstz, gs_t& gs_h, std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  aligned_vector<double> w;  // A p of the current direction
  aligned_vector<double> r;  // residual
  aligned_vector<double> p;  // the batch's directions, column l at l * n
  aligned_vector<double> z;  // preconditioned residual
  std::array<double, batch> alpha{};
  aligned_vector<double> xb;  // the best iterate, kept when x moves past it

 private:
  struct lane_t;
  // The work arrays of the second and third system of a coupled solve, sized by its first
  // call.
  struct lane_storage_t {
    aligned_vector<double> w, r, p, z, xb;
    std::array<double, batch> alpha{};
    look_keeper_t kept;
  };
  std::array<lane_storage_t, 2> more;

  template <int C>
  void iterate(const ax_t& Ax, const field_t& x0, lane_t* lanes, int32_t n, const coef_t& coef,
               gs_t& gs_h, int32_t limit);
};

/// x(i) += sum over l < count of p(i, l) * alpha(l), the sum formed from 0 by ascending l;
/// full blocks of 1024 points through a temporary, the tail point by point.
void cg_batch_update(double* x, const double* p, const double* alpha, int32_t count, int32_t n);

}  // namespace vork
