#pragma once
// Projection of repeated solves of one symmetric system A x = b onto earlier solutions.
//
// Up to L earlier solutions x_1 .. x_m are kept with their assembled images A x_i (operator,
// gather-scatter sum, boundary mask), orthonormal in the energy inner product. Before a solve
// pre_solving removes from b its component in their span and keeps the matching part x_bar of
// the solution; after the solve post_solving adds x_bar back, appends the full solution and
// orthonormalises it. Inner products are weighted by the inverse multiplicity, (u, v) =
// sum u v mult over all ranks.
//
// Active in step tstep when space_size > 0 and tstep > hold_steps; with a variable time step
// the store is cleared in the step where dt changed and used again once dt has held for
// hold_steps steps. Everything but init with L < 1, free and clear is collective; every rank
// makes the same calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/aligned.hpp"

namespace vork {

class ax_t;
class bc_list_t;
class coef_t;
class gs_t;
class time_step_controller_t;

/// What an assembled image A x depends on besides x and the boundary mask: the geometry (its
/// build count, coef_t::generation) and this rank's Helmholtz coefficients h1, h2 and ifh2
/// (a hash of their bits). The time order's coefficient, the step size and the material
/// properties reach the operator through h1 and h2, a moved mesh through the geometry.
struct operator_stamp_t {
  uint64_t geometry = 0;
  uint64_t coeffs = 0;

  /// The stamp of the operator that coef describes now.
  static operator_stamp_t of(const coef_t& coef);
  bool operator==(const operator_stamp_t&) const = default;
};

/// Stops every rank, naming `key` and its value L, when `stores` stores of L vectors of n
/// values each (the two bases and x_proj) would not fit on some rank; nothing when L < 1.
/// Collective over vork_comm otherwise; called before the stores are allocated.
void projection_check_memory(const std::string& key, int32_t L, int32_t n, int32_t stores);

/// The post-solve decision of a store of L vectors held for hold_steps: L > 0, tstep >
/// hold_steps, and a fixed step or one unchanged for at least hold_steps steps.
bool projection_appends(int32_t L, int32_t hold_steps, int32_t tstep,
                        const time_step_controller_t& dt_controller);

class projection_t {
 public:
  projection_t() = default;
  projection_t(const projection_t&) = delete;
  projection_t& operator=(const projection_t&) = delete;
  ~projection_t() { free(); }

  /// Releases the storage; counters and settings stay. Safe when never initialised.
  void free();
  /// Releases, then sets space_size = L, hold_steps (5 when absent), reorthogonalize_basis
  /// (kept when absent) and basis_size = 0; allocates and zeroes the bases (n x L each) and
  /// x_proj (n) unless L < 1. rhs_norm and vectors_used are not touched.
  void init(int32_t n, int32_t L, std::optional<int32_t> hold_steps = std::nullopt,
            std::optional<bool> reorthogonalize = std::nullopt);
  /// The projection line of step tstep, and an empty line; nothing when vectors_used is 0.
  void log_info(std::string_view name, int32_t tstep) const;
  /// Before a solve: projects b (in place) when active; rebuilds the store first when
  /// reorthogonalize_basis is set and Ax, gs_h and bclst are all given. Otherwise a store
  /// whose images were made with another operator than the one coef describes now (a new
  /// time-order coefficient or step size, other material properties, a moved mesh, on any
  /// rank) is emptied and b left alone: projecting with those images would solve another
  /// system than the step's. The test shares the first reduction of the projection. Logs when
  /// `name` is given.
  void pre_solving(double* b, int32_t tstep, const coef_t& coef, int32_t n,
                   const time_step_controller_t& dt_controller,
                   std::optional<std::string_view> name = std::nullopt, const ax_t* Ax = nullptr,
                   gs_t* gs_h = nullptr, bc_list_t* bclst = nullptr);
  /// After a solve: adds x_bar to x and appends x when active.
  void post_solving(double* x, const ax_t& Ax, const coef_t& coef, bc_list_t& bclst,
                    gs_t& gs_h, int32_t n, int32_t tstep,
                    const time_step_controller_t& dt_controller);
  /// Recomputes every image and re-orthonormalises the store (modified Gram-Schmidt). A
  /// vector whose energy has become zero, negative or not a number under the operator is
  /// dropped (later ones move down) with the dependence warning on rank 0.
  void reorthogonalize(const ax_t& Ax, const coef_t& coef, gs_t& gs_h, bc_list_t& bclst,
                       int32_t n);
  /// b -= its component in the span (twice, one reduction per pass); x_proj = that part of
  /// the solution; rhs_norm and vectors_used describe b before. Nothing when the store is
  /// empty.
  void project_on(double* b, const coef_t& coef, int32_t n);
  /// x += x_proj (when the store is not empty), then x is appended (a full store restarts
  /// with x alone) and orthonormalised.
  void project_back(double* x, const ax_t& Ax, const coef_t& coef, bc_list_t& bclst,
                    gs_t& gs_h, int32_t n);
  /// Empties the store and zeroes both bases; x_proj stays.
  void clear(int32_t n);
  /// Orthonormalises column basis_size against the earlier ones (classical Gram-Schmidt
  /// twice, symmetrised products); a dependent vector is dropped with the warning "New vector
  /// not linearly indepependent!" on rank 0.
  void proj_ortho(const coef_t& coef, int32_t n);

  /// True when the post-solve of step tstep appends.
  bool appends(int32_t tstep, const time_step_controller_t& dt_controller) const {
    return projection_appends(space_size, hold_steps, tstep, dt_controller);
  }

  aligned_vector<double> x_basis;   // column i at i * n
  aligned_vector<double> ax_basis;  // A x_i, column i at i * n
  aligned_vector<double> x_proj;    // x_bar of the last projection
  int32_t basis_size = 0;           // m
  int32_t space_size = 0;           // L
  double ortho_tol = 1e-7;
  double rhs_norm = 0.0;
  int32_t vectors_used = 0;
  int32_t hold_steps = 0;
  bool reorthogonalize_basis = false;
  /// The operator the stored images were made with (set by every append and rebuild).
  operator_stamp_t made_with;

  double* x_col(int32_t i, int32_t n) { return x_basis.data() + static_cast<std::size_t>(i) * n; }
  double* ax_col(int32_t i, int32_t n) {
    return ax_basis.data() + static_cast<std::size_t>(i) * n;
  }
  /// Advances basis_size for an append (a full store restarts at 1) and copies x into its
  /// column; returns the column.
  int32_t store(const double* x, int32_t n);

 private:
  bool active(int32_t tstep) const { return space_size > 0 && tstep > hold_steps; }
  /// project_on; with `now`, a store made with another operator is emptied instead.
  void project_on(double* b, const coef_t& coef, int32_t n, const operator_stamp_t* now);
  std::vector<double> a_, a2_;  // coefficient work arrays, L each
};

}  // namespace vork
