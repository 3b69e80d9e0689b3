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
#include <cstring>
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

// ---- Register-blocked contractions of the fixed-order members (even N) ----
//
// Rows of N points along i are held as N / W short vectors of W lanes (W = 4 when N is a
// multiple of 4, else 2); several rows share every loaded matrix column or operand vector.
// Each lane computes exactly the scalar sum of its output, term by term in the same order:
// only which outputs are computed together changes.

/// Lanes per short vector for order N: 4, 2, or 1 (odd N: not used by the blocked path).
template <int N>
inline constexpr int lanes = N % 4 == 0 ? 4 : (N % 2 == 0 ? 2 : 1);

template <int W>
struct simd_of {
  typedef double type __attribute__((vector_size(8 * W)));
};

template <int W>
using simd_t = typename simd_of<W>::type;

template <int W>
inline simd_t<W> vload(const double* p) {
  simd_t<W> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int W>
inline void vstore(double* p, const simd_t<W>& v) {
  std::memcpy(p, &v, sizeof v);
}

/// Hides where p points from the optimiser, so that the loads through it stay inside the
/// loop that uses them instead of being hoisted out and spilled to the stack.
inline void keep_in_loop(const double* __restrict& p) { asm("" : "+r"(p)); }

/// Rows per block for order N: about eight short-vector accumulators.
template <int N>
inline constexpr int block_rows = (8 * lanes<N>) / N > 0 ? (8 * lanes<N>) / N : 1;

/// acc(b, v) = (or +=, Add) sum_l col(l)_v * x(b, l): rows b of one block, a matrix column
/// of W lanes shared by the B rows; x(b, l) a scalar broadcast. Used for the sums along i.
template <int N, int B, bool Add>
inline void block_r(simd_t<lanes<N>> (&acc)[B][N / lanes<N>], const double* __restrict d,
                    const double* __restrict x, int64_t xrow) {
  constexpr int W = lanes<N>, V = N / W;
  keep_in_loop(d);
#pragma GCC unroll 2
  for (int l = 0; l < N; ++l) {
    simd_t<W> col[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) col[v] = vload<W>(d + W * v + N * l);
#pragma GCC unroll 16
    for (int b = 0; b < B; ++b) {
      const double xb = x[l + xrow * b];
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) {
        if (!Add && l == 0)
          acc[b][v] = col[v] * xb;
        else
          acc[b][v] = acc[b][v] + col[v] * xb;
      }
    }
  }
}

/// acc(b, v) = (or +=) sum_l in(l)_v * d(j + b, l): the sum along j of one k plane; in(l) is
/// the operand row l, shared by the B output rows j .. j + B - 1.
template <int N, int B, bool Add>
inline void block_s(simd_t<lanes<N>> (&acc)[B][N / lanes<N>], const double* __restrict d,
                    const double* __restrict in, int32_t j) {
  constexpr int W = lanes<N>, V = N / W;
  keep_in_loop(d);
#pragma GCC unroll 2
  for (int l = 0; l < N; ++l) {
    simd_t<W> row[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) row[v] = vload<W>(in + W * v + N * l);
#pragma GCC unroll 16
    for (int b = 0; b < B; ++b) {
      const double db = d[j + b + N * l];
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) {
        if (!Add && l == 0)
          acc[b][v] = row[v] * db;
        else
          acc[b][v] = acc[b][v] + row[v] * db;
      }
    }
  }
}

/// acc(b, v) = (or +=) sum_l in(j + b, l)_v * d(k, l): the sum along k; in points at row j
/// of plane 0, planes N^2 apart.
template <int N, int B, bool Add>
inline void block_t(simd_t<lanes<N>> (&acc)[B][N / lanes<N>], const double* __restrict d,
                    const double* __restrict in, int32_t k) {
  constexpr int W = lanes<N>, V = N / W;
  constexpr int64_t N2 = int64_t(N) * N;
#pragma GCC unroll 2
  for (int l = 0; l < N; ++l) {
    const double dk = d[k + N * l];
#pragma GCC unroll 16
    for (int b = 0; b < B; ++b)
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) {
        const simd_t<W> x = vload<W>(in + W * v + N * b + N2 * l);
        if (!Add && l == 0)
          acc[b][v] = x * dk;
        else
          acc[b][v] = acc[b][v] + x * dk;
      }
  }
}

template <int N, int B>
inline void block_store(double* __restrict out, const simd_t<lanes<N>> (&acc)[B][N / lanes<N>]) {
  constexpr int W = lanes<N>, V = N / W;
#pragma GCC unroll 16
  for (int b = 0; b < B; ++b)
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) vstore<W>(out + W * v + N * b, acc[b][v]);
}

/// Calls f.template operator()<B>(j) over j = 0, B, 2B, ... and once with the remainder
/// block of N mod B rows.
template <int N, int B, class F>
inline void over_row_blocks(F&& f) {
  int32_t j = 0;
  for (; j + B <= N; j += B) f.template operator()<B>(j);
  constexpr int R = N % B;
  if constexpr (R > 0) f.template operator()<R>(j);
}

