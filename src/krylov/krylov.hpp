#pragma once
// The abstract Krylov solver and the record of one solve.
//
// Every solver of this folder derives from ksp_t: it holds the tolerances, the iteration
// limit, the preconditioner in use (not owned), an identity of its own for solves given none,
// and the switch of the per-iteration monitor. A solve starts from the arguments below and
// returns a ksp_monitor_t; the owner of the solve names it and prints it in its per-step table.
//
// Residual norms are absolute and volume-normalised, sqrt(sum mult(i) r(i)^2) / sqrt(volume);
// inner products weigh each point by the inverse multiplicity so that every global point
// counts once. An operator product is always: Ax.compute, the gather-scatter sum, then the
// boundary-condition list. Solves are collective over vork_comm: every rank calls them in the
// same order with its own part of the same system.
#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krylov/precon.hpp"

namespace vork {

class ax_t;
class bc_list_t;
class coef_t;
class field_t;
class gs_t;

/// The result of one solve; copied by value.
struct ksp_monitor_t {
  static constexpr std::size_t name_length = 18;

  /// Name of the solved quantity, blank-padded to 18 characters; the solvers leave it blank
  /// and the owner of the solve sets it (set_name) before printing.
  std::array<char, name_length> name = blank_name();
  int32_t iter = 0;        // iterations done, at most the limit of the solve
  double res_start = 0.0;  // residual norm before the first iteration
  double res_final = 0.0;  // residual norm when the solve stopped
  bool converged = false;
  /// The iteration ended because its recurrence residual met the tolerance (whatever the
  /// true residual of the iterate turned out to be).
  bool recurrence_met = false;
  /// The iteration ended at its floor (see ksp_progress_t), and the iterate of its best was
  /// handed on: the tolerance lies below what the solve reaches.
  bool stalled = false;
  /// The iteration ended where its recurrence residual had parted from the true one above
  /// the rounding level of the system (see ksp_progress_t): its recurrences, not the system,
  /// had run out of accuracy, and the solve goes on from the true residual (refine).
  bool parted = false;

  /// Stores `s` cut to 18 characters, padded with blanks.
  void set_name(std::string_view s);
  /// The stored name without trailing blanks.
  std::string_view name_view() const;

  /// Logs the header line of the per-step solver table.
  void print_header() const;
  /// Logs this record's row of the table for time step `step`. Stops with "Krylov solver
  /// name is not set" when the name is all blanks.
  void print_result(int32_t step) const;

