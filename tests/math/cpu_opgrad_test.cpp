// Mass-weighted gradient kernels on hand-filled spaces: every member against a reference in
// the documented order, bit for bit; the entry's ranges and dispatch; the grouping of the
// pointwise step; the sign of a zero sum; the shape checks of the three convection entries.
#include "math/bcknd/cpu/cpu_opgrad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "math/bcknd/cpu/cpu_convect_scalar.hpp"
#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/opr_fixture.hpp"
#include "sem/interpolation.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::opr_raw;

namespace {

using vec = std::vector<double>;
const double nan_v = std::numeric_limits<double>::quiet_NaN();

// The documented computation for `cols` elements of u, metric terms from element e0 on.
void ref_opgrad(const opr_raw& x, bool fixed, const vec& u, int32_t e0, int32_t cols, vec& ux,
                vec& uy, vec& uz) {
  const int64_t n3 = x.n3;
  vec ur, us, ut;
  const coef_t& cf = x.coef;
  for (int32_t c = 0; c < cols; ++c) {
    test::ref_deriv(x, fixed, u.data() + n3 * c, ur, us, ut);
    for (int64_t p = 0; p < n3; ++p) {
      const int64_t g = n3 * (e0 + c) + p, o = n3 * c + p;
      const double w = x.Xh.weight3[p];
      ux[o] = w * ((cf.drdx[g] * ur[p] + cf.dsdx[g] * us[p]) + cf.dtdx[g] * ut[p]);
      uy[o] = w * ((cf.drdy[g] * ur[p] + cf.dsdy[g] * us[p]) + cf.dtdy[g] * ut[p]);
      uz[o] = w * ((cf.drdz[g] * ur[p] + cf.dtdz[g] * ut[p]) + cf.dsdz[g] * us[p]);
    }
  }
}

// Every array of a and b agrees bit for bit.
bool same(const vec& a, const vec& b) {
  return a.size() == b.size() && test::same_bits(a.data(), b.data(), int64_t(a.size()));
}

// What the gradient's dispatchers report: (one element, order), while a recorder lives.
using call = std::pair<bool, int32_t>;
std::vector<call> opgrad_calls;
struct opgrad_recorder {
  opgrad_recorder() {
    opgrad_calls.clear();
    opr_kernel_hook = [](const opr_kernel_call& c) {
      if (c.op == opr_kernel::opgrad) opgrad_calls.emplace_back(c.one_element, c.order);
    };
  }
  ~opgrad_recorder() { opr_kernel_hook = nullptr; }
};

bool is_fixed(int32_t lx) { return lx >= 2 && lx <= 18; }

// Results of nelv elements plus a spare one: NaN where the kernel must write, a sentinel after.
struct results {
  vec ux, uy, uz;
  results(int64_t n3, int32_t cols, int32_t spare = 1) {
    for (vec* a : {&ux, &uy, &uz}) {
      a->assign(n3 * (cols + spare), nan_v);
      for (int64_t p = n3 * cols; p < int64_t(a->size()); ++p) (*a)[p] = 1234.5;
    }
  }
};

// Every member of both families against the reference: fixed members (through the
// dispatchers) with sums from their first product, the generic member with sums from 0.0 at
// every order; fixed and generic agree bit for bit on these inputs; n = 1 equals the
// one-element member; nothing past the range is touched.
TEST(Opgrad, MembersFollowTheDocumentedOrder) {
  constexpr int32_t nelv = 3;
  for (int32_t lx = 1; lx <= 19; ++lx) {
    SCOPED_TRACE("lx = " + std::to_string(lx));
    opr_raw x(lx, nelv);
    const int64_t n3 = x.n3;
    const vec u = x.u;
    const double *dx = x.Xh.deriv_x.data(), *dy = x.Xh.deriv_y.data(), *dz = x.Xh.deriv_z.data();
    const double* w3 = x.Xh.weight3.data();
    const opr_metrics_t m = opr_metrics_at(x.coef, 0);

    results ref(n3, nelv, 0), gen_ref(n3, nelv, 0);
    ref_opgrad(x, is_fixed(lx), u, 0, nelv, ref.ux, ref.uy, ref.uz);
    ref_opgrad(x, false, u, 0, nelv, gen_ref.ux, gen_ref.uy, gen_ref.uz);

    results got(n3, nelv), gen(n3, nelv);
    cpu_opgrad(got.ux.data(), got.uy.data(), got.uz.data(), u.data(), x.coef, 0, nelv);
    cpu_opgrad_lx(gen.ux.data(), gen.uy.data(), gen.uz.data(), u.data(), dx, dy, dz, m, w3, nelv,
                  lx);
    for (const results* r : {&got, &gen}) {
      for (const vec* a : {&r->ux, &r->uy, &r->uz})
        for (int64_t p = n3 * nelv; p < n3 * (nelv + 1); ++p) ASSERT_EQ((*a)[p], 1234.5);
    }
    auto head = [&](const vec& a, int32_t cols) { return vec(a.begin(), a.begin() + n3 * cols); };
    EXPECT_TRUE(same(head(got.ux, nelv), ref.ux));
    EXPECT_TRUE(same(head(got.uy, nelv), ref.uy));
    EXPECT_TRUE(same(head(got.uz, nelv), ref.uz));
    EXPECT_TRUE(same(head(gen.ux, nelv), gen_ref.ux));
    EXPECT_TRUE(same(head(gen.uy, nelv), gen_ref.uy));
    EXPECT_TRUE(same(head(gen.uz, nelv), gen_ref.uz));
    // No sum of random inputs is a zero: the two policies agree.
    EXPECT_TRUE(same(ref.ux, gen_ref.ux) && same(ref.uz, gen_ref.uz));

    // One element (the last): the one-element members equal the range bodies with n = 1.
    const opr_metrics_t m2 = opr_metrics_at(x.coef, 2);
    const vec u2(u.begin() + 2 * n3, u.end());
    results el(n3, 1, 0), el_gen(n3, 1, 0), one(n3, 1, 0);
    cpu_opgrad_el(el.ux.data(), el.uy.data(), el.uz.data(), u2.data(), x.coef, 2);
    cpu_opgrad_el_lx(el_gen.ux.data(), el_gen.uy.data(), el_gen.uz.data(), u2.data(), dx, dy, dz,
                     m2, w3, lx);
    cpu_opgrad(one.ux.data(), one.uy.data(), one.uz.data(), u2.data(), x.coef, 2, 1);
    const vec last(ref.uz.begin() + 2 * n3, ref.uz.end());
    EXPECT_TRUE(same(el.ux, one.ux) && same(el.uy, one.uy) && same(el.uz, one.uz));
    EXPECT_TRUE(same(el.uz, last));
    EXPECT_TRUE(same(el_gen.uz, vec(gen_ref.uz.begin() + 2 * n3, gen_ref.uz.end())));
  }
}

// The entry: (e, e) runs the one-element dispatcher, bit for bit the range path with n = 1;
// (2, 4) applies the metric terms of elements 2..4 to columns 0..2; (e, e - 1) and below
// change nothing.
TEST(Opgrad, EntryRanges) {
  constexpr int32_t nelv = 5;
  for (int32_t lx : {3, 8, 19}) {
    SCOPED_TRACE("lx = " + std::to_string(lx));
    opr_raw x(lx, nelv);
    const int64_t n3 = x.n3;
    const vec u = x.u;
    opgrad_recorder rec;

    results el(n3, 1, 0), range1(n3, 1, 0);
    opr_cpu_opgrad(el.ux.data(), el.uy.data(), el.uz.data(), u.data(), x.coef, 3, 3);
    cpu_opgrad(range1.ux.data(), range1.uy.data(), range1.uz.data(), u.data(), x.coef, 3, 1);
    EXPECT_TRUE(same(el.ux, range1.ux) && same(el.uy, range1.uy) && same(el.uz, range1.uz));

    results mid(n3, 3, 0), ref(n3, 3, 0);
    opr_cpu_opgrad(mid.ux.data(), mid.uy.data(), mid.uz.data(), u.data(), x.coef, 2, 4);
    ref_opgrad(x, is_fixed(lx), u, 2, 3, ref.ux, ref.uy, ref.uz);
    EXPECT_TRUE(same(mid.ux, ref.ux) && same(mid.uy, ref.uy) && same(mid.uz, ref.uz));

    for (int32_t e_end : {1, 0, -3}) {
      results none(n3, 1, 0);
      opr_cpu_opgrad(none.ux.data(), none.uy.data(), none.uz.data(), u.data(), x.coef, 2, e_end);
      for (const vec* a : {&none.ux, &none.uy, &none.uz})
        for (double v : *a) EXPECT_TRUE(std::isnan(v));
    }
    const int32_t order = is_fixed(lx) ? lx : 0;
    EXPECT_EQ(opgrad_calls, (std::vector<call>{{true, order},
                                               {false, order},
                                               {false, order},
                                               {false, order},
                                               {false, order},
                                               {false, order}}));
  }
}

// Dispatch by lx through the entry: 2..18 run the fixed members, 1 and 19 the generic ones,
// seen by the hook and by the sign of a sum of negative zeros (-0 from a fixed member's first
// product, +0 from the generic member's 0.0).
TEST(Opgrad, DispatchAndSignOfZero) {
  for (int32_t lx = 1; lx <= 19; ++lx) {
    SCOPED_TRACE("lx = " + std::to_string(lx));
    opr_raw x(lx, 2);
    for (auto* a : {&x.Xh.deriv_x, &x.Xh.deriv_y, &x.Xh.deriv_z}) a->assign(a->size(), 1.0);
    for (auto* a : {&x.coef.drdx, &x.coef.dsdx, &x.coef.dtdx, &x.coef.drdy, &x.coef.dsdy,
                    &x.coef.dtdy, &x.coef.drdz, &x.coef.dsdz, &x.coef.dtdz})
      a->assign(a->size(), 1.0);
    const int64_t n3 = x.n3;
    const vec u(2 * n3, -0.0);
    opgrad_recorder rec;
    results el(n3, 1, 0), range(n3, 2, 0);
    opr_cpu_opgrad(el.ux.data(), el.uy.data(), el.uz.data(), u.data(), x.coef, 1, 1);
    opr_cpu_opgrad(range.ux.data(), range.uy.data(), range.uz.data(), u.data(), x.coef, 0, 1);
    const int32_t order = is_fixed(lx) ? lx : 0;
    EXPECT_EQ(opgrad_calls, (std::vector<call>{{true, order}, {false, order}}));
    for (const vec* a : {&el.ux, &el.uy, &el.uz, &range.ux, &range.uy, &range.uz})
      for (double v : *a) {
        ASSERT_EQ(v, 0.0);
        ASSERT_EQ(std::signbit(v), is_fixed(lx));
      }
  }
}

// The pointwise grouping, in the fixed and the generic member of both families: with
// derivative matrices of the identity and u = 1 every reference derivative is 1, so the
// metric terms are the products. uz = (r + t) + s, ux and uy = (r + s) + t.
TEST(Opgrad, PointwiseGrouping) {
  for (int32_t lx : {2, 7, 18}) {
    opr_raw x(lx, 1);
    const int64_t n3 = x.n3;
    for (auto* a : {&x.Xh.deriv_x, &x.Xh.deriv_y, &x.Xh.deriv_z}) {
      a->assign(a->size(), 0.0);
      for (int32_t i = 0; i < lx; ++i) (*a)[i + lx * i] = 1.0;
    }
    x.Xh.weight3.assign(n3, 1.0);
    coef_t& c = x.coef;
    c.drdx.assign(n3, 1.0), c.dsdx.assign(n3, 1e-17), c.dtdx.assign(n3, -1.0);
    c.drdy.assign(n3, 1.0), c.dsdy.assign(n3, 1e-17), c.dtdy.assign(n3, -1.0);
    c.drdz.assign(n3, 1.0), c.dsdz.assign(n3, 1e-17), c.dtdz.assign(n3, -1.0);
    const vec u(n3, 1.0);
    const opr_metrics_t m = opr_metrics_at(c, 0);
    const double *dx = x.Xh.deriv_x.data(), *dy = x.Xh.deriv_y.data(), *dz = x.Xh.deriv_z.data();
    for (int member = 0; member < 4; ++member) {
      SCOPED_TRACE("lx = " + std::to_string(lx) + ", member " + std::to_string(member));
      results r(n3, 1, 0);
      double *ux = r.ux.data(), *uy = r.uy.data(), *uz = r.uz.data();
      switch (member) {
        case 0:
          cpu_opgrad_el(ux, uy, uz, u.data(), c, 0);
          break;
        case 1:
          cpu_opgrad(ux, uy, uz, u.data(), c, 0, 1);
          break;
        case 2:
          cpu_opgrad_el_lx(ux, uy, uz, u.data(), dx, dy, dz, m, x.Xh.weight3.data(), lx);
          break;
        default:
          cpu_opgrad_lx(ux, uy, uz, u.data(), dx, dy, dz, m, x.Xh.weight3.data(), 1, lx);
      }
      for (int64_t p = 0; p < n3; ++p) {
        ASSERT_EQ(r.ux[p], 0.0);
        ASSERT_EQ(r.uy[p], 0.0);
        ASSERT_EQ(r.uz[p], 1e-17);
      }
    }
  }
}

// The generic member with lx < 1 or n < 1 writes nothing.
TEST(Opgrad, GenericWritesNothingWithoutPoints) {
  opr_raw x(3, 1);
  const vec u = x.u;
  const opr_metrics_t m = opr_metrics_at(x.coef, 0);
  for (auto [lx, n] : {std::pair{0, 1}, {-2, 1}, {3, 0}, {3, -1}}) {
    results r(27, 1, 0);
    cpu_opgrad_lx(r.ux.data(), r.uy.data(), r.uz.data(), u.data(), x.Xh.deriv_x.data(),
                  x.Xh.deriv_y.data(), x.Xh.deriv_z.data(), m, x.Xh.weight3.data(), n, lx);
    for (double v : r.ux) EXPECT_TRUE(std::isnan(v));
  }
}

// The three entries stop on a space that is not 3-D with lx = ly = lz, before touching any
// array; both spaces of the convection entry are checked.
TEST(Opgrad, EntriesRejectNonCubicSpaces) {
  struct shape {
    int32_t lx, ly, lz;
    const char* counts;
  };
  const shape shapes[] = {{4, 4, 1, "(lx = 4, ly = 4, lz = 1)"},
                          {4, 3, 4, "(lx = 4, ly = 3, lz = 4)"}};
  const std::string tail = ": space must be 3-D with lx = ly = lz ";
  for (const shape& s : shapes) {
    space_t bad, good;
    bad.lx = s.lx, bad.ly = s.ly, bad.lz = s.lz, bad.lxyz = s.lx * s.ly * s.lz;
    good.lx = good.ly = good.lz = 4, good.lxyz = 64;
    mesh_t msh;
    coef_t coef;
    coef.Xh = &bad;
    coef.msh = &msh;
    interpolator_t intp;
    double* o = nullptr;
    EXPECT_FATAL(opr_cpu_opgrad(o, o, o, o, coef, 0, 3), "opr_cpu_opgrad" + tail + s.counts);
    EXPECT_FATAL(opr_cpu_set_convect_rst(o, o, o, o, o, o, bad, coef),
                 "opr_cpu_set_convect_rst" + tail + s.counts);
    EXPECT_FATAL(opr_cpu_convect_scalar(o, o, o, o, o, bad, good, coef, coef, intp),
                 "opr_cpu_convect_scalar" + tail + s.counts);
    EXPECT_FATAL(opr_cpu_convect_scalar(o, o, o, o, o, good, bad, coef, coef, intp),
                 "opr_cpu_convect_scalar" + tail + s.counts);
  }
}

}  // namespace
