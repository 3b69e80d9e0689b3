#pragma once
// The one-dimensional matrix of the element-wise filter.
#include <cstdint>
#include <string_view>

namespace vork {

/// fh = Phi D Phi^-1 and fht = its transpose (nx x nx, column by column), with
/// Phi(j, k) = phi_k(xi_j) at the nx Gauss-Lobatto-Legendre points and D = diag(trnsfr):
/// "nonBoyd" phi_k = P_k, "Boyd" phi_0 = P_0, phi_1 = P_1, phi_k = P_k - P_(k-2) (k from 0).
/// Another type leaves Phi zero, and its inversion stops the run.
void build_1d_cpu(double* fh, double* fht, const double* trnsfr, int32_t nx,
                  std::string_view filter_type);

}  // namespace vork
