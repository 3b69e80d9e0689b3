#pragma once
// Migration of the particles of a tracker between ranks. Strategy "owner" (1): every call
// locates all particles and moves each to the rank whose element contains it; afterwards the
// interpolation evaluates all particles locally. Strategy "none" (2): rank 0's seeds are
// spread once in equal shares and never change rank afterwards. Carried arrays, in order:
// ids, x, y, z, the six position lags, and with inertia u, v, w, ax, ay, az, d, rho and the
// six acceleration lags.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vork {

class glb_intrp_comm_t;
class global_interpolation_t;
class lpt_periodic_bc_t;
class particles_t;
class vector_t;

inline constexpr int32_t LPT_MIGRATE_OWNER = 1;
inline constexpr int32_t LPT_MIGRATE_NONE = 2;

/// counts[r] = n_total div P (+1 for r < n_total mod P) of rank 0's n, offsets their running
/// sum, n_local this rank's share. Collective (one broadcast).
void build_even_particle_distribution(int32_t n, std::vector<int32_t>& counts,
                                      std::vector<int32_t>& offsets, int32_t& n_local);

/// Called on every rank together with this rank's particles (positions in the set, ascending,
/// maybe none) that the last search did not find, before they leave the set.
using lpt_lost_fn = std::function<void(const std::vector<int32_t>& lost)>;

/// The own points of the last search that are not found in the mesh: without an owner, with
/// reference coordinates outside their element by more than the search's tolerance
/// (rst_inside_element, the global search's own test), or listed in points_missed. Ascending.
std::vector<int32_t> lpt_points_not_found(const global_interpolation_t& interp);

/// Removes the particles at the given positions (ascending) from every array of the set that
/// holds one entry per particle, keeping the order of the others.
void lpt_remove_particles(particles_t& p, const std::vector<int32_t>& lost);

/// Removes the entries at the given positions (ascending, within v) from v, keeping the order
/// of the others.
template <class T>
void lpt_erase_positions(std::vector<T>& v, const std::vector<int32_t>& positions) {
  std::size_t out = 0, k = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (k < positions.size() && static_cast<std::size_t>(positions[k]) == i) {
      ++k;
      continue;
    }
    v[out++] = v[i];
  }
  v.resize(out);
}

class lpt_migrate_t {
 public:
  int32_t strategy = LPT_MIGRATE_OWNER;

  void init(std::optional<int32_t> strategy_in = std::nullopt);
  void free() { strategy = LPT_MIGRATE_OWNER; }
  /// The even spread under strategy none; nothing otherwise. Collective.
  void initialize_particle_distribution(bool inertia, particles_t& p);
  /// Wraps and locates the particles; the particles not found in the mesh leave the set (on
  /// the rank that holds them, after on_lost has seen them, and the rest is located again);
  /// then (owner) moves the particles, and n_global over all ranks. Returns the number of
  /// particles removed over all ranks. Collective over vork_comm; a rank with nothing to move
  /// makes no exchange.
  int32_t migrate_particles(global_interpolation_t& interp, const lpt_periodic_bc_t& periodic,
                            bool inertia, particles_t& p, const lpt_lost_fn& on_lost = {});
  /// Spreads rank 0's particles evenly (n_global untouched). Collective.
  void distribute_particles_evenly(bool inertia, particles_t& p);
  /// Scatters rank 0's ids / values by counts and offsets into n_local entries.
  void distribute_particle_ids(const std::vector<int32_t>& ids, const std::vector<int32_t>& counts,
                               const std::vector<int32_t>& offsets, int32_t n_local,
                               std::vector<int32_t>& ids_local);
  void distribute_particle_scalar(vector_t& values, const std::vector<int32_t>& counts,
                                  const std::vector<int32_t>& offsets, int32_t n_local,
                                  vector_t& out);
  /// One array through the redistribution exchange; nothing when both counts are 0.
  void migrate_particle_ids(glb_intrp_comm_t& comm, const std::vector<int32_t>& ids,
                            int32_t n_send, int32_t n_recv, std::vector<int32_t>& ids_out);
  void migrate_particle_scalar(glb_intrp_comm_t& comm, vector_t& values, int32_t n_send,
                               int32_t n_recv, vector_t& out);
  /// Switches interp to local evaluation of its n local points, in their search order.
  void localize_global_interpolation(global_interpolation_t& interp, int32_t n);
};

/// The carried real arrays of p in exchange order: 9 always, 14 more with inertia.
std::vector<vector_t*> lpt_carried_arrays(particles_t& p, bool inertia);

}  // namespace vork
