#include "math/bcknd/cpu/tensor_cpu.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "math/mxm.hpp"

namespace vork {

namespace {

// Sum of the n products x[p * sx] * y[p * sy], p ascending. With N > 0 the n = N terms are
// written out and the sum starts from the first product; with N = 0 it is a loop from 0.0.
template <int N>
inline double contract(const double* x, int64_t sx, const double* y, int64_t sy, int32_t n) {
  if constexpr (N > 0) {
    return [&]<std::size_t... P>(std::index_sequence<P...>) {
      return (... + (x[static_cast<int64_t>(P) * sx] * y[static_cast<int64_t>(P) * sy]));
    }(std::make_index_sequence<N>{});
  } else {
    double s = 0.0;
    for (int32_t p = 0; p < n; ++p) s += x[p * sx] * y[p * sy];
    return s;
  }
}

// out[r + ldo c] = ((0.0 + V[r] S(0, c)) + V[r + ldv] S(1, c)) + ... over l < n, for r < rows
// and c < cols: the value of contract<0>(V + r, ldv, <S(., c)>, n), column by column. R and L
// fix rows and n at compile time (0: run time); the order is the same either way.
template <int R, int L, class S>
inline void columns_from_zero(double* __restrict out, int64_t ldo, const double* __restrict V,
                              int64_t ldv, S&& s, int32_t rows_rt, int64_t cols, int32_t n_rt) {
  const int32_t rows = R > 0 ? R : rows_rt;
  const int32_t n = L > 0 ? L : n_rt;
  for (int64_t c = 0; c < cols; ++c) {
    double* __restrict o = out + ldo * c;
    for (int32_t r = 0; r < rows; ++r) o[r] = 0.0;
    for (int32_t l = 0; l < n; ++l) {
      const double b = s(l, c);
      const double* __restrict vl = V + ldv * l;
      for (int32_t r = 0; r < rows; ++r) o[r] += vl[r] * b;
    }
  }
}

// The three stages on one element with every sum from 0.0 in the order of p, as contract<0>
// takes it; the outputs of one column are summed together so that the inner loop runs over
// contiguous values. NV and NU fix the sizes at compile time (0: run time).
template <int NV, int NU>
inline void stages_from_zero(double* v, int32_t nv_rt, const double* u, int32_t nu_rt,
                             const double* A, const double* Bt, const double* Ct, double* w1,
                             double* w2) {
  const int32_t nv = NV > 0 ? NV : nv_rt;
  const int32_t nu = NU > 0 ? NU : nu_rt;
  const int32_t nv2 = nv * nv;
  constexpr int NV2 = NV * NV;
  columns_from_zero<NV, NU>(w1, nv, A, nv, [&](int32_t l, int64_t jk) { return u[l + nu * jk]; },
                            nv, static_cast<int64_t>(nu) * nu, nu);
  for (int32_t k = 0; k < nu; ++k)
    columns_from_zero<NV, NU>(w2 + static_cast<int64_t>(nv2) * k, nv, w1 + nv * nu * k, nv,
                              [&](int32_t l, int64_t b) { return Bt[l + nu * b]; }, nv, nv, nu);
  columns_from_zero<NV2, NU>(v, nv2, w2, nv2, [&](int32_t l, int64_t c) { return Ct[l + nu * c]; },
                             nv2, nv, nu);
}

// The three stages on one element. NV and NU fix the sizes at compile time (0: run-time nv,
// nu); with NU fixed the sums are written out, except stage s when S_LOOP is set. w1 holds
// nv nu^2 values, w2 nv^2 nu. u is read completely (stage r) before v is written (stage t),
// so an element's input and output may overlap.
template <int NV, int NU, bool S_LOOP>
inline void stages(double* v, int32_t nv_rt, const double* u, int32_t nu_rt, const double* A,
                   const double* Bt, const double* Ct, double* w1, double* w2) {
  const int32_t nv = NV > 0 ? NV : nv_rt;
  const int32_t nu = NU > 0 ? NU : nu_rt;
  constexpr int NS = S_LOOP ? 0 : NU;
  const int32_t nu2 = nu * nu;
  const int32_t nv2 = nv * nv;
  if constexpr (NU == 0) {
    stages_from_zero<NV, 0>(v, nv, u, nu, A, Bt, Ct, w1, w2);
    return;
  }
  for (int32_t jk = 0; jk < nu2; ++jk)
    for (int32_t a = 0; a < nv; ++a) w1[a + nv * jk] = contract<NU>(A + a, nv, u + nu * jk, 1, nu);
  for (int32_t k = 0; k < nu; ++k)
    for (int32_t b = 0; b < nv; ++b)
      for (int32_t a = 0; a < nv; ++a)
        w2[a + nv * (b + nv * k)] = contract<NS>(w1 + a + nv * nu * k, nv, Bt + nu * b, 1, nu);
  for (int32_t c = 0; c < nv; ++c)
    for (int32_t ab = 0; ab < nv2; ++ab)
      v[ab + nv2 * c] = contract<NU>(w2 + ab, nv2, Ct + nu * c, 1, nu);
}

// Work of the generic kernels: on the stack up to stack_work values (every pair of orders up
// to 16 points per direction), on the heap beyond, so that the sizes in use allocate nothing.
constexpr int64_t stack_work = 4096;
class work_t {
 public:
  explicit work_t(int64_t n) {
    if (n > stack_work) heap_.reset(new double[n]);
  }
  double* get() { return heap_ ? heap_.get() : stack_; }

