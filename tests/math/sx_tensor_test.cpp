// Vector-machine tensor products: every kernel against a plain reference of the three
// contractions, the kernel choice, in-place shrinking and growing, untouched values beyond
// the output, and the 2-D product against its CPU twin.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "math/bcknd/cpu/tensor_cpu.hpp"
#include "math/bcknd/sx/tensor_sx.hpp"
#include "math/bcknd/sx/tensor_sx_detail.hpp"
#include "math/opr_fixture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// The generator is seeded on each call, so equal n and seed give equal values and a failing size
// can be rerun on the same operands.
vec random_values(int64_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  vec v(static_cast<size_t>(n));
  for (auto& x : v) x = d(gen);
  return v;
}

// Widening the first factor makes the whole product 64-bit; in int32_t it would overflow from n =
// 1291 on.
int64_t cube(int32_t n) { return int64_t(n) * n * n; }

// Contractions r, s, t of each element, every sum from 0.0 in increasing index.
vec reference(int32_t nv, const vec& u, int32_t nu, const vec& A, const vec& Bt, const vec& Ct,
              int32_t nelv) {
  vec v(static_cast<size_t>(cube(nv) * nelv));
  // Both intermediates hold one element and are refilled completely for the next: w1 after r is nv
  // x nu x nu, w2 after s is nv x nv x nu.
  vec w1(size_t(nv) * nu * nu), w2(size_t(nv) * nv * nu);
  for (int32_t e = 0; e < nelv; ++e) {
    const double* ue = u.data() + cube(nu) * e;
    // Stage r contracts the first index of u with A, stored nv x nu with the output index i
    // fastest.
    for (int32_t p = 0; p < nu; ++p)
      for (int32_t m = 0; m < nu; ++m)
        for (int32_t i = 0; i < nv; ++i)
          w1[i + nv * (m + nu * p)] = test::ref_sum(
              false, nu, [&](int32_t l) { return A[i + nv * l] * ue[l + nu * (m + nu * p)]; });
    // Stage s contracts the middle index. Bt is stored nu x nv, so the summed index m is the fast
    // one here, unlike l in A.
    for (int32_t p = 0; p < nu; ++p)
      for (int32_t j = 0; j < nv; ++j)
        for (int32_t i = 0; i < nv; ++i)
          w2[i + nv * (j + nv * p)] = test::ref_sum(
              false, nu, [&](int32_t m) { return Bt[m + nu * j] * w1[i + nv * (m + nu * p)]; });
    // Stage t leaves the first two indices alone, so they run as one index q over nv * nv values.
    for (int32_t k = 0; k < nv; ++k)
      for (int32_t q = 0; q < nv * nv; ++q)
        v[q + nv * nv * (k + int64_t(nv) * e)] = test::ref_sum(
            false, nu, [&](int32_t p) { return Ct[p + nu * k] * w2[q + nv * nv * p]; });
  }
  return v;
}

// Operands of one case. The matrices have equal lengths, so each takes its own seed; with a shared
// one, swapped matrices could go unnoticed.
struct operands {
  int32_t nv, nu, nelv;
  vec A, Bt, Ct, u;
  operands(int32_t nv_, int32_t nu_, int32_t nelv_, unsigned seed = 1)
      : nv(nv_), nu(nu_), nelv(nelv_),
        A(random_values(int64_t(nv_) * nu_, seed)),
        Bt(random_values(int64_t(nv_) * nu_, seed + 1)),
        Ct(random_values(int64_t(nv_) * nu_, seed + 2)),
        u(random_values(cube(nu_) * nelv_, seed + 3)) {}
  vec ref() const { return reference(nv, u, nu, A, Bt, Ct, nelv); }
};

}  // namespace

