#pragma once
// The abstract preconditioner and the identity. A Krylov solver holds a reference to a
// preconditioner and applies it through solve(z, r, n); the owner of a solve calls update when
// the operator's coefficients change.
#include <cstdint>

namespace vork {

class pc_t {
 public:
  virtual ~pc_t() = default;
  /// Recomputes what the preconditioner derives from the operator data it references.
  virtual void update() = 0;
  /// z = M^-1 r over n values; r is left unchanged (the solvers read it again).
  virtual void solve(double* z, const double* r, int32_t n) = 0;
};

class ident_t final : public pc_t {
 public:
  void update() override {}
  /// z = r; nothing for n <= 0.
  void solve(double* z, const double* r, int32_t n) override;
};

}  // namespace vork
