#pragma once
// One-element contractions shared by the Helmholtz kernels (scalar, vector, full stress).
//
// N > 0: the point count is a compile-time constant, every sum over l is written out as its N
// products and starts from the first one: ((p0 + p1) + p2) + ... The "onto" forms add the
// products one by one onto the current value: ((r + p0) + p1) + ...
// N = 0: the point count n is given at run time, every sum starts from 0.0 in a temporary and
// the "onto" forms add the finished sum once: r = r + (((0.0 + p0) + p1) + ...).
//
// Every output keeps this order whatever the loop nesting; each product is rounded before it
// is added (-ffp-contract=off). The innermost loops run over contiguous outputs so that the
// compiler vectorises them.
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vork::ax_helm_detail {

/// ((f(0) + f(1)) + ...) + f(N-1), written out.
template <int N, class F>
inline double first_sum(F&& f) {
  return [&]<std::size_t... L>(std::index_sequence<L...>) {
    return (... + f(static_cast<int>(L)));
  }(std::make_index_sequence<N>{});
}

/// ((r + f(0)) + f(1)) + ... + f(N-1), written out.
template <int N, class F>
inline double onto_sum(double r, F&& f) {
  return [&]<std::size_t... L>(std::index_sequence<L...>) {
    return (r + ... + f(static_cast<int>(L)));
  }(std::make_index_sequence<N>{});
}

/// ((0.0 + f(0)) + f(1)) + ... + f(n-1), as a loop.
template <class F>
inline double zero_sum(int32_t n, F&& f) {
  double s = 0.0;
  for (int32_t l = 0; l < n; ++l) s += f(l);
  return s;
}

/// A sum over l that starts the family's way: written out (N > 0) or from 0.0 (N = 0).
template <int N, class F>
inline double start_sum(int32_t n, F&& f) {
  if constexpr (N > 0)
    return first_sum<N>(f);
  else
    return zero_sum(n, f);
}

/// r plus a sum over l, the family's way: term by term (N > 0) or the finished sum (N = 0).
template <int N, class F>
inline double add_sum(double r, int32_t n, F&& f) {
  if constexpr (N > 0)
    return onto_sum<N>(r, f);
  else
    return r + zero_sum(n, f);
}

// The three directions of one element, n points per direction. `d` is an n x n matrix,
// first index fastest; out(i, j, k) = sum over l of d(a, l) * in(...) with a = i, j or k.
// The innermost loop runs over contiguous outputs (i, or the merged ij).

/// out(i, jk) = sum_l d(i, l) * in(l, jk), assigned; the sum starts the family's way.
template <int N>
inline void dir_r(double* __restrict out, const double* __restrict in,
                  const double* __restrict d, int32_t n_rt) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n2 = static_cast<int64_t>(n) * n;
#pragma GCC unroll 2
  for (int64_t jk = 0; jk < n2; ++jk)
    for (int32_t i = 0; i < n; ++i)
      out[i + n * jk] = start_sum<N>(n, [&](int l) { return d[i + n * l] * in[l + n * jk]; });
}

/// r = the sum (Add false: assigned, started the family's way) or r plus the sum (Add true:
/// added the family's way).
template <int N, bool Add, class F>
inline void put_sum(double& r, int32_t n, F&& f) {
  if constexpr (Add)
    r = add_sum<N>(r, n, f);
  else
    r = start_sum<N>(n, f);
}

/// out(i, j, k) = (or +=) sum_l d(j, l) * in(i, l, k).
template <int N, bool Add = false>
inline void dir_s(double* __restrict out, const double* __restrict in,
                  const double* __restrict d, int32_t n_rt) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n2 = static_cast<int64_t>(n) * n;
  for (int32_t k = 0; k < n; ++k)
#pragma GCC unroll 4
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i)
        put_sum<N, Add>(out[i + n * j + n2 * k], n,
                        [&](int l) { return d[j + n * l] * in[i + n * l + n2 * k]; });
}

/// out(ij, k) = (or +=) sum_l d(k, l) * in(ij, l).
template <int N, bool Add = false>
inline void dir_t(double* __restrict out, const double* __restrict in,
                  const double* __restrict d, int32_t n_rt) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n2 = static_cast<int64_t>(n) * n;
  for (int32_t k = 0; k < n; ++k)
