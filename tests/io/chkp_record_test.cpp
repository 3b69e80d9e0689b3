// The checkpoint record: registration checks, release, and the time state it restores.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/checkpoint.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "field/field_series.hpp"
#include "mesh/mesh.hpp"
#include "sem/space.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"

using namespace vork;
using namespace vork::test;

namespace {

// Fields on two meshes (2 and 3 elements) and two spaces (lx 3 and 4).
struct record_fixture {
  mesh_t m2, m3;
  space_t X3 = make_space(3, 3, 3), X4 = make_space(4, 4, 4);
  field_t a, b, c, d, other_space, other_mesh;
  record_fixture() {
    make_mesh(m2, 2);
    make_mesh(m3, 3);
    for (field_t* f : {&a, &b, &c, &d}) f->init_internal_dof(m2, X3);
    other_space.init_internal_dof(m2, X4);
    other_mesh.init_internal_dof(m3, X3);
  }
};

bool all_references_empty(const chkp_t& c) {
  bool empty = c.u == nullptr && c.v == nullptr && c.w == nullptr && c.p == nullptr &&
               c.ulag == nullptr && c.vlag == nullptr && c.wlag == nullptr &&
               c.tlag == nullptr && c.dtlag == nullptr && c.s == nullptr &&
               c.slag == nullptr && c.abs1 == nullptr && c.abs2 == nullptr &&
               c.ale_wx == nullptr && c.ale_wy == nullptr && c.ale_wz == nullptr &&
               c.ale_wx_lag == nullptr && c.ale_wy_lag == nullptr && c.ale_wz_lag == nullptr &&
               c.ale_x.empty() && c.ale_y.empty() && c.ale_z.empty() && c.ale_blag.empty() &&
               c.ale_blaglag.empty() && c.ale_pivot_pos.empty() && c.ale_pivot_basis.empty() &&
               c.ale_body_pos.empty() && c.ale_body_basis.empty() &&
               c.scalar_lags.size() == 0 && c.scalar_abx1.empty() && c.scalar_abx2.empty() &&
               c.previous_mesh.elements.empty();
  for (const field_t* f : {c.abx1, c.abx2, c.aby1, c.aby2, c.abz1, c.abz2})
    empty = empty && f == nullptr;
  return empty;
}

}  // namespace

// v or w on another space, or p on a mesh of another element count: the run stops and the
// record stays as it was.
TEST(ChkpRecord, AddFluidChecksSpacesAndMeshes) {
  record_fixture fx;
  struct Case {
    field_t *u, *v, *w, *p;
    const char* message;
  };
  const Case cases[] = {
      {&fx.a, &fx.other_space, &fx.c, &fx.d,
       "Different function spaces for each velocity component"},
      {&fx.a, &fx.b, &fx.other_space, &fx.d,
       "Different function spaces for each velocity component"},
      {&fx.a, &fx.b, &fx.c, &fx.other_mesh, "Velocity and pressure defined on different meshes"},
  };
  for (const Case& k : cases) {
    chkp_t c;
    EXPECT_FATAL(c.add_fluid(*k.u, *k.v, *k.w, *k.p), k.message);
    EXPECT_TRUE(all_references_empty(c));
  }
  chkp_t c;
  c.add_fluid(fx.a, fx.b, fx.c, fx.d);
  EXPECT_EQ(c.u, &fx.a);
  EXPECT_EQ(c.v, &fx.b);
  EXPECT_EQ(c.w, &fx.c);
  EXPECT_EQ(c.p, &fx.d);
}

// The optional scalar terms are stored only when given; a later call without them keeps them.
TEST(ChkpRecord, AddScalarOptionalTerms) {
  record_fixture fx;
  field_series_t lag;
  lag.init(fx.a, 2);
  chkp_t c;
  c.add_scalar(fx.a, lag);
  EXPECT_EQ(c.s, &fx.a);
  EXPECT_EQ(c.slag, &lag);
  EXPECT_EQ(c.abs1, nullptr);
  EXPECT_EQ(c.abs2, nullptr);
  c.add_scalar(fx.a, lag, &fx.b, &fx.c);
  c.add_scalar(fx.d, lag);
  EXPECT_EQ(c.s, &fx.d);
  EXPECT_EQ(c.abs1, &fx.b);
  EXPECT_EQ(c.abs2, &fx.c);
}

// free on a fresh record and on a filled one: t 0, every reference empty, the owned previous
// mesh released, the tolerance kept; the referenced objects untouched.
TEST(ChkpRecord, FreeClearsReferencesKeepsTolerance) {
  chkp_t fresh;
  fresh.free();
  EXPECT_EQ(fresh.t, 0.0);
  EXPECT_TRUE(all_references_empty(fresh));
  EXPECT_EQ(fresh.mesh2mesh_tol, 2.220446049250313e-13);

  record_fixture fx;
  field_series_t lag;
  lag.init(fx.a, 1);
  time_state_t ts;
  std::vector<double> arr(8, 1.5);
  chkp_t c;
  c.init();
  c.add_fluid(fx.a, fx.b, fx.c, fx.d);
  c.add_lag(lag, lag, lag);
  c.add_scalar(fx.a, lag, &fx.b, &fx.c);
  c.add_ale(arr, arr, arr, nullptr, nullptr, nullptr, arr, arr, nullptr, nullptr, fx.a, fx.b,
            fx.c, lag, lag, lag, arr, arr, arr, arr);
  c.abx1 = c.abx2 = c.aby1 = c.aby2 = c.abz1 = c.abz2 = &fx.d;
  c.tlag = ts.tlag.data();
  c.dtlag = ts.dtlag.data();
  c.scalar_lags.init(2);
  c.scalar_lags.append(lag);
  c.scalar_abx1 = {&fx.a};
  c.scalar_abx2 = {&fx.b};
  make_mesh(c.previous_mesh, 2);
  c.previous_space.init(GLL, 3, 3, 3);
  c.t = 4.5;
  c.mesh2mesh_tol = 1e-6;
  fx.a = 2.0;
  c.free();
  EXPECT_EQ(c.t, 0.0);
  EXPECT_TRUE(all_references_empty(c));
  EXPECT_TRUE(c.previous_space.points.empty());
  EXPECT_EQ(c.mesh2mesh_tol, 1e-6);
  EXPECT_EQ(fx.a.x()[0], 2.0);
  EXPECT_EQ(lag.size(), 1);
  EXPECT_EQ(arr, std::vector<double>(8, 1.5));
}

// The time state takes t and the ten stored times and step sizes, index 0 the newest.
TEST(ChkpRecord, RestoreTimeState) {
  std::array<double, 10> tl{}, dtl{};
  for (int i = 0; i < 10; ++i) {
    tl[i] = 2.0 - 0.1 * i;
    dtl[i] = 0.01 * (i + 1);
  }
  chkp_t c;
  c.tlag = tl.data();
  c.dtlag = dtl.data();
  c.t = 2.1;
  EXPECT_EQ(c.restart_time(), 2.1);
  time_state_t ts;
  ts.dt = 0.5;
  c.restore_time_state(ts);
  EXPECT_EQ(ts.t, 2.1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(ts.tlag[i], tl[i]);
    EXPECT_EQ(ts.dtlag[i], dtl[i]);
  }
  EXPECT_EQ(ts.dt, 0.5);
}
