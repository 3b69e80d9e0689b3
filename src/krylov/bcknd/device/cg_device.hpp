#pragma once
// Preconditioned conjugate gradient of the accelerator backend for one field. Every vector
// operation of the iteration runs on device memory; the solution takes each new direction in
// the iteration that forms it (no batching), and every iteration forms three global weighted
// inner products of its own. The coupled solve is the base's: three independent solves.
// Without a device backend init stops at the first mapping of a non-empty array and a solve
// at the look-up of f's device copy or at its first device operation; free always completes.
#include <cstdint>
#include <optional>

#include "common/aligned.hpp"
#include "krylov/krylov.hpp"

namespace vork {

class cg_device_t : public ksp_t {
 public:
  cg_device_t() = default;
  ~cg_device_t() override { cg_device_t::free(); }

  /// free, then w, r, p, z of n values mapped (z, p, r, w in this order), pc when given,
  /// krylov_init without a preconditioner, the event.
  void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
            std::optional<double> rel_tol = std::nullopt,
            std::optional<double> abs_tol = std::nullopt,
            std::optional<bool> monitor = std::nullopt) override;
  /// Solves from x = 0 on the device copies; iter is the converging iteration, else the
  /// limit plus one; the verdict is is_converged. f's device copy is looked up first.
  ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                      const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                      std::optional<int32_t> niter = std::nullopt) override;
  /// Unmaps and releases the four vectors, drops pc, destroys the event.
  void free() override;

  aligned_vector<double> w;  // A p after gather-scatter and boundary conditions
  aligned_vector<double> r;  // residual
  aligned_vector<double> p;  // search direction
  aligned_vector<double> z;  // preconditioned residual
  void* w_d = nullptr;
  void* r_d = nullptr;
  void* p_d = nullptr;
  void* z_d = nullptr;
  void* gs_event = nullptr;
};

}  // namespace vork