 private:
  double stack_[stack_work];
  std::unique_ptr<double[]> heap_;
};

work_t work(int64_t n) { return work_t(n); }

int64_t cube(int32_t n) { return static_cast<int64_t>(n) * n * n; }

constexpr int square_min = 2, square_max = 14;
constexpr int point_sizes[] = {4, 6, 8, 10, 12};

using el_fixed_t = void (*)(double*, const double*, const double*, const double*, const double*);

template <std::size_t... I>
constexpr std::array<el_fixed_t, sizeof...(I)> square_table(std::index_sequence<I...>) {
  return {&tnsr3d_el_n_cpu<square_min + static_cast<int>(I)>...};
}
constexpr auto square_kernels =
    square_table(std::make_index_sequence<square_max - square_min + 1>{});

template <std::size_t... I>
constexpr std::array<el_fixed_t, sizeof...(I)> point_table(std::index_sequence<I...>) {
  return {&tnsr3d_el_1_cpu<point_sizes[I]>...};
}
constexpr auto point_kernels = point_table(std::make_index_sequence<std::size(point_sizes)>{});

}  // namespace

// ---- One-element kernels ----

template <int N>
void tnsr3d_el_n_cpu(double* v, const double* u, const double* A, const double* Bt,
                     const double* Ct) {
  double w1[N * N * N], w2[N * N * N];
  stages<N, N, false>(v, N, u, N, A, Bt, Ct, w1, w2);
}

void tnsr3d_el_n_cpu(double* v, const double* u, const double* A, const double* Bt,
                     const double* Ct, int32_t n) {
  auto w1 = work(cube(n)), w2 = work(cube(n));
  stages<0, 0, false>(v, n, u, n, A, Bt, Ct, w1.get(), w2.get());
}

template <int NU>
void tnsr3d_el_1_cpu(double* v, const double* u, const double* A, const double* Bt,
                     const double* Ct) {
  double w1[NU * NU], w2[NU];
  stages<1, NU, false>(v, 1, u, NU, A, Bt, Ct, w1, w2);
}

void tnsr3d_el_1_nu_cpu(double* v, const double* u, int32_t nu, const double* A,
                        const double* Bt, const double* Ct) {
  auto w1 = work(static_cast<int64_t>(nu) * nu), w2 = work(nu);
  stages<1, 0, false>(v, 1, u, nu, A, Bt, Ct, w1.get(), w2.get());
}

void tnsr3d_el_nvnu_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                        const double* Bt, const double* Ct) {
  auto w1 = work(static_cast<int64_t>(nv) * nu * nu), w2 = work(static_cast<int64_t>(nv) * nv * nu);
  stages<0, 0, false>(v, nv, u, nu, A, Bt, Ct, w1.get(), w2.get());
}

template void tnsr3d_el_n_cpu<2>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<3>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<4>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<5>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<6>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<7>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<8>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<9>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<10>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<11>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<12>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<13>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_n_cpu<14>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_1_cpu<4>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_1_cpu<6>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_1_cpu<8>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_1_cpu<10>(double*, const double*, const double*, const double*, const double*);
template void tnsr3d_el_1_cpu<12>(double*, const double*, const double*, const double*, const double*);

