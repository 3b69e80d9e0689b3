#pragma once
// Advection by operator-integration-factor splitting: each velocity level the backward-
// difference formula needs is weighted with its coefficient and the mass matrix and carried
// from its own time to the new time by classical Runge-Kutta sub-steps of the pure convection
// equation; their sum replaces the backward-difference history term. The convecting velocity
// at a sub-step time is interpolated in time from a history of earlier velocities kept on a
// finer Gauss space, in the reference directions (R(u, v, w): the velocity mapped to the fine
// space, then set_convect_rst).
//
// Exactly one compute or compute_scalar per step, after the coefficient controller was set
// for the step and before the caller shifts its lag series: each call shifts the history by
// one level. The output is overwritten. No communication; unassembled element values.
// Three-dimensional meshes only.
#include <array>
#include <cstdint>

#include "common/aligned.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "field/field_series.hpp"
#include "fluid/advection.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"
#include "sem/time_interpolator.hpp"

namespace vork {

class time_scheme_controller_t;

class adv_oifs_t : public advection_t {
 public:
  ~adv_oifs_t() override { adv_oifs_t::free(); }

  /// free(), then max(1, trunc(oifs_cfl / 2)) sub-steps, the fine Gauss space of lx_fine
  /// points per direction, its interpolator and metrics, the fine fields, and the history from
  /// lags 1 and 2 of the velocity series. Keeps references to the series, the time levels
  /// (entry 0 newest) and the controller. Stops on a two-dimensional mesh.
  void init(int32_t lx_fine, const coef_t& coef, double oifs_cfl, field_series_t& ulag,
            field_series_t& vlag, field_series_t& wlag, const std::array<double, 10>& dtlag,
            const std::array<double, 10>& tlag, const time_scheme_controller_t& time_coeffs,
            field_series_t* slag = nullptr);
  /// (fx, fy, fz) = the sum over the levels of bdf(k) B (velocity level k - 1), each carried
  /// from its time to the new one, the newest level being (vx, vy, vz).
  void compute(const field_t& vx, const field_t& vy, const field_t& vz, field_t& fx, field_t& fy,
               field_t& fz, const space_t& Xh, const coef_t& coef, int32_t n,
               std::optional<double> dt = std::nullopt) override;
  /// The same for the scalar s and its lag series; the history follows (vx, vy, vz). Stops
  /// when the term was made without a scalar lag series.
  void compute_scalar(const field_t& vx, const field_t& vy, const field_t& vz, const field_t& s,
                      field_t& fs, const space_t& Xh, const coef_t& coef, int32_t n,
                      std::optional<double> dt = std::nullopt) override;
  /// Nothing (moving meshes are refused with this term).
  void compute_ale(const field_t& vx, const field_t& vy, const field_t& vz, const field_t& wx,
                   const field_t& wy, const field_t& wz, field_t& fx, field_t& fy, field_t& fz,
                   const space_t& Xh, const coef_t& coef, int32_t n,
                   std::optional<double> dt = std::nullopt) override;
  /// Nothing.
  void recompute_metrics(const coef_t& coef, bool moving) override;
  void free() override;

  /// Shifts the history one level back and stores R(vx, vy, vz) as its newest level.
  virtual void set_convecting_velocity(const field_t& vx, const field_t& vy, const field_t& vz);
  /// After a restart restored the velocity series: the history as the uninterrupted run held
  /// it at the end of the last step, newest level R(lag 0), the one before R(lag 1).
  void rebuild_history();

  int32_t n_substeps = 1;
  coef_t coef_fine;                  // only the nine metric arrays are filled
  const coef_t* coef_sol = nullptr;  // not owned
  interpolator_t to_fine;            // (space_fine, space_sol)
  space_t space_fine;
  const space_t* space_sol = nullptr;  // not owned
  time_interpolator_t conv_interp;
  field_series_t *ulag = nullptr, *vlag = nullptr, *wlag = nullptr, *slag = nullptr;
  const double* tlag = nullptr;
  const double* dtlag = nullptr;
  const time_scheme_controller_t* time_coeffs = nullptr;
  dofmap_t dof_fine;  // the one point numbering of every fine field
  field_t cr, cs, ct;
  field_series_t cr_lag, cs_lag, ct_lag;
  std::array<field_t, 9> work;
  field_list_t conv_k1, conv_k23, conv_k4;
  aligned_vector<double> u_fine, v_fine, w_fine;

 private:
  /// cr, cs, ct = R(u, v, w).
  void convecting(const field_t& u, const field_t& v, const field_t& w);
  /// Levels of the first list (one per output) convected into the outputs.
  template <int N>
  void integrate(field_t* const (&out)[N], const field_t* const (&cur)[N],
                 field_series_t* const (&lags)[N], const coef_t& coef, const space_t& Xh,
                 int32_t n);
};

}  // namespace vork
