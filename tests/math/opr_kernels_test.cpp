// Per-order kernels of cdtp, conv1 and dudxyz on raw operands: every member against a plain
// reference in the documented order, bit for bit; the entries' paths, ranges and choices;
// the shape checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/opr_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;
using test::opr_raw;
using test::same_bits;
using test::vec;

namespace {

// Kernels and entries write into arrays prefilled with two markers, and the bits are compared with
// the plain references of the fixture. A point left unwritten stays NaN and a write past the end
// destroys the sentinel, so both fail the same comparison. The first tests call the members
// through the family table, the later ones go through the entry table with element ranges. The
// dispatchers' hook records which member and path served each call.
const double nan_v = std::numeric_limits<double>::quiet_NaN();
const double sentinel = 1234.5;

// A result of ne elements plus one spare: NaN where the kernel must write, a sentinel after.
vec result_of(const opr_raw& c, int32_t ne) {
  // At lx 2 and ne = 3 this is 32 values: 24 NaN, then 8 sentinels.
  vec r(size_t(c.n3 * (ne + 1)), nan_v);
  for (int64_t p = c.n3 * ne; p < int64_t(r.size()); ++p) r[p] = sentinel;
  return r;
}

// Both ends are included; 1, 15 and 16 belong to the generic member. The references take their
// summation order from this, so it must agree with the dispatchers' choice.
bool fixed_order(int32_t lx) { return lx >= 2 && lx <= 14; }

// The three families on raw arrays: through the dispatcher (fixed or generic by lx) or the
// generic member called directly, and the reference.
struct family {
  const char* name;
  std::function<void(opr_raw&, double*, bool generic)> run;
  // The flag has to match the member that ran: the two orders round differently, and the
  // comparison allows no last-bit difference.
  std::function<void(opr_raw&, double*, bool fixed)> ref;
};

std::vector<family> families() {
  return {
      {"dudxyz",
       [](opr_raw& c, double* du, bool generic) {
         const coef_t& k = c.coef;
         const space_t& X = c.Xh;
         // Dispatcher and generic member take the same argument list, so one call below serves
         // both and the two runs cannot drift apart in their operands.
         auto f = [generic](auto... a) {
           if (generic)
             cpu_dudxyz_lx(a...);
           else
             cpu_dudxyz_kernel(a...);
         };
         f(du, c.u.data(), k.drdy.data(), k.dsdy.data(), k.dtdy.data(), X.deriv_x.data(),
           X.deriv_y.data(), X.deriv_z.data(), k.jacinv.data(), c.nelv, c.lx);
       },
       [](opr_raw& c, double* du, bool fixed) {
         test::ref_dudxyz(c, fixed, c.u.data(), c.coef.drdy.data(), c.coef.dsdy.data(),
                          c.coef.dtdy.data(), du, c.nelv);
       }},
      {"cdtp",
       [](opr_raw& c, double* dtx, bool generic) {
         const coef_t& k = c.coef;
         const space_t& X = c.Xh;
         auto f = [generic](auto... a) {
           if (generic)
             cpu_cdtp_lx(a...);
           else
             cpu_cdtp_kernel(a...);
         };
         // Unlike the other two families, cdtp takes the transposed matrices and the quadrature
         // weights, and no inverse Jacobian.
         f(dtx, c.u.data(), k.drdz.data(), k.dsdz.data(), k.dtdz.data(), X.deriv_x_t.data(),
           X.deriv_y_t.data(), X.deriv_z_t.data(), X.weight3.data(), c.nelv, c.lx);
       },
       [](opr_raw& c, double* dtx, bool fixed) {
         test::ref_cdtp(c, fixed, c.u.data(), c.coef.drdz.data(), c.coef.dsdz.data(),
                        c.coef.dtdz.data(), dtx, 0, c.nelv);
       }},
      {"conv1",
       [](opr_raw& c, double* du, bool generic) {
         const space_t& X = c.Xh;
         auto f = [generic](auto... a) {
           if (generic)
             cpu_conv1_lx(a...);
           else
             cpu_conv1_kernel(a...);
         };
         f(du, c.u.data(), c.vx.data(), c.vy.data(), c.vz.data(), X.deriv_x.data(),
           X.deriv_y.data(), X.deriv_z.data(), c.metrics(), c.coef.jacinv.data(), c.nelv, c.lx);
       },
       [](opr_raw& c, double* du, bool fixed) {
         test::ref_conv1(c, fixed, c.u.data(), c.vx.data(), c.vy.data(), c.vz.data(), du, 0,
                         c.nelv);
       }},
  };
}

// Every call the dispatchers report.
std::vector<opr_kernel_call> calls;
// The hook is a plain function without state, so the calls go into the namespace-level list; tests
// clear it before each group they count.
void record(const opr_kernel_call& k) { calls.push_back(k); }
// Installs the recorder for one scope and removes it even when an ASSERT returns early. The
// destructor sets null instead of restoring an earlier hook, so guards must not be nested.
struct hook_guard {
  hook_guard() {
    calls.clear();
    opr_kernel_hook = record;
  }
  ~hook_guard() { opr_kernel_hook = nullptr; }
};

}  // namespace

