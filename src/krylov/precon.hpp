#pragma once
// The abstract preconditioner and the two identities. A Krylov solver holds a reference to a
// preconditioner and applies it through solve(z, r, n) once or more per iteration; the owner
// of a solve calls update when the operator's coefficients change.
//
// ident_t copies its input; every solver owns one and uses it until a real preconditioner is
// attached. device_ident_t is its accelerator twin: it copies device memory, so without a
// device backend its solve stops at the first device-address lookup.
#include <cstdint>

namespace vork {

class pc_t {
 public:
  virtual ~pc_t() = default;
  /// Recomputes what the preconditioner derives from the operator data it references.
  virtual void update() = 0;
  /// True when z is not one fixed linear function of r: an inner Krylov solve depends on r
  /// through its step lengths. Of the solvers only gmres takes such a preconditioner.
  virtual bool varies() const { return false; }
  /// False when the fixed operator is not symmetric in the solvers' inner product, which the
  /// conjugate gradients need; gmres and bicgstab do not.
  virtual bool symmetric() const { return true; }
  /// z = M^-1 r over n values; r is left unchanged (the solvers read it again).
  virtual void solve(double* z, const double* r, int32_t n) = 0;
};

class ident_t final : public pc_t {
 public:
  void update() override {}
  /// z = r; nothing for n <= 0.
  void solve(double* z, const double* r, int32_t n) override;
};

class device_ident_t final : public pc_t {
 public:
  void update() override {}
  /// Copies n values from the device copy of r to the device copy of z; the host arrays are
  /// not touched. Stops with "Array not associated with device" when z or r has no device
  /// copy.
  void solve(double* z, const double* r, int32_t n) override;
};

}  // namespace vork
