// The moving-mesh state in checkpoints on any rank count: the per-body buffers and their
// restore, nothing registered with the moving mesh off, a checkpoint of another mesh refused,
// one of another order made continuous again, and one of the same order left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ale/ale_shape_fixture.hpp"
#include "common/time_state.hpp"
#include "fluid/advection.hpp"
#include "gs/gs_ops.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

using plain_box = test::ale_case_box<ale_manager_t>;

// The 2 x 2 x 1 labeled box with lx points, so that four ranks share points too.
std::unique_ptr<plain_box> make_box(int32_t lx) {
  return std::make_unique<plain_box>([](mesh_t& m) { test::vmsh_box_mesh(m, 2, 2, 1); }, lx);
}

// Body "a" oscillating on zone 3, body "b" turning about (1, 2, 3) on zone 4; no files.
json_file two_bodies() {
  return test::ale_case(R"({"fluid": {
    "boundary_conditions": [
      {"type": "no_slip", "zone_indices": [3], "moving": true},
      {"type": "no_slip", "zone_indices": [4], "moving": true},
      {"type": "no_slip", "zone_indices": [1, 2, 5, 6]}],
    "ale": {"solver": {"output_base_shape": false}, "bodies": [
      {"name": "a", "zone_indices": [3],
       "oscillation": {"amplitude": [0.0, 0.1, 0.0], "frequency": [0.0, 2.0, 0.0]},
       "stiff_geom": {"type": "cheap_dist", "gain": 0.0, "decay_profile": "gaussian",
                      "stiff_dist": 0.5}},
      {"name": "b", "zone_indices": [4], "pivot": {"value": [1.0, 2.0, 3.0]},
       "rotation": {"type": "harmonic", "amplitude_deg": [0.0, 0.0, 5.0],
                    "frequency": [0.0, 0.0, 1.0]},
       "stiff_geom": {"type": "cheap_dist", "gain": 0.0, "decay_profile": "gaussian",
                      "stiff_dist": 0.5}}]}}})");
}

time_state_t at_step(int32_t k) {
  time_state_t t;
  t.dt = 0.01;
  t.dtlag.fill(0.01);
  t.tstep = k;
  t.t = 0.01 * k;
  return t;
}

// The steps of the fluid's time loop for the mesh alone, up to step `steps`.
void run_steps(plain_box& b, int32_t steps) {
  for (int32_t k = 1; k <= steps; ++k) {
    const time_state_t t = at_step(k);
    b.ale.advance_mesh(b.coef, t, std::min(k, 3));
    b.coef.recompute_metrics();
    b.ale.update_mesh_velocity(b.coef, t);
  }
}

// An advection term that records its metric recomputations.
struct recording_adv_t : advection_t {
  std::vector<bool> recomputed;
  void compute(const field_t&, const field_t&, const field_t&, field_t&, field_t&, field_t&,
               const space_t&, const coef_t&, int32_t, std::optional<double>) override {}
  void compute_scalar(const field_t&, const field_t&, const field_t&, const field_t&, field_t&,
                      const space_t&, const coef_t&, int32_t, std::optional<double>) override {}
  void compute_ale(const field_t&, const field_t&, const field_t&, const field_t&,
                   const field_t&, const field_t&, field_t&, field_t&, field_t&, const space_t&,
                   const coef_t&, int32_t, std::optional<double>) override {}
  void recompute_metrics(const coef_t&, bool moving) override { recomputed.push_back(moving); }
  void free() override {}
};

// The mesh velocity and both lags, in that order.
std::vector<field_t*> mesh_velocities(ale_manager_t& a) {
  std::vector<field_t*> out = {a.wm_x, a.wm_y, a.wm_z};
  for (int32_t l = 0; l < a.wm_x_lag.size(); ++l)
    for (field_series_t* s : {&a.wm_x_lag, &a.wm_y_lag, &a.wm_z_lag}) out.push_back(&s->lf(l));
  return out;
}

