/*
 * Computes Lagrange weights at a point and assembles them into 1-D operator matrices.
 * build_interp_matrix and semhat call fd_weights_full once per evaluation point, then copy the
 * column of the wanted derivative order into one matrix row. semhat obtains its points first,
 * because the later matrices are evaluated on them.
 */
#include "sem/fast3d.hpp"

#include <algorithm>
#include <vector>

#include "math/math.hpp"
#include "sem/speclib.hpp"

namespace vork {

// Nodes enter one at a time: after step i, rows 0..i hold the weights for x[0..i]. The nodes must
// be distinct, since their differences are divisors. With nodes -1 and 1, xx = 0 and m = 1, the
// values are 0.5, 0.5 and the derivatives -0.5, 0.5.
void fd_weights_full(double xx, const double* x, int32_t n, int32_t m, double* c) {
  const int32_t ld = n + 1;
  auto at = [&](int32_t j, int32_t k) -> double& { return c[j + ld * k]; };
  for (int32_t i = 0; i < ld * (m + 1); ++i) c[i] = 0.0;
  at(0, 0) = 1.0;
  double c1 = 1.0;
  double c4 = x[0] - xx;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t mn = std::min(i, m);
    double c2 = 1.0;
    const double c5 = c4;
    c4 = x[i] - xx;
    for (int32_t j = 0; j <= i - 1; ++j) {
      const double c3 = x[i] - x[j];
      c2 = c2 * c3;
      if (j == i - 1) {
        // Row i from row i - 1, which still holds the previous step's values.
        for (int32_t k = mn; k >= 1; --k)
          at(i, k) = c1 * (k * at(i - 1, k - 1) - c5 * at(i - 1, k)) / c2;
        at(i, 0) = -c1 * c5 * at(i - 1, 0) / c2;
      }
      // k descends so that column k - 1 is read before this step overwrites it.
      for (int32_t k = mn; k >= 1; --k) at(j, k) = (c4 * at(j, k) - k * at(j, k - 1)) / c3;
      at(j, 0) = c4 * at(j, 0) / c3;
    }
    c1 = c2;
  }
}

void build_interp_matrix(double* jh, double* jht, const double* z, const double* w, int32_t n,
                         int32_t m, int32_t ider) {
  std::vector<double> wk(static_cast<size_t>(m) * (ider + 1));
  for (int32_t i = 0; i < n; ++i) {
    fd_weights_full(z[i], w, m - 1, ider, wk.data());
    for (int32_t j = 0; j < m; ++j) {
      // The recurrence needs the lower orders too, but only the last column is kept.
      const double v = wk[j + static_cast<size_t>(m) * ider];
      jh[i + n * j] = v;
      jht[j + m * i] = v;
    }
  }
}

void semhat(double* a, double* b, double* c, double* d, double* z, double* dint, double* jint,
            double* bg, double* zg, double* dg, double* jg, int32_t n, double* w) {
  const int32_t np = n + 1;
  zwgll(z, b, np);
  for (int32_t i = 0; i < np; ++i) {
    fd_weights_full(z[i], z, n, 1, w);
    for (int32_t j = 0; j < np; ++j) d[i + np * j] = w[np + j];
  }
  if (n == 1) return;

  // Interior transfers: weights of the n - 1 interior nodes, written from w's second entry.
  const int32_t ni = n - 1;
  for (int32_t i = 0; i < np; ++i) {
    // Starting at z + 1 with n - 2 leaves out both end points.
    fd_weights_full(z[i], z + 1, n - 2, 1, w + 1);
    for (int32_t j = 0; j < ni; ++j) {
      jint[i + np * j] = w[1 + j];
      dint[i + np * j] = w[1 + ni + j];
    }
  }

  // The products are accumulated, so a must start at zero.
  rzero(a, np * np);
  for (int32_t i = 0; i < np; ++i) {
    for (int32_t j = 0; j < np; ++j) {
      for (int32_t k = 0; k < np; ++k) a[j + np * i] += d[k + np * i] * (d[k + np * j] * b[k]);
      c[j + np * i] = d[j + np * i] * b[j];
    }
  }

  zw_gauss_legendre(zg, bg, ni);
  for (int32_t i = 0; i < ni; ++i) {
    fd_weights_full(zg[i], z, n, 1, w);
    for (int32_t j = 0; j < np; ++j) {
      jg[i + ni * j] = w[j];
      dg[i + ni * j] = w[np + j];
    }
  }
}

}  // namespace vork
