// The moving-mesh set-up: the inert manager, every configuration error in the order the
// checks run, the consistency of moving zones and bodies, and the defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ale/ale_settings.hpp"
#include "ale/ale_fixture.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// A bare key and value without enclosing braces, to be spliced into a body object after its other
// entries and a comma.
const char* const body_a_stiff =
    R"("stiff_geom": {"type": "cheap_dist", "gain": 2.0, "decay_profile": "gaussian",
       "stiff_dist": 0.5})";

// Wraps the text of one or more body objects into a patch that sets only case.fluid.ale.bodies.
// The caller supplies the braces of each body and the commas between them.
std::string bodies(const std::string& list) {
  return R"({"fluid": {"ale": {"bodies": [)" + list + "]}}}";
}

}  // namespace

// The mesh counts as not moving both when the ale block is null and when it is there but disabled.
// Either way init must leave no trace apart from the default it writes for numerics.oifs.
TEST(AleSettings, InertWithoutAnEnabledMovingMesh) {
  const char* const patches[] = {R"({"fluid": {"ale": null}})",
                                 R"({"fluid": {"ale": {"enabled": false}}})"};
  for (const char* patch : patches) {
    SCOPED_TRACE(patch);
    test::ale_box box;
    ale_manager_t other;
    // A non-null start shows that init clears the global pointer itself. With a null start the
    // check below would pass even if init did nothing.
    vork_ale = &other;
    const std::string log = box.init(test::ale_case(patch));
    EXPECT_EQ(vork_ale, nullptr);
    EXPECT_FALSE(box.ale.active);
    EXPECT_FALSE(vork_registry.field_exists("wm_x"));
    EXPECT_EQ(log, "");
    EXPECT_TRUE(box.ale.calls.empty());
    // The patch does not set oifs, and the key is read back as false even though the manager stays
    // inert.
    EXPECT_EQ(box.params["case"]["numerics"]["oifs"], false);
    EXPECT_FALSE(box.coef.lagged_mass_owned());
    // free leaves an inert manager as it is, the flag the fluid wrote and vork_ale included.
    box.ale.has_moving_boundary = true;
    vork_ale = &other;
    box.ale.free();
    EXPECT_TRUE(box.ale.has_moving_boundary);
    EXPECT_EQ(vork_ale, &other);
    // The other manager is a local of this iteration. Without the reset the global would point to
    // a destroyed object.
    vork_ale = nullptr;
  }
}

