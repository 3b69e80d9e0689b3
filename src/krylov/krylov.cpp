/*
 * Holds what the solvers share: set-up, progress printing, the operator application, and the
 * judgement of a finished or running solve. A solver's recurrence residual can drift from the true
 * residual f - A x, so several routines recompute the latter: looks during a solve feed a progress
 * judge and a keeper of the best iterate, and a checked finish settles which x is handed back.
 * refine can then add correction solves within the remaining iteration budget. Residuals are root
 * sums weighted by mult and divided by the square root of the volume. Routines that reduce over
 * the communicator must be entered by all ranks with the same choices.
 */
#include "krylov/krylov.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// Moves the leading blanks of s to its end, keeping its length.
std::string left_adjust(std::string_view s) {
  // A string of blanks finds no position, and the minimum turns that into its full length, so the
  // result is blank again. Three blanks and a 7 become the 7 and three blanks.
  const std::size_t a = std::min(s.find_first_not_of(' '), s.size());
  std::string out(s.substr(a));
  out.append(a, ' ');
  return out;
}

}  // namespace

// The name is padded with blanks and cut at name_length, with no terminating null, so readers have
// to go by the length.
void ksp_monitor_t::set_name(std::string_view s) {
  name.fill(' ');
  std::copy_n(s.begin(), std::min(s.size(), name_length), name.begin());
}

std::string_view ksp_monitor_t::name_view() const {
  return trim_trailing(std::string_view(name.data(), name.size()));
}

void ksp_monitor_t::print_header() const {
  std::string line = "KSP solver";
  line += "  ";
  line += " | ";
  line += "Field";
  line.append(14, ' ');
  line += "Iters:";
  line.append(3, ' ');
  line += "Start residual:";
  line.append(3, ' ');
  line += "Final residual:";
  vork_log.message(line);
}

void ksp_monitor_t::print_result(int32_t step) const {
  if (name_view().empty()) vork_error("Krylov solver name is not set");
  std::string line = left_adjust(fmt_int(step, 12));
  line += " | ";
  line += left_adjust(std::string_view(name.data(), name.size()));
  line += ' ';
  line += fmt_int(iter, 6);
  line.append(3, ' ');
  line += fmt_exp(res_start, 15, 9);
  line.append(3, ' ');
  line += fmt_exp(res_final, 15, 9);
  vork_log.message(line);
}

ksp_t::ksp_t() = default;
ksp_t::~ksp_t() = default;

// Equality passes here, while a loop testing rnorm < abs_tol carries on at equality. A NaN
// residual compares false and counts as not converged.
bool ksp_t::is_converged(int32_t /*iter*/, double residual) const {
  return residual <= abs_tol;
}

void ksp_t::krylov_init(int32_t max_iter_, std::optional<double> rel_tol_,
                        std::optional<double> abs_tol_, pc_t* pc_,
                        std::optional<bool> monitor_) {
  krylov_free();
  rel_tol = rel_tol_.value_or(1.0e-9);
  abs_tol = abs_tol_.value_or(1.0e-9);
  max_iter = max_iter_;
  if (pc_ != nullptr) {
    // A preconditioner the solver set beforehand is kept. The identity is created on first need
    // and owned here, whereas pc itself is a plain pointer.
    pc = pc_;
  } else if (pc == nullptr) {
    if (!ident_pc) ident_pc = std::make_unique<ident_t>();
    pc = ident_pc.get();
  }
  monitor = monitor_.value_or(false);
}

void ksp_t::monitor_iter(int32_t iter, double residual) const {
  if (!monitor) return;
  // The first printed iteration of a correction solve opens the section that monitor_start put
  // off, so a solve that prints nothing leaves no empty heading.
  if (section_deferred_) {
    section_deferred_ = false;
    open_monitor_section(deferred_name_);
  }
  // The offset makes numbering run on across correction solves: iteration 3 after 40 earlier ones
  // prints as 43.
  vork_log.message(fmt_int(iter + monitor_offset_, 6) + fmt_exp(residual, 18, 9));
}

void ksp_t::monitor_start(std::string_view name) const {
  if (!monitor) return;
  if (refining_) {
    section_deferred_ = true;
    // Copied into an owned string because the view may no longer be valid when the section is
    // opened.
    deferred_name_ = std::string(name);
    return;
  }
  open_monitor_section(name);
}

