// Vector-machine operator kernels against their CPU twins on a deformed box, the families'
// fixed and generic members and the members the selectors report, edge cases, and the stop
// on two-dimensional spaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#define VORK_ALLOC_COUNTER_USE_ONLY
#include "math/bcknd/cpu/cpu_conv1.hpp"
#include "math/bcknd/cpu/cpu_convect_scalar.hpp"
#include "math/bcknd/cpu/cpu_dudxyz.hpp"
#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/bcknd/cpu/tensor_cpu.hpp"
#include "math/bcknd/sx/opr_sx.hpp"
#include "math/bcknd/sx/tensor_sx.hpp"
#include "math/dealias_fixture.hpp"
#include "math/opr_fixture.hpp"
#include "support/alloc_counter.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
// Prefilled into results so that an entry which only one of two compared kernels writes shows up
// as a difference.
const double qnan = std::numeric_limits<double>::quiet_NaN();

::testing::AssertionResult same(const vec& a, const vec& b) {
  // The sizes must match first, because the comparison below reads a.size() entries from both
  // arrays.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  return test::same_bits(a.data(), b.data(), int64_t(a.size()));
}

// Equal values (a zero of either sign equals the other).
::testing::AssertionResult equal_values(const vec& a, const vec& b) {
  // Looser than same: 0.0 and -0.0 pass here but differ in their bits. It serves where two forms
  // may add their terms differently and end on a zero of the other sign.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  // The test is written as !(a == b) so that a NaN on either side fails, even when both sides hold
  // one; an entry left at its prefill is therefore caught. The first mismatch ends the loop and is
  // reported with its index.
  for (size_t p = 0; p < a.size(); ++p)
    if (!(a[p] == b[p])) return ::testing::AssertionFailure() << "at " << p << ": " << a[p] << " vs " << b[p];
  return ::testing::AssertionSuccess();
}

// The deformation makes the metric terms vary from point to point, so a kernel that mixes up terms
// or indices can't hide behind constant or zero metrics.
void deformed_box(mesh_t& m) { test::box_mesh(m, 2, 2, 1, test::box_options{.deformed = true}); }

// The members the selectors report while f runs.
std::vector<opr_kernel_call> calls_in(const std::function<void()>& f) {
  // The list is static so that the hook's lambda can reach it without a capture. It outlives the
  // call, so it is cleared first, and the caller gets a copy that a later call can't change. The
  // hook is set only around f, which keeps kernels run elsewhere out of the list.
  static std::vector<opr_kernel_call> calls;
  calls.clear();
  opr_kernel_hook = [](const opr_kernel_call& c) { calls.push_back(c); };
  f();
  opr_kernel_hook = nullptr;
  return calls;
}

}  // namespace