// Rows with two faults pin the order of the checks. With oifs on and the format hdf5, the oifs
// message must come. A bad stiffness type wins over a condition on zone 21. A body without zones
// is reported before the unknown rotation type of the body after it. Moving a check in the set-up
// changes which message such a row sees.
TEST(AleSettings, ErrorsInTheOrderTheChecksRun) {
  // A std::string, because a raw literal and a const char* cannot be joined with +.
  const std::string stiff = body_a_stiff;
  const struct {
    const char* what;
    // Laid over the common test case. A null stands for an absent entry, as in the rows on the
    // missing enabled flag and the missing bodies.
    std::string patch;
    // The numbering differs between messages and has to be kept. Boundary conditions count from 0,
    // so zone 21 in the second one is reported for condition 1. Range checks name the first body
    // bodies(1), and its default name is body_1, while the check of moving zones against bodies
    // writes bodies[0].
    std::string message;
  } rows[] = {
      {"enabled missing", R"({"fluid": {"ale": {"enabled": null}}})",
       "Parameter case.fluid.ale.enabled missing from the case file"},
      {"oifs", R"({"numerics": {"oifs": true}})",
       "ALE not currently supported with OIFS. Parameter case.numerics.oifs is true, but must be "
       "false while case.fluid.ale.enabled is true"},
      {"checkpoint format", R"({"checkpoint_format": "hdf5"})",
       "ALE is not supported with the 'hdf5' checkpoint format. Please use 'chkp'. Parameter "
       "case.checkpoint_format is \"hdf5\", but must be \"chkp\" while case.fluid.ale.enabled "
       "is true"},
      {"oifs before the format", R"({"numerics": {"oifs": true}, "checkpoint_format": "hdf5"})",
       "ALE not currently supported with OIFS. Parameter case.numerics.oifs is true, but must be "
       "false while case.fluid.ale.enabled is true"},
      {"stiffness type, before the conditions",
       R"({"fluid": {"ale": {"solver": {"mesh_stiffness": {"type": "spring"}}},
           "boundary_conditions": [{"type": "no_slip", "zone_indices": [21]}]}})",
       "ALE: stiffness_type must be 'built-in'. Parameter "
       "case.fluid.ale.solver.mesh_stiffness.type is \"spring\", but must be \"built-in\""},
      {"condition zone 21",
       R"({"fluid": {"boundary_conditions": [{"type": "no_slip", "zone_indices": [3]},
           {"type": "no_slip", "zone_indices": [1, 21]}]}})",
       "Zone index 21 in fluid boundary condition 1 must be in 1 to 20"},
      {"condition zone 0",
       R"({"fluid": {"boundary_conditions": [{"type": "no_slip", "zone_indices": [0]}]}})",
       "Zone index 0 in fluid boundary condition 0 must be in 1 to 20"},
      {"no bodies", R"({"fluid": {"ale": {"bodies": null}}})",
       "ALE: No 'ale bodies' found in case file!"},
      {"no zones", bodies(R"({"name": "b", )" + stiff + "}"),
       "ALE: body b must have 'zone_indices'"},
      {"body zone 21", bodies(R"({"name": "a", "zone_indices": [3, 21], )" + stiff + "}"),
       "ALE: zone index 21 of body a must be in 1 to 20"},
      {"body zone 0", bodies(R"({"zone_indices": [0], )" + stiff + "}"),
       "ALE: zone index 0 of body body_1 must be in 1 to 20"},
      {"amplitude of two", bodies(R"({"zone_indices": [3], "oscillation":
           {"amplitude": [1.0, 2.0], "frequency": [1.0, 1.0, 1.0]}, )" + stiff + "}"),
       "Parameter 'oscillation.amplitude' has incorrect size: got 2, but expected 3"},
      {"rotation without pivot",
       bodies(R"({"zone_indices": [3], "rotation": {"type": "ramp"}, )" + stiff + "}"),
       "ale.bodies.pivot is missing from the case file."},
      // An unknown type is named first: without a rotation no pivot is needed.
      {"rotation type without pivot",
       bodies(R"({"zone_indices": [3], "rotation": {"type": "spin"}, )" + stiff + "}"),
       "ALE: rotation.type must be 'harmonic', 'ramp', or 'smooth_step'. Parameter "
       "rotation.type is \"spin\", but must be \"harmonic\", \"ramp\" or \"smooth_step\""},
      {"smooth step axis 4", bodies(R"({"zone_indices": [3], "pivot": {"value": [0.0, 0.0, 0.0]},
           "rotation": {"type": "smooth_step", "axis": 4}, )" + stiff + "}"),
       "ALE: rotation.axis must be (integer) 1 -> x, 2 -> y, or 3 -> z. Parameter "
       "rotation.axis is 4, but must be 1, 2 or 3"},
      {"rotation type", bodies(R"({"zone_indices": [3], "pivot": {"value": [0.0, 0.0, 0.0]},
           "rotation": {"type": "spin"}, )" + stiff + "}"),
       "ALE: rotation.type must be 'harmonic', 'ramp', or 'smooth_step'. Parameter "
       "rotation.type is \"spin\", but must be \"harmonic\", \"ramp\" or \"smooth_step\""},
      {"pivot type",
       bodies(R"({"zone_indices": [3], "pivot": {"type": "fixed", "value": [0.0, 0.0, 0.0]}, )" +
              stiff + "}"),
       "ALE: pivot.type must be 'relative', or 'relative_sin'. Parameter pivot.type is "
       "\"fixed\", but must be \"relative\" or \"relative_sin\""},
      {"decay profile", bodies(R"({"zone_indices": [3], "stiff_geom": {"type": "cheap_dist",
           "gain": 1.0, "decay_profile": "linear"}})"),
       "ALE: Invalid stiff_geom.decay_profile: linear. Parameter stiff_geom.decay_profile is "
       "\"linear\", but must be \"gaussian\" or \"tanh\""},
      {"box", bodies(R"({"zone_indices": [3], "stiff_geom": {"type": "box", "gain": 1.0,
           "decay_profile": "tanh"}})"),
       "ALE: stiff_geom.type 'box' not yet implemented."},
      {"stiffness geometry type", bodies(R"({"zone_indices": [3], "stiff_geom": {"type": "cone",
           "gain": 1.0, "decay_profile": "tanh"}})"),
       "ALE: Invalid stiff_geom.type: cone. Parameter stiff_geom.type is \"cone\", but must "
       "be \"cheap_dist\", \"cylinder\" or \"sphere\""},
      {"gain of the wrong kind", bodies(R"({"zone_indices": [3], "stiff_geom": {
           "type": "cheap_dist", "gain": 2, "decay_profile": "tanh"}})"),
       "Parameter stiff_geom.gain is not a real"},
      {"negative gain", bodies(R"({"zone_indices": [3], "stiff_geom": {"type": "cheap_dist",
           "gain": -1.0, "decay_profile": "tanh", "stiff_dist": 0.5}})"),
       "Parameter case.fluid.ale.bodies(1).stiff_geom.gain is -1.0, but must be zero or "
       "positive"},
      {"stiff_dist 0", bodies(R"({"zone_indices": [3], "stiff_geom": {"type": "cheap_dist",
           "gain": 1.0, "decay_profile": "gaussian", "stiff_dist": 0.0}})"),
       "Parameter case.fluid.ale.bodies(1).stiff_geom.stiff_dist is 0.0, but must be positive"},
      {"negative stiff_dist of body 2", bodies(R"({"zone_indices": [3], )" + stiff + R"(}, {"zone_indices": [4],
           "stiff_geom": {"type": "cheap_dist", "gain": 1.0, "decay_profile": "gaussian",
           "stiff_dist": -0.5}})"),
       "Parameter case.fluid.ale.bodies(2).stiff_geom.stiff_dist is -0.5, but must be positive"},
      {"sphere radius 0", bodies(R"({"zone_indices": [3], "stiff_geom": {"type": "sphere",
           "gain": 1.0, "decay_profile": "tanh", "center": [0.0, 0.0, 0.0], "radius": 0.0}})"),
       "Parameter case.fluid.ale.bodies(1).stiff_geom.radius is 0.0, but must be positive"},
      {"negative solver tolerance", R"({"fluid": {"ale": {"solver": {"absolute_tolerance": -1e-10}}}})",
       "Parameter case.fluid.ale.solver.absolute_tolerance is -1e-10, but must be a positive "
       "finite number"},
      {"no solver iterations", R"({"fluid": {"ale": {"solver": {"max_iterations": 0}}}})",
       "Parameter case.fluid.ale.solver.max_iterations is 0, but must be at least 1"},
      // The base-shape solve is checked like the pressure's, by its keys.
      {"cg with hsmg", R"({"fluid": {"ale": {"solver": {"preconditioner": {"type": "hsmg"}}}}})",
       "ALE solver: the solver cg (case.fluid.ale.solver.type) needs a preconditioner that is "
       "one fixed operator, and the preconditioner hsmg (case.fluid.ale.solver.preconditioner."
       "type) varies from one application to the next (its coarse grid is solved by a Krylov "
       "method); take the solver gmres"},
      {"pipecg with Schwarz-smoothed phmg", R"({"fluid": {"ale": {"solver": {"type": "pipecg",
           "preconditioner": {"type": "phmg", "smoother_cheby_acc": "schwarz"}}}}})",
       "ALE solver: the solver pipecg (case.fluid.ale.solver.type) needs a symmetric "
       "preconditioner, and the preconditioner phmg (case.fluid.ale.solver.preconditioner.type) "
       "is not (its Schwarz smoothers weight their correction after the sum); take the solver "
       "gmres or bicgstab"},
      {"cheby", R"({"fluid": {"ale": {"solver": {"type": "cheby"}}}})",
       "ALE solver: the solver cheby (case.fluid.ale.solver.type) is a smoother of a fixed "
       "number of steps without a convergence test; take one of bicgstab, cacg, cg, gmres, "
       "pipecg"},
      {"hsmg coarse solver gmres", R"({"fluid": {"ale": {"solver": {"type": "gmres",
           "preconditioner": {"type": "hsmg", "coarse_grid": {"solver": "gmres"}}}}}})",
       "Parameter case.fluid.ale.solver.preconditioner.coarse_grid.solver is \"gmres\", but "
       "must be \"cg\" or \"tamg\""},
      {"no stiffness geometry", bodies(R"({"name": "a", "zone_indices": [3]})"),
       "ALE: Body 'a' must have 'stiff_geom' definition."},
      {"bad body 1 before bad body 2 and the checks",
       bodies(R"({"name": "x", )" + stiff + R"(}, {"zone_indices": [4], "pivot": {"value":
           [0.0, 0.0, 0.0]}, "rotation": {"type": "spin"}, )" + stiff + "}"),
       "ALE: body x must have 'zone_indices'"},
      {"moving zone in no body",
       R"({"fluid": {"boundary_conditions": [
           {"type": "no_slip", "zone_indices": [3, 4], "moving": true}]}})",
       "ALE: zone index 4 has BC no_slip with moving: true, but it is not registered in ALE "
       "bodies."},
      {"body zone not moving",
       R"({"fluid": {"boundary_conditions": [
           {"type": "no_slip", "zone_indices": [3], "moving": true},
           {"type": "velocity_value", "zone_indices": [2], "value": [1.0, 0.0, 0.0],
            "moving": true}],
         "ale": {"bodies": [{"name": "a", "zone_indices": [3, 2], )" + stiff + "}]}}}",
       "ALE: zone index 2 is registered in ALE bodies, but the BC is not no_slip with moving: "
       "true. In case.fluid.ale.bodies[0].zone_indices = [3,2] (body a)"},
      {"zone twice in a body", bodies(R"({"name": "a", "zone_indices": [3, 3], )" + stiff + "}"),
       "Parameter zone_indices is [3,3], but must be each zone once: zone 3 is listed twice"},
      {"zone in two bodies",
       R"({"fluid": {"boundary_conditions": [
           {"type": "no_slip", "zone_indices": [1, 2, 3], "moving": true}],
         "ale": {"bodies": [{"name": "a", "zone_indices": [1, 2], )" + stiff +
           R"(}, {"name": "b", "zone_indices": [2, 3], )" + stiff + "}]}}}",
       "ALE: zone index 2 is assigned to multiple bodies ('a' and 'b')."},
  };
  // Some rows avoid an earlier check to reach a later one. For the zone in two bodies, zones 1, 2
  // and 3 are moving and each is in a body, so only the double use of zone 2 is left to report.
  // The velocity_value condition has moving set to true and still fails, since both the type and
  // the flag must match. The gain 2 is refused because an integer is not taken as a real; 2.0
  // would be.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A new box per row, so that what a set-up stopped halfway has left behind cannot reach the
    // next row.
    test::ale_box box;
    EXPECT_FATAL(box.init(test::ale_case(r.patch.c_str())), r.message);
  }
  // The boxes of the rows are gone by now, so a failed set-up that had published its manager would
  // leave the global dangling.
  EXPECT_EQ(vork_ale, nullptr);
}