TEST(OprOrder, EveryMemberAgainstItsReference) {
  // Runs across both ends of the fixed range: 1 and 15 are the nearest orders outside it.
  for (int32_t lx = 1; lx <= 16; ++lx) {
    opr_raw c(lx, 3);
    for (const family& f : families()) {
      SCOPED_TRACE(::testing::Message() << f.name << ", lx = " << lx);
      // The dispatcher: the fixed member for 2..14, the generic one otherwise.
      vec want = result_of(c, c.nelv), got = result_of(c, c.nelv);
      f.ref(c, want.data(), fixed_order(lx));
      f.run(c, got.data(), false);
      // The length includes the spare element, so the sentinels are compared too.
      EXPECT_TRUE(same_bits(got.data(), want.data(), int64_t(got.size())));
      // The generic member called directly at the same lx.
      vec gwant = result_of(c, c.nelv), ggot = result_of(c, c.nelv);
      // The order is generic here even for lx 2 to 14, where the dispatcher would have picked a
      // fixed member.
      f.ref(c, gwant.data(), false);
      f.run(c, ggot.data(), true);
      EXPECT_TRUE(same_bits(ggot.data(), gwant.data(), int64_t(ggot.size())));
    }
  }
}

TEST(OprOrder, CdtpAddsOntoTheResultTermByTermOnlyInFixedMembers) {
  // One element at lx 14: x = w3 = dr = ds = 1, dt = 0, dxt the identity, so the r sum is 1;
  // row j of dyt holds e, e (e = 2^-53) and zeros. Term by term (1 + e) + e rounds to 1
  // twice; one addition of the finished sum gives 1 + 2e.
  const int32_t lx = 14;
  opr_raw c(lx, 1);
  // Half the gap between 1 and the next double. 1 + eps is a tie and rounds to the even neighbour,
  // 1, while eps + eps = 2^-52 is exact and 1 + 2^-52 is representable.
  const double eps = std::ldexp(1.0, -53);
  std::fill(c.u.begin(), c.u.end(), 1.0);
  std::fill(c.Xh.weight3.begin(), c.Xh.weight3.end(), 1.0);
  std::fill(c.coef.drdx.begin(), c.coef.drdx.end(), 1.0);
  std::fill(c.coef.dsdx.begin(), c.coef.dsdx.end(), 1.0);
  std::fill(c.coef.dtdx.begin(), c.coef.dtdx.end(), 0.0);
  vec& dxt = c.Xh.deriv_x_t;
  vec& dyt = c.Xh.deriv_y_t;
  vec& dzt = c.Xh.deriv_z_t;
  std::fill(dxt.begin(), dxt.end(), 0.0);
  std::fill(dyt.begin(), dyt.end(), 0.0);
  std::fill(dzt.begin(), dzt.end(), 0.0);
  for (int32_t i = 0; i < lx; ++i) {
    dxt[i + lx * i] = 1.0;
    // Columns 0 and 1 of every row, so each point of the element sees the same two small terms in
    // its s sum.
    dyt[i + lx * 0] = eps;
    dyt[i + lx * 1] = eps;
  }
  const space_t& X = c.Xh;
  const coef_t& k = c.coef;
  vec f = result_of(c, 1), g = result_of(c, 1);
  cpu_cdtp_kernel(f.data(), c.u.data(), k.drdx.data(), k.dsdx.data(), k.dtdx.data(), dxt.data(),
                  dyt.data(), dzt.data(), X.weight3.data(), 1, lx);
  cpu_cdtp_lx(g.data(), c.u.data(), k.drdx.data(), k.dsdx.data(), k.dtdx.data(), dxt.data(),
              dyt.data(), dzt.data(), X.weight3.data(), 1, lx);
  for (int64_t p = 0; p < c.n3; ++p) {
    ASSERT_EQ(f[p], 1.0) << p;
    // 1 + 2 * eps is the double right after 1, so the two members differ by exactly one unit in
    // the last place.
    ASSERT_EQ(g[p], 1.0 + 2 * eps) << p;
  }
}

