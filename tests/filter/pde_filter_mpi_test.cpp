// The Helmholtz filter on a box split over the ranks: what it solves, what it keeps, the
// coefficients and log it leaves, and its set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "filter/pde_filter.hpp"
#include "krylov/nonconvergence.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

// The fields borrow the dofmap inside b, so b is declared first: it is built before them and
// destroyed after them.
struct filter_box {
  test::source_box b{4};
  field_t in, out;
  filter_box() {
    for (field_t* f : {&in, &out}) f->init_external_dof(b.ch.dof);
  }
};

}  // namespace

TEST(PdeFilter, SolvesTheHelmholtzEquation) {
  filter_box fb;
  auto& b = fb.b;
  // The jump at x = 1 makes the input rough, which the smoothing check at the end relies on.
  b.fill(fb.in, [](double x, double y, double z) {
    return std::sin(7.0 * x) * std::cos(5.0 * y * z) + (x > 1.0 ? 1.0 : 0.0);
  });
  pde_filter_t f;
  json_file j = json_file::parse(R"({"radius": 0.4})");
  f.init(j, b.coef);
  EXPECT_EQ(j["tolerance"], 1e-10);
  EXPECT_EQ(j["max_iter"], 200);
  EXPECT_EQ(j["solver"], "cg");
  EXPECT_EQ(j["preconditioner"], "jacobi");
  f.apply(fb.out, fb.in);
  EXPECT_TRUE(f.ksp_result.converged);
  EXPECT_LE(f.ksp_result.res_final, 1e-10);

  // The coefficients stay the filter's.
  const double h1 = (0.4 / 3.4641016151377544) * (0.4 / 3.4641016151377544);
  // For radius 0.4, h1 is (0.4 / 3.4641...) squared, about 0.01333. The residual below is computed
  // with b.coef, so it tests the filter's equation only while these values are still in place.
  EXPECT_TRUE(b.coef.ifh2);
  for (int32_t i = 0; i < b.n; ++i) {
    ASSERT_EQ(b.coef.h1[i], h1);
    ASSERT_EQ(b.coef.h2[i], 1.0);
  }
  // A F_out = B F_in, assembled, in the solver's norm.
  field_t a;
  a.init_external_dof(b.ch.dof);
  // The residual is rebuilt from the output instead of trusting ksp_result. A F_out - B F_in is
  // formed element by element first, and the gather-scatter sum then adds the copies of shared
  // points; before that sum the local values need not vanish.
  f.ax->compute(a.x(), fb.out.x(), b.coef, b.ch.msh, b.ch.Xh);
  for (int32_t i = 0; i < b.n; ++i) a.x()[i] -= b.coef.B[i] * fb.in.x()[i];
  b.ch.gs.op_r4(a.x(), b.n, GS_OP_ADD);
  const double res = std::sqrt(glsc3(a.x(), b.coef.mult.data(), a.x(), b.n) / b.coef.volume);
  // Ten times the solver's tolerance, leaving room for rounding between the residual the solver
  // tracks and the one recomputed here.
  EXPECT_LT(res, 1e-9);
  // The filter smooths: the output differs from the rough input.
  double change = 0.0;
  for (int32_t i = 0; i < b.n; ++i) change = std::max(change, std::fabs(fb.out.x()[i] - fb.in.x()[i]));
  // The change is a maximum over this rank's points, so it is reduced over the ranks; one rank's
  // part of the box might change little.
  EXPECT_GT(glmax(&change, 1), 1e-3);
}

// A constant has no gradient, so only the mass term is left and the constant solves the system.
// With radius 0 the factor h1 is 0 and the system reduces to B F_out = B F_in.
TEST(PdeFilter, KeepsConstantsAndAZeroRadiusChangesNothing) {
  for (const char* keys : {R"({"radius": 0.3})", R"({"radius": 0.0, "preconditioner": "ident"})"}) {
    SCOPED_TRACE(keys);
    filter_box fb;
    auto& b = fb.b;
    // The case is recognised by the text "0.0" in its keys, so a radius such as 0.05 would also be
    // taken for the zero one.
    const bool zero_radius = std::string(keys).find("0.0") != std::string::npos;
    if (zero_radius)
      b.fill(fb.in, [](double x, double y, double z) { return x * y - z * z; });
    else
      fb.in = 1.75;
    pde_filter_t f;
    json_file j = json_file::parse(keys);
    f.init(j, b.coef);
    f.apply(fb.out, fb.in);
    for (int32_t i = 0; i < b.n; ++i) {
      if (zero_radius)
        ASSERT_EQ(fb.out.x()[i], fb.in.x()[i]);
      else
        ASSERT_NEAR(fb.out.x()[i], 1.75, 1e-10);
    }
  }
}

