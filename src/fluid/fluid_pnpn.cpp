#include "fluid/fluid_pnpn.hpp"

#include <mpi.h>

#include <array>
#include <string>
#include <typeinfo>

#include "bc/blasius.hpp"
#include "bc/dirichlet.hpp"
#include "bc/dong_outflow.hpp"
#include "bc/field_dirichlet.hpp"
#include "bc/field_dirichlet_vector.hpp"
#include "bc/inflow.hpp"
#include "bc/no_slip.hpp"
#include "bc/shear_stress.hpp"
#include "bc/symmetry.hpp"
#include "comm/comm.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "fluid/fluid_pnpn_bc_fctry.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

namespace {

[[noreturn]] void not_built() { vork_error("The Pn/Pn fluid scheme is not available in this build"); }

// A set-up error that writes its own line (not the framed vork_error form).
[[noreturn]] void stop_with_line(const std::string& line) { fatal(line, line + "\n"); }

// The first labeled zone (from 1) that `pick` selects on some rank, 0 when none. One
// reduction that every rank reaches: a zone only some ranks hold stops every rank.
template <class Pick>
int32_t first_zone_on_any_rank(Pick pick) {
  int32_t first = NUM_LABELED_ZONES + 1;
  for (int32_t z = 1; z <= NUM_LABELED_ZONES; ++z) {
    if (pick(z)) {
      first = z;
      break;
    }
  }
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT32_T, MPI_MIN, vork_comm);
  return first > NUM_LABELED_ZONES ? 0 : first;
}

// Boundary codes of the code field, by exact type; 0 for a condition without a code.
int32_t velocity_code(const bc_t& bc) {
  const std::type_info& t = typeid(bc);
  if (t == typeid(no_slip_t)) return static_cast<const no_slip_t&>(bc).moving ? 12 : 1;
  if (t == typeid(inflow_t)) return 2;
  if (t == typeid(symmetry_t)) return 4;
  if (t == typeid(field_dirichlet_vector_t)) return 7;
  if (t == typeid(shear_stress_t)) return 9;
  if (t == typeid(blasius_t)) return 11;
  return 0;  // 10, the wall-model condition, is not in this build
}

int32_t pressure_code(const bc_t& bc) {
  const std::type_info& t = typeid(bc);
  if (t == typeid(zero_dirichlet_t) || t == typeid(dong_outflow_t)) return 3;
  if (t == typeid(field_dirichlet_t)) return 8;
  return 0;
}

constexpr std::array<const char*, 11> boundary_code_legend = {
    "  no_slip (stationary wall)       = 1",  "  velocity_value                  = 2",
    "  outflow, normal_outflow (+dong) = 3",  "  symmetry                        = 4",
    "  periodic                        = 6",  "  user_velocity                   = 7",
    "  user_pressure                   = 8",  "  shear_stress                    = 9",
    "  wall_modelling                  = 10", "  blasius_profile                 = 11",
    "  no_slip (moving wall)           = 12"};

}  // namespace

void fluid_pnpn_t::init(mesh_t&, int32_t, json_file&, user_t&, chkp_t&) { not_built(); }
void fluid_pnpn_t::restart(chkp_t&) { not_built(); }
void fluid_pnpn_t::step(time_state_t&, time_step_controller_t&) { not_built(); }

