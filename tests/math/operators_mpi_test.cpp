// The collective operators on one, two and four ranks: the curl of a rigid rotation at
// every copy of every point (also on a cyclic sector), the CFL number with a rank that holds
// no elements, and mean removal.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/bcknd/cpu/opr_cpu.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"
#include "support/cyclic_sector.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// The curl of (-y, x, 0): (0, 0, 2) at every point, and every copy of a shared point (on any
// rank) holds the same values.
void check_rigid_rotation_curl(test::coef_chain& ch, coef_t& coef) {
  field_t f[8];
  for (auto& x : f) x.init_external_dof(ch.dof);
  const int32_t n = ch.dof.size();
  for (int32_t i = 0; i < n; ++i) {
    f[3].x()[i] = -ch.dof.y[i];
    f[4].x()[i] = ch.dof.x[i];
    f[5].x()[i] = 0.0;
  }
  curl(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], coef);
  const double want[3] = {0.0, 0.0, 2.0};
  for (int a = 0; a < 3; ++a) {
    double err = 0.0;
    for (int32_t i = 0; i < n; ++i) err = std::max(err, std::abs(f[a].x()[i] - want[a]));
    EXPECT_LT(err, 1e-10) << "component " << a;
    // Copies agree: the largest and the smallest copy of each point equal every copy.
    for (int32_t op : {GS_OP_MIN, GS_OP_MAX}) {
      vec c(f[a].x(), f[a].x() + n);
      ch.gs.op_r4(c.data(), n, op);
      double d = 0.0;
      for (int32_t i = 0; i < n; ++i) d = std::max(d, std::abs(c[i] - f[a].x()[i]));
      EXPECT_LT(d, 1e-13) << "component " << a << ", op " << op;
    }
  }
}

}  // namespace

TEST(Curl, RigidRotationOnADeformedBox) {
  for (int32_t lx : {3, 5}) {
    SCOPED_TRACE(::testing::Message() << "lx = " << lx);
    test::coef_chain ch;
    test::box_mesh(ch.msh, 3, 2, 2, test::box_options{.deformed = true});
    ch.build(lx);
    coef_t coef;
    coef.init_all(ch.gs);
    check_rigid_rotation_curl(ch, coef);
  }
}

TEST(Curl, RigidRotationOnACyclicSector) {
  test::coef_chain ch;
  test::cyclic_sector(ch, {{2, 3}}, 5);
  coef_t coef;
  coef.init_all(ch.gs);
  coef.cyclic = true;
  coef.generate_cyclic();
  if (ch.msh.nelv > 0) {
    ASSERT_GT(coef.cyc_msk[0], 1);
  }
  check_rigid_rotation_curl(ch, coef);
}

