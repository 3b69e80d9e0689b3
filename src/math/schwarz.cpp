/*
 * Applies an overlapping Schwarz step in which each element is extended by one ghost layer and
 * solved as a separate box. init builds the extended space, its gather-scatter and the inverse
 * overlap counts; compute fills the ghost layers, solves, adds the overlapping solutions and
 * weights them. init has to run before compute and stores the addresses of the level objects, so
 * these must outlive its use. Both methods work in work1 and work2, so one object can serve only
 * one computation at a time.
 */
#include "math/schwarz.hpp"

#include "bc/bc_list.hpp"
#include "device/device.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"

namespace vork {

namespace {

template <class V>
void release(V& v) {
  // Swapping with an empty temporary gives the storage back, whereas clear() would keep the
  // capacity.
  V().swap(v);
}

// Visits the face-interior points of the six faces of box e: f(p1, p2) with p1 the position
// at depth l1 and p2 at depth l2 of the same face, x faces (low, high) first, then y, then z.
template <class F>
void for_face_points(int32_t l1, int32_t l2, int32_t nx, int32_t ny, int32_t nz, int32_t e,
                     F&& f) {
  const int64_t o = static_cast<int64_t>(nx) * ny * nz * e;
  const auto at = [&](int32_t i, int32_t j, int32_t k) { return o + i + nx * (j + static_cast<int64_t>(ny) * k); };
  // The loops run from 1 to size - 2, so box edges and corners are left out. With nx = 6, l1 = 0
  // and l2 = 2 the x faces pair position 0 with 2 and 5 with 3.
  for (int32_t k = 1; k < nz - 1; ++k)
    for (int32_t j = 1; j < ny - 1; ++j) {
      f(at(l1, j, k), at(l2, j, k));
      f(at(nx - 1 - l1, j, k), at(nx - 1 - l2, j, k));
    }
  for (int32_t k = 1; k < nz - 1; ++k)
    for (int32_t i = 1; i < nx - 1; ++i) {
      f(at(i, l1, k), at(i, l2, k));
      f(at(i, ny - 1 - l1, k), at(i, ny - 1 - l2, k));
    }
  for (int32_t j = 1; j < ny - 1; ++j)
    for (int32_t i = 1; i < nx - 1; ++i) {
      f(at(i, j, l1), at(i, j, l2));
      f(at(i, j, nz - 1 - l1), at(i, j, nz - 1 - l2));
    }
}

}  // namespace

void schwarz_toext3d(double* a, const double* b, int32_t n, int32_t nelv) {
  const int32_t N = n + 2;
  const int64_t ext = static_cast<int64_t>(N) * N * N, reg = static_cast<int64_t>(n) * n * n;
  // The copy below fills only the inside, so the ghost layer stays zero. For n = 4 the box has 6
  // points per direction, and regular point (0, 0, 0) lands at (1, 1, 1), offset 43.
  rzero(a, static_cast<int32_t>(ext * nelv));
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < n; ++k)
      for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
          a[ext * e + (i + 1) + N * ((j + 1) + N * (k + 1))] = b[reg * e + i + n * (j + n * k)];
}

void schwarz_toreg3d(double* b, const double* a, int32_t n, int32_t nelv) {
  const int32_t N = n + 2;
  const int64_t ext = static_cast<int64_t>(N) * N * N, reg = static_cast<int64_t>(n) * n * n;
  // Ghost values are dropped here, so whatever they should contribute has to be added inward
  // beforehand.
  for (int32_t e = 0; e < nelv; ++e)
    for (int32_t k = 0; k < n; ++k)
      for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
          b[reg * e + i + n * (j + n * k)] = a[ext * e + (i + 1) + N * ((j + 1) + N * (k + 1))];
}

void schwarz_extrude(double* a1, int32_t l1, double f1, const double* a2, int32_t l2, double f2,
                     int32_t nx, int32_t ny, int32_t nz, int32_t nelv) {
  // With f1 = 0 the old value still enters as 0 * a1, so it has to be finite.
  for (int32_t e = 0; e < nelv; ++e)
    for_face_points(l1, l2, nx, ny, nz, e,
                    [&](int64_t p1, int64_t p2) { a1[p1] = f1 * a1[p1] + f2 * a2[p2]; });
}

