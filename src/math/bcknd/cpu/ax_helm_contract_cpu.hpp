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
// The C components of a vector kernel share every loop over the element's points; the
// component loop sits just outside the contiguous innermost loop.

/// out[c](i, jk) = sum_l d(i, l) * in[c](l, jk), assigned; the sum starts the family's way.
template <int N, int C, class PO, class PI>
inline void dir_r(PO const (&out)[C], PI const (&in)[C], const double* d,
                  int32_t n_rt) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n2 = static_cast<int64_t>(n) * n;
  for (int64_t jk = 0; jk < n2; ++jk)
    for (int c = 0; c < C; ++c)
      for (int32_t i = 0; i < n; ++i)
        out[c][i + n * jk] =
            start_sum<N>(n, [&](int l) { return d[i + n * l] * in[c][l + n * jk]; });
}

/// out[c](i, j, k) = sum_l d(j, l) * in[c](i, l, k), assigned.
template <int N, int C, class PO, class PI>
inline void dir_s(PO const (&out)[C], PI const (&in)[C], const double* d,
                  int32_t n_rt) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n2 = static_cast<int64_t>(n) * n;
  for (int32_t k = 0; k < n; ++k)
    for (int32_t j = 0; j < n; ++j)
      for (int c = 0; c < C; ++c)
        for (int32_t i = 0; i < n; ++i)
          out[c][i + n * j + n2 * k] = start_sum<N>(
              n, [&](int l) { return d[j + n * l] * in[c][i + n * l + n2 * k]; });
}

/// out[c](ij, k) = sum_l d(k, l) * in[c](ij, l), assigned.
template <int N, int C, class PO, class PI>
inline void dir_t(PO const (&out)[C], PI const (&in)[C], const double* d,
                  int32_t n_rt) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n2 = static_cast<int64_t>(n) * n;
  for (int32_t k = 0; k < n; ++k)
    for (int c = 0; c < C; ++c)
      for (int64_t ij = 0; ij < n2; ++ij)
        out[c][ij + n2 * k] =
            start_sum<N>(n, [&](int l) { return d[k + n * l] * in[c][ij + n2 * l]; });
}

/// out[c](i, j, k) += sum_l d(j, l) * in[c](i, l, k), the family's way of adding.
template <int N, int C, class PO, class PI>
inline void dir_s_add(PO const (&out)[C], PI const (&in)[C], const double* d,
                      int32_t n_rt) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n2 = static_cast<int64_t>(n) * n;
  for (int32_t k = 0; k < n; ++k)
    for (int32_t j = 0; j < n; ++j)
      for (int c = 0; c < C; ++c)
        for (int32_t i = 0; i < n; ++i) {
          double& r = out[c][i + n * j + n2 * k];
          r = add_sum<N>(r, n, [&](int l) { return d[j + n * l] * in[c][i + n * l + n2 * k]; });
        }
}

/// out[c](ij, k) += sum_l d(k, l) * in[c](ij, l), the family's way of adding.
template <int N, int C, class PO, class PI>
inline void dir_t_add(PO const (&out)[C], PI const (&in)[C], const double* d,
                      int32_t n_rt) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n2 = static_cast<int64_t>(n) * n;
  for (int32_t k = 0; k < n; ++k)
    for (int c = 0; c < C; ++c)
      for (int64_t ij = 0; ij < n2; ++ij) {
        double& r = out[c][ij + n2 * k];
        r = add_sum<N>(r, n, [&](int l) { return d[k + n * l] * in[c][ij + n2 * l]; });
      }
}


/// The per-component Helmholtz stiffness of C components on nelv elements of n^3 points:
/// derivatives, weighted fluxes h1 * ((G11 ur + G12 us) + G13 ut) ..., transposed sums.
/// wk holds 6 C n^3 values (ur, us, ut, wr, ws, wt of each component).
template <int N, int C>
inline void helm_elements(double* const (&aq)[C], const double* const (&q)[C],
                          const double* dx, const double* dy, const double* dz,
                          const double* dxt, const double* dyt, const double* dzt,
                          const double* h1, const double* g11, const double* g22,
                          const double* g33, const double* g12, const double* g13,
                          const double* g23, int32_t nelv, int32_t n_rt, double* wk) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n3 = static_cast<int64_t>(n) * n * n;
  double* fr[C];
  double* fs[C];
  double* ft[C];
  double* wr[C];
  double* ws[C];
  double* wt[C];
  for (int c = 0; c < C; ++c) {
    fr[c] = wk + (6 * c + 0) * n3;
    fs[c] = wk + (6 * c + 1) * n3;
    ft[c] = wk + (6 * c + 2) * n3;
    wr[c] = wk + (6 * c + 3) * n3;
    ws[c] = wk + (6 * c + 4) * n3;
    wt[c] = wk + (6 * c + 5) * n3;
  }
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t off = n3 * e;
    const double* qe[C];
    double* ae[C];
    for (int c = 0; c < C; ++c) {
      qe[c] = q[c] + off;
      ae[c] = aq[c] + off;
    }
    dir_r<N, C>(fr, qe, dx, n);
    dir_s<N, C>(fs, qe, dy, n);
    dir_t<N, C>(ft, qe, dz, n);
    const double* h = h1 + off;
    const double* a11 = g11 + off;
    const double* a22 = g22 + off;
    const double* a33 = g33 + off;
    const double* a12 = g12 + off;
    const double* a13 = g13 + off;
    const double* a23 = g23 + off;
    for (int64_t p = 0; p < n3; ++p)
      for (int c = 0; c < C; ++c) {
        const double r = fr[c][p], s = fs[c][p], t = ft[c][p];
        wr[c][p] = h[p] * ((a11[p] * r + a12[p] * s) + a13[p] * t);
        ws[c][p] = h[p] * ((a12[p] * r + a22[p] * s) + a23[p] * t);
        wt[c][p] = h[p] * ((a13[p] * r + a23[p] * s) + a33[p] * t);
      }
    dir_r<N, C>(ae, wr, dxt, n);
    dir_s_add<N, C>(ae, ws, dyt, n);
    dir_t_add<N, C>(ae, wt, dzt, n);
  }
}

}  // namespace vork::ax_helm_detail
