#pragma once
// A Poisson problem with a known solution, for the tests of solvers and preconditioners:
// -lap u = g on the box [0, nx] x [0, ny] x [0, nz] (interior vertices moved by the deformed
// box), u = 0 on every side, exact solution u = sin(pi x / nx) sin(pi y / ny) sin(pi z / nz).
// The discrete system is the stiffness operator (Helmholtz with h1 = 1, no mass term) under a
// homogeneous Dirichlet condition on all boundary facets, right-hand side B g summed over the
// copies of shared points and masked. With nz = 0 the box is two-dimensional (u without the z
// factor); the Helmholtz operator exists only in 3-D, so there `ax` stays empty.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bc/bc_list.hpp"
#include "bc/zero_dirichlet.hpp"
#include "field/field.hpp"
#include "math/ax.hpp"
#include "sem/coef.hpp"
#include "support/coef_fixture.hpp"

namespace vork::test {

struct poisson_options {
  int32_t nx = 2, ny = 2, nz = 2;  // elements per direction; nz = 0: a 2-D box
  int32_t lx = 5;                  // points per direction in an element
  bool deformed = true;
};

struct poisson_fixture {
  coef_chain chain;          // mesh, space, dofmap, gather-scatter
  coef_t coef;
  zero_dirichlet_t bc;       // every boundary facet
  bc_list_t blst;            // holds bc
  std::unique_ptr<ax_t> ax;  // scalar Helmholtz operator (3-D only)
  field_t x, y, z;           // solution fields on the dofmap (three for vector solves)
  std::vector<double> f;     // the right-hand side
  std::vector<double> exact; // u at every point
  int32_t n = 0;             // values per field on this rank

  poisson_fixture() = default;
  poisson_fixture(const poisson_fixture&) = delete;
  poisson_fixture& operator=(const poisson_fixture&) = delete;

  /// Builds everything (log lines swallowed). Collective.
  void build(const poisson_options& opt = {});
  /// w = A u: the operator, the gather-scatter sum, the boundary list. Collective.
  void apply(double* w, const double* u);
  /// The largest |u(i) - exact(i)| over all ranks. Collective.
  double max_error(const double* u) const;
  /// sqrt(sum mult (f - A u)^2) / sqrt(volume), the solvers' residual norm of u. Collective.
  double residual_norm(const double* u);
  /// How far the linear map m(out, in) (n values each, `in` left as it is) is from symmetric
  /// in the solvers' inner product, each global point counted once: |<u, m v> - <m u, v>| /
  /// sqrt(<u, m u> <v, m v>) for two smooth fields u, v, not zero at the Dirichlet points so
  /// that a mask on one side only shows. Rounding level for a symmetric map. Collective.
  double symmetry_defect(const std::function<void(double*, const double*)>& m);
};

}  // namespace vork::test