 private:
  static constexpr std::array<char, name_length> blank_name() {
    std::array<char, name_length> a{};
    a.fill(' ');
    return a;
  }
};

/// The watch over a solve that ends an iteration gone past the accuracy it can reach, its
/// floor: the residual at the rounding level of its own system, no longer falling. Below it
/// the recurrence residual no longer follows the true one (it may fall to underflow while the
/// true residual stays), and conjugate gradients on a singular system (the pure-Neumann
/// pressure) grow along its null space and ruin the iterate for every later step.
///
/// The recurrence residual only says when to look: when it passes below the rounding level of
/// the right-hand side (eps |f|, then a decade further down at each look), when it has found
/// no new best (`margin` below the old one) in `stall` iterations, or, once its best lies
/// within `growth` times the rounding level (as the last look measured it, |f| alone before
/// the first), when it has gained no decade in `creep` iterations or in as many as it had
/// done when it last gained one: a residual levelled off at its floor creeps down by rounding,
/// a new best now and then, and would put the stall off for ever. A look measures the true
/// residual of the iterate (one operator application and one reduction, at a point where the
/// solver holds its iterate), with the size of the element products before their sum, whose
/// rounding bounds what the residual can show: the level is `reach` eps (|f| + |A x| before
/// the sum). The floor is shown when the true and the recurrence residual have parted by
/// `drift` (they agree to many digits above the rounding level), or when the true residual
/// (or the best) lies within the level and is no longer falling (the look came from a stall
/// or a creep, or the true residual is not `margin` below that of the look before). Only then
/// does the solve stop, handing on the iterate of its best: steps taken at the floor are
/// rounding noise, and gather into the iterate parts the residual does not see (such as a
/// difference between the copies of a shared point) but the pressure's gradient does. Above
/// the floor a solve runs to its tolerance or its limit: a slow or wandering residual is not a
/// floor. Looks are sparse (at most one a decade, one per `stall` iterations, and near the
/// level those of a creep, each at least twice the iterations of the one before), never one
/// per iteration.
///
/// A residual grown to `growth` times its best ends a conjugate-gradient solve at its best at
/// once (`growth_ends`): the solve has left it (on a singular system, such as a periodic
/// pressure's coarse grid, conjugate gradients fall and then grow along the null space by
/// orders of magnitude in an iteration). A solver whose residual is not monotone (BiCGStab
/// jumps by orders of magnitude on its way down and comes back) looks instead, and again at
/// each further `growth`: a growth shows the floor when the best lay within `growth` times the
/// level, or when the recurrence residual has grown away from the true one by `drift`; one from
/// far above the level is a jump on the way down. A residual the numbers cannot carry ends
/// every solve at its best: one whose square is below the smallest normal double
/// (`underflow`; the solve's inner products are then losing their digits and turn to 0 / 0
/// next), and one that is not finite once the solve has gained the sixteen digits a double
/// holds (the scalars of its recurrence broke down at the floor). A non-finite residual before
/// that is left to the limit, and the owner reports the solve diverged.
///
/// A non-monotone solver (no `growth_ends`) may wander about its floor, the true residual with
/// it, finding no new best: once its best lies within `growth` times the level, `still` looks
/// of a stall in a row with no new best between show the floor.
///
/// A look of a creep (the best within `growth` times the level) whose true residual has not
/// fallen `margin` since the look before shows the floor as well: the residual has levelled
/// off just above the level.
///
/// A parting shows the floor only where the true residual lies within the level. Above it the
/// solver's own recurrences have run out of accuracy, not the system (pipelined CG's drift
/// from the true residual as it goes, and its true residual may climb while the recurrence
/// sits): the look's verdict is `parted`, and the solve goes on from the true residual.
struct ksp_progress_t {
  static constexpr double growth = 1.0e3;
  static constexpr int32_t stall = 50;
  static constexpr int32_t creep = 10;
  static constexpr int32_t still = 2;
  static constexpr double drift = 2.0;
  static constexpr double margin = 1.0e-2;
  static constexpr double rounding = 0x1p-52;
  static constexpr double reach = 1.0e3;
  static constexpr double underflow = 1.4916681462400413e-154;  // sqrt(DBL_MIN)
  /// Why a look is due.
  enum class look_t { none, below, quiet, grown };
  /// What a look shows: nothing that ends the solve, its floor, or recurrences parted from the
  /// true residual above the level.
  enum class verdict_t { go_on, floor, parted };

  /// Whether a growth ends the solve (conjugate gradients) or asks for a look.
  bool growth_ends = true;

  double best = 0.0;
  double start_res = 0.0;
  int32_t best_iter = 0;
  double below = 0.0;      // a recurrence residual under it asks for a look
  int32_t quiet_from = 0;  // the stall is counted from here: the best or the last look
  double looked = 0.0;     // the lowest true residual a look has measured (0: none yet)
  double ceiling = 0.0;    // without growth_ends, a residual over it asks for a look
  double decade = 0.0;     // the best at which the solve last gained a decade
  int32_t creep_from = 0;  // the creep is counted from here: that best or the last look
  double level = 0.0;      // the rounding level, as the last look measured it
  int32_t stalled_looks = 0;  // looks of a stall since the last best
  double seen = 0.0;          // the true residual the latest look measured

