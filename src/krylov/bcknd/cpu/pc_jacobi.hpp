#pragma once
// Point-Jacobi preconditioner: the inverse of the diagonal of the assembled Helmholtz operator
// h1 K + h2 B (the mass term only when the coefficient set's ifh2 is on), applied as a
// pointwise product. The diagonal is built per element from the metric factors and the
// transposed derivative matrices, scaled by h1, completed by h2 B, summed over the copies of
// shared points (on every rank) and inverted. No boundary point is excluded; a zero diagonal
// becomes an infinite value unguarded.
//
// The kernels take lx points in every direction: the space must be 3-D with lx = ly = lz.
// The coefficient set, dofmap and gather-scatter handle are borrowed.
#include <cstdint>
#include <vector>

#include "common/aligned.hpp"
#include "krylov/precon.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class gs_t;

class jacobi_t : public pc_t {
 public:
  jacobi_t() = default;
  ~jacobi_t() override { jacobi_t::free(); }

  /// Recomputes d from the current coefficients; one gather-scatter sum. Collective.
  void update() override;
  /// z = r * d over n values; r unchanged, no communication.
  void solve(double* z, const double* r, int32_t n) override;
  /// Frees (through the dynamic type), keeps the references, sizes d and updates. Stops with
  /// "jacobi: space must be 3-D with lx = ly = lz (lx = .., ly = .., lz = ..)" otherwise.
  /// Collective.
  virtual void init(coef_t& coef, dofmap_t& dof, gs_t& gs_h);
  /// Releases d and drops the references; safe when never initialised.
  virtual void free();

  aligned_vector<double> d;   // inverse assembled diagonal, in the dofmap's point order
  gs_t* gs_h = nullptr;       // not owned
  dofmap_t* dof = nullptr;    // not owned
  coef_t* coef = nullptr;     // not owned
};

/// Per element from zero: all r-terms G11(l,j,k) dxt(i,l)^2 by ascending l, then the s-terms
/// G22(i,l,k) dyt(j,l)^2, then the t-terms G33(i,j,l) dzt(k,l)^2; on deformed elements only,
/// the cross terms at the vertex indices {0, lx-1} (one point at lx = 1), three passes r, s, t
/// of a <- (a + p) + q. d, G.. hold lx^3 values per element; dxt, dyt, dzt are lx x lx.
/// One template per fixed N = 2..14 and the generic member with lx last; they agree bitwise.
template <int N>
void jacobi_update_lx(double* d, const double* dxt, const double* dyt, const double* dzt,
                      const double* G11, const double* G22, const double* G33, const double* G12,
                      const double* G13, const double* G23, const std::vector<bool>& deformed,
                      int32_t nelv);
void jacobi_update_lx(double* d, const double* dxt, const double* dyt, const double* dzt,
                      const double* G11, const double* G22, const double* G33, const double* G12,
                      const double* G13, const double* G23, const std::vector<bool>& deformed,
                      int32_t nelv, int32_t lx);
/// The fixed kernel for lx = 2..14, the generic one otherwise.
void jacobi_update_dispatch(double* d, const double* dxt, const double* dyt, const double* dzt,
                            const double* G11, const double* G22, const double* G33,
                            const double* G12, const double* G13, const double* G23,
                            const std::vector<bool>& deformed, int32_t nelv, int32_t lx);

/// Scales an element-local diagonal d by h1, adds h2 B when the set's ifh2 is on, sums it
/// over gs_h and inverts it (the steps after the kernel, shared by the Jacobi family); with
/// `mean` the sum is first multiplied by the inverse multiplicity. Collective.
void jacobi_assemble_invert(double* d, const coef_t& coef, const dofmap_t& dof, gs_t& gs_h,
                            bool mean = false);

}  // namespace vork
