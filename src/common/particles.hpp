#pragma once
// The Lagrangian particles one rank holds: positions, velocities, identifiers, optional
// diameters and densities, and the right-hand-side histories of the Adams-Bashforth advance.
// Every per-particle quantity is one vector_t of the local count n; entry i of every vector
// belongs to the same particle, and the order of the particles carries no meaning.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "math/vector.hpp"

namespace vork {

class particles_t {
 public:
  vector_t x, y, z;  // positions
  vector_t u, v, w;  // velocities
  /// Identifiers, 1 .. n when the set is built; they travel with their particles.
  std::vector<int32_t> ids;
  vector_t dx_lag1, dy_lag1, dz_lag1;  // position right-hand side of one advance ago
  vector_t dx_lag2, dy_lag2, dz_lag2;  // ... of two advances ago
  int32_t time_order = 0;              // Adams-Bashforth order limit
  int32_t nlag = 0;                    // time_order - 1
  int32_t n = 0;                       // particles on this rank
  int32_t n_global = 0;                // particles over all ranks (kept by the migration)
  bool has_properties = false;         // diameters and densities were given
  vector_t ax, ay, az;                 // current accelerations
  vector_t d;                          // diameters
  vector_t rho;                        // densities
  vector_t ax_lag1, ay_lag1, az_lag1;  // accelerations of one advance ago
  vector_t ax_lag2, ay_lag2, az_lag2;  // ... of two advances ago

  particles_t() = default;
  particles_t(const particles_t&) = delete;
  particles_t& operator=(const particles_t&) = delete;
  ~particles_t() { free(); }

  /// Copies every vector between host and device in `direction` (the device layer's codes);
  /// nothing in this build. ids stay on the host.
  void sync(int32_t direction);
  /// Releases the 23 vectors and ids; n and n_global become 0, time_order, nlag and
  /// has_properties stay. Safe on a set never built.
  void free();
  /// Builds the set from the positions: velocities from u, v, w when all three are given
  /// (zero otherwise), diameters and densities from d and rho (both or neither), ids 1 .. n,
  /// accelerations and histories zero. Stops when the three positions differ in length or
  /// only one of d and rho is given.
  void init(std::span<const double> x, std::span<const double> y, std::span<const double> z,
            int32_t time_order, std::optional<std::span<const double>> u = std::nullopt,
            std::optional<std::span<const double>> v = std::nullopt,
            std::optional<std::span<const double>> w = std::nullopt,
            std::optional<std::span<const double>> d = std::nullopt,
            std::optional<std::span<const double>> rho = std::nullopt);
};

}  // namespace vork
