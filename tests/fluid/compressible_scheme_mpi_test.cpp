// The compressible scheme as a gas-dynamics user runs it, on any number of ranks: the
// constants and the start state checked before the first step, a state that goes bad stopping
// every rank with one message, the entropy known before the first step (so the first residual
// of the regularization is that of the flow), and mass, momentum and energy conserved on a
// graded, deformed periodic box.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "fluid/compressible_fixture.hpp"
#include "fluid/compressible_scheme_fixture.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "math/math.hpp"
#include "support/fatal.hpp"
#include "time_step_controller.hpp"

using namespace vork;

namespace {

constexpr double pi = 3.141592653589793;

// 4 x 3 x 3 elements on [0, 2] x [0, 1.5] x [0, 1.5], periodic in every direction.
void periodic_box(mesh_t& msh) {
  test::pnpn_box_mesh(msh, {4, 3, 3}, {true, true, true}, {0.0, 0.0, 0.0}, {2.0, 1.5, 1.5});
}

// 8 x 3 x 3 elements on [0, 4] x [0, 1.5] x [0, 1.5], periodic in every direction: the widths
// in x grow geometrically from the first to the last element by 4, and the vertices move in
// y by 0.08 sin(pi x / 2) sin(4 pi y / 3) (the elements are no longer parallelepipeds).
void graded_box(mesh_t& msh) {
  std::array<double, 9> xs{};
  const double r = std::pow(4.0, 1.0 / 7.0);
  double width = 0.0;
  for (int i = 0; i < 8; ++i) width += std::pow(r, i);
  for (int i = 1; i <= 8; ++i) xs[i] = xs[i - 1] + 4.0 * std::pow(r, i - 1) / width;
  xs[8] = 4.0;
  test::pnpn_box_mesh(msh, {8, 3, 3}, {true, true, true}, {0.0, 0.0, 0.0}, {4.0, 1.5, 1.5}, 0,
                      [xs](std::array<double, 3> p) {
                        const double x = xs[static_cast<size_t>(std::lround(p[0] * 2.0))];
                        const double y =
                            p[1] + 0.08 * std::sin(pi * x / 2.0) * std::sin(4.0 * pi * p[1] / 3.0);
                        return std::array<double, 3>{x, y, p[2]};
                      });
}

// Rank 0's text is every rank's.
bool same_on_every_rank(const std::string& text) {
  int len = static_cast<int>(text.size());
  MPI_Bcast(&len, 1, MPI_INT, 0, vork_comm);
  std::string root = text;
  root.resize(static_cast<size_t>(len));
  MPI_Bcast(root.data(), len, MPI_CHAR, 0, vork_comm);
  int same = root == text ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &same, 1, MPI_INT, MPI_MIN, vork_comm);
  return same == 1;
}

// The message of the fatal stop of `run`, "" when it does not stop.
std::string stop_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const fatal_error& e) {
    return e.message();
  }
  return "";
}

std::array<double, 5> smooth_wave(double x, double, double) {
  return {1.0 + 0.2 * std::sin(pi * x), 1.0, 0.0, 0.0, 1.0};
}

// The scheme of the default case on the periodic box with lx points, started from `f`.
fluid_scheme_compressible_ns_t& start(test::compressible_scheme& c, int32_t lx,
                                      const test::prim_fn& f) {
  periodic_box(c.msh);
  c.params = test::compressible_case();
  c.init(lx);
  test::set_state(c.s, f);
  return c.s;
}

}  // namespace

// Each constant out of its range stops init, on every rank alike, naming the key and value.
TEST(CompressibleChecks, ConstantsOutOfRangeStopInit) {
  const struct {
    const char* fluid;
    const char* numerics;
    const char* message;
  } rows[] = {
      {R"({"gamma": -1.0})", "{}",
       "Parameter case.fluid.gamma is -1: it must be finite and above 1"},
      {R"({"gamma": 1.0})", "{}",
       "Parameter case.fluid.gamma is 1: it must be finite and above 1"},
      {R"({"gamma": 0.5})", "{}",
       "Parameter case.fluid.gamma is 0.5: it must be finite and above 1"},
      {"{}", R"({"c_avisc_low": -1.0})",
       "Parameter case.numerics.c_avisc_low is -1: it must be finite and not negative"},
      {"{}", R"({"c_avisc_entropy": -0.5})",
       "Parameter case.numerics.c_avisc_entropy is -0.5: it must be finite and not negative"},
      {R"({"mu": -0.001})", "{}",
       "Parameter case.fluid.mu is -0.001: it must be finite and not negative"},
      {R"({"kappa": -2.0})", "{}",
       "Parameter case.fluid.kappa is -2: it must be finite and not negative"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.message);
    test::compressible_scheme c;
    periodic_box(c.msh);
    c.params = test::compressible_case(r.fluid, r.numerics);
    EXPECT_FATAL(c.init(2), r.message);
    MPI_Barrier(vork_comm);
  }
  // At the edges of the ranges the scheme starts.
  test::compressible_scheme c;
  periodic_box(c.msh);
  c.params = test::compressible_case(R"({"gamma": 1.0000001, "mu": 0.0})",
                                     R"({"c_avisc_low": 0.0, "c_avisc_entropy": 0.0})");
  c.init(2);
  EXPECT_EQ(c.s.c_avisc_low, 0.0);
}