// Each operation against its CPU twin, lx 2..16 (18 for the families that go there), on the
// deformed box with random fields, both spaces of the same lx.
TEST(SxTwin, EqualsCpuForms) {
  // One row per operation: check builds its own inputs from the shared fixture and compares the
  // results, and lx_max is the largest order at which the loop at the end runs it.
  struct row {
    const char* name;
    int32_t lx_max;
    std::function<void(test::dealias&)> check;
  };
  const std::vector<row> rows = {
      {"convect_scalar", 18,
       [](test::dealias& d) {
         const vec u = d.random(1), cr = d.random(2), cs = d.random(3), ct = d.random(4);
         vec sx(d.n_c(), qnan), cpu(d.n_c(), qnan);
         opr_sx_convect_scalar(sx.data(), u.data(), cr.data(), cs.data(), ct.data(), d.ch.Xh,
                               d.Xh_GL, d.coef, d.coef_GL, d.intp);
         opr_cpu_convect_scalar(cpu.data(), u.data(), cr.data(), cs.data(), ct.data(), d.ch.Xh,
                                d.Xh_GL, d.coef, d.coef_GL, d.intp);
         EXPECT_TRUE(same(sx, cpu));
       }},
      {"set_convect_rst", 18,
       [](test::dealias& d) {
         const vec cx = d.random(5), cy = d.random(6), cz = d.random(7);
         vec sx[3], cpu[3];
         // The three components live in separate arrays of fine-space size, each prefilled, so a
         // component written to the wrong array is reported under its own number.
         for (int a = 0; a < 3; ++a) sx[a] = cpu[a] = vec(d.n_f(), qnan);
         opr_sx_set_convect_rst(sx[0].data(), sx[1].data(), sx[2].data(), cx.data(), cy.data(),
                                cz.data(), d.Xh_GL, d.coef_GL);
         opr_cpu_set_convect_rst(cpu[0].data(), cpu[1].data(), cpu[2].data(), cx.data(),
                                 cy.data(), cz.data(), d.Xh_GL, d.coef_GL);
         for (int a = 0; a < 3; ++a) EXPECT_TRUE(same(sx[a], cpu[a])) << "component " << a;
       }},
      {"conv1", 16,
       [](test::dealias& d) {
         const space_t& Xh = d.ch.Xh;
         const int32_t nelv = d.ch.msh.nelv;
         const vec u = d.random(8, d.n_c()), vx = d.random(9, d.n_c()), vy = d.random(10, d.n_c()),
                   vz = d.random(11, d.n_c());
         vec sx(d.n_c(), qnan), gen(d.n_c(), qnan), cpu(d.n_c(), qnan);
         opr_sx_conv1(sx.data(), u.data(), vx.data(), vy.data(), vz.data(), Xh, d.coef, nelv);
         // There are two CPU references. The generic member, which takes lx as an argument, must
         // agree bit for bit; the dispatcher, which picks its own member, must agree only in
         // value.
         cpu_conv1_lx(gen.data(), u.data(), vx.data(), vy.data(), vz.data(), Xh.deriv_x.data(),
                      Xh.deriv_y.data(), Xh.deriv_z.data(), opr_metrics_at(d.coef, 0),
                      d.coef.jacinv.data(), nelv, Xh.lx);
         // This form takes the first and last element, both included, so 0 and nelv - 1 cover the
         // whole mesh. The vector-machine form takes the element count instead.
         opr_cpu_conv1(cpu.data(), u.data(), vx.data(), vy.data(), vz.data(), Xh, d.coef, 0,
                       nelv - 1);
         EXPECT_TRUE(same(sx, gen)) << "generic CPU member";
         EXPECT_TRUE(equal_values(sx, cpu)) << "CPU dispatcher";
       }},
      {"dudxyz", 16,
       [](test::dealias& d) {
         const space_t& Xh = d.ch.Xh;
         const coef_t& c = d.coef;
         const vec u = d.random(12, d.n_c());
         vec sx(d.n_c(), qnan), gen(d.n_c(), qnan), cpu(d.n_c(), qnan);
         opr_sx_dudxyz(sx.data(), u.data(), c.drdy.data(), c.dsdy.data(), c.dtdy.data(), c);
         // The same split as for conv1: identical bits against the generic member, equal values
         // against the dispatcher. The y metrics are used here; the family test below uses the z
         // metrics and the edge cases the x metrics.
         cpu_dudxyz_lx(gen.data(), u.data(), c.drdy.data(), c.dsdy.data(), c.dtdy.data(),
                       Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(), c.jacinv.data(),
                       d.ch.msh.nelv, Xh.lx);
         opr_cpu_dudxyz(cpu.data(), u.data(), c.drdy.data(), c.dsdy.data(), c.dtdy.data(), c);
         EXPECT_TRUE(same(sx, gen)) << "generic CPU member";
         EXPECT_TRUE(equal_values(sx, cpu)) << "CPU dispatcher";
       }},
      {"cfl", 16,
       [](test::dealias& d) {
         const vec u = d.random(13, d.n_c()), v = d.random(14, d.n_c()), w = d.random(15, d.n_c());
         const int32_t nelv = d.ch.msh.nelv;
         // The result is a single number, wrapped in a one-entry vector so that same can compare
         // its bits.
         const vec sx = {opr_sx_cfl(0.37, u.data(), v.data(), w.data(), d.ch.Xh, d.coef, nelv)};
         const vec cpu = {
             opr_cpu_cfl(0.37, u.data(), v.data(), w.data(), d.ch.Xh, d.coef, nelv, 3)};
         // A positive value rules out agreement on a trivial zero.
         EXPECT_GT(sx[0], 0.0);
         EXPECT_TRUE(same(sx, cpu));
       }},
      {"cdtp", 16,
       [](test::dealias& d) {
         const coef_t& c = d.coef;
         const vec x = d.random(16, d.n_c());
         vec sx(d.n_c(), qnan), cpu(d.n_c(), qnan);
         opr_sx_cdtp(sx.data(), x.data(), c.drdz.data(), c.dsdz.data(), c.dtdz.data(), c);
         opr_cpu_cdtp(cpu.data(), x.data(), c.drdz.data(), c.dsdz.data(), c.dtdz.data(), c, 0,
                      d.ch.msh.nelv - 1);
         // The two forms are held to a relative bound rather than to equal bits. The largest
         // difference is measured against the largest reference value, not point by point, so
         // entries that nearly cancel don't need a tolerance of their own: with a largest value of
         // 1000 the difference may reach 1e-10.
         double scale = 0.0, diff = 0.0;
         for (size_t p = 0; p < sx.size(); ++p) {
           scale = std::max(scale, std::abs(cpu[p]));
           diff = std::max(diff, std::abs(sx[p] - cpu[p]));
         }
         EXPECT_GT(scale, 0.0);
         EXPECT_LE(diff, 1e-13 * scale);
       }},
      {"tnsr3d", 16,
       [](test::dealias& d) {
         // Interpolation from lx points to lx + 2 (nu = 4 runs the all-elements kernel).
         const int32_t nu = d.ch.Xh.lx, nv = nu + 2, nelv = d.ch.msh.nelv;
         // Each matrix has nv * nu entries and each element yields nv^3 values. For lx = 4, nv is
         // 6, so a matrix holds 24 entries and an element grows from 64 to 216 values. Random
         // matrices suffice, since both forms get the same ones.
         const vec A = d.random(17, int64_t(nv) * nu), Bt = d.random(18, int64_t(nv) * nu),
                   Ct = d.random(19, int64_t(nv) * nu), u = d.random(20, d.n_c());
         vec sx(size_t(nv) * nv * nv * nelv, qnan), cpu = sx;
         tnsr3d_sx(sx.data(), nv, u.data(), nu, A.data(), Bt.data(), Ct.data(), nelv);
         tnsr3d_cpu(cpu.data(), nv, u.data(), nu, A.data(), Bt.data(), Ct.data(), nelv);
         EXPECT_TRUE(equal_values(sx, cpu));
       }},
  };
  // The fixture is built once per lx and shared by the rows. Rows past their lx_max are skipped,
  // so at 17 and 18 only convect_scalar and set_convect_rst run.
  for (int32_t lx = 2; lx <= 18; ++lx) {
    test::dealias d(deformed_box, lx, lx);
    for (const row& r : rows) {
      if (lx > r.lx_max) continue;
      SCOPED_TRACE(std::string(r.name) + ", lx = " + std::to_string(lx));
      r.check(d);
    }
  }
}

