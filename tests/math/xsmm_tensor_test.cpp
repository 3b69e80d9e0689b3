// Tensor-product kernels of the small-matrix backend: the documented sequence of mxm calls bit
// for bit, the CPU kernels to rounding, the in-place element order, identity matrices, empty
// meshes and the work allocations of a call.
#include "math/bcknd/xsmm/tensor_xsmm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "math/bcknd/cpu/tensor_cpu.hpp"
#include "math/mxm.hpp"
#include "math/xsmm_fixture.hpp"
#define VORK_ALLOC_COUNTER_USE_ONLY
#include "support/alloc_counter.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
using test::xsmm_expect_close;
using test::xsmm_same;

vec random_values(int64_t n, unsigned seed) { return test::xsmm_random(n, seed); }

int64_t cube(int32_t n) { return int64_t(n) * n * n; }

// One element as the documented calls: A along the first index, nu slabs times Bt, then Ct.
void composed3d(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                const double* Bt, const double* Ct) {
  vec w1(size_t(nu) * nu * nv), w2(size_t(nv) * nv * nu);
  mxm(A, nv, u, nu, w1.data(), nu * nu);
  for (int32_t q = 0; q < nu; ++q)
    mxm(w1.data() + nv * nu * q, nv, Bt, nu, w2.data() + nv * nv * q, nv);
  mxm(w2.data(), nv * nv, Ct, nu, v, nv);
}

void composed2d(double* v, int32_t nv, const double* u, int32_t nu, const double* A,
                const double* Bt) {
  vec w(size_t(nv) * nu);
  mxm(A, nv, u, nu, w.data(), nu);
  mxm(w.data(), nv, Bt, nu, v, nv);
}

struct operands {
  int32_t nv, nu, nelv;
  vec u, A, Bt, Ct;
  operands(int32_t nv_, int32_t nu_, int32_t nelv_, unsigned seed)
      : nv(nv_), nu(nu_), nelv(nelv_), u(random_values(cube(nu_) * nelv_, seed)),
        A(random_values(nv_ * nu_, seed + 1)), Bt(random_values(nv_ * nu_, seed + 2)),
        Ct(random_values(nv_ * nu_, seed + 3)) {}
};

const double sentinel = -1234.5;

}  // namespace

// Every kernel against the mxm composition (bit for bit) and the CPU kernels (to rounding);
// the in-place product against the out-of-place one, which only the documented element order
// gives when the blocks grow or shrink; nelv 0 writes nothing.
TEST(XsmmTensor, KernelsEqualTheMxmCompositionAndTheCpuKernels) {
  struct size_pair { int32_t nu, nv; };
  const size_pair sizes[] = {{2, 4}, {4, 2}, {4, 4}, {3, 5}, {5, 3}};
  for (const auto [nu, nv] : sizes)
    for (int32_t nelv : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << "nu " << nu << " nv " << nv << " nelv " << nelv);
      const operands o(nv, nu, nelv, unsigned(7 * nu + nv + nelv));
      const int64_t bu = cube(nu), bv = cube(nv);

      vec want(size_t(bv * nelv) + 1, sentinel);
      for (int32_t e = 0; e < nelv; ++e)
        composed3d(want.data() + bv * e, nv, o.u.data() + bu * e, nu, o.A.data(), o.Bt.data(),
                   o.Ct.data());
      vec got(want.size(), sentinel);
      tnsr3d_xsmm(got.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data(), nelv);
      EXPECT_TRUE(xsmm_same(got, want));
      vec cpu(want.size(), sentinel);
      tnsr3d_cpu(cpu.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data(), nelv);
      xsmm_expect_close(got, cpu, 1e-13);

      // In place: inputs packed from the start, room for the larger blocks.
      const int64_t room = std::max(bu, bv) * nelv;
      vec inplace(size_t(room) + 1, sentinel);
      std::copy(o.u.begin(), o.u.end(), inplace.begin());
      tnsr1_3d_xsmm(inplace.data(), nv, nu, o.A.data(), o.Bt.data(), o.Ct.data(), nelv);
      EXPECT_TRUE(xsmm_same(inplace.data(), want.data(), bv * nelv));
      EXPECT_EQ(inplace.back(), sentinel);
      if (nelv == 0) EXPECT_EQ(got, vec(1, sentinel));

      if (nelv == 0) continue;
      // One element, 3-D and 2-D (the first nu^2 values of u as the 2-D block).
      vec el(size_t(bv) + 1, sentinel), el_cpu = el;
      tnsr3d_el_xsmm(el.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data());
      tnsr3d_el_cpu(el_cpu.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data(), o.Ct.data());
      EXPECT_TRUE(xsmm_same(el.data(), want.data(), bv));
      EXPECT_EQ(el.back(), sentinel);
      xsmm_expect_close(el, el_cpu, 1e-13);
      vec two(size_t(nv) * nv + 1, sentinel), two_want = two, two_cpu = two;
      tnsr2d_el_xsmm(two.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data());
      composed2d(two_want.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data());
      tnsr2d_el_cpu(two_cpu.data(), nv, o.u.data(), nu, o.A.data(), o.Bt.data());
      EXPECT_TRUE(xsmm_same(two, two_want));
      xsmm_expect_close(two, two_cpu, 1e-13);
    }
}

