#pragma once
// The polynomial multigrid preconditioner ("phmg"): the mesh stays, the polynomial order
// falls level by level as the coarsening schedule says. Every level has its own space,
// numbering, gather-scatter, geometric factors, a homogeneous Dirichlet condition on the
// caller's marked facets, three work fields and a Chebyshev smoother (accelerated by point
// Jacobi or by the overlapping Schwarz smoother); the coarsest level is solved by the tree
// AMG. One application is one V-cycle. Level 0 borrows the caller's space, dofmap,
// gather-scatter and coefficients, which must outlive the preconditioner.
//
// update() does nothing: the coarse levels keep the geometry and coefficients of the set-up,
// also on a moving mesh. Set-up and every solve are collective.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bc/bc_list.hpp"
#include "bc/dirichlet.hpp"
#include "common/json_utils.hpp"
#include "field/field.hpp"
#include "krylov/bcknd/cpu/cheby.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/bcknd/device/cheby_device.hpp"
#include "krylov/bcknd/device/pc_jacobi_device.hpp"
#include "krylov/precon.hpp"
#include "math/ax.hpp"
#include "math/schwarz.hpp"
#include "multigrid/tamg_solver.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

class gs_t;
class mesh_t;

/// One level of the hierarchy. Objects point into it (the list at its condition, the
/// smoother at its Schwarz, Jacobi at its coefficients): it never moves after set-up.
struct phmg_lvl_t {
  phmg_lvl_t() = default;
  phmg_lvl_t(const phmg_lvl_t&) = delete;
  phmg_lvl_t& operator=(const phmg_lvl_t&) = delete;

  int32_t lvl = -1;
  int32_t smoother_itrs = 10;
  space_t* Xh = nullptr;       // level 0: the caller's; others: own_Xh
  dofmap_t* dm_Xh = nullptr;
  gs_t* gs_h = nullptr;
  schwarz_t schwarz;
  cheby_t cheby;
  cheby_device_t cheby_device;
  jacobi_t jacobi;
  device_jacobi_t device_jacobi;
  coef_t* coef = nullptr;
  bc_list_t bclst;
  dirichlet_t bc;
  field_t r, w, z;

  // What levels above 0 own.
  std::unique_ptr<space_t> own_Xh;
  std::unique_ptr<dofmap_t> own_dm;
  std::unique_ptr<gs_t> own_gs;
  std::unique_ptr<coef_t> own_coef;
};

class phmg_t : public pc_t {
 public:
  phmg_t() = default;
  phmg_t(const phmg_t&) = delete;
  phmg_t& operator=(const phmg_t&) = delete;
  ~phmg_t() override { phmg_t::free(); }

  /// Does nothing (see the header comment).
  void update() override;
  /// False with the Schwarz-accelerated smoother, whose correction is weighted after its sum.
  bool symmetric() const override { return !(lvls_ && lvls_[0].cheby.schwarz != nullptr); }
  /// z = one V-cycle applied to r (n values, the finest level's count); r is only read and
  /// every entry of z is written.
  void solve(double* z, const double* r, int32_t n) override;
  /// Releases the hierarchy; safe when never initialised and twice. The caller's objects
  /// are left untouched.
  virtual void free();
  /// Reads "smoother_iterations" (3), "smoother_cheby_acc" ("jacobi"), "coarse_grid.levels"
  /// (3), "coarse_grid.iterations" (1), "coarse_grid.cheby_degree" (4) with defaults written
  /// back, and "pcoarsening_schedule" when present (else 3, 1, not written back), then builds
  /// the hierarchy through init_from_components.
  virtual void init(coef_t& coef, bc_list_t& bclst, json_file& json);
  /// One V-cycle from level 0's r into level 0's z.
  virtual void mg_cycle();
  /// Builds the hierarchy: levels of 1 + each schedule entry points per direction. Stops
  /// when the object holds a hierarchy, or on a schedule entry below 1.
  virtual void init_from_components(coef_t& coef, bc_list_t& bclst, int32_t smoother_itrs,
                                    std::string_view cheby_acc, int32_t crs_lvls,
                                    int32_t crs_itrs, int32_t crs_cheby_degree,
                                    const std::vector<int32_t>& pcrs_sched);

  /// Level i, 0..nlvls-1.
  phmg_lvl_t& lvl(int32_t i) { return lvls_[static_cast<size_t>(i)]; }
  /// The interpolator between levels i - 1 and i, i in 1..nlvls-1.
  interpolator_t& intrp(int32_t i) { return intrp_[static_cast<size_t>(i - 1)]; }

  tamg_solver_t amg_solver;
  int32_t nlvls = 0;
  std::unique_ptr<ax_t> ax;
  mesh_t* msh = nullptr;

 private:
  void smooth(phmg_lvl_t& L);
  std::unique_ptr<phmg_lvl_t[]> lvls_;
  std::unique_ptr<interpolator_t[]> intrp_;
  std::vector<std::string> region_names_;  // "PHMG_level_<i>", made at set-up
  // Whether the coarse levels were asked for: the default count is cut to what the mesh
  // holds without a warning.
  bool crs_lvls_given_ = true;
};

/// The hierarchy summary in the log section "PHMG" (smoother kind 0 "CHEBY", 1 "CHEBY-acc
/// JACOBI", 2 "CHEBY-acc SCHWARZ").
void phmg_log_hierarchy(int32_t nlvls, int32_t smoother_kind, phmg_t& phmg);

}  // namespace vork
