/*
 * Checks the tensor product kernels of the CPU backend and the entry points above them: which
 * kernel a size pair selects, whether the kernels agree, how they treat edge cases and how often
 * they allocate. Each case builds seeded random or hand-made operands, runs two routes to the same
 * product and compares them. Routes that add the same terms in the same order must match bit for
 * bit, while the full quadruple sum and the matrix-product variants are held to a tolerance.
 * Arrays are column-major throughout, with A stored nv x nu and Bt and Ct stored nu x nv.
 */
#include "math/tensor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "math/bcknd/cpu/tensor_cpu.hpp"
#include "math/mxm.hpp"
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"
#include "support/mxm_single_thread.hpp"

using namespace vork;

namespace {

// Evaluated while the globals are initialised, ahead of the test bodies; MatrixProductVariants
// asserts the result before its first product.
const bool single_thread = test::blas_single_thread();

std::vector<double> random_values(size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v) x = dist(gen);
  return v;
}

// Comparing bytes tells -0.0 from +0.0, which == on doubles would not. The size test comes first
// so that memcmp cannot read past the shorter vector.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

int64_t cube(int n) { return static_cast<int64_t>(n) * n * n; }

// Operands of one product: u over ne elements, A (nv x nu), Bt and Ct (nu x nv).
struct operands {
  int nv, nu, ne;
  std::vector<double> u, A, Bt, Ct;
  // A, Bt and Ct have equal lengths, so they draw from different seeds; with equal contents, a
  // kernel that mixed them up would still pass.
  operands(int nv_, int nu_, int ne_, unsigned seed)
      : nv(nv_), nu(nu_), ne(ne_), u(random_values(cube(nu_) * ne_, seed)),
        A(random_values(nv_ * nu_, seed + 1)), Bt(random_values(nv_ * nu_, seed + 2)),
        Ct(random_values(nv_ * nu_, seed + 3)) {}
  // The output is filled with 42.0, so an entry that a kernel fails to write stands out in the
  // comparison.
  std::vector<double> out() const { return std::vector<double>(cube(nv) * ne, 42.0); }
};

// The product by the full quadruple sum (no sum factorisation).
std::vector<double> reference(const operands& o, int e = 0) {
  // Gives element e only. Each of the nv^3 outputs sums nu^3 terms directly, so rounding differs
  // from the staged kernels and the result suits a tolerance, not a bit comparison.
  const int nv = o.nv, nu = o.nu;
  std::vector<double> v(cube(nv));
  const double* u = o.u.data() + cube(nu) * e;
  for (int c = 0; c < nv; ++c)
    for (int b = 0; b < nv; ++b)
      for (int a = 0; a < nv; ++a) {
        double s = 0;
        for (int k = 0; k < nu; ++k)
          for (int j = 0; j < nu; ++j)
            for (int i = 0; i < nu; ++i)
              s += o.A[a + nv * i] * o.Bt[j + nu * b] * o.Ct[k + nu * c] * u[i + nu * (j + nu * k)];
        v[a + nv * (b + nv * c)] = s;
      }
  return v;
}

// got may be longer than want, as with the oversized v given to tnsr3d_mxm; only the leading
// values are compared. ASSERT_GE leaves this helper before a too short got would be read out of
// range.
void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << i;
}

// Calls f once per index and passes the index as an integral_constant, so its value is part of the
// argument's type and can serve as a template argument. A sequence of length 13 yields 0 to 12.
template <class F, std::size_t... I>
void for_each_size(F&& f, std::index_sequence<I...>) {
  (f(std::integral_constant<int, static_cast<int>(I)>{}), ...);
}

}  // namespace

