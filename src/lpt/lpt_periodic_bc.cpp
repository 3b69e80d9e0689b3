/*
 * Detects how a mesh repeats, either as a sector around the z axis or by up to three translations,
 * and moves particles that left it back inside. Setup tries the rotational case first and looks
 * for translations only if that fails, so at most one kind is active. Both setups end in
 * collective reductions or gathers, which leave identical limits on all ranks; wrapping then needs
 * no communication and only reads that state. Setup has to run on all ranks together before the
 * first wrap.
 */
#include "lpt/lpt_periodic_bc.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "comm/comm.hpp"
#include "device/device.hpp"
#include "lpt/lpt_vec3.hpp"
#include "math/vector.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "mesh/quad.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

namespace {

// Serves as the smallest usable vector length, distance between facet centres and sector angle;
// anything at or below it counts as zero.
constexpr double TOL = 1e-8;
// Bound on the absolute cosine between two unit vectors: directions less than about 0.0014 rad
// (0.08 degrees) apart share a slot.
constexpr double PARALLEL = 0.999999;
constexpr double HUGE_REAL = 1.7976931348623157e308;
constexpr int32_t SLOT_REALS = 9;  // dir, s_min, s_max, shift, s_len

}  // namespace

void lpt_get_facet_points(const mesh_t& msh, int32_t e, int32_t f,
                          std::array<std::array<double, 3>, 4>& pts) {
  // In 2D a facet has two corners, so entries 2 and 3 stay zero and must not enter an average.
  for (auto& p : pts) p = {0.0, 0.0, 0.0};
  const element_t& el = *msh.elements[static_cast<std::size_t>(e)].e;
  if (msh.gdim == 3) {
    for (int c = 0; c < 4; ++c) pts[c] = el.point(hex_t::face_nodes[f][c])->x;
  } else {
    for (int c = 0; c < 2; ++c) pts[c] = el.point(quad_t::face_nodes[f][c])->x;
  }
}

// The centre is the mean of the corners, divided by the number actually filled in. A 2D facet from
// (0, 0) to (0, 1) gives (0, 0.5); dividing by 4 would give (0, 0.25).
std::array<double, 3> lpt_get_periodic_center(const mesh_t& msh, int32_t i) {
  const tuple_i4_t& fe = msh.periodic.facet_el[static_cast<std::size_t>(i)];
  std::array<std::array<double, 3>, 4> pts;
  lpt_get_facet_points(msh, fe.x[1], fe.x[0], pts);
  const int nc = msh.gdim == 3 ? 4 : 2;
  std::array<double, 3> c{0.0, 0.0, 0.0};
  for (int d = 0; d < 3; ++d) {
    double s = 0.0;
    for (int k = 0; k < nc; ++k) s += pts[k][d];
    c[d] = s / nc;
  }
  return c;
}

void lpt_periodic_bc_sync_from_device(std::initializer_list<vector_t*> vectors) {
  // Null entries are skipped, so callers can pass optional vectors directly. The copies are
  // started one after another and a single device sync follows them all.
  for (vector_t* v : vectors)
    if (v != nullptr) v->copy_from(DEVICE_TO_HOST, false);
  device_sync_device();
}

void lpt_normalize(std::array<double, 3>& v) {
  const double len = lpt_norm3(v);
  // A vector of nearly zero length has no usable direction and is left as it is, which avoids a
  // division by zero.
  if (len > TOL)
    for (double& c : v) c = c / len;
}

// init depends on this: init_rotational may return without setting a member, and add_direction
// appends after n_dirs, so values of an earlier mesh would survive without it.
void lpt_periodic_bc_t::reset() {
  has_translational = false;
  has_rotational = false;
  n_dirs = 0;
  slots = lpt_translational_slots_t{};
  theta_min = theta_max = theta_len = 0.0;
  signed_angles = false;
}

