/*
 * Keeps a tracker's particles on suitable ranks: it either spreads rank 0's seeds once or, on each
 * call, wraps, locates and redistributes the set. The search answer held by the interpolation
 * object drives that call: it first decides which particles leave the set, then supplies the
 * pattern by which ids and real arrays travel. Arrays go one at a time into scratch vectors and
 * are copied back after the last exchange, so entry i of each array still belongs to the same
 * particle. The steps are collective, so ranks without particles have to take part too.
 */
#include "lpt/lpt_migrate.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "comm/comm.hpp"
#include "common/particles.hpp"
#include "device/device.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "global_interpolation/global_interpolation_comm.hpp"
#include "lpt/lpt_periodic_bc.hpp"
#include "math/vector.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

namespace {

// Both counts must equal the list lengths in lpt_carried_arrays: scratch vector k receives carried
// array k, and the loops run over the carried list.
constexpr int32_t n_always = 9;    // x, y, z and the six position lags
constexpr int32_t n_inertia = 14;  // u, v, w, ax, ay, az, d, rho and the six acceleration lags

void sum_n_global(particles_t& p) {
  int32_t n = p.n;
  MPI_Allreduce(&n, &p.n_global, 1, MPI_INT32_T, MPI_SUM, vork_comm);
}

// Scratch vectors of length n, one per carried real array: the first n_always indices, then
// (with inertia) n_inertia more.
std::vector<vector_t*> request_scratch(int32_t n, bool inertia, std::vector<int32_t>& idx_always,
                                       std::vector<int32_t>& idx_inertia) {
  // The registry hands out an index with each vector. The caller keeps the two index lists, since
  // relinquish_scratch needs them to give the vectors back.
  std::vector<vector_t*> out;
  idx_always.assign(n_always, -1);
  idx_inertia.assign(inertia ? n_inertia : 0, -1);
  for (int32_t& k : idx_always) out.push_back(&vork_scratch_registry.request_vector(k, n, true));
  for (int32_t& k : idx_inertia) out.push_back(&vork_scratch_registry.request_vector(k, n, true));
  return out;
}

void relinquish_scratch(const std::vector<int32_t>& idx_always,
                        const std::vector<int32_t>& idx_inertia) {
  vork_scratch_registry.relinquish_multiple(idx_always);
  if (!idx_inertia.empty()) vork_scratch_registry.relinquish_multiple(idx_inertia);
}

}  // namespace

// The position in this list is the only link between an array and its scratch vector, so both must
// be requested with the same inertia flag. A new per-particle array has to be added here and in
// the matching count, or it would stay behind when particles move.
std::vector<vector_t*> lpt_carried_arrays(particles_t& p, bool inertia) {
  std::vector<vector_t*> a = {&p.x,       &p.y,       &p.z,       &p.dx_lag1, &p.dy_lag1,
                              &p.dz_lag1, &p.dx_lag2, &p.dy_lag2, &p.dz_lag2};
  if (inertia) {
    for (vector_t* v : {&p.u, &p.v, &p.w, &p.ax, &p.ay, &p.az, &p.d, &p.rho, &p.ax_lag1,
                        &p.ay_lag1, &p.az_lag1, &p.ax_lag2, &p.ay_lag2, &p.az_lag2})
      a.push_back(v);
  }
  return a;
}

std::vector<int32_t> lpt_points_not_found(const global_interpolation_t& interp) {
  const auto n = static_cast<std::size_t>(interp.n_points);
  // One flag per point merges the three tests, so a point that fails several of them, or is listed
  // twice in points_missed, is still reported once. Scanning the flags in index order gives the
  // ascending list that lpt_erase_positions relies on.
  std::vector<uint8_t> out(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = interp.pe_owner[i] < 0 || interp.el_owner[i] < 0 ||
             !rst_inside_element(&interp.rst[3 * i], interp.tolerance);
  }
  for (const int32_t i : interp.points_missed)
    if (i >= 0 && static_cast<std::size_t>(i) < n) out[static_cast<std::size_t>(i)] = 1;
  std::vector<int32_t> lost;
  for (std::size_t i = 0; i < n; ++i)
    if (out[i] != 0) lost.push_back(static_cast<int32_t>(i));
  return lost;
}