void ksp_t::open_monitor_section(std::string_view name) const {
  vork_log.section("Krylov monitor (" + std::string(trim_trailing(name)) + ")");
  vork_log.newline();
  vork_log.open_block();
  vork_log.message(" Iter.          Residual");
  vork_log.message(std::string(25, '-'));
}

void ksp_t::monitor_stop() const {
  if (!monitor) return;
  if (section_deferred_) {  // nothing was printed
    section_deferred_ = false;
    return;
  }
  vork_log.close_block();
  vork_log.end_section();
  vork_log.newline();
}

// Fills the result for a solve that has not iterated. True tells the caller to return at once:
// with a zero start residual, later divisions by inner products would be 0 / 0.
bool ksp_t::start_residual(ksp_monitor_t& res, double rnorm) {
  res.res_start = rnorm;
  res.res_final = rnorm;
  res.iter = 0;
  if (!dabscmp(rnorm, 0.0)) return false;
  res.converged = true;
  return true;
}

// Takes the caller's residual on trust and leaves x alone; finish_checked recomputes it and may
// replace x.
void ksp_t::finish(ksp_monitor_t& res, int32_t iter, double rnorm) const {
  res.res_final = rnorm;
  res.iter = iter;
  res.converged = is_converged(iter, rnorm);
}

// Recomputes the residual of the x handed in, using w as scratch space. A non-null grown also
// requests the size of the element products, needed to tell a drifted recurrence from the rounding
// floor.
void ksp_t::finish_checked(ksp_monitor_t& res, int32_t iter, const ax_t& Ax, field_t& x,
                           const double* f, double* w, int32_t n, const coef_t& coef,
                           bc_list_t& blst, gs_t& gs_h, const look_keeper_t* kept,
                           const ksp_progress_t* grown) const {
  double parts[2] = {0.0, 0.0};
  if (grown != nullptr) {
    look_parts(Ax, w, x.x(), f, coef, x, gs_h, blst, n, parts);
  } else {
    apply_operator(Ax, w, x.x(), coef, x, gs_h, blst, n);
    parts[0] = local_residual_sq(f, w, coef.mult.data(), n);
  }
  // The count depends on grown, so it must be null on all ranks or on none.
  MPI_Allreduce(MPI_IN_PLACE, parts, grown != nullptr ? 2 : 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  // Judges the solver's own iterate, so it comes before settle, which may replace or clear x.
  if (grown != nullptr) judge_growth(res, *grown, parts, coef);
  settle(res, iter, std::sqrt(parts[0]) / std::sqrt(coef.volume), x.x(), n, kept);
}

void ksp_t::judge_growth(ksp_monitor_t& res, const ksp_progress_t& grown, const double* parts,
                         const coef_t& coef) {
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  const double true_res = std::sqrt(parts[0]) * norm_fac;
  const double level = ksp_progress_t::level_of(grown.start_res, std::sqrt(parts[1]) * norm_fac);
  // Parting needs a finite true residual above both the drift limit and the rounding level;
  // otherwise the flags stay as the solve set them.
  if (std::isfinite(true_res) && true_res > ksp_progress_t::drift * grown.best &&
      true_res > level) {
    res.stalled = false;
    res.parted = true;
  }
}

void look_keeper_t::keep(double true_res, const double* const* u, int count, int32_t n) {
  // A res that is not positive means nothing is kept yet, so the first finite iterate is taken.
  // After that only a strictly smaller residual replaces it, and ties or NaN leave the store
  // unchanged.
  if (!(true_res < res) && res > 0.0) return;
  if (!std::isfinite(true_res)) return;
  const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
  // The storage only grows. The parts lie end to end with stride m, so for n = 1000 part 2 starts
  // at 2000.
  if (kept.size() < m * static_cast<std::size_t>(count)) kept.resize(m * count);
  for (int k = 0; k < count; ++k) std::copy_n(u[k], m, kept.data() + m * k);
  parts = count;
  res = true_res;
}

bool look_keeper_t::hand_on(double& true_res, double* const* u, int count, int32_t n) const {
  // Refuses when nothing is kept, the number of parts differs, or the current iterate is at least
  // as good. A NaN true_res fails that last comparison, so the kept iterate then replaces a broken
  // one.
  if (res <= 0.0 || parts != count || true_res <= res) return false;
  const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
  for (int k = 0; k < count; ++k) std::copy_n(kept.data() + m * k, m, u[k]);
  true_res = res;
  return true;
}

// Decides which iterate the caller receives: the current one, the kept one if it is better and the
// current misses the tolerance, or zero if neither beats the start. hand_on changes both x and
// true_res, so the two stay in step.
void ksp_t::settle(ksp_monitor_t& res, int32_t iter, double true_res, double* x, int32_t n,
                   const look_keeper_t* kept) const {
  res.iter = iter;
  // (A look's true residual is formed as this one is: the kept iterate's is its own.)
  if (kept != nullptr && !is_converged(iter, true_res)) kept->hand_on(true_res, x, n);
  // A NaN fails this test and goes on to the reset below.
  if (true_res <= res.res_start) {
    res.res_final = true_res;
    res.converged = is_converged(iter, true_res);
    return;
  }
  // The solve started from zero, so clearing x restores an iterate whose residual is res_start.
  // With a start of 2 and a true residual of 5, x becomes zero and 2 is reported; a NaN stays
  // visible in the result.
  rzero(x, n);
  if (std::isnan(true_res)) {
    res.res_final = true_res;
    res.converged = false;
  } else {
    res.res_final = res.res_start;
    res.converged = is_converged(iter, res.res_start);
  }
}

// Returns this rank's part of the squared norm; callers sum it over the ranks before taking the
// root.
double ksp_t::local_residual_sq(const double* f, const double* w, const double* mult,
                                int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = f[i] - w[i];
    s += d * d * mult[i];
  }
  return s;
}