void lpt_periodic_bc_t::set_translational(int32_t slot, const std::array<double, 3>& dir,
                                          double s_min, double s_max,
                                          const std::array<double, 3>& shift, double s_len) {
  // An index outside 0 to 2 is ignored. Writing a slot does not count it; n_dirs is raised by
  // add_direction.
  if (slot < 0 || slot > 2) return;
  slots.dir[slot] = dir;
  slots.s_min[slot] = s_min;
  slots.s_max[slot] = s_max;
  slots.shift[slot] = shift;
  slots.s_len[slot] = s_len;
}

std::array<double, 3> lpt_periodic_bc_t::get_dir(int32_t slot) const {
  if (slot < 0 || slot > 2) return {0.0, 0.0, 0.0};
  return slots.dir[slot];
}

// u must have unit length, or the dot product is not a cosine. The absolute value matters because
// the two facets of a pair give opposite directions: for facets at x = 0 and x = 2, the first
// yields u = (1, 0, 0) with range 0 to 2, the second u = (-1, 0, 0) with range -2 to 0. Their dot
// product is -1, so the second adds nothing.
void lpt_periodic_bc_t::add_direction(const std::array<double, 3>& u, double s_min, double s_max,
                                      const std::array<double, 3>& shift, double s_len) {
  // A slot keeps the values of the pair that created it.
  for (int32_t s = 0; s < n_dirs; ++s)
    if (std::fabs(lpt_dot3(get_dir(s), u)) > PARALLEL) return;
  if (n_dirs > 2) return;  // a fourth direction is dropped
  set_translational(n_dirs, u, s_min, s_max, shift, s_len);
  ++n_dirs;
}

void lpt_periodic_bc_t::init(const mesh_t& msh, const dofmap_t& dof, const coef_t& coef) {
  reset();
  init_rotational(msh, dof, coef);
  if (!has_rotational) init_translational(msh);
}

void lpt_periodic_bc_t::init_rotational(const mesh_t& msh, const dofmap_t& dof,
                                        const coef_t& coef) {
  if (!coef.cyclic || msh.gdim <= 1) return;
  // Extremes of the angle in [0, 2 pi) and, for a sector that contains the +x axis (whose
  // points there have angles near both 0 and 2 pi), in (-pi, pi]; the narrower range is the
  // sector. A rank without points contributes the neutral extremes.
  double lo[2] = {HUGE_REAL, HUGE_REAL};
  double hi[2] = {-HUGE_REAL, -HUGE_REAL};
  // A rank without elements skips the loop and does not read the dofmap.
  const int32_t np = msh.nelv > 0 ? dof.n_points : 0;
  for (int32_t p = 0; p < np; ++p) {
    const double t = lpt_theta(dof.x[p], dof.y[p]);
    const double ts = lpt_theta_signed(dof.x[p], dof.y[p]);
    lo[0] = std::min(lo[0], t);
    hi[0] = std::max(hi[0], t);
    lo[1] = std::min(lo[1], ts);
    hi[1] = std::max(hi[1], ts);
  }
  double glo[2], ghi[2];
  // Both angle conventions are reduced before one is chosen, so the choice rests on the whole
  // sector and comes out the same on all ranks.
  MPI_Allreduce(lo, glo, 2, MPI_DOUBLE, MPI_MIN, vork_comm);
  MPI_Allreduce(hi, ghi, 2, MPI_DOUBLE, MPI_MAX, vork_comm);
  // A sector from -30 to 30 degrees spans nearly 360 in the first convention but 60 in the second,
  // so signed angles win. One from 10 to 40 spans 30 in both, and the strict comparison keeps the
  // unsigned form.
  signed_angles = ghi[1] - glo[1] < ghi[0] - glo[0];
  const int k = signed_angles ? 1 : 0;
  theta_min = glo[k];
  theta_max = ghi[k];
  theta_len = theta_max - theta_min;
  // A range that is zero, or negative because no rank had points, leaves the rotational case off,
  // and init goes on to the translations.
  has_rotational = theta_len > TOL;
  if (!has_rotational) signed_angles = false;
}