TEST(OprOrder, NegativeZeroKeepsItsSignOnlyInFixedMembers) {
  for (int32_t lx : {2, 3, 5, 8, 14}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    // Positive matrices, metrics and velocities keep every product with -0.0 at -0.0. Adding -0.0
    // to -0.0 keeps the sign, while a sum started from +0.0 loses it; a negative factor would blur
    // that difference.
    opr_raw c(lx, 2, 9, true);
    std::fill(c.u.begin(), c.u.end(), -0.0);
    for (const family& f : families()) {
      if (std::string(f.name) == "cdtp") continue;  // products of x with positive weights
      SCOPED_TRACE(f.name);
      vec a = result_of(c, c.nelv), b = result_of(c, c.nelv);
      f.run(c, a.data(), false);
      f.run(c, b.data(), true);
      for (int64_t p = 0; p < c.n3 * c.nelv; ++p) {
        // -0.0 == 0.0 holds, so this checks only the value; the sign needs signbit.
        ASSERT_EQ(a[p], 0.0);
        ASSERT_TRUE(std::signbit(a[p])) << p;
        ASSERT_FALSE(std::signbit(b[p])) << p;
      }
    }
  }
}

namespace {

// The entries with element ranges, on operands whose blocks start at block `in0` of the
// fixture's arrays; the reference for ne elements with metrics from block e0.
struct entry {
  const char* name;
  opr_kernel op;
  std::function<void(opr_raw&, double*, int32_t in0, int32_t e_start, int32_t e_end)> call;
  // Takes a count where call takes an inclusive end: blocks 2..4 are (2, 4) for call and (2, 3)
  // here.
  std::function<void(opr_raw&, double*, int32_t in0, int32_t e0, int32_t ne)> ref;
  // The two paths called directly for one element e.
  std::function<void(opr_raw&, double*, int32_t e, bool one_element)> path;
};

std::vector<entry> entries() {
  return {
      {"cdtp", opr_kernel::cdtp,
       [](opr_raw& c, double* o, int32_t in0, int32_t e0, int32_t e1) {
         // Only the operand is shifted by in0. The metric pointers stay at block 0, because the
         // entry itself moves to block e0.
         opr_cpu_cdtp(o, c.u.data() + c.n3 * in0, c.coef.drdy.data(), c.coef.dsdy.data(),
                      c.coef.dtdy.data(), c.coef, e0, e1);
       },
       [](opr_raw& c, double* o, int32_t in0, int32_t e0, int32_t ne) {
         test::ref_cdtp(c, fixed_order(c.lx), c.u.data() + c.n3 * in0, c.coef.drdy.data(),
                        c.coef.dsdy.data(), c.coef.dtdy.data(), o, e0, ne);
       },
       [](opr_raw& c, double* o, int32_t e, bool one) {
         const coef_t& k = c.coef;
         if (one)
           cpu_cdtp_el(o, c.u.data(), k.drdy.data(), k.dsdy.data(), k.dtdy.data(), k, e);
         else
           cpu_cdtp(o, c.u.data(), k.drdy.data(), k.dsdy.data(), k.dtdy.data(), k, e, 1);
       }},
      {"conv1", opr_kernel::conv1,
       [](opr_raw& c, double* o, int32_t in0, int32_t e0, int32_t e1) {
         const int64_t off = c.n3 * in0;
         opr_cpu_conv1(o, c.u.data() + off, c.vx.data() + off, c.vy.data() + off, c.vz.data() + off,
                       c.Xh, c.coef, e0, e1);
       },
       [](opr_raw& c, double* o, int32_t in0, int32_t e0, int32_t ne) {
         const int64_t off = c.n3 * in0;
         test::ref_conv1(c, fixed_order(c.lx), c.u.data() + off, c.vx.data() + off,
                         c.vy.data() + off, c.vz.data() + off, o, e0, ne);
       },
       [](opr_raw& c, double* o, int32_t e, bool one) {
         if (one)
           cpu_conv1_el(o, c.u.data(), c.vx.data(), c.vy.data(), c.vz.data(), c.Xh, c.coef, e);
         else
           cpu_conv1(o, c.u.data(), c.vx.data(), c.vy.data(), c.vz.data(), c.Xh, c.coef, e, 1);
       }},
  };
}

}  // namespace

