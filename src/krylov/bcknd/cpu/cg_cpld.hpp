#pragma once
// Conjugate gradient for the three components of a vector field as one system: one residual
// norm, one pair of step lengths and one stopping test for all three, the operator applied
// only through its three-component product (so it serves the full-stress operator too), and
// the components rotated together on rotationally periodic meshes around the gather-scatter
// sum. It has only the coupled solve; the three records it returns are identical.
#include <array>
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class cg_cpld_t : public ksp_t {
 public:
  cg_cpld_t() = default;
  ~cg_cpld_t() override { free(); }

  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Stops with "The cpldcg solver is only defined for coupled solves".
  [[noreturn]] ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                                   const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                                   std::optional<int32_t> niter = std::nullopt) override;
  /// Solves from x = y = z = 0; every record reports the same iterations and residuals.
  std::array<ksp_monitor_t, 3> solve_coupled(
      const ax_t& Ax, field_t& x, field_t& y, field_t& z, const double* fx, const double* fy,
      const double* fz, int32_t n, const coef_t& coef, bc_list_t& blstx, bc_list_t& blsty,
      bc_list_t& blstz, gs_t& gs_h, std::optional<int32_t> niter = std::nullopt) override;
  void free() override;

  aligned_vector<double> w1, w2, w3;  // operator products of the direction components
  aligned_vector<double> r1, r2, r3;  // residual components
  aligned_vector<double> p1, p2, p3;  // search direction components
  aligned_vector<double> z1, z2, z3;  // preconditioned residual components
  aligned_vector<double> tmp;         // pointwise sums over the components
  aligned_vector<double> xb, yb, zb;  // the best iterate, kept before x moves on from it
};

}  // namespace vork
