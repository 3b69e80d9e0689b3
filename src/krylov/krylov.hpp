#pragma once
// The abstract Krylov solver: tolerances, iteration limit and the preconditioner it applies.
// (The solvers themselves come with the Krylov module; this is the part the flow schemes
// hold.)
#include <cstdint>
#include <optional>

#include "krylov/precon.hpp"

namespace vork {

class ksp_t {
 public:
  ksp_t() = default;
  ksp_t(const ksp_t&) = delete;
  ksp_t& operator=(const ksp_t&) = delete;
  virtual ~ksp_t() = default;

  /// Releases what the solver held, sizes it for n values and takes the settings.
  virtual void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
                    std::optional<double> rel_tol = std::nullopt,
                    std::optional<double> abs_tol = std::nullopt,
                    std::optional<bool> monitor = std::nullopt) = 0;
  /// Attaches `pc`.
  void set_pc(pc_t* p) { pc = p; }
  /// Releases the work storage and drops the reference to the preconditioner.
  virtual void free() = 0;

  pc_t* pc = nullptr;  // not owned
  double rel_tol = 0.0;
  double abs_tol = 0.0;
  int32_t max_iter = 0;
};

}  // namespace vork
