#pragma once
// The Pn/Pn scalar scheme ("pnpn", shown as "Modular (Pn/Pn)"): explicit advection and source
// terms extrapolated in time (or OIFS), a BDF time derivative and one implicit Helmholtz solve
// per step for a correction that is zero on the strongly constrained points.
#include <memory>
#include <string>

#include "bc/zero_dirichlet.hpp"
#include "common/projection.hpp"
#include "common/rhs_maker.hpp"
#include "fluid/advection.hpp"
#include "math/ax.hpp"
#include "scalar/scalar_residual.hpp"
#include "scalar/scalar_scheme.hpp"

namespace vork {

class scalar_pnpn_t final : public scalar_scheme_t {
 public:
  scalar_pnpn_t() = default;
  ~scalar_pnpn_t() override { scalar_pnpn_t::free(); }

  /// free(), the common set-up with the display name "Modular (Pn/Pn)", the operator,
  /// residual and makers, the work fields, the boundary conditions ("boundary_conditions" of
  /// `params`), the correction mask, the projection, "oifs" of `numerics_params` and the
  /// advection term ("advection" of `params`, default true). The checkpoint record must point
  /// at the time state. Collective.
  void init(mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params, json_file& numerics_params,
            user_t& user, chkp_t& chkp, field_series_t& ulag, field_series_t& vlag,
            field_series_t& wlag, time_scheme_controller_t& time_scheme, field_t& rho) override;
  void free() override;
  /// s and both lags: times the inverse multiplicity, then summed over shared points, so a
  /// shared point holds the average of its copies; abx1 and abx2 stay as read. Collective.
  void restart(chkp_t& chkp) override;
  /// One step; nothing at all when frozen (ksp_result then stays as it was). `ksp_result`
  /// receives the solver's record under the scalar's name (cut at 18). Collective.
  void step(time_state_t& time, time_scheme_controller_t& time_scheme,
            time_step_controller_t& dt_controller, ksp_monitor_t& ksp_result) override;
  /// The strong values into s: apply, gather-scatter minimum, apply, gather-scatter maximum;
  /// then every condition's updated flag is cleared. Collective.
  void apply_strong_bcs(const time_state_t& time);
  /// Builds `bcs` from "boundary_conditions". A bad zone index, a zone used twice or left
  /// without a condition, or labeled zones without any entry stop every rank with the
  /// "*** ERROR ***: " line. Collective.
  void setup_bcs(user_t& user);
  /// Not without its advection term ("advection" false) nor when frozen.
  bool advected() const override { return advection_on && !freeze; }

  field_t s_res;
  field_t ds;
  std::unique_ptr<ax_t> ax;
  projection_t projection;
  zero_dirichlet_t strong_zero_bc;
  bc_list_t correction_bcs;
  std::unique_ptr<advection_t> advection;
  bool advection_on = true;  // "advection"
  bool oifs = false;
  field_t advs;
  std::unique_ptr<scalar_residual_t> residual;
  std::unique_ptr<rhs_maker_ext_t> make_ext;
  std::unique_ptr<rhs_maker_bdf_t> make_bdf;
  std::unique_ptr<rhs_maker_oifs_t> make_oifs;
  field_t abx1;
  field_t abx2;

 private:
  std::string region_, residual_region_, solve_region_;  // profiler regions of the step
};

}  // namespace vork