// The order matters: the element-wise result is first summed over shared points, then the boundary
// conditions are applied, as the summation could otherwise put contributions back on constrained
// points.
void ksp_t::apply_operator(const ax_t& Ax, double* w, const double* u, const coef_t& coef,
                           const field_t& x, gs_t& gs_h, bc_list_t& blst, int32_t n) {
  Ax.compute(w, u, coef, *x.msh(), *x.Xh());
  gs_h.op_vector(w, n, 1);
  blst.apply_scalar_array(w, n);
}

// Classifies one look at the true residual as go on, floor or parted, and re-arms the thresholds
// for later looks. product is the norm of the element products, from which the rounding level is
// derived.
ksp_progress_t::verdict_t ksp_progress_t::judge(int32_t iter, look_t why, double true_res,
                                                double product, double rnorm) {
  seen = true_res;
  // (Before the count restarts: a look of a creep is no stall.)
  const bool creep_look = why == look_t::quiet && iter - quiet_from < stall;
  if (why == look_t::quiet && iter - quiet_from >= stall) ++stalled_looks;
  // Both counts restart at every look, so creep_look and the stall test above must read quiet_from
  // first.
  quiet_from = iter;
  creep_from = iter;
  // Thresholds move only when passed: a look at rnorm = 1e-6 under a higher mark lowers it to
  // 1e-7.
  if (rnorm < below) below = 0.1 * rnorm;
  if (rnorm > ceiling) ceiling = growth * rnorm;
  // (A true residual that is not a number is parted from all.) After a growth the recurrence
  // may also have grown away from the iterate.
  const bool parted = !(true_res <= drift * rnorm) ||
                      (why == look_t::grown && rnorm > drift * true_res);
  level = level_of(start_res, product);
  // A growth from within `growth` of the level has left the floor; one from far above it is
  // a jump on the way down.
  const double band = why == look_t::grown ? growth * level : level;
  const bool at_level = std::min(true_res, best) <= band;
  // The first look taken for this reason always counts as falling, having nothing to compare with,
  // so being at the level does not end the solve on it.
  const bool falling = why == look_t::below && (looked == 0.0 || true_res < (1.0 - margin) * looked);
  // A creep within `growth` of the level whose true residual has not fallen since the look
  // before has levelled off there (bicgstab + phmg sat at twice the level for 160 iterations).
  const bool levelled = creep_look && best <= growth * level && looked > 0.0 &&
                        !(true_res < (1.0 - margin) * looked);
  // Updated only after falling and levelled have been compared with the value from earlier looks.
  if (looked == 0.0 || true_res < looked) looked = true_res;
  // A non-monotone residual wandering near the floor, the true one with it, finds no new best.
  const bool wandering = !growth_ends && stalled_looks >= still && best <= growth * level;
  // Parted above the level: the recurrences, not the system, are out of accuracy.
  if (parted && std::isfinite(true_res) && true_res > level) return verdict_t::parted;
  // A parted recurrence reaches this line only with a true residual that is not finite or lies
  // within the level, and either way going on would gain nothing. Being at the level ends the
  // solve unless the residual is still falling.
  return parted || (at_level && !falling) || wandering || levelled ? verdict_t::floor
                                                                   : verdict_t::go_on;
}

