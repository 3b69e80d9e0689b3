/*
 * Builds the one-dimensional filter matrix by sampling the chosen basis at the quadrature points,
 * inverting that matrix numerically, scaling the rows of the inverse and multiplying by the basis
 * again.
 */
#include "filter/bcknd/cpu/elementwise_filter_cpu.hpp"

#include <algorithm>
#include <vector>

#include "math/matrix.hpp"
#include "math/mxm.hpp"
#include "math/tensor.hpp"
#include "sem/speclib.hpp"

namespace vork {

void build_1d_cpu(double* fh, double* fht, const double* trnsfr, int32_t nx,
                  std::string_view filter_type) {
  const std::size_t nn = static_cast<std::size_t>(nx) * nx;
  std::vector<double> phi(nn, 0.0), w(nn, 0.0), d(nn, 0.0), L(static_cast<std::size_t>(nx));
  std::vector<double> z(static_cast<std::size_t>(nx)), wts(static_cast<std::size_t>(nx));
  zwgll(z.data(), wts.data(), nx);
  // W(k, j) = phi_k(xi_j): row = basis function, column = point.
  for (int32_t j = 0; j < nx; ++j) {
    legendre_poly(L.data(), z[j], nx - 1);
    if (filter_type == "Boyd") {
      // P_k and P_(k-2) agree at both ends of the interval, so every function from k = 2 on
      // vanishes there. At xi = 1 with nx = 4 the column is 1, 1, 0, 0.
      for (int32_t k = 0; k < nx; ++k) w[k + nx * j] = k < 2 ? L[k] : L[k] - L[k - 2];
    } else if (filter_type == "nonBoyd") {
      for (int32_t k = 0; k < nx; ++k) w[k + nx * j] = L[k];
    }
  }
  trsp(phi.data(), nx, w.data(), nx);  // Phi = W^T: u = Phi c
  matrix_t inv;
  inv.init(nx, nx);
  std::copy(phi.begin(), phi.end(), inv.x());
  inv.bcknd_inverse(1);
  for (int32_t k = 0; k < nx; ++k) d[k + nx * k] = trnsfr[k];
  mxm(d.data(), nx, inv.x(), nx, fh, nx);        // fh = D Phi^-1
  // fh is an input of this product, so the result goes to w, whose basis values are no longer
  // needed once phi holds them.
  mxm(phi.data(), nx, fh, nx, w.data(), nx);     // W = Phi fh
  std::copy(w.begin(), w.end(), fh);
  trsp(fht, nx, fh, nx);
}

}  // namespace vork
