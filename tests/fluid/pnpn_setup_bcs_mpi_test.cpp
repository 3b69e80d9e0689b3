// The boundary set-up of the Pn/Pn scheme and its boundary-code field, across ranks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "bc/field_dirichlet.hpp"
#include "bc/no_slip.hpp"
#include "bc/shear_stress.hpp"
#include "bc/symmetry.hpp"
#include "comm/comm.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "io/shared_dir_fixture.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

using pairs = std::vector<std::pair<int32_t, int32_t>>;

pairs marked(const bc_t& bc) {
  pairs out;
  for (int32_t i = 0; i < bc.marked_facet.size(); ++i)
    out.emplace_back(bc.marked_facet.data()[i].x[0], bc.marked_facet.data()[i].x[1]);
  return out;
}

pairs joined(std::initializer_list<const bc_t*> parts) {
  pairs out;
  for (const bc_t* p : parts) {
    const pairs m = marked(*p);
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

// True on every rank when `local` is true on some rank.
bool anywhere(bool local) {
  int32_t v = local ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_INT32_T, MPI_MAX, vork_comm);
  return v != 0;
}

const char* const all_walls = R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}])";

}  // namespace

// Every rank stops with the same text, also where the zone at fault has no facets (a rank
// that went on would wait in the next collective for ever).
TEST(SetupBcs, ErrorsStopEveryRank) {
  struct row {
    const char* bcs;  // null: no boundary_conditions key
    bool ale_active;
    std::string message;
    int32_t unlabeled_el = 0;  // a facet of this element (x = 0) left out of its zone
    int32_t periodic_label = 0;  // a label the mesh records as made periodic
  };
  // Facet x = 0 of element 3 (z from 2 to 3) in no zone: held by the last rank on two.
  const std::string unzoned =
      "1 boundary facets that belong to no zone (the first: element 3, facet 1, centre (0, "
      "0.5, 2.5))";
  const std::vector<row> rows = {
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4]},
           {"type": "outflow", "zone_indices": [3]}])",
       false,
       "*** ERROR ***: Zone with index 3 has already been assigned a boundary condition. Please "
       "check your boundary_conditions entry for the fluid and make sure that each zone index "
       "appears only in a single boundary condition."},
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]},
           {"type": "outflow", "zone_indices": [7]}])",
       false,
       "*** ERROR ***: Zone index 7 is invalid as this zone has 0 size, meaning it is not in the "
       "mesh. Check fluid boundary condition 1."},
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]},
           {"type": "outflow", "zone_indices": [7]}])",
       false,
       "*** ERROR ***: Zone index 7 is invalid as this zone has 0 size, meaning it is not in the "
       "mesh; zone 7 is periodic. Check fluid boundary condition 1.",
       0, 7},
      // Zone 5 (z = 0) lies on the first rank only, zone 6 on the last: every zone without a
      // condition is named, wherever its facets are.
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 6]}])", false,
       "*** ERROR ***: No fluid boundary condition assigned to zone 5: give it a condition in "
       "case.fluid.boundary_conditions"},
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4]}])", false,
       "*** ERROR ***: No fluid boundary condition assigned to zone 5, nor to zone 6: give each "
       "a condition in case.fluid.boundary_conditions, or make pairs of them periodic with "
       "tarvek"},
      {R"([{"type": "no_slip", "zone_indices": [3, 4]}])", false,
       "*** ERROR ***: No fluid boundary condition assigned to zone 1, nor to zones 2, 5 and 6: "
       "give each a condition in case.fluid.boundary_conditions, or make pairs of them "
       "periodic with tarvek"},
      {R"([])", false,
       "*** ERROR ***: No fluid boundary condition assigned to zone 1, nor to zones 2, 3, 4, 5 "
       "and 6: give each a condition in case.fluid.boundary_conditions, or make pairs of them "
       "periodic with tarvek"},
      {nullptr, false, "No boundary_conditions entry in the case file!"},
      // A boundary facet in no zone gets no condition: it stops as a zone without one.
      {all_walls, false, "*** ERROR ***: No fluid boundary condition assigned to " + unzoned, 3},
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 6]}])", false,
       "*** ERROR ***: No fluid boundary condition assigned to zone 5: give it a condition in "
       "case.fluid.boundary_conditions", 3},
      {nullptr, false, "No boundary_conditions entry in the case file!", 3},
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]},
           {"type": "outflow", "zone_indices": [21]}])",
       false, "Zone index 21 in fluid boundary condition 1 must be in 1 to 20"},
      {R"([{"type": "no_slip", "zone_indices": [0, 1, 2, 3, 4, 5, 6]}])", false,
       "Zone index 0 in fluid boundary condition 0 must be in 1 to 20"},
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]},
           {"type": "outflow", "zone_indices": []}])",
       false, "The zone_indices of fluid boundary condition 1 are empty"},
      {all_walls, true,
       "Case file error: ALE is active, but no moving wall was found. Use \"type\": "
       "\"no_slip\" with \"moving\": true in case file."},
      // The moving wall needs the moving mesh's velocity fields.
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6], "moving": true}])", false,
       "Velocity BC 'no_slip' with moving: true is found, but ALE is not activated in case "
       "file."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.message);
    mesh_t msh;
    test::vmsh_box_mesh(msh, 1, 1, 4, true, false, r.unlabeled_el, 0);
    if (r.periodic_label != 0) msh.periodic_labels[static_cast<size_t>(r.periodic_label - 1)] = true;
    test::pnpn_fixture fx;
    fx.prepare(msh, 2, test::pnpn_case(r.bcs));
    fx.s.ale.active = r.ale_active;
    EXPECT_FATAL(fx.setup(), r.message);
    MPI_Barrier(vork_comm);
  }
}