TEST(TensorDispatch, KernelChoices) {
  using K = tnsr3d_el_kernel;
  struct el_row {
    int nv, nu;
    tnsr3d_el_choice want;
  };
  std::vector<el_row> el_rows;
  // Sizes 1 and 15 lie just outside the fixed range 2 to 14 and fall back to the generic square
  // kernel. The case (1, 1) also shows that the square rule comes before the point rule.
  for (int n = 1; n <= 15; ++n)
    el_rows.push_back({n, n, n >= 2 && n <= 14 ? tnsr3d_el_choice{K::square_n, n}
                                               : tnsr3d_el_choice{K::square_generic, 0}});
  // Zero and negative sizes are only put to the choice function; no kernel runs with them.
  el_rows.push_back({0, 0, {K::square_generic, 0}});
  el_rows.push_back({-3, -3, {K::square_generic, 0}});
  for (int nu : {4, 6, 8, 10, 12}) el_rows.push_back({1, nu, {K::point_n, nu}});
  // The sizes 2, 14 and 16 are even yet generic, which fixes both ends of the specialised set 4 to
  // 12.
  for (int nu : {2, 3, 5, 7, 9, 11, 13, 14, 16}) el_rows.push_back({1, nu, {K::point_generic, 0}});
  for (auto [nv, nu] : {std::pair{2, 4}, {4, 2}, {5, 3}, {3, 1}, {14, 13}})
    el_rows.push_back({nv, nu, {K::nvnu, 0}});
  for (const auto& r : el_rows)
    EXPECT_EQ(tnsr3d_el_cpu_choice(r.nv, r.nu), r.want) << "nv=" << r.nv << " nu=" << r.nu;

  // The element-loop choices as (nv, nu, tnsr3d kernel, tnsr1_3d kernel).
  using L = tnsr3d_kernel;
  using P = tnsr1_3d_kernel;
  struct row {
    int nv, nu;
    L loop;
    P in_place;
  };
  // The special loops need exact matches: {6, 2} has nu = 2 but not nv = 4 and takes nvnu, and of
  // the pairs with nu = 4 only {2, 4} has its own in-place kernel.
  for (const auto& r : {row{4, 2, L::nu2nv4, P::nvnu}, row{2, 4, L::nu4, P::nu4nv2},
                        row{6, 4, L::nu4, P::nvnu}, row{4, 4, L::nu4, P::nvnu},
                        row{3, 4, L::nu4, P::nvnu}, row{5, 3, L::nvnu, P::nvnu},
                        row{2, 2, L::nvnu, P::nvnu}, row{6, 2, L::nvnu, P::nvnu}}) {
    EXPECT_EQ(tnsr3d_cpu_choice(r.nv, r.nu), r.loop) << "nv=" << r.nv << " nu=" << r.nu;
    EXPECT_EQ(tnsr1_3d_cpu_choice(r.nv, r.nu), r.in_place) << "nv=" << r.nv << " nu=" << r.nu;
  }
}