TEST(Cfl, RankWithoutElementsAndTheSameMaximumEverywhere) {
  // The last rank holds no element (on one rank, that rank holds them all).
  std::vector<int32_t> counts;
  if (pe_size == 1)
    counts = {8};
  else
    for (int32_t r = 0; r < pe_size; ++r)
      counts.push_back(r == pe_size - 1 ? 0 : 8 / (pe_size - 1) + (r < 8 % (pe_size - 1)));
  test::coef_chain ch;
  test::box_mesh_split(ch.msh, 2, 2, 2, test::split_counts(counts));
  ch.build(4);
  coef_t coef;
  coef.init_all(ch.gs);
  const int32_t n = ch.dof.size();
  vec u(static_cast<size_t>(n)), v(u), w(u), zero(u);
  for (int32_t i = 0; i < n; ++i) {
    const double x = ch.dof.x[i], y = ch.dof.y[i], z = ch.dof.z[i];
    u[i] = std::sin(x + 2 * y) + z;
    v[i] = x * y - z;
    w[i] = std::cos(3 * z) * x;
  }
  const double dt = 0.05;
  const double local = opr_cpu_cfl(dt, u.data(), v.data(), w.data(), ch.Xh, coef, ch.msh.nelv, 3);
  if (ch.msh.nelv == 0) {
    EXPECT_EQ(local, 0.0);
  }
  const double c = cfl_r4(dt, u.data(), v.data(), w.data(), ch.Xh, coef, ch.msh.nelv, 3);
  double lo = c, hi = c, want = local;
  MPI_Allreduce(MPI_IN_PLACE, &lo, 1, MPI_DOUBLE, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &hi, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &want, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_EQ(lo, hi);
  EXPECT_EQ(c, want);
  EXPECT_GT(c, 0.0);
  EXPECT_EQ(cfl_r4(dt, zero.data(), zero.data(), zero.data(), ch.Xh, coef, ch.msh.nelv, 3), 0.0);
}

// One point of the last rank's last element holds NaN or infinity in one component: every
// rank gets NaN (a maximum that skips it would show a finite CFL of a broken field; infinity
// meets a zero metric term of the box and gives NaN as well).
TEST(Cfl, NaNOnOneRankIsNaNOnEveryRank) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 2, 2, 2);
  ch.build(3);
  coef_t coef;
  coef.init_all(ch.gs);
  const int32_t n = ch.dof.size();
  const struct {
    double bad;
    int component;
  } rows[] = {{std::nan(""), 0}, {std::nan(""), 2}, {HUGE_VAL, 1}};
  // The same field without the bad value has a finite CFL number.
  EXPECT_GT(cfl_r4(0.1, vec(static_cast<size_t>(n), 0.5).data(),
                   vec(static_cast<size_t>(n), -0.25).data(),
                   vec(static_cast<size_t>(n), 1.0).data(), ch.Xh, coef, ch.msh.nelv, 3),
            0.0);
  for (const auto& r : rows) {
    vec c[3] = {vec(static_cast<size_t>(n), 0.5), vec(static_cast<size_t>(n), -0.25),
                vec(static_cast<size_t>(n), 1.0)};
    if (pe_rank == pe_size - 1 && n > 0) c[r.component][static_cast<size_t>(n - 1)] = r.bad;
    const double got = cfl_r4(0.1, c[0].data(), c[1].data(), c[2].data(), ch.Xh, coef,
                              ch.msh.nelv, 3);
    int nan_here = std::isnan(got) ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &nan_here, 1, MPI_INT, MPI_MIN, vork_comm);
    EXPECT_EQ(nan_here, 1) << got;
  }
}

TEST(Ortho, ConstantAcrossRanksGivesZeros) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 3, 2, 1);
  ch.build(3);
  const int32_t n = ch.dof.size();
  int64_t glb_n = n;
  MPI_Allreduce(MPI_IN_PLACE, &glb_n, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  vec x(static_cast<size_t>(n), 3.75);
  ortho(x.data(), glb_n, n);
  for (double v : x) ASSERT_EQ(v, 0.0);
}

// The assembled form: after it the values of the global points (each copy weighted by the
// inverse multiplicity) sum to zero, whatever the split over ranks, and a field that already
// has that property moves by no more than rounding.
TEST(Ortho, AssembledValuesOfTheGlobalPointsSumToZero) {
  test::coef_chain ch;
  test::box_mesh(ch.msh, 3, 2, 2);
  ch.build(4);
  coef_t coef;
  coef.init_all(ch.gs);
  const int32_t n = ch.dof.size();
  const double* mult = coef.mult.data();
  double unique = 0.0;
  for (int32_t i = 0; i < n; ++i) unique += mult[i];
  MPI_Allreduce(MPI_IN_PLACE, &unique, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  vec x(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) x[i] = 2.0 + std::sin(ch.dof.x[i]) * std::cos(ch.dof.y[i]);
  ortho_assembled(x.data(), mult, std::llround(unique), n);
  double s[2] = {0.0, 0.0};
  for (int32_t i = 0; i < n; ++i) {
    s[0] += x[i] * mult[i];
    s[1] += std::abs(x[i]) * mult[i];
  }
  MPI_Allreduce(MPI_IN_PLACE, s, 2, MPI_DOUBLE, MPI_SUM, vork_comm);
  EXPECT_LE(std::abs(s[0]), 1e-14 * s[1]);
  const vec once = x;
  ortho_assembled(x.data(), mult, std::llround(unique), n);
  for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(x[i], once[i], 1e-14);
  // A copy of a shared point keeps the value of its other copies.
  vec y = x;
  ch.gs.op_vector(y.data(), n, GS_OP_ADD);
  for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(y[i], x[i] / mult[i], 1e-12);
}