void fluid_pnpn_t::sort_velocity_bc(std::unique_ptr<bc_t> owned) {
  const bc_t& ref = *owned;
  const std::type_info& t = typeid(ref);
  if (t == typeid(non_normal_t)) {
    auto& nn = static_cast<non_normal_t&>(*owned);
    vel_res_bcs.append(nn);
    du_mask.mark_facets(nn.bc_x.marked_facet);
    dv_mask.mark_facets(nn.bc_y.marked_facet);
    dw_mask.mark_facets(nn.bc_z.marked_facet);
    correction_only_bcs_.push_back(std::move(owned));
    return;
  }
  bc_t& bc = add_velocity_bc(std::move(owned));
  if (t == typeid(symmetry_t)) {
    auto& s = static_cast<symmetry_t&>(bc);
    vel_res_bcs.append(s);
    du_mask.mark_facets(s.bc_x.marked_facet);
    dv_mask.mark_facets(s.bc_y.marked_facet);
    dw_mask.mark_facets(s.bc_z.marked_facet);
    symmetry_normals.mark_facets(s.marked_facet);
  } else if (t == typeid(shear_stress_t)) {
    auto& ss = static_cast<shear_stress_t&>(bc);
    vel_res_bcs.append(ss.symmetry);
    du_bcs.append(ss.symmetry.bc_x);
    dv_bcs.append(ss.symmetry.bc_y);
    dw_bcs.append(ss.symmetry.bc_z);
  } else if (bc.strong) {
    for (zero_dirichlet_t* m : {&vel_res_mask, &du_mask, &dv_mask, &dw_mask})
      m->mark_facets(bc.marked_facet);
    vel_dirichlet_normals.mark_facets(bc.marked_facet);
  }
}

void fluid_pnpn_t::setup_bcs(user_t& user, json_file& params) {
  ale.has_moving_boundary = false;
  bool ale_enabled = false;
  json_get_or_default_logical(params, "case.fluid.ale.enabled", ale_enabled, false);

  for (bc_list_t* l : {&vel_res_bcs, &du_bcs, &dv_bcs, &dw_bcs, &dp_bcs}) l->init();
  for (zero_dirichlet_t* m : {&vel_res_mask, &du_mask, &dv_mask, &dw_mask, &dp_mask})
    m->init_from_components(coef);
  vel_dirichlet_normals.init_from_components(coef);
  symmetry_normals.init_from_components(coef);

  const mesh_t& msh = *mesh;
  auto has_facets_here = [&msh](int32_t z) { return msh.labeled_zones[z - 1].size > 0; };
  const json_file* array = json_find(params, "case.fluid.boundary_conditions");
  if (array == nullptr) {
    if (first_zone_on_any_rank(has_facets_here) != 0)
      vork_error("No boundary_conditions entry in the case file!");
    velocity_bcs.init();
    pressure_bcs.init();
  } else {
    if (!array->is_array())
      vork_error("Parameter case.fluid.boundary_conditions is not an array");
    const auto n = static_cast<int32_t>(array->size());
    velocity_bcs.init(n);
    std::array<int32_t, NUM_LABELED_ZONES> marked_zones{};
    for (int32_t i = 0; i < n; ++i) {
      json_file entry;
      json_extract_item_from_array(*array, i, entry);
      std::vector<int32_t> zones;
      json_get_or_lookup_integer_array(entry, "zone_indices", zones);
      fluid_pnpn_check_zone_indices(zones, i + 1);
      std::string type;
      json_get_string(entry, "type", type);
      if (trim_trailing(type) == "no_slip") {
        bool moving = false;
        json_get_or_default_logical(entry, "moving", moving, false);
        if (moving) ale.has_moving_boundary = true;
      }
      for (const int32_t z : zones) {
        int32_t size = msh.labeled_zones[z - 1].size;
        MPI_Allreduce(MPI_IN_PLACE, &size, 1, MPI_INT32_T, MPI_MAX, vork_comm);
        if (size == 0)
          stop_with_line("*** ERROR ***: Zone index " + std::to_string(z) +
                         " is invalid as this zone has 0 size, meaning it is not in the mesh. "
                         "Check fluid boundary condition " +
                         std::to_string(i + 1) + ".");
        if (marked_zones[z - 1] != 0)
          stop_with_line("*** ERROR ***: Zone with index " + std::to_string(z) +
                         " has already been assigned a boundary condition. Please check your "
                         "boundary_conditions entry for the fluid and make sure that each zone "
                         "index appears only in a single boundary condition.");
        marked_zones[z - 1] = 1;
      }
      std::unique_ptr<bc_t> bc;
      velocity_bc_factory(bc, *this, entry, coef, user);
      if (bc) sort_velocity_bc(std::move(bc));
    }
    if (ale.active && !ale.has_moving_boundary)
      vork_error(
          "Case file error: ALE is active, but no moving wall was found. Use type = 'no_slip' "
          "with 'moving': true in case file.");
    const int32_t unassigned = first_zone_on_any_rank(
        [&](int32_t z) { return marked_zones[z - 1] == 0 && has_facets_here(z); });
    if (unassigned != 0)
      stop_with_line("*** ERROR ***: No fluid boundary condition assigned to zone " +
                     std::to_string(unassigned));
    pressure_bcs.init(n);
    for (int32_t i = 0; i < n; ++i) {
      json_file entry;
      json_extract_item_from_array(*array, i, entry);
      std::unique_ptr<bc_t> bc;
      pressure_bc_factory(bc, *this, entry, coef, user);
      if (!bc) continue;
      bc_t& added = add_pressure_bc(std::move(bc));
      if (added.strong) dp_mask.mark_facets(added.marked_facet);
    }
  }

  vel_dirichlet_normals.finalize();
  symmetry_normals.finalize();
  for (zero_dirichlet_t* m : {&vel_res_mask, &du_mask, &dv_mask, &dw_mask, &dp_mask})
    m->finalize();
  vel_res_bcs.append(vel_res_mask);
  du_bcs.append(du_mask);
  dv_bcs.append(dv_mask);
  dw_bcs.append(dw_mask);
  dp_bcs.append(dp_mask);

  int32_t any = dp_bcs.is_empty() ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &any, 1, MPI_INT32_T, MPI_LOR, vork_comm);
  pressure_dirichlet = any != 0;
}