TEST(TensorKernels, SpecialisedEqualGenericBitwise) {
  // Square kernels N = 2..14, directly and through the dispatcher.
  for_each_size(
      [](auto i) {
        // The size is read from the type of i, since a function parameter's value is no constant
        // expression. Indices 0 to 12 become N = 2 to 14.
        constexpr int N = decltype(i)::value + 2;
        const operands o(N, N, 1, 100 + N);
        // Three separate outputs: the template kernel called directly, the same size through the
        // dispatcher, and the kernel that takes N at run time.
        auto fixed = o.out(), via = o.out(), generic = o.out();
        tnsr3d_el_n_cpu<N>(fixed.data(), o.u.data(), o.A.data(), o.Bt.data(), o.Ct.data());
        tnsr3d_el_cpu(via.data(), N, o.u.data(), N, o.A.data(), o.Bt.data(), o.Ct.data());
        tnsr3d_el_n_cpu(generic.data(), o.u.data(), o.A.data(), o.Bt.data(), o.Ct.data(), N);
        EXPECT_TRUE(same_bits(fixed, generic)) << "N=" << N;
        EXPECT_TRUE(same_bits(via, generic)) << "N=" << N;
        // Bit equality alone would miss an error common to all three, so one size is also held
        // against the quadruple sum. That sum costs N^6 terms: 15625 at N = 5, but about 7.5
        // million at N = 14.
        if (N == 5) expect_near_all(generic, reference(o), 1e-13);
      },
      std::make_index_sequence<13>{});

  // Point kernels nu = 4, 6, 8, 10, 12.
  for_each_size(
      [](auto i) {
        // Indices 0 to 4 map to NU = 4, 6, 8, 10 and 12.
        constexpr int NU = 4 + 2 * decltype(i)::value;
        const operands o(1, NU, 1, 200 + NU);
        auto fixed = o.out(), generic = o.out();
        tnsr3d_el_1_cpu<NU>(fixed.data(), o.u.data(), o.A.data(), o.Bt.data(), o.Ct.data());
        tnsr3d_el_1_nu_cpu(generic.data(), o.u.data(), NU, o.A.data(), o.Bt.data(), o.Ct.data());
        EXPECT_TRUE(same_bits(fixed, generic)) << "nu=" << NU;
        // The single output sums NU^3 terms, 1728 at NU = 12, so more rounding can build up than
        // in the small square cases and the bound is wider.
        expect_near_all(generic, reference(o), 1e-12);
      },
      std::make_index_sequence<5>{});

  // Element loops against the generic element loop, over 3 elements.
  for (auto [nv, nu] : {std::pair{4, 2}, {2, 4}, {6, 4}, {4, 4}, {1, 4}}) {
    const operands o(nv, nu, 3, 300 + nv * 10 + nu);
    auto got = o.out(), generic = o.out();
    tnsr3d_cpu(got.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data(), 3);
    tnsr3d_nvnu_cpu(generic.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data(), 3);
    EXPECT_TRUE(same_bits(got, generic)) << "nv=" << nv << " nu=" << nu;
    // The last of the three elements is checked because a wrong element stride would show there.
    // For nv = 4 its output starts at value 128.
    auto ref = reference(o, 2);
    expect_near_all(std::vector<double>(generic.begin() + 2 * cube(nv), generic.end()), ref, 1e-13);
  }

  // In place 4 -> 2 against the generic in-place loop.
  const operands o(2, 4, 3, 400);
  // Both buffers start as full copies of u, 3 * 64 = 192 values. The output fills the first 24,
  // and as whole vectors are compared, the 168 values behind it must agree too.
  auto fixed = o.u, generic = o.u;
  tnsr1_3d_nu4nv2_cpu(fixed.data(), o.A.data(), o.Bt.data(), o.Ct.data(), 3);
  tnsr1_3d_nvnu_cpu(generic.data(), 2, 4, o.A.data(), o.Bt.data(), o.Ct.data(), 3);
  EXPECT_TRUE(same_bits(fixed, generic));
}

