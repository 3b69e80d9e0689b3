#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/mask.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "support/box_mesh.hpp"
#include "support/dofmap_check.hpp"

using namespace vork;

namespace {

using owner_fn = std::function<int32_t(int32_t ex, int32_t ey, int32_t ez)>;

// An nx x ny x nz box (nz = 0: the 2-D box of nx x ny quadrilaterals) whose element
// (ex, ey, ez) goes to rank owner(...) mod the rank count. Collective.
void owned_box(mesh_t& msh, int32_t nx, int32_t ny, int32_t nz, const owner_fn& owner) {
  const int32_t gdim = nz == 0 ? 2 : 3;
  const int32_t layers = std::max(nz, 1);
  std::vector<int32_t> mine;
  for (int32_t g = 0; g < nx * ny * layers; ++g) {
    if (owner(g % nx, (g / nx) % ny, g / (nx * ny)) % pe_size == pe_rank) mine.push_back(g);
  }
  msh.init_nelv(gdim, static_cast<int32_t>(mine.size()));
  for (size_t l = 0; l < mine.size(); ++l) {
    const int32_t g = mine[l];
    const int32_t ex = g % nx, ey = (g / nx) % ny, ez = g / (nx * ny);
    point_t p[8];
    for (int v = 0; v < (gdim == 3 ? 8 : 4); ++v) {
      p[v] = test::box_point(ex + (v & 1), ey + ((v >> 1) & 1), ez + ((v >> 2) & 1), nx, ny, nz,
                             true);
    }
    if (gdim == 3) {
      msh.add_hex(static_cast<int32_t>(l), g + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    } else {
      msh.add_quad(static_cast<int32_t>(l), g + 1, p[0], p[1], p[2], p[3]);
    }
  }
  msh.finalize();
}

struct partition {
  const char* name;
  int32_t nx, ny, nz;
  owner_fn owner;
};

// Element rows of the linear split (ranks share faces, and edges when there are four), the
// diagonal split (ranks (ex+ey+ez) mod size: faces, edges and, on 2 x 2 x 2 with four ranks,
// ranks 0 and 3 meet at one vertex only) and a scatter in 2-D.
std::vector<partition> partitions() {
  return {
      {"rows 2x2x2", 2, 2, 2, [](int32_t, int32_t ey, int32_t ez) { return (ey + 2 * ez) * pe_size / 4; }},
      {"diagonal 2x2x2", 2, 2, 2, [](int32_t ex, int32_t ey, int32_t ez) { return ex + ey + ez; }},
      {"diagonal 3x3x2", 3, 3, 2, [](int32_t ex, int32_t ey, int32_t ez) { return ex + ey + ez; }},
      {"scatter 3x2x3", 3, 2, 3, [](int32_t ex, int32_t ey, int32_t ez) { return ex * 7 + ey * 3 + ez * 5; }},
      {"diagonal 4x3 (2-D)", 4, 3, 0, [](int32_t ex, int32_t ey, int32_t) { return ex + ey; }},
      {"rows 3x4 (2-D)", 3, 4, 0, [](int32_t, int32_t ey, int32_t) { return ey * pe_size / 4; }},
  };
}

}  // namespace

// Over all ranks one id per place; a point is shared exactly when another rank holds it;
// interiors are 0 and never shared; vertex, edge and face ids keep to their ranges.
TEST(DofmapMpi, SplitBoxesNumberEveryPlaceOnceAndFlagWhatOtherRanksHold) {
  for (const partition& part : partitions()) {
    for (int32_t lx : {2, 3, 5}) {
      mesh_t msh;
      owned_box(msh, part.nx, part.ny, part.nz, part.owner);
      const int32_t gdim = msh.gdim;
      space_t Xh = test::gll_space(lx, gdim);
      dofmap_t dm;
      dm.init(msh, Xh);
      const std::string what = std::string(part.name) + " lx " + std::to_string(lx);
      const int32_t layers = std::max(part.nz, 1);
      EXPECT_EQ(dm.global_size(), int64_t{Xh.lxyz} * part.nx * part.ny * layers) << what;

      const std::vector<test::dof_point> all = test::gather_dof_points(dm);
      EXPECT_EQ(test::check_one_to_one(all), "") << what;

      std::map<int64_t, std::set<int32_t>> holders;  // id -> ranks holding it
      for (const auto& p : all) {
        if (p.id != 0) holders[p.id].insert(p.rank);
      }
      const int64_t P = msh.glb_mpts, N = lx - 2;
      const int64_t E = gdim == 3 ? msh.glb_meds : msh.glb_mfcs;
      const int64_t F = gdim == 3 ? msh.glb_mfcs : 0;
      int32_t wrong_flags = 0, wrong_ranges = 0;
      for (int32_t e = 0; e < msh.nelv; ++e) {
        for (int32_t q = 0; q < Xh.lxyz; ++q) {
          const size_t idx = static_cast<size_t>(q + Xh.lxyz * e);
          const int64_t id = dm.global_id[idx];
          const int32_t i = q % lx, j = (q / lx) % lx, k = q / (lx * lx);
          auto end = [lx](int32_t a) { return a == 0 || a == lx - 1 ? 1 : 0; };
          const int b = end(i) + end(j) + (gdim == 3 ? end(k) : 0);
          if (b == 0) {
            wrong_ranges += id != 0 ? 1 : 0;
            wrong_flags += dm.shared[idx] ? 1 : 0;
            continue;
          }
          const bool elsewhere = holders[id].size() > 1;
          wrong_flags += dm.shared[idx] != elsewhere ? 1 : 0;
          const int entity = gdim - b;  // 0 vertex, 1 edge, 2 face
          const int64_t lo = entity == 0 ? 1 : (entity == 1 ? P + 1 : P + E * N + 1);
          const int64_t hi = entity == 0 ? P : (entity == 1 ? P + E * N : P + E * N + F * N * N);
          wrong_ranges += id < lo || id > hi ? 1 : 0;
        }
      }
      EXPECT_EQ(wrong_flags, 0) << what << " rank " << pe_rank;
      EXPECT_EQ(wrong_ranges, 0) << what << " rank " << pe_rank;
    }
  }
}

// The subset is built by every rank together, also by ranks that select no element or hold
// none; each keeps the exact coordinates of its own selected elements.
TEST(DofmapMpi, SubsetByMaskOnEveryRankTogether) {
  mesh_t msh;
  owned_box(msh, 3, 2, 2, [](int32_t ex, int32_t ey, int32_t ez) { return ex + ey + ez; });
  space_t Xh = test::gll_space(3, 3);
  dofmap_t src, sub;
  src.init(msh, Xh);
  // Rank r selects every element e with (e + r) odd; the last rank of several selects none.
  const bool none = pe_size > 1 && pe_rank == pe_size - 1;
  std::vector<int32_t> sel;
  for (int32_t e = 0; e < msh.nelv; ++e) {
    if (none || (e + pe_rank) % 2 == 0) continue;
    for (int32_t p = 0; p < Xh.lxyz; ++p) sel.push_back(Xh.lxyz * e + p);
  }
  mask_t mask;
  mask.init_from_array(sel.data(), static_cast<int32_t>(sel.size()));
  src.subset_by_mask(sub, mask);
  const auto n = static_cast<int32_t>(sel.size());
  ASSERT_EQ(sub.size(), n);
  EXPECT_EQ(sub.msh->nelv, n / Xh.lxyz);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(sub.x[i], src.x[sel[i]]) << i;
    EXPECT_EQ(sub.y[i], src.y[sel[i]]) << i;
    EXPECT_EQ(sub.z[i], src.z[sel[i]]) << i;
  }
  int32_t total = sub.msh->nelv;
  MPI_Allreduce(MPI_IN_PLACE, &total, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  EXPECT_EQ(sub.msh->glb_nelv, total);
}