/// r, s, t = the three reference derivatives of one element q (fixed order N, even):
/// r(i, j, k) = sum_l dx(i, l) q(l, j, k), s with dy along j, t with dz along k, each sum
/// from its first product.
template <int N, class F>
inline void blocked_derivatives(double* __restrict r, double* __restrict s,
                                double* __restrict t, const double* __restrict q,
                                const double* __restrict dx, const double* __restrict dy,
                                const double* __restrict dz, F&& per_plane) {
  constexpr int W = lanes<N>, V = N / W, B = block_rows<N>;
  constexpr int64_t N2 = int64_t(N) * N;
  for (int32_t k = 0; k < N; ++k) {
    per_plane(k);
    const int64_t pk = N2 * k;
    over_row_blocks<N, B>([&]<int Bn>(int32_t j) {
      simd_t<W> acc[Bn][V];
      block_r<N, Bn, false>(acc, dx, q + pk + N * j, N);
      block_store<N, Bn>(r + pk + N * j, acc);
    });
    over_row_blocks<N, B>([&]<int Bn>(int32_t j) {
      simd_t<W> acc[Bn][V];
      block_s<N, Bn, false>(acc, dy, q + pk, j);
      block_store<N, Bn>(s + pk + N * j, acc);
    });
    over_row_blocks<N, B>([&]<int Bn>(int32_t j) {
      simd_t<W> acc[Bn][V];
      block_t<N, Bn, false>(acc, dz, q + N * j, k);
      block_store<N, Bn>(t + pk + N * j, acc);
    });
  }
}

/// a = the three transposed sums of one element in one pass per output: the sum along i
/// from its first product, then the terms along j and the terms along k added one by one:
/// a(i, j, k) = (((sum_l dxt(i, l) r(l, j, k)) + dyt(j, 0) s(i, 0, k)) + ...) + dzt(k, 0)
/// t(i, j, 0) + ...
template <int N, class F>
inline void blocked_transposed(double* __restrict a, const double* __restrict r,
                               const double* __restrict s, const double* __restrict t,
                               const double* __restrict dxt, const double* __restrict dyt,
                               const double* __restrict dzt, F&& per_plane) {
  constexpr int W = lanes<N>, V = N / W, B = block_rows<N>;
  constexpr int64_t N2 = int64_t(N) * N;
  for (int32_t k = 0; k < N; ++k) {
    per_plane(k);
    const int64_t pk = N2 * k;
    over_row_blocks<N, B>([&]<int Bn>(int32_t j) {
      simd_t<W> acc[Bn][V];
      block_r<N, Bn, false>(acc, dxt, r + pk + N * j, N);
      block_s<N, Bn, true>(acc, dyt, s + pk, j);
      block_t<N, Bn, true>(acc, dzt, t + N * j, k);
      block_store<N, Bn>(a + pk + N * j, acc);
    });
  }
}

/// Whether order N takes the register-blocked path (even fixed orders).
template <int N>
inline constexpr bool blocked = N > 0 && lanes<N> > 1;

/// Software prefetch of the next element's K streams into the outer caches, issued in
/// small parts while the current element is computed, so that memory keeps working without
/// a burst of requests stalling the core. Stream 0 is the result (prefetched for writing).
template <int K>
struct element_prefetch {
  const double* s[K];
  int64_t n3;    // values per stream and element
  int64_t next;  // first value of the next element, -1 when there is none
  /// Part `part` of `parts`, for every stream.
  void part(int64_t part, int64_t parts) const {
    if (next < 0) return;
    const int64_t lines = (n3 + 7) / 8;
    const int64_t l0 = lines * part / parts, l1 = lines * (part + 1) / parts;
    for (int64_t l = l0; l < l1; ++l) {
      __builtin_prefetch(s[0] + next + 8 * l, 1, 2);
      for (int k = 1; k < K; ++k) __builtin_prefetch(s[k] + next + 8 * l, 0, 2);
    }
  }
};

/// Distance in values between two work arrays of n3 values: a little more than n3, so that
/// arrays of a power-of-two size (lx = 8: 4 KiB) do not start at the same place within a
/// page; a load from one would otherwise wait on an unrelated store to another (4K
/// aliasing).
inline constexpr int64_t work_stride(int64_t n3) { return n3 + 8; }

