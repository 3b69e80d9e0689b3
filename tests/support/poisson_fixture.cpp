/*
 * Poses a Poisson problem with a known sine solution on a box and measures how well a solver or
 * preconditioner does on it. build() must run first: it makes the mesh, coefficients, boundary
 * condition, operator and right-hand side that the other methods use. apply() is the assembled,
 * masked operator, and residual_norm() compares its result with f. The error and the inner
 * products are taken over all ranks, so the methods are to be called collectively.
 */
#include "poisson_fixture.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>

#include "comm/comm.hpp"
#include "math/math.hpp"
#include "support/box_mesh.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

void poisson_fixture::build(const poisson_options& opt) {
  const bool two_d = opt.nz == 0;
  {
    // Keeps what the mesh generation prints out of the test output; the captured text is dropped.
    stdio_capture quiet;
    if (two_d)
      box_mesh_2d(chain.msh, opt.nx, opt.ny, box_options{.deformed = opt.deformed});
    else
      box_mesh(chain.msh, opt.nx, opt.ny, opt.nz, box_options{.deformed = opt.deformed});
    quiet.finish();
  }
  chain.build(opt.lx);
  coef.init_all(chain.gs);
  n = chain.dof.size();

  bc.init_from_components(coef);
  const mesh_t& m = chain.msh;
  // A neighbour entry of 0 means the facet has no element on its other side, so the condition
  // covers the whole outer boundary.
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int32_t fc = 0; fc < m.nfcs(); ++fc)
      if (m.facet_neigh[fc + m.nfcs() * e] == 0) bc.mark_facet(fc, e);
  bc.finalize();
  blst.init();
  blst.append(bc);

  // Only the three-dimensional case creates the operator here; apply() and residual_norm()
  // dereference ax, so it has to be set before they run.
  if (!two_d) ax_helm_factory(ax, false);
  for (field_t* u : {&x, &y, &z}) u->init_external_dof(chain.dof);

  const double pi = 3.141592653589793;
  const double kx = pi / opt.nx, ky = pi / opt.ny, kz = two_d ? 0.0 : pi / opt.nz;
  // The negative Laplacian of the product of sines is lambda times that product, and the sines
  // vanish at coordinate 0 and at nx, ny, nz. For nx = ny = 2 in two dimensions lambda is 2 *
  // (pi/2)^2, about 4.93.
  const double lambda = kx * kx + ky * ky + kz * kz;
  exact.assign(static_cast<std::size_t>(n), 0.0);
  f.assign(static_cast<std::size_t>(n), 0.0);
  for (int32_t i = 0; i < n; ++i) {
    double u = std::sin(kx * chain.dof.x[i]) * std::sin(ky * chain.dof.y[i]);
    if (!two_d) u *= std::sin(kz * chain.dof.z[i]);
    exact[i] = u;
    f[i] = coef.B[i] * lambda * u;
  }
  // Same two steps in the same order as in apply(), so that f and the operator's result can be
  // subtracted point by point.
  chain.gs.op_vector(f.data(), n, 1);
  blst.apply_scalar_array(f.data(), n);
}

void poisson_fixture::apply(double* w, const double* u) {
  ax->compute(w, u, coef, chain.msh, chain.Xh);
  chain.gs.op_vector(w, n, 1);
  blst.apply_scalar_array(w, n);
}

double poisson_fixture::max_error(const double* u) const {
  double e = 0.0;
  for (int32_t i = 0; i < n; ++i) e = std::max(e, std::fabs(u[i] - exact[i]));
  MPI_Allreduce(MPI_IN_PLACE, &e, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return e;
}

double poisson_fixture::residual_norm(const double* u) {
  std::vector<double> w(static_cast<std::size_t>(n));
  apply(w.data(), u);
  for (int32_t i = 0; i < n; ++i) w[i] = f[i] - w[i];
  return std::sqrt(glsc3(w.data(), w.data(), coef.mult.data(), n) / coef.volume);
}

// Compares u.Mv with Mu.v, which agree for a symmetric m. Dividing by sqrt(|u.Mu * v.Mv|) makes
// the result independent of the scale of m: products 2.0 and 1.9 with u.Mu = 4 and v.Mv = 1 give
// 0.1 / 2 = 0.05.
double poisson_fixture::symmetry_defect(const std::function<void(double*, const double*)>& m) {
  const auto sz = static_cast<std::size_t>(n);
  std::vector<double> u(sz), v(sz), mu(sz), mv(sz);
  for (int32_t i = 0; i < n; ++i) {
    const double x = chain.dof.x[i], y = chain.dof.y[i], z = chain.dof.z[i];
    u[i] = std::sin(1.3 * x + 0.7 * y) * std::cos(0.9 * z) + 0.5;
    v[i] = std::cos(0.4 * x - 1.1 * z) * std::sin(2.1 * y + 0.3) - 0.2;
  }
  m(mu.data(), u.data());
  m(mv.data(), v.data());
  const double* w = coef.mult.data();
  const double umv = glsc3(u.data(), mv.data(), w, n), muv = glsc3(mu.data(), v.data(), w, n);
  const double umu = glsc3(u.data(), mu.data(), w, n), vmv = glsc3(v.data(), mv.data(), w, n);
  return std::fabs(umv - muv) / std::sqrt(std::fabs(umu * vmv));
}

}  // namespace vork::test