// Works on this rank alone and makes no MPI call, so a rank with nothing lost can return early
// while others remove particles.
void lpt_remove_particles(particles_t& p, const std::vector<int32_t>& lost) {
  if (lost.empty()) return;
  const int32_t n = p.n;
  // Every vector of one entry per particle; tracers keep accelerations and properties of an
  // earlier length, which nothing reads.
  std::vector<double> kept;
  // The full list is taken whatever the inertia setting, and the size test then picks the arrays
  // to compact. The test needs the old count, so p.n changes only after the loop.
  for (vector_t* v : lpt_carried_arrays(p, true)) {
    if (v->size() != n) continue;
    v->copy_from(DEVICE_TO_HOST, true);
    kept.assign(v->x(), v->x() + n);
    lpt_erase_positions(kept, lost);
    *v = std::span<const double>(kept.data(), kept.size());
    v->copy_from(HOST_TO_DEVICE, true);
  }
  lpt_erase_positions(p.ids, lost);
  p.n = static_cast<int32_t>(p.ids.size());
}

void build_even_particle_distribution(int32_t n, std::vector<int32_t>& counts,
                                      std::vector<int32_t>& offsets, int32_t& n_local) {
  // Only rank 0's n counts; the broadcast overwrites the value passed on the other ranks.
  int32_t n_total = n;
  MPI_Bcast(&n_total, 1, MPI_INT32_T, 0, vork_comm);
  counts.assign(static_cast<std::size_t>(pe_size), 0);
  offsets.assign(static_cast<std::size_t>(pe_size), 0);
  for (int32_t r = 0; r < pe_size; ++r) {
    // The remainder goes to the lowest ranks, one particle each. With 10 particles on 4 ranks, 10
    // / 4 = 2 and 10 % 4 = 2, so the counts are 3, 3, 2, 2 and the offsets 0, 3, 6, 8.
    counts[r] = n_total / pe_size + (r < n_total % pe_size ? 1 : 0);
    if (r > 0) offsets[r] = offsets[r - 1] + counts[r - 1];
  }
  n_local = counts[static_cast<std::size_t>(pe_rank)];
}

void lpt_migrate_t::init(std::optional<int32_t> strategy_in) {
  // Resetting first means that a call without an argument selects the owner strategy even if an
  // earlier init chose another one.
  strategy = LPT_MIGRATE_OWNER;
  if (strategy_in) strategy = *strategy_in;
}

void lpt_migrate_t::initialize_particle_distribution(bool inertia, particles_t& p) {
  if (strategy == LPT_MIGRATE_NONE) distribute_particles_evenly(inertia, p);
}