void fluid_pnpn_t::write_boundary_codes() {
  vork_log.message("Marking using integer keys in bdry0.f00000");
  vork_log.message("Condition-value pairs: ");
  for (const char* line : boundary_code_legend) vork_log.message(line);

  int32_t slot = -1;
  field_t& bdry = vork_scratch_registry.request_field(slot, true);
  const int32_t n = dofmap.size();
  // One constant condition per code on the source's facets; later codes overwrite earlier
  // ones where zones meet.
  auto paint = [&](int32_t code, auto&& mark) {
    dirichlet_t d;
    d.init_from_components(coef, static_cast<double>(code));
    mark(d);
    d.finalize();
    d.apply_scalar(bdry.x(), n);
    d.free();
  };
  paint(6, [&](dirichlet_t& d) { d.mark_zone(mesh->periodic); });
  for (int32_t i = 0; i < pressure_bcs.size(); ++i) {
    const bc_t& bc = pressure_bcs.get(i);
    if (const int32_t code = pressure_code(bc); code != 0)
      paint(code, [&](dirichlet_t& d) { d.mark_facets(bc.marked_facet); });
  }
  for (int32_t i = 0; i < velocity_bcs.size(); ++i) {
    const bc_t& bc = velocity_bcs.get(i);
    if (const int32_t code = velocity_code(bc); code != 0)
      paint(code, [&](dirichlet_t& d) { d.mark_facets(bc.marked_facet); });
  }

  file_t out;
  out.init("bdry.fld");
  out.write(bdry);
  out.free();
  vork_scratch_registry.relinquish_field_single(slot);
}

void fluid_pnpn_t::free() {
  scheme_free();
  for (zero_dirichlet_t* m : {&vel_res_mask, &du_mask, &dv_mask, &dw_mask, &dp_mask}) m->free();
  vel_dirichlet_normals.free();
  symmetry_normals.free();
  for (bc_list_t* l : {&vel_res_bcs, &du_bcs, &dv_bcs, &dw_bcs, &dp_bcs}) l->free();
  for (auto& bc : correction_only_bcs_) bc->free();
  correction_only_bcs_.clear();
  ale.free();
  pressure_dirichlet = false;
}

}  // namespace vork
