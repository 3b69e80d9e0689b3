#include "krylov/krylov_fctry.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "krylov/bcknd/cpu/bicgstab.hpp"
#include "krylov/bcknd/cpu/cacg.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/bcknd/cpu/cg_cpld.hpp"
#include "krylov/bcknd/cpu/cheby.hpp"
#include "krylov/bcknd/cpu/gmres.hpp"
#include "krylov/bcknd/cpu/pipecg.hpp"

namespace vork {

void krylov_solver_factory(std::unique_ptr<ksp_t>& object, int32_t n, std::string_view type_name,
                           int32_t max_iter, std::optional<double> abstol, pc_t* M,
                           std::optional<bool> monitor) {
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (name == "bicgstab") {
    object = std::make_unique<bicgstab_t>();
  } else if (name == "cacg") {
    object = std::make_unique<cacg_t>();
  } else if (name == "cg") {
    object = std::make_unique<cg_t>();
  } else if (name == "coupled_cg") {
    object = std::make_unique<cg_cpld_t>();
  } else if (name == "fused_cg") {
    vork_error("FusedCG only supported for CUDA/HIP");
  } else if (name == "fused_coupled_cg") {
    vork_error("Coupled FusedCG only supported for CUDA/HIP");
  } else if (name == "gmres") {
    object = std::make_unique<gmres_t>();
  } else if (name == "pipecg") {
    object = std::make_unique<pipecg_t>();
  } else if (name == "cheby") {
    object = std::make_unique<cheby_t>();
  } else {
    vork_type_error("Krylov solver", name,
                    std::vector<std::string>(ksp_known_types.begin(), ksp_known_types.end()));
  }
  object->init(n, max_iter, M, std::nullopt, abstol, monitor);
}

void ksp_check_limits(const json_file& json, std::string_view prefix, int32_t max_iterations,
                      double abs_tol) {
  const std::string base(prefix);
  if (max_iterations < 1)
    json_stop_bad_value(json, base + "max_iterations", max_iterations, "at least 1");
  if (!(abs_tol > 0.0) || !std::isfinite(abs_tol))
    json_stop_bad_value(json, base + "absolute_tolerance", abs_tol, "a positive finite number");
}

void ksp_check_pair(std::string_view what, std::string_view solver_type,
                    std::string_view pc_type, const pc_t& pc, bool coupled) {
  const std::string solver(trim_trailing(solver_type));
  const std::string lead = std::string(what) + ": the solver " + solver;
  const std::string serve = std::string("; take one of bicgstab, cacg, cg, ") +
                            (coupled ? "coupled_cg, " : "") + "gmres, pipecg";
  if (solver == "coupled_cg" && !coupled)
    vork_error(lead + " solves the three velocity components together only" + serve);
  if (solver == "cheby")
    vork_error(lead + " is a smoother of a fixed number of steps without a convergence test" +
               serve);
  const std::string pc_name(trim_trailing(pc_type));
  if (pc.varies() && solver != "gmres")
    vork_error(lead + " needs a preconditioner that is one fixed operator, and the "
               "preconditioner " + pc_name +
               " varies from one application to the next (its coarse grid is solved by a "
               "Krylov method); take the solver gmres" +
               (solver == "bicgstab" ? ", or coarse_grid.solver tamg" : ""));
  if (!pc.symmetric() && solver != "gmres" && solver != "bicgstab")
    vork_error(lead + " needs a symmetric preconditioner, and the preconditioner " + pc_name +
               " is not (its Schwarz smoothers weight their correction after the sum); take "
               "the solver gmres or bicgstab");
}

void ksp_check_system(std::string_view what, std::string_view key, std::string_view solver_type,
                      std::string_view pc_type, ksp_system system) {
  const std::string solver(trim_trailing(solver_type));
  const std::string pc(trim_trailing(pc_type));
  const std::string lead = std::string(what) + ": ";
  if (solver == "fused_cg" || solver == "fused_coupled_cg") {
    const bool coupled = solver == "fused_coupled_cg";
    vork_error(lead + std::string(key) + ".type is " + solver +
               ", which this build cannot run (" + (coupled ? "Coupled " : "") +
               "FusedCG only supported for CUDA/HIP); take " +
               (coupled && system == ksp_system::velocity ? "coupled_cg" : "cg"));
  }
  if (system == ksp_system::pressure) return;
  const std::string field = system == ksp_system::velocity ? "velocity" : "scalar";
  const std::string pair = lead + "the solver " + solver + " with the preconditioner " + pc +
                           " (" + std::string(key) + ") cannot solve the " + field +
                           " system: ";
  if (pc == "hsmg" || pc == "phmg")
    vork_error(pair + pc + " is a preconditioner of the pressure's Poisson system, under which a " +
               field + " solve stalls or ends on a wrong state; take the preconditioner jacobi");
  if (solver == "cacg" && pc == "jacobi")
    vork_error(pair + "its basis of powers of the preconditioned operator degenerates where the "
               "preconditioner is nearly exact, as jacobi is on this mass-dominated system; take "
               "the solver cg with the preconditioner jacobi");
}

}  // namespace vork