TEST(TensorKernels, GenericSumsFromZeroInTheOrderOfTheStages) {
  // The generic kernels against the three stages as plain loops, every sum from 0.0 over the
  // contracted index ascending: bit for bit, growing, shrinking and square, over 2 elements.
  for (auto [nv, nu] : {std::pair{12, 8}, {8, 12}, {9, 6}, {3, 5}, {7, 7}, {1, 6}}) {
    const operands o(nv, nu, 2, 500 + nv * 10 + nu);
    // w1 and w2 hold the results of stages r and s for one element and are overwritten for the
    // next.
    std::vector<double> want = o.out(), w1(nv * nu * nu), w2(nv * nv * nu);
    for (int e = 0; e < 2; ++e) {
      const double* u = o.u.data() + cube(nu) * e;
      double* v = want.data() + cube(nv) * e;
      // Stage r does not touch the last two indices, so they run together as jk.
      for (int jk = 0; jk < nu * nu; ++jk)
        for (int a = 0; a < nv; ++a) {
          double s = 0.0;
          for (int l = 0; l < nu; ++l) s += o.A[a + nv * l] * u[l + nu * jk];
          w1[a + nv * jk] = s;
        }
      // Stage s contracts the middle index, stride nv in w1, separately for each k.
      for (int k = 0; k < nu; ++k)
        for (int b = 0; b < nv; ++b)
          for (int a = 0; a < nv; ++a) {
            double s = 0.0;
            for (int l = 0; l < nu; ++l) s += w1[a + nv * (l + nu * k)] * o.Bt[l + nu * b];
            w2[a + nv * (b + nv * k)] = s;
          }
      // Stage t contracts the slowest index, so consecutive terms lie nv * nv apart in w2.
      for (int c = 0; c < nv; ++c)
        for (int ab = 0; ab < nv * nv; ++ab) {
          double s = 0.0;
          for (int l = 0; l < nu; ++l) s += w2[ab + nv * nv * l] * o.Ct[l + nu * c];
          v[ab + nv * nv * c] = s;
        }
    }
    auto loop = o.out(), one = o.out();
    tnsr3d_nvnu_cpu(loop.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data(), 2);
    EXPECT_TRUE(same_bits(loop, want)) << "nv=" << nv << " nu=" << nu;
    // The single-element kernel, called once per element, must assemble the same field as the loop
    // kernel did in one call.
    for (int e = 0; e < 2; ++e)
      tnsr3d_el_nvnu_cpu(one.data() + cube(nv) * e, nv, o.u.data() + cube(nu) * e, nu, o.A.data(),
                         o.Bt.data(), o.Ct.data());
    EXPECT_TRUE(same_bits(one, want)) << "nv=" << nv << " nu=" << nu;
  }
}

// A sum of -0.0 terms stays -0.0 if it starts from its first product, but becomes +0.0 if it
// starts from 0.0, because 0.0 + -0.0 is +0.0. Counting sign bits therefore reveals which start a
// kernel uses, a difference that random operands do not show.
TEST(TensorKernels, NegativeZeroShowsTheTwoStartRules) {
  auto signbits = [](const std::vector<double>& v, size_t n) {
    size_t neg = 0;
    for (size_t i = 0; i < n; ++i) neg += std::signbit(v[i]) ? 1 : 0;
    return neg;
  };
  // The two ends and a middle value of the fixed square range, 2 to 14.
  for (int n : {2, 5, 14}) {
    const size_t nn = static_cast<size_t>(n) * n;
    // -0.0 times the positive 0.5 is -0.0 again, so each product in the first stage carries the
    // sign. The outputs start at 1.0 and so cannot pass as zeros unwritten.
    std::vector<double> u(cube(n), -0.0), A(nn, 0.5), v(cube(n), 1.0);
    tnsr3d_el_cpu(v.data(), n, u.data(), n, A.data(), A.data(), A.data());
    EXPECT_EQ(signbits(v, cube(n)), static_cast<size_t>(cube(n))) << "fixed n=" << n;
    tnsr3d_el_n_cpu(v.data(), u.data(), A.data(), A.data(), A.data(), n);
    EXPECT_EQ(signbits(v, cube(n)), 0u) << "generic n=" << n;
    // == treats both zeros as equal, so this checks the values and leaves the sign to the count
    // above.
    for (double x : v) EXPECT_EQ(x, 0.0);
  }
  for (int n : {1, 15}) {  // the dispatcher sends these to the generic square kernel
    std::vector<double> u(cube(n), -0.0), A(n * n, 0.5), v(cube(n), 1.0);
    tnsr3d_el_cpu(v.data(), n, u.data(), n, A.data(), A.data(), A.data());
    EXPECT_EQ(signbits(v, cube(n)), 0u) << "n=" << n;
  }
  // 512 is 8^3. The dispatcher has a fixed point kernel for nu = 8, so the two calls below use
  // different start rules on the same data.
  std::vector<double> u(512, -0.0), w(8, 0.5);
  double fixed = 1, generic = 1;
  tnsr3d_el_cpu(&fixed, 1, u.data(), 8, w.data(), w.data(), w.data());
  tnsr3d_el_1_nu_cpu(&generic, u.data(), 8, w.data(), w.data(), w.data());
  EXPECT_TRUE(std::signbit(fixed));
  EXPECT_FALSE(std::signbit(generic));

  // The small special kernels write stages r and t out but loop in stage s, so the -0 of
  // stage r becomes +0 there and stays +0.
  std::vector<double> z(64 * 2, -0.0), m(4 * 6, 0.5), out(216 * 2, 1.0);
  // The arrays are sized for the largest use: z for two elements at nu = 4, m for a 6 x 4 matrix,
  // out for two elements at nv = 6. This call reads 16 values of z and writes 2 * 4^3 = 128.
  tnsr3d_nu2nv4_cpu(out.data(), z.data(), m.data(), m.data(), m.data(), 2);
  EXPECT_EQ(signbits(out, 128), 0u);
  tnsr3d_nu4_cpu(out.data(), 6, z.data(), m.data(), m.data(), m.data(), 2);
  EXPECT_EQ(signbits(out, 432), 0u);
  // Runs last because it overwrites z, the input of both calls above. Only the first 2 * 2^3 = 16
  // values are output; what lies behind them is not counted.
  tnsr1_3d_nu4nv2_cpu(z.data(), m.data(), m.data(), m.data(), 2);
  EXPECT_EQ(signbits(z, 16), 0u);
}