TEST(SetupBcs, ConditionsAreSortedByTheirExactType) {
  mesh_t msh;
  test::vmsh_box_mesh(msh, 2, 2, 2);
  test::pnpn_fixture fx;
  const char* bcs = R"([
    {"type": "symmetry", "zone_indices": [1]},
    {"type": "normal_outflow", "zone_indices": [2]},
    {"type": "shear_stress", "zone_indices": [3], "value": [0.0, 0.0, 0.5]},
    {"type": "no_slip", "zone_indices": [4]},
    {"type": "normal_outflow+user", "zone_indices": [5]},
    {"type": "outflow", "zone_indices": [6]}])";
  fx.prepare(msh, 3, test::pnpn_case(bcs));
  const json_file before = fx.params["case"]["fluid"]["boundary_conditions"];
  fx.setup();
  fluid_pnpn_t& s = fx.s;

  // Velocity list: everything but the normal outflows, in entry order.
  ASSERT_EQ(s.velocity_bcs.size(), 3);
  auto& sym = dynamic_cast<symmetry_t&>(s.velocity_bcs.get(0));
  auto& shear = dynamic_cast<shear_stress_t&>(s.velocity_bcs.get(1));
  auto& wall = dynamic_cast<no_slip_t&>(s.velocity_bcs.get(2));
  EXPECT_EQ(typeid(sym), typeid(symmetry_t));

  // Residual list: symmetry, first normal outflow, the shear stress's symmetry part, second
  // normal outflow, the mask.
  ASSERT_EQ(s.vel_res_bcs.size(), 5);
  EXPECT_EQ(&s.vel_res_bcs.get(0), &sym);
  const bc_t& nn2 = s.vel_res_bcs.get(1);
  EXPECT_EQ(typeid(nn2), typeid(non_normal_t));
  EXPECT_EQ(nn2.zone_indices, std::vector<int32_t>{2});
  EXPECT_EQ(&s.vel_res_bcs.get(2), &shear.symmetry);
  const bc_t& nn5 = s.vel_res_bcs.get(3);
  EXPECT_EQ(typeid(nn5), typeid(non_normal_t));
  EXPECT_EQ(nn5.zone_indices, std::vector<int32_t>{5});
  EXPECT_EQ(&s.vel_res_bcs.get(4), &s.vel_res_mask);
  const auto& n2 = static_cast<const non_normal_t&>(nn2);
  const auto& n5 = static_cast<const non_normal_t&>(nn5);

  // The shear stress's symmetry part is set up exactly as a symmetry plane: the correction
  // lists hold only their masks, which gather the facets of their sources in list order.
  for (const auto& [list, mask] : std::vector<std::pair<bc_list_t*, bc_t*>>{
           {&s.du_bcs, &s.du_mask}, {&s.dv_bcs, &s.dv_mask}, {&s.dw_bcs, &s.dw_mask}}) {
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(&list->get(0), mask);
  }
  ASSERT_EQ(s.dp_bcs.size(), 1);
  EXPECT_EQ(&s.dp_bcs.get(0), &s.dp_mask);
  const symmetry_t& plane = shear.symmetry;
  EXPECT_EQ(marked(s.du_mask), joined({&sym.bc_x, &n2.bc_x, &plane.bc_x, &wall, &n5.bc_x}));
  EXPECT_EQ(marked(s.dv_mask), joined({&sym.bc_y, &n2.bc_y, &plane.bc_y, &wall, &n5.bc_y}));
  EXPECT_EQ(marked(s.dw_mask), joined({&sym.bc_z, &n2.bc_z, &plane.bc_z, &wall, &n5.bc_z}));
  EXPECT_EQ(marked(s.vel_res_mask), marked(wall));
  EXPECT_EQ(marked(s.vel_dirichlet_normals), marked(wall));
  EXPECT_EQ(marked(s.symmetry_normals), joined({&sym, &plane}));
  EXPECT_EQ(marked(plane), marked(shear));
  // The wall y = 0 of the shear stress constrains v alone.
  EXPECT_EQ(marked(plane.bc_y), marked(shear));
  EXPECT_TRUE(marked(plane.bc_x).empty());
  EXPECT_TRUE(marked(plane.bc_z).empty());
  // Symmetry on x = 0 constrains u; the normal outflow on x = 2 constrains v and w.
  EXPECT_EQ(anywhere(!marked(sym.bc_x).empty()), true);
  EXPECT_TRUE(marked(sym.bc_y).empty());
  EXPECT_TRUE(marked(n2.bc_x).empty());
  EXPECT_EQ(marked(n2.bc_y), marked(nn2));

  // Pressure list in entry order; every one is strong and feeds dp_mask.
  ASSERT_EQ(s.pressure_bcs.size(), 3);
  const std::vector<const std::type_info*> ptypes = {
      &typeid(zero_dirichlet_t), &typeid(field_dirichlet_t), &typeid(zero_dirichlet_t)};
  const std::vector<int32_t> pzones = {2, 5, 6};
  for (int32_t i = 0; i < 3; ++i) {
    const bc_t& p = s.pressure_bcs.get(i);
    EXPECT_EQ(typeid(p), *ptypes[i]) << i;
    EXPECT_EQ(p.zone_indices, std::vector<int32_t>{pzones[i]});
  }
  EXPECT_EQ(marked(s.dp_mask), joined({&s.pressure_bcs.get(0), &s.pressure_bcs.get(1),
                                       &s.pressure_bcs.get(2)}));
  EXPECT_TRUE(s.pressure_dirichlet);

  // Facet claims: velocity entries went first, so the user outflow's facets carry 2.
  const int16_t claim[7] = {0, 2, 1, 2, 2, 2, 1};
  for (int32_t z = 1; z <= 6; ++z)
    for (const auto& fe : msh.labeled_zones[z - 1].facet_el)
      EXPECT_EQ(msh.facet_type[fe.x[0] + 6 * fe.x[1]], claim[z]) << z;

  // Names and keys went into the entry copies only.
  EXPECT_EQ(fx.params["case"]["fluid"]["boundary_conditions"], before);
  EXPECT_EQ(s.velocity_bcs.get(0).name, "velocity_bc_1");
  EXPECT_EQ(s.pressure_bcs.get(1).name, "pressure_bc_5");
}