// Identity matrices copy the input; in place the array is left as it was.
TEST(XsmmTensor, IdentityMatricesCopy) {
  for (int32_t n : {1, 3, 6}) {
    SCOPED_TRACE(n);
    vec I(size_t(n) * n, 0.0);
    for (int32_t i = 0; i < n; ++i) I[size_t(i) * (n + 1)] = 1.0;
    const int32_t nelv = 3;
    const vec u = random_values(cube(n) * nelv, unsigned(n));
    vec v(u.size(), sentinel);
    tnsr3d_xsmm(v.data(), n, u.data(), n, I.data(), I.data(), I.data(), nelv);
    EXPECT_TRUE(xsmm_same(v, u));
    vec w = u;
    tnsr1_3d_xsmm(w.data(), n, n, I.data(), I.data(), I.data(), nelv);
    EXPECT_TRUE(xsmm_same(w, u));
    vec el(size_t(cube(n)), sentinel);
    tnsr3d_el_xsmm(el.data(), n, u.data(), n, I.data(), I.data(), I.data());
    EXPECT_TRUE(xsmm_same(el.data(), u.data(), cube(n)));
    vec two(size_t(n) * n, sentinel);
    tnsr2d_el_xsmm(two.data(), n, u.data(), n, I.data(), I.data());
    EXPECT_TRUE(xsmm_same(two.data(), u.data(), int64_t(n) * n));
  }
}

// Work arrays come once per call: two for the 3-D kernels whatever the element count (none
// per element), one for the 2-D product.
TEST(XsmmTensor, WorkAllocationsPerCall) {
  const operands o(5, 3, 4, 11);
  vec v(size_t(cube(5)) * 4);
  const auto count = [](auto&& f) { return test::allocations_in(f); };
  for (int32_t nelv : {0, 1, 4}) {
    EXPECT_EQ(count([&] {
                tnsr3d_xsmm(v.data(), 5, o.u.data(), 3, o.A.data(), o.Bt.data(), o.Ct.data(), nelv);
              }),
              2)
        << nelv;
    EXPECT_EQ(count([&] {
                tnsr1_3d_xsmm(v.data(), 5, 3, o.A.data(), o.Bt.data(), o.Ct.data(), nelv);
              }),
              2)
        << nelv;
  }
  EXPECT_EQ(count([&] {
              tnsr3d_el_xsmm(v.data(), 5, o.u.data(), 3, o.A.data(), o.Bt.data(), o.Ct.data());
            }),
            2);
  EXPECT_EQ(count([&] { tnsr2d_el_xsmm(v.data(), 5, o.u.data(), 3, o.A.data(), o.Bt.data()); }), 1);
}
