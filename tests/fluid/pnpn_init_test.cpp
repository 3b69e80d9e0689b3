// Set-up and release of the Pn/Pn scheme.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "ale/ale_manager.hpp"
#include "fluid/bcknd/advection/adv_dummy.hpp"
#include "fluid/bcknd/advection/adv_no_dealias.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"
#include "support/mpi_types_once.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// All six zones of the box are listed because set-up stops on a zone without a condition. The text
// is an object, not a bare array, so that its key can sit among the fluid settings, where
// moving_walls finds entry 0.
const char* const walls = R"({"boundary_conditions": [
    {"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}]})";

// Every wall a moving no_slip, carried by one body.
void moving_walls(json_file& c) {
  // Edits entry 0 in place, so the case must have been built from walls or from another list whose
  // first entry is the no_slip.
  c["case"]["fluid"]["boundary_conditions"][0]["moving"] = true;
  // The wall flag and this block must come together: set-up stops on a moving wall while ALE is
  // off, and also on active ALE without a moving wall. The body names the same six zones as the
  // wall entry.
  c["case"]["fluid"]["ale"] = json_file::parse(R"({"enabled": true, "bodies": [
      {"name": "walls", "zone_indices": [1, 2, 3, 4, 5, 6],
       "stiff_geom": {"type": "cheap_dist", "gain": 1.0,
                      "decay_profile": "gaussian", "stiff_dist": 0.5}}]})");
}

// Position of `line` in `log` after `from`; npos when absent.
std::size_t line_after(const std::string& log, const std::string& line, std::size_t from) {
  // The added newline makes the match end where the log line ends, so a longer line with the same
  // beginning is not taken. The start is not anchored: leading blanks in the argument are the
  // least number required.
  return log.find(line + "\n", from);
}

}  // namespace