TEST(SetupBcs, WithoutConditionsOnlyTheMasksAreListed) {
  // A box periodic in every direction: no zone and no boundary facet to cover, with no array
  // or with an empty one. An unlabeled box has boundary facets in no zone: it stops.
  for (const char* bcs : {static_cast<const char*>(nullptr), "[]"}) {
    mesh_t open;
    test::box_mesh(open, 2, 1, 1);
    test::pnpn_fixture stops;
    stops.prepare(open, 2, test::pnpn_case(bcs));
    EXPECT_FATAL(stops.setup(),
                 "*** ERROR ***: No fluid boundary condition assigned to 10 boundary facets that "
                 "belong to no zone (the first: element 1, facet 1, centre (0, 0.5, 0.5))");

    mesh_t msh;
    test::pnpn_box_mesh(msh, {3, 3, 3}, {true, true, true});
    test::pnpn_fixture fx;
    fx.prepare(msh, 2, test::pnpn_case(bcs));
    fx.setup();
    fluid_pnpn_t& s = fx.s;
    EXPECT_EQ(s.velocity_bcs.size(), 0);
    EXPECT_EQ(s.pressure_bcs.size(), 0);
    const std::vector<std::pair<bc_list_t*, bc_t*>> lists = {{&s.vel_res_bcs, &s.vel_res_mask},
                                                             {&s.du_bcs, &s.du_mask},
                                                             {&s.dv_bcs, &s.dv_mask},
                                                             {&s.dw_bcs, &s.dw_mask},
                                                             {&s.dp_bcs, &s.dp_mask}};
    for (const auto& [list, mask] : lists) {
      ASSERT_EQ(list->size(), 1);
      EXPECT_EQ(&list->get(0), mask);
      EXPECT_EQ(mask->mask_size(), 0);
    }
    EXPECT_FALSE(s.pressure_dirichlet);
    EXPECT_FALSE(s.ale.has_moving_boundary);
    // The velocity preconditioner's list is filled in place, never replaced.
    EXPECT_EQ(&s.velocity_bcs, &static_cast<fluid_scheme_base_t&>(s).velocity_bcs);
  }
}