TEST(Tensor, IdentityAndPointEvaluation) {
  // Sizes 1 and 15 take the generic square kernel in tnsr3d_el and the others a fixed one, so both
  // must reproduce the input exactly.
  for (int n : {1, 2, 3, 4, 5, 14, 15}) {
    std::vector<double> I(n * n, 0.0);
    for (int i = 0; i < n; ++i) I[i + n * i] = 1.0;
    const auto u = random_values(cube(n) * 2, 500 + n);
    std::vector<double> v(u.size(), 9.0), w(u.size(), 9.0);
    tnsr3d_el(v.data(), n, u.data(), n, I.data(), I.data(), I.data());
    // tnsr3d_el handles one element, so only the first half of v is compared; the second half
    // still holds 9.0.
    EXPECT_EQ(std::memcmp(v.data(), u.data(), cube(n) * sizeof(double)), 0) << n;
    tnsr3d(w.data(), n, u.data(), n, I.data(), I.data(), I.data(), 2);
    EXPECT_TRUE(same_bits(w, u)) << n;
    auto x = u;
    tnsr1_3d(x.data(), n, n, I.data(), I.data(), I.data(), 2);
    EXPECT_TRUE(same_bits(x, u)) << n;
  }

  for (int n : {4, 5}) {  // fixed and generic point kernel
    const auto u1 = random_values(cube(n), 600), u2 = random_values(cube(n), 601),
               u3 = random_values(cube(n), 602);
    // Unit vectors pick out a single entry of u1. The indices differ from each other in all but
    // the first triple, so exchanged directions would hit another entry: for n = 4, (3, 1, 2)
    // selects 3 + 4 * (1 + 4 * 2) = 39.
    for (auto [i, j, k] : {std::tuple{0, 0, 0}, {n - 1, 1, 2}, {2, n - 1, 0}, {1, 2, n - 1}}) {
      std::vector<double> er(n, 0.0), es(n, 0.0), et(n, 0.0);
      er[i] = es[j] = et[k] = 1.0;
      double value = 7;
      triple_tensor_product_scalar(value, u1.data(), n, er.data(), es.data(), et.data());
      EXPECT_EQ(value, u1[i + n * (j + n * k)]) << n << ":" << i << j << k;
    }
    const auto hr = random_values(n, 603), hs = random_values(n, 604), ht = random_values(n, 605);
    double values[3], s1, s2, s3;
    // The vector form must give exactly what three scalar calls give, one per field and in the
    // same order.
    triple_tensor_product_vector(values, u1.data(), u2.data(), u3.data(), n, hr.data(), hs.data(),
                                 ht.data());
    triple_tensor_product_scalar(s1, u1.data(), n, hr.data(), hs.data(), ht.data());
    triple_tensor_product_scalar(s2, u2.data(), n, hr.data(), hs.data(), ht.data());
    triple_tensor_product_scalar(s3, u3.data(), n, hr.data(), hs.data(), ht.data());
    EXPECT_EQ(values[0], s1);
    EXPECT_EQ(values[1], s2);
    EXPECT_EQ(values[2], s3);
  }
}