void lpt_periodic_bc_t::init_translational(const mesh_t& msh) {
  const facet_zone_periodic_t& pz = msh.periodic;
  const int32_t n_local = pz.size;
  const auto P = static_cast<std::size_t>(pe_size);

  std::vector<int32_t> counts(P);
  MPI_Allgather(&n_local, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
  // max_count starts at 1 so that the blocks below are not empty even when no rank has a periodic
  // facet.
  int32_t total = 0, max_count = 1;
  for (int32_t c : counts) {
    total += c;
    max_count = std::max(max_count, c);
  }

  // (facet, global element id) and centre of every periodic facet, in per-rank blocks of the
  // largest count.
  const auto M = static_cast<std::size_t>(max_count);
  // MPI_Allgather needs equal block sizes, so shorter lists are padded with zeros. For counts 2,
  // 0, 1 the block holds 2 facets, and the loop that removes the padding keeps gathered entries 0,
  // 1 and 4.
  std::vector<int32_t> padded_meta(2 * M, 0);
  std::vector<double> padded_center(3 * M, 0.0);
  std::vector<std::array<double, 3>> own_center(static_cast<std::size_t>(n_local));
  for (int32_t i = 0; i < n_local; ++i) {
    const auto I = static_cast<std::size_t>(i);
    const tuple_i4_t& fe = pz.facet_el[I];
    padded_meta[2 * I] = fe.x[0];
    // facet_el holds a local element index, which means nothing on another rank. The global id is
    // sent instead, as the partner list names elements by it.
    padded_meta[2 * I + 1] = msh.elements[static_cast<std::size_t>(fe.x[1])].e->id();
    own_center[I] = lpt_get_periodic_center(msh, i);
    for (int d = 0; d < 3; ++d) padded_center[3 * I + d] = own_center[I][d];
  }
  std::vector<int32_t> gathered_meta(2 * M * P);
  std::vector<double> gathered_center(3 * M * P);
  MPI_Allgather(padded_meta.data(), 2 * max_count, MPI_INT, gathered_meta.data(), 2 * max_count,
                MPI_INT, vork_comm);
  MPI_Allgather(padded_center.data(), 3 * max_count, MPI_DOUBLE, gathered_center.data(),
                3 * max_count, MPI_DOUBLE, vork_comm);

  std::vector<int32_t> global_meta;
  std::vector<double> global_center;
  global_meta.reserve(2 * static_cast<std::size_t>(total));
  global_center.reserve(3 * static_cast<std::size_t>(total));
  for (std::size_t r = 0; r < P; ++r)
    for (std::size_t i = 0; i < static_cast<std::size_t>(counts[r]); ++i) {
      for (int k = 0; k < 2; ++k) global_meta.push_back(gathered_meta[(r * M + i) * 2 + k]);
      for (int k = 0; k < 3; ++k) global_center.push_back(gathered_center[(r * M + i) * 3 + k]);
    }

  for (int32_t i = 0; i < n_local; ++i) {
    const auto I = static_cast<std::size_t>(i);
    const std::array<double, 3>& c_own = own_center[I];
    const tuple_i4_t& partner = pz.p_facet_el[I];  // (facet, global element id)
    std::size_t b = 0;
    while (b < static_cast<std::size_t>(total) &&
           (global_meta[2 * b] != partner.x[0] || global_meta[2 * b + 1] != partner.x[1]))
      ++b;
    if (b == static_cast<std::size_t>(total)) continue;  // no rank lists the partner
    const std::array<double, 3> c_partner{global_center[3 * b], global_center[3 * b + 1],
                                          global_center[3 * b + 2]};
    const std::array<double, 3> offset{c_partner[0] - c_own[0], c_partner[1] - c_own[1],
                                       c_partner[2] - c_own[2]};
    const double len = lpt_norm3(offset);
    // Coinciding centres define no direction, and dividing by this length would spoil u.
    if (len <= TOL) continue;
    const std::array<double, 3> u{offset[0] / len, offset[1] / len, offset[2] / len};
    // Projecting both centres on u gives the two limits of the domain along that direction, so
    // s_max - s_min equals len up to rounding.
    const double a_own = lpt_dot3(u, c_own), a_partner = lpt_dot3(u, c_partner);
    add_direction(u, std::min(a_own, a_partner), std::max(a_own, a_partner), offset, len);
  }

  // Slots found from a rank's own facets alone would leave a rank without periodic facets
  // unable to wrap (and its particles lost): every rank merges the slots of all ranks in rank
  // order by the same rule, so all hold the same ones.
  std::vector<double> mine(3 * SLOT_REALS, 0.0);
  for (int32_t s = 0; s < n_dirs; ++s) {
    double* o = mine.data() + s * SLOT_REALS;
    for (int d = 0; d < 3; ++d) o[d] = slots.dir[s][d];
    o[3] = slots.s_min[s];
    o[4] = slots.s_max[s];
    for (int d = 0; d < 3; ++d) o[5 + d] = slots.shift[s][d];
    o[8] = slots.s_len[s];  // above 1e-8 in a slot in use, 0 in an unused one
  }
  std::vector<double> all(3 * SLOT_REALS * P);
  MPI_Allgather(mine.data(), 3 * SLOT_REALS, MPI_DOUBLE, all.data(), 3 * SLOT_REALS, MPI_DOUBLE,
                vork_comm);
  // The local slots are cleared because this rank's own entries come back in the gathered data.
  // Index k is 3 * rank + slot, so the lowest rank that found a direction sets its sign, limits
  // and shift on all ranks.
  n_dirs = 0;
  slots = lpt_translational_slots_t{};
  for (std::size_t k = 0; k < 3 * P; ++k) {
    const double* o = all.data() + k * SLOT_REALS;
    if (!(o[8] > 0.0)) continue;
    add_direction({o[0], o[1], o[2]}, o[3], o[4], {o[5], o[6], o[7]}, o[8]);
  }
  has_translational = n_dirs > 0;
}

void lpt_periodic_bc_t::wrap(vector_t& x, vector_t& y, vector_t& z, int32_t n, vector_t* u,
                             vector_t* v, vector_t* /*w*/, vector_t* dx_lag1, vector_t* dy_lag1,
                             vector_t* /*dz_lag1*/, vector_t* dx_lag2, vector_t* dy_lag2,
                             vector_t* /*dz_lag2*/, vector_t* ax_lag1, vector_t* ay_lag1,
                             vector_t* /*az_lag1*/, vector_t* ax_lag2, vector_t* ay_lag2,
                             vector_t* /*az_lag2*/) const {
  // The unnamed arguments are the z components: a rotation about the z axis does not change them,
  // and a translation changes no velocity or lag at all, so that branch passes positions only.
  if (n == 0 || (!has_translational && !has_rotational)) return;
  if (has_rotational) {
    // Absent vectors, such as the acceleration lags of tracers, are handed on as null pointers in
    // the pairs. The x and y components stay side by side because a rotation mixes the two.
    auto ptr = [](vector_t* a) { return a != nullptr ? a->x() : nullptr; };
    const lpt_rotated_pairs_t pairs{ptr(u),       ptr(v),       ptr(dx_lag1), ptr(dy_lag1),
                                    ptr(dx_lag2), ptr(dy_lag2), ptr(ax_lag1), ptr(ay_lag1),
                                    ptr(ax_lag2), ptr(ay_lag2)};
    lpt_periodic_bc_wrap_rotational_cpu(x.x(), y.x(), n, theta_min, theta_max, theta_len,
                                        signed_angles, pairs);
  } else {
    lpt_periodic_bc_wrap_translational_cpu(x.x(), y.x(), z.x(), n, has_translational, n_dirs,
                                           slots);
  }
}

}  // namespace vork
