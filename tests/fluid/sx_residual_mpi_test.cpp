// The vector-machine Pn/Pn residuals against the CPU ones on boxes split over the ranks
// (1 x 1 x 2 leaves ranks without elements under -n 4), with stale (NaN) scratch contents.
// The boxes have no cyclic boundaries: the vector-machine pressure residual does not rotate
// around its gather-scatter, so only there is it the CPU residual's twin.
#include "fluid/bcknd/sx/pnpn_res_sx.hpp"

#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "fluid/bcknd/cpu/pnpn_res_cpu.hpp"
#include "fluid/fluid_scratch.hpp"
#include "gs/gs_ops.hpp"
#include "math/operators.hpp"
#include "registries/scratch_registry.hpp"
#include "scalar/bcknd/sx/scalar_residual_sx.hpp"
#include "support/pnpn_fixture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
constexpr double bd = 1.5, dt = 0.02, rhocp = 2.5;
constexpr int32_t lx = 4;

struct box_size {
  int32_t nx, ny, nz;
};
constexpr box_size boxes[] = {{3, 2, 2}, {1, 1, 2}};

vec values(const field_t& f) { return vec(f.x(), f.x() + f.size()); }

std::unique_ptr<ax_t> plain_operator() {
  std::unique_ptr<ax_t> Ax;
  ax_helm_factory(Ax, false);
  return Ax;
}

double global_max_abs(const vec& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::abs(x));
  MPI_Allreduce(MPI_IN_PLACE, &m, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return m;
}

int64_t global_sum(int64_t k) {
  MPI_Allreduce(MPI_IN_PLACE, &k, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  return k;
}

// Points where got and want differ beyond tol (NaN counts as a difference), over all ranks.
int64_t mismatches(const vec& got, const vec& want, double tol) {
  int64_t bad = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (!(std::abs(got[i] - want[i]) <= tol)) ++bad;
  return global_sum(bad);
}

void scalar_residual(test::pnpn_box& b, const scalar_residual_t& res, ax_t& Ax) {
  res.compute(Ax, b.p, b.p_res, b.f_x, b.coef, b.ch.msh, b.ch.Xh, b.mu, rhocp, bd, dt, b.n);
}

// The pressure residual without its boundary terms, step by step on the test's own fields:
// curl curl, the scaled viscous term, the sum over shared points, Binv, H p, the weak
// derivatives.
vec pressure_volume_part(test::pnpn_box& b, const ax_t& Ax) {
  const int32_t n = b.n;
  std::array<field_t, 3> T, W;
  field_t K1, K2, pr;
  for (field_t* f : {&T[0], &T[1], &T[2], &W[0], &W[1], &W[2], &K1, &K2, &pr})
    f->init_external_dof(b.ch.dof);
  coef_t& c = b.coef;
  const double rho1 = pnpn_first_value(&b.rho, 1.0), mu1 = pnpn_first_value(&b.mu, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    c.h1[i] = 1.0 / rho1;
    c.h2[i] = 0.0;
  }
  c.ifh2 = false;
  curl(T[0], T[1], T[2], b.u_e, b.v_e, b.w_e, K1, K2, c);
  curl(W[0], W[1], W[2], T[0], T[1], T[2], K1, K2, c);
  const field_t* F[3] = {&b.f_x, &b.f_y, &b.f_z};
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < n; ++i)
      T[k].x()[i] = F[k]->x()[i] / rho1 - c.B[i] * ((W[k].x()[i] * mu1) / rho1);
  b.ch.gs.op_r3(T[0].x(), T[1].x(), T[2].x(), n, GS_OP_ADD);
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < n; ++i) T[k].x()[i] = T[k].x()[i] * c.Binv[i];
  Ax.compute(pr.x(), b.p.x(), c, b.ch.msh, b.ch.Xh);
  cdtp(W[0].x(), T[0].x(), c.drdx.data(), c.dsdx.data(), c.dtdx.data(), c);
  cdtp(W[1].x(), T[1].x(), c.drdy.data(), c.dsdy.data(), c.dtdy.data(), c);
  cdtp(W[2].x(), T[2].x(), c.drdz.data(), c.dsdz.data(), c.dtdz.data(), c);
  double* r = pr.x();
  for (int32_t i = 0; i < n; ++i) r[i] = ((-r[i] + W[0].x()[i]) + W[1].x()[i]) + W[2].x()[i];
  return values(pr);
}

