/*
 * Advances a compressible flow with explicit Runge-Kutta stages and strongly imposed boundary
 * conditions. init builds on the discretisation that scheme_init prepares, so scheme_init comes
 * first, and h is filled before the regularization is attached to it. A step begins with the
 * artificial viscosity, computed while the entropy and wave speed still hold what the previous
 * step or validate left. After the stages, density, velocity and pressure are corrected in turn,
 * and each correction feeds the next rebuild.
 */
#include "fluid/fluid_scheme_compressible_ns.hpp"

#include <cmath>
#include <string>

#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "fluid/bcknd/cpu/compressible_ops_cpu.hpp"
#include "fluid/compressible_ns_bc_fctry.hpp"
#include "fluid/compressible_res_fctry.hpp"
#include "fluid/entropy_viscosity.hpp"
#include "fluid/fluid_pnpn_bc_fctry.hpp"
#include "fluid/regularization_fctry.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

// Neighbour indices are clamped to the element, so the difference is central inside and one-sided
// at an end. With four points at 0, 0.2764, 0.7236 and 1, the first gets 0.2764 / 1 and the second
// 0.7236 / 2 = 0.3618. Each direction needs at least two points, or the index distance is 0.
void compute_h_cpu(double* h, const double* x, const double* y, const double* z, int32_t lx,
                   int32_t ly, int32_t lz, int32_t nelv) {
  // i runs fastest and the element slowest: with 8 points a side, (1, 2, 3) in element 1 is 1 + 8
  // (2 + 8 (3 + 8)) = 721.
  auto at = [&](int32_t i, int32_t j, int32_t k, int32_t e) {
    return i + lx * (j + ly * (k + lz * e));
  };
  auto dist = [&](int32_t a, int32_t b, int32_t steps) {
    const double dx = x[a] - x[b], dy = y[a] - y[b], dz = z[a] - z[b];
    return std::sqrt(dx * dx + dy * dy + dz * dz) / steps;
  };
  for (int32_t e = 0; e < nelv; ++e) {
    for (int32_t k = 0; k < lz; ++k) {
      for (int32_t j = 0; j < ly; ++j) {
        for (int32_t i = 0; i < lx; ++i) {
          const int32_t ip = std::min(i + 1, lx - 1), im = std::max(i - 1, 0);
          const int32_t jp = std::min(j + 1, ly - 1), jm = std::max(j - 1, 0);
          const int32_t kp = std::min(k + 1, lz - 1), km = std::max(k - 1, 0);
          const double dr = dist(at(ip, j, k, e), at(im, j, k, e), ip - im);
          const double ds = dist(at(i, jp, k, e), at(i, jm, k, e), jp - jm);
          const double dt = dist(at(i, j, kp, e), at(i, j, km, e), kp - km);
          // Geometric mean of the three spacings: 0.1, 0.2 and 0.4 give 0.008^(1/3) = 0.2.
          h[at(i, j, k, e)] = std::pow(dr * ds * dt, 0.3333333333333333);
        }
      }
    }
  }
}

void fluid_scheme_compressible_ns_t::init(mesh_t& msh, int32_t lx, json_file& prm, user_t& user,
                                          chkp_t&) {
  free();
  scheme_init(msh, lx, prm, "compressible", user);
  compressible_rhs_factory(compressible_rhs, gamma);
  drho.init_external_dof(dofmap, "drho");
  dm_x.init_external_dof(dofmap, "dm_x");
  dm_y.init_external_dof(dofmap, "dm_y");
  dm_z.init_external_dof(dofmap, "dm_z");
  dE.init_external_dof(dofmap, "dE");
  h.init_external_dof(dofmap, "h");
  ax_helm_factory(ax_helm, false);
  ax_helm_factory(ax_helm_full, true);
  compute_h();
  setup_regularization(prm);
  int32_t order = 0;
  json_get_or_default_integer(prm, "case.numerics.time_order", order, 4);
  if (order < 1 || order > 4)
    vork_error("The time order must be 1 to 4. " +
               json_bad_value_text(prm, "case.numerics.time_order", order,
                                   "1 to 4 for the compressible scheme"));
  rk_scheme.init(order);
  vork_log.section("Fluid boundary conditions");
  setup_bcs(user, prm);
  vork_log.end_section();
}

