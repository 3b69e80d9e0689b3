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
  return [&]<std::size_t... L>(std::index_sequence<L...>) { return (... + f(static_cast<int>(L))); }
  (std::make_index_sequence<N>{});
}

/// ((r + f(0)) + f(1)) + ... + f(N-1), written out.
template <int N, class F>
inline double onto_sum(double r, F&& f) {
  return [&]<std::size_t... L>(std::index_sequence<L...>) {
    return (r + ... + f(static_cast<int>(L)));
  }
  (std::make_index_sequence<N>{});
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

/// W doubles handled as one short vector (the compiler's vector extension); arithmetic on it
/// works lane by lane, each lane rounded as the scalar operation would be.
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

/// W copies of x.
template <int W>
inline simd_t<W> vsplat(double x) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) { return simd_t<W>{((void)I, x)...}; }
  (std::make_index_sequence<W>{});
}

// Register-blocked form of the three directions for a fixed point count N: each direction
// is a small product out[r + ldo c] (=, or += when Add) sum_l V[r + ldv l] * S(l, c), with V
// read as short vectors down contiguous rows and S(l, c) as one value spread over the lanes.
// A block keeps RB vectors of rows times CB columns of sums in registers, so a load of V
// serves CB columns and a spread value serves RB vectors. Every sum still starts with its
// first product (Add false) or from out (Add true) and takes the products in the order of l.

/// One register block: RB short vectors of W rows from r0, CB columns from c0. Vector rb
/// starts at row r0 + W rb, the last one at r0 + Last instead when Last >= 0: it may then
/// overlap the one before, which computes the shared rows the same way. All of the block's
/// values are read before any is written, so an overlap is also right when Add is set.
template <int N, int W, int RB, int CB, bool Add, int Last = -1, class S>
[[gnu::always_inline]] inline void product_block(double* __restrict out, int64_t ldo,
                                                 const double* V, int64_t ldv, S&& s, int64_t r0,
                                                 int64_t c0) {
  constexpr auto row = [](int rb) { return Last >= 0 && rb == RB - 1 ? Last : W * rb; };
  // Opaque to the optimiser, so that the loads of V stay in this block instead of being
  // hoisted (and spilled) across blocks.
  asm volatile("" : "+r"(V));
  simd_t<W> acc[CB][RB];
  if constexpr (Add)
#pragma GCC unroll 8
    for (int cb = 0; cb < CB; ++cb)
#pragma GCC unroll 8
      for (int rb = 0; rb < RB; ++rb) acc[cb][rb] = vload<W>(out + r0 + row(rb) + ldo * (c0 + cb));
  auto step = [&]<bool First>(int l) {
    simd_t<W> v[RB];
#pragma GCC unroll 8
    for (int rb = 0; rb < RB; ++rb) v[rb] = vload<W>(V + r0 + row(rb) + ldv * l);
#pragma GCC unroll 8
    for (int cb = 0; cb < CB; ++cb) {
      const simd_t<W> b = vsplat<W>(s(l, c0 + cb));
#pragma GCC unroll 8
      for (int rb = 0; rb < RB; ++rb) {
        const simd_t<W> p = v[rb] * b;
        if constexpr (First)
          acc[cb][rb] = p;
        else
          acc[cb][rb] = acc[cb][rb] + p;
      }
    }
  };
  // The first product starts each sum (Add false); the rest are added in the order of l.
  step.template operator()<!Add>(0);
#pragma GCC unroll 2
  for (int l = 1; l < N; ++l) step.template operator()<false>(l);
#pragma GCC unroll 8
  for (int cb = 0; cb < CB; ++cb)
#pragma GCC unroll 8
    for (int rb = 0; rb < RB; ++rb) vstore<W>(out + r0 + row(rb) + ldo * (c0 + cb), acc[cb][rb]);
}

/// Columns [0, Cols) of one row block, CB at a time, the last Cols mod CB together.
template <int N, int Cols, int W, int RB, bool Add, int Last = -1, class S>
[[gnu::always_inline]] inline void product_columns(double* out, int64_t ldo, const double* V,
                                                   int64_t ldv, S&& s, int64_t r0) {
  constexpr int CB = 4;
  constexpr int full = Cols - Cols % CB;
  for (int64_t c0 = 0; c0 < full; c0 += CB)
    product_block<N, W, RB, CB, Add, Last>(out, ldo, V, ldv, s, r0, c0);
  if constexpr (Cols % CB > 0)
    product_block<N, W, RB, Cols % CB, Add, Last>(out, ldo, V, ldv, s, r0, full);
}