/// Weighted fluxes of C components at the n3 points of one element, h1 and the factors read
/// once per point for all components: wr = h1 * ((G11 ur + G12 us) + G13 ut), ws, wt alike.
/// wk holds, per component c, ur us ut at wk + (3 c + 0..2) m (m = work_stride(n3)); they
/// are replaced in place by wr ws wt (each point is read before it is written). Four points at a
/// time in short vectors, the last n3 mod 4 one by one; every lane computes the same
/// expression.
template <int N, int C>
inline void helm_fluxes(double* __restrict wk, const double* __restrict h,
                        const double* __restrict a11, const double* __restrict a22,
                        const double* __restrict a33, const double* __restrict a12,
                        const double* __restrict a13, const double* __restrict a23,
                        int64_t n3_rt) {
  const int64_t n3 = N > 0 ? static_cast<int64_t>(N) * N * N : n3_rt;
  const int64_t m = work_stride(n3);
  auto point = [&]<class T, class L, class S>(int64_t p, L&& load, S&& store) {
    const T hp = load(h + p), b11 = load(a11 + p), b22 = load(a22 + p), b33 = load(a33 + p),
            b12 = load(a12 + p), b13 = load(a13 + p), b23 = load(a23 + p);
#pragma GCC unroll 3
    for (int c = 0; c < C; ++c) {
      double* const q = wk + 3 * c * m + p;
      const T r = load(q), s = load(q + m), t = load(q + 2 * m);
      store(q, hp * ((b11 * r + b12 * s) + b13 * t));
      store(q + m, hp * ((b12 * r + b22 * s) + b23 * t));
      store(q + 2 * m, hp * ((b13 * r + b23 * s) + b33 * t));
    }
  };
  const int64_t nv = n3 - n3 % 4;
  for (int64_t p = 0; p < nv; p += 4)
    point.template operator()<simd_t<4>>(
        p, [](const double* x) { return vload<4>(x); },
        [](double* x, const simd_t<4>& v) { vstore<4>(x, v); });
  for (int64_t p = nv; p < n3; ++p)
    point.template operator()<double>(
        p, [](const double* x) { return *x; }, [](double* x, double v) { *x = v; });
}

/// The per-component Helmholtz stiffness of C components on nelv elements of n^3 points:
/// derivatives, weighted fluxes, transposed sums. Every step is finished for all components
/// before the next one starts. wk holds at least 3 C work_stride(n^3) values (ur, us, ut of
/// each component, then wr, ws, wt in their place); 6 C n^3 values always suffice.
template <int N, int C>
inline void helm_elements(double* const (&aq)[C], const double* const (&q)[C],
                          const double* dx, const double* dy, const double* dz,
                          const double* dxt, const double* dyt, const double* dzt,
                          const double* h1, const double* g11, const double* g22,
                          const double* g33, const double* g12, const double* g13,
                          const double* g23, int32_t nelv, int32_t n_rt, double* wk) {
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n3 = static_cast<int64_t>(n) * n * n;
  const int64_t m = work_stride(n3);
  auto work = [&](int c, int a) { return wk + (3 * c + a) * m; };
  for (int32_t e = 0; e < nelv; ++e) {
    const int64_t off = n3 * e;
    // Results and operands of each component, h1 and the six factors.
    constexpr int K = 2 * C + 7;
    element_prefetch<K> pf;
    for (int c = 0; c < C; ++c) {
      pf.s[c] = aq[c];
      pf.s[C + c] = q[c];
    }
    const double* const shared[7] = {h1, g11, g22, g33, g12, g13, g23};
    for (int a = 0; a < 7; ++a) pf.s[2 * C + a] = shared[a];
    pf.n3 = n3;
    pf.next = e + 1 < nelv ? off + n3 : -1;
    if constexpr (blocked<N>) {
      // One part per plane of every sweep (forward and transposed, per component).
      const int64_t parts = 2 * C * N;
      for (int c = 0; c < C; ++c)
        blocked_derivatives<N>(work(c, 0), work(c, 1), work(c, 2), q[c] + off, dx, dy, dz,
                               [&](int32_t k) { pf.part(c * N + k, parts); });
    } else {
      pf.part(0, 3);
      for (int c = 0; c < C; ++c) dir_r<N>(work(c, 0), q[c] + off, dx, n);
      for (int c = 0; c < C; ++c) dir_s<N>(work(c, 1), q[c] + off, dy, n);
      for (int c = 0; c < C; ++c) dir_t<N>(work(c, 2), q[c] + off, dz, n);
      pf.part(1, 3);
    }
    helm_fluxes<N, C>(wk, h1 + off, g11 + off, g22 + off, g33 + off, g12 + off, g13 + off,
                      g23 + off, n3);
    if constexpr (blocked<N>) {
      const int64_t parts = 2 * C * N;
      for (int c = 0; c < C; ++c)
        blocked_transposed<N>(aq[c] + off, work(c, 0), work(c, 1), work(c, 2), dxt, dyt, dzt,
                              [&](int32_t k) { pf.part((C + c) * N + k, parts); });
    } else {
      pf.part(2, 3);
      for (int c = 0; c < C; ++c) dir_r<N>(aq[c] + off, work(c, 0), dxt, n);
      for (int c = 0; c < C; ++c) dir_s<N, true>(aq[c] + off, work(c, 1), dyt, n);
      for (int c = 0; c < C; ++c) dir_t<N, true>(aq[c] + off, work(c, 2), dzt, n);
    }
  }
}

}  // namespace vork::ax_helm_detail
