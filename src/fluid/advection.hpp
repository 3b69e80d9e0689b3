#pragma once
// The nonlinear advection term of the momentum equation and of every transported scalar, an
// exchangeable object made by advection_factory (advection_fctry). Contributions are
// element-local, unassembled values: the caller sums them at shared points itself. No term
// communicates.
//
// Velocities (vx, vy, vz), a scalar s, mesh velocities (wx, wy, wz) and right-hand sides
// (fx, fy, fz, fs) are fields on the solution space Xh of coef, n the rank's point count.
// dt is accepted by every variant and read by none. The plain and dealiased terms subtract
// the mass-weighted convective term from a right-hand side that already holds other terms;
// compute_ale adds the mass-weighted divergence of (component x mesh velocity); the OIFS
// term overwrites its output. Each concrete term has its own init (not reached through the
// base); a term keeps pointers to caller data and never frees them.
#include <cstdint>
#include <optional>

namespace vork {

class coef_t;
class field_t;
class space_t;

class advection_t {
 public:
  advection_t() = default;
  advection_t(const advection_t&) = delete;
  advection_t& operator=(const advection_t&) = delete;
  virtual ~advection_t() = default;

  /// The convective term of the velocity applied to (fx, fy, fz).
  virtual void compute(const field_t& vx, const field_t& vy, const field_t& vz, field_t& fx,
                       field_t& fy, field_t& fz, const space_t& Xh, const coef_t& coef,
                       int32_t n, std::optional<double> dt = std::nullopt) = 0;
  /// The convective term of s by the velocity applied to fs.
  virtual void compute_scalar(const field_t& vx, const field_t& vy, const field_t& vz,
                              const field_t& s, field_t& fs, const space_t& Xh,
                              const coef_t& coef, int32_t n,
                              std::optional<double> dt = std::nullopt) = 0;
  /// The moving-mesh correction with the mesh velocity (wx, wy, wz) applied to (fx, fy, fz).
  virtual void compute_ale(const field_t& vx, const field_t& vy, const field_t& vz,
                           const field_t& wx, const field_t& wy, const field_t& wz,
                           field_t& fx, field_t& fy, field_t& fz, const space_t& Xh,
                           const coef_t& coef, int32_t n,
                           std::optional<double> dt = std::nullopt) = 0;
  /// Called after the solution coef recomputed its metrics (moving true with a moving mesh).
  virtual void recompute_metrics(const coef_t& coef, bool moving) = 0;
  /// Releases what the term holds; safe when it holds nothing.
  virtual void free() = 0;
};

}  // namespace vork