// Every entry point and every kernel behind it equals the reference bit for bit.
TEST(SxTensor, KernelsEqualReference) {
  struct pair {
    int32_t nv, nu;
  };
  // By the choice table, {4, 2} reaches nu2nv4, the pairs with nu = 4 reach nu4 and the rest nvnu.
  // Growing, shrinking, square and single-point outputs all occur.
  const pair pairs[] = {{4, 2}, {2, 4}, {4, 4}, {6, 4}, {1, 4}, {3, 2}, {5, 7}, {1, 5}, {9, 6}};
  for (const auto [nv, nu] : pairs) {
    SCOPED_TRACE("nv = " + std::to_string(nv) + ", nu = " + std::to_string(nu));
    const operands o(nv, nu, 5);
    const vec want = o.ref();
    vec v(want.size());
    tnsr3d_sx(v.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data(), o.nelv);
    EXPECT_TRUE(test::same_bits(v.data(), want.data(), int64_t(want.size()))) << "tnsr3d_sx";
    tnsr3d_nvnu_sx(v.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data(), o.nelv);
    EXPECT_TRUE(test::same_bits(v.data(), want.data(), int64_t(want.size()))) << "nvnu";
    // This kernel has no nu argument, so it can be called only where the operands were built with
    // nu = 4.
    if (nu == 4) {
      tnsr3d_nu4_sx(v.data(), nv, o.u.data(), o.A.data(), o.Bt.data(), o.Ct.data(), o.nelv);
      EXPECT_TRUE(test::same_bits(v.data(), want.data(), int64_t(want.size()))) << "nu4";
    }
    if (nu == 2 && nv == 4) {
      tnsr3d_nu2nv4_sx(v.data(), o.u.data(), o.A.data(), o.Bt.data(), o.Ct.data(), o.nelv);
      EXPECT_TRUE(test::same_bits(v.data(), want.data(), int64_t(want.size()))) << "nu2nv4";
    }
    // One element: the third one of the field.
    vec el(static_cast<size_t>(cube(nv)));
    // Input and output advance by different strides: for nv = 4, nu = 2 the third element starts
    // at 16 in u and at 128 in want.
    tnsr3d_el_sx(el.data(), nv, o.u.data() + 2 * cube(nu), nu, o.A.data(), o.Bt.data(),
                 o.Ct.data());
    EXPECT_TRUE(test::same_bits(el.data(), want.data() + 2 * cube(nv), cube(nv))) << "el";
    // In place, through the entry point and the kernel behind it; everything beyond the
    // nv^3 nelv output values (input left over, two sentinels) stays as it was.
    for (int kernel = 0; kernel < 2; ++kernel) {
      // The buffer must hold the larger of input and output. For 4 -> 2 over 5 elements it has 322
      // values: 320 of input, of which the first 40 become output and the other 282 must keep
      // their bits.
      const int32_t big = std::max(nu, nv);
      vec buf(size_t(cube(big) * o.nelv + 2), -3.0);
      std::copy(o.u.begin(), o.u.end(), buf.begin());
      const vec before = buf;
      if (kernel == 0)
        tnsr1_3d_sx(buf.data(), nv, nu, o.A.data(), o.Bt.data(), o.Ct.data(), o.nelv);
      else if (nu == 4 && nv == 2)
        tnsr1_3d_nu4nv2_sx(buf.data(), o.A.data(), o.Bt.data(), o.Ct.data(), o.nelv);
      else
        tnsr1_3d_nvnu_sx(buf.data(), nv, nu, o.A.data(), o.Bt.data(), o.Ct.data(), o.nelv);
      const int64_t nout = int64_t(want.size());
      EXPECT_TRUE(test::same_bits(buf.data(), want.data(), nout)) << "in place " << kernel;
      EXPECT_TRUE(test::same_bits(buf.data() + nout, before.data() + nout,
                                  int64_t(buf.size()) - nout))
          << "beyond the output " << kernel;
    }
  }
}