// Fills parts with two rank-local squares: [0] the residual of u, [1] the element products of A u.
// Callers must reduce both before use; w is overwritten.
void ksp_t::look_parts(const ax_t& Ax, double* w, const double* u, const double* f,
                       const coef_t& coef, const field_t& x, gs_t& gs_h, bc_list_t& blst,
                       int32_t n, double* parts) {
  const double* mult = coef.mult.data();
  Ax.compute(w, u, coef, *x.msh(), *x.Xh());
  // Must be summed before the gather-scatter: there the large element contributions cancel, and
  // their size is what sets the rounding error.
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += w[i] * w[i] * mult[i];
  parts[1] = s;
  gs_h.op_vector(w, n, 1);
  blst.apply_scalar_array(w, n);
  parts[0] = local_residual_sq(f, w, mult, n);
}

ksp_progress_t::verdict_t ksp_t::look_at(ksp_progress_t& progress, look_keeper_t& keeper,
                                         ksp_progress_t::look_t why, int32_t iter, double rnorm,
                                         const ax_t& Ax, double* w, const double* u,
                                         const double* f, const coef_t& coef, const field_t& x,
                                         gs_t& gs_h, bc_list_t& blst, int32_t n) {
  double parts[2];
  look_parts(Ax, w, u, f, coef, x, gs_h, blst, n, parts);
  MPI_Allreduce(MPI_IN_PLACE, parts, 2, MPI_DOUBLE, MPI_SUM, vork_comm);
  // Every rank judges the same reduced sums, so with matching progress state they reach the same
  // verdict and leave their loops together.
  const ksp_progress_t::verdict_t v = judge_look(progress, why, iter, parts, rnorm, coef);
  // Follows judge_look because judge is what stores the residual in progress.seen.
  keeper.keep(progress.seen, u, n);
  return v;
}

ksp_progress_t::verdict_t ksp_t::judge_look(ksp_progress_t& progress,
                                            ksp_progress_t::look_t why, int32_t iter,
                                            const double* parts, double rnorm,
                                            const coef_t& coef) {
  const double norm_fac = 1.0 / std::sqrt(coef.volume);
  return progress.judge(iter, why, std::sqrt(parts[0]) * norm_fac,
                        std::sqrt(parts[1]) * norm_fac, rnorm);
}

