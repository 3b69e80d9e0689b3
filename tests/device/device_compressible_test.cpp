// The device right-hand side of the compressible solver without a device backend: where the
// stage advance, the evaluation and the viscous terms stop, the two module switches, gamma and
// the kernel entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fluid/bcknd/device/compressible_ops_device.hpp"
#include "fluid/bcknd/device/compressible_res_device.hpp"
#include "fluid/bcknd/device/entropy_viscosity_device.hpp"
#include "fluid/compressible_fixture.hpp"
#include "math/operators.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// The two messages differ only in the case of their first letter. Each test names the one it
// expects, which tells apart stops that come from different places, so they must not be merged.
const char* const upper = "No device backend configured";
const char* const lower = "no device backend configured";
const double nan_v = std::numeric_limits<double>::quiet_NaN();

// Handed to the fixture as its mesh builder: two elements along x, one along y and z.
void small_box(mesh_t& msh) { test::box_mesh(msh, 2, 1, 1); }

// The box's state, smooth and away from vacuum.
void set_state(test::compressible_box& b) {
  // The first value stays between 0.9 and 1.1 and the last between 0.95 and 1.05, so both are
  // positive at every point.
  b.set_state([](double x, double y, double z) -> std::array<double, 5> {
    return {1.0 + 0.1 * std::sin(x + 0.3 * y), 0.2 * std::cos(y + z), -0.1 + 0.05 * x * z,
            0.1 * std::cos(x - y), 1.0 + 0.05 * std::cos(x + y + z)};
  });
}

}  // namespace

// First in this file: nothing has set the module's gamma yet.
TEST(DeviceCompressible, GammaStartsAtTheDefaultAndTheCreatorSetsBoth) {
  // This must be read before any creator call in the process, since the creator writes the
  // module's gamma as well as the object's.
  EXPECT_EQ(compressible_res_device_gamma, 1.4);
  std::unique_ptr<compressible_rhs_t> rhs;
  compressible_res_device_create(rhs, 1.3);
  ASSERT_NE(dynamic_cast<compressible_res_device_t*>(rhs.get()), nullptr);
  EXPECT_EQ(rhs->gamma, 1.3);
  EXPECT_EQ(compressible_res_device_gamma, 1.3);
  const compressible_res_device_t copy = *dynamic_cast<compressible_res_device_t*>(rhs.get());
  EXPECT_EQ(copy.gamma, 1.3);
  // Besides checking that a second call replaces both the object and the value, this puts the
  // module's gamma back to its default for the tests that follow.
  compressible_res_device_create(rhs, 1.4);
  EXPECT_EQ(compressible_res_device_gamma, 1.4);
}