  /// The rounding level of a system whose solve started at `res_start`, its element
  /// products of size `product` (both as residual norms).
  static double level_of(double res_start, double product) {
    return reach * rounding * (res_start + product);
  }
  /// Starts the watch at the start residual, the iterate zero (iteration 0).
  void start(double res_start) {
    best = res_start;
    start_res = res_start;
    best_iter = 0;
    below = rounding * res_start;
    quiet_from = 0;
    looked = 0.0;
    ceiling = growth * res_start;
    decade = res_start;
    creep_from = 0;
    level = reach * rounding * res_start;
    stalled_looks = 0;
  }
  /// Takes the residual of iteration `iter`; true when it is a new best: `margin` below the
  /// old one and not below `underflow`.
  bool record(int32_t iter, double rnorm) {
    if (!(rnorm < (1.0 - margin) * best) || rnorm < underflow) return false;
    best = rnorm;
    best_iter = iter;
    quiet_from = iter;
    stalled_looks = 0;
    ceiling = growth * rnorm;
    if (rnorm <= 0.1 * decade) {
      decade = rnorm;
      creep_from = iter;
    }
    return true;
  }
  /// Whether the residual is not finite where the solve has gained sixteen digits.
  bool broke_down(double rnorm) const {
    return !std::isfinite(rnorm) && best <= 0x1p-52 * start_res;
  }
  /// Whether the solve has left its best for good (grown away from it where a growth ends the
  /// solve, or the numbers can no longer carry the residual): it stops at its best.
  bool exhausted(double rnorm) const {
    if (!std::isfinite(rnorm)) return broke_down(rnorm);
    return rnorm < underflow || (growth_ends && rnorm > growth * best);
  }
  /// Whether the solve stops for a growth away from its best (where a growth ends it).
  bool grew(double rnorm) const {
    return growth_ends && std::isfinite(rnorm) && rnorm > growth * best;
  }
  /// Whether the residual of iteration `iter` asks for a look at the true residual, and why.
  look_t look_due(int32_t iter, double rnorm) const {
    if (!std::isfinite(rnorm)) return look_t::none;
    if (rnorm < below) return look_t::below;
    if (!growth_ends && rnorm > ceiling) return look_t::grown;
    if (iter - quiet_from >= stall) return look_t::quiet;
    if (best <= growth * level && iter - creep_from >= std::max(creep, creep_from))
      return look_t::quiet;
    return look_t::none;
  }
  /// The verdict of a look at iteration `iter`, due for `why`: the true residual `true_res`
  /// and the element products' size `product` of the iterate whose recurrence residual is
  /// `rnorm`.
  verdict_t judge(int32_t iter, look_t why, double true_res, double product, double rnorm);
  /// Whether that look shows the floor.
  bool floor_shown(int32_t iter, look_t why, double true_res, double product, double rnorm) {
    return judge(iter, why, true_res, product, rnorm) == verdict_t::floor;
  }
};

/// The iterate of the lowest true residual the looks of a solve have measured, for a solve
/// that stops short: it hands on the better of that and the iterate it ends with. A copy is
/// made only at a look that finds a new lowest, so a solve that converges pays nothing per
/// iteration. `parts` arrays of n values each (the three components of a coupled solve).
struct look_keeper_t {
  std::vector<double> kept;
  double res = 0.0;  // the kept iterate's true residual (0: none kept)
  int parts = 0;

  /// Sizes the copy for `count` arrays of n values (at a solver's init: a solve allocates
  /// nothing).
  void size(int32_t n, int count) {
    kept.assign(static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(count), 0.0);
    res = 0.0;
  }
  /// Forgets what an earlier solve kept.
  void reset() { res = 0.0; }
  /// Keeps u (its `count` arrays) when its true residual true_res is the lowest so far.
  void keep(double true_res, const double* const* u, int count, int32_t n);
  void keep(double true_res, const double* u, int32_t n) { keep(true_res, &u, 1, n); }
  /// Whether the kept iterate is better than one of true residual true_res (a NaN is worse
  /// than any), and if so copies it into u and sets true_res to its residual.
  bool hand_on(double& true_res, double* const* u, int count, int32_t n) const;
  bool hand_on(double& true_res, double* u, int32_t n) const { return hand_on(true_res, &u, 1, n); }
};

class ksp_t {
 public:
  ksp_t();
  ksp_t(const ksp_t&) = delete;
  ksp_t& operator=(const ksp_t&) = delete;
  virtual ~ksp_t();

  /// Releases what the solver held (its free), sizes the work storage for n values, takes
  /// `pc` when it is not null, and ends in krylov_init with exactly the optional arguments
  /// received (never the preconditioner, so a solver given none uses its own identity).
  virtual void init(int32_t n, int32_t max_iter, pc_t* pc = nullptr,
                    std::optional<double> rel_tol = std::nullopt,
                    std::optional<double> abs_tol = std::nullopt,
                    std::optional<bool> monitor = std::nullopt) = 0;

  /// True when residual <= abs_tol (a residual equal to abs_tol passes; a NaN does not),
  /// whatever the iteration: a solve that meets its tolerance in its last allowed iteration
  /// has converged. `iter` plays no part.
  bool is_converged(int32_t iter, double residual) const;

