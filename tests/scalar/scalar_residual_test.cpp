// The scalar residual and the per-step log of a scalar solve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "math/ax.hpp"
#include "scalar/scalar_fixture.hpp"
#include "scalar/scalar_residual.hpp"
#include "support/alloc_counter.hpp"

using namespace vork;

namespace {

// Checks what is reported after a scalar solve and how the residual is formed. Hand-made solver
// records go through scalar_step_info, and the helper turns each call into a pair of log text and
// fatal message. Whether a scalar has stabilised is remembered between calls, so the order of the
// table rows is part of the test. The residual test instead looks at the coefficients that compute
// leaves behind in the shared coef object, then uses them to repeat the calculation by hand.
ksp_monitor_t record(std::string_view name, bool converged, double res_final) {
  ksp_monitor_t r;
  r.set_name(name);
  r.iter = 3;
  r.res_start = 1.0;
  r.res_final = res_final;
  r.converged = converged;
  return r;
}

// What scalar_step_info does with one record: the log it wrote, or the fatal message.
struct outcome {
  std::string log;
  std::string error;  // empty: went on
};

outcome run(const ksp_monitor_t& r, bool stop, bool tolerate) {
  outcome o;
  time_state_t time;
  time.tstep = 7;
  test::log_capture log;
  try {
    scalar_step_info(time, r, stop, tolerate);
  } catch (const fatal_error& e) {
    o.error = e.message();
  }
  // Read after the catch, so that lines written before a fatal stop are kept as well.
  o.log = log.finish();
  return o;
}

}  // namespace

TEST(ScalarStepInfo, DivergedStopsNotConvergedLogsOrStops) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string long_name = "a_very_long_scalar_name";  // 23 characters: cut at 18
  struct row {
    const char* what;
    ksp_monitor_t r;
    bool stop, tolerate, reset_first;
    const char* error;
    const char* logged;  // nullptr: no non-convergence line
  };
  // Rows with reset_first false build on the row before them. The converged solve of conc ends the
  // tolerance for temp too, so one state serves all names. Until then tolerate silences a failure
  // even when stop is set; a nan is fatal with both flags off.
  const std::vector<row> rows = {
      {"nan", record("temp", false, nan), false, false, true, "Scalar solver diverged for temp",
       nullptr},
      {"not converged", record("temp", false, 0.5), false, false, true, "",
       "\nScalar solver did not converge for temp\n"},
      {"long name", record(long_name, false, 0.5), false, false, true, "",
       "\nScalar solver did not converge for a_very_long_scalar\n"},
      {"strict", record("temp", false, 0.5), true, false, true,
       "Scalar solver did not converge for temp", nullptr},
      {"tolerated before stable", record("temp", false, 0.5), true, true, true, "", nullptr},
      {"stabilised by a converged solve", record("conc", true, 1e-9), false, true, true, "",
       nullptr},
      {"reported once stable", record("temp", false, 0.5), false, true, false, "",
       "\nScalar solver did not converge for temp\n"},
      {"stable until reset", record("temp", false, 0.5), true, true, false,
       "Scalar solver did not converge for temp", nullptr},
      {"silent after reset", record("temp", false, 0.5), true, true, true, "", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.reset_first) scalar_step_info_reset_stabilized();
    const outcome o = run(r.r, r.stop, r.tolerate);
    EXPECT_EQ(o.error, r.error);
    // Holds for the fatal rows too: the table row is written before the solve is judged.
    EXPECT_NE(o.log.find(std::string(r.r.name_view())), std::string::npos) << o.log;  // table row
    EXPECT_EQ(o.log.find("did not converge") != std::string::npos, r.logged != nullptr) << o.log;
    if (r.logged != nullptr) EXPECT_NE(o.log.find(r.logged), std::string::npos) << o.log;
  }
  // The stabilised state outlives this test, so it is cleared for whichever test runs next.
  scalar_step_info_reset_stabilized();
}

TEST(ScalarStepInfo, ResidualLoadsTheSharedCoefficients) {
  test::scalar_box box;
  std::unique_ptr<ax_t> ax;
  ax_helm_factory(ax, false);
  std::unique_ptr<scalar_residual_t> res;
  scalar_residual_factory(res);
  ASSERT_NE(dynamic_cast<scalar_residual_cpu_t*>(res.get()), nullptr);
  const int32_t n = box.n;
  field_t s, s_res, f, lambda;
  for (field_t* x : {&s, &s_res, &f, &lambda}) x->init_external_dof(box.ch.dof);
  const double* xc = box.ch.dof.x.data();
  for (int32_t i = 0; i < n; ++i) {
    s.x()[i] = std::sin(xc[i]) + 0.5;
    f.x()[i] = 0.25 * i;
    lambda.x()[i] = 0.01 * (1 + i % 5);
  }
  // Cleared first, so that the check after compute shows that compute itself switches h2 on.
  box.coef.ifh2 = false;
  res->compute(*ax, s, s_res, f, box.coef, box.ch.msh, box.ch.Xh, lambda, 1.0, 1.0, 0.5, n);
  EXPECT_TRUE(box.coef.ifh2);
  for (int32_t i = 0; i < n; ++i) {
    // 1.0 times 1.0, divided by the 0.5 passed last, gives 2.0.
    ASSERT_EQ(box.coef.h2[i], 2.0);
    ASSERT_EQ(box.coef.h1[i], lambda.x()[i]);
  }
  // The same operator applied by hand gives f - A s exactly.
  std::vector<double> as(n);
  // Works because compute has left h1, h2 and ifh2 set in box.coef; the operator reads its
  // coefficients from there.
  ax->compute(as.data(), s.x(), box.coef, box.ch.msh, box.ch.Xh);
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(s_res.x()[i], f.x()[i] - as[i]) << i;
  // h2 is the product first, then the division; the residual allocates nothing.
  EXPECT_EQ(test::allocations_in([&] {
              res->compute(*ax, s, s_res, f, box.coef, box.ch.msh, box.ch.Xh, lambda, 0.3, 1.5,
                           0.7, n);
            }),
            0);
  // Compared exactly: 1.5 * (0.3 / 0.7) may round differently in the last bit, so the order of the
  // operations is fixed.
  EXPECT_EQ(box.coef.h2[0], (1.5 * 0.3) / 0.7);
}