TEST(Tensor, InPlaceEqualsOutOfPlace) {
  const int ne = 4;
  // By the kernel choices, {4, 2} and {2, 4} set different kernels against each other here, since
  // the in-place and out-of-place loops specialise differently; the other pairs use the generic
  // loop on both sides.
  for (auto [nv, nu] : {std::pair{4, 2}, {2, 4}, {2, 3}, {3, 3}, {5, 3}}) {
    const operands o(nv, nu, ne, 700 + nv * 10 + nu);
    const int m = std::max(nv, nu);
    // The buffer must fit the larger of input and output: for 2 -> 4 over 4 elements, 32 values go
    // in and 256 come out. The input is packed at the front, nu^3 values per element, with no
    // gaps.
    std::vector<double> x(cube(m) * ne, 0.0);
    std::copy(o.u.begin(), o.u.end(), x.begin());
    auto out = o.out();
    tnsr1_3d(x.data(), nv, nu, o.A.data(), o.Bt.data(), o.Ct.data(), ne);
    tnsr3d(out.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data(), ne);
    // Only the output length is compared. After shrinking, the rest of x is left over from the
    // input and has no counterpart in out.
    EXPECT_EQ(std::memcmp(x.data(), out.data(), out.size() * sizeof(double)), 0)
        << "nv=" << nv << " nu=" << nu;
  }
}

TEST(Tensor, EmptyCountsAndElementList) {
  const operands o(3, 3, 3, 800);
  const auto untouched = o.out();
  auto v = untouched;
  tnsr3d(v.data(), 3, o.u.data(), 3, o.A.data(), o.Bt.data(), o.Ct.data(), 0);
  EXPECT_TRUE(same_bits(v, untouched));
  tnsr1_3d(v.data(), 3, 3, o.A.data(), o.Bt.data(), o.Ct.data(), 0);
  EXPECT_TRUE(same_bits(v, untouched));
  // A one-entry array gives the call a valid pointer, although a count of zero leaves nothing to
  // read from it.
  const int32_t none[1] = {0};
  tnsr3d_el_list(v.data(), 3, o.u.data(), 3, o.A.data(), o.Bt.data(), o.Ct.data(), none, 0);
  EXPECT_TRUE(same_bits(v, untouched));

  // el_list (2, 0): entry 0 reads element 2 with the first matrices, entry 1 element 0 with
  // the second; square and point cases.
  for (int nv : {3, 1}) {
    const int nu = 3;
    const auto u = random_values(cube(nu) * 3, 810);
    // Each array holds two matrices back to back, the second starting nv * nu values in: at 9 for
    // nv = 3 and at 3 for nv = 1.
    const auto A = random_values(2 * nv * nu, 811), Bt = random_values(2 * nv * nu, 812),
               Ct = random_values(2 * nv * nu, 813);
    // The list selects elements of u only; matrices and outputs follow the position in the list.
    // The reversed order with a gap makes a mix-up of the two visible.
    const int32_t list[2] = {2, 0};
    std::vector<double> got(2 * cube(nv)), want(2 * cube(nv));
    tnsr3d_el_list(got.data(), nv, u.data(), nu, A.data(), Bt.data(), Ct.data(), list, 2);
    tnsr3d_el(want.data(), nv, u.data() + 2 * cube(nu), nu, A.data(), Bt.data(), Ct.data());
    tnsr3d_el(want.data() + cube(nv), nv, u.data(), nu, A.data() + nv * nu, Bt.data() + nv * nu,
              Ct.data() + nv * nu);
    EXPECT_TRUE(same_bits(got, want)) << nv;
  }
}