// Moving zones [3, 5] and [5] hold each zone once, so a body on 3 and 5 passes; the masks
// cover the moving faces (y = 0, z = 0) and the fixed ones, shared points included.
TEST(AleSettings, MovingZonesAndTheirMasks) {
  std::vector<int32_t> ids;
  // Repeated values are skipped and the order of first appearance is kept: 3, 5, 5, 3 becomes 3,
  // 5.
  for (const int32_t z : {3, 5, 5, 3}) append_unique_int(ids, z);
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 5}));

  test::ale_box box;
  // Zones 3 and 5 are the faces y = 0 and z = 0, and zones 1, 2 and 6 the faces x = 0, x = 2 and z
  // = 1. Zone 5 is listed in two moving conditions on purpose. Zone 4 gets no condition, so points
  // that lie on that face alone must be in neither mask.
  box.init(test::ale_case(R"({"fluid": {"boundary_conditions": [
      {"type": "no_slip", "zone_indices": [3, 5], "moving": true},
      {"type": "no_slip", "zone_indices": [5], "moving": true},
      {"type": "no_slip", "zone_indices": [1, 2, 6]}],
    "ale": {"bodies": [{"name": "a", "zone_indices": [3, 5], "stiff_geom": {
      "type": "cheap_dist", "gain": 2.0, "decay_profile": "gaussian", "stiff_dist": 0.5}}]}}})"));
  EXPECT_TRUE(box.ale.active);
  EXPECT_TRUE(box.ale.has_moving_boundary);
  const dofmap_t& d = box.ch.dof;
  // Turns a mask into one flag per point, so that a point listed more than once does not matter
  // and missing or extra points both show up.
  auto masked = [&](const bc_t& bc) {
    std::vector<bool> m(d.size(), false);
    // The list of points is read from entry 1 up to and including mask_size, while the indices
    // stored in it count from 0.
    for (int32_t k = 1; k <= bc.mask_size(); ++k) m[bc.msk[k]] = true;
    return m;
  };
  const std::vector<bool> moving = masked(box.ale.bc_moving), fixed = masked(box.ale.bc_fixed);
  for (int32_t i = 0; i < d.size(); ++i) {
    SCOPED_TRACE(i);
    // The coordinates are compared exactly. A point on an edge such as x = 0, y = 0 belongs to
    // both masks, so the two conditions are tested separately and not as opposites.
    EXPECT_EQ(moving[i], d.y[i] == 0.0 || d.z[i] == 0.0);
    EXPECT_EQ(fixed[i], d.x[i] == 0.0 || d.x[i] == 2.0 || d.z[i] == 1.0);
  }
  ASSERT_EQ(box.ale.base_bcs.size(), 2);
  // The list must refer to the manager's own two conditions and not to copies, with the moving one
  // first.
  EXPECT_EQ(&box.ale.base_bcs.get(0), &box.ale.bc_moving);
  EXPECT_EQ(&box.ale.base_bcs.get(1), &box.ale.bc_fixed);
}

