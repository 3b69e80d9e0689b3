// The device Pn/Pn and scalar residuals without a device backend: where each stops, what it
// has done to the coefficients by then, and a rank without points.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bc/facet_normal.hpp"
#include "field/field.hpp"
#include "fluid/bcknd/device/pnpn_res_device.hpp"
#include "fluid/bcknd/device/pnpn_res_stress_device.hpp"
#include "math/ax.hpp"
#include "math/operators.hpp"
#include "registries/scratch_registry.hpp"
#include "scalar/bcknd/device/scalar_residual_device.hpp"
#include "sem/coef.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/pnpn_fixture.hpp"

using namespace vork;

namespace {

const char* const upper = "No device backend configured";
const char* const lower = "no device backend configured";

struct residual_case {
  std::string name;
  std::function<void(test::pnpn_box&, const ax_t& ax, const ax_t& ax_full)> run;
  const char* message;
  bool ifh2_before;  // the flag as the test sets it before the call
  bool ifh2_after;   // the flag when the call has stopped
};

const pnpn_prs_res_device_t prs;
const pnpn_prs_res_stress_device_t prs_stress;
const pnpn_vel_res_device_t vel;
const pnpn_vel_res_stress_device_t vel_stress;
const scalar_residual_device_t scalar;

}  // namespace

TEST(DeviceResidual, EachStopsAtItsFirstDeviceKernel) {
  std::unique_ptr<ax_t> ax, ax_full;
  ax_helm_factory(ax, false);
  ax_helm_factory(ax_full, true);
  const std::vector<residual_case> cases = {
      // The plain pressure residual clears the flag, then fills h1 after the two curls.
      {"pressure",
       [](test::pnpn_box& b, const ax_t& a, const ax_t&) { b.pressure_residual(prs, a, 1.5, 0.1); },
       upper, true, false},
      // The stress form copies rho into h1 first.
      {"pressure stress",
       [](test::pnpn_box& b, const ax_t& a, const ax_t&) {
         b.pressure_residual(prs_stress, a, 1.5, 0.1);
       },
       lower, true, true},
      {"velocity",
       [](test::pnpn_box& b, const ax_t& a, const ax_t&) { b.velocity_residual(vel, a, 1.5, 0.1); },
       upper, false, false},
      {"velocity stress",
       [](test::pnpn_box& b, const ax_t&, const ax_t& af) {
         b.velocity_residual(vel_stress, af, 1.5, 0.1);
       },
       lower, false, false},
      {"scalar",
       [](test::pnpn_box& b, const ax_t& a, const ax_t&) {
         scalar.compute(const_cast<ax_t&>(a), b.p, b.p_res, b.f_x, b.coef, b.ch.msh, b.ch.Xh,
                        b.mu, 0.8, 1.5, 0.1, b.n);
       },
       lower, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::pnpn_box b(3, 2, 1, 1, false);  // a fresh scratch pool per case
    ASSERT_GE(b.n, 1);
    b.coef.ifh2 = c.ifh2_before;
    const std::vector<double> h1(b.coef.h1.begin(), b.coef.h1.end());
    EXPECT_FATAL(c.run(b, *ax, *ax_full), c.message);
    EXPECT_EQ(b.coef.ifh2, c.ifh2_after);
    // Only device copies are written: the host coefficients stay.
    EXPECT_EQ(std::vector<double>(b.coef.h1.begin(), b.coef.h1.end()), h1);
    // The stop gave every work field back.
    EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
  }
}

TEST(DeviceResidual, ThePlainPressureResidualStopsAfterTheTwoCurls) {
  std::unique_ptr<ax_t> ax;
  ax_helm_factory(ax, false);
  test::pnpn_box b(3, 2, 2, 1, true);
  EXPECT_FATAL(b.pressure_residual(prs, *ax, 1.0, 0.1), upper);
  // The residual's work fields were the first of the pool: ta1-3, then wa1, which holds the
  // first component of curl curl u_e when the stop came.
  std::vector<int32_t> again(4);
  std::vector<double> got;
  for (auto& i : again) {
    field_t& f = vork_scratch_registry.request_field(i, false);
    if (i == 3) got.assign(f.x(), f.x() + b.n);
  }
  vork_scratch_registry.relinquish_field_multiple(again);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(b.n));

  field_t t1, t2, t3, c1, c2, c3, k1, k2;
  for (field_t* f : {&t1, &t2, &t3, &c1, &c2, &c3, &k1, &k2}) f->init_external_dof(b.ch.dof);
  curl(t1, t2, t3, b.u_e, b.v_e, b.w_e, k1, k2, b.coef);
  curl(c1, c2, c3, t1, t2, t3, k1, k2, b.coef);
  EXPECT_EQ(got, std::vector<double>(c1.x(), c1.x() + b.n));
}

namespace {

// A rank without elements: its coefficients, the pass fields, empty facet conditions and the
// scratch pool on its empty dofmap. mu and rho hold no storage at all, so that any read of a
// "first value" faults.
struct empty_rank {
  test::coef_chain ch;
  coef_t coef;
  field_t p, p_res, u, v, w, u_res, v_res, w_res, f, mu, rho;
  facet_normal_t dir, sym;
  empty_rank() {
    ch.msh.init_nelv(3, 0);
    ch.msh.finalize();
    ch.build(3);
    coef.init_all(ch.gs);
    vork_scratch_registry.init(std::nullopt, std::nullopt, &ch.dof);
    for (field_t* x : {&p, &p_res, &u, &v, &w, &u_res, &v_res, &w_res, &f})
      x->init_external_dof(ch.dof);
    for (facet_normal_t* c : {&dir, &sym}) {
      c->init_from_components(coef);
      c->finalize();
    }
  }
  ~empty_rank() {
    dir.free();
    sym.free();
    vork_scratch_registry.free();
  }
};

}  // namespace

// mu and rho have no first point here: the single values fall back instead of being read.
TEST(DeviceResidual, ARankWithoutPointsNeedsNoFirstValue) {
  std::unique_ptr<ax_t> ax;
  ax_helm_factory(ax, false);
  empty_rank e;
  ASSERT_EQ(e.ch.dof.size(), 0);
  ASSERT_EQ(e.mu.x(), nullptr);
  // The velocity residual has nothing to do and completes.
  vel.compute(*ax, e.u, e.v, e.w, e.u_res, e.v_res, e.w_res, e.p, e.f, e.f, e.f, e.coef,
              e.ch.msh, e.ch.Xh, &e.mu, &e.rho, 1.5, 0.1, 0);
  EXPECT_TRUE(e.coef.ifh2);
  // The pressure residual gets as far as the inverse-mass product, which always stops.
  EXPECT_FATAL(prs.compute(e.p, e.p_res, e.u, e.v, e.w, e.u, e.v, e.w, e.f, e.f, e.f, e.coef,
                           e.ch.gs, e.dir, e.sym, *ax, 1.5, 0.1, &e.mu, &e.rho),
               upper);
  EXPECT_FALSE(e.coef.ifh2);
}
