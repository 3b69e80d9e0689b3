// The base-shape solve of the moving-mesh manager: per body a field 1 on its surface and 0
// on every other boundary, spread into the volume by a stiffness-weighted Laplace problem
// (or imported, or filled by the user's hook). Nothing built here outlives the call.
#include <mpi.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ale/ale_manager.hpp"
#include "ale/ale_stiffness.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "field/field_math.hpp"
#include "io/file.hpp"
#include "io/format/fld_file.hpp"
#include "io/import_field_utils.hpp"
#include "io/set_up_outputs.hpp"
#include "krylov/krylov.hpp"
#include "krylov/krylov_fctry.hpp"
#include "krylov/nonconvergence.hpp"
#include "krylov/precon_fctry.hpp"
#include "math/ax.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

namespace {

// Creates the preconditioner of the solve by name, initialises it by its dynamic type on the
// condition list of the solve and attaches it to the solver.
void ale_precon_factory(std::unique_ptr<pc_t>& pc, ksp_t& ksp, coef_t& coef, dofmap_t& dof,
                        gs_t& gs, bc_list_t& bclst, const std::string& precon_type,
                        json_file& precon_params) {
  precon_factory(pc, precon_type);
  precon_init_by_type(*pc, coef, dof, gs, bclst, precon_params);
  ksp.set_pc(pc.get());
}

// Writes one field through the fld writer. As a base shape: double precision, in the
// pressure slot, where the import reads it back; otherwise with the writer's defaults.
void write_field(field_t& f, const std::string& fname, bool base_shape) {
  file_t out;
  if (base_shape) {
    out.init(fname, std::nullopt, 8);
    if (auto* fld = dynamic_cast<fld_file_t*>(out.file_type())) fld->skip_pressure = false;
  } else {
    out.init(fname);
  }
  out.write(f);
}

}  // namespace

