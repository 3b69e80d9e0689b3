// The compressible right-hand side and the entropy viscosity across ranks: the same result as
// on one rank, and the same gather-scatter calls on every rank whatever each rank holds.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "comm/comm.hpp"
#include "fluid/bcknd/cpu/compressible_ops_cpu.hpp"
#include "fluid/bcknd/cpu/compressible_res_cpu.hpp"
#include "fluid/compressible_fixture.hpp"
#include "fluid/entropy_viscosity.hpp"
#include "fluid/regularization_fctry.hpp"
#include "support/counting_comm.hpp"
#include "support/self_comm.hpp"

using namespace vork;

namespace {

// Smallest and largest of an integer over the ranks.
std::pair<int, int> spread_of(int v) {
  int lo = v, hi = v;
  MPI_Allreduce(MPI_IN_PLACE, &lo, 1, MPI_INT, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &hi, 1, MPI_INT, MPI_MAX, vork_comm);
  return {lo, hi};
}

std::array<double, 5> wavy(double x, double y, double z) {
  return {1.0 + 0.1 * std::sin(2.1 * x + 0.3 * y), 0.2 * std::cos(y + 0.5 * z),
          -0.1 + 0.05 * std::sin(x * z), 0.1 * std::cos(1.3 * x - y),
          1.0 + 0.05 * std::cos(x + y + z)};
}

constexpr int32_t lx = 4;

// One step with regularization on a deformed 4 x 2 x 2 box: three earlier entropy levels of
// nearby states, the viscosity of step 4, then a third-order step with the physical terms.
// The five fields and the viscosity, with the global number of local element 0.
struct step_result {
  std::vector<double> f[6];
  int32_t offset = 0;
};

step_result regularized_step() {
  test::regularized_box r([](mesh_t& m) { test::box_mesh(m, 4, 2, 2, {.deformed = true}); }, lx);
  test::compressible_box& b = r.b;
  for (int32_t i = 0; i < b.n; ++i) b.h.x()[i] = 0.2 + 0.05 * std::sin(b.ch.dof.x[i]);
  for (int level = 3; level >= 1; --level) {
    const double shift = 0.2 * level;
    b.set_state([shift](double x, double y, double z) { return wavy(x - shift, y, z); });
    r.entropy();
    r.ev->update_lag();
  }
  b.set_state(wavy);
  r.entropy();
  compressible_ops_cpu_compute_max_wave_speed(r.a.x(), b.u.x(), b.v.x(), b.w.x(), b.gamma,
                                              b.p.x(), b.rho.x(), b.n);
  b.time = r.steps_of(0.01);
  r.reg->compute(b.time, 4, 0.01);
  b.mu = 1e-3;
  b.kappa = 2e-3;
  b.step(3, 0.01);
  step_result out;
  int k = 0;
  for (field_t* f : {&b.rho, &b.m_x, &b.m_y, &b.m_z, &b.E, &b.visc})
    out.f[k++] = test::values(*f);
  out.offset = b.ch.msh.offset_el;
  return out;
}

}  // namespace

TEST(CompressibleRhsRanks, RegularizedStepAgreesWithOneRank) {
  step_result whole;
  {
    test::self_comm_scope one_rank;
    whole = regularized_step();
  }
  const step_result part = regularized_step();
  const size_t lxyz = static_cast<size_t>(lx) * lx * lx;
  double largest_visc = 0.0;
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(whole.f[k].size(), 16 * lxyz);
    for (size_t i = 0; i < part.f[k].size(); ++i) {
      const double ref = whole.f[k][static_cast<size_t>(part.offset) * lxyz + i];
      ASSERT_NEAR(part.f[k][i], ref, 1e-12) << "field " << k << " value " << i;
      if (k == 5) largest_visc = std::max(largest_visc, ref);
    }
  }
  EXPECT_GT(largest_visc, 1e-4);  // the regularization does act
}

TEST(CompressibleRhsRanks, SameGatherScatterCallsOnEveryRank) {
  // mu nonzero on rank 0 only: only there the stage conditions and the physical terms run,
  // yet every rank makes six exchanges per evaluation. The entropy viscosity makes two.
  test::regularized_box r([](mesh_t& m) { test::box_mesh(m, 4, 2, 2); }, lx);
  test::compressible_box& b = r.b;
  b.set_state(wavy);
  b.visc = 0.01;
  b.mu = pe_rank == 0 ? 1e-3 : 0.0;
  test::counting_comm_t& count = test::count_exchanges(b.ch.gs);
  b.step(3, 0.01);
  EXPECT_EQ(compressible_res_cpu_add_physical_stress, pe_rank == 0);
  EXPECT_EQ(compressible_res_cpu_add_physical_flux, pe_rank == 0);
  const auto [lo, hi] = spread_of(count.waits);
  EXPECT_EQ(lo, hi);
  if (pe_size > 1) EXPECT_EQ(count.waits, 3 * 6);

  r.entropy();
  b.h = 0.1;
  r.a = 1.0;
  count.waits = 0;
  b.time.dtlag.fill(0.01);
  r.reg->compute(b.time, 4, 0.01);
  if (pe_size > 1) EXPECT_EQ(count.waits, 2);
  count.waits = 0;
  r.reg->compute(b.time, 3, 0.01);  // warm-up: no exchange
  EXPECT_EQ(count.waits, 0);
}

TEST(CompressibleRhsRanks, SharedPointsTakeTheMeanOfTheElementMaxima) {
  // A row of four elements whose maxima alternate 2, 4, 2, 4: every point on an element
  // interface ends at 3, also where the interface lies between ranks.
  test::regularized_box r([](mesh_t& m) { test::box_mesh(m, 4, 1, 1); }, 3);
  test::compressible_box& b = r.b;
  const int32_t lxyz = 27;
  for (int32_t e = 0; e < b.ch.msh.nelv; ++e) {
    const int32_t g = b.ch.msh.offset_el + e;
    for (int32_t i = 0; i < lxyz; ++i) b.visc.x()[e * lxyz + i] = 0.1 * i / lxyz;
    b.visc.x()[e * lxyz + 13] = g % 2 == 0 ? 2.0 : 4.0;  // the element's centre
  }
  r.ev->apply_element_max();
  r.ev->smooth_viscosity();
  for (int32_t e = 0; e < b.ch.msh.nelv; ++e) {
    const int32_t g = b.ch.msh.offset_el + e;
    for (int32_t i = 0; i < lxyz; ++i) {
      const double x = b.ch.dof.x[e * lxyz + i];
      const bool interface = x > 0.5 && x < 3.5 && std::fabs(x - std::round(x)) < 1e-12;
      const double want = interface ? 3.0 : g % 2 == 0 ? 2.0 : 4.0;
      ASSERT_EQ(b.visc.x()[e * lxyz + i], want) << "element " << g << " point " << i;
    }
  }
}
