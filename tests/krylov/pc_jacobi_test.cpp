// The Jacobi family on one rank: the diagonal kernels (summation order, cross terms, fixed
// against generic members), the two-dimensional space refused, and the inert device member.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/device/pc_jacobi_device.hpp"
#include "krylov/bcknd/sx/pc_jacobi_sx.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// Kernel inputs of nelv elements at lx points: matrices and metric arrays of varied values.
struct kernel_input {
  int32_t lx, nelv;
  std::vector<double> dxt, dyt, dzt, G11, G22, G33, G12, G13, G23;
  std::vector<bool> deformed;
  kernel_input(int32_t lx_, int32_t nelv_) : lx(lx_), nelv(nelv_) {
    // m counts the entries of one derivative matrix, n the points of all elements: lx 3 with 3
    // elements gives 9 and 81. The cast makes the products 64-bit.
    const int64_t m = static_cast<int64_t>(lx) * lx, n = m * lx * nelv;
    const auto fill = [](std::vector<double>& v, int64_t count, double s) {
      v.resize(count);
      // Each array gets its own s, so its values differ from the others' and a mixed-up array or
      // index changes the result.
      for (int64_t p = 0; p < count; ++p) v[p] = std::sin(s * (p + 1)) + 0.3 * std::cos(0.7 * s * p);
    };
    fill(dxt, m, 1.1);
    fill(dyt, m, 1.7);
    fill(dzt, m, 2.3);
    fill(G11, n, 0.37);
    fill(G22, n, 0.41);
    fill(G33, n, 0.53);
    fill(G12, n, 0.61);
    fill(G13, n, 0.67);
    fill(G23, n, 0.71);
    deformed.assign(nelv, false);
  }
  std::vector<double> cpu(bool generic) const {
    // Starting from -1 requires the kernel to set its output: one that added to what it finds
    // would miss the expected sum, which starts from 0, in the one-point test.
    std::vector<double> d(static_cast<size_t>(lx) * lx * lx * nelv, -1.0);
    if (generic)
      jacobi_update_lx(d.data(), dxt.data(), dyt.data(), dzt.data(), G11.data(), G22.data(),
                       G33.data(), G12.data(), G13.data(), G23.data(), deformed, nelv, lx);
    else
      jacobi_update_dispatch(d.data(), dxt.data(), dyt.data(), dzt.data(), G11.data(), G22.data(),
                             G33.data(), G12.data(), G13.data(), G23.data(), deformed, nelv, lx);
    return d;
  }
};

// N must equal in.lx, since the metric arrays are laid out for that size. The vector kernels take
// no deformed flags.
template <int N>
std::vector<double> sx_fixed(const kernel_input& in) {
  std::vector<double> d(static_cast<size_t>(N) * N * N * in.nelv, 0.0);
  sx_jacobi_update_lx<N>(d.data(), in.dxt.data(), in.dyt.data(), in.dzt.data(), in.G11.data(),
                         in.G22.data(), in.G33.data(), in.G12.data(), in.G13.data(), in.G23.data(),
                         in.nelv);
  return d;
}

std::vector<double> sx_generic(const kernel_input& in) {
  std::vector<double> d(static_cast<size_t>(in.lx) * in.lx * in.lx * in.nelv, 0.0);
  sx_jacobi_update_lx(d.data(), in.dxt.data(), in.dyt.data(), in.dzt.data(), in.G11.data(),
                      in.G22.data(), in.G33.data(), in.G12.data(), in.G13.data(), in.G23.data(),
                      in.nelv, in.lx);
  return d;
}

// N is a template argument and cannot come from a run-time loop, so the fold expression calls one
// lambda for each N in the sequence.
template <int... N>
void check_sx_fixed_equals_generic(std::integer_sequence<int, N...>) {
  (
      [] {
        kernel_input in(N, 3);
        EXPECT_EQ(sx_fixed<N>(in), sx_generic(in)) << "lx " << N;
      }(),
      ...);
}