// A start state with a bad value at one point (the vertex (0.5, 0.5, 0.5), whose copies may
// sit on several ranks) stops validate on every rank with the same message, which names the
// first bad quantity, its value and the point; the initial conditions that set no density
// say who must set it.
TEST(CompressibleChecks, StartStateIsCheckedBeforeTheFirstStep) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const char* const tail =
      " at the point (0.5, 0.5, 0.5); the density and the pressure must be finite and above 0, "
      "the velocity finite";
  const struct {
    int quantity;  // 0 rho, 1 u, 4 p
    double value;
    const char* ic;
    std::string message;
  } rows[] = {
      {0, -0.5, "user", std::string("The start state is not valid: the initial density is -0.5") +
                            tail},
      {4, -0.1, "user",
       std::string("The start state is not valid: the initial pressure is -0.1") + tail},
      {4, 0.0, "user",
       std::string("The start state is not valid: the initial pressure is 0") + tail},
      {1, nan, "user",
       std::string("The start state is not valid: the initial velocity u is NaN") + tail},
      {0, 0.0, "uniform",
       std::string("The start state is not valid: the initial density is 0") + tail +
           ". The initial condition \"uniform\" sets no density: the density must be set by a "
           "user hook"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.message);
    test::compressible_scheme c;
    periodic_box(c.msh);
    c.params = test::compressible_case(
        (std::string(R"({"initial_condition": {"type": ")") + r.ic + "\"}}").c_str());
    c.init(2);
    fluid_scheme_compressible_ns_t& s = c.s;
    for (int32_t i = 0; i < s.dofmap.size(); ++i) {
      std::array<double, 5> q = {1.0, 0.5, 0.0, 0.0, 1.0};
      if (s.dofmap.x[i] == 0.5 && s.dofmap.y[i] == 0.5 && s.dofmap.z[i] == 0.5)
        q[static_cast<size_t>(r.quantity)] = r.value;
      field_t* fields[5] = {s.rho, s.u, s.v, s.w, s.p};
      for (int k = 0; k < 5; ++k) fields[k]->x()[i] = q[static_cast<size_t>(k)];
    }
    const std::string got = stop_of([&] { s.validate(); });
    EXPECT_EQ(got, r.message);
    EXPECT_TRUE(same_on_every_rank(got));
  }
}