// A viscous term as large as the forcing, so that its rounding shows in the residual.
void strong_viscosity(test::pnpn_box& b) {
  for (int32_t i = 0; i < b.n; ++i) b.mu.x()[i] *= 100.0;
}

// An operator that stops the run.
struct stopping_ax final : ax_t {
  void compute(double*, const double*, const coef_t&, const mesh_t&,
               const space_t&) const override {
    vork_error("operator stopped");
  }
  void compute_vector(double*, double*, double*, const double*, const double*, const double*,
                      const coef_t&, const mesh_t&, const space_t&) const override {
    vork_error("operator stopped");
  }
};

}  // namespace

// The velocity residual equals the CPU one bit for bit; the pressure residual, which
// rounds the viscous term in another order, to 1e-12 relative. Both leave the same
// coefficients behind.
TEST(SxResidualTwin, MatchTheCpuResiduals) {
  for (const box_size& m : boxes) {
    SCOPED_TRACE(m.nx * m.ny * m.nz);
    test::pnpn_box b(lx, m.nx, m.ny, m.nz, true);
    const auto Ax = plain_operator();
    auto run_twice = [&](const std::function<void(bool)>& run, const std::vector<field_t*>& out) {
      std::vector<vec> want, got;
      test::pnpn_box::poison_scratch(12);
      run(false);
      for (field_t* f : out) want.push_back(values(*f));
      const vec h1(b.coef.h1.begin(), b.coef.h1.end()), h2(b.coef.h2.begin(), b.coef.h2.end());
      const bool ifh2 = b.coef.ifh2;
      for (field_t* f : out) *f = -1.0;
      b.coef.ifh2 = !ifh2;
      test::pnpn_box::poison_scratch(12);
      run(true);
      for (field_t* f : out) got.push_back(values(*f));
      EXPECT_EQ(vec(b.coef.h1.begin(), b.coef.h1.end()), h1);
      EXPECT_EQ(vec(b.coef.h2.begin(), b.coef.h2.end()), h2);
      EXPECT_EQ(b.coef.ifh2, ifh2);
      EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
      return std::make_pair(got, want);
    };
    {
      SCOPED_TRACE("velocity");
      const auto [got, want] = run_twice(
          [&](bool sx) {
            if (sx) b.velocity_residual(pnpn_vel_res_sx_t(), *Ax, bd, dt);
            else b.velocity_residual(pnpn_vel_res_cpu_t(), *Ax, bd, dt);
          },
          {&b.u_res, &b.v_res, &b.w_res});
      for (int c = 0; c < 3; ++c) EXPECT_EQ(mismatches(got[c], want[c], 0.0), 0) << c;
    }
    {
      SCOPED_TRACE("pressure");
      const auto [got, want] = run_twice(
          [&](bool sx) {
            if (sx) b.pressure_residual(pnpn_prs_res_sx_t(), *Ax, bd, dt);
            else b.pressure_residual(pnpn_prs_res_cpu_t(), *Ax, bd, dt);
          },
          {&b.p_res});
      const double big = global_max_abs(want[0]);
      ASSERT_GT(big, 0.0);
      EXPECT_EQ(mismatches(got[0], want[0], 1e-12 * big), 0);
    }
  }
}

