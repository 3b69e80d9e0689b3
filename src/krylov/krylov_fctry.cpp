/*
 * Builds a Krylov solver from its case-file name and decides beforehand whether a named solver and
 * preconditioner can serve a given system. ksp_check_setup validates names and option words, asks
 * judge for a verdict, and on a refusal lets advise look for a replacement by running judge again
 * on altered copies of the set-up. Advice and refusal therefore follow the same rules, and a new
 * rule in judge changes both. The factory does not run the check itself, so callers have to do so
 * first.
 */
#include "krylov/krylov_fctry.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/json_utils_lookup.hpp"
#include "krylov/precon_fctry.hpp"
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
  // The old solver goes first, so a name that stops further down leaves object empty, not holding
  // the previous solver.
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
  // Reached only with a solver in place, since each branch that builds none stops the run. M is a
  // bare pointer, so the caller keeps ownership of the preconditioner.
  object->init(n, max_iter, M, std::nullopt, abstol, monitor);
}

namespace {

// What the preconditioner named in a set-up is, from its name and its object as the case holds
// them (a word it lacks takes its default; a word it does not take is ksp_check_setup's stop).
struct pc_traits {
  bool varies = false;    // changes from one application to the next
  bool symmetric = true;  // a symmetric fixed operator in the solvers' inner product
};

// Reads without storing a default or stopping. A null object, an absent key and a value that is
// not a string each give the fallback.
std::string peek_word(const json_file* params, std::string_view key, std::string_view fallback) {
  const json_file* n = params != nullptr ? json_find(*params, key) : nullptr;
  if (n == nullptr || !n->is_string()) return std::string(fallback);
  return std::string(trim_trailing(n->get<std::string>()));
}

// hsmg is never symmetric, and it varies unless its coarse solver is tamg, so an absent key counts
// as varying. phmg is fixed and loses symmetry only with schwarz smoothing. Other names, jacobi
// and ident included, get the defaults: fixed and symmetric.
pc_traits traits_of(const ksp_setup_t& s) {
  const std::string pc(trim_trailing(s.pc));
  if (pc == "hsmg") return {peek_word(s.pc_params, "coarse_grid.solver", "cg") != "tamg", false};
  if (pc == "phmg")
    return {false, peek_word(s.pc_params, "smoother_cheby_acc", "jacobi") != "schwarz"};
  return {};
}

bool helmholtz(ksp_system k) {
  return k == ksp_system::velocity || k == ksp_system::scalar || k == ksp_system::filter;
}

const char* field_of(ksp_system k) {
  switch (k) {
    case ksp_system::velocity: return "velocity";
    case ksp_system::scalar: return "scalar";
    case ksp_system::filter: return "filter";
    case ksp_system::mesh: return "mesh";
    case ksp_system::pressure: break;
  }
  return "pressure";
}

// The forms of advice a refusal ends with.
enum class advice { solver_only, pc_only, pair, list, gmres, gmres_or_bicgstab, coupled };

struct verdict {
  std::string reason;  // empty: the pair serves
  advice form = advice::pair;
};

// The first rule that matches gives the reason, so their order decides the message when several
// apply: gmres with hsmg on a full-stress velocity is refused for hsmg, not for the stress. An
// unknown solver name can pass every rule and come back as serving.
verdict judge(const ksp_setup_t& s) {
  const std::string solver(trim_trailing(s.solver));
  const std::string pc(trim_trailing(s.pc));
  const std::string lead = s.what + ": ";
  const std::string named = lead + "the solver " + solver + " (" + s.solver_key + ")";
  if (solver == "fused_cg" || solver == "fused_coupled_cg")
    return {lead + s.solver_key + " is " + solver + ", which this build cannot run (" +
                (solver == "fused_coupled_cg" ? "Coupled " : "") +
                "FusedCG only supported for CUDA/HIP)",
            advice::solver_only};
  if (helmholtz(s.system)) {
    const std::string field = field_of(s.system);
    const std::string pair = lead + "the solver " + solver + " with the preconditioner " + pc +
                             " (" + s.key + ") cannot solve the " + field + " system: ";
    if (pc == "hsmg" || pc == "phmg")
      return {pair + pc + " is a preconditioner of the pressure's Poisson system, under which a " +
                  field + " solve stalls or ends on a wrong state",
              advice::pc_only};
    if (solver == "cacg" && pc == "jacobi")
      return {pair + "its basis of powers of the preconditioned operator degenerates where the "
                     "preconditioner is nearly exact, as jacobi is on this mass-dominated system",
              advice::pair};
  }
  if (solver == "coupled_cg" && s.system != ksp_system::velocity)
    return {named + " solves the three velocity components together only", advice::list};
  if (solver == "cheby")
    return {named + " is a smoother of a fixed number of steps without a convergence test",
            advice::list};
  // On the pressure, hsmg with its default cg coarse grid fails the first test below under every
  // solver but gmres. With tamg it passes that test, bicgstab is accepted too, and cg is refused
  // by the symmetry test instead.
  const pc_traits t = traits_of(s);
  if (t.varies && solver != "gmres")
    return {named + " needs a preconditioner that is one fixed operator, and the "
                    "preconditioner " + pc + " (" + s.pc_key +
                ") varies from one application to the next (its coarse grid is solved by a "
                "Krylov method)",
            advice::gmres};
  if (!t.symmetric && solver != "gmres" && solver != "bicgstab")
    return {named + " needs a symmetric preconditioner, and the preconditioner " + pc + " (" +
                s.pc_key + ") is not (its Schwarz smoothers weight their correction after the sum)",
            advice::gmres_or_bicgstab};
  if (s.full_stress && s.system == ksp_system::velocity && solver != "coupled_cg")
    return {lead + "the full stress formulation couples the velocity components, which the "
                   "solver " + solver + " (" + s.solver_key + ") solves one by one",
            advice::coupled};
  return {};
}

// Tries another pair on a copy. pc_params stays that of the original preconditioner, so a phmg
// tried in place of hsmg looks for its smoother in hsmg's object and takes jacobi if the key is
// absent there.
bool serves(const ksp_setup_t& s, std::string_view solver, std::string_view pc) {
  ksp_setup_t c = s;
  c.solver = std::string(solver);
  c.pc = std::string(pc);
  return judge(c).reason.empty();
}

bool serves_fixed(const ksp_setup_t& s) {
  // The pair with hsmg's coarse grid solved by the tree AMG, the rest as it is.
  json_file params = s.pc_params != nullptr ? *s.pc_params : json_file::object();
  // Writes to a local copy, so the case's own object keeps its coarse solver.
  params["coarse_grid"]["solver"] = "tamg";
  ksp_setup_t c = s;
  c.pc_params = &params;
  return judge(c).reason.empty();
}

constexpr std::array<std::string_view, 6> solvers_by_preference = {
    "cg", "coupled_cg", "gmres", "bicgstab", "pipecg", "cacg"};
constexpr std::array<std::string_view, 4> pcs_by_preference = {"jacobi", "ident", "phmg",
                                                               "hsmg"};

// The first pair that serves, solver by solver in order of preference.
std::string serving_pair(const ksp_setup_t& s) {
  // The solver is the outer loop, so its rank counts before the preconditioner's. A plain pressure
  // solve gets cg with jacobi; a full-stress velocity rejects cg under all four preconditioners
  // and gets coupled_cg with jacobi.
  for (const auto solver : solvers_by_preference)
    for (const auto pc : pcs_by_preference)
      if (serves(s, solver, pc))
        return "take the solver " + std::string(solver) + " with the preconditioner " +
               std::string(pc);
  return "take the solver cg with the preconditioner jacobi";
}

// Each case returns the first change that judge accepts while keeping the rest of the pair. A case
// that finds none breaks out to serving_pair, which may change both names.
std::string advise(const ksp_setup_t& s, advice form) {
  const std::string solver(trim_trailing(s.solver));
  switch (form) {
    case advice::solver_only: {
      const std::string first = solver == "fused_coupled_cg" ? "coupled_cg" : "cg";
      if (serves(s, first, s.pc)) return "take " + first;
      for (const auto other : solvers_by_preference)
        if (serves(s, other, s.pc)) return "take " + std::string(other);
      break;
    }
    // The loop passes over what judge refuses: cacg with hsmg on a scalar is offered ident,
    // because jacobi is refused with cacg there.
    case advice::pc_only:
      for (const auto pc : pcs_by_preference)
        if (serves(s, solver, pc)) return "take the preconditioner " + std::string(pc);
      break;
    case advice::list: {
      std::string names;
      for (const std::string_view other : {"bicgstab", "cacg", "cg", "coupled_cg", "gmres",
                                           "pipecg"})
        if (serves(s, other, s.pc)) names += (names.empty() ? "" : ", ") + std::string(other);
      // No solver name holds a comma, so finding one means that at least two serve. cheby with
      // hsmg and its default coarse solver on the pressure leaves gmres alone, which takes the
      // singular wording.
      if (names.find(", ") != std::string::npos) return "take one of " + names;
      if (!names.empty()) return "take the solver " + names;
      break;
    }
    case advice::gmres:
      // The tamg hint appears only if the solver already named would then serve. On the pressure
      // bicgstab qualifies; cg does not, as hsmg stays unsymmetric with tamg.
      if (serves(s, "gmres", s.pc))
        return std::string("take the solver gmres") +
               (serves_fixed(s) ? ", or coarse_grid.solver tamg" : "");
      break;
    case advice::gmres_or_bicgstab: {
      const bool g = serves(s, "gmres", s.pc), b = serves(s, "bicgstab", s.pc);
      if (g || b)
        return std::string("take the solver ") + (g && b ? "gmres or bicgstab" : g ? "gmres" : "bicgstab");
      break;
    }
    case advice::coupled:
      if (serves(s, "coupled_cg", s.pc)) return "take coupled_cg";
      break;
    case advice::pair:
      break;
  }
  return serving_pair(s);
}

template <std::size_t N>
std::vector<std::string> names_of(const std::array<std::string_view, N>& a) {
  return std::vector<std::string>(a.begin(), a.end());
}

}  // namespace