// The first body has a pivot and a spherical stiffness geometry, the second has neither a pivot
// nor a name. Between them they leave out every optional entry checked below, so the values seen
// are the defaults.
TEST(AleSettings, DefaultsAndWhatIsWrittenBack) {
  test::ale_box box;
  box.init(test::ale_case(R"({"fluid": {"boundary_conditions": [
      {"type": "no_slip", "zone_indices": [3, 5], "moving": true},
      {"type": "no_slip", "zone_indices": [1, 2, 4, 6]}],
    "ale": {"bodies": [
      {"zone_indices": [3], "pivot": {"value": [0.5, 0.25, -1.0]},
       "stiff_geom": {"type": "sphere", "gain": 1.0, "decay_profile": "tanh",
                      "center": [0.0, 0.0, 0.0], "radius": 1.0}},
      {"zone_indices": [5], "stiff_geom": {"type": "cheap_dist", "gain": 1.0,
                      "decay_profile": "gaussian", "stiff_dist": 0.5}}]}}})"));
  const ale_manager_t& m = box.ale;
  ASSERT_EQ(m.config.nbodies, 2);
  // Unnamed bodies are named by their position counted from 1, and the base-shape fields take
  // their names from that.
  EXPECT_EQ(m.config.bodies[0].name, "body_1");
  EXPECT_EQ(m.config.bodies[1].name, "body_2");
  EXPECT_EQ(m.phi[0].name(), "phi_body_1");
  EXPECT_EQ(m.phi[1].name(), "phi_body_2");
  // The default cutoff follows the decay profile, 3.5 for tanh and 9 for gaussian, and not the
  // type of geometry: the last test gets 3.5 for cheap_dist with tanh.
  EXPECT_EQ(m.config.bodies[0].stiff_geom.cutoff_coef, 3.5);
  EXPECT_EQ(m.config.bodies[1].stiff_geom.cutoff_coef, 9.0);
  EXPECT_EQ(m.config.bodies[0].pivot_type, "relative");
  // Ids count from 1, while the bodies array is indexed from 0.
  EXPECT_EQ(m.config.bodies[1].id, 2);
  // Neither body has a rotation block. The ramp times still come out as 1, and the axis as 3,
  // which is z.
  EXPECT_EQ(m.config.bodies[0].ramp_t0, (vec3_t{1.0, 1.0, 1.0}));
  EXPECT_EQ(m.config.bodies[0].rot_axis, 3);
  // Trackers one unit along x and y from each pivot; matrices the identity.
  EXPECT_EQ(m.tracker_ids, (std::vector<int32_t>{1, 2, 3, 4}));
  // The pivot (0.5, 0.25, -1) moved by one along x, and by one along y for the next tracker.
  EXPECT_EQ(m.get_tracker_pos(1), (vec3_t{1.5, 0.25, -1.0}));
  EXPECT_EQ(m.get_tracker_pos(2), (vec3_t{0.5, 1.25, -1.0}));
  // The second body gave no pivot, so its trackers are placed around the origin.
  EXPECT_EQ(m.get_tracker_pos(3), (vec3_t{1.0, 0.0, 0.0}));
  EXPECT_EQ(m.get_tracker_pos(4), (vec3_t{0.0, 1.0, 0.0}));
  EXPECT_EQ(m.pivots[0].pos, (vec3_t{0.5, 0.25, -1.0}));
  // Nine entries per body, one body after the other. The diagonal of a 3 x 3 block sits at 0, 4
  // and 8, the multiples of 4.
  for (int32_t b = 0; b < 2; ++b)
    for (int32_t k = 0; k < 9; ++k) EXPECT_EQ(m.rot_mat[9 * b + k], k % 4 == 0 ? 1.0 : 0.0);
  // Checkpoint buffers hold 3 values per position and 9 per velocity history: 2 * 3 and 2 * 9 for
  // the two pivots, 4 * 3 and 4 * 9 for the four trackers.
  EXPECT_EQ(m.pivot_pos_chkp.size(), 6u);
  EXPECT_EQ(m.pivot_vel_lag_chkp.size(), 18u);
  EXPECT_EQ(m.tracker_pos_chkp.size(), 12u);
  EXPECT_EQ(m.tracker_vel_lag_chkp.size(), 36u);

  // The solver block's defaults are written back, its plain reads and the entries' are not.
  const json_file& ale = box.params["case"]["fluid"]["ale"];
  EXPECT_EQ(ale["solver"]["type"], "cg");
  EXPECT_EQ(ale["solver"]["preconditioner"]["type"], "jacobi");
  EXPECT_EQ(ale["solver"]["absolute_tolerance"], 1e-10);
  EXPECT_EQ(ale["solver"]["max_iterations"], 10000);
  EXPECT_EQ(ale["solver"]["import_base_shape"], false);
  EXPECT_EQ(ale["solver"]["monitor"], false);
  // These are read with a default that stays out of the parameters, so a count of zero is expected
  // although the configuration holds a value for them.
  for (const char* plain : {"output_base_shape", "output_stiffness", "mesh_stiffness"})
    EXPECT_EQ(ale["solver"].count(plain), 0u) << plain;
  EXPECT_EQ(ale["bodies"][0]["stiff_geom"].count("cutoff_coef"), 0u);
  EXPECT_EQ(ale["bodies"][0]["pivot"].count("type"), 0u);
  // The second condition omits the moving flag. Reading it as not moving must not add the key.
  EXPECT_EQ(box.params["case"]["fluid"]["boundary_conditions"][1].count("moving"), 0u);
  EXPECT_EQ(box.params["case"]["numerics"]["oifs"], false);
  // The base shape is written out unless the case says otherwise, the stiffness only on request.
  EXPECT_TRUE(m.config.output_base_shape);
  EXPECT_FALSE(m.config.output_stiffness);
}