void fluid_scheme_compressible_ns_t::restart(chkp_t&) {}

void fluid_scheme_compressible_ns_t::free() {
  scheme_free();
  ax_helm.reset();
  ax_helm_full.reset();
  compressible_rhs.reset();
  for (field_t* f : {&drho, &dm_x, &dm_y, &dm_z, &dE, &h}) f->free();
  if (regularization) {
    regularization->free();
    regularization.reset();
  }
  for (auto& bc : density_bc_objects_) bc->free();
  density_bc_objects_.clear();
  bcs_density.free();
}

// The list refers to the object while the vector owns it; growth of the vector moves the pointer,
// not the object, so the reference stays valid. bc must not be null, since it is dereferenced at
// once.
bc_t& fluid_scheme_compressible_ns_t::add_density_bc(std::unique_ptr<bc_t> bc) {
  density_bc_objects_.push_back(std::move(bc));
  bcs_density.append(*density_bc_objects_.back());
  return *density_bc_objects_.back();
}

void fluid_scheme_compressible_ns_t::compute_h() {
  const int32_t n = dofmap.size();
  compute_h_cpu(h.x(), dofmap.x.data(), dofmap.y.data(), dofmap.z.data(), space.lx, space.ly,
                space.lz, mesh->nelv);
  // Neighbouring elements can compute different values for a point they share. Summing the copies
  // and multiplying by the inverse multiplicity averages them: 0.1 and 0.3 on a face give 0.4 *
  // 1/2 = 0.2 on both sides.
  gs.op_vector(h.x(), n, GS_OP_ADD);
  col2(h.x(), coef.mult.data(), n);
}

void fluid_scheme_compressible_ns_t::setup_regularization(json_file& prm) {
  json_get_or_default_double(prm, "case.numerics.c_avisc_low", c_avisc_low, 0.5);
  double c_avisc_entropy = 0.0;
  json_get_or_default_double(prm, "case.numerics.c_avisc_entropy", c_avisc_entropy, 1.0);
  compressible_check_constant("case.numerics.c_avisc_low", c_avisc_low);
  compressible_check_constant("case.numerics.c_avisc_entropy", c_avisc_entropy);
  json_file doc = json_file::object();
  doc["c_avisc_entropy"] = c_avisc_entropy;
  doc["c_avisc_low"] = c_avisc_low;
  regularization_factory(regularization, "entropy_viscosity", doc, coef, dofmap, *artificial_visc);
  if (auto* ev = dynamic_cast<entropy_viscosity_t*>(regularization.get()))
    entropy_viscosity_set_fields(*ev, *S, *u, *v, *w, h, *max_wave_speed, *mesh, space, gs);
}

void fluid_scheme_compressible_ns_t::setup_bcs(user_t& user, json_file& prm) {
  const mesh_t& msh = *mesh;
  const json_file* array = json_find(prm, "case.fluid.boundary_conditions");
  if (array == nullptr) {
    // Decided over all ranks: a rank without boundary facets must stop as well, not wait.
    if (first_labeled_zone_on_any_rank(
            [&msh](int32_t z) { return msh.labeled_zones[z - 1].size > 0; }) != 0)
      vork_error("No boundary_conditions entry in the case file!");
    // The lists are still initialised, though empty, because step applies them and walks over them
    // without a test.
    pressure_bcs.init();
    velocity_bcs.init();
    bcs_density.init();
    return;
  }
  if (!array->is_array()) vork_error("Parameter case.fluid.boundary_conditions is not an array");
  json_check_object_entries(prm, "case.fluid.boundary_conditions",
                            "a boundary condition, with its type and zone_indices");
  const auto m = static_cast<int32_t>(array->size());
  using factory_t = void (*)(std::unique_ptr<bc_t>&, fluid_scheme_compressible_ns_t&, json_file&,
                             coef_t&, user_t&);
  using add_t = bc_t& (fluid_scheme_compressible_ns_t::*)(std::unique_ptr<bc_t>);
  // Each row ties a list to the factory that makes its conditions and the member that takes
  // ownership, so one loop serves the three variables.
  const struct {
    bc_list_t* list;
    factory_t make;
    add_t add;
  } passes[] = {
      {&velocity_bcs, velocity_bc_factory, &fluid_scheme_compressible_ns_t::add_velocity_bc},
      {&pressure_bcs, pressure_bc_factory, &fluid_scheme_compressible_ns_t::add_pressure_bc},
      {&bcs_density, density_bc_factory, &fluid_scheme_compressible_ns_t::add_density_bc}};
  // Every entry goes to the velocity factory first, then all to the pressure factory, then
  // all to the density factory; the zones are tested in the velocity pass.
  for (const auto& ps : passes) {
    ps.list->init(m);
    for (int32_t i = 0; i < m; ++i) {
      json_file entry;
      json_extract_item_from_array(*array, i, entry);
      const json_entry_context_t where(entry);
      if (ps.list == &velocity_bcs) {
        std::vector<int32_t> zones;
        json_get_integer_array(entry, "zone_indices", zones);
        // Checked before the reductions: every rank reads the same entry and stops alike.
        fluid_pnpn_check_zone_indices(zones, i);
        // A zone may have a condition of each variable, in entries of their own; an entry
        // gives it once.
        json_check_zones_once(entry, "zone_indices", zones);
        // A zone without facets on every rank is not one of the mesh's: one reduction.
        if (const auto z = first_unlabeled_zone(zones, &msh))
          vork_error("Error: Zone " + std::to_string(*z) + " has zero size: " +
                     unlabeled_zone_text(*z));
      }
      std::unique_ptr<bc_t> bc;
      ps.make(bc, *this, entry, coef, user);
      // A null bc means the factory made nothing of this entry for this variable, so the entry is
      // passed over.
      if (bc) (this->*ps.add)(std::move(bc));
    }
  }
}