// Follows one scheme through its whole life: the log that init returns, the members it fills, the
// checkpoint record that points at them, the defaults put into the case, and what is left after
// free.
TEST(PnpnInit, LogSectionsFieldsAndCheckpoint) {
  mesh_t msh;
  test::vmsh_box_mesh(msh, 2, 1, 1);
  test::pnpn_run run;
  json_file c = test::pnpn_run_case(3, walls);
  // Picked to be recognisable in the log, where 1e-6 appears as 1.000000E-06.
  c["case"]["fluid"]["pressure_solver"]["absolute_tolerance"] = 1e-6;
  c["case"]["fluid"]["pressure_solver"]["preconditioner"]["type"] = "hsmg";
  c["case"]["fluid"]["pressure_solver"]["type"] = "gmres";  // hsmg's CG coarse solve varies
  const std::string log = run.init(msh, 3, c);
  fluid_pnpn_t& s = run.s;

  // Inside "Fluid": the boundary conditions, then the pressure solver with its two lines.
  const std::vector<std::string> order = {
      "Fluid",          "Fluid boundary conditions", "Pressure solver",
      " Type       : (gmres, hsmg)", " Abs tol    : 1.000000E-06"};
  // Each search starts where the last match ended, so the entries must appear in this order and
  // not merely somewhere. A lone "Fluid boundary conditions" would not do: "Fluid" would match its
  // first five letters and the next search, starting behind them, would find nothing.
  std::size_t at = 0;
  for (const std::string& l : order) {
    const std::size_t next = log.find(l, at);
    ASSERT_NE(next, std::string::npos) << l << "\n" << log;
    at = next + l.size();
  }
  // The list above asks for one leading blank only; here the indent of two and the end of the line
  // are checked as well.
  EXPECT_NE(line_after(log, "  Type       : (gmres, hsmg)", 0), std::string::npos) << log;

  // The work fields, on the scheme's dofmap, zero.
  const std::vector<std::pair<const field_t*, const char*>> fields = {
      {&s.p_res, "p_res"}, {&s.u_res, "u_res"}, {&s.v_res, "v_res"}, {&s.w_res, "w_res"},
      {&s.abx1, "abx1"},   {&s.aby1, "aby1"},   {&s.abz1, "abz1"},   {&s.abx2, "abx2"},
      {&s.aby2, "aby2"},   {&s.abz2, "abz2"},   {&s.advx, "advx"},   {&s.advy, "advy"},
      {&s.advz, "advz"},   {&s.du, "du"},       {&s.dv, "dv"},       {&s.dw, "dw"},
      {&s.dp, "dp"}};
  // Sizes are compared before values, so the loop over f->size() is known to cover the whole
  // dofmap. The zeros are compared exactly, since a cleared field has no rounding to allow for.
  for (const auto& [f, name] : fields) {
    EXPECT_EQ(f->name(), name);
    ASSERT_EQ(f->size(), s.dofmap.size()) << name;
    for (int32_t i = 0; i < f->size(); ++i) ASSERT_EQ(f->x()[i], 0.0) << name;
  }
  // Compares addresses: the scheme must use the registry's own pressure field, not a second one
  // with equal values.
  EXPECT_EQ(s.p, &vork_registry.get_field_by_name("p"));
  ASSERT_NE(s.time_coeffs, nullptr);
  EXPECT_EQ(s.time_coeffs->max_bdf_order, 2);
  // The slots have different pointer types, so each is cast to const void* to fit in one list.
  // Only their presence is checked, not which implementation was chosen.
  for (const void* slot : {static_cast<const void*>(s.velocity_operator.get()),
                           static_cast<const void*>(s.pressure_operator.get()),
                           static_cast<const void*>(s.pressure_residual.get()),
                           static_cast<const void*>(s.velocity_residual.get()),
                           static_cast<const void*>(s.sumab_maker.get()),
                           static_cast<const void*>(s.ext_maker.get()),
                           static_cast<const void*>(s.bdf_maker.get()),
                           static_cast<const void*>(s.oifs_maker.get()),
                           static_cast<const void*>(s.pressure_solver.get()),
                           static_cast<const void*>(s.pressure_pc.get())})
    EXPECT_NE(slot, nullptr);
  // An ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(s.advection, nullptr);
  // Through a reference to the base class, typeid yields the type of the object itself, so the
  // comparison accepts exactly this class and not one derived from it.
  const advection_t& adv = *s.advection;
  EXPECT_EQ(typeid(adv), typeid(adv_no_dealias_t));
  EXPECT_EQ(s.schwarz_iterations, 0);
  EXPECT_FALSE(s.oifs);

  // The checkpoint record points at the scheme's data.
  const chkp_t& k = run.chkp;
  // The record holds pointers into the scheme, so these are identity checks. u, v, w and p are
  // already pointers in the scheme and are compared as they are; the abx, aby, abz and lag members
  // live inside it, so their addresses are taken.
  EXPECT_EQ(s.checkpoint, &run.chkp);
  EXPECT_EQ(k.u, s.u);
  EXPECT_EQ(k.v, s.v);
  EXPECT_EQ(k.w, s.w);
  EXPECT_EQ(k.p, s.p);
  EXPECT_EQ(k.abx1, &s.abx1);
  EXPECT_EQ(k.abx2, &s.abx2);
  EXPECT_EQ(k.aby1, &s.aby1);
  EXPECT_EQ(k.aby2, &s.aby2);
  EXPECT_EQ(k.abz1, &s.abz1);
  EXPECT_EQ(k.abz2, &s.abz2);
  EXPECT_EQ(k.ulag, &s.u_lag);
  EXPECT_EQ(k.vlag, &s.v_lag);
  EXPECT_EQ(k.wlag, &s.w_lag);
  // Defaults written back into the case.
  EXPECT_EQ(run.params["case"]["fluid"]["pressure_solver"]["max_iterations"], 800);
  // Read from run.params, the case held by the run, rather than from the local c that was handed
  // to init.
  EXPECT_EQ(run.params["case"]["fluid"]["schwarz_iterations"], 0);

  // s refers to run.s, which outlives this call, so its members can still be read to see that free
  // has reset them.
  s.free();
  EXPECT_EQ(s.advection, nullptr);
  EXPECT_EQ(s.time_coeffs, nullptr);
  EXPECT_FALSE(s.p_res.allocated());
}

TEST(PnpnInit, AdvectionOffReadsNoAdvectionKeyAndIgnoresOifs) {
  mesh_t msh;
  test::vmsh_box_mesh(msh, 1, 1, 1);
  test::pnpn_run run;
  // Neither "polynomial_order" nor "dealias" is needed by the do-nothing term.
  json_file c = test::pnpn_run_case(2, walls, R"({"oifs": true})");
  c["case"]["fluid"]["advection"] = false;
  // The key is removed, not just left unused, so an attempt to require it would stop init and fail
  // the test.
  c["case"]["numerics"].erase("polynomial_order");
  const std::string log = run.init(msh, 2, c);
  const advection_t& adv = *run.s.advection;
  EXPECT_EQ(typeid(adv), typeid(adv_dummy_t));
  // The case asks for OIFS, but without advection the request is dropped and only a log message
  // tells of it.
  EXPECT_FALSE(run.s.oifs);
  EXPECT_NE(log.find("OIFS is ignored: case.fluid.advection is false"), std::string::npos) << log;
  // Defaults that are read get written back, as max_iterations is in the first test; the missing
  // key shows that the OIFS settings were not looked up.
  EXPECT_EQ(run.params["case"]["numerics"].count("oifs_target_cfl"), 0u);
}