TEST(SetupBcs, PressureDirichletAgreesOnEveryRank) {
  struct row {
    const char* bcs;
    bool want;
  };
  const std::vector<row> rows = {
      {all_walls, false},
      // z = 4 lies on the last rank only.
      {R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5]},
           {"type": "outflow", "zone_indices": [6]}])",
       true},
  };
  for (const row& r : rows) {
    mesh_t msh;
    test::vmsh_box_mesh(msh, 1, 1, 4);
    test::pnpn_fixture fx;
    fx.prepare(msh, 2, test::pnpn_case(r.bcs));
    fx.setup();
    EXPECT_EQ(fx.s.pressure_dirichlet, r.want);
    const bool here = msh.labeled_zones[5].size > 0;
    EXPECT_EQ(fx.s.dp_mask.mask_size() > 0, r.want && here);
    if (r.want) EXPECT_EQ(here, pe_rank == pe_size - 1 || pe_size > 4);
  }
}

namespace {
struct BoundaryCodes : test::shared_dir_t {};
}  // namespace

// A 2 x 2 x 1 box: inflow on x = 0, outflow on x = 2, wall on y = 0, symmetry on y = 2,
// periodic facets on z = 0 and z = 1 (marked only: the codes need the zone, not the ids).
TEST_F(BoundaryCodes, FieldHoldsTheCodeOfTheLastConditionWritten) {
  test::ensure_mpi_types();
  mesh_t msh;
  test::box_mesh(msh, 2, 2, 1, {.deformed = false, .finalize = false});
  for (int32_t l = 0; l < msh.nelv; ++l) {
    const int32_t g = msh.offset_el + l;
    const int32_t cx = g % 2, cy = g / 2;
    if (cx == 0) msh.mark_labeled_facet(0, l, 1);
    if (cx == 1) msh.mark_labeled_facet(1, l, 2);
    if (cy == 0) msh.mark_labeled_facet(2, l, 3);
    if (cy == 1) msh.mark_labeled_facet(3, l, 4);
    msh.mark_periodic_facet(4, l, 5, l, msh.get_facet_ids(4, l));
    msh.mark_periodic_facet(5, l, 4, l, msh.get_facet_ids(5, l));
  }
  msh.finalize();
  test::pnpn_fixture fx;
  fx.prepare(msh, 3, test::pnpn_case(R"([
    {"type": "velocity_value", "zone_indices": [1], "value": [1.0, 0.0, 0.0]},
    {"type": "outflow", "zone_indices": [2]},
    {"type": "no_slip", "zone_indices": [3]},
    {"type": "symmetry", "zone_indices": [4]}])"));
  fx.setup();

  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  std::string log;
  {
    test::scoped_env env;
    env.clear_log_variables();
    test::log_capture cap;
    fx.s.write_boundary_codes();
    log = cap.finish();
  }
  MPI_Barrier(vork_comm);
  const bool written = std::filesystem::exists("bdry0.f00000");
  fld_file_data_t d;
  d.init(msh.nelv, msh.offset_el);
  {
    test::stdio_capture quiet;
    file_t f;
    f.init("bdry0.fld");
    f.read(d);
    quiet.finish();
  }
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(written);

  if (pe_rank == 0) {
    const std::string want =
        "Marking using integer keys in bdry0.f00000\n"
        "Condition-value pairs:\n"
        "  no_slip (stationary wall)       = 1\n"
        "  velocity_value                  = 2\n"
        "  outflow, normal_outflow (+dong) = 3\n"
        "  symmetry                        = 4\n"
        "  periodic                        = 6\n"
        "  user_velocity                   = 7\n"
        "  user_pressure                   = 8\n"
        "  shear_stress                    = 9\n"
        "  wall_modelling                  = 10\n"
        "  blasius_profile                 = 11\n"
        "  no_slip (moving wall)           = 12\n";
    EXPECT_NE(log.find(want), std::string::npos) << log;
  }

  ASSERT_EQ(d.size(), 1);
  vector_ptr_t got[1];
  d.get_list(got, 1);
  const dofmap_t& dm = fx.s.dofmap;
  const int32_t n = dm.size();
  ASSERT_EQ(got[0].ptr->size(), n);
  const double* v = got[0].ptr->x();
  auto on = [](double a, double b) { return std::abs(a - b) < 1e-12; };
  int32_t corners = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = dm.x[i], y = dm.y[i], z = dm.z[i];
    // Velocity codes in list order win, then the outflow, then the periodic code.
    double want = 0.0;
    if (on(y, 2.0)) want = 4.0;
    else if (on(y, 0.0)) want = 1.0;
    else if (on(x, 0.0)) want = 2.0;
    else if (on(x, 2.0)) want = 3.0;
    else if (on(z, 0.0) || on(z, 1.0)) want = 6.0;
    if (on(x, 2.0) && on(y, 0.0)) ++corners;
    ASSERT_EQ(v[i], want) << "point " << x << " " << y << " " << z;
  }
  EXPECT_TRUE(anywhere(corners > 0));
}