// Repeatedly solves A d = f - A x from zero and adds d to x, as long as the last solve ended with
// its recurrence met or parted but without true convergence. x changes only when the true residual
// of x + d is smaller, so refinement cannot worsen it.
ksp_monitor_t ksp_t::refine(const ax_t& Ax, field_t& x, const double* f, int32_t n,
                            const coef_t& coef, bc_list_t& blst, gs_t& gs_h, int32_t limit,
                            ksp_monitor_t res) {
  if (refining_) return res;  // a correction solve: its caller goes on
  if (!res.converged && (res.recurrence_met || res.parted) && res.iter < limit) {
    // Marks the nested solves, so a refine reached from one of them returns at once instead of
    // recursing.
    refining_ = true;
    // The correction field is created on first need and kept for later calls.
    if (!refine_d_) {
      refine_d_ = std::make_unique<field_t>();
      refine_d_->init_external_dof(*x.dof());
    }
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
    refine_r_.resize(m);
    refine_w_.resize(m);
    double* d = refine_d_->x();
    double* r = refine_r_.data();
    double* w = refine_w_.data();
    const double norm_fac = 1.0 / std::sqrt(coef.volume);
    int32_t total = res.iter;
    while (!res.converged && (res.recurrence_met || res.parted) && total < limit) {
      apply_operator(Ax, w, x.x(), coef, x, gs_h, blst, n);
      for (int32_t i = 0; i < n; ++i) r[i] = f[i] - w[i];
      monitor_offset_ = total;
      // The correction gets just what is left of the budget: with a limit of 100 and 60 iterations
      // spent, at most 40.
      const ksp_monitor_t sub = solve(Ax, *refine_d_, r, n, coef, blst, gs_h, limit - total);
      monitor_offset_ = 0;
      total += sub.iter;
      res.iter = total;
      // Its iterations are already in the total, since they were spent whether or not the
      // correction is used.
      if (!(sub.res_final < sub.res_start)) break;  // the correction was dropped
      // x + d, judged by its own true residual; after a parting with the size of its
      // element products too, which give the rounding level of the system.
      for (int32_t i = 0; i < n; ++i) r[i] = x.x()[i] + d[i];
      double parts[2] = {0.0, 0.0};
      if (sub.parted) {
        look_parts(Ax, w, r, f, coef, x, gs_h, blst, n, parts);
      } else {
        apply_operator(Ax, w, r, coef, x, gs_h, blst, n);
        parts[0] = local_residual_sq(f, w, coef.mult.data(), n);
      }
      MPI_Allreduce(MPI_IN_PLACE, parts, sub.parted ? 2 : 1, MPI_DOUBLE, MPI_SUM, vork_comm);
      const double true_res = std::sqrt(parts[0]) * norm_fac;
      // The negated comparison also rejects a NaN. The trial sum sits in r, so x needs no undoing.
      if (!(true_res < res.res_final)) break;
      copy(x.x(), r, n);
      res.res_final = true_res;
      res.converged = is_converged(total, true_res);
      // The loop condition reads these flags, so they must describe the latest solve, not the
      // first.
      res.recurrence_met = sub.recurrence_met;
      res.stalled = sub.stalled;
      res.parted = sub.parted;
      // The correction's own level lies below that of the system: x + d within the latter
      // is at the floor.
      const double level =
          ksp_progress_t::level_of(res.res_start, std::sqrt(parts[1]) * norm_fac);
      if (sub.parted && true_res <= level) {
        res.parted = false;
        res.stalled = true;
      }
    }
    refining_ = false;
  }
  note_floor(res);
  return res;
}

// Warns once per solver object, and only when accuracy stopped the solve; running out of
// iterations or breaking down stays silent.
void ksp_t::note_floor(const ksp_monitor_t& res) {
  if (floor_noted_ || res.converged || tolerance_key.empty()) return;
  // Stopped by its limit (or a breakdown).
  if (!res.stalled && !res.recurrence_met && !res.parted) return;
  floor_noted_ = true;
  vork_log.warning("The tolerance " + fmt_sci(abs_tol, 13, 7) + " of " + tolerance_key +
                   " lies below the accuracy the solve reaches (" +
                   fmt_sci(res.res_final, 13, 7) +
                   "): its solves stop there and hand on their best iterate; the accuracy "
                   "named is that of the first such solve, the solver table gives each one's");
}

std::array<ksp_monitor_t, 3> ksp_t::solve_coupled(const ax_t& Ax, field_t& x, field_t& y,
                                                  field_t& z, const double* fx,
                                                  const double* fy, const double* fz, int32_t n,
                                                  const coef_t& coef, bc_list_t& blstx,
                                                  bc_list_t& blsty, bc_list_t& blstz,
                                                  gs_t& gs_h, std::optional<int32_t> niter) {
  // The solves run one after another because they share this object's work arrays. niter limits
  // each component separately.
  std::array<ksp_monitor_t, 3> res;
  res[0] = solve(Ax, x, fx, n, coef, blstx, gs_h, niter);
  res[1] = solve(Ax, y, fy, n, coef, blsty, gs_h, niter);
  res[2] = solve(Ax, z, fz, n, coef, blstz, gs_h, niter);
  return res;
}

void ksp_t::set_pc(pc_t* pc_) {
  // Only an unset or identity preconditioner may be replaced; any other stops the program instead
  // of being silently dropped.
  if (pc != nullptr && dynamic_cast<ident_t*>(pc) == nullptr &&
      dynamic_cast<device_ident_t*>(pc) == nullptr)
    vork_error("Preconditioner already defined");
  pc = pc_;
}

}  // namespace vork
