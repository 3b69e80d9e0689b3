// The active manager: what the set-up creates and calls, its log, and its release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ale/ale_fixture.hpp"
#include "registries/registry.hpp"

using namespace vork;

namespace {

// Sets a manager up on a small box and checks the state it leaves, the order of the set-up calls
// and the exact text it logs. The fixture's manager overrides the solve, velocity, preview and
// checkpoint steps with recorders, so no base shape is really solved here and the log comes from
// the set-up itself. The two empty hooks exist for their addresses: installing one before the
// set-up is what switches the manager to user-defined motion or shapes.
void user_kinematics(void*, const time_state_t&) {}
void user_shapes(void*, const time_state_t&) {}

}  // namespace

// Runs the set-up with and without a restart, checks what it created, then frees the manager
// twice.
TEST(AleManager, SetUpCreatesCallsAndReleases) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart);
    test::ale_box box;
    json_file c = test::ale_case();
    // No such file is made; the presence of the key is enough to change the sequence of calls.
    if (restart) c["case"]["restart_file"] = "fluid00000.chkp";
    box.init(std::move(c));
    ale_manager_t& m = box.ale;
    // The global pointer refers to the manager from the set-up until free() clears it.
    EXPECT_EQ(vork_ale, &m);
    EXPECT_TRUE(m.active);
    EXPECT_TRUE(m.has_moving_boundary);
    // The initial mesh velocity only without a restart.
    const std::vector<std::string> calls =
        restart ? std::vector<std::string>{"solve", "preview", "checkpoint"}
                : std::vector<std::string>{"solve", "velocity", "preview", "checkpoint"};
    EXPECT_EQ(box.ale.calls, calls);
    // The velocity fields live in the registry and the manager holds pointers to them, which is
    // why they still exist after free() below.
    EXPECT_EQ(m.wm_x, &vork_registry.get_field_by_name("wm_x"));
    EXPECT_EQ(m.wm_z, &vork_registry.get_field_by_name("wm_z"));
    EXPECT_EQ(m.wm_y_lag.size(), 2);
    // The lag series follows the registered field itself, not a copy of it.
    EXPECT_EQ(m.wm_y_lag.f(), m.wm_y);
    EXPECT_TRUE(box.coef.lagged_mass_owned());
    const dofmap_t& d = box.ch.dof;
    // The sizes must agree before the loop indexes both. The reference coordinates equal the
    // current ones because the mesh has not moved yet.
    ASSERT_EQ(m.x_ref.size(), d.size());
    EXPECT_EQ(m.x_ref.name(), "x_ref");
    for (int32_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(m.x_ref.x()[i], d.x[i]);
      EXPECT_EQ(m.y_ref.x()[i], d.y[i]);
      EXPECT_EQ(m.z_ref.x()[i], d.z[i]);
    }
    // Asserted, not expected, since the next line reads the first shape.
    ASSERT_TRUE(m.phi);
    EXPECT_EQ(m.phi[0].name(), "phi_a");
    // Two trackers for the single body.
    EXPECT_EQ(m.n_trackers, 2);
    // The user's hooks are copied; the defaults count as not set.
    EXPECT_FALSE(m.user_motion());

    m.free();
    EXPECT_EQ(vork_ale, nullptr);
    EXPECT_TRUE(vork_registry.field_exists("wm_x"));
    // Free releases the arrays and shapes but leaves the flags, the configuration and the tracker
    // count as they were, so these cannot be used to tell whether the manager was freed.
    EXPECT_TRUE(m.active);
    EXPECT_EQ(m.config.nbodies, 1);
    EXPECT_EQ(m.n_trackers, 2);
    EXPECT_TRUE(m.pivots.empty());
    EXPECT_TRUE(m.rot_mat.empty());
    EXPECT_FALSE(m.phi);
    // A second call must be harmless, with the arrays already empty and the global pointer already
    // null.
    m.free();
  }
}

TEST(AleManager, SetUpLog) {
  test::ale_box box;
  const std::string log = box.init(test::ale_case());
  // Compared as one exact run of lines, blank ones included. The case sets neither rotation nor
  // pivot, so those entries show what the set-up fills in.
  const std::vector<std::string> want = {
      "Initializing ALE with CPU backend.",
      "Solver Type       : (cg, jacobi)",
      "Abs tol           : 1.000000E-10",
      "Mesh Stiffness    : built-in",
      "",
      "Registered Body : a",
      "",
      "   Stiff Type    : cheap_dist",
      "    Gain      :  2.00000000000E+00 | Profile: gaussian | Cutoff: 9.0000E+00",
      "    Stiff Dist:  5.000000000000000E-01",
      "",
      "   Oscillation    : X(t) = Amp*sin(2*pi*Freq*t)",
      "    Amp       : 0.00000000000E+00  1.00000000000E-01  0.00000000000E+00",
      "    Freq      : 0.00000000000E+00  2.00000000000E+00  0.00000000000E+00",
      "",
      "   Rotation Type: None",
      "",
      "   Pivot Type    : relative",
      "    Init Pivot: 0.00000000000E+00  0.00000000000E+00  0.00000000000E+00",
      ""};
  std::vector<std::string> got = test::lines_from(log, want[0]);
  // Checked before the resize, which would otherwise pad a short log with empty strings and hide
  // where it ended.
  ASSERT_GE(got.size(), want.size()) << log;
  got.resize(want.size());
  EXPECT_EQ(got, want) << log;
  // Searched in the whole log, because the cut above drops everything before its first line.
  EXPECT_NE(log.find("ALE Initialization"), std::string::npos) << log;
}