TEST(OprEntry, RangesPathsAndOffsets) {
  // Two fixed orders and one generic order, so the range logic is checked with both kinds of
  // member.
  for (int32_t lx : {2, 5, 15}) {
    opr_raw c(lx, 6);
    const int64_t n3 = c.n3;
    for (const entry& en : entries()) {
      SCOPED_TRACE(::testing::Message() << en.name << ", lx = " << lx);
      hook_guard hook;
      // (e, e): the one-element path writes exactly lxyz values from metric block e.
      for (int32_t e : {0, 3, 5}) {
        vec got = result_of(c, c.nelv), want = result_of(c, c.nelv);
        calls.clear();
        // The result belongs in block 0 whatever e is. Blocks 1 to 5 stay NaN in both arrays and
        // match by bits, so a write at block e would fail for e = 3.
        en.call(c, got.data(), e, e, e);
        en.ref(c, want.data(), e, e, 1);
        EXPECT_TRUE(same_bits(got.data(), want.data(), int64_t(got.size())));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].one_element);
        EXPECT_EQ(calls[0].result, got.data());
        // n = 1 through either path: the same bits.
        vec a = result_of(c, 1), b = result_of(c, 1);
        // Both paths read the operand from block 0 and the metrics from block e, so only the path
        // differs.
        en.path(c, a.data(), e, true);
        en.path(c, b.data(), e, false);
        EXPECT_TRUE(same_bits(a.data(), b.data(), int64_t(a.size())));
      }
      // (0, nelv - 1): the range path over the whole mesh.
      {
        vec got = result_of(c, c.nelv), want = result_of(c, c.nelv);
        calls.clear();
        en.call(c, got.data(), 0, 0, c.nelv - 1);
        en.ref(c, want.data(), 0, 0, c.nelv);
        EXPECT_TRUE(same_bits(got.data(), want.data(), int64_t(got.size())));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].one_element);
      }
      // (2, 4): metric blocks 2..4 into result blocks 0..2, operands from their first block.
      {
        // Operand blocks 0..2 meet metric blocks 2..4, so an entry that shifted the operand as
        // well would give other values.
        vec got = result_of(c, 3), want = result_of(c, 3);
        en.call(c, got.data(), 0, 2, 4);
        en.ref(c, want.data(), 0, 2, 3);
        EXPECT_TRUE(same_bits(got.data(), want.data(), int64_t(got.size())));
      }
      // Empty ranges change nothing.
      for (int32_t e1 : {1, 0, -3}) {
        // Starting at 2, the ends 1, 0 and -3 give counts of 0, -1 and -4. The dispatcher is still
        // reached once, through the range path.
        vec got(size_t(n3 * c.nelv), nan_v);
        const vec before = got;
        calls.clear();
        en.call(c, got.data(), 0, 2, e1);
        EXPECT_TRUE(same_bits(got.data(), before.data(), int64_t(got.size())));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].one_element);
      }
    }
  }
}

