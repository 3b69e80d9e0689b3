#pragma once
// The right-hand-side makers of the accelerator backend: the arithmetic of the CPU makers on
// device memory, with raw arrays as handles of their device copies (found in the device
// layer's address table) and fields through their device addresses. The kernels are not part
// of this build: an operation looks up its raw arrays ("Array not associated with device"
// when one has no copy) and returns without changing anything; the sum maker looks up
// nothing. Empty arrays (n < 1) are not looked up.
#include "common/rhs_maker.hpp"

namespace vork {

class rhs_maker_sumab_device_t final : public rhs_maker_sumab_t {
 public:
  void compute_fluid(field_t& uu, field_t& vv, field_t& ww, const field_t& u, const field_t& v,
                     const field_t& w, const field_series_t& uulag, const field_series_t& vvlag,
                     const field_series_t& wwlag, const double* ext,
                     int32_t nab) const override;
};

class rhs_maker_ext_device_t final : public rhs_maker_ext_t {
 public:
  /// Looks up fs.
  void compute_scalar(field_t& fs_lag, field_t& fs_laglag, double* fs, double rho,
                      const double* ext, int32_t n) const override;
  /// Looks up bfx, bfy, bfz.
  void compute_fluid(field_t& abx1, field_t& aby1, field_t& abz1, field_t& abx2, field_t& aby2,
                     field_t& abz2, double* bfx, double* bfy, double* bfz, double rho,
                     const double* ext, int32_t n) const override;
};

class rhs_maker_bdf_device_t final : public rhs_maker_bdf_t {
 public:
  /// Looks up fs and B.
  void compute_scalar(const field_series_t& s_lag, double* fs, const field_t& s,
                      const double* B, double rho, double dt, const double* bd, int32_t nbd,
                      int32_t n) const override;
  /// Looks up bfx, bfy, bfz, B, Blag and Blaglag.
  void compute_fluid(const field_series_t& ulag, const field_series_t& vlag,
                     const field_series_t& wlag, double* bfx, double* bfy, double* bfz,
                     const field_t& u, const field_t& v, const field_t& w, const double* B,
                     const double* Blag, const double* Blaglag, double rho, double dt,
                     const double* bd, int32_t nbd, int32_t n) const override;
};

class rhs_maker_oifs_device_t final : public rhs_maker_oifs_t {
 public:
  /// Looks up phi_x, phi_y, phi_z, bfx, bfy, bfz.
  void compute_fluid(const double* phi_x, const double* phi_y, const double* phi_z,
                     double* bfx, double* bfy, double* bfz, double rho, double dt,
                     int32_t n) const override;
  /// Looks up phi_s and fs.
  void compute_scalar(const double* phi_s, double* fs, double rho, double dt,
                      int32_t n) const override;
};

}  // namespace vork