// What each residual leaves in the coefficients for the solve that follows, from a state
// that differs in every entry; viscosity and density are non-uniform and taken as the first
// local value (a rank without points has none to check).
TEST(SxResidualTwin, LeaveTheSolveCoefficients) {
  test::pnpn_box b(lx, 1, 1, 2, true);
  const auto Ax = plain_operator();
  const double mu1 = pnpn_first_value(&b.mu, 0.0), rho1 = pnpn_first_value(&b.rho, 1.0);
  struct row {
    const char* name;
    std::function<void()> run;
    std::function<double(int32_t)> h1;
    double h2;
    bool ifh2;
  };
  const std::vector<row> rows = {
      {"velocity", [&] { b.velocity_residual(pnpn_vel_res_sx_t(), *Ax, bd, dt); },
       [&](int32_t) { return mu1; }, bd * rho1 / dt, true},
      {"pressure", [&] { b.pressure_residual(pnpn_prs_res_sx_t(), *Ax, bd, dt); },
       [&](int32_t) { return 1.0 / rho1; }, 0.0, false},
      {"scalar", [&] { scalar_residual(b, scalar_residual_sx_t(), *Ax); },
       [&](int32_t i) { return b.mu.x()[i]; }, bd * rhocp / dt, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (int32_t i = 0; i < b.n; ++i) b.coef.h1[i] = b.coef.h2[i] = -7.0;
    b.coef.ifh2 = !r.ifh2;
    r.run();
    EXPECT_EQ(b.coef.ifh2, r.ifh2);
    int64_t bad = 0;
    for (int32_t i = 0; i < b.n; ++i)
      if (b.coef.h1[i] != r.h1(i) || b.coef.h2[i] != r.h2) ++bad;
    EXPECT_EQ(bad, 0);
  }
}

// A non-uniform viscosity and density give the bits of the uniform fields of their first
// values.
TEST(SxResidualTwin, PropertiesAreTheirFirstValue) {
  for (const box_size& m : boxes) {
    SCOPED_TRACE(m.nx * m.ny * m.nz);
    test::pnpn_box b(lx, m.nx, m.ny, m.nz, true);
    const auto Ax = plain_operator();
    auto both = [&] {
      b.pressure_residual(pnpn_prs_res_sx_t(), *Ax, bd, dt);
      b.velocity_residual(pnpn_vel_res_sx_t(), *Ax, bd, dt);
      return std::vector<vec>{values(b.p_res), values(b.u_res), values(b.v_res), values(b.w_res)};
    };
    const auto varying = both();
    b.mu = pnpn_first_value(&b.mu, 0.0);
    b.rho = pnpn_first_value(&b.rho, 1.0);
    const auto uniform = both();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mismatches(varying[k], uniform[k], 0.0), 0) << k;
  }
}

// The surface terms touch only the points of the two facet-normal conditions: outside both
// masks the residual is that of a box without facets, which is the volume part alone (stale
// NaN scratch would show wherever a surface array were not cleared first).
TEST(SxPressureResidual, SurfaceTermsOnlyInsideTheMasks) {
  for (const box_size& m : boxes) {
    SCOPED_TRACE(m.nx * m.ny * m.nz);
    vec with, inside;
    {
      test::pnpn_box b(lx, m.nx, m.ny, m.nz, true);
      strong_viscosity(b);
      const auto Ax = plain_operator();
      test::pnpn_box::poison_scratch(12);
      b.pressure_residual(pnpn_prs_res_sx_t(), *Ax, bd, dt);
      with = values(b.p_res);
      inside.assign(size_t(b.n), 0.0);
      for (const facet_normal_t* bc : {&b.dir, &b.sym})
        for (int32_t k = 1; k <= bc->unique_mask[0]; ++k) inside[bc->unique_mask[k]] = 1.0;
    }
    test::pnpn_box b(lx, m.nx, m.ny, m.nz, true, false);
    strong_viscosity(b);
    const auto Ax = plain_operator();
    const vec volume = pressure_volume_part(b, *Ax);
    test::pnpn_box::poison_scratch(12);
    b.pressure_residual(pnpn_prs_res_sx_t(), *Ax, bd, dt);
    const vec without = values(b.p_res);
    EXPECT_EQ(mismatches(without, volume, 0.0), 0);
    int64_t outside_bad = 0, inside_changed = 0;
    for (size_t i = 0; i < with.size(); ++i) {
      if (inside[i] == 0.0 && with[i] != without[i]) ++outside_bad;
      if (inside[i] != 0.0 && with[i] != without[i]) ++inside_changed;
    }
    EXPECT_EQ(global_sum(outside_bad), 0);
    EXPECT_GT(global_sum(inside_changed), 0);
  }
}