int32_t lpt_migrate_t::migrate_particles(global_interpolation_t& interp,
                                         const lpt_periodic_bc_t& periodic, bool inertia,
                                         particles_t& p, const lpt_lost_fn& on_lost) {
  // Wrapping comes before the search, because a particle that has crossed a periodic boundary
  // would otherwise be looked up outside the mesh and counted as lost. Only the inertia call
  // passes the acceleration lags, which tracers do not carry.
  if (inertia) {
    periodic.wrap(p.x, p.y, p.z, p.n, &p.u, &p.v, &p.w, &p.dx_lag1, &p.dy_lag1, &p.dz_lag1,
                  &p.dx_lag2, &p.dy_lag2, &p.dz_lag2, &p.ax_lag1, &p.ay_lag1, &p.az_lag1,
                  &p.ax_lag2, &p.ay_lag2, &p.az_lag2);
  } else {
    periodic.wrap(p.x, p.y, p.z, p.n, &p.u, &p.v, &p.w, &p.dx_lag1, &p.dy_lag1, &p.dz_lag1,
                  &p.dx_lag2, &p.dy_lag2, &p.dz_lag2);
  }
  interp.find_coords1d(p.x.x(), p.y.x(), p.z.x(), p.n);
  // A particle outside the mesh is never advanced with the zero or extrapolated values its
  // search answer would give: it leaves the set, and the others are located again (their
  // answers do not depend on the points removed). All ranks agree before searching again.
  int32_t removed = 0;
  // Each further pass follows the removal of at least one particle somewhere, so the loop ends.
  // The exit test uses the global sum, which keeps all ranks in the same number of searches; a
  // rank that lost nothing still calls on_lost with an empty list and searches again.
  for (;;) {
    const std::vector<int32_t> lost = lpt_points_not_found(interp);
    int32_t n_lost = static_cast<int32_t>(lost.size());
    MPI_Allreduce(MPI_IN_PLACE, &n_lost, 1, MPI_INT32_T, MPI_SUM, vork_comm);
    if (n_lost == 0) break;
    removed += n_lost;
    if (on_lost) on_lost(lost);
    lpt_remove_particles(p, lost);
    interp.find_coords1d(p.x.x(), p.y.x(), p.z.x(), p.n);
  }
  // Without migration the particles stay where they are and the interpolation is not switched to
  // local evaluation. The global count is still renewed, as particles may have just been removed.
  if (strategy == LPT_MIGRATE_NONE) {
    sum_n_global(p);
    return removed;
  }
  // Read after the removal loop, so both counts describe the last search: n_old particles held
  // now, n_new owned afterwards.
  const int32_t n_old = p.n;
  const int32_t n_new = interp.n_points_local;
  // Per rank, and exact: "remote" is symmetric between every pair of ranks, so a rank that
  // skips the exchange is one no other rank exchanges with.
  bool remote = false;
  for (int32_t r = 0; r < interp.pe_size && !remote; ++r) {
    if (r == interp.pe_rank) continue;
    remote = interp.n_points_pe[r] > 0 || interp.n_points_pe_local[r] > 0;
  }
  // Equal counts alone do not prove that nothing moves: a rank may send two particles and receive
  // two others. Hence the separate test for remote traffic.
  if (n_old == n_new && !remote) {
    localize_global_interpolation(interp, p.n);
    sum_n_global(p);
    return removed;
  }
  std::vector<int32_t> ids_local(static_cast<std::size_t>(n_new), 0);
  std::vector<int32_t> idx_always, idx_inertia;
  const std::vector<vector_t*> scratch = request_scratch(n_new, inertia, idx_always, idx_inertia);
  const std::vector<vector_t*> carried = lpt_carried_arrays(p, inertia);
  // One communication pattern serves the ids and all real arrays, so they are permuted alike. It
  // is freed after the last of them.
  glb_intrp_comm_t comm;
  interp.init_redist_comm(comm);
  migrate_particle_ids(comm, p.ids, n_old, n_new, ids_local);
  for (std::size_t k = 0; k < carried.size(); ++k)
    migrate_particle_scalar(comm, *carried[k], n_old, n_new, *scratch[k]);
  comm.free();
  p.n = n_new;
  // The copy back waits until all arrays have been exchanged, and the scratch vectors are returned
  // only after it, since they hold the sole received values until then.
  for (std::size_t k = 0; k < carried.size(); ++k) *carried[k] = *scratch[k];
  p.ids = std::move(ids_local);
  relinquish_scratch(idx_always, idx_inertia);
  localize_global_interpolation(interp, p.n);
  sum_n_global(p);
  return removed;
}

void lpt_migrate_t::migrate_particle_scalar(glb_intrp_comm_t& comm, vector_t& values,
                                            int32_t n_send, int32_t n_recv, vector_t& out) {
  if (n_send == 0 && n_recv == 0) return;
  // The buffers have at least one entry, so data() points to real storage even on a rank that only
  // sends or only receives.
  std::vector<double> sendbuf(static_cast<std::size_t>(std::max(n_send, 1)), 0.0);
  std::vector<double> recvbuf(static_cast<std::size_t>(std::max(n_recv, 1)), 0.0);
  // The exchange reads host memory, so the current device values are fetched first.
  values.copy_from(DEVICE_TO_HOST, true);
  sendbuf.assign(values.x(), values.x() + values.size());
  if (sendbuf.empty()) sendbuf.assign(1, 0.0);
  comm.sendrecv(sendbuf.data(), recvbuf.data(), n_send, n_recv);
  out.copy_from(HOST_TO_DEVICE, true);
  if (n_recv > 0) out = std::span<const double>(recvbuf.data(), static_cast<std::size_t>(n_recv));
}