TEST(PnpnInit, BadCasesStop) {
  // A row spoils one valid case and gives the message expected for it; what only labels a failure.
  struct row {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*edit)(json_file&);
    std::string message;
    // Goes both to the case and to init. Rows that leave it out get 2; the two rows with hsmg give
    // 3.
    int32_t lx = 2;
  };
  const std::vector<row> rows = {
      {"nut without full stress",
       [](json_file& c) { c["case"]["fluid"]["nut_field"] = "nut"; },
       "You need to set full_stress_formulation to true for the fluid to have a spatially "
       "varying viscocity field."},
      {"no pressure solver type",
       [](json_file& c) { c["case"]["fluid"]["pressure_solver"].erase("type"); },
       "Parameter case.fluid.pressure_solver.type missing from the case file"},
      {"no pressure preconditioner",
       [](json_file& c) { c["case"]["fluid"]["pressure_solver"].erase("preconditioner"); },
       "Parameter case.fluid.pressure_solver.preconditioner.type missing from the case file"},
      {"no pressure tolerance",
       [](json_file& c) { c["case"]["fluid"]["pressure_solver"].erase("absolute_tolerance"); },
       "Parameter case.fluid.pressure_solver.absolute_tolerance missing from the case file"},
      {"no time order", [](json_file& c) { c["case"]["numerics"].erase("time_order"); },
       "Parameter case.numerics.time_order missing from the case file"},
      {"moving mesh with OIFS",
       [](json_file& c) {
         // Moving walls alone are accepted, as MovingMeshSetsUpWithItsCheckpointState shows, so
         // the stop comes from adding OIFS.
         moving_walls(c);
         c["case"]["numerics"]["oifs"] = true;
       },
       "ALE not currently supported with OIFS. Parameter case.numerics.oifs is true, but must be "
       "false while case.fluid.ale.enabled is true"},
      {"forcing direction",
       [](json_file& c) {
         // 4 is the first value above the accepted range of 0 to 3.
         c["case"]["fluid"]["flow_rate_force"] =
             json_file::parse(R"({"direction": 4, "value": 1.0, "use_averaged_flow": true})");
       },
       "case.fluid.flow_rate_force.direction must be 0, 1, 2 or 3"},
      // Pairs that cannot serve a solve are refused here, not in a step.
      {"full stress with cg",
       [](json_file& c) {
         c["case"]["fluid"]["full_stress_formulation"] = true;
         c["case"]["fluid"]["velocity_solver"]["type"] = "cg";
       },
       "Velocity solver: the full stress formulation couples the velocity components, which "
       "the solver cg (case.fluid.velocity_solver.type) solves one by one; take coupled_cg"},
      {"full stress with gmres",
       [](json_file& c) {
         c["case"]["fluid"]["full_stress_formulation"] = true;
         c["case"]["fluid"]["velocity_solver"]["type"] = "gmres";
       },
       "Velocity solver: the full stress formulation couples the velocity components, which "
       "the solver gmres (case.fluid.velocity_solver.type) solves one by one; take coupled_cg"},
      {"coupled_cg for the pressure",
       [](json_file& c) { c["case"]["fluid"]["pressure_solver"]["type"] = "coupled_cg"; },
       "Pressure solver: the solver coupled_cg (case.fluid.pressure_solver.type) solves the "
       "three velocity components together "
       "only; take one of bicgstab, cacg, cg, gmres, pipecg"},
      {"cheby for the velocity",
       [](json_file& c) { c["case"]["fluid"]["velocity_solver"]["type"] = "cheby"; },
       "Velocity solver: the solver cheby (case.fluid.velocity_solver.type) is a smoother of a "
       "fixed number of steps without a "
       "convergence test; take one of bicgstab, cacg, cg, coupled_cg, gmres, pipecg"},
      {"cg with hsmg",
       [](json_file& c) {
         // The solver is left at the base case's cg, which the message then names. The first test
         // changes the solver to gmres for the same preconditioner and is accepted.
         c["case"]["fluid"]["pressure_solver"]["preconditioner"]["type"] = "hsmg";
       },
       "Pressure solver: the solver cg (case.fluid.pressure_solver.type) needs a preconditioner "
       "that is one fixed operator, and the preconditioner hsmg "
       "(case.fluid.pressure_solver.preconditioner.type) varies from one application to the next (its coarse grid is "
       "solved by a Krylov method); take the solver gmres", 3},
      // Before any solver or preconditioner is built: names this build or the velocity
      // system cannot take.
      {"gmres with hsmg for the velocity",
       [](json_file& c) {
         // This same pair is accepted for the pressure in the first test, so the refusal depends
         // on the system being solved and not on the pair alone.
         c["case"]["fluid"]["velocity_solver"]["type"] = "gmres";
         c["case"]["fluid"]["velocity_solver"]["preconditioner"]["type"] = "hsmg";
       },
       "Velocity solver: the solver gmres with the preconditioner hsmg "
       "(case.fluid.velocity_solver) cannot solve the velocity system: hsmg is a preconditioner "
       "of the pressure's Poisson system, under which a velocity solve stalls or ends on a "
       "wrong state; take the preconditioner jacobi", 3},
      {"cg with phmg for the velocity",
       [](json_file& c) {
         // Only the preconditioner changes; the cg in the message is the base case's velocity
         // solver.
         c["case"]["fluid"]["velocity_solver"]["preconditioner"]["type"] = "phmg";
       },
       "Velocity solver: the solver cg with the preconditioner phmg "
       "(case.fluid.velocity_solver) cannot solve the velocity system: phmg is a preconditioner "
       "of the pressure's Poisson system, under which a velocity solve stalls or ends on a "
       "wrong state; take the preconditioner jacobi"},
      {"cacg with jacobi for the velocity",
       [](json_file& c) {
         c["case"]["fluid"]["velocity_solver"]["type"] = "cacg";
         c["case"]["fluid"]["velocity_solver"]["preconditioner"]["type"] = "jacobi";
       },
       "Velocity solver: the solver cacg with the preconditioner jacobi "
       "(case.fluid.velocity_solver) cannot solve the velocity system: its basis of powers of "
       "the preconditioned operator degenerates where the preconditioner is nearly exact, as "
       "jacobi is on this mass-dominated system; take the solver cg with the preconditioner "
       "jacobi"},
      {"fused_cg for the pressure",
       [](json_file& c) { c["case"]["fluid"]["pressure_solver"]["type"] = "fused_cg"; },
       "Pressure solver: case.fluid.pressure_solver.type is fused_cg, which this build cannot "
       "run (FusedCG only supported for CUDA/HIP); take cg"},
      {"fused_coupled_cg for the velocity",
       [](json_file& c) { c["case"]["fluid"]["velocity_solver"]["type"] = "fused_coupled_cg"; },
       "Velocity solver: case.fluid.velocity_solver.type is fused_coupled_cg, which this build "
       "cannot run (Coupled FusedCG only supported for CUDA/HIP); take coupled_cg"},
  };
  // Mesh, run and case are made anew for each row, so neither an edit nor a stopped init carries
  // over to the next.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    mesh_t msh;
    test::vmsh_box_mesh(msh, 1, 1, 1);
    test::pnpn_run run;
    json_file c = test::pnpn_run_case(r.lx, walls);
    r.edit(c);
    EXPECT_FATAL(run.init(msh, r.lx, c), r.message);
  }
  // A mesh of quadrilaterals stops before any solver or preconditioner is built.
  mesh_t flat;
  test::box_mesh_2d(flat, 2, 2);
  test::pnpn_run run;
  EXPECT_FATAL(run.init(flat, 6, test::pnpn_run_case(6, walls)),
               "The Pn/Pn fluid scheme needs a three-dimensional mesh, but the mesh is 2-D");
  // A case's mesh comes from its file: the message names it.
  json_file named = test::pnpn_run_case(6, walls);
  // The mesh is passed in ready-made and the test creates no such file; the name serves only to
  // select the longer message that quotes it.
  named["case"]["mesh_file"] = "kov.rea";
  // A new run, since the previous one was stopped in the middle of init.
  test::pnpn_run again;
  EXPECT_FATAL(again.init(flat, 6, named),
               "The Pn/Pn fluid scheme needs a three-dimensional mesh, but the mesh is 2-D (the "
               "mesh file kov.rea): write its quadrilaterals as a vmsh file of dimension 2, "
               "which vork reads as one periodic layer of hexahedra (the recipe of "
               "docs/meshes.md, \"A 2-D nek5000 mesh as a vmsh file\")");
}