// The kernel each entry point runs, as a table of sizes.
TEST(SxTensor, Choice) {
  struct row {
    int32_t nv, nu;
    tnsr3d_kernel k3;
    tnsr1_3d_kernel k1;
  };
  // The pairs {3, 2} and {2, 2} show that nu = 2 alone does not select nu2nv4, and {4, 4} that nu
  // = 4 alone does not select the in-place nu4nv2.
  const row rows[] = {
      {4, 4, tnsr3d_kernel::nu4, tnsr1_3d_kernel::nvnu},
      {2, 4, tnsr3d_kernel::nu4, tnsr1_3d_kernel::nu4nv2},
      {6, 4, tnsr3d_kernel::nu4, tnsr1_3d_kernel::nvnu},
      {4, 2, tnsr3d_kernel::nu2nv4, tnsr1_3d_kernel::nvnu},
      {3, 2, tnsr3d_kernel::nvnu, tnsr1_3d_kernel::nvnu},
      {2, 2, tnsr3d_kernel::nvnu, tnsr1_3d_kernel::nvnu},
      {8, 6, tnsr3d_kernel::nvnu, tnsr1_3d_kernel::nvnu},
  };
  for (const row& r : rows) {
    SCOPED_TRACE("nv = " + std::to_string(r.nv) + ", nu = " + std::to_string(r.nu));
    EXPECT_EQ(tnsr3d_sx_choice(r.nv, r.nu), r.k3);
    EXPECT_EQ(tnsr1_3d_sx_choice(r.nv, r.nu), r.k1);
  }
}

// No elements writes nothing; identity matrices return the input.
TEST(SxTensor, EmptyAndIdentity) {
  for (const auto& [nv, nu] : {std::pair{4, 2}, {2, 4}, {4, 4}, {3, 5}}) {
    SCOPED_TRACE("nv = " + std::to_string(nv) + ", nu = " + std::to_string(nu));
    const operands o(nv, nu, 1);
    // Four values are fewer than even one output element of these sizes, so the arrays only fit
    // because the element count is zero.
    vec s(4, 9.0);
    const vec keep = s;
    tnsr3d_sx(s.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data(), 0);
    tnsr1_3d_sx(s.data(), nv, nu, o.A.data(), o.Bt.data(), o.Ct.data(), 0);
    EXPECT_TRUE(test::same_bits(s.data(), keep.data(), 4));
  }
  for (int32_t n : {2, 4, 5}) {
    // The identity is its own transpose, so one array serves as A, Bt and Ct. Each sum is then 1.0
    // * x plus zeros, which returns a nonzero x exactly.
    vec I(size_t(n) * n, 0.0);
    for (int32_t i = 0; i < n; ++i) I[i + n * i] = 1.0;
    const vec u = random_values(cube(n) * 3, 7);
    vec v(u.size()), w = u;
    tnsr3d_sx(v.data(), n, u.data(), n, I.data(), I.data(), I.data(), 3);
    tnsr1_3d_sx(w.data(), n, n, I.data(), I.data(), I.data(), 3);
    EXPECT_TRUE(test::same_bits(v.data(), u.data(), int64_t(u.size()))) << n;
    EXPECT_TRUE(test::same_bits(w.data(), u.data(), int64_t(u.size()))) << n;
  }
}

// The 2-D product goes through mxm like the CPU one and gives its bits.
TEST(SxTensor, TwoDEqualsCpu) {
  for (const auto& [nv, nu] : {std::pair{3, 3}, {5, 3}, {2, 6}, {1, 4}}) {
    SCOPED_TRACE("nv = " + std::to_string(nv) + ", nu = " + std::to_string(nu));
    const vec A = random_values(int64_t(nv) * nu, 3), Bt = random_values(int64_t(nv) * nu, 4),
              u = random_values(int64_t(nu) * nu, 5);
    // With NaN in both outputs beforehand, an entry written by only one of the two products shows
    // up as a bit difference.
    vec sx(size_t(nv) * nv, std::numeric_limits<double>::quiet_NaN()), cpu = sx;
    tnsr2d_el_sx(sx.data(), nv, u.data(), nu, A.data(), Bt.data());
    tnsr2d_el_cpu(cpu.data(), nv, u.data(), nu, A.data(), Bt.data());
    EXPECT_TRUE(test::same_bits(sx.data(), cpu.data(), int64_t(sx.size())));
  }
}
