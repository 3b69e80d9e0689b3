#pragma once
// Boxes for the averaging maps: nx x ny x nz unit hexahedra over the ranks of vork_comm in
// consecutive blocks, optionally periodic in x, with elements turned by a rule, and their
// geometric factors.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "comm/comm.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"

namespace vork::test {

using xyz_fn_t = std::function<double(double, double, double)>;

/// How an element is turned: vertex v of the element is lattice vertex perm[v] of its cell.
using turn_t = std::array<int, 8>;
/// Unturned.
inline constexpr turn_t kPlain = {0, 1, 2, 3, 4, 5, 6, 7};
/// Half a turn about y: r runs along -x, t along -z.
inline constexpr turn_t kFlipXZ = {5, 4, 7, 6, 1, 0, 3, 2};
/// r along z, s along y, t along -x.
inline constexpr turn_t kRAlongZ = {1, 5, 3, 7, 0, 4, 2, 6};

struct map_box {
  coef_chain ch;
  coef_t coef;

  /// `turn(g)` picks the turn of global element g (from 0); `adjust` may change the
  /// vertices afterwards.
  map_box(int32_t nx, int32_t ny, int32_t nz, int32_t lx, bool periodic_x = false,
          std::function<turn_t(int32_t)> turn = nullptr,
          std::function<void(int32_t, point_t*)> adjust = nullptr) {
    const int32_t total = nx * ny * nz;
    std::vector<int32_t> counts(pe_size);
    for (int32_t r = 0; r < pe_size; ++r) counts[r] = total / pe_size + (r < total % pe_size);
    box_split_options opt;
    opt.finalize = false;
    opt.adjust = [turn, adjust](int32_t g, point_t* p) {
      if (turn) {
        const turn_t t = turn(g);
        point_t q[8];
        for (int v = 0; v < 8; ++v) q[v] = p[t[v]];
        for (int v = 0; v < 8; ++v) p[v] = q[v];
      }
      if (adjust) adjust(g, p);
    };
    box_mesh_split(ch.msh, nx, ny, nz, split_counts(counts), opt);
    // Periodic in x as a mesh tool makes it: the vertices at x = nx keep their coordinates
    // and take the ids of their images at x = 0.
    if (periodic_x)
      for (int32_t e = 0; e < ch.msh.nelv; ++e)
        for (int v = 0; v < 8; ++v) {
          point_t& q = *ch.msh.elements[e].e->point(v);
          if (q.x[0] != nx) continue;
          q.set_id(box_point_id(0, static_cast<int32_t>(std::lround(q.x[1])),
                                static_cast<int32_t>(std::lround(q.x[2])), nx, ny));
          ch.msh.add_point(q);
        }
    ch.msh.finalize();
    ch.build(lx);
    coef.init_all(ch.gs);
  }
};

/// The cells of an nx x ny x nz lattice of unit hexahedra (nz = 0: nx x ny quadrilaterals)
/// that `keep` picks (by global cell number, x fastest), over the ranks of vork_comm in
/// consecutive blocks, built with `opt` (point ids, vertex moves) and changed by `join`
/// before the mesh is finalized, and their geometric factors.
struct map_cells {
  coef_chain ch;
  coef_t coef;

  map_cells(int32_t nx, int32_t ny, int32_t nz, int32_t lx,
            const std::function<bool(int32_t)>& keep, box_split_options opt = {},
            const std::function<void(mesh_t&)>& join = nullptr) {
    std::vector<int32_t> cells;
    for (int32_t g = 0; g < nx * ny * std::max(nz, 1); ++g)
      if (keep(g)) cells.push_back(g);
    const int32_t total = static_cast<int32_t>(cells.size());
    std::vector<std::vector<int32_t>> lists(pe_size);
    for (int32_t r = 0, next = 0; r < pe_size; ++r)
      for (int32_t c = 0; c < total / pe_size + (r < total % pe_size); ++c)
        lists[r].push_back(cells[next++]);
    opt.finalize = false;
    box_mesh_split(ch.msh, nx, ny, nz, lists, opt);
    if (join) join(ch.msh);
    ch.msh.finalize();
    ch.build(lx);
    coef.init_all(ch.gs);
  }
};

/// An O-grid: `n` elements in a ring about the z axis between the radii 1 and 2 (the lattice's
/// x runs clockwise round the ring, its y outward), `nz` layers of height 1 in z, periodic in
/// z when asked (as a mesh tool makes it: the top vertices keep their coordinates and take
/// the ids of the bottom ones). Its element layers run along z only.
struct map_ring : map_cells {
  map_ring(int32_t n, int32_t nz, int32_t lx, bool periodic_z = false)
      : map_cells(
            n, 1, nz, lx, [](int32_t) { return true; }, ring_options(n),
            [n, nz, periodic_z](mesh_t& msh) {
              if (!periodic_z) return;
              const int32_t top = box_point_id(0, 0, nz, n, 1) - 1;  // ids above: z = nz
              for (int32_t e = 0; e < msh.nelv; ++e)
                for (int v = 4; v < 8; ++v) {
                  point_t& q = *msh.elements[e].e->point(v);
                  if (q.id() <= top) continue;
                  q.set_id(q.id() - top);
                  msh.add_point(q);
                }
            }) {}

  static box_split_options ring_options(int32_t n) {
    box_split_options opt;
    opt.periodic_x = true;  // the ring closes: the last cell's far side is the first's near
    opt.adjust = [n](int32_t, point_t* p) {
      for (int v = 0; v < 8; ++v) {
        const double a = -2.0 * M_PI * (p[v].x[0] == n ? 0.0 : p[v].x[0] / n);
        const double r = 1.0 + p[v].x[1];
        p[v].x[0] = r * std::cos(a);
        p[v].x[1] = r * std::sin(a);
      }
    };
    return opt;
  }
};

}  // namespace vork::test