  /// The iterations a loop counter `iter` stands for under the limit `limit`: a loop that ran
  /// to its end leaves its counter at the limit plus one.
  static int32_t iterations_done(int32_t iter, int32_t limit) {
    return std::max(0, std::min(iter, limit));
  }

  /// The base initialiser: tolerances (default 1.0e-9 each), the limit, the preconditioner
  /// (the given one when not null, else the one held, else the solver's own identity) and the
  /// monitor switch (default false).
  void krylov_init(int32_t max_iter, std::optional<double> rel_tol = std::nullopt,
                   std::optional<double> abs_tol = std::nullopt, pc_t* pc = nullptr,
                   std::optional<bool> monitor = std::nullopt);

  /// Monitor: a line of the iteration and the residual; nothing when monitor is off.
  void monitor_iter(int32_t iter, double residual) const;
  /// Monitor: opens the section "Krylov monitor (<name>)" with its column header.
  void monitor_start(std::string_view name) const;
  /// Monitor: closes what monitor_start opened.
  void monitor_stop() const;

  /// Releases the best look's copy; the solvers call it first in their free.
  void krylov_free() { kept_looks = look_keeper_t{}; }

  /// Attaches `pc`. Stops with "Preconditioner already defined" while a preconditioner other
  /// than an identity is held.
  void set_pc(pc_t* pc);

  /// The start of a solve: res_start = res_final = rnorm and iter 0 in `res`; true, with
  /// `res` converged, when rnorm is below 2^-52 and the solve returns at once.
  static bool start_residual(ksp_monitor_t& res, double rnorm);
  /// The end of a solve: res_final = rnorm, iter and the verdict of is_converged.
  void finish(ksp_monitor_t& res, int32_t iter, double rnorm) const;
  /// The end of a solve from a zero start, checked: w = A x (one operator application), the
  /// true residual |f - A x| (one reduction), then settle. What the iteration updated (its
  /// recursive residual) can drift from the true one near the attainable accuracy, so it
  /// decides nothing here.
  void finish_checked(ksp_monitor_t& res, int32_t iter, const ax_t& Ax, field_t& x,
                      const double* f, double* w, int32_t n, const coef_t& coef, bc_list_t& blst,
                      gs_t& gs_h, const look_keeper_t* kept = nullptr,
                      const ksp_progress_t* grown = nullptr) const;
  /// A solve stopped at its best by a growth (`grown` its watch), x that best: where its true
  /// residual has parted from the best's recurrence residual above the rounding level of the
  /// system, the recurrences broke away, not the system, and the solve is `parted` (it goes on
  /// from the true residual) rather than stalled. `parts` as look_parts left them, reduced;
  /// finish_checked takes them so for such a stop (the same residual, the size besides).
  static void judge_growth(ksp_monitor_t& res, const ksp_progress_t& grown, const double* parts,
                           const coef_t& coef);
  /// The result of a solve from a zero start whose iterate x has the true residual norm
  /// true_res: x stays unless its residual is larger than res_start (or not a number), in
  /// which case x is zeroed, the start again, and the record says so (res_final = res_start
  /// with the verdict of is_converged on it; NaN and not converged). Otherwise res_final =
  /// true_res and converged is the verdict of is_converged on it. A solve that stops short
  /// (true_res above the tolerance) first takes the iterate `kept`, when given, if its true
  /// residual is lower: it hands on the best it measured.
  void settle(ksp_monitor_t& res, int32_t iter, double true_res, double* x, int32_t n,
              const look_keeper_t* kept = nullptr) const;
  /// This rank's part of sum mult(i) (f(i) - w(i))^2.
  static double local_residual_sq(const double* f, const double* w, const double* mult,
                                  int32_t n);
  /// A look of the watch at the iterate u (see ksp_progress_t): w = A u as apply_operator
  /// forms it, and this rank's parts of sum mult (f - A u)^2 into parts[0] and of the squared
  /// size of the element products before their sum into parts[1].
  static void look_parts(const ax_t& Ax, double* w, const double* u, const double* f,
                         const coef_t& coef, const field_t& x, gs_t& gs_h, bc_list_t& blst,
                         int32_t n, double* parts);
  /// A look at the iterate u of a single system whose recurrence residual is rnorm, with w as
  /// scratch: look_parts, their reduction, judge_look.
  /// The iterate is kept in `keeper` when its true residual is the lowest a look found.
  static ksp_progress_t::verdict_t look_at(ksp_progress_t& progress, look_keeper_t& keeper,
                                           ksp_progress_t::look_t why, int32_t iter,
                                           double rnorm, const ax_t& Ax, double* w,
                                           const double* u, const double* f, const coef_t& coef,
                                           const field_t& x, gs_t& gs_h, bc_list_t& blst,
                                           int32_t n);
  /// The verdict of a look: `parts` as look_parts left them after their reduction (and
  /// `progress` moved on to its next look, its `seen` the look's true residual).
  static ksp_progress_t::verdict_t judge_look(ksp_progress_t& progress,
                                              ksp_progress_t::look_t why, int32_t iter,
                                              const double* parts, double rnorm,
                                              const coef_t& coef);
  /// w = A u on n values: Ax.compute with the mesh and space of x, the gather-scatter sum,
  /// then the boundary list.
  static void apply_operator(const ax_t& Ax, double* w, const double* u, const coef_t& coef,
                             const field_t& x, gs_t& gs_h, bc_list_t& blst, int32_t n);

