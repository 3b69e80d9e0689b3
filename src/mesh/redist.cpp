#include "mesh/redist.hpp"

#include <mpi.h>

#include <algorithm>
#include <string>

#include "adt/htable.hpp"
#include "adt/stack.hpp"
#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "common/utils_error.hpp"
#include "io/format/vmsh.hpp"
#include "mesh/mesh.hpp"

namespace vork {

namespace {

redist_counts_t counts;

// Zone record kinds of the vmsh format.
constexpr int32_t ZONE_PERIODIC = 5;
constexpr int32_t ZONE_LABELED = 7;

// Failures some ranks meet while rebuilding; agreed on before the next collective so that no
// rank is left waiting in it. A larger code wins where ranks disagree.
enum failure_t : int32_t { OK = 0, DUPLICATE_ID = 1, MISSING_ELEMENT = 2, MISSING_PERIODIC = 3 };

const char* failure_text(int32_t code) {
  switch (code) {
    case DUPLICATE_ID: return "Global element id already defined";
    case MISSING_ELEMENT: return "Missing element after redistribution";
    default: return "Missing periodic element after redistribution";
  }
}

// Stops every rank when any rank failed: each with its own failure, the others with the one
// of the largest code. `others` are further values reduced with MPI_MAX in the same call.
void agree_failure(int32_t mine, int32_t* others, int n_others) {
  int32_t buf[3] = {mine, 0, 0};
  for (int i = 0; i < n_others; ++i) buf[1 + i] = others[i];
  MPI_Allreduce(MPI_IN_PLACE, buf, 1 + n_others, MPI_INT, MPI_MAX, vork_comm);
  ++counts.allreduces;
  for (int i = 0; i < n_others; ++i) others[i] = buf[1 + i];
  if (buf[0] != OK) vork_error(failure_text(mine != OK ? mine : buf[0]));
}

// The ranks of the ring stage i: send to d = r + i, receive from s = r - i (mod P).
int32_t stage_dest(int32_t i) { return (pe_rank + i) % pe_size; }
int32_t stage_source(int32_t i) { return (pe_rank - i + pe_size) % pe_size; }

// One stage of one record kind: the whole stack for d goes out as one message, up to `max`
// records come in from s and are appended to `own`. Empty messages are sent too.
template <class R>
void exchange_stage(stack_t<R>& out, stack_t<R>& own, R* recv, int32_t max, MPI_Datatype type,
                    int tag, int32_t d, int32_t s) {
  MPI_Status st;
  MPI_Sendrecv(out.data(), out.size(), type, d, tag, recv, max, type, s, tag, vork_comm, &st);
  ++counts.record_sendrecvs;
  int n = 0;
  MPI_Get_count(&st, type, &n);
  for (int k = 0; k < n; ++k) own.push(recv[k]);
}

template <class R>
int32_t largest_stack(const std::vector<stack_t<R>>& dist) {
  int32_t m = 0;
  for (const auto& st : dist) m = std::max(m, st.size());
  return m;
}

tuple4_i4_t ids_of(const vmsh_zone_t& z) {
  return tuple4_i4_t(z.glb_pt_ids[0], z.glb_pt_ids[1], z.glb_pt_ids[2], z.glb_pt_ids[3]);
}

// Checks that nothing would be packed wrongly before anything is touched: a two-dimensional
// mesh (every rank knows gdim, so no agreement is needed) and owner ranks outside 0 .. P-1 or
// an owner array of the wrong length (agreed by one reduction, so every rank stops).
void check_input(const mesh_t& msh, const std::vector<int32_t>& parts) {
  if (msh.gdim != 3) vork_error("Mesh redistribution supports three-dimensional meshes only");
  int32_t bad = 0;
  if (static_cast<int64_t>(parts.size()) != msh.nelv) bad |= 1;
  for (const int32_t p : parts)
    if (p < 0 || p >= pe_size) bad |= 2;
  MPI_Allreduce(MPI_IN_PLACE, &bad, 1, MPI_INT, MPI_BOR, vork_comm);
  ++counts.allreduces;
  if (bad & 1) vork_error("Owner array of the mesh redistribution does not match the elements");
  if (bad & 2)
    vork_error("Owner rank outside 0 to " + std::to_string(pe_size - 1) +
               " in mesh redistribution");
}

}  // namespace

const redist_counts_t& redist_last_counts() { return counts; }

void redist_mesh(mesh_t& msh, const std::vector<int32_t>& parts) {
  counts = {};
  check_input(msh, parts);
  const int32_t P = pe_size;
  const auto own_rank = static_cast<size_t>(pe_rank);

  // ---- Packing --------------------------------------------------------------------------
  // Zones and curves of a mesh that was not finalized still sit on their scratch stacks.
  msh.periodic.finalize();
  for (auto& z : msh.labeled_zones) z.finalize();
  msh.curve.finalize();
  // Vertices travel with their unmatched ids; p_ids then holds the periodic ones.
  msh.reset_periodic_ids();

  auto global_id = [&](int32_t e) { return msh.elements[static_cast<size_t>(e)].e->id(); };

  std::vector<stack_nz_t> new_zone_dist(static_cast<size_t>(P));
  for (auto& st : new_zone_dist) st.init();
  // Facet numbers travel counted from 1, as in the vmsh file.
  for (int32_t i = 0; i < msh.periodic.size; ++i) {
    const tuple_i4_t& fe = msh.periodic.facet_el[static_cast<size_t>(i)];
    const tuple_i4_t& pfe = msh.periodic.p_facet_el[static_cast<size_t>(i)];
    const tuple4_i4_t& ids = msh.periodic.p_ids[static_cast<size_t>(i)];
    vmsh_zone_t z;
    z.e = global_id(fe.x[1]);
    z.f = fe.x[0] + 1;
    z.p_e = pfe.x[1];
    z.p_f = pfe.x[0] + 1;
    for (int k = 0; k < 4; ++k) z.glb_pt_ids[static_cast<size_t>(k)] = ids.x[k];
    z.type = ZONE_PERIODIC;
    new_zone_dist[static_cast<size_t>(parts[static_cast<size_t>(fe.x[1])])].push(z);
  }
  for (int32_t l = 1; l <= NUM_LABELED_ZONES; ++l) {
    const facet_zone_t& zone = msh.labeled_zones[static_cast<size_t>(l - 1)];
    for (int32_t i = 0; i < zone.size; ++i) {
      const tuple_i4_t& fe = zone.facet_el[static_cast<size_t>(i)];
      vmsh_zone_t z;
      z.e = global_id(fe.x[1]);
      z.f = fe.x[0] + 1;
      z.p_f = l;
      z.type = ZONE_LABELED;
      new_zone_dist[static_cast<size_t>(parts[static_cast<size_t>(fe.x[1])])].push(z);
    }
  }

  std::vector<stack_nc_t> new_curve_dist(static_cast<size_t>(P));
  for (auto& st : new_curve_dist) st.init();
  for (int32_t i = 0; i < msh.curve.size; ++i) {
    const struct_curve_t& c = msh.curve.curve_el[static_cast<size_t>(i)];
    vmsh_curve_el_t r;
    r.el_idx = global_id(c.el_idx);
    for (int k = 0; k < 12; ++k) {
      for (int j = 0; j < 5; ++j) r.curve_data[k][j] = c.curve_data[k][j];
      r.curve_type[k] = c.curve_type[k];
    }
    new_curve_dist[static_cast<size_t>(parts[static_cast<size_t>(c.el_idx)])].push(r);
  }

  std::vector<stack_nh_t> new_mesh_dist(static_cast<size_t>(P));
  for (auto& st : new_mesh_dist) st.init();
  for (int32_t i = 0; i < msh.nelv; ++i) {
    const element_t& el = *msh.elements[static_cast<size_t>(i)].e;
    vmsh_hex_t h;
    h.el_idx = el.id();
    for (int j = 0; j < 8; ++j) {
      const point_t& p = *el.point(j);
      h.v[static_cast<size_t>(j)].v_idx = p.id();
      h.v[static_cast<size_t>(j)].v_xyz = p.x;
    }
    new_mesh_dist[static_cast<size_t>(parts[static_cast<size_t>(i)])].push(h);
  }

  const int32_t gdim = msh.gdim;
  msh.free();

  // ---- Exchange -------------------------------------------------------------------------
  int32_t maxima[3] = {largest_stack(new_mesh_dist), largest_stack(new_zone_dist),
                       largest_stack(new_curve_dist)};
  MPI_Allreduce(MPI_IN_PLACE, maxima, 3, MPI_INT, MPI_MAX, vork_comm);
  ++counts.allreduces;
  {
    // At least one record each, so that even an empty message has a buffer.
    std::vector<vmsh_hex_t> recv_buf_msh(static_cast<size_t>(std::max(maxima[0], 1)));
    std::vector<vmsh_zone_t> recv_buf_zone(static_cast<size_t>(std::max(maxima[1], 1)));
    std::vector<vmsh_curve_el_t> recv_buf_curve(static_cast<size_t>(std::max(maxima[2], 1)));
    counts.record_recv_buffers += 3;
    for (int32_t i = 1; i < P; ++i) {
      const int32_t d = stage_dest(i), s = stage_source(i);
      const auto du = static_cast<size_t>(d);
      exchange_stage(new_mesh_dist[du], new_mesh_dist[own_rank], recv_buf_msh.data(), maxima[0],
                     mpi_vmsh_hex, 0, d, s);
      exchange_stage(new_zone_dist[du], new_zone_dist[own_rank], recv_buf_zone.data(),
                     maxima[1], mpi_vmsh_zone, 1, d, s);
      exchange_stage(new_curve_dist[du], new_curve_dist[own_rank], recv_buf_curve.data(),
                     maxima[2], mpi_vmsh_curve, 2, d, s);
      // Rank d's records are out: only the own rank's stacks stay.
      new_mesh_dist[du].free();
      new_zone_dist[du].free();
      new_curve_dist[du].free();
    }
  }
  const auto periodic_labels = msh.periodic_labels;  // the same on every rank
  auto unread_codes = std::move(msh.unread_codes);       // so are these
  std::string unread_codes_file = std::move(msh.unread_codes_file);
  redist_rebuild_mesh(msh, gdim, new_mesh_dist[own_rank], new_zone_dist[own_rank],
                      new_curve_dist[own_rank]);
  msh.periodic_labels = periodic_labels;
  msh.unread_codes = std::move(unread_codes);
  msh.unread_codes_file = std::move(unread_codes_file);
}

void redist_rebuild_mesh(mesh_t& msh, int32_t gdim, stack_nh_t& my_hex, stack_nz_t& my_zone,
                         stack_nc_t& my_curve) {
  const int32_t P = pe_size;
  const int32_t n = my_hex.size();
  msh.init_nelv(gdim, n);

  htable_i4_t<int32_t> element_table;  // global id -> new local index
  htable_i4_t<int32_t> known_table;    // global ids of local and confirmed partner elements
  element_table.init(n);
  known_table.init(n);

  int32_t failure = OK;
  for (int32_t i = 0; i < n; ++i) {
    const vmsh_hex_t& h = my_hex.data()[i];
    if (element_table.contains(h.el_idx)) {
      failure = DUPLICATE_ID;
      continue;
    }
    point_t p[8];
    for (int j = 0; j < 8; ++j) {
      const vmsh_vertex_t& v = h.v[static_cast<size_t>(j)];
      p[j].init_array(v.v_xyz.data(), v.v_idx);
    }
    msh.add_hex(i, h.el_idx, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    element_table.set(h.el_idx, i);
    known_table.set(h.el_idx, msh.elements[static_cast<size_t>(i)].e->id());
  }
  my_hex.free();

  // Periodic partners held by other ranks: ask every rank in turn which of them it holds.
  stack_i4_t partners;
  partners.init();
  for (int32_t i = 0; i < my_zone.size(); ++i) {
    const vmsh_zone_t& z = my_zone.data()[i];
    if (z.type == ZONE_PERIODIC) partners.push(z.p_e);
  }
  // The duplicate check rides on the reduction of the partner-list length.
  int32_t M = 2 * partners.size();
  agree_failure(failure, &M, 1);
  {
    std::vector<int32_t> recv_buf_idx(static_cast<size_t>(std::max(M, 1)));
    std::vector<int32_t> send_buf_idx(static_cast<size_t>(std::max(M, 1)));
    for (int32_t i = 1; i < P; ++i) {
      const int32_t d = stage_dest(i), s = stage_source(i);
      MPI_Status st;
      MPI_Sendrecv(partners.data(), partners.size(), MPI_INT, d, 0, recv_buf_idx.data(), M,
                   MPI_INT, s, 0, vork_comm, &st);
      int nrecv = 0;
      MPI_Get_count(&st, MPI_INT, &nrecv);
      int32_t nsend = 0;
      for (int k = 0; k < nrecv; ++k) {
        const int32_t id = recv_buf_idx[static_cast<size_t>(k)];
        int32_t value = 0;
        if (known_table.get(id, value) == 0) {
          send_buf_idx[static_cast<size_t>(nsend++)] = id;
          send_buf_idx[static_cast<size_t>(nsend++)] = value;
        }
      }
      MPI_Sendrecv(send_buf_idx.data(), nsend, MPI_INT, s, 1, recv_buf_idx.data(), M, MPI_INT, d,
                   1, vork_comm, &st);
      MPI_Get_count(&st, MPI_INT, &nrecv);
      for (int k = 0; k + 1 < nrecv; k += 2)
        known_table.set(recv_buf_idx[static_cast<size_t>(k)],
                        recv_buf_idx[static_cast<size_t>(k + 1)]);
      counts.partner_sendrecvs += 2;
    }
  }
  partners.free();

  // Zones in two passes: every periodic facet is marked (recording its unmatched ids) before
  // the periodic ids of any are applied.
  auto local_of = [&](int32_t id, int32_t& local) {
    if (element_table.get(id, local) == 0) return true;
    failure = std::max<int32_t>(failure, MISSING_ELEMENT);
    return false;
  };
  auto partner_known = [&](const vmsh_zone_t& z) {
    if (known_table.contains(z.p_e)) return true;
    failure = std::max<int32_t>(failure, MISSING_PERIODIC);
    return false;
  };
  for (int32_t i = 0; i < my_zone.size(); ++i) {
    const vmsh_zone_t& z = my_zone.data()[i];
    int32_t e = -1;
    if (!local_of(z.e, e)) continue;
    if (z.type == ZONE_PERIODIC) {
      if (!partner_known(z)) continue;
      msh.mark_periodic_facet(z.f - 1, e, z.p_f - 1, z.p_e, ids_of(z));
    } else if (z.type == ZONE_LABELED) {
      msh.mark_labeled_facet(z.f - 1, e, z.p_f);
    }
  }
  for (int32_t i = 0; i < my_zone.size(); ++i) {
    const vmsh_zone_t& z = my_zone.data()[i];
    int32_t e = -1;
    if (!local_of(z.e, e)) continue;
    if (z.type == ZONE_PERIODIC && partner_known(z))
      msh.apply_periodic_facet(z.f - 1, e, z.p_f - 1, z.p_e, ids_of(z));
  }
  my_zone.free();

  for (int32_t i = 0; i < my_curve.size(); ++i) {
    const vmsh_curve_el_t& r = my_curve.data()[i];
    int32_t e = -1;
    if (!local_of(r.el_idx, e)) continue;
    double data[12][5];
    int32_t type[12];
    for (int k = 0; k < 12; ++k) {
      for (int j = 0; j < 5; ++j) data[k][j] = r.curve_data[static_cast<size_t>(k)][static_cast<size_t>(j)];
      type[k] = r.curve_type[static_cast<size_t>(k)];
    }
    msh.mark_curve_element(e, data, type);
  }
  my_curve.free();

  // A missing element on one rank must not leave the others inside finalize.
  agree_failure(failure, nullptr, 0);
  msh.finalize();
  element_table.free();
  known_table.free();
}

}  // namespace vork
