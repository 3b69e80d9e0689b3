#pragma once
// Additive overlapping Schwarz smoother of one polynomial level (three-dimensional meshes).
// Every element is widened by one layer of points into an extended box of N = lx + 2 points
// per direction whose outer (ghost) layer sees the residual at the face neighbour's first
// interior points; each box is solved exactly by the fast-diagonalisation solver, the box
// solutions are summed back onto the level's points, overlap contributions included, and
// every point is divided by the number of solutions that reached it. The summed box
// solutions form a symmetric map; the division, applied once to the result, makes the step
// non-symmetric (plain CG preconditioned with it stalls, GMRES converges).
//
// Box point (i, j, k), each 0..N-1, of element e lies at i + N*(j + N*(k + N*e)); the
// element's own point (i, j, k) is box point (i+1, j+1, k+1). Depth l from a face is index l
// from the low face and N-1-l from the high one: 0 the ghost layer, 1 the face points, 2 the
// first interior points. Only face-interior points (both tangential indices in 1..N-2) are
// exchanged, so box edges and corners never reach the result.
//
// The level's space, dofmap, gather-scatter handle, boundary list and mesh are borrowed; the
// extended space, dofmap, gather-scatter and the box solver are owned.
#include <cstdint>

#include "common/aligned.hpp"
#include "gs/gather_scatter.hpp"
#include "math/fdm.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

class bc_list_t;
class mesh_t;

class schwarz_t {
 public:
  schwarz_t() = default;
  schwarz_t(const schwarz_t&) = delete;
  schwarz_t& operator=(const schwarz_t&) = delete;
  ~schwarz_t() { free(); }

  aligned_vector<double> work1;  // extended layout, N^3 * nelv values
  aligned_vector<double> work2;
  /// Reciprocal overlap counts: weights(a, b, m, d, e) at a + n*(b + n*(m + 4*(d + gdim*e)))
  /// belongs to the point of element e whose index along direction d is 0, 1, n-2, n-1 for
  /// m = 0..3 and whose two other indices are (a, b) in natural order.
  aligned_vector<double> weights;
  void* work1_d = nullptr;  // device copies; never set in this build
  void* work2_d = nullptr;
  void* weights_d = nullptr;
  space_t Xh_ext;   // N points per direction
  gs_t gs_ext;      // of dm_ext
  dofmap_t dm_ext;  // neighbouring boxes share their ghost layers
  fdm_t fdm;
  space_t* Xh = nullptr;        // not owned
  bc_list_t* bclst = nullptr;   // not owned
  dofmap_t* dm = nullptr;       // not owned
  gs_t* gs_h = nullptr;         // not owned
  mesh_t* msh = nullptr;        // not owned
  void* event = nullptr;        // never created in this build

  /// e = the smoothed correction for the residual r (level size each). r is masked by the
  /// boundary list in place (callers rely on it). Three gather-scatter sums: two over gs_ext,
  /// one over gs_h; allocates nothing (lx <= 12). Collective.
  void compute(double* e, double* r);
  /// Releases what was held, then builds the extended space, dofmap and gather-scatter, the
  /// box solver and the overlap weights. Stops with "Invalid dimension of function space for
  /// the given mesh" on a two-dimensional mesh. Collective.
  void init(space_t& Xh, dofmap_t& dm, gs_t& gs_h, bc_list_t& bclst, mesh_t& msh);
  /// Releases the work storage, the extended objects and the box solver, drops the
  /// references; never touches the level's objects. Safe when never built.
  void free();
};

// ---- Kernels on extended boxes (n the level's points per direction, N = n + 2) ----

/// a = 0 in full, then a(i+1, j+1, k+1, e) = b(i, j, k, e).
void schwarz_toext3d(double* a, const double* b, int32_t n, int32_t nelv);
/// b(i, j, k, e) = a(i+1, j+1, k+1, e).
void schwarz_toreg3d(double* b, const double* a, int32_t n, int32_t nelv);
/// On every face of every box, at each face-interior point: a1 at depth l1 = f1 * a1 at depth
/// l1 + f2 * a2 at depth l2 (same tangential indices); x faces, then y, then z.
void schwarz_extrude(double* a1, int32_t l1, double f1, const double* a2, int32_t l2, double f2,
                     int32_t nx, int32_t ny, int32_t nz, int32_t nelv);
/// The same with a1 = a2 = a.
void schwarz_extrude_self(double* a, int32_t l1, double f1, int32_t l2, double f2, int32_t nx,
                          int32_t ny, int32_t nz, int32_t nelv);
/// Multiplies e (n^3 per element) by the weights, each point once: the layers 0, 1, n-2, n-1
/// along x (a plane that is two of them, at n = 3, once), then those along y with x in
/// 2..n-3, then those along z with x and y in 2..n-3.
void schwarz_apply_weights(double* e, const double* weights, int32_t n, int32_t nelv);

}  // namespace vork