TEST(PdeFilter, LogsEveryApplication) {
  filter_box fb;
  auto& b = fb.b;
  b.fill(fb.in, [](double x, double, double) { return std::cos(3.0 * x); });
  pde_filter_t f;
  f.init_from_components(b.coef, 0.5, 1e-10, 200, "cg", "jacobi");
  std::string text;
  {
    // Declared before the capture, so log settings from the surrounding environment are gone when
    // it starts and come into play again after it ends.
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    f.apply(fb.out, fb.in);
    f.apply(fb.out, fb.in);
    text = log.finish();
  }
  // ksp_result describes the latest solve, so this is the row of the second application.
  const std::string row = fmt_int(f.ksp_result.iter, 11) + "   " +
                          fmt_exp(f.ksp_result.res_start, 15, 7) + "     " +
                          fmt_exp(f.ksp_result.res_final, 15, 7);
  if (pe_rank == 0) {
    size_t sections = 0;
    // The search is case-sensitive: the heading has a capital F, so the "PDE filter" of the
    // non-convergence message would not be counted.
    for (size_t pos = text.find("PDE Filter"); pos != std::string::npos;
         pos = text.find("PDE Filter", pos + 1))
      ++sections;
    EXPECT_EQ(sections, 2u) << text;
    EXPECT_NE(text.find(" Iterations:   Start residual:     Final residual:\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(row + "\n"), std::string::npos) << text;
  }
}

TEST(PdeFilter, SetUpErrors) {
  test::source_box b(3);
  pde_filter_t f;
  // The radius has no default, unlike the tolerance, iteration limit, solver and preconditioner.
  json_file none = json_file::object();
  EXPECT_FATAL(f.init(none, b.coef), "Parameter radius missing from the case file");
  // Checked like every solver set-up: a Helmholtz system, named by the filter's keys.
  for (const char* pc : {"hsmg", "phmg"}) {
    EXPECT_FATAL(f.init_from_components(b.coef, 1.0, 1e-10, 10, "cg", pc, "case.filter"),
                 std::string("PDE filter: the solver cg with the preconditioner ") + pc +
                     " (case.filter) cannot solve the filter system: " + pc +
                     " is a preconditioner of the pressure's Poisson system, under which a "
                     "filter solve stalls or ends on a wrong state; take the preconditioner "
                     "jacobi");
  }
  EXPECT_FATAL(f.init_from_components(b.coef, 1.0, 1e-10, 10, "cheby", "jacobi"),
               "PDE filter: the solver cheby (solver) is a smoother of a fixed number of steps "
               "without a convergence test; take one of bicgstab, cg, gmres, pipecg");
  EXPECT_THROW(f.init_from_components(b.coef, 1.0, 1e-10, 10, "cg", "foo"), fatal_error);
  EXPECT_THROW(f.init_from_components(b.coef, 1.0, 1e-10, 10, "nosolver", "jacobi"), fatal_error);
  f.free();
  f.free();
  EXPECT_EQ(f.coef, nullptr);
  EXPECT_EQ(f.ksp, nullptr);
}

// A filter solve that ends above its tolerance is said and counted like a fluid solve, and
// stops the run under strict convergence; one that meets it in its last allowed iteration has
// converged.
TEST(PdeFilter, UnconvergedSolvesAreSaidCountedAndStopUnderStrictConvergence) {
  filter_box fb;
  auto& b = fb.b;
  b.fill(fb.in, [](double x, double y, double z) { return std::sin(7.0 * x) * std::cos(5.0 * y * z); });
  // The non-convergence record is shared by the whole program, so it is cleared here and again at
  // the end to keep tests independent of each other.
  nonconvergence_reset();
  pde_filter_t f;
  // Two iterations are too few to reach 1e-10 on this input, so the solve ends at its limit.
  f.init_from_components(b.coef, 0.5, 1e-10, 2, "cg", "jacobi");
  std::string text;
  {
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture log;
    f.apply(fb.out, fb.in);
    text = log.finish();
  }
  EXPECT_EQ(f.ksp_result.iter, 2);
  EXPECT_FALSE(f.ksp_result.converged);
  if (pe_rank == 0)
    EXPECT_NE(text.find("PDE filter: solve stopped after 2 iterations with residual"),
              std::string::npos)
        << text;
  ASSERT_EQ(nonconvergence_entries().size(), 1u);
  EXPECT_EQ(nonconvergence_entries()[0].name, "PDE filter");
  // With one failed solve so far, the worst residual is that solve's own. This has to be read
  // before the strict run below, which fails again.
  EXPECT_EQ(nonconvergence_entries()[0].worst, f.ksp_result.res_final);
  nonconvergence_set_strict(true);
  EXPECT_THROW(f.apply(fb.out, fb.in), fatal_error);
  nonconvergence_reset();

  // Converged in the last allowed iteration: the limit set to the iterations a free solve takes.
  pde_filter_t g;
  g.init_from_components(b.coef, 0.5, 1e-10, 200, "cg", "jacobi");
  g.apply(fb.out, fb.in);
  ASSERT_TRUE(g.ksp_result.converged);
  pde_filter_t h;
  // If g took 20 iterations, h may take exactly 20 and must still count as converged. Strict mode
  // turns a wrong verdict into a fatal error.
  h.init_from_components(b.coef, 0.5, 1e-10, g.ksp_result.iter, "cg", "jacobi");
  nonconvergence_set_strict(true);
  h.apply(fb.out, fb.in);
  EXPECT_TRUE(h.ksp_result.converged);
  // fb.out still holds g's solution when h starts, so equal counts also show that the old content
  // of the output does not shorten the solve.
  EXPECT_EQ(h.ksp_result.iter, g.ksp_result.iter);
  EXPECT_TRUE(nonconvergence_entries().empty());
  nonconvergence_reset();
}
