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

// The s or t sweep: the direction's index c has stride sc, the other outer index a stride sa
// (s: a = k, sa = n^2, sc = n; t: a = j, sa = n, sc = n^2); loops a, i, c, e.
template <int N, bool ADD>
inline void sweep_st(double* __restrict out, const double* __restrict in,
                     const double* __restrict D, int32_t n_rt, int32_t nelv, bool t) {
  const int64_t n = N > 0 ? N : n_rt;
  if (n < 1) return;
  const int64_t n3 = n * n * n, sa = t ? n : n * n, sc = t ? n * n : n;
  for (int64_t a = 0; a < n; ++a)
    for (int64_t i = 0; i < n; ++i)
      for (int64_t c = 0; c < n; ++c)
        for (int64_t e = 0; e < nelv; ++e) {
          const int64_t base = i + sa * a + n3 * e;
          double s = 0.0;
          for (int64_t m = 0; m < n; ++m) s += D[c + n * m] * in[base + sc * m];
          double& o = out[base + sc * c];
          o = ADD ? o + s : s;
        }
}

/// out(i, j, k, e) (= or, with ADD, +=) sum_m D(j, m) in(i, m, k, e); loops k, i, j, e.
template <int N, bool ADD = false>
inline void sweep_s(double* out, const double* in, const double* D, int32_t n_rt, int32_t nelv) {
  sweep_st<N, ADD>(out, in, D, n_rt, nelv, false);
}

/// out(i, j, k, e) (= or, with ADD, +=) sum_m D(k, m) in(i, j, m, e); loops j, i, k, e.
template <int N, bool ADD = false>
inline void sweep_t(double* out, const double* in, const double* D, int32_t n_rt, int32_t nelv) {
  sweep_st<N, ADD>(out, in, D, n_rt, nelv, true);
}

}  // namespace vork::sx_detail

/// M(N) for every fixed order N of the families that reach 18 (explicit instantiations).
#define VORK_SX_LX18_ORDERS(M) VORK_OPR_FIXED_ORDERS(M) M(15) M(16) M(17) M(18)