// The body block for each kind of motion, with and without the user's hooks.
TEST(AleManager, BodyLogByMotionAndHooks) {
  // Shared tail of the body objects: each row opens its JSON object, ends in a comma, and closes
  // the brace after this text.
  const char* const stiff = R"("stiff_geom": {"type": "cylinder", "gain": 1.0,
      "decay_profile": "tanh", "center": [0.5, 0.5, 0.0], "radius": 0.25})";
  // A row's block is a part of the log that must appear as consecutive lines. With user base
  // shapes the stiffness lines are left out, so two blank lines meet after the body name.
  const struct {
    const char* what;
    std::string body;
    bool user_kin;
    bool user_shapes;
    std::vector<std::string> block;
  } rows[] = {
      {"cylinder, no motion", std::string(R"({"name": "c", "zone_indices": [3], )") + stiff + "}",
       false, false,
       {"   Stiff Type    : cylinder",
        "    Gain      :  1.00000000000E+00 | Profile: tanh | Cutoff: 3.5000E+00",
        "    Center       :  5.000000000000000E-01   5.000000000000000E-01   "
        "0.000000000000000E+00",
        "    Radius       :  2.500000000000000E-01", "", "   Oscillation    : None", "",
        "   Rotation Type: None"}},
      {"user motion", std::string(R"({"zone_indices": [3], )") + stiff + "}", true, false,
       {"", "   Oscillation    : User-defined", "", "   Rotation Type: User-defined"}},
      {"harmonic with user motion",
       std::string(R"({"zone_indices": [3], "pivot": {"type": "relative_sin",
         "value": [1.0, 0.0, 0.0]}, "rotation": {"type": "harmonic",
         "amplitude_deg": [0.0, 0.0, 5.0], "frequency": [0.0, 0.0, 1.0]}, )") + stiff + "}",
       true, false,
       {"   Oscillation    : User-defined", "",
        "   Rotation     : Theta(t) = Amp*sin(2*pi*Freq*t) + User",
        "    Amp (deg) : 0.00000000000E+00  0.00000000000E+00  5.00000000000E+00",
        "    Freq      : 0.00000000000E+00  0.00000000000E+00  1.00000000000E+00", "",
        "   Pivot Type    : relative_sin",
        "    Init Pivot: 1.00000000000E+00  0.00000000000E+00  0.00000000000E+00"}},
      {"ramp, user base shapes",
       std::string(R"({"name": "r", "zone_indices": [3], "pivot": {"value": [0.0, 0.0, 0.0]},
         "rotation": {"type": "ramp", "ramp_t0": [1.0, 1.0, 2.0],
         "ramp_omega0": [0.0, 0.0, -1.0]}, )") + stiff + "}",
       false, true,
       {"Registered Body : r", "", "", "   Oscillation    : None", "",
        "   Rotation     : Omega(t) = Omega0*(1 - exp(-4.6*t/t0))",
        "    Omega0    : 0.00000000000E+00  0.00000000000E+00 -1.00000000000E+00",
        "    t0        : 1.00000000000E+00  1.00000000000E+00  2.00000000000E+00"}},
      {"smooth step",
       std::string(R"({"zone_indices": [3], "pivot": {"value": [0.0, 0.0, 0.0]},
         "rotation": {"type": "smooth_step", "axis": 2, "target_angle_deg": 45.0,
         "step_control_times": [0.0, 1.0, 2.0, 3.0]}, )") + stiff + "}",
       false, false,
       {"   Rotation     : Smooth Step Control", "    Rotation Axis    :         2",
        "    Target Rot Angle (deg)  : 4.50000000000E+01",
        "        Control Times [t0, t1, t2, t3]    : 0.00000000000E+00  1.00000000000E+00  "
        "2.00000000000E+00  3.00000000000E+00"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A new box per row gives fresh registries and a user record with the default hooks.
    test::ale_box box;
    // Hooks must be in place before init(), which takes its copy of them.
    if (r.user_kin) box.user.ale_rigid_kinematics = &user_kinematics;
    if (r.user_shapes) box.user.ale_base_shapes = &user_shapes;
    // Merging replaces arrays whole, so the row's body takes the place of the fixture's body "a"
    // and its oscillation is gone; that is why the first row can expect "None".
    const std::string patch = R"({"fluid": {"ale": {"bodies": [)" + r.body + "]}}}";
    const std::string log = box.init(test::ale_case(patch.c_str()));
    const std::vector<std::string> got =
        test::lines_from(log, "Initializing ALE with CPU backend.");
    EXPECT_TRUE(test::has_block(got, r.block)) << log;
    // The solver lines only when the base shapes are solved.
    EXPECT_EQ(test::has_block(got, {"Solver Type       : (cg, jacobi)"}), !r.user_shapes) << log;
    // Follows the kinematics hook alone: the row with just the base-shape hook must still report
    // no user motion.
    EXPECT_EQ(box.ale.user_motion(), r.user_kin);
  }
}