// Each element's own offset on every mesh-velocity level: the copies of a shared point differ.
void make_discontinuous(plain_box& b) {
  const int32_t first = b.ch.msh.offset_el, lxyz = b.ch.Xh.lxyz;
  for (field_t* f : mesh_velocities(b.ale))
    for (int32_t i = 0; i < f->size(); ++i) f->x()[i] += 1e-3 * (1 + first + i / lxyz);
}

// The largest difference between the copies of any shared point (over all ranks). Sums over
// shared points of three or more ranks may round differently on each.
double spread(const field_t& f, gs_t& gs) {
  std::vector<double> hi(f.x(), f.x() + f.size()), lo = hi;
  gs.op_vector(hi.data(), f.size(), GS_OP_MAX);
  gs.op_vector(lo.data(), f.size(), GS_OP_MIN);
  double d = 0.0;
  for (std::size_t i = 0; i < hi.size(); ++i) d = std::max(d, hi[i] - lo[i]);
  MPI_Allreduce(MPI_IN_PLACE, &d, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return d;
}

std::vector<double> values(const double* x, int32_t n) { return {x, x + n}; }

// Velocity and pressure of a fluid on the manager's points, registered in its record.
struct fluid_fields {
  field_t u, v, w, p;
  explicit fluid_fields(plain_box& b) {
    for (field_t* f : {&u, &v, &w, &p}) {
      f->init_external_dof(b.ch.dof);
      *f = 0.0;
    }
    b.chkp.add_fluid(u, v, w, p);
  }
};

}  // namespace

// Body 2 fills entries 3..5 of the pivot positions and 6..11 of the tracker positions (from 0),
// the histories their rows of the level columns; a restore puts them all back and evaluates
// the motion at the checkpoint time. A tracker id outside the store saves zeros.
TEST(AleRestart, BuffersHoldEachBodyAndRestoreIt) {
  auto box = make_box(3);
  plain_box& b = *box;
  b.init(two_bodies());
  ale_manager_t& a = b.ale;
  run_steps(b, 3);
  ASSERT_EQ(a.config.nbodies, 2);
  EXPECT_NE(a.pivots[0].vel_lag[1], 0.0);  // the histories are not trivially zero

  auto expect_buffers_match = [&] {
    for (std::size_t ib = 0; ib < 2; ++ib)
      for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(a.pivot_pos_chkp[3 * ib + c], a.pivots[ib].pos[c]);
        for (std::size_t l = 0; l < 3; ++l)
          EXPECT_EQ(a.pivot_vel_lag_chkp[(3 * ib + c) + 6 * l], a.pivots[ib].vel_lag[c + 3 * l]);
        for (std::size_t t = 0; t < 2; ++t) {
          const point_tracker_t& tr = a.trackers[a.tracker_ids[2 * ib + t] - 1];
          EXPECT_EQ(a.tracker_pos_chkp[6 * ib + 3 * t + c], tr.pos[c]);
          for (std::size_t l = 0; l < 3; ++l)
            EXPECT_EQ(a.tracker_vel_lag_chkp[(6 * ib + 3 * t + c) + 12 * l],
                      tr.vel_lag[c + 3 * l]);
        }
      }
  };
  expect_buffers_match();
  EXPECT_EQ(values(&a.pivot_pos_chkp[3], 3), std::vector<double>({1.0, 2.0, 3.0}));
  const vec3_t t2 = a.get_tracker_pos(a.tracker_ids[3]);
  EXPECT_EQ(values(&a.tracker_pos_chkp[9], 3), values(t2.data(), 3));
  EXPECT_NE(t2[0], 1.0);  // body b's trackers turned

  // Scramble everything the buffers restore, then restore at the time of step 3.
  const std::vector<pivot_state_t> pivots = a.pivots;
  const std::vector<point_tracker_t> trackers = a.trackers;
  for (pivot_state_t& p : a.pivots) p = {{9.0, 9.0, 9.0}, {}, {}};
  for (point_tracker_t& t : a.trackers) t.pos = {5.0, 5.0, 5.0};
  for (body_kinematics_t& k : a.body_kin) k = {};
  const time_state_t t3 = at_step(3);
  a.set_pivot_restart(t3.t);
  for (std::size_t ib = 0; ib < 2; ++ib) {
    SCOPED_TRACE(ib);
    body_kinematics_t kin;
    compute_body_kinematics_built_in(kin, a.config.bodies[ib], t3);
    EXPECT_EQ(a.pivots[ib].pos, pivots[ib].pos);
    EXPECT_EQ(a.pivots[ib].vel_lag, pivots[ib].vel_lag);
    EXPECT_EQ(a.pivots[ib].vel, kin.vel_trans);
    EXPECT_EQ(a.body_kin[ib].vel_trans, kin.vel_trans);
    EXPECT_EQ(a.body_kin[ib].vel_ang, kin.vel_ang);
    EXPECT_EQ(a.body_kin[ib].center, a.pivots[ib].pos);
  }
  EXPECT_NE(a.body_kin[1].vel_ang[2], 0.0);
  for (int32_t id = 1; id <= a.n_trackers; ++id) {
    EXPECT_EQ(a.trackers[id - 1].pos, trackers[id - 1].pos) << id;
    EXPECT_EQ(a.trackers[id - 1].vel_lag, trackers[id - 1].vel_lag) << id;
  }

  // Body a's first tracker outside the store: zeros saved, skipped on restore.
  const int32_t kept = a.tracker_ids[0];
  a.tracker_ids[0] = a.n_trackers + 5;
  a.set_pivot_basis_for_checkpoint(0);
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(a.tracker_pos_chkp[c], 0.0);
    for (std::size_t l = 0; l < 3; ++l) EXPECT_EQ(a.tracker_vel_lag_chkp[c + 12 * l], 0.0);
  }
  a.trackers[kept - 1].pos = {5.0, 5.0, 5.0};
  a.set_pivot_restart(t3.t);
  EXPECT_EQ(a.trackers[kept - 1].pos, vec3_t({5.0, 5.0, 5.0}));
  a.tracker_ids[0] = kept;
}