TEST(DeviceCompressible, TheStageAdvanceDecidesBothSwitchesThenStopsAtItsFirstCopy) {
  // One setting of the two viscosity fields with the switches it must lead to: flux when either
  // field has a nonzero value, stress only when mu has one.
  struct flag_case {
    std::string name;
    double mu, kappa;          // every point's values ...
    double mu_at_3 = 0.0;      // ... except point 3 of mu when this is nonzero (or NaN)
    bool flux, stress;
  };
  // A single nonzero point of mu is enough to turn both switches on, so the decision has to look
  // at the whole field. NaN counts as nonzero: it must not pass for "no viscosity" and switch the
  // terms off.
  const std::vector<flag_case> cases = {
      {"all zero", 0.0, 0.0, 0.0, false, false},
      {"kappa only", 0.0, 0.02, 0.0, true, false},
      {"mu at one point", 0.0, 0.0, 0.01, true, true},
      {"NaN in mu", 0.0, 0.0, nan_v, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::compressible_box b(small_box, 3);  // a fresh scratch pool per case
    set_state(b);
    b.mu = c.mu;
    b.kappa = c.kappa;
    // NaN compares unequal to 0.0, so the NaN case gets through this test and is written too.
    if (c.mu_at_3 != 0.0) b.mu.x()[3] = c.mu_at_3;
    b.rk.init(2);
    // The opposite of what the case should leave, so that both are seen to be written.
    compressible_res_device_add_physical_flux = !c.flux;
    compressible_res_device_add_physical_stress = !c.stress;
    // Taken after mu and kappa are set, so the comparison below covers only what the stage advance
    // itself changes before it stops.
    const auto before = b.snapshot();
    compressible_res_device_t dev;
    // The switches are module variables set before the first copy, so they can still be read after
    // the stop.
    EXPECT_FATAL(dev.advance_primitive_variables(b.rho, b.m_x, b.m_y, b.m_z, b.E, b.p, b.u, b.v,
                                                 b.w, *b.ax, *b.ax_full, b.coef, b.ch.gs, b.h,
                                                 b.visc, b.mu, b.kappa, b.bcs, b.time, b.rk,
                                                 0.01),
                 lower);
    EXPECT_EQ(compressible_res_device_add_physical_flux, c.flux);
    EXPECT_EQ(compressible_res_device_add_physical_stress, c.stress);
    EXPECT_EQ(b.snapshot(), before);
    // The stop leaves the routine early, and the scratch fields it had taken must still go back to
    // the shared registry, or later users would find them occupied.
    EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
  }
}

TEST(DeviceCompressible, TheEvaluationStopsAtTheDeviceDivergenceOfTheEnergyFlux) {
  test::compressible_box b(small_box, 3);
  set_state(b);
  // One output for each of the five equations, in the order of the arguments; r[0] belongs to the
  // mass equation.
  field_t r[5];
  for (field_t& f : r) f.init_external_dof(b.ch.dof);
  compressible_res_device_t dev;
  // The evaluation gets past the mass equation and stops with the capitalised message, unlike the
  // stage advance above.
  EXPECT_FATAL(dev.evaluate_rhs(r[0], r[1], r[2], r[3], r[4], b.rho, b.m_x, b.m_y, b.m_z, b.E,
                                b.p, b.u, b.v, b.w, *b.ax, *b.ax_full, b.coef, b.ch.gs, b.h,
                                b.visc, b.mu, b.kappa),
               upper);
  // The mass divergence before it ran on the host values.
  field_t ref;
  ref.init_external_dof(b.ch.dof);
  // The reference is the plain host divergence of the momentum. The values are compared exactly,
  // without a tolerance, so r[0] must hold this result with no sign change or scaling added.
  div_r4(ref.x(), b.m_x.x(), b.m_y.x(), b.m_z.x(), b.coef);
  EXPECT_EQ(std::vector<double>(r[0].x(), r[0].x() + b.n),
            std::vector<double>(ref.x(), ref.x() + b.n));
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

TEST(DeviceCompressible, TheViscousTermsStopAtTheirFirstKernel) {
  test::compressible_box b(small_box, 3);
  set_state(b);
  // Both coefficients are nonzero, so the stop is reached with real viscous work to do.
  b.mu = 0.01;
  b.kappa = 0.02;
  field_t f[4];
  for (field_t& x : f) x.init_external_dof(b.ch.dof);
  EXPECT_FATAL(add_navier_stokes_flux_device(f[0], f[1], f[2], f[3], b.rho, b.p, b.u, b.v, b.w,
                                             b.mu, b.kappa, *b.ax, *b.ax_full, b.coef),
               upper);
  // As for the other routines, a stop in the middle must leave no scratch field in use.
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}

TEST(DeviceCompressible, KernelEntriesStopOnlyWithPointsToWorkOn) {
  const double c4[4] = {1.5, 2.0, 0.5, 0.0};
  // Null stands in for each device address. The entries must decide by the count alone and never
  // read through an address before they stop or return.
  void* o = nullptr;
  // Each entry is wrapped so that only its count stays open; the loop below can then put the same
  // three counts through all of them.
  const std::vector<std::pair<std::string, std::function<void(int32_t)>>> entries = {
      {"update_uvw",
       [&](int32_t n) { compressible_ops_device_update_uvw(o, o, o, o, o, o, o, n); }},
      {"update_mxyz_p_ruvw",
       [&](int32_t n) {
         compressible_ops_device_update_mxyz_p_ruvw(o, o, o, o, o, o, o, o, o, o, 1.4, n);
       }},
      {"update_e", [&](int32_t n) { compressible_ops_device_update_e(o, o, o, 1.4, n); }},
      {"update_temperature",
       [&](int32_t n) { compressible_ops_device_update_temperature(o, o, o, 1.4, n); }},
      {"compute_entropy",
       [&](int32_t n) { compressible_ops_device_compute_entropy(o, o, o, 1.4, n); }},
      {"compute_max_wave_speed",
       [&](int32_t n) { compressible_ops_device_compute_max_wave_speed(o, o, o, o, 1.4, o, o, n); }},
      {"ns_flux_prepare",
       [&](int32_t n) {
         compressible_ops_device_ns_flux_prepare(o, o, o, o, o, o, o, o, o, o, o, o, o, n);
       }},
      {"ns_flux_finalize",
       [&](int32_t n) {
         compressible_ops_device_ns_flux_finalize(o, o, o, o, o, o, o, o, o, o, o, o, o, o, o,
                                                  n);
       }},
      {"ns_flux_temperature",
       [&](int32_t n) { compressible_ops_device_ns_flux_temperature(o, o, o, o, o, 1.4, n); }},
      {"ev_residual",
       [&](int32_t n) { entropy_viscosity_compute_residual_device(o, o, o, o, o, c4, 0.1, n); }},
      {"ev_viscosity",
       [&](int32_t n) { entropy_viscosity_compute_viscosity_device(o, o, o, 1.0, 2.0, n); }},
      {"ev_clamp",
       [&](int32_t n) { entropy_viscosity_clamp_to_low_order_device(o, o, o, 0.5, n); }},
      {"ev_element_max", [&](int32_t n) { entropy_viscosity_apply_element_max_device(o, 3, n); }},
      {"ev_smooth_divide",
       [&](int32_t n) { entropy_viscosity_smooth_divide_device(o, o, o, n); }},
  };
  for (const auto& [name, call] : entries) {
    SCOPED_TRACE(name);
    // Zero and negative counts must return quietly; a stop here would escape the call and fail the
    // test.
    call(0);
    call(-2);
    // One point is already work, so the smallest positive count must stop.
    EXPECT_FATAL(call(1), upper);
  }
  // This entry takes two counts, and the table varies only the second. Here the first is zero,
  // which must be enough to return although five elements are given.
  entropy_viscosity_apply_element_max_device(o, 0, 5);  // elements without points
}