// ---- Element loops ----

void tnsr3d_nu2nv4_cpu(double* v, const double* u, const double* A, const double* Bt,
                       const double* Ct, int32_t nelements) {
  double w1[16], w2[32];
  for (int32_t e = 0; e < nelements; ++e)
    stages<4, 2, true>(v + 64 * static_cast<int64_t>(e), 4, u + 8 * static_cast<int64_t>(e), 2, A,
                       Bt, Ct, w1, w2);
}

void tnsr3d_nu4_cpu(double* v, int32_t nv, const double* u, const double* A, const double* Bt,
                    const double* Ct, int32_t nelements) {
  auto w1 = work(16 * static_cast<int64_t>(nv)), w2 = work(4 * static_cast<int64_t>(nv) * nv);
  const int64_t nv3 = cube(nv);
  for (int32_t e = 0; e < nelements; ++e)
    stages<0, 4, true>(v + nv3 * e, nv, u + 64 * static_cast<int64_t>(e), 4, A, Bt, Ct, w1.get(),
                       w2.get());
}

namespace {

// The generic element loop with the sizes fixed at compile time (same sums, same order), for
// the pairs of the dealiasing grid: lx and 3 lx / 2 points, either way, lx = 2..14.
template <int NV, int NU>
void nvnu_fixed(double* v, const double* u, const double* A, const double* Bt, const double* Ct,
                int32_t nelements) {
  alignas(64) double w1[NV * NU * NU], w2[NV * NV * NU];
  for (int32_t e = 0; e < nelements; ++e)
    stages_from_zero<NV, NU>(v + int64_t{NV * NV * NV} * e, NV, u + int64_t{NU * NU * NU} * e, NU,
                             A, Bt, Ct, w1, w2);
}

using nvnu_fixed_t = void (*)(double*, const double*, const double*, const double*,
                              const double*, int32_t);
constexpr int dealias_min = 2, dealias_max = 14;

template <std::size_t... I>
constexpr std::array<std::array<nvnu_fixed_t, 2>, sizeof...(I)> dealias_table(
    std::index_sequence<I...>) {
  return {{{&nvnu_fixed<3 * (dealias_min + static_cast<int>(I)) / 2, dealias_min + static_cast<int>(I)>,
            &nvnu_fixed<dealias_min + static_cast<int>(I), 3 * (dealias_min + static_cast<int>(I)) / 2>}...}};
}
constexpr auto dealias_kernels =
    dealias_table(std::make_index_sequence<dealias_max - dealias_min + 1>{});

// The fixed loop of (nv, nu), or nullptr.
nvnu_fixed_t nvnu_fixed_for(int32_t nv, int32_t nu) {
  for (int32_t lx = dealias_min; lx <= dealias_max; ++lx) {
    const int32_t lxd = 3 * lx / 2;
    if (nv == lxd && nu == lx) return dealias_kernels[lx - dealias_min][0];
    if (nv == lx && nu == lxd) return dealias_kernels[lx - dealias_min][1];
  }
  return nullptr;
}

}  // namespace

void tnsr3d_nvnu_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                     const double* Bt, const double* Ct, int32_t nelements) {
  if (const nvnu_fixed_t f = nvnu_fixed_for(nv, nu)) return f(v, u, A, Bt, Ct, nelements);
  auto w1 = work(static_cast<int64_t>(nv) * nu * nu), w2 = work(static_cast<int64_t>(nv) * nv * nu);
  const int64_t nv3 = cube(nv), nu3 = cube(nu);
  for (int32_t e = 0; e < nelements; ++e)
    stages<0, 0, false>(v + nv3 * e, nv, u + nu3 * e, nu, A, Bt, Ct, w1.get(), w2.get());
}

void tnsr1_3d_nu4nv2_cpu(double* v, const double* A, const double* Bt, const double* Ct,
                         int32_t nelements) {
  double w1[32], w2[16];
  for (int32_t e = 0; e < nelements; ++e)
    stages<2, 4, true>(v + 8 * static_cast<int64_t>(e), 2, v + 64 * static_cast<int64_t>(e), 4, A,
                       Bt, Ct, w1, w2);
}

