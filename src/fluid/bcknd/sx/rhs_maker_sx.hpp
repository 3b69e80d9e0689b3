#pragma once
// The vector-machine (SX) variants of the right-hand-side makers: every step is one
// whole-vector loop over the n local points, the three components of a velocity handled in
// the same pass (x, y, z). The ext and oifs makers compute the values of the CPU makers in
// the same loops; the sum maker adds the oldest level in a second pass; the bdf makers
// collect the lag terms in scratch fields and weight every level with the current mass
// matrix B (the lagged mass matrices of the fluid operation are not read). Temporaries come
// from vork_scratch_registry (ext 3 and 1, bdf 6 and 2, none for sum and oifs) and go back
// before the operation ends. No factory of this build creates these types.
#include "common/rhs_maker.hpp"

namespace vork {

class rhs_maker_sumab_sx_t final : public rhs_maker_sumab_t {
 public:
  /// The point count is the size of u's dofmap; ext[1] is used whatever nab is.
  void compute_fluid(field_t& uu, field_t& vv, field_t& ww, const field_t& u, const field_t& v,
                     const field_t& w, const field_series_t& uulag, const field_series_t& vvlag,
                     const field_series_t& wwlag, const double* ext,
                     int32_t nab) const override;
};

class rhs_maker_ext_sx_t final : public rhs_maker_ext_t {
 public:
  void compute_scalar(field_t& fs_lag, field_t& fs_laglag, double* fs, double rho,
                      const double* ext, int32_t n) const override;
  void compute_fluid(field_t& abx1, field_t& aby1, field_t& abz1, field_t& abx2, field_t& aby2,
                     field_t& abz2, double* bfx, double* bfy, double* bfz, double rho,
                     const double* ext, int32_t n) const override;
};

class rhs_maker_bdf_sx_t final : public rhs_maker_bdf_t {
 public:
  void compute_scalar(const field_series_t& s_lag, double* fs, const field_t& s,
                      const double* B, double rho, double dt, const double* bd, int32_t nbd,
                      int32_t n) const override;
  /// bf += (rho/dt) tb, tb = bd[1] (u B) + bd[k] (ulag(k-2) B) for k = 2..nbd in turn.
  void compute_fluid(const field_series_t& ulag, const field_series_t& vlag,
                     const field_series_t& wlag, double* bfx, double* bfy, double* bfz,
                     const field_t& u, const field_t& v, const field_t& w, const double* B,
                     const double* Blag, const double* Blaglag, double rho, double dt,
                     const double* bd, int32_t nbd, int32_t n) const override;
};

class rhs_maker_oifs_sx_t final : public rhs_maker_oifs_t {
 public:
  void compute_fluid(const double* phi_x, const double* phi_y, const double* phi_z,
                     double* bfx, double* bfy, double* bfz, double rho, double dt,
                     int32_t n) const override;
  void compute_scalar(const double* phi_s, double* fs, double rho, double dt,
                      int32_t n) const override;
};

}  // namespace vork