TEST(Tensor, TransposesAndOuterProduct) {
  // b is 5 x 3 (column-major 0..14); a = its 3 x 5 transpose.
  std::vector<double> b(15), a(15, -1);
  for (int i = 0; i < 15; ++i) b[i] = i;
  // The numbers are the leading dimensions, 3 for a and 5 for b. For instance a[0 + 3 * 1] must
  // equal b[1 + 5 * 0] = 1.
  trsp(a.data(), 3, b.data(), 5);
  for (int p = 0; p < 5; ++p)
    for (int q = 0; q < 3; ++q) EXPECT_EQ(a[q + 3 * p], b[p + 5 * q]);

  double one = 3.5;
  trsp_inplace(&one, 1);
  EXPECT_EQ(one, 3.5);
  std::vector<double> m(16), mt(16);
  for (int i = 0; i < 16; ++i) m[i] = i;
  // The out-of-place transpose is taken first, while m still has its original order. The entries 0
  // to 15 are all different, so any misplaced one shows.
  trsp(mt.data(), 4, m.data(), 4);
  trsp_inplace(m.data(), 4);
  EXPECT_EQ(m, mt);

  const int nx = 3, ny = 4, nz = 2;
  const auto h1 = random_values(nx, 900), h2 = random_values(ny, 901), h3 = random_values(nz, 902);
  auto s = random_values(nx * ny * nz, 903);
  auto want = s;
  // The product is added to what s already holds. As the result is compared bit for bit, the
  // grouping h1 * (h2 * h3) matters: another grouping may round differently.
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) want[i + nx * (j + ny * k)] += h1[i] * (h2[j] * h3[k]);
  tnsr_add_outer(s.data(), h1.data(), h2.data(), h3.data(), nx, ny, nz);
  EXPECT_TRUE(same_bits(s, want));
}

TEST(Tensor, MatrixProductVariants) {
  ASSERT_TRUE(single_thread);
  {
    const operands o(5, 2, 1, 1000);
    // v must hold the first intermediate, nv * nu * nu = 20 values, as well as the result of 125;
    // the work array w takes nu * nv * nv = 50.
    std::vector<double> v(std::max(cube(5), int64_t{5 * 2 * 2})), w(2 * 25), el(cube(5));
    tnsr3d_mxm(v.data(), 5, o.u.data(), 2, o.A.data(), o.Bt.data(), o.Ct.data(), w.data());
    tnsr3d_el(el.data(), 5, o.u.data(), 2, o.A.data(), o.Bt.data(), o.Ct.data());
    expect_near_all(v, el, 1e-13);
    expect_near_all(v, reference(o), 1e-13);
  }
  {
    // nv 2, nu 3: the first intermediate needs 18 values of v; guards behind them stay.
    const operands o(2, 3, 1, 1001);
    const double guard = -12345.0;
    // Here the intermediate of 2 * 3 * 3 = 18 values is larger than the result of 8, so v is sized
    // by the intermediate and four guards follow it. The work array needs 3 * 2 * 2 = 12.
    std::vector<double> v(18 + 4, guard), w(3 * 4);
    tnsr3d_mxm(v.data(), 2, o.u.data(), 3, o.A.data(), o.Bt.data(), o.Ct.data(), w.data());
    for (int i = 18; i < 22; ++i) EXPECT_EQ(v[i], guard);
    expect_near_all(v, reference(o), 1e-13);
  }
  {
    const int nv = 4, nu = 3;
    const auto u = random_values(nu * nu, 1002), A = random_values(nv * nu, 1003),
               Bt = random_values(nu * nv, 1004);
    std::vector<double> v(nv * nv);
    tnsr2d_el(v.data(), nv, u.data(), nu, A.data(), Bt.data());
    for (int b = 0; b < nv; ++b)
      for (int a = 0; a < nv; ++a) {
        // Each output is the double sum of A * u * Bt over nu * nu = 9 terms, written without an
        // intermediate.
        double s = 0;
        for (int j = 0; j < nu; ++j)
          for (int i = 0; i < nu; ++i) s += A[a + nv * i] * u[i + nu * j] * Bt[j + nu * b];
        EXPECT_NEAR(v[a + nv * b], s, 1e-13);
      }
  }
  // One double can stand for all the arrays, because both calls are expected to end in the fatal
  // message and not in a product.
  double x = 0;
  EXPECT_FATAL(tnsr3d_device(&x, 1, &x, 1, &x, &x, &x, 1), "No device backend configured");
  EXPECT_FATAL(tnsr3d_el_list_device(&x, 1, &x, 1, &x, &x, &x, &x, 1),
               "No device backend configured");
}

