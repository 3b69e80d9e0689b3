// Connectivity across ranks: the points shared with other ranks (through the crystal router
// and each point's home rank), the neighbour ranks and their exchange order, and the boundary
// facets matched by a facet of another rank (through the neighbour exchange).
#include "mesh/mesh_conn_dist.hpp"

#include <mpi.h>

#include <algorithm>
#include <span>
#include <type_traits>
#include <variant>

#include "adt/stack.hpp"
#include "comm/comm.hpp"
#include "comm/crystal_router.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"

namespace vork {

mesh_conn_counters_t mesh_conn_counters;

namespace {

template <class T>
MPI_Datatype mpi_item_type() {
  if constexpr (std::is_same_v<T, int32_t>) return MPI_INT;
  else return MPI_INT64_T;
}

void counted_transfer(std::vector<int64_t>& buf, int32_t& n) {
  crystal_router_transfer(buf, n);
  ++mesh_conn_counters.cr_transfers;
}

// Moves the items of a send list into the buffer the crystal router works on.
void take_items(std::vector<int64_t>& buf, int32_t& n, stack_i8_t& s) {
  n = s.size();
  buf.assign(s.data(), s.data() + n);
  s.free();
}

}  // namespace

template <class T>
void mesh_neigh_exchange(const mesh_t& mesh, const T* send, int32_t n, std::vector<T>& recv_buff,
                         const neigh_recv_fn<T>& process) {
  const MPI_Datatype type = mpi_item_type<T>();
  int32_t max_len = 0;
  MPI_Allreduce(&n, &max_len, 1, MPI_INT, MPI_MAX, vork_comm);
  recv_buff.assign(static_cast<size_t>(std::max(max_len, 1)), T{0});
  ++mesh_conn_counters.exchanges;
  const T dummy{0};
  const T* out = n > 0 ? send : &dummy;

  for (const int32_t d : mesh.neigh_order) {
    const int32_t src = (pe_rank - d + pe_size) % pe_size;
    const int32_t dst = (pe_rank + d) % pe_size;
    const bool from = mesh.neigh[static_cast<size_t>(src)];
    const bool to = mesh.neigh[static_cast<size_t>(dst)];
    MPI_Request recv_req = MPI_REQUEST_NULL;
    MPI_Request send_req = MPI_REQUEST_NULL;
    if (from) MPI_Irecv(recv_buff.data(), max_len, type, src, 0, vork_comm, &recv_req);
    if (to) {
      MPI_Issend(out, n, type, dst, 0, vork_comm, &send_req);
      mesh_conn_counters.sent_to.push_back(dst);
    }
    if (from) {
      MPI_Status status;
      MPI_Wait(&recv_req, &status);
      int count = 0;
      MPI_Get_count(&status, type, &count);
      mesh_conn_counters.received_from.push_back(src);
      process(src, recv_buff.data(), count);
    }
    if (to) MPI_Wait(&send_req, MPI_STATUS_IGNORE);
  }
}

template void mesh_neigh_exchange<int32_t>(const mesh_t&, const int32_t*, int32_t,
                                           std::vector<int32_t>&, const neigh_recv_fn<int32_t>&);
template void mesh_neigh_exchange<int64_t>(const mesh_t&, const int64_t*, int32_t,
                                           std::vector<int64_t>&, const neigh_recv_fn<int64_t>&);

void mesh_t::find_shared_points() {
  // Every point tells its home rank (id modulo the rank count) which local elements hold it.
  stack_i8_t send;
  send.init(std::max(4 * mpts, 1));
  std::vector<int64_t> body(8);
  for (int32_t lp = 0; lp < mpts; ++lp) {
    const stack_i4_t& pn = point_neigh[static_cast<size_t>(lp)];
    const int32_t n = pn.size();
    if (static_cast<size_t>(n) + 2 > body.size()) body.resize(static_cast<size_t>(n) + 2);
    const int32_t id = points[static_cast<size_t>(lp)].id();
    body[0] = id;
    body[1] = pe_rank;
    for (int32_t k = 0; k < n; ++k) body[2 + static_cast<size_t>(k)] = pn.data()[k];
    crystal_router_pack(send, id % pe_size, std::span<const int64_t>(body.data(), n + 2));
  }
  std::vector<int64_t> buf;
  int32_t nbuf = 0;
  take_items(buf, nbuf, send);
  counted_transfer(buf, nbuf);

  // Home rank: group the records by point id and send every holder the bodies of the others.
  std::vector<int32_t> rpos, gkey;
  for (int32_t i = 0; i + 1 < nbuf; i += 2 + static_cast<int32_t>(buf[i + 1])) {
    rpos.push_back(i);
    gkey.push_back(static_cast<int32_t>(buf[i + 2]));
  }
  const int32_t k = static_cast<int32_t>(gkey.size());
  std::vector<int32_t> gperm(static_cast<size_t>(k));
  sort_i4(gkey.data(), gperm.data(), k);
  send.init(std::max(nbuf, 1));
  for (int32_t r0 = 0; r0 < k;) {
    int32_t r1 = r0 + 1;
    while (r1 < k && gkey[r1] == gkey[r0]) ++r1;
    for (int32_t l = r0; r1 - r0 > 1 && l < r1; ++l) {
      const int64_t* bl = &buf[static_cast<size_t>(rpos[gperm[l]]) + 2];
      for (int32_t m = r0; m < r1; ++m) {
        if (m == l) continue;
        const int32_t pm = rpos[gperm[m]];
        crystal_router_pack(send, static_cast<int32_t>(bl[1]),
                            std::span<const int64_t>(&buf[static_cast<size_t>(pm) + 2],
                                                     static_cast<size_t>(buf[pm + 1])));
      }
    }
    r0 = r1;
  }
  take_items(buf, nbuf, send);
  counted_transfer(buf, nbuf);

  // Every record names another holder of one of this rank's points and its elements there.
  for (int32_t i = 0; i + 1 < nbuf; i += 2 + static_cast<int32_t>(buf[i + 1])) {
    const int32_t len = static_cast<int32_t>(buf[i + 1]);
    const int64_t* b = &buf[static_cast<size_t>(i) + 2];
    const int32_t lp = have_point_glb_idx(static_cast<int32_t>(b[0]));
    const int64_t src = b[1];
    if (lp < 0 || src < 0 || src >= pe_size) continue;
    neigh[static_cast<size_t>(src)] = true;
    ddata.set_shared_point(lp);
    for (int32_t w = 2; w < len; ++w) point_neigh[static_cast<size_t>(lp)].push(static_cast<int32_t>(-b[w]));
  }
}

void mesh_t::compute_neigh_order() {
  stack_i4_t order;
  order.init(std::max(pe_size, 1));
  for (int32_t d = 1; d < pe_size; ++d) {
    const int32_t below = (pe_rank - d + pe_size) % pe_size;
    const int32_t above = (pe_rank + d) % pe_size;
    if (neigh[static_cast<size_t>(below)] || neigh[static_cast<size_t>(above)]) order.push(d);
  }
  neigh_order.assign(order.data(), order.data() + order.size());
}

namespace {

// Matching of boundary facets against the boundary facets of the neighbour ranks. Key is the
// facet key kind: tuple4_i4_t (3-D, facet table htf) or tuple_i4_t (2-D, table hte).
template <class Key, class Map>
void match_shared_facets(mesh_t& m, Map& map) {
  constexpr bool three_d = std::is_same_v<Key, tuple4_i4_t>;
  constexpr int32_t nv = three_d ? 4 : 2;
  constexpr int32_t rec = nv + 2;
  const int32_t nf = m.nfcs();

  // One record per boundary facet: element id, facet number (from 0), sorted vertex ids.
  stack_i4_t send;
  send.init();
  for (int32_t i = 0; i < m.nelv; ++i) {
    const element_t& el = *m.elements[static_cast<size_t>(i)].e;
    if (el.npts() == 0) continue;  // slot never filled
    for (int32_t j = 0; j < nf; ++j) {
      if (m.facet_neigh[static_cast<size_t>(j + nf * i)] != 0) continue;
      Key key;
      el.facet_id(key, j);
      send.push(m.offset_el + i + 1);
      send.push(j);
      for (int32_t v = 0; v < nv; ++v) send.push(key.x[v]);
    }
  }

  bool missing = false;  // reported once the exchange has completed
  std::vector<int32_t> recv_buffer;
  mesh_neigh_exchange<int32_t>(
      m, send.data(), send.size(), recv_buffer, [&](int32_t, const int32_t* it, int32_t n) {
        for (int32_t k = 0; k + rec <= n; k += rec) {
          const int32_t re = it[k];
          Key key;
          for (int32_t v = 0; v < nv; ++v) key.x[v] = it[k + 2 + v];
          tuple_i4_t pr(0, 0);
          if (map.get(key, pr) != 0) continue;  // a facet this rank does not hold
          const int32_t e = pr.x[0] - m.offset_el - 1;
          if (e < 0 || e >= m.nelv) continue;
          const element_t& el = *m.elements[static_cast<size_t>(e)].e;
          int32_t f = -1;
          for (int32_t j = 0; j < nf && f < 0; ++j) {
            Key kj;
            el.facet_id(kj, j);
            if (kj == key) f = j;
          }
          if (f < 0) continue;
          m.facet_neigh[static_cast<size_t>(f + nf * e)] = -re;
          pr.x[1] = -re;
          map.set(key, pr);
          m.ddata.set_shared_el_facet(e, f);
          int32_t lf = -1;
          int32_t absent = 1;
          if constexpr (three_d) absent = m.htf.get(key, lf);
          else absent = m.hte.get(key, lf);
          if (absent != 0) {
            missing = true;
            continue;
          }
          m.ddata.set_shared_facet(lf);
        }
      });
  if (missing) vork_error(three_d ? "Invalid shared face" : "Invalid shared edge");
}

}  // namespace

void mesh_t::find_shared_facets() {
  visit_facet_map(*this, [this](auto& map, auto key) {
    match_shared_facets<decltype(key)>(*this, map);
  });
}

}  // namespace vork
