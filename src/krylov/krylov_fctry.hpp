#pragma once
// The Krylov solver of a case-file name, built and initialised.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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

/// Stops, naming the key below `prefix` in `json`, when settings read from the case file cannot
/// bound a solve: `max_iterations` below 1 ("max_iterations") or `abs_tol` not positive and
/// finite ("absolute_tolerance"). A solve then does nothing or never stops on its tolerance.
void ksp_check_limits(const json_file& json, std::string_view prefix, int32_t max_iterations,
                      double abs_tol);

/// Stops at the set-up of a solve, its text led by `what` ("Pressure solver"), on a solver
/// named `solver_type` that cannot serve it with the preconditioner `pc` (named `pc_type`):
/// coupled_cg outside a coupled (velocity) solve, where it has no single-field solve; cheby,
/// a smoother of a fixed number of steps without a convergence test or a residual to report;
/// a preconditioner that varies from one application to the next (pc.varies()) under any
/// method but gmres, the one method that keeps its preconditioned vectors (the others take
/// the preconditioner for one fixed operator); a preconditioner that is not symmetric under
/// the conjugate gradients (gmres and bicgstab do not need the symmetry).
void ksp_check_pair(std::string_view what, std::string_view solver_type,
                    std::string_view pc_type, const pc_t& pc, bool coupled);

/// What a solve is set up for, as ksp_check_system tells the systems apart.
enum class ksp_system { pressure, velocity, scalar };

/// Stops before the solver and the preconditioner are built, its text led by `what`
/// ("Velocity solver") and naming the solver object `key` ("case.fluid.velocity_solver"), on
/// names this build or this system cannot take: "fused_cg" and "fused_coupled_cg", which run on
/// an accelerator only; under the velocity and the scalar (mass-dominated Helmholtz systems),
/// the pressure preconditioners "hsmg" and "phmg", and "cacg" with "jacobi", whose basis of
/// powers of the nearly exact preconditioned operator degenerates.
void ksp_check_system(std::string_view what, std::string_view key, std::string_view solver_type,
                      std::string_view pc_type, ksp_system system);

}  // namespace vork