void ale_manager_t::solve_base_mesh_displacement(coef_t& coef, json_file& params,
                                                 const ale_solver_params_t& solver) {
  base_shape_iters.clear();
  if (!moving() || config.nbodies == 0) return;
  const int32_t nb = config.nbodies;

  if (solver.import_base_shape) {
    vork_log.message(" ");
    vork_log.message("Importing ALE base shapes (skipping Laplace solve)...");
    const json_file* bodies = json_find(params, "case.fluid.ale.bodies");
    for (int32_t b = 0; b < nb; ++b) {
      json_file entry;
      json_extract_item_from_array(*bodies, b, entry);
      std::string file;
      json_get_string(entry, "base_shape_import_file", file);
      if (file.size() > 256) file.resize(256);
      const std::string fname(trim_trailing(file));
      field_t* phi_ptr = &phi[b];
      import_fields_from_params(fname, std::nullopt, nullptr, nullptr, nullptr, phi_ptr);
      vork_log.message("   Loaded: " + fname + " for body: " +
                       std::string(trim_trailing(config.bodies[b].name)));
    }
    return;
  }

  vork_log.message(" ");
  vork_log.message("Starting base mesh motion solve ...");
  dofmap_t& dof = const_cast<dofmap_t&>(*coef.dof);
  const int32_t n = dof.size();
  std::unique_ptr<ax_t> ax;
  ax_helm_factory(ax, false);
  std::unique_ptr<ksp_t> ksp;
  krylov_solver_factory(ksp, n, solver.ksp_solver, solver.max_iter, solver.abs_tol, nullptr,
                        solver.monitor);
  ksp->tolerance_key = "case.fluid.ale.solver.absolute_tolerance";
  std::unique_ptr<pc_t> pc;
  json_file precon_params =
      solver.precon_params.is_null() ? json_file::object() : solver.precon_params;
  ale_precon_factory(pc, *ksp, coef, dof, *coef.gs_h, base_bcs, solver.precon_type,
                     precon_params);
  // coef is the fluid's: its h1 and h2 come back as they were.
  const std::vector<double> h1_restore(coef.h1.begin(), coef.h1.end());
  const std::vector<double> h2_restore(coef.h2.begin(), coef.h2.end());
  field_t rhs, corr;
  rhs.init_external_dof(dof);
  corr.init_external_dof(dof);

  held_outputs.clear();
  const auto hold = [&](const field_t& f, const std::string& fname, bool base_shape,
                        const std::string& key) {
    auto copy = std::make_unique<field_t>();
    copy->init_external_dof(dof);
    *copy = f;
    held_outputs.push_back({fname, base_shape, std::move(copy)});
    vork_set_up_outputs.name_file(fname, key, true);
  };
  // A body's base shape file is named by the body's name.
  const auto name_key = [](int32_t b) {
    return "case.fluid.ale.bodies[" + std::to_string(b) + "].name";
  };
  const std::string total_key = "case.fluid.ale.bodies (the sum of their base shapes)";
  const auto name_of = [&](int32_t b) { return std::string(trim_trailing(config.bodies[b].name)); };
  if (ale_hook_set(user_base_shapes, &dummy_user_ale_base_shapes)) {
    vork_log.message("   Using user-defined base shapes (skipping Laplace solve)");
    ale_base_shapes_data_t data{phi.get(), nb};
    const time_state_t t0{};
    user_base_shapes(&data, t0);
    if (nb > 1) {
      phi_total = 0.0;
      for (int32_t b = 0; b < nb; ++b) field_add2(phi_total, phi[b]);
    }
    if (config.output_base_shape) {
      for (int32_t b = 0; b < nb; ++b) {
        hold(phi[b], "phi_" + name_of(b) + ".fld", true, name_key(b));
        vork_log.message("   phi_" + name_of(b) + ".fld saved.");
      }
      if (nb > 1) {
        vork_log.message("  phi_total.fld saved.");
        hold(phi_total, "phi_total.fld", true, total_key);
      }
    }
  } else {
    compute_stiffness_ale(coef, config);
    if (config.output_stiffness) {
      for (int32_t i = 0; i < n; ++i) rhs.x()[i] = coef.h1[i];
      hold(rhs, "stiffness.fld", false, "case.fluid.ale.solver.output_stiffness");
      rhs = 0.0;
    }
    const mesh_t& msh = *coef.msh;
    for (int32_t b = 0; b < nb; ++b) {
      const std::string name = name_of(b);
      MPI_Barrier(vork_comm);
      const double t0 = MPI_Wtime();
      vork_log.message(" Solving laplace for body: " + name);
      zero_dirichlet_t bc_body, bc_other_bodies;
      bc_body.init_from_components(coef);
      bc_other_bodies.init_from_components(coef);
      for (const int32_t z : config.bodies[b].zone_indices)
        bc_body.mark_zone(msh.labeled_zones[z - 1]);
      for (int32_t o = 0; o < nb; ++o)
        if (o != b)
          for (const int32_t z : config.bodies[o].zone_indices)
            bc_other_bodies.mark_zone(msh.labeled_zones[z - 1]);
      bc_body.finalize();
      bc_other_bodies.finalize();
      bc_list_t bcs_full, bcs_without_body;
      bcs_full.init();
      bcs_full.append(bc_fixed);
      bcs_full.append(bc_body);
      bcs_full.append(bc_other_bodies);
      bcs_without_body.init();
      bcs_without_body.append(bc_fixed);
      bcs_without_body.append(bc_other_bodies);

      field_t& shape = phi[b];
      shape = 0.0;
      rhs = 0.0;
      corr = 0.0;
      // Lifting: 1 on the body, then 0 on fixed zones and other bodies, so a point the body
      // shares with such a zone ends at 0.
      for (int32_t m = 1; m <= bc_body.mask_size(); ++m) shape.x()[bc_body.msk[m]] = 1.0;
      bcs_without_body.apply_scalar_array(shape.x(), n);
      ax->compute(rhs.x(), shape.x(), coef, msh, *coef.Xh);
      for (int32_t i = 0; i < n; ++i) rhs.x()[i] = -1.0 * rhs.x()[i];
      bcs_full.apply_scalar_array(rhs.x(), n);
      coef.gs_h->op_vector(rhs.x(), n, GS_OP_ADD);
      corr = 0.0;
      pc->update();
      const ksp_monitor_t res = ksp->solve(*ax, corr, rhs.x(), n, coef, bcs_full, *coef.gs_h);
      base_shape_iters.push_back(res.iter);
      field_add2(shape, corr);
      if (nb > 1) field_add2(phi_total, shape);
      MPI_Barrier(vork_comm);
      const double t1 = MPI_Wtime();
      std::string line =
          "   Laplace solve for '" + name + "' took " + fmt_sci(t1 - t0, 11, 4) + " (s)";
      if (line.size() > 79) line.resize(79);
      vork_log.message(line);
      // The last iterate is kept as the base shape, but a solve that ran out of iterations
      // above its tolerance is said, counted in the run-end summary and, under strict
      // convergence, stops the run.
      nonconvergence_judge("ALE base shape " + name, res,
                           "ALE: Laplace solve for body '" + name + "' stopped after " +
                               std::to_string(res.iter) + " iterations with residual " +
                               fmt_sci(res.res_final, 13, 6) + " above the tolerance" +
                               fmt_sci(solver.abs_tol, 13, 6));
      bcs_full.free();
      bcs_without_body.free();
      bc_body.free();
      bc_other_bodies.free();
      if (config.output_base_shape) {
        hold(shape, "phi_" + name + ".fld", true, name_key(b));
        vork_log.message("      phi_" + name + ".fld saved.");
      }
    }
    if (config.output_base_shape && nb > 1) {
      vork_log.message("   phi_total.fld saved.");
      hold(phi_total, "phi_total.fld", true, total_key);
    }
  }

  rhs.free();
  corr.free();
  if (nb > 1) phi_total.free();
  std::copy(h1_restore.begin(), h1_restore.end(), coef.h1.begin());
  std::copy(h2_restore.begin(), h2_restore.end(), coef.h2.begin());
  ax.reset();
  ksp->free();
  ksp.reset();
  precon_destroy(pc);
  pc.reset();
}

void ale_manager_t::write_set_up_outputs(std::string_view output_directory) {
  for (held_output& h : held_outputs) {
    write_field(*h.values, std::string(output_directory) + h.name, h.base_shape);
    h.values->free();
  }
  held_outputs.clear();
}

}  // namespace vork
