#pragma once
// All transported scalars of a case, in case-file order: built from "case.scalar" (one) or
// "case.scalars" (an array), each under a unique name through its holder and the factory,
// registered with the checkpoint record, and stepped one after another after the flow.
#include <array>
#include <cstdint>
#include <vector>

#include "scalar/scalar_scheme_fctry.hpp"

namespace vork {

class scalars_t {
 public:
  scalars_t() = default;
  scalars_t(const scalars_t&) = delete;
  scalars_t& operator=(const scalars_t&) = delete;
  ~scalars_t() { free(); }

  /// One scheme per entry of the array `params` (n >= 1 entries). An entry without "name" is
  /// "s" when alone, else "s_<i>" (i from 1); two names equal up to trailing blanks stop with
  /// "Duplicate scalar field name detected: <name>. Please provide unique names for each
  /// scalar field." Each entry gets its final "name" before its scheme is set up.
  void init(int32_t n, mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params,
            json_file& numerics_params, user_t& user, chkp_t& chkp, field_series_t& ulag,
            field_series_t& vlag, field_series_t& wlag, time_scheme_controller_t& time_scheme,
            field_t& rho);
  /// One scheme from the object `params` ("name" defaults to "s").
  void init_single(mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params,
                   json_file& numerics_params, user_t& user, chkp_t& chkp, field_series_t& ulag,
                   field_series_t& vlag, field_series_t& wlag,
                   time_scheme_controller_t& time_scheme, field_t& rho);
  /// Every scheme's step in order, then (unless all are frozen) the solver-table header and
  /// one row per scheme that is not frozen, each judged by scalar_step_info. `velocity`, when
  /// given, is what the schemes advect with: the fluid's velocity of the level the step
  /// started from (the scalars step after the fluid).
  void step(time_state_t& time, time_scheme_controller_t& time_scheme,
            time_step_controller_t& dt_controller,
            const std::array<const field_t*, 3>& velocity = {});
  /// Every scheme's restart in order.
  void restart(chkp_t& chkp);
  /// Both lags of every scheme := its field, then its validate.
  void validate();
  /// The lag series of every scheme and the explicit-term fields of the Pn/Pn ones into the
  /// checkpoint record's lists.
  void register_lags_with_checkpoint(chkp_t& chkp);
  /// Frees every scheme in order; safe when empty.
  void free();

  std::vector<scalar_scheme_wrapper_t> schemes;

 private:
  void register_single(chkp_t& chkp);
};

}  // namespace vork