// For lx 3 this holds at 8 of the 27 points, for lx 2 at all of them; for lx 1 the single point is
// both first and last in each direction and counts as a vertex.
bool is_vertex(int32_t i, int32_t j, int32_t k, int32_t lx) {
  const auto end = [&](int32_t a) { return a == 0 || a == lx - 1; };
  return end(i) && end(j) && end(k);
}

}  // namespace

TEST(Jacobi, FixedKernelsEqualTheGenericOneBitwise) {
  for (int32_t lx = 2; lx <= 14; ++lx) {
    kernel_input in(lx, 3);
    // Mixed flags take both the deformed and the undeformed path through each kernel. Equal bits
    // also require the same order of summation.
    in.deformed = {true, false, true};
    EXPECT_EQ(in.cpu(false), in.cpu(true)) << "lx " << lx;
  }
}

TEST(Jacobi, CrossTermsOnlyAtTheVerticesOfDeformedElements) {
  for (const int32_t lx : {2, 3, 5, 15}) {
    SCOPED_TRACE(testing::Message() << "lx " << lx);
    kernel_input in(lx, 2);
    kernel_input no_cross = in;
    for (auto* g : {&no_cross.G12, &no_cross.G13, &no_cross.G23}) g->assign(g->size(), 0.0);
    // Undeformed: G12, G13, G23 never enter, though they are not zero.
    EXPECT_EQ(in.cpu(false), no_cross.cpu(false));
    // Element 1 stays undeformed as a control: its values must not move when element 0 gets its
    // cross terms.
    in.deformed = {true, false};
    const std::vector<double> with = in.cpu(false), without = no_cross.cpu(false);
    const auto at = [&](int32_t i, int32_t j, int32_t k, int32_t e) {
      // i runs fastest and the element slowest: with lx 3, point (2, 1, 0) of element 1 is 2 + 3 *
      // (1 + 3 * (0 + 3 * 1)) = 32.
      return i + lx * (j + lx * (k + static_cast<int64_t>(lx) * e));
    };
    for (int32_t k = 0; k < lx; ++k)
      for (int32_t j = 0; j < lx; ++j)
        for (int32_t i = 0; i < lx; ++i) {
          EXPECT_EQ(with[at(i, j, k, 1)], without[at(i, j, k, 1)]);
          const int64_t p = at(i, j, k, 0);
          if (!is_vertex(i, j, k, lx)) {
            EXPECT_EQ(with[p], without[p]) << i << " " << j << " " << k;
            continue;
          }
          // Only the diagonal entries of the derivative matrices matter, because the operator's
          // diagonal pairs a point with itself.
          const double dx = in.dxt[i + lx * i], dy = in.dyt[j + lx * j], dz = in.dzt[k + lx * k];
          // Each mixed metric enters twice, once for either order of its two directions, hence the
          // factor 2.
          const double cross =
              2.0 * (in.G12[p] * dx * dy + in.G13[p] * dx * dz + in.G23[p] * dy * dz);
          // The tolerance includes the size of the full diagonal, since the subtraction brings in
          // its rounding error even where the cross term is small.
          EXPECT_NEAR(with[p] - without[p], cross, 1e-13 * (std::abs(with[p]) + std::abs(cross)));
        }
  }
}

// At lx 1 all eight corners are the same point, so a kernel walking over the corners one by one
// would add the cross terms eight times.
TEST(Jacobi, GenericKernelAtOnePointVisitsItsVertexOnce) {
  kernel_input in(1, 1);
  in.deformed = {true};
  const std::vector<double> d = in.cpu(true);
  const double dx = in.dxt[0], dy = in.dyt[0], dz = in.dzt[0];
  double want = 0.0;
  want += in.G11[0] * (dx * dx);
  want += in.G22[0] * (dy * dy);
  want += in.G33[0] * (dz * dz);
  // The grouping repeats the kernel's order of additions, two cross terms for each direction;
  // another order could change the last bit and break the exact comparison.
  want = (want + dy * (in.G12[0] * dx)) + dz * (in.G13[0] * dx);
  want = (want + dx * (in.G12[0] * dy)) + dz * (in.G23[0] * dy);
  want = (want + dx * (in.G13[0] * dz)) + dy * (in.G23[0] * dz);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], want);
}

