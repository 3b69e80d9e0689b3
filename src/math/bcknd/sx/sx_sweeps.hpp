#pragma once
// Building blocks of the vector-machine operator kernels: whole-field sweeps of one reference
// direction over all elements at once, the long loop innermost (over all (j, k, e) in r, over
// the elements in s and t), the short contraction over m innermost of all. Every sum starts
// from 0.0 and adds its products in increasing m. N > 0 fixes the points per direction at
// compile time, N = 0 takes them at run time. Points (i, j, k) of element e sit at
// i + n (j + n (k + n e)).
#include <cstdint>
#include <memory>

namespace vork::sx_detail {

/// Whole-field scratch of n values from the heap, released with the pointer; a request for
/// none still takes a minimal block.
inline std::unique_ptr<double[]> scratch(int64_t n) {
  return std::unique_ptr<double[]>(new double[n > 0 ? n : 1]);
}

/// lx^3 for lx > 0, else 0.
inline int64_t cube(int32_t lx) { return lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 0; }

/// out(i, q) = sum_m D(i, m) in(m, q), q over the n^2 nelv lines along r.
template <int N>
inline void sweep_r(double* __restrict out, const double* __restrict in, const double* __restrict D,
                    int32_t n_rt, int32_t nelv) {
  const int64_t n = N > 0 ? N : n_rt;
  if (n < 1) return;
  const int64_t cols = n * n * nelv;
  for (int64_t i = 0; i < n; ++i)
    for (int64_t q = 0; q < cols; ++q) {
      double s = 0.0;
      for (int64_t m = 0; m < n; ++m) s += D[i + n * m] * in[m + n * q];
      out[i + n * q] = s;
    }
}

/// out(i, j, k, e) (= or, with ADD, +=) sum_m D(j, m) in(i, m, k, e); loops k, i, j, e.
template <int N, bool ADD = false>
inline void sweep_s(double* __restrict out, const double* __restrict in, const double* __restrict D,
                    int32_t n_rt, int32_t nelv) {
  const int64_t n = N > 0 ? N : n_rt;
  if (n < 1) return;
  const int64_t n2 = n * n, n3 = n2 * n;
  for (int64_t k = 0; k < n; ++k)
    for (int64_t i = 0; i < n; ++i)
      for (int64_t j = 0; j < n; ++j)
        for (int64_t e = 0; e < nelv; ++e) {
          const int64_t base = i + n2 * k + n3 * e;
          double s = 0.0;
          for (int64_t m = 0; m < n; ++m) s += D[j + n * m] * in[base + n * m];
          double& o = out[base + n * j];
          o = ADD ? o + s : s;
        }
}

/// out(i, j, k, e) (= or, with ADD, +=) sum_m D(k, m) in(i, j, m, e); loops j, i, k, e.
template <int N, bool ADD = false>
inline void sweep_t(double* __restrict out, const double* __restrict in, const double* __restrict D,
                    int32_t n_rt, int32_t nelv) {
  const int64_t n = N > 0 ? N : n_rt;
  if (n < 1) return;
  const int64_t n2 = n * n, n3 = n2 * n;
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i)
      for (int64_t k = 0; k < n; ++k)
        for (int64_t e = 0; e < nelv; ++e) {
          const int64_t base = i + n * j + n3 * e;
          double s = 0.0;
          for (int64_t m = 0; m < n; ++m) s += D[k + n * m] * in[base + n2 * m];
          double& o = out[base + n2 * k];
          o = ADD ? o + s : s;
        }
}

}  // namespace vork::sx_detail

/// M(N) for every fixed order N of the families that reach 18 (explicit instantiations).
#define VORK_SX_LX18_ORDERS(M) VORK_OPR_FIXED_ORDERS(M) M(15) M(16) M(17) M(18)