std::string ksp_refusal(const ksp_setup_t& setup) { return judge(setup).reason; }

// Names and words are checked before judge runs, because judge lets unknown names through and
// would take a misspelt tamg for a coarse solve that varies.
void ksp_check_setup(const ksp_setup_t& s) {
  const std::string_view solver = trim_trailing(s.solver);
  const std::string_view pc = trim_trailing(s.pc);
  if (std::find(ksp_known_types.begin(), ksp_known_types.end(), solver) == ksp_known_types.end())
    vork_type_error("Krylov solver (" + s.solver_key + ")", s.solver, names_of(ksp_known_types));
  if (std::find(pc_known_types.begin(), pc_known_types.end(), pc) == pc_known_types.end())
    vork_type_error("preconditioner (" + s.pc_key + ")", s.pc, names_of(pc_known_types));
  // A pc_key of "a.preconditioner.type" gives shown as "a.preconditioner.", with the dot kept.
  // Without a dot, rfind returns npos, npos + 1 wraps to 0 and shown is empty.
  if (s.pc_params != nullptr) {
    // The object's path: the preconditioner's name key without its last word.
    const std::string shown = s.pc_key.substr(0, s.pc_key.rfind('.') + 1);
    const json_file* w = nullptr;
    if (pc == "hsmg" && (w = json_find(*s.pc_params, "coarse_grid.solver")) && w->is_string())
      precon_check_word(*s.pc_params, "coarse_grid.solver", w->get<std::string>(),
                        {"cg", "tamg"}, shown);
    if (pc == "phmg" && (w = json_find(*s.pc_params, "smoother_cheby_acc")) && w->is_string())
      precon_check_word(*s.pc_params, "smoother_cheby_acc", w->get<std::string>(),
                        {"jacobi", "schwarz"}, shown);
  }
  // hsmg's middle level lies between order 1 and the fine order.
  if (pc == "hsmg" && s.lx > 0 && s.lx <= 2)
    vork_error("Polynomial order < 2 not supported for hsmg precon. Parameter " + s.pc_key +
               " is \"hsmg\", but must be another preconditioner at "
               "case.numerics.polynomial_order " + std::to_string(s.lx - 1));
  const verdict v = judge(s);
  if (v.reason.empty()) return;
  vork_error(v.reason + "; " + advise(s, v.form));
}

}  // namespace vork