#pragma GCC unroll 4
    for (int64_t ij = 0; ij < n2; ++ij)
      put_sum<N, Add>(out[ij + n2 * k], n,
                      [&](int l) { return d[k + n * l] * in[ij + n2 * l]; });
}

/// Asks for the next n3 values of each of the K streams (one cache line at a time) into the
/// outer caches, so that memory works while the current element is computed.
template <int K>
inline void prefetch_element(const double* const (&streams)[K], int64_t n3) {
  for (int64_t p = 0; p < n3; p += 8)
    for (int k = 0; k < K; ++k) __builtin_prefetch(streams[k] + p, 0, 2);
}

/// Weighted fluxes of C components at the n3 points of one element, h1 and the factors read
/// once per point for all components: wr = h1 * ((G11 ur + G12 us) + G13 ut), ws, wt alike.
/// wk holds, per component c, ur us ut wr ws wt at wk + (6 c + 0..5) n3.
template <int N, int C>
inline void helm_fluxes(double* __restrict wk, const double* __restrict h,
                        const double* __restrict a11, const double* __restrict a22,
                        const double* __restrict a33, const double* __restrict a12,
                        const double* __restrict a13, const double* __restrict a23,
                        int64_t n3_rt) {
  const int64_t n3 = N > 0 ? static_cast<int64_t>(N) * N * N : n3_rt;
  for (int64_t p = 0; p < n3; ++p)
    for (int c = 0; c < C; ++c) {
      double* const q = wk + 6 * c * n3 + p;
      const double r = q[0], s = q[n3], t = q[2 * n3];
      q[3 * n3] = h[p] * ((a11[p] * r + a12[p] * s) + a13[p] * t);
      q[4 * n3] = h[p] * ((a12[p] * r + a22[p] * s) + a23[p] * t);
      q[5 * n3] = h[p] * ((a13[p] * r + a23[p] * s) + a33[p] * t);
    }
}

/// The per-component Helmholtz stiffness of C components on nelv elements of n^3 points:
/// derivatives, weighted fluxes, transposed sums. Every step is finished for all components
/// before the next one starts. wk holds 6 C n^3 values (ur, us, ut, wr, ws, wt of each
/// component).
template <int N, int C>
inline void helm_elements(double* const (&aq)[C], const double* const (&q)[C],
                          const double* dx, const double* dy, const double* dz,
                          const double* dxt, const double* dyt, const double* dzt,
                          const double* h1, const double* g11, const double* g22,
                          const double* g33, const double* g12, const double* g13,
                          const double* g23, int32_t nelv, int32_t n_rt, double* wk) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n3 = static_cast<int64_t>(n) * n * n;
  auto work = [&](int c, int a) { return wk + (6 * c + a) * n3; };
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t off = n3 * e;
    if (e + 1 < nelv) {
      const int64_t nx = off + n3;
      if constexpr (C == 1) {
        prefetch_element<8>({q[0] + nx, h1 + nx, g11 + nx, g22 + nx, g33 + nx, g12 + nx,
                             g13 + nx, g23 + nx}, n3);
      } else {
        prefetch_element<10>({q[0] + nx, q[1] + nx, q[2] + nx, h1 + nx, g11 + nx, g22 + nx,
                              g33 + nx, g12 + nx, g13 + nx, g23 + nx}, n3);
      }
    }
    for (int c = 0; c < C; ++c) dir_r<N>(work(c, 0), q[c] + off, dx, n);
    for (int c = 0; c < C; ++c) dir_s<N>(work(c, 1), q[c] + off, dy, n);
    for (int c = 0; c < C; ++c) dir_t<N>(work(c, 2), q[c] + off, dz, n);
    helm_fluxes<N, C>(wk, h1 + off, g11 + off, g22 + off, g33 + off, g12 + off, g13 + off,
                      g23 + off, n3);
    for (int c = 0; c < C; ++c) dir_r<N>(aq[c] + off, work(c, 3), dxt, n);
    for (int c = 0; c < C; ++c) dir_s<N, true>(aq[c] + off, work(c, 4), dyt, n);
    for (int c = 0; c < C; ++c) dir_t<N, true>(aq[c] + off, work(c, 5), dzt, n);
  }
}

}  // namespace vork::ax_helm_detail
