#include "scalar/scalar_pnpn.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/checkpoint.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "fluid/advection_fctry.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "registries/scratch_registry.hpp"
#include "scalar/scalar_pnpn_bc_fctry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "time_schemes/time_scheme_controller.hpp"

namespace vork {

namespace {

// The boundary-condition set-up errors: the line as is on standard error, then the fatal
// handler, on every rank (each test below is decided on globally reduced counts).
[[noreturn]] void stop_with_line(const std::string& line) { fatal(line, line + "\n"); }

// Boundary facets in no zone get no condition: they would act as a free surface unseen.
void stop_on_unzoned_facets(const mesh_t& msh, std::string_view list_key) {
  if (const std::string t = unzoned_facets_text(msh); !t.empty())
    stop_with_line("*** ERROR ***: No scalar boundary condition assigned to " + t +
                   unread_codes_text(msh, list_key));
}

void init_field(field_t& f, dofmap_t& dof, const std::string& name) {
  f.init_external_dof(dof, name);
}

}  // namespace

void scalar_pnpn_t::init(mesh_t& msh, coef_t& c, gs_t& g, json_file& json,
                         json_file& numerics_params, user_t& user, chkp_t& checkpoint,
                         field_series_t& ulag, field_series_t& vlag, field_series_t& wlag,
                         time_scheme_controller_t& time_scheme, field_t& density) {
  free();
  scheme_init(msh, c, g, json, "Modular (Pn/Pn)", user, density);

  ax_helm_factory(ax, false);
  scalar_residual_factory(residual);
  rhs_maker_ext_fctry(make_ext);
  rhs_maker_bdf_fctry(make_bdf);
  rhs_maker_oifs_fctry(make_oifs);

  const std::string base(trim_trailing(name));
  init_field(s_res, *dofmap, "s_res");
  init_field(abx1, *dofmap, base + "_abx1");
  init_field(abx2, *dofmap, base + "_abx2");
  init_field(advs, *dofmap, "advs");
  init_field(ds, *dofmap, "ds");
  region_ = base;
  residual_region_ = base + "_residual";
  solve_region_ = base + "_solve";

  setup_bcs(user);

  strong_zero_bc.init_from_components(*coef);
  for (int32_t i = 0; i < bcs.size(); ++i) {
    const bc_t& bc = bcs.get(i);
    if (bc.strong) strong_zero_bc.mark_facets(bc.marked_facet);
  }
  strong_zero_bc.finalize();
  correction_bcs.init();
  correction_bcs.append(strong_zero_bc);
  // After the conditions: the multigrid levels copy these facets at set-up.
  init_preconditioner(correction_bcs);

  projection_check_memory(json_key_path(json, "solver.projection_space_size"),
                          projection_space_size, dofmap->size(), 1);
  projection.init(dofmap->size(), projection_space_size, projection_hold_steps);

  json_get_or_default_logical(numerics_params, "oifs", oifs, false);
  chkp = &checkpoint;
  json_get_or_default_logical(json, "advection", advection_on, true);
  if (checkpoint.dtlag == nullptr || checkpoint.tlag == nullptr)
    vork_error("The checkpoint record must point at the time state before the scalar is set up");
  using lags_t = std::array<double, time_state_t::n_lags>;
  advection_factory(advection, numerics_params, *coef, ulag, vlag, wlag,
                    *reinterpret_cast<const lags_t*>(checkpoint.dtlag),
                    *reinterpret_cast<const lags_t*>(checkpoint.tlag), time_scheme,
                    !advection_on, &slag);
}

void scalar_pnpn_t::setup_bcs(user_t& user) {
  // Every decision below rests on zone sizes agreed over the ranks.
  const mesh_t& msh = *mesh;
  auto has_facets_here = [&msh](int32_t z) { return msh.labeled_zones[z - 1].size > 0; };
  const json_file* array = json_find(*params, "boundary_conditions");
  if (array == nullptr) {
    if (first_labeled_zone_on_any_rank(has_facets_here) != 0) {
      stop_with_line("*** ERROR ***: No boundary_conditions entry in the case file for scalar " +
                     std::string(trim_trailing(s->name())));
    }
    stop_on_unzoned_facets(msh, json_key_path(*params, "boundary_conditions"));
    bcs.init();
    return;
  }
  if (!array->is_array()) vork_error("Parameter boundary_conditions is not an array");
  json_check_object_entries(*params, "boundary_conditions",
                            "a boundary condition, with its type and zone_indices");
  const auto m = static_cast<int32_t>(array->size());
  bcs.init(std::max(m, 1));
  std::array<int32_t, NUM_LABELED_ZONES> marked{};  // the condition of each zone, from 1
  for (int32_t i = 0; i < m; ++i) {
    json_file entry;
    json_extract_item_from_array(*array, i, entry);
    const json_entry_context_t where(entry);
    std::vector<int32_t> zones;
    json_get_integer_array(entry, "zone_indices", zones);
    const std::string condition = std::to_string(i);
    // A condition on no zone would do nothing, and its name is made from its first zone.
    if (zones.empty())
      stop_with_line("*** ERROR ***: The zone_indices of scalar boundary condition " +
                     condition + " are empty. Check scalar boundary condition " + condition +
                     ".");
    for (const int32_t k : zones) {
      if (k < 1 || k > NUM_LABELED_ZONES)
        stop_with_line("*** ERROR ***: Zone index " + std::to_string(k) +
                       " is outside the labeled zones 1 to " +
                       std::to_string(NUM_LABELED_ZONES) + ". Check scalar boundary condition " +
                       condition + ".");
      if (labeled_zone_global_size(msh, k) == 0)
        stop_with_line("*** ERROR ***: Zone index " + std::to_string(k) +
                       " is invalid as this zone has 0 size, meaning it does not exist in the "
                       "mesh" +
                           periodic_zone_note(msh, k) + ". Check scalar boundary condition " +
                       condition + ".");
      if (marked[k - 1] != 0) {
        stop_with_line("*** ERROR ***: Zone with index " + std::to_string(k) +
                       " has already been assigned a boundary condition. Please check your "
                       "boundary_conditions entry for the scalar and make sure that each zone "
                       "index appears only in a single boundary condition." +
                       json_zone_again_text(*array, entry, i, marked[k - 1] - 1, k));
      }
      marked[k - 1] = i + 1;
    }
    std::unique_ptr<bc_t> bc;
    scalar_pnpn_bc_factory(bc, *this, entry, *coef, user);
    add_bc(std::move(bc));
  }
  const std::vector<int32_t> unassigned = labeled_zones_on_any_rank(
      [&](int32_t z) { return !marked[z - 1] && has_facets_here(z); });
  if (!unassigned.empty())
    stop_with_line("*** ERROR ***: No scalar boundary condition assigned to zone " +
                   unassigned_zones_text(unassigned,
                                         json_key_path(*params, "boundary_conditions")));
  stop_on_unzoned_facets(msh, json_key_path(*params, "boundary_conditions"));
}

void scalar_pnpn_t::apply_strong_bcs(const time_state_t& time) {
  const int32_t n = s->size();
  bcs.apply_scalar_array(s->x(), n, &time, true);
  gs->op_fld(*s, GS_OP_MIN, glb_cmd_event);
  device_event_sync(glb_cmd_event);
  bcs.apply_scalar_array(s->x(), n, &time, true);
  gs->op_fld(*s, GS_OP_MAX, glb_cmd_event);
  device_event_sync(glb_cmd_event);
  for (int32_t i = 0; i < bcs.size(); ++i) bcs.get(i).updated = false;
}

void scalar_pnpn_t::step(time_state_t& time, time_scheme_controller_t& time_scheme,
                         time_step_controller_t& dt_controller, ksp_monitor_t& ksp_result) {
  if (freeze) return;
  const int32_t n = dofmap->size();
  const double rho1 = n > 0 ? rho->x()[0] : 1.0;
  const double dt = time.dt;
  profiler_start_region(region_, 2);

  // Five global sums every step on every rank, printed only at the debug level.
  const double s2 = glsc2(s->x(), s->x(), n);
  const double lag1 = glsc2(slag.lf(0).x(), slag.lf(0).x(), n);
  const double lag2 = glsc2(slag.lf(1).x(), slag.lf(1).x(), n);
  const double ab1 = glsc2(abx1.x(), abx1.x(), n);
  const double ab2 = glsc2(abx2.x(), abx2.x(), n);
  if (vork_log.level() >= LOG_LEVEL_DEBUG) {
    vork_log.message("Scalar debug l2norm s" + fmt_exp(s2, 15, 7) + " slag1" +
                         fmt_exp(lag1, 15, 7) + " slag2" + fmt_exp(lag2, 15, 7),
                     LOG_LEVEL_DEBUG);
    vork_log.message("Scalar debug2 l2norm abx1" + fmt_exp(ab1, 15, 7) + " abx2" +
                         fmt_exp(ab2, 15, 7),
                     LOG_LEVEL_DEBUG);
  }

  source_term.compute(time_of_last_level(time));
  bcs.apply_scalar_array(rhs->x(), n, &time, false);

  // The advection term stands for the level the step starts from, as its velocity does.
  const field_t& ux = velocity[0] != nullptr ? *velocity[0] : *u;
  const field_t& uy = velocity[1] != nullptr ? *velocity[1] : *v;
  const field_t& uz = velocity[2] != nullptr ? *velocity[2] : *w;
  const double* ext = time_scheme.extrapolation_coeffs.x();
  // The equation is rho cp (ds/dt + u.grad s) = div(lambda grad s) + q: the time derivative's
  // lag terms and the advection carry rho cp, as the mass term of the residual does; the
  // sources and boundary fluxes in rhs carry the density alone. The extrapolation weights all
  // of rhs by rho, so the advection enters it times cp. With cp 1 every product is exact.
  const double cp0 = n > 0 ? cp->x()[0] : 1.0;
  const double rho1_cp = rho1 * cp0;
  if (oifs) {
    advection->compute_scalar(ux, uy, uz, *s, advs, *space, *coef, n, dt);
    make_ext->compute_scalar(abx1, abx2, rhs->x(), rho1, ext, n);
    make_oifs->compute_scalar(advs.x(), rhs->x(), rho1_cp, dt, n);
  } else {
    if (cp0 == 1.0) {
      advection->compute_scalar(ux, uy, uz, *s, *rhs, *space, *coef, n);
    } else {
      int32_t index = 0;
      field_t& adv = vork_scratch_registry.request_field(index, true);
      advection->compute_scalar(ux, uy, uz, *s, adv, *space, *coef, n);
      add2s2(rhs->x(), adv.x(), cp0, n);
      vork_scratch_registry.relinquish_field_single(index);
    }
    make_ext->compute_scalar(abx1, abx2, rhs->x(), rho1, ext, n);
    make_bdf->compute_scalar(slag, rhs->x(), *s, coef->B.data(), rho1_cp, dt,
                             time_scheme.bdf_coeffs.x(), time_scheme.bdf_order, n);
  }

  slag.update();
  apply_strong_bcs(time);
  update_material_properties(time);

  profiler_start_region(residual_region_, 20);
  const double rhocp = rho1 * (n > 0 ? cp->x()[0] : 1.0);
  residual->compute(*ax, *s, s_res, *rhs, *coef, *mesh, *space, *lambda_tot, rhocp,
                    time_scheme.bdf(0), dt, n);
  gs->op_fld(s_res, GS_OP_ADD, glb_cmd_event);
  device_event_sync(glb_cmd_event);
  correction_bcs.apply_scalar_array(s_res.x(), n);
  profiler_end_region(residual_region_, 20);

  projection.pre_solving(s_res.x(), time.tstep, *coef, n, dt_controller);
  pc->update();

  profiler_start_region(solve_region_, 21);
  ksp_result = ksp->solve(*ax, ds, s_res.x(), n, *coef, correction_bcs, *gs);
  ksp_result.set_name(trim_trailing(name));
  profiler_end_region(solve_region_, 21);

  projection.post_solving(ds.x(), *ax, *coef, correction_bcs, *gs, n, time.tstep, dt_controller);
  add2(s->x(), ds.x(), n);
  profiler_end_region(region_, 2);
}

void scalar_pnpn_t::restart(chkp_t& chkp) {
  // Values interpolated point by point may differ between the copies of a shared point:
  // weighting by the inverse multiplicity and summing leaves their average in every copy. A
  // checkpoint of this mesh and order holds the run's values, which stay as they are (the
  // averaging changed them by round-off, and the restart no longer repeated the run).
  if (!chkp.previous_mesh_loaded() && chkp.previous_space.lx == space->lx) return;
  const int32_t n = s->size();
  for (field_t* f : {s, &slag.lf(0), &slag.lf(1)}) {
    col2(f->x(), coef->mult.data(), n);
    gs->op_fld(*f, GS_OP_ADD, glb_cmd_event);
    device_event_sync(glb_cmd_event);
  }
}

void scalar_pnpn_t::free() {
  scheme_free();
  strong_zero_bc.free();
  correction_bcs.free();
  projection.free();
  for (field_t* f : {&s_res, &ds, &abx1, &abx2, &advs}) f->free();
  if (advection) {
    advection->free();
    advection.reset();
  }
  ax.reset();
  residual.reset();
  make_ext.reset();
  make_bdf.reset();
  make_oifs.reset();
}

}  // namespace vork
