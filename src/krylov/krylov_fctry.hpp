#pragma once
// The Krylov solver of a case-file name, built and initialised.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_utils.hpp"
#include "krylov/krylov.hpp"

namespace vork {

/// The valid solver names, in the order the type error lists them.
inline constexpr std::array<std::string_view, 9> ksp_known_types = {
    "cg", "pipecg", "fused_cg", "cacg", "gmres", "cheby", "bicgstab", "fused_coupled_cg",
    "coupled_cg"};

/// Frees and destroys the solver `object` holds, then builds the CPU solver named
/// `type_name` (trailing blanks ignored, otherwise exact and case-sensitive) and calls its
/// init with n, max_iter, pc = M, no rel_tol, abs_tol = abstol and monitor, each optional
/// argument passed on as received. An unknown name stops through the type error; the
/// accelerator-only "fused_cg" and "fused_coupled_cg" stop with their own messages.
void krylov_solver_factory(std::unique_ptr<ksp_t>& object, int32_t n, std::string_view type_name,
                           int32_t max_iter, std::optional<double> abstol = std::nullopt,
                           pc_t* M = nullptr, std::optional<bool> monitor = std::nullopt);

/// What a solve is set up for: the systems the check tells apart. The velocity, the scalars
/// and the PDE filter solve mass-dominated Helmholtz systems; the pressure and the moving
/// mesh's base shapes Poisson (Laplace) systems.
enum class ksp_system { pressure, velocity, scalar, mesh, filter };

/// A solve's set-up as the case names it: the pair, where the case names it, and what the rest
/// of the case makes of it.
struct ksp_setup_t {
  std::string what;        // leads every refusal: "Velocity solver"
  std::string key;         // the solver's object: "case.fluid.velocity_solver"
  std::string solver_key;  // the solver's name: "case.fluid.velocity_solver.type"
  std::string pc_key;      // the preconditioner's name: "...velocity_solver.preconditioner.type"
  ksp_system system = ksp_system::pressure;
  bool full_stress = false;  // the velocity's operator couples its components
  std::string solver;        // trailing blanks are ignored
  std::string pc;
  /// The preconditioner's object (hsmg's coarse_grid.solver, phmg's smoother_cheby_acc);
  /// null when the case gives it none.
  const json_file* pc_params = nullptr;
  /// Points per direction of the solve's space (hsmg needs 3 or more); 0 when not known.
  int32_t lx = 0;
};

/// The one check of every solver set-up (fluid velocity and pressure, scalars, the moving
/// mesh, the PDE filter), made before the solver and the preconditioner are built. Stops on a
/// name neither factory knows (their type errors, naming the key), on a word hsmg's
/// coarse_grid.solver ("cg" or "tamg") or phmg's smoother_cheby_acc ("jacobi" or "schwarz")
/// does not take, and on a pair that cannot serve the system, naming the key, both names and
/// a pair that serves: found by this same check with the rest of the case as it is. Refused:
/// "fused_cg" and "fused_coupled_cg" (accelerator only); for the Helmholtz systems "hsmg" and
/// "phmg", and "cacg" with "jacobi" (its basis of powers of the nearly exact preconditioned
/// operator degenerates); "coupled_cg" outside the velocity; "cheby" (a smoother without a
/// convergence test or a residual); a preconditioner that varies between applications (hsmg
/// with a Krylov coarse solve) under any solver but "gmres"; one that is not symmetric (hsmg,
/// Schwarz-smoothed phmg) under the conjugate gradients; with the full stress formulation any
/// velocity solver but "coupled_cg".
void ksp_check_setup(const ksp_setup_t& setup);

/// Why the pair of `setup` cannot serve, up to its advice; empty when it serves. Stops on
/// nothing: names and words are checked by ksp_check_setup.
std::string ksp_refusal(const ksp_setup_t& setup);

}  // namespace vork