TEST(OprEntry, MemberChosenByOrder) {
  hook_guard hook;
  for (int32_t lx = 1; lx <= 16; ++lx) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    opr_raw c(lx, 2);
    // The hook reports order 0 for the generic member, not the lx it ran with.
    const int32_t want = fixed_order(lx) ? lx : 0;
    vec o(size_t(c.n3 * c.nelv));
    calls.clear();
    for (const entry& en : entries()) {
      // One element first, then a range: the checks below rely on this order, with even positions
      // among the first four being one-element calls. The dudxyz call comes fifth and has no
      // range.
      en.call(c, o.data(), 0, 1, 1);
      en.call(c, o.data(), 0, 0, 1);
    }
    opr_cpu_dudxyz(o.data(), c.u.data(), c.coef.drdx.data(), c.coef.dsdx.data(), c.coef.dtdx.data(),
                   c.coef);
    ASSERT_EQ(calls.size(), 5u);
    const opr_kernel ops[] = {opr_kernel::cdtp, opr_kernel::cdtp, opr_kernel::conv1,
                              opr_kernel::conv1, opr_kernel::dudxyz};
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].op, ops[i]);
      EXPECT_EQ(calls[i].order, want);
      EXPECT_EQ(calls[i].one_element, i < 4 && i % 2 == 0);
    }
  }
  // lx 0 on raw arrays: the generic members, which write nothing.
  opr_raw c(0, 2);
  double o = sentinel;
  const double one = 1.0;
  calls.clear();
  // A single double serves as every array, which holds only because lx 0 leaves no point to read
  // or write.
  cpu_cdtp_kernel(&o, &one, &one, &one, &one, &one, &one, &one, &one, 2, 0);
  cpu_conv1_kernel(&o, &one, &one, &one, &one, &one, &one, &one, c.metrics(), &one, 2, 0);
  cpu_dudxyz_kernel(&o, &one, &one, &one, &one, &one, &one, &one, &one, 2, 0);
  EXPECT_EQ(o, sentinel);
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& k : calls) EXPECT_EQ(k.order, 0);
}

TEST(OprEntry, SpacesOtherThanCubicStop) {
  struct shape {
    int32_t lx, ly, lz;
  };
  // Each shape breaks the cubic rule differently: {4, 3, 4} has lx = lz and {5, 5, 4} has lx = ly,
  // so comparing just one pair would miss one of them.
  for (shape s : {shape{4, 4, 1}, shape{4, 3, 4}, shape{5, 5, 4}}) {
    opr_raw c(s.lx, 1);
    // The fixture builds a cubic space, which is then reshaped. c.coef.Xh points at this same
    // object, so the entries that take only coef see the change too.
    c.Xh.ly = s.ly;
    c.Xh.lz = s.lz;
    c.Xh.lxyz = s.lx * s.ly * s.lz;
    const std::string dims = " space must be 3-D with lx = ly = lz (lx = " + std::to_string(s.lx) +
                             ", ly = " + std::to_string(s.ly) + ", lz = " + std::to_string(s.lz) +
                             ")";
    vec o(size_t(c.n3));
    // One array fills all three metric slots, since the entries are expected to stop on the shape.
    const double* m = c.coef.drdx.data();
    EXPECT_FATAL(opr_cpu_cdtp(o.data(), c.u.data(), m, m, m, c.coef, 0, 0), "opr_cpu_cdtp:" + dims);
    EXPECT_FATAL(opr_cpu_conv1(o.data(), c.u.data(), c.vx.data(), c.vy.data(), c.vz.data(), c.Xh,
                               c.coef, 0, 0),
                 "opr_cpu_conv1:" + dims);
    EXPECT_FATAL(opr_cpu_dudxyz(o.data(), c.u.data(), m, m, m, c.coef), "opr_cpu_dudxyz:" + dims);
  }
}