void schwarz_extrude_self(double* a, int32_t l1, double f1, int32_t l2, double f2, int32_t nx,
                          int32_t ny, int32_t nz, int32_t nelv) {
  schwarz_extrude(a, l1, f1, a, l2, f2, nx, ny, nz, nelv);
}

void schwarz_apply_weights(double* e, const double* weights, int32_t n, int32_t nelv) {
  const int64_t reg = static_cast<int64_t>(n) * n * n;
  // The layer of slot m along a direction; a layer that an earlier slot already names (the
  // middle plane at n = 3) is weighted once.
  const int32_t layer[4] = {0, 1, n - 2, n - 1};
  // For n = 3 the layers are 0, 1, 1, 2 and slot 2 is skipped; from n = 4 on all four slots count.
  bool first[4];
  for (int32_t m = 0; m < 4; ++m) {
    first[m] = true;
    for (int32_t q = 0; q < m; ++q) first[m] = first[m] && layer[q] != layer[m];
  }
  for (int32_t el = 0; el < nelv; ++el) {
    double* u = e + reg * el;
    const auto w = [&](int32_t a, int32_t b, int32_t m, int32_t d) {
      return weights[a + n * (b + n * (m + 4 * (d + 3 * static_cast<int64_t>(el))))];
    };
    const auto at = [&](int32_t i, int32_t j, int32_t k) -> double& { return u[i + n * (j + n * k)]; };
    for (int32_t z = 0; z < n; ++z)
      for (int32_t y = 0; y < n; ++y)
        for (int32_t m = 0; m < 4; ++m)
          if (first[m]) at(layer[m], y, z) *= w(y, z, m, 0);
    // x starts at 2 and ends at n - 3 because the first pass has already weighted the outer x
    // layers. The z pass narrows y in the same way, so no point is weighted twice. Points further
    // in than two layers keep their value, and for n = 4 only the first pass does any work.
    for (int32_t z = 0; z < n; ++z)
      for (int32_t x = 2; x <= n - 3; ++x)
        for (int32_t m = 0; m < 4; ++m)
          if (first[m]) at(x, layer[m], z) *= w(x, z, m, 1);
    for (int32_t y = 2; y <= n - 3; ++y)
      for (int32_t x = 2; x <= n - 3; ++x)
        for (int32_t m = 0; m < 4; ++m)
          if (first[m]) at(x, y, layer[m]) *= w(x, y, m, 2);
  }
}