// For every family and lx: the selector reports the fixed member for a fixed lx (2..14 or
// 2..18), the generic one otherwise, always as a vector-machine member, and its result has the
// bits of the generic member given the same lx.
TEST(SxFamily, FixedMembersEqualGenericAndHookReports) {
  // Describes one kernel family: the id its selector must report, the largest lx with a fixed
  // member, and a run function that feeds the selector and the generic member the same inputs.
  struct family {
    const char* name;
    opr_kernel op;
    int32_t max_fixed;
    // Runs the selector into out[0] and the generic member into out[1].
    std::function<void(const test::opr_raw&, vec (&out)[2])> run;
  };
  // Maps each value to at least 0.5, so -0.3 becomes 0.8. This keeps arrays used as divisors away
  // from zero and makes the cfl factors positive.
  auto pos = [](const vec& a) {
    vec b(a);
    for (double& x : b) x = 0.5 + std::abs(x);
    return b;
  };
  const std::vector<family> families = {
      {"cdtp", opr_kernel::cdtp, 14,
       [&](const test::opr_raw& c, vec (&out)[2]) {
         const space_t& Xh = c.Xh;
         // B and J are made from velocity arrays, because the kernel only needs numbers of the
         // right length; J is divided by, so it has to stay away from zero.
         const vec B = pos(c.vy), J = pos(c.vz);
         const int32_t n = int32_t(c.n3 * c.nelv);
         for (auto& o : out) o.assign(size_t(n), qnan);
         sx_cdtp_kernel(out[0].data(), c.u.data(), c.coef.drdx.data(), c.coef.dsdx.data(),
                        c.coef.dtdx.data(), Xh.deriv_x_t.data(), Xh.deriv_y_t.data(),
                        Xh.deriv_z_t.data(), B.data(), J.data(), c.nelv, n, c.lx);
         sx_cdtp_lx(out[1].data(), c.u.data(), c.coef.drdx.data(), c.coef.dsdx.data(),
                    c.coef.dtdx.data(), Xh.deriv_x_t.data(), Xh.deriv_y_t.data(),
                    Xh.deriv_z_t.data(), B.data(), J.data(), c.nelv, n, c.lx);
       }},
      {"dudxyz", opr_kernel::dudxyz, 14,
       [](const test::opr_raw& c, vec (&out)[2]) {
         const space_t& Xh = c.Xh;
         // n is the total point count over all elements, passed next to nelv and lx; with lx = 4
         // and 3 elements it is 64 * 3 = 192. It must agree with those two.
         const int32_t n = int32_t(c.n3 * c.nelv);
         for (auto& o : out) o.assign(size_t(n), qnan);
         sx_dudxyz_kernel(out[0].data(), c.u.data(), c.coef.drdz.data(), c.coef.dsdz.data(),
                          c.coef.dtdz.data(), Xh.deriv_x.data(), Xh.deriv_y.data(),
                          Xh.deriv_z.data(), c.coef.jacinv.data(), c.nelv, n, c.lx);
         sx_dudxyz_lx(out[1].data(), c.u.data(), c.coef.drdz.data(), c.coef.dsdz.data(),
                      c.coef.dtdz.data(), Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(),
                      c.coef.jacinv.data(), c.nelv, n, c.lx);
       }},
      {"conv1", opr_kernel::conv1, 14,
       [](const test::opr_raw& c, vec (&out)[2]) {
         const space_t& Xh = c.Xh;
         for (auto& o : out) o.assign(size_t(c.n3 * c.nelv), qnan);
         sx_conv1_kernel(out[0].data(), c.u.data(), c.vx.data(), c.vy.data(), c.vz.data(),
                         Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(), c.metrics(),
                         c.coef.jacinv.data(), c.nelv, c.lx);
         sx_conv1_lx(out[1].data(), c.u.data(), c.vx.data(), c.vy.data(), c.vz.data(),
                     Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(), c.metrics(),
                     c.coef.jacinv.data(), c.nelv, c.lx);
       }},
      {"cfl", opr_kernel::cfl, 14,
       [&](const test::opr_raw& c, vec (&out)[2]) {
         // The kernel needs lx positive factors per direction. The first lx entries of each
         // derivative array, passed through pos, provide them; their actual values don't matter,
         // since both members receive the same arrays.
         const vec ir = pos(vec(c.Xh.deriv_x.begin(), c.Xh.deriv_x.begin() + c.lx)),
                   is = pos(vec(c.Xh.deriv_y.begin(), c.Xh.deriv_y.begin() + c.lx)),
                   it = pos(vec(c.Xh.deriv_z.begin(), c.Xh.deriv_z.begin() + c.lx));
         out[0] = {sx_cfl_kernel(0.5, c.u.data(), c.vx.data(), c.vy.data(), c.metrics(), ir.data(),
                                 is.data(), it.data(), c.coef.jacinv.data(), c.nelv, c.lx)};
         out[1] = {sx_cfl_lx(0.5, c.u.data(), c.vx.data(), c.vy.data(), c.metrics(), ir.data(),
                             is.data(), it.data(), c.coef.jacinv.data(), c.nelv, c.lx)};
         EXPECT_GT(out[0][0], 0.0);
       }},
      {"set_convect_rst", opr_kernel::set_convect_rst, 18,
       [](const test::opr_raw& c, vec (&out)[2]) {
         const int64_t n = c.n3 * c.nelv;
         // The first index is the member (0 selector, 1 generic), the second the component. The
         // three components are then joined end to end, so that one comparison of 3n values covers
         // them: 576 values for lx = 4 and 3 elements.
         vec r[2][3];
         for (auto& k : r)
           for (auto& o : k) o.assign(size_t(n), qnan);
         sx_set_convect_rst_kernel(r[0][0].data(), r[0][1].data(), r[0][2].data(), c.vx.data(),
                                   c.vy.data(), c.vz.data(), c.metrics(), c.Xh.weight3.data(),
                                   c.nelv, c.lx);
         sx_set_convect_rst_lx(r[1][0].data(), r[1][1].data(), r[1][2].data(), c.vx.data(),
                               c.vy.data(), c.vz.data(), c.metrics(), c.Xh.weight3.data(), c.nelv,
                               c.lx);
         for (int k = 0; k < 2; ++k) {
           out[k] = r[k][0];
           out[k].insert(out[k].end(), r[k][1].begin(), r[k][1].end());
           out[k].insert(out[k].end(), r[k][2].begin(), r[k][2].end());
         }
       }},
  };
  for (const family& f : families)
    for (int32_t lx = 1; lx <= 19; ++lx) {
      SCOPED_TRACE(std::string(f.name) + ", lx = " + std::to_string(lx));
      const test::opr_raw c(lx, 3);
      vec out[2];
      // Both members run inside the recording, so a single report also shows that the generic
      // member, called directly, reports nothing.
      const auto calls = calls_in([&] { f.run(c, out); });
      // An assertion rather than an expectation, because the lines below index the first entry.
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].op, f.op);
      EXPECT_TRUE(calls[0].sx);
      EXPECT_FALSE(calls[0].one_element);
      // Order 0 stands for the generic member. With max_fixed = 14, lx = 14 must report 14, while
      // lx = 15 and lx = 1 must report 0.
      EXPECT_EQ(calls[0].order, lx >= 2 && lx <= f.max_fixed ? lx : 0);
      // Compares addresses, not values: the selector has to report the caller's own input array,
      // which is the first velocity component for set_convect_rst and u for the others.
      EXPECT_EQ(calls[0].operand, f.op == opr_kernel::set_convect_rst ? c.vx.data() : c.u.data());
      EXPECT_TRUE(same(out[0], out[1]));
    }
  // Dealiased convection: fine orders 2..18 fixed, 19 generic, on a real interpolator.
  for (int32_t lx_f = 2; lx_f <= 19; ++lx_f) {
    SCOPED_TRACE("convect_scalar, lx = " + std::to_string(lx_f));
    // The coarse order is about two thirds of the fine one, rounded down and kept at 2 or more: 7
    // gives 15 / 3 = 5, 19 gives 39 / 3 = 13, and 2 would give 1 and is raised to 2.
    test::dealias d(deformed_box, std::max(2, (2 * lx_f + 1) / 3), lx_f);
    const vec u = d.random(1), cr = d.random(2), cs = d.random(3), ct = d.random(4);
    const space_t& Xf = d.Xh_GL;
    vec sx(d.n_c(), qnan), gen(d.n_c(), qnan);
    // Only the dispatcher runs under the hook here; the generic member is called afterwards,
    // outside the recording.
    const auto calls = calls_in([&] {
      opr_sx_convect_scalar(sx.data(), u.data(), cr.data(), cs.data(), ct.data(), d.ch.Xh, Xf,
                            d.coef, d.coef_GL, d.intp);
    });
    sx_convect_scalar_lx(gen.data(), u.data(), cr.data(), cs.data(), ct.data(), Xf.deriv_x.data(),
                         Xf.deriv_y.data(), Xf.deriv_z.data(), d.ch.Xh, d.coef, d.intp,
                         d.ch.msh.nelv, lx_f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, opr_kernel::convect_scalar);
    EXPECT_TRUE(calls[0].sx);
    // The member is chosen by the fine order, not the coarse one: 18 is still fixed, and 19, whose
    // coarse order is 13, reports 0.
    EXPECT_EQ(calls[0].order, lx_f <= 18 ? lx_f : 0);
    EXPECT_TRUE(same(sx, gen));
  }
}