// phi_total exists (and is zero) at the base-shape solve only for two or more solved bodies.
TEST(AleSettings, SumOfBaseShapesOnlyForSeveralSolvedBodies) {
  const std::string stiff = body_a_stiff;
  // Two bodies need two moving zones. Each moving zone must be in a body and each body zone must
  // be moving, so this goes together with bodies on 3 and 5.
  const std::string moving_3_5 = R"("boundary_conditions": [
      {"type": "no_slip", "zone_indices": [3, 5], "moving": true}])";
  const struct {
    const char* what;
    std::string patch;
    // Whether the sum field is expected to exist when the base shapes are solved.
    bool phi_total;
  } rows[] = {
      {"one body", "{}", false},
      {"two bodies",
       R"({"fluid": {)" + moving_3_5 + R"(, "ale": {"bodies": [{"zone_indices": [3], )" + stiff +
           R"(}, {"zone_indices": [5], )" + stiff + "}]}}}",
       true},
      {"two imported bodies",
       R"({"fluid": {)" + moving_3_5 + R"(, "ale": {"solver": {"import_base_shape": true},
           "bodies": [{"zone_indices": [3]}, {"zone_indices": [5]}]}}})",
       false},
  };
  // The imported bodies have no stiff_geom, which is an error for a body whose shape is solved
  // for. Their set-up passes because nothing is solved, and for the same reason no sum is needed.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    test::ale_box box;
    box.init(test::ale_case(r.patch.c_str()));
    // Recorded during init at the time of the solve, so the check does not depend on what happens
    // to the field afterwards.
    EXPECT_EQ(box.ale.phi_total_at_solve, r.phi_total);
    // Looked at only where the field exists. A maximum of zero shows that the sum was cleared
    // before any shape is added to it.
    if (r.phi_total) EXPECT_EQ(box.ale.phi_total_max, 0.0);
  }
}

