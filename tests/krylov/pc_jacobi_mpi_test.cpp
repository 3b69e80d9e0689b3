// The Jacobi diagonals against the assembled operator on 1, 2 and 4 ranks: the diagonal of
// the Helmholtz operator found by applying it to unit vectors, summed over the copies of every
// point; the same value on every copy and rank; ranks without elements.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gs_ops.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/sx/pc_jacobi_sx.hpp"
#include "math/ax.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

struct helmholtz {
  test::coef_chain c;
  coef_t coef;
  std::unique_ptr<ax_t> ax;
  // An undeformed box with h1 constant and h2 varying (both enter exactly as the operator
  // takes them: the operator's h1 sits inside the derivatives).
  void build(int32_t nx, int32_t ny, int32_t nz, int32_t lx, bool ifh2) {
    {
      test::stdio_capture quiet;
      test::box_mesh(c.msh, nx, ny, nz);
      c.build(lx);
      coef.init_all(c.gs);
      quiet.finish();
    }
    const int32_t n = c.dof.size();
    for (int32_t i = 0; i < n; ++i) {
      coef.h1[i] = 1.7;
      coef.h2[i] = 2.0 + c.dof.y[i];
    }
    coef.ifh2 = ifh2;
    ax_helm_factory(ax, false);
  }
  // The assembled diagonal: the element operator applied to the unit vector of local point p
  // in every element at once, read at p, then summed over the copies. With a stride only
  // every stride-th local point is probed (the others hold 0; for one element only).
  std::vector<double> assembled_diagonal(int32_t stride = 1) {
    const int32_t n = c.dof.size(), lxyz = c.Xh.lxyz, nelv = c.msh.nelv;
    std::vector<double> diag(n, 0.0), u(n), w(n);
    for (int32_t p = 0; p < lxyz; p += stride) {
      std::fill(u.begin(), u.end(), 0.0);
      for (int32_t e = 0; e < nelv; ++e) u[p + lxyz * e] = 1.0;
      ax->compute(w.data(), u.data(), coef, c.msh, c.Xh);
      for (int32_t e = 0; e < nelv; ++e) diag[p + lxyz * e] = w[p + lxyz * e];
    }
    c.gs.op_vector(diag.data(), n, GS_OP_ADD);
    return diag;
  }
};

// Every copy of every point holds the same value: the same bits on one rank; across ranks
// the gather-scatter sum may add the copies of a point shared by three or more ranks in a
// different order on each, which moves the last bit.
void expect_same_on_every_copy(const std::vector<double>& d, gs_t& gs) {
  std::vector<double> lo = d, hi = d;
  gs.op_vector(lo.data(), static_cast<int32_t>(d.size()), GS_OP_MIN);
  gs.op_vector(hi.data(), static_cast<int32_t>(d.size()), GS_OP_MAX);
  if (pe_size == 1) {
    EXPECT_EQ(lo, d);
    EXPECT_EQ(hi, d);
    return;
  }
  for (size_t i = 0; i < d.size(); ++i) ASSERT_LE(hi[i] - lo[i], 1e-15 * std::abs(d[i])) << i;
}

}  // namespace

TEST(Jacobi, InverseOfTheAssembledDiagonal) {
  struct row { int32_t nx, ny, nz, lx; bool ifh2; };
  // lx 15 takes the generic kernel; one element leaves ranks without any.
  const row rows[] = {{2, 2, 2, 3, false}, {2, 2, 2, 3, true}, {2, 1, 1, 8, true},
                      {1, 1, 1, 15, true}};
  for (const auto& rw : rows) {
    SCOPED_TRACE(testing::Message() << rw.nx << "x" << rw.ny << "x" << rw.nz << " lx " << rw.lx
                                    << (rw.ifh2 ? " with mass" : " without mass"));
    helmholtz h;
    h.build(rw.nx, rw.ny, rw.nz, rw.lx, rw.ifh2);
    const std::vector<double> diag = h.assembled_diagonal(rw.lx > 14 ? 17 : 1);
    jacobi_t j;
    j.init(h.coef, h.c.dof, h.c.gs);
    ASSERT_EQ(j.d.size(), diag.size());
    for (size_t i = 0; i < diag.size(); ++i)
      if (diag[i] != 0.0) ASSERT_NEAR(j.d[i], 1.0 / diag[i], 1e-13 / std::abs(diag[i])) << i;
    const std::vector<double> d(j.d.begin(), j.d.end());
    expect_same_on_every_copy(d, h.c.gs);

    // solve: z = r d, r untouched.
    std::vector<double> r(diag.size()), z(diag.size());
    for (size_t i = 0; i < r.size(); ++i) r[i] = 0.5 + 0.01 * i;
    const std::vector<double> r0 = r;
    j.solve(z.data(), r.data(), static_cast<int32_t>(r.size()));
    EXPECT_EQ(r, r0);
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(z[i], r[i] * d[i]);

    // The vector member: without the mass term the mean of the copies' sum, with it the sum.
    sx_jacobi_t s;
    s.init(h.coef, h.c.dof, h.c.gs);
    for (size_t i = 0; i < diag.size(); ++i) {
      const double copies = rw.ifh2 ? 1.0 : 1.0 / h.coef.mult[i];
      ASSERT_NEAR(s.d[i], copies * j.d[i], 1e-13 * copies * std::abs(j.d[i])) << i;
    }
  }
}

TEST(Jacobi, MassTermOnlyWithIfh2AndUpdatesFollowTheCoefficients) {
  helmholtz h;
  h.build(2, 1, 1, 4, false);
  jacobi_t j;
  j.init(h.coef, h.c.dof, h.c.gs);
  const std::vector<double> before(j.d.begin(), j.d.end());
  for (auto& v : h.coef.h2) v = 50.0;
  for (auto& v : h.coef.B) v *= 3.0;
  j.update();
  EXPECT_EQ(std::vector<double>(j.d.begin(), j.d.end()), before);
  h.coef.ifh2 = true;
  j.update();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_LT(j.d[i], before[i]);
  // A second init replaces the diagonal.
  for (auto& v : h.coef.h1) v = 3.4;
  h.coef.ifh2 = false;
  j.init(h.coef, h.c.dof, h.c.gs);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(j.d[i], before[i] / 2.0, 1e-15 * before[i]);
}

TEST(Jacobi, RanksWithoutElements) {
  helmholtz h;
  h.build(1, 1, 1, 4, true);
  jacobi_t j;
  j.init(h.coef, h.c.dof, h.c.gs);
  EXPECT_EQ(j.d.size(), static_cast<size_t>(h.c.dof.size()));
  if (h.c.msh.nelv == 0) EXPECT_TRUE(j.d.empty());
  j.update();
  std::vector<double> z(j.d.size()), r(j.d.size(), 1.0);
  j.solve(z.data(), r.data(), static_cast<int32_t>(r.size()));
  j.free();
  j.free();
  EXPECT_EQ(j.coef, nullptr);
}