void tnsr1_3d_nvnu_cpu(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                       const double* Ct, int32_t nelements) {
  auto w1 = work(static_cast<int64_t>(nv) * nu * nu), w2 = work(static_cast<int64_t>(nv) * nv * nu);
  const int64_t nv3 = cube(nv), nu3 = cube(nu);
  auto one = [&](int32_t e) {
    stages<0, 0, false>(v + nv3 * e, nv, v + nu3 * e, nu, A, Bt, Ct, w1.get(), w2.get());
  };
  // Growing writes past the input of later elements: go from the last element down.
  if (nv > nu) {
    for (int32_t e = nelements - 1; e >= 0; --e) one(e);
  } else {
    for (int32_t e = 0; e < nelements; ++e) one(e);
  }
}

// ---- Choices and dispatchers ----

tnsr3d_kernel tnsr3d_cpu_choice(int32_t nv, int32_t nu) {
  if (nu == 2 && nv == 4) return tnsr3d_kernel::nu2nv4;
  if (nu == 4) return tnsr3d_kernel::nu4;
  return tnsr3d_kernel::nvnu;
}

tnsr1_3d_kernel tnsr1_3d_cpu_choice(int32_t nv, int32_t nu) {
  return nu == 4 && nv == 2 ? tnsr1_3d_kernel::nu4nv2 : tnsr1_3d_kernel::nvnu;
}

tnsr3d_el_choice tnsr3d_el_cpu_choice(int32_t nv, int32_t nu) {
  if (nv == nu) {
    if (nu >= square_min && nu <= square_max) return {tnsr3d_el_kernel::square_n, nu};
    return {tnsr3d_el_kernel::square_generic, 0};
  }
  if (nv == 1) {
    for (int s : point_sizes)
      if (nu == s) return {tnsr3d_el_kernel::point_n, nu};
    return {tnsr3d_el_kernel::point_generic, 0};
  }
  return {tnsr3d_el_kernel::nvnu, 0};
}

void tnsr3d_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                const double* Bt, const double* Ct, int32_t nelements) {
  switch (tnsr3d_cpu_choice(nv, nu)) {
    case tnsr3d_kernel::nu2nv4: return tnsr3d_nu2nv4_cpu(v, u, A, Bt, Ct, nelements);
    case tnsr3d_kernel::nu4: return tnsr3d_nu4_cpu(v, nv, u, A, Bt, Ct, nelements);
    case tnsr3d_kernel::nvnu: return tnsr3d_nvnu_cpu(v, nv, u, nu, A, Bt, Ct, nelements);
  }
}

void tnsr3d_el_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                   const double* Bt, const double* Ct) {
  const auto choice = tnsr3d_el_cpu_choice(nv, nu);
  switch (choice.kernel) {
    case tnsr3d_el_kernel::square_n: return square_kernels[choice.size - square_min](v, u, A, Bt, Ct);
    case tnsr3d_el_kernel::square_generic: return tnsr3d_el_n_cpu(v, u, A, Bt, Ct, nu);
    case tnsr3d_el_kernel::point_n: return point_kernels[(choice.size - 4) / 2](v, u, A, Bt, Ct);
    case tnsr3d_el_kernel::point_generic: return tnsr3d_el_1_nu_cpu(v, u, nu, A, Bt, Ct);
    case tnsr3d_el_kernel::nvnu: return tnsr3d_el_nvnu_cpu(v, nv, u, nu, A, Bt, Ct);
  }
}

void tnsr1_3d_cpu(double* v, int32_t nv, int32_t nu, const double* A, const double* Bt,
                  const double* Ct, int32_t nelements) {
  switch (tnsr1_3d_cpu_choice(nv, nu)) {
    case tnsr1_3d_kernel::nu4nv2: return tnsr1_3d_nu4nv2_cpu(v, A, Bt, Ct, nelements);
    case tnsr1_3d_kernel::nvnu: return tnsr1_3d_nvnu_cpu(v, nv, nu, A, Bt, Ct, nelements);
  }
}

void tnsr2d_el_cpu(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                   const double* Bt) {
  auto t = work(static_cast<int64_t>(nv) * nu);
  mxm(A, nv, u, nu, t.get(), nu);
  mxm(t.get(), nv, Bt, nu, v, nv);
}

}  // namespace vork