// Names and types keep 32 characters and lose trailing blanks; types match after that.
TEST(AleSettings, NamesAndTypesCutAndTrimmed) {
  // The order is cut first, then trim. The last input has 31 characters, six blanks and an x.
  // Cutting at 32 leaves 31 characters and one blank, which is then dropped. Trimming first would
  // find the x at the end, and the cut would leave a trailing blank. Leading blanks are kept.
  const struct {
    const char* in;
    const char* out;
  } rows[] = {{"a", "a"},
              {"relative   ", "relative"},
              {"  lead", "  lead"},
              {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012345"},
              {"abcdefghijklmnopqrstuvwxyz01234      x", "abcdefghijklmnopqrstuvwxyz01234"}};
  for (const auto& r : rows) EXPECT_EQ(ale_fixed_name(r.in), r.out) << r.in;

  test::ale_box box;
  // Each type carries trailing blanks that would make a plain comparison fail, so init passes only
  // if the strings are trimmed before they are matched.
  box.init(test::ale_case(R"({"fluid": {"ale": {"bodies": [
      {"name": "a_very_long_body_name_beyond_32_characters", "zone_indices": [3],
       "pivot": {"type": "relative_sin  ", "value": [0.0, 0.0, 0.0]},
       "stiff_geom": {"type": "cheap_dist ", "gain": 1.0, "decay_profile": "tanh ",
                      "stiff_dist": 0.5}}]}}})"));
  const ale_body_t& b = box.ale.config.bodies[0];
  EXPECT_EQ(b.name, "a_very_long_body_name_beyond_32_");
  // The field name is built from the name already cut, and the prefix does not count towards the
  // 32 characters.
  EXPECT_EQ(box.ale.phi[0].name(), "phi_a_very_long_body_name_beyond_32_");
  EXPECT_EQ(b.pivot_type, "relative_sin");
  EXPECT_EQ(b.stiff_geom.type, "cheap_dist");
  // The tanh default shows that the decay profile was matched without its trailing blank as well.
  EXPECT_EQ(b.stiff_geom.cutoff_coef, 3.5);
}