TEST(Tensor, HeapUseOfTheKernels) {
  auto allocations = [](auto&& call) { return test::allocations_in(call); };
  // Square kernels 2..14 and point kernels through the dispatcher: no heap.
  for (int n = 2; n <= 14; ++n) {
    // Operands and output are built outside the counted call, so their own allocations do not
    // enter the result.
    const operands o(n, n, 1, 1100 + n);
    auto v = o.out();
    EXPECT_EQ(allocations([&] {
                tnsr3d_el(v.data(), n, o.u.data(), n, o.A.data(), o.Bt.data(), o.Ct.data());
              }),
              0)
        << n;
  }
  for (int nu : {4, 6, 8, 10, 12}) {
    const operands o(1, nu, 1, 1200 + nu);
    double value = 0;
    EXPECT_EQ(allocations([&] {
                triple_tensor_product_scalar(value, o.u.data(), nu, o.A.data(), o.Bt.data(),
                                             o.Ct.data());
              }),
              0)
        << nu;
  }
  // Element loops: no heap while the work fits the kernels' stack buffers (orders up to 16);
  // beyond, the generic loops take their two temporaries once per call.
  struct row {
    int nv, nu;
    bool in_place;
    long want;
  };
  // The larger of the two sizes decides: {16, 17} already exceeds the stack buffers although nv is
  // 16.
  for (const auto& r : {row{4, 2, false, 0}, row{2, 4, true, 0}, row{6, 4, false, 0},
                        row{3, 5, false, 0}, row{4, 2, true, 0}, row{3, 3, true, 0},
                        row{17, 17, false, 2}, row{16, 17, true, 2}}) {
    // The same count is expected for 1 and 7 elements, so temporaries allocated per element would
    // fail the test: two for each of 7 elements would make 14.
    for (int ne : {1, 7}) {
      const operands o(r.nv, r.nu, ne, 1300);
      // v fits the larger of input and output because one buffer serves both modes; in place it
      // must start with u, while the other mode takes u from the operands and only writes to v.
      std::vector<double> v(cube(std::max(r.nv, r.nu)) * ne);
      std::copy(o.u.begin(), o.u.end(), v.begin());
      const long got = allocations([&] {
        if (r.in_place)
          tnsr1_3d(v.data(), r.nv, r.nu, o.A.data(), o.Bt.data(), o.Ct.data(), ne);
        else
          tnsr3d(v.data(), r.nv, o.u.data(), r.nu, o.A.data(), o.Bt.data(), o.Ct.data(), ne);
      });
      EXPECT_EQ(got, r.want) << "nv=" << r.nv << " nu=" << r.nu << " ne=" << ne;
    }
  }
  // The small matrix product hands the caller's arrays to BLAS as they are.
  for (int lx = 2; lx <= 14; ++lx) {
    const auto a = random_values(lx * lx, 1400), b = random_values(lx * lx * lx * lx, 1401);
    std::vector<double> c(lx * lx * lx);
    EXPECT_EQ(allocations([&] { mxm(a.data(), lx, b.data(), lx, c.data(), lx * lx); }), 0) << lx;
  }
}