TEST(SxJacobi, FixedKernelsEqualTheGenericOneBitwise) {
  check_sx_fixed_equals_generic(std::integer_sequence<int, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14>{});
}

TEST(SxJacobi, CrossTermsGoToEveryElement) {
  kernel_input in(4, 2);  // both elements undeformed
  kernel_input deformed = in;
  deformed.deformed = {true, true};
  // The vector kernel has no flags to look at, so it is compared with the CPU kernel run with
  // every element marked deformed. The two agree to rounding, not bit for bit.
  const std::vector<double> sx = sx_generic(in), cpu = deformed.cpu(true);
  for (size_t p = 0; p < sx.size(); ++p) EXPECT_NEAR(sx[p], cpu[p], 1e-13 * std::abs(cpu[p]));
}

TEST(Jacobi, TwoDimensionalSpacesAreRefused) {
  test::coef_chain c;
  test::box_mesh_2d(c.msh, 2, 1);
  c.build(4);
  coef_t coef;
  coef.init_all(c.gs);
  jacobi_t j;
  // A 2-D mesh gives lz = 1 beside lx = ly = 4, and both members refuse it at init under their own
  // names.
  EXPECT_FATAL(j.init(coef, c.dof, c.gs),
               "jacobi: space must be 3-D with lx = ly = lz (lx = 4, ly = 4, lz = 1)");
  sx_jacobi_t s;
  EXPECT_FATAL(s.init(coef, c.dof, c.gs),
               "sx_jacobi: space must be 3-D with lx = ly = lz (lx = 4, ly = 4, lz = 1)");
}

TEST(DeviceJacobi, InertWithoutADeviceBackend) {
  device_jacobi_t fresh;
  fresh.free();
  fresh.free();
  EXPECT_EQ(fresh.dof, nullptr);

  test::coef_chain c;
  test::box_mesh(c.msh, 1, 1, 1);
  c.build(3);
  coef_t coef;
  coef.init_all(c.gs);
  device_jacobi_t dj;
  EXPECT_FATAL(dj.init(coef, c.dof, c.gs),
               "Attempting to associate to a null device pointer for a non-empty array");
  // The stop comes only after the pointers and the host diagonal are set, so the object is left
  // half set up and free() has to cope with that.
  EXPECT_EQ(dj.dof, &c.dof);
  EXPECT_EQ(dj.coef, &coef);
  EXPECT_EQ(dj.gs_h, &c.gs);
  EXPECT_EQ(dj.d.size(), static_cast<size_t>(c.dof.size()));
  std::vector<double> z(27), r(27, 1.0);
  EXPECT_FATAL(dj.solve(z.data(), r.data(), 27), "Array not associated with device");
  // Even a length of 0 is refused: the association is checked whatever the size.
  EXPECT_FATAL(dj.solve(z.data(), r.data(), 0), "Array not associated with device");
  dj.free();
  dj.free();
  EXPECT_TRUE(dj.d.empty());
  EXPECT_EQ(dj.dof, nullptr);
}

TEST(DeviceJacobi, AnEmptyDofmapCompletesItsInit) {
  test::coef_chain c;
  c.msh.init_nelv(3, 0);
  c.msh.finalize();
  c.build(3);
  coef_t coef;
  coef.init_all(c.gs);
  device_jacobi_t dj;
  // With no points there is nothing to associate with a device, so the init that stops for a
  // non-empty array runs through here and leaves its device handles null.
  dj.init(coef, c.dof, c.gs);
  EXPECT_EQ(dj.d_d, nullptr);
  EXPECT_EQ(dj.gs_event, nullptr);
  EXPECT_TRUE(dj.d.empty());
  EXPECT_EQ(dj.dof, &c.dof);
  dj.free();
  EXPECT_EQ(dj.dof, nullptr);
}