void lpt_migrate_t::migrate_particle_ids(glb_intrp_comm_t& comm, const std::vector<int32_t>& ids,
                                         int32_t n_send, int32_t n_recv,
                                         std::vector<int32_t>& ids_out) {
  if (n_send == 0 && n_recv == 0) return;
  std::vector<double> sendbuf(static_cast<std::size_t>(std::max(n_send, 1)), 0.0);
  std::vector<double> recvbuf(static_cast<std::size_t>(std::max(n_recv, 1)), 0.0);
  // Ids travel as doubles through the same exchange as the real arrays. A double represents each
  // int32_t exactly, and lround turns the received value back into the integer.
  for (std::size_t i = 0; i < ids.size() && i < sendbuf.size(); ++i)
    sendbuf[i] = static_cast<double>(ids[i]);
  comm.sendrecv(sendbuf.data(), recvbuf.data(), n_send, n_recv);
  if (n_recv > 0) {
    ids_out.resize(static_cast<std::size_t>(n_recv));
    for (int32_t i = 0; i < n_recv; ++i)
      ids_out[i] = static_cast<int32_t>(std::lround(recvbuf[i]));
  }
}

void lpt_migrate_t::localize_global_interpolation(global_interpolation_t& interp, int32_t n) {
  // After the exchange the points held here are the points to evaluate, so both counts become n.
  // The weights are rebuilt from rst_local, the reference coordinates of the points this rank
  // owns, and not from rst, which belongs to the points it searched for.
  interp.n_points = n;
  interp.n_points_local = n;
  interp.temp_local.init(n);
  interp.local_interp.init_1array(interp.Xh, interp.rst_local.data(), n);
  interp.all_points_local = true;
}

// The shares come from rank 0 alone: particles held by other ranks are overwritten by what they
// receive. p.n is replaced after the scatters, and the sum in n_global is left to a later
// migrate_particles call.
void lpt_migrate_t::distribute_particles_evenly(bool inertia, particles_t& p) {
  std::vector<int32_t> counts, offsets;
  int32_t n_local = 0;
  build_even_particle_distribution(p.n, counts, offsets, n_local);
  std::vector<int32_t> ids_local(static_cast<std::size_t>(n_local), 0);
  std::vector<int32_t> idx_always, idx_inertia;
  const std::vector<vector_t*> scratch =
      request_scratch(n_local, inertia, idx_always, idx_inertia);
  distribute_particle_ids(p.ids, counts, offsets, n_local, ids_local);
  const std::vector<vector_t*> carried = lpt_carried_arrays(p, inertia);
  for (std::size_t k = 0; k < carried.size(); ++k)
    distribute_particle_scalar(*carried[k], counts, offsets, n_local, *scratch[k]);
  p.n = n_local;
  for (std::size_t k = 0; k < carried.size(); ++k) *carried[k] = *scratch[k];
  p.ids = std::move(ids_local);
  relinquish_scratch(idx_always, idx_inertia);
}

void lpt_migrate_t::distribute_particle_ids(const std::vector<int32_t>& ids,
                                            const std::vector<int32_t>& counts,
                                            const std::vector<int32_t>& offsets, int32_t n_local,
                                            std::vector<int32_t>& ids_local) {
  // MPI_Scatterv takes int arrays for counts and offsets, hence the copies. Both are given in
  // entries, not bytes, and are read on rank 0 only.
  std::vector<int> counts_i(counts.begin(), counts.end());
  std::vector<int> offsets_i(offsets.begin(), offsets.end());
  ids_local.resize(static_cast<std::size_t>(n_local));
  MPI_Scatterv(ids.data(), counts_i.data(), offsets_i.data(), MPI_INT32_T, ids_local.data(),
               n_local, MPI_INT32_T, 0, vork_comm);
}

void lpt_migrate_t::distribute_particle_scalar(vector_t& values, const std::vector<int32_t>& counts,
                                               const std::vector<int32_t>& offsets,
                                               int32_t n_local, vector_t& out) {
  std::vector<int> counts_r(counts.begin(), counts.end());
  std::vector<int> offsets_r(offsets.begin(), offsets.end());
  // MPI works on the host copies here: values are brought to the host before the scatter, and the
  // received share is pushed to the device after it. out must already hold n_local entries.
  values.copy_from(DEVICE_TO_HOST, true);
  MPI_Scatterv(values.x(), counts_r.data(), offsets_r.data(), MPI_DOUBLE, out.x(), n_local,
               MPI_DOUBLE, 0, vork_comm);
  out.copy_from(HOST_TO_DEVICE, true);
}

}  // namespace vork