// With the moving mesh off nothing is registered and a restart leaves everything alone, also
// from another mesh; with it on, a checkpoint of another mesh is refused.
TEST(AleRestart, RegistrationAndAnotherMesh) {
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    auto box = make_box(3);
    plain_box& b = *box;
    json_file c = test::ale_case();
    c["case"]["fluid"]["ale"]["enabled"] = enabled;
    c["case"]["fluid"]["ale"]["solver"]["output_base_shape"] = false;
    b.init(c);
    recording_adv_t adv;
    EXPECT_EQ(b.chkp.ale_wx != nullptr, enabled);
    EXPECT_EQ(b.chkp.ale_x.empty(), !enabled);
    EXPECT_EQ(b.chkp.ale_pivot_basis.size(), enabled ? 9u : 0u);
    test::vmsh_box_mesh(b.chkp.previous_mesh, 1, 1, 1);  // loaded by hand: not every rank holds it
    b.chkp.previous_space.init(GLL, 3, 3, 3);
    const std::vector<double> y = b.ch.dof.y;
    if (enabled) {
      EXPECT_FATAL(b.ale.sync_chkp(b.coef, b.ch.Xh, adv, b.chkp, b.ch.gs),
                   "ALE restart failed: The current mesh has a different number of elements "
                   "than the checkpoint.");
    } else {
      b.ale.sync_chkp(b.coef, b.ch.Xh, adv, b.chkp, b.ch.gs);
      EXPECT_TRUE(adv.recomputed.empty());
      EXPECT_EQ(b.ch.dof.y, y);
    }
  }
}

