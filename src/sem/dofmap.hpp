#pragma once
// The point map of one function space on one mesh: for every quadrature point (i, j, k) of
// every local element e a global point id, a flag telling whether another rank also holds the
// point, and the point's coordinates. Its local size lx*ly*lz*nelv is the length of every field.
//
// Arrays are flat, first index fastest: point (i, j, k) of element e (all from 0) is entry
// i + lx*(j + ly*(k + lz*e)).
//
// Global ids come from the mesh's global vertex ids and its global edge and facet numbering
// only, so every rank derives the same id for the same point without communicating. Vertices
// keep their mesh ids 1..P (P the largest vertex id over all ranks); edge-interior points take
// P+1 .. P+E*N (E global edges, N = lx-2 interior points per edge); face-interior points follow
// with N*N per global facet; element-interior points are 0 and never shared.
//
// The mesh and the space are borrowed and must outlive the dofmap.
#include <cstdint>
#include <memory>
#include <vector>

namespace vork {

class mask_t;
class mesh_t;
class space_t;

class dofmap_t {
 public:
  std::vector<int64_t> global_id;  // global point id; 0 inside elements
  /// Per point: its vertex, edge or face is held by another rank too. n_points entries.
  std::unique_ptr<bool[]> shared;
  std::vector<double> x;           // coordinates
  std::vector<double> y;
  std::vector<double> z;           // stays 0 in two dimensions
  int32_t n_points = 0;            // lx*ly*lz*nelv
  mesh_t* msh = nullptr;           // not owned
  /// The mesh of the last subset_by_mask; owned, lives until the next subset, init or free.
  std::unique_ptr<mesh_t> subset_mesh;
  space_t* Xh = nullptr;  // not owned
  void* x_d = nullptr;    // device copies of x, y, z; null in this build, never released here
  void* y_d = nullptr;
  void* z_d = nullptr;

  dofmap_t();
  dofmap_t(const dofmap_t&) = delete;
  dofmap_t& operator=(const dofmap_t&) = delete;
  virtual ~dofmap_t();

  /// Builds this dofmap on other's mesh for `Xh`, then replaces the coordinates by other's:
  /// copied when the point counts per element agree, interpolated otherwise.
  virtual void init_from_dofmap(const dofmap_t& other, space_t& Xh);
  /// lx*ly*lz times the mesh's global element count, in 8-byte arithmetic.
  virtual int64_t global_size() const;
  /// The local point count.
  virtual int32_t size() const { return n_points; }
  /// Builds `subset` on a new sub-mesh of the elements whose points `mask` selects (whole
  /// elements, point by point in element order), with this dofmap's exact coordinates.
  /// Collective over vork_comm; stops with "Subset mesh not implemented for 2d" on a 2-D mesh.
  /// A second subset, init or free of this dofmap invalidates the first subset's mesh.
  virtual void subset_by_mask(dofmap_t& subset, const mask_t& mask);
  /// Releases what the dofmap held, then builds ids, flags and coordinates of `Xh` on `msh`.
  /// Stops with "Invalid dimension of function space for the given mesh" (nothing released)
  /// when a 3-D mesh gets a space with lz = 1 or a 2-D mesh one with lz > 1, and with
  /// "Mesh element N is not set" when element slot N (from 1) was never filled, and, for a
  /// space of more than two points in some direction, with "Two different mesh edges join the
  /// vertices with ids A and B: a periodic direction needs one, or at least three, element
  /// layers" on a mesh with an edge clash (the same on every rank). No communication.
  virtual void init(mesh_t& msh, space_t& Xh);
  /// Releases the arrays and the subset mesh, nullifies the mesh and space pointers; safe on
  /// a dofmap never initialised or already freed.
  virtual void free();

 private:
  void number_points();
  void generate_xyz();
};

// ---- Coordinate generation, one element slab (lx*ly*lz values per component) at a time ----

/// Linear (trilinear, bilinear in 2-D) map of element `el` from its vertices; z untouched in 2-D.
void dofmap_xyz_linear(const space_t& Xh, const mesh_t& msh, int32_t el, double* x_e,
                       double* y_e, double* z_e);
/// Quadratic map of element `el` through the prescribed midpoints of its type-4 sides
/// (types[s], params[s][0..2] = x, y, z of side s, nek5000 side order, from 0).
void dofmap_xyz_midpoint(const space_t& Xh, const mesh_t& msh, int32_t el, double* x_e,
                         double* y_e, double* z_e, const int32_t* types,
                         const double (*params)[5]);
/// Adds the circular arc of side `side` (0..7) with signed radius params[0] to the x and y of
/// the element slab. Stops with "Radius to small for arced element surface" when
/// |2r| <= 1.0000100135803223 * chord length.
void dofmap_arc_edge(int32_t side, const double* params, double* x_e, double* y_e, double* z_e,
                     const space_t& Xh, const mesh_t& msh, int32_t el, int32_t gdim);
/// h(i, d, m) at h[i + lx*(d + 3*m)], d = 0..2, m = 0, 1: (1 -+ points(i, d)) / 2; the third
/// direction is all ones in 2-D.
void dofmap_edge_blend_weights(double* h, const double* points, int32_t gdim, int32_t lx);
/// Transfinite (Gordon-Hall) extension of the boundary data of an n^3 (n^2) array x over the
/// 1-D points zg: mode 1 from the vertices, mode 2 from vertices and edges, any other mode
/// also from the faces (3-D). work1 and work2 hold n^3 (n^2) values each.
void gordon_hall_extend_3d(double* x, const double* zg, int32_t n, int32_t mode, double* work1,
                           double* work2);
void gordon_hall_extend_2d(double* x, const double* zg, int32_t n, int32_t mode, double* work1,
                           double* work2);

}  // namespace vork