// A moving mesh is set up with the scheme: the manager is active and the checkpoint record
// points at the mesh state it moves.
TEST(PnpnInit, MovingMeshSetsUpWithItsCheckpointState) {
  mesh_t msh;
  test::vmsh_box_mesh(msh, 1, 1, 1);
  test::pnpn_run run;
  json_file c = test::pnpn_run_case(2, walls);
  moving_walls(c);
  run.init(msh, 2, c);
  const fluid_pnpn_t& s = run.s;
  EXPECT_TRUE(s.ale.active);
  EXPECT_TRUE(s.ale.has_moving_boundary);
  // The global pointer refers to a member of this scheme, so it must not outlast it; free has to
  // clear it, as checked at the end.
  EXPECT_EQ(vork_ale, &s.ale);
  const chkp_t& k = run.chkp;
  EXPECT_EQ(k.ale_wx, s.ale.wm_x);
  EXPECT_EQ(k.ale_wz_lag, &s.ale.wm_z_lag);
  // Equal data pointers show that the record views the live mesh arrays, so it follows the mesh as
  // it moves instead of keeping the state at set-up.
  EXPECT_EQ(k.ale_x.data(), s.dofmap.x.data());
  EXPECT_EQ(k.ale_blaglag.data(), s.coef.Blaglag);
  EXPECT_EQ(k.ale_body_basis.size(), 18u);
  // Called through run because s is a const reference here.
  run.s.free();
  EXPECT_EQ(vork_ale, nullptr);
}