// A checkpoint written at lx 6 and read at lx 8 on the same mesh: the mesh velocity and its
// lags, discontinuous in the file, agree at every shared point, and both lagged masses restart
// from B.
TEST(AleRestart, AnotherOrderMakesTheMeshVelocityContinuous) {
  const test::scratch_dir* dir_here = nullptr;
  std::unique_ptr<test::scratch_dir> dir;
  if (pe_rank == 0) dir = std::make_unique<test::scratch_dir>("ale_chkp_lx");
  dir_here = dir.get();
  const std::string file = test::shared_scratch_name(dir_here) + "/ale.chkp";
  std::vector<double> pivot;
  {
    auto box = make_box(6);
    plain_box& b = *box;
    b.init(test::ale_case(R"({"fluid": {"ale": {"solver": {"output_base_shape": false}}}})"));
    fluid_fields fluid(b);
    run_steps(b, 2);
    make_discontinuous(b);
    ASSERT_GT(spread(*b.ale.wm_y, b.ch.gs), 1e-4);
    pivot = values(b.ale.pivot_pos_chkp.data(), 3);
    file_t f;
    f.init(file, std::nullopt, std::nullopt, std::nullopt, true);  // no number in the name
    f.write(b.chkp, 0.02);
  }
  auto box = make_box(8);
  plain_box& b = *box;
  json_file c = test::ale_case(R"({"fluid": {"ale": {"solver": {"output_base_shape": false}}}})");
  c["case"]["restart_file"] = file;
  b.init(c);
  fluid_fields fluid(b);
  file_t f;
  f.init(file);
  f.read(b.chkp);
  ASSERT_EQ(b.chkp.previous_space.lx, 6);
  EXPECT_GT(spread(*b.ale.wm_y, b.ch.gs), 1e-4);
  recording_adv_t adv;
  b.ale.sync_chkp(b.coef, b.ch.Xh, adv, b.chkp, b.ch.gs);
  for (field_t* w : mesh_velocities(b.ale)) EXPECT_LT(spread(*w, b.ch.gs), 1e-15) << w->name();
  const int32_t n = b.ch.dof.size();
  EXPECT_EQ(values(b.coef.Blag, n), values(b.coef.B.data(), n));
  EXPECT_EQ(values(b.coef.Blaglag, n), values(b.coef.B.data(), n));
  EXPECT_EQ(values(b.ale.pivots[0].pos.data(), 3), pivot);
  EXPECT_EQ(adv.recomputed, std::vector<bool>({true}));
}

// The same order: the mesh velocity and the lagged masses stay as read, the pivots come back
// from the buffers and the geometric factors follow the restored coordinates.
TEST(AleRestart, SameOrderKeepsTheMeshState) {
  auto box = make_box(3);
  plain_box& b = *box;
  b.init(test::ale_case(R"({"fluid": {"ale": {"solver": {"output_base_shape": false}}}})"));
  ale_manager_t& a = b.ale;
  run_steps(b, 2);
  make_discontinuous(b);
  const int32_t n = b.ch.dof.size();
  std::vector<std::vector<double>> wm;
  for (field_t* w : mesh_velocities(a)) wm.push_back(values(w->x(), n));
  const std::vector<double> blag = values(b.coef.Blag, n), blaglag = values(b.coef.Blaglag, n);
  const std::vector<double> B = values(b.coef.B.data(), n);
  const pivot_state_t pivot = a.pivots[0];
  a.pivots[0].pos = {9.0, 9.0, 9.0};
  for (double& y : b.ch.dof.y) y *= 1.5;  // the coordinates a checkpoint brought back
  b.chkp.previous_space.init(GLL, 3, 3, 3);
  b.chkp.t = 0.02;
  recording_adv_t adv;
  a.sync_chkp(b.coef, b.ch.Xh, adv, b.chkp, b.ch.gs);
  std::size_t k = 0;
  for (field_t* w : mesh_velocities(a)) EXPECT_EQ(values(w->x(), n), wm[k++]) << w->name();
  EXPECT_EQ(values(b.coef.Blag, n), blag);
  EXPECT_EQ(values(b.coef.Blaglag, n), blaglag);
  EXPECT_EQ(a.pivots[0].pos, pivot.pos);
  for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(b.coef.B[i], 1.5 * B[i], 1e-14) << i;
  EXPECT_EQ(adv.recomputed, std::vector<bool>({true}));
}