void schwarz_t::init(space_t& Xh_lvl, dofmap_t& dm_lvl, gs_t& gs_lvl, bc_list_t& bclst_lvl,
                     mesh_t& msh_lvl) {
  // Releasing the earlier state first lets init be called again for another level.
  free();
  const int32_t N = Xh_lvl.lx + 2;
  Xh_ext.init(GLL, N, N, N);
  dm_ext.init(msh_lvl, Xh_ext);
  gs_ext.init(dm_ext);
  work1.assign(dm_ext.size(), 0.0);
  work2.assign(dm_ext.size(), 0.0);
  const int64_t n = Xh_lvl.lx;
  // There are four layers of n * n weights per direction. The indexing below steps over three
  // directions per element, so gdim has to be 3.
  weights.assign(n * n * 4 * msh_lvl.gdim * msh_lvl.nelv, 0.0);
  fdm.init(Xh_lvl, dm_lvl, gs_lvl);
  msh = &msh_lvl;
  Xh = &Xh_lvl;
  bclst = &bclst_lvl;
  dm = &dm_lvl;
  gs_h = &gs_lvl;

  // How many box solutions reach each regular point: one per element sharing it, plus one
  // for each neighbouring box whose ghost layer covers it.
  const int32_t nelv = msh->nelv, n_ext = dm_ext.size(), n_lvl = dm->size();
  double* w1 = work1.data();
  double* w2 = work2.data();
  // A field of ones goes through the same exchange as the solution in compute, without the solve,
  // so each point ends up with its number of contributions.
  rone(w2, n_ext);
  rzero(w1, n_ext);
  schwarz_extrude(w1, 0, 0.0, w2, 0, 1.0, N, N, N, nelv);
  gs_ext.op_vector(w2, n_ext, GS_OP_ADD);
  // Subtracting the saved own value leaves the neighbour's part: 1 + 1 - 1 = 1 at a shared face,
  // and 1 - 1 = 0 where there is no neighbour.
  schwarz_extrude(w2, 0, 1.0, w1, 0, -1.0, N, N, N, nelv);
  schwarz_extrude_self(w2, 2, 1.0, 0, 1.0, N, N, N, nelv);
  schwarz_toreg3d(w1, w2, Xh->lx, nelv);
  gs_h->op_vector(w1, n_lvl, GS_OP_ADD);
  const int32_t lx = Xh->lx;
  const int32_t layer[4] = {0, 1, lx - 2, lx - 1};
  const int64_t reg = n * n * n;
  for (int32_t e = 0; e < nelv; ++e) {
    const double* cnt = w1 + reg * e;
    const auto at = [&](int32_t i, int32_t j, int32_t k) { return cnt[i + lx * (j + lx * k)]; };
    for (int32_t m = 0; m < 4; ++m)
      for (int32_t b = 0; b < lx; ++b)
        for (int32_t a = 0; a < lx; ++a) {
          double* w = weights.data() + a + n * (b + n * (m + 4 * 3 * static_cast<int64_t>(e)));
          const int64_t dir = 4 * n * n;
          // The count includes the element's own box and is therefore at least 1, so the division
          // is defined. Two contributions give a weight of 0.5.
          w[0] = 1.0 / at(layer[m], a, b);
          w[dir] = 1.0 / at(a, layer[m], b);
          w[2 * dir] = 1.0 / at(a, b, layer[m]);
        }
  }
}

void schwarz_t::compute(double* e, double* r) {
  const int32_t n = Xh->lx, N = n + 2, nelv = msh->nelv;
  const int32_t n_ext = dm_ext.size(), n_lvl = dm->size();
  double* w1 = work1.data();
  double* w2 = work2.data();
  // The conditions are applied to r itself, so the caller's residual may change.
  bclst->apply_scalar_array(r, n_lvl);
  // Each ghost point takes the neighbour's first-interior residual (0 without a neighbour).
  schwarz_toext3d(w1, r, n, nelv);
  schwarz_extrude_self(w1, 0, 0.0, 2, 1.0, N, N, N, nelv);
  gs_ext.op_vector(w1, n_ext, GS_OP_ADD);
  // Takes the element's own value out of the sum again. With 3 here and 5 next door the ghost
  // point goes from 3 to 8 and then to 5.
  schwarz_extrude_self(w1, 0, 1.0, 2, -1.0, N, N, N, nelv);
  // The solve reads w1 and writes w2; after it w1 is free to hold the saved ghost values.
  fdm.compute(w2, w1);
  // Each ghost point of w2 then holds the neighbouring box's solution at this element's first
  // interior point, which is added there.
  schwarz_extrude(w1, 0, 0.0, w2, 0, 1.0, N, N, N, nelv);
  gs_ext.op_vector(w2, n_ext, GS_OP_ADD);
  schwarz_extrude(w2, 0, 1.0, w1, 0, -1.0, N, N, N, nelv);
  schwarz_extrude_self(w2, 2, 1.0, 0, 1.0, N, N, N, nelv);
  schwarz_toreg3d(e, w2, n, nelv);
  gs_h->op_vector(e, n_lvl, GS_OP_ADD);
  bclst->apply_scalar_array(e, n_lvl);
  // The weights come last because they are the inverse counts of the complete sum, including the
  // gather-scatter over shared points.
  schwarz_apply_weights(e, weights.data(), n, nelv);
}

void schwarz_t::free() {
  release(work1);
  release(work2);
  release(weights);
  if (weights_d) device_free(weights_d);
  Xh_ext.free();
  gs_ext.free();
  dm_ext.free();
  fdm.free();
  // The level objects belong to the caller, so their pointers are only cleared.
  Xh = nullptr;
  bclst = nullptr;
  dm = nullptr;
  gs_h = nullptr;
  msh = nullptr;
  if (event) device_event_destroy(event);
}

}  // namespace vork