// Edge cases of the operator kernels, one row each.
TEST(SxEdge, Cases) {
  const std::vector<std::pair<const char*, std::function<void()>>> rows = {
      {"nelv = 0 writes nothing and still takes its scratch",
       [] {
         // 4 selects a fixed member and 15 the generic one in the families whose fixed members end
         // at 14, so both paths are covered.
         for (int32_t lx : {4, 15}) {
           SCOPED_TRACE("lx = " + std::to_string(lx));
           const test::opr_raw c(lx, 0);
           // The outputs start at 7.0, and any write, even of a zero, would show against keep.
           vec s(8, 7.0), s2 = s, s3 = s;
           const vec keep = s;
           // With no elements the field arguments are not used for any result, so one pointer z
           // can fill all of those slots.
           const double* d0 = c.Xh.deriv_x.data();
           const double* z = c.Xh.weight3.data();
           // The expected counts pin down the scratch each kernel allocates even without elements:
           // two arrays for cdtp, one for dudxyz, three for conv1 and none for cfl. A change in
           // how a kernel takes its scratch has to be matched here.
           EXPECT_EQ(test::allocations_in([&] {
                       sx_cdtp_kernel(s.data(), z, z, z, z, d0, d0, d0, z, z, 0, 0, lx);
                     }),
                     2);
           EXPECT_EQ(test::allocations_in([&] {
                       sx_dudxyz_kernel(s.data(), z, z, z, z, d0, d0, d0, z, 0, 0, lx);
                     }),
                     1);
           EXPECT_EQ(test::allocations_in([&] {
                       sx_conv1_kernel(s.data(), z, z, z, z, d0, d0, d0, c.metrics(), z, 0, lx);
                     }),
                     3);
           // Starting at -1 shows that the 0 comes from the kernel: the maximum over no points is
           // 0.
           double cfl = -1.0;
           EXPECT_EQ(test::allocations_in([&] {
                       cfl = sx_cfl_kernel(1.0, z, z, z, c.metrics(), z, z, z, z, 0, lx);
                     }),
                     0);
           EXPECT_EQ(cfl, 0.0);
           sx_set_convect_rst_kernel(s.data(), s2.data(), s3.data(), z, z, z, c.metrics(), z, 0,
                                     lx);
           EXPECT_TRUE(same(s, keep));
           EXPECT_TRUE(same(s2, keep));
           EXPECT_TRUE(same(s3, keep));
         }
       }},
      {"ds = dt = 0: cdtp is the r sweep alone, dudxyz (Dr u) dr jacinv",
       [] {
         for (int32_t lx : {5, 15}) {
           SCOPED_TRACE("lx = " + std::to_string(lx));
           const test::opr_raw c(lx, 3, 11, true);
           const int64_t n = c.n3 * c.nelv, n3 = c.n3;
           // B, J and x are references to the fixture's arrays, not copies; only zero is a new
           // array, passed for both the s and the t metrics.
           const vec zero(size_t(n), 0.0), &B = c.vx, &J = c.vy, &x = c.u;
           const double* dr = c.coef.drdx.data();
           const double* Jinv = c.coef.jacinv.data();
           vec dtx(size_t(n), qnan), du(size_t(n), qnan);
           const space_t& Xh = c.Xh;
           sx_cdtp_kernel(dtx.data(), x.data(), dr, zero.data(), zero.data(),
                          Xh.deriv_x_t.data(), Xh.deriv_y_t.data(), Xh.deriv_z_t.data(), B.data(),
                          J.data(), c.nelv, int32_t(n), lx);
           sx_dudxyz_kernel(du.data(), x.data(), dr, zero.data(), zero.data(),
                            Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(), Jinv,
                            c.nelv, int32_t(n), lx);
           vec want_c(static_cast<size_t>(n)), want_d(static_cast<size_t>(n));
           // The expected values are rebuilt point by point. With ds = dt = 0 only the points on
           // the r line through (i, j, k) matter, and at(m) gives the index of the m-th of them in
           // element e.
           for (int32_t e = 0; e < c.nelv; ++e)
             for (int32_t k = 0; k < lx; ++k)
               for (int32_t j = 0; j < lx; ++j)
                 for (int32_t i = 0; i < lx; ++i) {
                   const int64_t p = c.idx(i, j, k) + n3 * e;
                   auto at = [&](int32_t m) { return c.idx(m, j, k) + n3 * e; };
                   // For cdtp the factors B, 1 / J and dr belong to the summed point m, so they
                   // stay inside the sum, multiplied in the order shown because the comparison
                   // allows no rounding difference.
                   want_c[p] = test::ref_sum(false, lx, [&](int32_t m) {
                     return Xh.deriv_x_t[i + lx * m] * (((B[at(m)] * x[at(m)]) / J[at(m)]) * dr[at(m)]);
                   });
                   // For dudxyz the derivative is summed first, and the metric and jacinv of the
                   // target point are applied afterwards. At lx = 5 and i = 0 the sum uses entries
                   // 0, 5, 10, 15 and 20 of deriv_x.
                   const double r = test::ref_sum(false, lx, [&](int32_t m) {
                     return Xh.deriv_x[i + lx * m] * x[at(m)];
                   });
                   want_d[p] = (r * dr[p]) * Jinv[p];
                 }
           // Compared by value, because adding the zero s and t terms can turn a -0.0 into 0.0.
           EXPECT_TRUE(equal_values(dtx, want_c)) << "cdtp";
           EXPECT_TRUE(equal_values(du, want_d)) << "dudxyz";
         }
       }},
      {"NaN-prefilled results are overwritten",
       [] {
         test::dealias d(deformed_box, 5, 7);
         const coef_t& c = d.coef;
         const int32_t nelv = d.ch.msh.nelv;
         const vec u = d.random(1, d.n_c()), f = d.random(2);
         vec out[7];
         // Results 0 to 3 live on the coarse space, while 4 to 6, the three components of
         // set_convect_rst, live on the fine one.
         for (int a = 0; a < 7; ++a) out[a].assign(size_t(a < 4 ? d.n_c() : d.n_f()), qnan);
         opr_sx_cdtp(out[0].data(), u.data(), c.drdx.data(), c.dsdx.data(), c.dtdx.data(), c);
         opr_sx_dudxyz(out[1].data(), u.data(), c.drdx.data(), c.dsdx.data(), c.dtdx.data(), c);
         opr_sx_conv1(out[2].data(), u.data(), u.data(), u.data(), u.data(), d.ch.Xh, c, nelv);
         opr_sx_convect_scalar(out[3].data(), f.data(), f.data(), f.data(), f.data(), d.ch.Xh,
                               d.Xh_GL, c, d.coef_GL, d.intp);
         opr_sx_set_convect_rst(out[4].data(), out[5].data(), out[6].data(), f.data(), f.data(),
                                f.data(), d.Xh_GL, d.coef_GL);
         // A NaN that was left in place, or that got into a sum because a kernel read its result
         // before writing it, fails here.
         for (int a = 0; a < 7; ++a)
           for (double v : out[a]) ASSERT_TRUE(std::isfinite(v)) << "result " << a;
       }},
      {"cfl: zero velocity 0; identity metrics with (U, 0, 0) |dt U| max(dr_inv)",
       [] {
         for (int32_t lx : {6, 15}) {
           SCOPED_TRACE("lx = " + std::to_string(lx));
           test::opr_raw c(lx, 1);
           coef_t& k = c.coef;
           // Zero cross terms and unit diagonal terms make the metrics the identity, so each
           // direction sees only its own velocity component.
           for (auto* a : {&k.drdy, &k.drdz, &k.dsdx, &k.dsdz, &k.dtdx, &k.dtdy})
             std::fill(a->begin(), a->end(), 0.0);
           for (auto* a : {&k.drdx, &k.dsdy, &k.dtdz, &k.jacinv}) std::fill(a->begin(), a->end(), 1.0);
           // ir has lx^3 entries, but the kernel needs only the first lx, which is why the
           // expected maximum below stops at ir.begin() + lx.
           const vec ir = test::opr_raw(lx, 1, 3, true).Xh.weight3, zero(size_t(c.n3), 0.0),
                     U(size_t(c.n3), -1.75);
           const double dt = 0.3;
           EXPECT_EQ(sx_cfl_kernel(dt, zero.data(), zero.data(), zero.data(), c.metrics(),
                                   ir.data(), ir.data(), ir.data(), k.jacinv.data(), 1, lx),
                     0.0);
           // The negative velocity checks that the magnitude is used: |0.3 * -1.75| = 0.525, so a
           // largest factor of 2 would give 1.05. The product is formed in the kernel's order, so
           // equality can be exact.
           EXPECT_EQ(sx_cfl_kernel(dt, U.data(), zero.data(), zero.data(), c.metrics(), ir.data(),
                                   ir.data(), ir.data(), k.jacinv.data(), 1, lx),
                     std::abs(dt * -1.75) * *std::max_element(ir.begin(), ir.begin() + lx));
         }
       }},
      {"set_convect_rst with identity metrics gives w3 c",
       [] {
         test::opr_raw c(7, 2);
         coef_t& k = c.coef;
         // With identity metrics each result component reduces to the weight times the matching
         // velocity component.
         for (auto* a : {&k.drdy, &k.drdz, &k.dsdx, &k.dsdz, &k.dtdx, &k.dtdy})
           std::fill(a->begin(), a->end(), 0.0);
         for (auto* a : {&k.drdx, &k.dsdy, &k.dtdz}) std::fill(a->begin(), a->end(), 1.0);
         const int64_t n = c.n3 * c.nelv;
         vec r[3];
         for (auto& o : r) o.assign(size_t(n), qnan);
         sx_set_convect_rst_kernel(r[0].data(), r[1].data(), r[2].data(), c.vx.data(), c.vy.data(),
                                   c.vz.data(), c.metrics(), c.Xh.weight3.data(), c.nelv, c.lx);
         const vec* v[3] = {&c.vx, &c.vy, &c.vz};
         // The weights cover a single element and repeat for each one, hence q % n3. For lx = 7,
         // n3 is 343, so q = 400 is point 57 of the second element.
         for (int a = 0; a < 3; ++a)
           for (int64_t q = 0; q < n; ++q)
             ASSERT_EQ(r[a][q], c.Xh.weight3[q % c.n3] * (*v[a])[q]) << a << " at " << q;
       }},
      {"u = x on an affine box: dudxyz = 1",
       [] {
         // No deformation here: on an affine box x is linear in the reference coordinates, so its
         // derivative is exactly 1 and the tolerance only has to absorb rounding.
         test::dealias d([](mesh_t& m) { test::box_mesh(m, 3, 2, 1); }, 6, 6);
         const coef_t& c = d.coef;
         const vec x(d.ch.dof.x.begin(), d.ch.dof.x.end());
         vec du(d.n_c(), qnan);
         opr_sx_dudxyz(du.data(), x.data(), c.drdx.data(), c.dsdx.data(), c.dtdx.data(), c);
         for (double v : du) ASSERT_NEAR(v, 1.0, 1e-12);
       }},
  };
  // The row's description goes into the trace, so a failure inside a lambda names its case.
  for (const auto& [name, check] : rows) {
    SCOPED_TRACE(name);
    check();
  }
}