TEST(PnpnInit, FreeIsSafeOnADefaultSchemeAndWithoutForcing) {
  {
    // Never initialised, so free meets only default members, and the second call meets what the
    // first one left.
    fluid_pnpn_t fresh;
    fresh.free();
    fresh.free();
    EXPECT_EQ(fresh.advection, nullptr);
    EXPECT_EQ(fresh.velocity_operator, nullptr);
    EXPECT_FALSE(fresh.volflow.u_vol.allocated());
  }
  mesh_t msh;
  test::vmsh_box_mesh(msh, 1, 1, 1);
  test::pnpn_run run;
  run.init(msh, 2, test::pnpn_run_case(2, walls));
  // The base case has no flow_rate_force, so the volflow fields stay unallocated and free must
  // cope with that, twice in a row.
  EXPECT_FALSE(run.s.flow_rate_forcing);
  EXPECT_FALSE(run.s.volflow.u_vol.allocated());
  run.s.free();
  run.s.free();
}

TEST(PnpnInit, BoundaryCodesAreWrittenInsideTheBoundarySection) {
  // The boundary file is written under a relative name, so the test moves to a directory of its
  // own and must remember the way back.
  const auto cwd = std::filesystem::current_path();
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("vork_pnpn_bdry_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  // Declared outside the block so that the text survives it, while mesh and run are gone before
  // the directory is removed.
  std::string log;
  {
    test::ensure_mpi_types();
    mesh_t msh;
    test::vmsh_box_mesh(msh, 1, 1, 1);
    test::pnpn_run run;
    json_file c = test::pnpn_run_case(2, walls);
    c["case"]["output_boundary"] = true;
    log = run.init(msh, 2, c);
  }
  // Must be asked before the working directory is restored, as the name is relative.
  const bool written = std::filesystem::exists("bdry0.f00000");
  // Restored before the removal, so that the process does not stand in a deleted directory and
  // later tests start where they expect.
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(written);
  // A missing section or marking line gives npos, the largest value, and so fails one of the two
  // comparisons below.
  const std::size_t section = log.find("Fluid boundary conditions");
  const std::size_t marking = log.find("  Marking using integer keys in bdry0.f00000\n");
  const std::size_t pressure = log.find("Pressure solver");
  EXPECT_LT(section, marking) << log;
  EXPECT_LT(marking, pressure) << log;
  // The match begins with two blanks, so "Marking" stands at marking + 2; searching from marking +
  // 3 skips this one and finds only a second writing, which must not happen.
  EXPECT_EQ(log.find("Marking using", marking + 3), std::string::npos);
}