/// out[r + ldo c] (= or +=) sum_l V[r + ldv l] * S(l, c) for r < Rows, c < Cols, l < N:
/// rows in blocks of 8 (two short vectors of 4), then the rest in vectors of 4, 2 and 1.
/// With Overlap, an odd number of Rows above 4 ends instead with a vector of 4 at Rows - 4
/// that overlaps the full vector before it, in the same block as that one.
template <int N, int Rows, int Cols, bool Add, bool Overlap = false, class S>
[[gnu::always_inline]] inline void small_product(double* out, int64_t ldo, const double* V,
                                                 int64_t ldv, S&& s) {
  if constexpr (Overlap && Rows > 4 && Rows % 2 == 1) {
    constexpr int q = Rows / 4;  // full vectors; the last, q - 1, shares rows with the tail
    constexpr int pairs = q % 2 == 0 ? q / 2 - 1 : q / 2;  // blocks of two before the last
    for (int64_t r0 = 0; r0 < 8 * pairs; r0 += 8)
      product_columns<N, Cols, 4, 2, Add>(out, ldo, V, ldv, s, r0);
    constexpr int r_last = 8 * pairs;
    if constexpr (q % 2 == 0)  // vectors q - 2 and q - 1 and the tail
      product_columns<N, Cols, 4, 3, Add, Rows - 4 - r_last>(out, ldo, V, ldv, s, r_last);
    else  // vector q - 1 and the tail
      product_columns<N, Cols, 4, 2, Add, Rows - 4 - r_last>(out, ldo, V, ldv, s, r_last);
    return;
  }
  constexpr int R8 = Rows - Rows % 8;
  for (int64_t r0 = 0; r0 < R8; r0 += 8)
    product_columns<N, Cols, 4, 2, Add>(out, ldo, V, ldv, s, r0);
  constexpr int rem = Rows % 8;
  if constexpr (rem >= 4) product_columns<N, Cols, 4, 1, Add>(out, ldo, V, ldv, s, R8);
  constexpr int R4 = R8 + (rem >= 4 ? 4 : 0);
  if constexpr (rem % 4 >= 2) product_columns<N, Cols, 2, 1, Add>(out, ldo, V, ldv, s, R4);
  constexpr int R2 = R4 + (rem % 4 >= 2 ? 2 : 0);
  if constexpr (rem % 2 == 1) product_columns<N, Cols, 1, 1, Add>(out, ldo, V, ldv, s, R2);
}

// The three directions of one element, n points per direction. `d` is an n x n matrix,
// first index fastest; out(i, j, k) = sum over l of d(a, l) * in(...) with a = i, j or k.
// The innermost loop runs over contiguous outputs (i, or the merged ij).

/// out(i, jk) = sum_l d(i, l) * in(l, jk), assigned; the sum starts the family's way.
template <int N>
inline void dir_r(double* __restrict out, const double* __restrict in, const double* __restrict d,
                  int32_t n_rt) {
  // Rows of N: blocked where N splits into vectors of 4 and 2 or N mod 4 = 3 (a last vector
  // overlapping the one before); for N = 5, 9, 13 the plain loop below measured faster.
  if constexpr (N > 0 && (N % 2 == 0 || N % 4 == 3)) {
    small_product<N, N, N * N, false, true>(out, N, d, N,
                                      [&](int l, int64_t c) { return in[l + N * c]; });
    return;
  }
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
inline void dir_s(double* __restrict out, const double* __restrict in, const double* __restrict d,
                  int32_t n_rt) {
  if constexpr (N > 0 && (N % 2 == 0 || N % 4 == 3)) {  // as in dir_r
    for (int k = 0; k < N; ++k)
      small_product<N, N, N, Add, true>(out + N * N * k, N, in + N * N * k, N,
                                  [&](int l, int64_t c) { return d[c + N * l]; });
    return;
  }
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
inline void dir_t(double* __restrict out, const double* __restrict in, const double* __restrict d,
                  int32_t n_rt) {
  // Blocked for every fixed N but 5, where the plain loop below measured faster (its
  // one-column and one-row tails are a fifth of the work); rows of an odd N above 3 end
  // with an overlapping vector.
  if constexpr (N > 0 && N != 5) {
    small_product<N, N * N, N, Add, (N > 3)>(out, N * N, in, N * N,
                                    [&](int l, int64_t c) { return d[c + N * l]; });
    return;
  }
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n2 = static_cast<int64_t>(n) * n;
  for (int32_t k = 0; k < n; ++k)
#pragma GCC unroll 4
    for (int64_t ij = 0; ij < n2; ++ij)
      put_sum<N, Add>(out[ij + n2 * k], n, [&](int l) { return d[k + n * l] * in[ij + n2 * l]; });
}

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
                        const double* __restrict a13, const double* __restrict a23, int64_t n3_rt) {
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
inline void helm_elements(double* const (&aq)[C], const double* const (&q)[C], const double* dx,
                          const double* dy, const double* dz, const double* dxt, const double* dyt,
                          const double* dzt, const double* h1, const double* g11, const double* g22,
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
    // A third of the next element's lines before each of the three steps.
    pf.part(0, 3);
    for (int c = 0; c < C; ++c) dir_r<N>(work(c, 0), q[c] + off, dx, n);
    for (int c = 0; c < C; ++c) dir_s<N>(work(c, 1), q[c] + off, dy, n);
    for (int c = 0; c < C; ++c) dir_t<N>(work(c, 2), q[c] + off, dz, n);
    pf.part(1, 3);
    helm_fluxes<N, C>(wk, h1 + off, g11 + off, g22 + off, g33 + off, g12 + off, g13 + off,
                      g23 + off, n3);
    pf.part(2, 3);
    for (int c = 0; c < C; ++c) dir_r<N>(aq[c] + off, work(c, 0), dxt, n);
    for (int c = 0; c < C; ++c) dir_s<N, true>(aq[c] + off, work(c, 1), dyt, n);
    for (int c = 0; c < C; ++c) dir_t<N, true>(aq[c] + off, work(c, 2), dzt, n);
  }
}

}  // namespace vork::ax_helm_detail
