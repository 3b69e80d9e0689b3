#pragma once
// Fast-diagonalisation solver of the extended element boxes: the local solver of the
// overlapping Schwarz smoother. Every element is widened by one point at each end of every
// 1-D line (nl = lx + 2 points per direction) and its box problem is replaced by the separable
// operator M_t x M_s x K_r + M_t x K_s x M_r + K_t x M_s x M_r (M_s x K_r + K_s x M_r in 2-D),
// built from 1-D stiffness K and mass M of each direction. Each pair is diagonalised once at
// set-up (A z = lambda B z), so a solve is two tensor-product transforms and one product.
//
// At each end of a line the mesh's facet type decides: 0 extends into the neighbour (its last
// GLL interval, scaled by its own length), 1 is a Dirichlet end (end point and overlap point
// excluded), another positive type a natural end (overlap point excluded), a negative type a
// natural end whose decoupled overlap point stays as a mode of eigenvalue 1. A type-0 end
// without a neighbour (a boundary facet nothing marked) is taken as natural.
//
// Box layout: point (i, j, k) of an extended box at i + nl*(j + nl*k), boxes one after the
// other element by element. The space, dofmap, gather-scatter handle and mesh are borrowed.
#include <cstdint>
#include <vector>

#include "common/aligned.hpp"

namespace vork {

class dofmap_t;
class gs_t;
class mesh_t;
class space_t;

class fdm_t {
 public:
  fdm_t() = default;
  fdm_t(const fdm_t&) = delete;
  fdm_t& operator=(const fdm_t&) = delete;
  ~fdm_t() { free(); }

  /// Per element and direction d (0 r, 1 s, 2 t): slot 0 the nl x nl eigenvector matrix
  /// (column c = eigenvector c in solver order, rows of excluded points zero), slot 1 its
  /// transpose; slot s of (d, e) starts at nl*nl*(s + 2*(d + dim*e)).
  aligned_vector<double> eigvec;
  /// Per element, per box point: 1 / (lambda_r(i) + lambda_s(j) [+ lambda_t(k)]), 0 where the
  /// sum is not above the threshold.
  aligned_vector<double> inv_eigsum;
  /// Per element: neighbour lengths across facets 0, 2, 4 (left) and 1, 3, 5 (right), normal
  /// to the shared face (0 without a neighbour), and the element's own mean lengths.
  std::vector<double> len_left_r, len_left_s, len_left_t;
  std::vector<double> len_own_r, len_own_s, len_own_t;
  std::vector<double> len_right_r, len_right_s, len_right_t;
  /// Work field of the length exchange, one value per dofmap point.
  aligned_vector<double> len_field;
  space_t* space = nullptr;     // not owned
  dofmap_t* dofmap = nullptr;   // not owned
  gs_t* gs = nullptr;           // not owned
  mesh_t* mesh = nullptr;       // not owned

  /// Releases the arrays and drops the references; safe when never initialised.
  void free();
  /// e = the local solutions of all boxes for the right-hand sides r (nl^dim values per
  /// element each). r is used as scratch and destroyed. Stops with "fdm: local solver needs
  /// lx >= 3 (lx = N)" on a space with fewer than three points per direction. Local.
  void compute(double* e, double* r);
  /// Releases what was held, then measures the element lengths, exchanges them with the face
  /// neighbours (one gather-scatter sum) and builds the eigen data. With lx < 3 only the
  /// references are kept (nothing is exchanged on any rank). Collective. Stops with
  /// "fdm: dsygv failed (info = N)" when an eigen-solve fails.
  void init(space_t& space, dofmap_t& dofmap, gs_t& gs);

  /// Points per extended line (lx + 2); 0 when never initialised.
  int32_t nl() const;
  /// The mesh dimension (2 or 3); 0 when never initialised.
  int32_t dim() const;
};

/// The extended 1-D stiffness (a) or mass (a = false) matrix of one line, nl x nl column by
/// column, for the given end types and lengths, from the reference stiffness ahat ((n+1)^2)
/// and weights bhat (n+1) of order n. The types are used as given (no neighbour check).
void fdm_setup_fast1d_a(double* A, int32_t left_type, int32_t right_type, double left_len,
                        double own_len, double right_len, const double* ahat, int32_t n);
void fdm_setup_fast1d_b(double* B, int32_t left_type, int32_t right_type, double left_len,
                        double own_len, double right_len, const double* bhat, int32_t n);

}  // namespace vork
