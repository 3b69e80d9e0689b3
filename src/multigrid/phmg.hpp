#pragma once
// The polynomial multigrid preconditioner as far as the preconditioner factory needs it: an
// object with its default state and its release. Its set-up, cycle and hierarchy belong to
// the multigrid module that replaces this file.
#include <cstdint>

#include "krylov/precon.hpp"

namespace vork {

class phmg_t : public pc_t {
 public:
  phmg_t() = default;
  ~phmg_t() override { phmg_t::free(); }

  /// Nothing to refresh without a hierarchy.
  void update() override {}
  /// z = r: an object without a hierarchy passes the residual through.
  void solve(double* z, const double* r, int32_t n) override;
  /// Releases the hierarchy; nothing to release here.
  virtual void free() {}
};

}  // namespace vork