// validate computes the entropy of the start state; the viscosity of step 4, the first that
// reads all three entropy levels, stays at the level of the steps after it instead of jumping
// to the low-order cap c_avisc_low h |a|.
TEST(CompressibleEntropy, FirstResidualReadsTheEntropyOfTheStartState) {
  test::compressible_scheme c;
  fluid_scheme_compressible_ns_t& s = start(c, 5, smooth_wave);
  const int32_t n = s.dofmap.size();
  for (int32_t i = 0; i < n; ++i) {
    const double r = s.rho->x()[i];
    ASSERT_DOUBLE_EQ(s.S->x()[i], r / 0.4 * (0.0 - 1.4 * std::log(r))) << i;
  }
  double cap = 0.0;
  for (int32_t i = 0; i < n; ++i)
    cap = std::max(cap, 0.5 * s.h.x()[i] * s.max_wave_speed->x()[i]);
  MPI_Allreduce(MPI_IN_PLACE, &cap, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  std::vector<double> visc(11, 0.0);
  test::run_steps(s, 2e-3, 10,
                  [&](int k) { visc[static_cast<size_t>(k)] = glmax(s.artificial_visc->x(), n); });
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(visc[static_cast<size_t>(k)], 0.0) << k;
  const double later = *std::max_element(visc.begin() + 5, visc.end());
  EXPECT_GT(visc[4], 0.0);
  EXPECT_LE(visc[4], 2.0 * later);
  EXPECT_LT(visc[4], 1e-2 * cap);
}

// A bad state after a step stops every rank with one message naming the step, the time and
// the first bad quantity: directly, and when a step far beyond the stable one blows up.
TEST(CompressibleChecks, BadStateAfterAStepStopsEveryRank) {
  {
    test::compressible_scheme c;
    fluid_scheme_compressible_ns_t& s = start(c, 2, smooth_wave);
    time_state_t t;
    t.tstep = 7;
    t.t = 0.125;
    s.check_state(t);  // a good state passes
    for (int32_t i = 0; i < s.dofmap.size(); ++i)
      if (s.dofmap.x[i] == 1.0 && s.dofmap.y[i] == 0.0 && s.dofmap.z[i] == 0.5)
        s.E->x()[i] = std::numeric_limits<double>::infinity();
    const std::string got = stop_of([&] { s.check_state(t); });
    EXPECT_EQ(got,
              "The compressible state is not valid after step 7 at t = 1.2500000E-01: the total "
              "energy is inf at the point (1, 0, 0.5)");
    EXPECT_TRUE(same_on_every_rank(got));
  }
  // A Sod-type jump runs with a stable step and stops within 100 steps with three times that
  // step, never going on with a state that holds NaN or a negative density or pressure.
  for (const double factor : {1.0, 3.0}) {
    SCOPED_TRACE(factor);
    test::compressible_scheme c;
    fluid_scheme_compressible_ns_t& s = start(c, 4, [](double x, double, double) {
      return x < 1.0 ? std::array<double, 5>{1.0, 0.0, 0.0, 0.0, 1.0}
                     : std::array<double, 5>{0.125, 0.0, 0.0, 0.0, 0.1};
    });
    const double stable = 0.5 / s.compute_cfl(1.0);
    const std::string got = stop_of([&] { test::run_steps(s, factor * stable, 100); });
    if (factor == 1.0) {
      EXPECT_EQ(got, "");
    } else {
      EXPECT_EQ(got.rfind("The compressible state is not valid after step ", 0), 0u) << got;
    }
    EXPECT_TRUE(same_on_every_rank(got));
  }
}

// Mass, momentum and energy of a periodic box stay what they were, to rounding, on a mesh of
// elements graded 4:1 and deformed (where a plain mean of the divergence copies at shared
// points drifts), for a jump and for a smooth state, with the regularization acting.
TEST(CompressibleConservation, GradedDeformedPeriodicBoxConserves) {
  const struct {
    const char* name;
    test::prim_fn state;
  } rows[] = {
      {"jump",
       [](double x, double, double) {
         return x > 1.0 && x < 3.0 ? std::array<double, 5>{1.0, 0.3, 0.2, 0.1, 1.0}
                                   : std::array<double, 5>{0.125, 0.3, 0.2, 0.1, 0.1};
       }},
      {"smooth",
       [](double x, double y, double z) {
         return std::array<double, 5>{1.0 + 0.2 * std::sin(pi * x / 2.0),
                                      0.5 + 0.1 * std::cos(4.0 * pi * y / 3.0), 0.2,
                                      0.1 + 0.1 * std::sin(4.0 * pi * z / 3.0), 1.0};
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    test::compressible_scheme c;
    graded_box(c.msh);
    c.params = test::compressible_case();
    c.init(4);
    fluid_scheme_compressible_ns_t& s = c.s;
    test::set_state(s, r.state);
    const int32_t n = s.dofmap.size();
    const double* B = s.coef.B.data();
    auto integrals = [&] {
      std::array<double, 5> out{};
      const field_t* q[5] = {s.rho, s.m_x, s.m_y, s.m_z, s.E};
      for (int k = 0; k < 5; ++k) out[static_cast<size_t>(k)] = glsc2(B, q[k]->x(), n);
      return out;
    };
    const std::array<double, 5> start = integrals();
    const double dt = 0.3 / s.compute_cfl(1.0);
    double visc = 0.0;
    test::run_steps(s, dt, 200,
                    [&](int) { visc = std::max(visc, glmax(s.artificial_visc->x(), n)); });
    const std::array<double, 5> end = integrals();
    for (int k = 0; k < 5; ++k)
      EXPECT_LE(std::fabs(end[static_cast<size_t>(k)] - start[static_cast<size_t>(k)]),
                1e-12 * std::fabs(start[static_cast<size_t>(k)]))
          << "quantity " << k << ": " << start[static_cast<size_t>(k)] << " -> "
          << end[static_cast<size_t>(k)];
    EXPECT_GT(visc, 0.0);
  }
}