void fluid_scheme_compressible_ns_t::step(time_state_t& time, time_step_controller_t&) {
  const int32_t n = dofmap.size();
  int32_t idx = 0;
  double* K = vork_scratch_registry.request_field(idx, false).x();
  profiler_start_region("Fluid compressible", 1);

  regularization->compute(time, time.tstep, time.dt);
  update_material_properties(time);
  compressible_rhs->advance_primitive_variables(
      *rho, *m_x, *m_y, *m_z, *E, *p, *u, *v, *w, *ax_helm, *ax_helm_full, coef, gs, h,
      *artificial_visc, *mu, *kappa, velocity_bcs, time, rk_scheme, time.dt);

  // The density comes first because the velocity is then recomputed from momentum and density:
  // with m = 2 and an imposed rho = 2, u becomes 1 whatever the stages left in rho.
  bcs_density.apply_scalar_field(*rho, &time);
  compressible_ops_cpu_update_uvw(u->x(), v->x(), w->x(), m_x->x(), m_y->x(), m_z->x(), rho->x(),
                                  n);
  velocity_bcs.apply_vector_array(u->x(), v->x(), w->x(), n, &time, true);
  // Momentum follows the imposed velocity. This call also rebuilds p, so the pressure conditions
  // have to come after it or they would be overwritten; K is kept for the energy update.
  compressible_ops_cpu_update_mxyz_p_ruvw(m_x->x(), m_y->x(), m_z->x(), p->x(), K, u->x(), v->x(),
                                          w->x(), E->x(), rho->x(), gamma, n);
  pressure_bcs.apply_scalar_field(*p, &time);
  // E is set last, from the final p and K, so that it agrees with the imposed pressure.
  compressible_ops_cpu_update_e(E->x(), p->x(), K, gamma, n);
  const double *pp = p->x(), *r = rho->x();
  double* t = temperature->x();
  for (int32_t i = 0; i < n; ++i) t[i] = pp[i] / ((gamma - 1.0) * r[i]);

  // The lag has to be updated before compute_entropy overwrites S, or the entropy of the previous
  // step would be lost.
  if (auto* ev = dynamic_cast<entropy_viscosity_t*>(regularization.get())) ev->update_lag();
  compute_entropy();
  compute_max_wave_speed();

  for (bc_list_t* l : {&velocity_bcs, &pressure_bcs, &bcs_density})
    for (int32_t i = 0; i < l->size(); ++i) l->get(i).updated = false;

  profiler_end_region("Fluid compressible", 1);
  // K points into this scratch field and must not be used past here. It is handed back before
  // check_state, which may stop the run.
  vork_scratch_registry.relinquish_field_single(idx);
  check_state(time);
}

}  // namespace vork