  /// The end of every solve whose iteration ran on a recurrence residual: when the recurrence
  /// met the tolerance and the true residual of the iterate does not, or the recurrence parted
  /// from the true residual above the rounding level (`parted`), the solve goes on from the
  /// true residual (a solve of the correction, A d = f - A x, within what is left of the
  /// limit, x + d taken while it lowers the true residual), until the true residual meets the
  /// tolerance, the limit is reached or it no longer falls; a correction that parts again
  /// with the true residual of x + d within the level of the system ends there, at its floor. The correction's monitor lines go
  /// on counting from the iterations done. Then, once per solver, a solve that stops above its
  /// tolerance having gone past its best notes that the tolerance lies below the accuracy the
  /// solve reaches, naming tolerance_key and the accuracy of this first solve (later ones may
  /// end elsewhere: the note says so, and the table has each).
  ksp_monitor_t refine(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                       const coef_t& coef, bc_list_t& blst, gs_t& gs_h, int32_t limit,
                       ksp_monitor_t res);

  /// Solves for the three components of a vector field; results 0, 1, 2 belong to x, y, z.
  /// Unless a solver couples them: three independent calls of solve, (x, fx, blstx),
  /// (y, fy, blsty), (z, fz, blstz), in this order.
  virtual std::array<ksp_monitor_t, 3> solve_coupled(
      const ax_t& Ax, field_t& x, field_t& y, field_t& z, const double* fx, const double* fy,
      const double* fz, int32_t n, const coef_t& coef, bc_list_t& blstx, bc_list_t& blsty,
      bc_list_t& blstz, gs_t& gs_h, std::optional<int32_t> niter = std::nullopt);

  /// Solves Ax x = f for the n values of x; `niter`, when given, replaces max_iter as the
  /// limit of this solve. The returned record has a blank name.
  virtual ksp_monitor_t solve(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                              const coef_t& coef, bc_list_t& blst, gs_t& gs_h,
                              std::optional<int32_t> niter = std::nullopt) = 0;

  /// Releases the work storage and (except in the Chebyshev iteration) drops the reference
  /// to the preconditioner, which is not released. Safe on a solver never initialised.
  virtual void free() = 0;

  pc_t* pc = nullptr;  // not owned
  double rel_tol = 0.0;
  double abs_tol = 0.0;
  int32_t max_iter = 0;
  /// The identity created by krylov_init for a solver given no preconditioner; lives as long
  /// as the solver object.
  std::unique_ptr<pc_t> ident_pc;
  bool monitor = false;
  /// The case-file key of the tolerance, named by the note of refine (no note when empty).
  std::string tolerance_key;

 protected:
  /// The once-per-solver note of refine, for a solve that does not go through it.
  void note_floor(const ksp_monitor_t& res);

  /// The best look of the running solve (of its first system, for a solver of several).
  look_keeper_t kept_looks;

 private:
  void open_monitor_section(std::string_view name) const;

  bool floor_noted_ = false;
  bool refining_ = false;
  // A correction solve's monitor section opens at its first line: one that does no iteration
  // prints none.
  mutable bool section_deferred_ = false;
  mutable std::string deferred_name_;
  int32_t monitor_offset_ = 0;  // iterations before a correction solve's first
  std::unique_ptr<field_t> refine_d_;
  std::vector<double> refine_r_, refine_w_;
};

}  // namespace vork
