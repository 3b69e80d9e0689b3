#pragma once
// Hybrid Schwarz multigrid preconditioner: one additive cycle over three polynomial levels of
// the same mesh. The fine level is the caller's space, a middle level has lx_mid points per
// direction (4 from lx 5 on, else max(lx - 1, 3)), the coarse level the element vertices. The
// fine and middle levels are smoothed by overlapping Schwarz; residuals go down by the
// transpose of the interpolation, corrections come up by the interpolation; the coarse level
// is solved by a Krylov solver (point-Jacobi by default) or by the tree algebraic multigrid.
// All smoothing and the coarse solve act on restrictions of the same residual; their
// corrections are added on the way up. The transfers and the coarse solve are symmetric, the
// smoothers' overlap weights are not (see schwarz.hpp): take it with GMRES rather than CG.
//
// Set-up marks every element of the caller's mesh deformed (the flags stay set). The caller's
// coef, with its space, dofmap, gather-scatter handle and mesh, is borrowed.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bc/bc_list.hpp"
#include "bc/zero_dirichlet.hpp"
#include "common/aligned.hpp"
#include "common/json_utils.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "krylov/krylov.hpp"
#include "krylov/precon.hpp"
#include "math/ax.hpp"
#include "math/schwarz.hpp"
#include "multigrid/tamg_solver.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

class mesh_t;

/// One level of the hierarchy; every field refers to an object held elsewhere.
struct multigrid_t {
  dofmap_t* dof = nullptr;
  gs_t* gs_h = nullptr;
  space_t* Xh = nullptr;
  coef_t* coef = nullptr;
  bc_list_t* bclst = nullptr;
  schwarz_t* schwarz = nullptr;
  field_t* e = nullptr;  // the level's correction
};

class hsmg_t : public pc_t {
 public:
  hsmg_t() = default;
  ~hsmg_t() override { hsmg_t::free(); }

  /// The coarse level takes the fine h1 of the same element vertex and no mass term; the
  /// smoothers and the middle level keep what set-up computed.
  void update() override;
  /// True with a Krylov coarse-grid solve (coarse_grid.solver other than tamg).
  bool varies() const override { return coarse_ksp != nullptr; }
  /// False: the Schwarz smoothers weight their summed correction after the sum.
  bool symmetric() const override { return false; }
  /// z = one cycle applied to r (n fine values; r unchanged). Allocates nothing of its own.
  /// Collective.
  void solve(double* z, const double* r, int32_t n) override;
  /// Releases everything it built; never the caller's objects. Safe when never built.
  virtual void free();
  /// Builds the hierarchy (logged in the section "HSMG"). Stops with "Polynomial order < 2
  /// not supported for hsmg precon" at lx <= 2, and, with a Krylov coarse solver, with
  /// "HSMG coarse grid preconditioner must be jacobi or ident (got NAME)" for "hsmg" or
  /// "phmg" (nothing would set those up). Collective.
  virtual void init_from_components(coef_t& coef, bc_list_t& bclst,
                                    std::string_view coarse_solver_name,
                                    std::string_view coarse_pc_name, bool monitor,
                                    int32_t amg_levels, int32_t amg_iters, int32_t cheby_degree);
  /// Reads "coarse_grid.solver" ("cg"), ".iterations" (10), ".preconditioner" ("jacobi"),
  /// ".monitor" (false), ".levels" (3) and ".cheby_degree" (4) from params, in this order,
  /// sets coarse_iters and builds. Collective.
  virtual void init(coef_t& coef, bc_list_t& bclst, json_file& params);

  mesh_t* msh = nullptr;  // not owned
  int32_t nlevels = 0;
  std::vector<multigrid_t> levels;  // 0 coarse, 1 middle, 2 fine
  gs_t gs_coarse, gs_mid;
  space_t Xh_coarse, Xh_mid;
  dofmap_t dm_coarse, dm_mid;
  coef_t coef_coarse, coef_mid;
  zero_dirichlet_t bc_coarse, bc_mid, bc_fine;
  bc_list_t bclst_coarse, bclst_mid, bclst_fine;
  schwarz_t schwarz_fine, schwarz_mid, schwarz_coarse;  // the coarse one is never built
  field_t e_fine, e_mid, e_coarse;
  std::unique_ptr<ksp_t> coarse_ksp;
  std::unique_ptr<tamg_solver_t> coarse_amg;
  int32_t coarse_iters = 0;
  std::unique_ptr<pc_t> coarse_pc;
  std::unique_ptr<ax_t> Ax;
  aligned_vector<double> r_work;  // fine size, used at fine and coarse size
  interpolator_t intp_fine_mid, intp_mid_coarse;
  aligned_vector<double> w_work;  // fine size, used at middle and fine size
  void* w_work_d = nullptr;       // device copies; never set in this build
  void* r_work_d = nullptr;
  void* event_hsmg = nullptr;
  void* event_gs = nullptr;
};

}  // namespace vork