// With no extrapolated velocity and no forcing the residual is -H p minus the velocity flux
// (bd/dt) N.u through the strong velocity facets.
TEST(SxPressureResidual, WithoutForcingIsMinusHpMinusTheFlux) {
  test::pnpn_box b(lx, 3, 2, 2, true);
  for (field_t* f : {&b.u_e, &b.v_e, &b.w_e, &b.f_x, &b.f_y, &b.f_z}) *f = 0.0;
  const auto Ax = plain_operator();
  test::pnpn_box::poison_scratch(12);
  b.pressure_residual(pnpn_prs_res_sx_t(), *Ax, bd, dt);
  const vec got = values(b.p_res);

  const int32_t n = b.n;
  const size_t np = static_cast<size_t>(n);
  vec hp(np), want(np), a[3] = {vec(np, 0.0), vec(np, 0.0), vec(np, 0.0)};
  Ax->compute(hp.data(), b.p.x(), b.coef, b.ch.msh, b.ch.Xh);  // with the residual's h1, h2
  b.dir.apply_surfvec(a[0].data(), a[1].data(), a[2].data(), b.u.x(), b.v.x(), b.w.x(), n);
  int64_t flux_points = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double flux = (a[0][i] + a[1][i]) + a[2][i];
    if (flux != 0.0) ++flux_points;
    want[i] = -hp[i] - (bd / dt) * flux;
  }
  EXPECT_GT(global_sum(flux_points), 0);
  EXPECT_EQ(mismatches(got, want, 0.0), 0);
}

// Each residual takes its documented number of work fields from a fresh pool (one field is
// held throughout and stays in use), also on ranks without points, and gives them back when
// the operator stops it.
TEST(SxResidualTwin, ReturnTheirScratch) {
  for (const box_size& m : boxes) {
    SCOPED_TRACE(m.nx * m.ny * m.nz);
    test::pnpn_box b(lx, m.nx, m.ny, m.nz, true);
    const auto Ax = plain_operator();
    stopping_ax stop;
    struct row {
      const char* name;
      std::function<void(ax_t&)> run;
      int32_t scratch;
    };
    const std::vector<row> rows = {
        {"pressure", [&](ax_t& A) { b.pressure_residual(pnpn_prs_res_sx_t(), A, bd, dt); }, 8},
        {"velocity", [&](ax_t& A) { b.velocity_residual(pnpn_vel_res_sx_t(), A, bd, dt); }, 3},
        {"scalar", [&](ax_t& A) { scalar_residual(b, scalar_residual_sx_t(), A); }, 0},
    };
    for (const row& r : rows) {
      SCOPED_TRACE(r.name);
      vork_scratch_registry.init(std::nullopt, std::nullopt, &b.ch.dof);
      const scratch_fields<1> held;
      r.run(*Ax);
      EXPECT_EQ(vork_scratch_registry.get_n_entries(), r.scratch + 1);
      EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 1);
      bool stopped = false;
      try {
        r.run(stop);
      } catch (const fatal_error& e) {
        stopped = e.message() == "operator stopped";
      }
      EXPECT_TRUE(stopped);
      EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 1);
    }
  }
}
