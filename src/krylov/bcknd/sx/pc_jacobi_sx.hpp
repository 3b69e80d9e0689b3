#pragma once
// Point-Jacobi preconditioner of the vector backend: the diagonal of jacobi_t computed with
// the element index innermost in every kernel loop. It differs from the CPU member: the
// three terms of each l are added together (r, s, t of l = 0, then of l = 1, ...), the cross
// terms go to every element whatever its deformed flag, and without the mass term the
// assembled sum is divided by the point's number of copies before the inversion.
#include <cstdint>

#include "common/aligned.hpp"
#include "krylov/precon.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class gs_t;

class sx_jacobi_t : public pc_t {
 public:
  sx_jacobi_t() = default;
  ~sx_jacobi_t() override { sx_jacobi_t::free(); }

  /// Recomputes d; one gather-scatter sum. Collective.
  void update() override;
  /// z = r * d over n values.
  void solve(double* z, const double* r, int32_t n) override;
  /// As jacobi_t::init; stops with "sx_jacobi: space must be 3-D with lx = ly = lz (...)".
  virtual void init(coef_t& coef, dofmap_t& dof, gs_t& gs_h);
  /// Releases d and drops the references; safe when never initialised.
  virtual void free();

  aligned_vector<double> d;
  gs_t* gs_h = nullptr;     // not owned
  dofmap_t* dof = nullptr;  // not owned
  coef_t* coef = nullptr;   // not owned
};

/// Adds the element diagonals to d (not cleared here): per point the r, s and t terms of
/// l = 0, then of l = 1, ...; then the cross terms at the vertices of every element. One
/// template per fixed N = 2..14 and the generic member with lx last; they agree bitwise.
template <int N>
void sx_jacobi_update_lx(double* d, const double* dxt, const double* dyt, const double* dzt,
                         const double* G11, const double* G22, const double* G33,
                         const double* G12, const double* G13, const double* G23, int32_t nelv);
void sx_jacobi_update_lx(double* d, const double* dxt, const double* dyt, const double* dzt,
                         const double* G11, const double* G22, const double* G33,
                         const double* G12, const double* G13, const double* G23, int32_t nelv,
                         int32_t lx);

}  // namespace vork
