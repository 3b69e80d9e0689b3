// Connectivity within a rank: the element sweep that registers points, facets and edges, the
// elements around every point, the neighbours across facets held by this rank and the global
// point count; then the steps across ranks and the global numbering.
#include <mpi.h>

#include <type_traits>
#include <variant>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "mesh/quad.hpp"

namespace vork {

namespace {

// The two passes over every (element, facet) that fill facet_map and facet_neigh. Key is the
// facet key kind: tuple4_i4_t in 3-D, tuple_i4_t in 2-D.
template <class Key, class Map>
void facet_neighbours(mesh_t& m, Map& map) {
  const int32_t nf = m.nfcs();
  constexpr bool three_d = std::is_same_v<Key, tuple4_i4_t>;
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < m.nelv; ++i) {
      const element_t& el = *m.elements[i].e;
      if (el.npts() == 0) continue;  // slot never filled
      const int32_t g = m.offset_el + i + 1;
      for (int32_t j = 0; j < nf; ++j) {
        Key key;
        el.facet_id(key, j);
        tuple_i4_t pr(0, 0);
        int32_t& fn = m.facet_neigh[j + nf * i];
        if (map.get(key, pr) != 0) {
          pr.x[0] = g;
          fn = pr.x[1];
          map.set(key, pr);
        } else if (pr.x[0] == g) {
          fn = pr.x[1];
          if constexpr (three_d) {
            // Facet and its opposite with the same vertex ids: the element is its own
            // periodic neighbour.
            Key opposite;
            el.facet_id(opposite, j ^ 1);
            if (opposite == key) {
              pr.x[1] = g;
              fn = pr.x[0];
              map.set(key, pr);
            }
          }
        } else if (pr.x[1] == g) {
          fn = pr.x[0];
        } else if (g < pr.x[0]) {
          pr.x[1] = pr.x[0];
          pr.x[0] = g;
          fn = pr.x[1];
          map.set(key, pr);
        } else {
          pr.x[1] = g;
          fn = pr.x[0];
          map.set(key, pr);
        }
      }
    }
  }
}

}  // namespace

void mesh_t::generate_conn() {
  // Every rank must take the same branch: agree on the guard first and stop everywhere when
  // the ranks differ, instead of leaving some of them in the collectives below.
  const int32_t work = (lgenc && !lconn) ? 1 : 0;
  int32_t flags[2] = {work, 1 - work};
  MPI_Allreduce(MPI_IN_PLACE, flags, 2, MPI_INT, MPI_MAX, vork_comm);
  if (flags[0] == 1 && flags[1] == 1) vork_error("Connectivity wanted on some ranks only");
  if (work == 0) return;

  // One fresh stack per local point id: a repeated sweep (after elements were added) starts
  // from empty lists instead of listing every element twice.
  point_neigh.clear();
  auto neigh_slot = [this](int32_t lp) -> stack_i4_t& {
    while (static_cast<int32_t>(point_neigh.size()) <= lp) point_neigh.emplace_back().init(4);
    return point_neigh[lp];
  };
  point_neigh.reserve(static_cast<size_t>(mpts));
  if (mpts > 0) neigh_slot(mpts - 1);

  for (int32_t i = 0; i < nelv; ++i) {
    element_t& el = *elements[i].e;
    if (el.npts() == 0) continue;  // slot never filled
    if (dynamic_cast<hex_t*>(&el) != nullptr) {
      for (int j = 0; j < 8; ++j) neigh_slot(add_point(*el.point(j))).push(el.id());
      for (int j = 0; j < 6; ++j) {
        tuple4_i4_t f;
        el.facet_id(f, j);
        add_face(f);
      }
      for (int j = 0; j < 12; ++j) {
        tuple_i4_t e;
        el.edge_id(e, j);
        add_edge(e);
      }
    } else if (dynamic_cast<quad_t*>(&el) != nullptr) {
      for (int j = 0; j < 4; ++j) neigh_slot(add_point(*el.point(j))).push(el.id());
      for (int j = 0; j < 4; ++j) {
        tuple_i4_t f;
        el.facet_id(f, j);
        add_edge(f);
      }
    }
  }

  MPI_Allreduce(&max_pts_id, &glb_mpts, 1, MPI_INT, MPI_MAX, vork_comm);

  std::visit(
      [this](auto& map) {
        using M = std::decay_t<decltype(map)>;
        if constexpr (std::is_same_v<M, facet_map_3d_t>) facet_neighbours<tuple4_i4_t>(*this, map);
        else if constexpr (std::is_same_v<M, facet_map_2d_t>) facet_neighbours<tuple_i4_t>(*this, map);
        else vork_error("Invalid facet map");
      },
      facet_map);

  if (pe_size == 1) {
    neigh_order.assign(1, 1);
    check_edge_places();
  } else {
    find_shared_points();
    compute_neigh_order();
    check_edge_places();
    find_shared_facets();
  }

  if (gdim == 3) number_global_edges();
  number_global_facets();

  lconn = true;
}

int32_t mesh_t::have_point_glb_idx(int32_t idx) const {
  int32_t local = -1;
  if (htp.get(idx, local) != 0) return -1;
  return local;
}

}  // namespace vork