// Every dispatcher stops on a space that is not 3-D with lx = ly = lz, naming itself and the
// counts, before it touches anything else (the convection checks both of its spaces).
TEST(SxTwoD, DispatchersStop) {
  // Only the point counts are set; arrays and metrics stay at their defaults, since the calls must
  // stop before they need them.
  space_t flat, cube;
  flat.lx = flat.ly = 4;
  flat.lz = 1;
  cube.lx = cube.ly = cube.lz = 4;
  coef_t coef;
  // cdtp and dudxyz take no space argument and find theirs through the coefficients, so those must
  // point to the flat one.
  coef.Xh = &flat;
  const interpolator_t intp;
  double v = 0.0;
  // Every array argument is the address of this one double, so a kernel that ran on would write to
  // v or read past it.
  double* p = &v;
  const std::string tail = ": space must be 3-D with lx = ly = lz (lx = 4, ly = 4, lz = 1)";
  // The convection appears twice, with the flat space first as the coarse and then as the fine
  // one; either position alone must stop it, with the flat counts in the message.
  const std::vector<std::pair<std::string, std::function<void()>>> rows = {
      {"opr_sx_cdtp", [&] { opr_sx_cdtp(p, p, p, p, p, coef); }},
      {"opr_sx_dudxyz", [&] { opr_sx_dudxyz(p, p, p, p, p, coef); }},
      {"opr_sx_conv1", [&] { opr_sx_conv1(p, p, p, p, p, flat, coef, 1); }},
      {"opr_sx_cfl", [&] { opr_sx_cfl(1.0, p, p, p, flat, coef, 1); }},
      {"opr_sx_convect_scalar",
       [&] { opr_sx_convect_scalar(p, p, p, p, p, flat, cube, coef, coef, intp); }},
      {"opr_sx_convect_scalar",
       [&] { opr_sx_convect_scalar(p, p, p, p, p, cube, flat, coef, coef, intp); }},
      {"opr_sx_set_convect_rst", [&] { opr_sx_set_convect_rst(p, p, p, p, p, p, flat, coef); }},
  };
  for (const auto& [who, call] : rows) {
    SCOPED_TRACE(who);
    EXPECT_FATAL(call(), who + tail);
  }
  // Still zero after all the stops, so none of the calls wrote a result first.
  EXPECT_EQ(v, 0.0);
}
