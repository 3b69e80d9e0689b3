#pragma once
// Right-hand-side makers of the multistep flow and scalar schemes, each family behind an
// abstract type so that a compute backend can bring its own variant:
//   sumab: the velocity extrapolated to the new level from the current and lagged levels;
//   ext:   the extrapolated explicit terms (forcing, advection), shifting their lag storage;
//   bdf:   the lag terms of the backward-difference time derivative, added to the rhs;
//   oifs:  the lag sums of operator-integration-factor splitting, added to the rhs.
// Coefficient arrays and orders come from time_scheme_controller_t: `ext` arrays weight level
// n-k at position k, `bd` arrays hold the new level at position 0 and level n+1-k at k. In a
// lag series the field holds level n, lag 0 level n-1 and lag 1 level n-2. Arrays hold n
// doubles (the points of the fields' dofmap). No operation uses the maker object's state.
#include <cstdint>
#include <memory>

namespace vork {

class field_t;
class field_series_t;

class rhs_maker_sumab_t {
 public:
  virtual ~rhs_maker_sumab_t() = default;
  /// uu = ext[0] u + ext[1] ulag(0) (+ ext[2] ulag(1) when nab is 3), per component.
  virtual void compute_fluid(field_t& uu, field_t& vv, field_t& ww, const field_t& u,
                             const field_t& v, const field_t& w, const field_series_t& uulag,
                             const field_series_t& vvlag, const field_series_t& wwlag,
                             const double* ext, int32_t nab) const = 0;
};

class rhs_maker_ext_t {
 public:
  virtual ~rhs_maker_ext_t() = default;
  /// One component of compute_fluid.
  virtual void compute_scalar(field_t& fs_lag, field_t& fs_laglag, double* fs, double rho,
                              const double* ext, int32_t n) const = 0;
  /// On entry bf holds the explicit terms of level n, ab1 those of level n-1 and ab2 those of
  /// n-2. On return bf = rho (ext[0] bf + ext[1] ab1 + ext[2] ab2), ab2 the old ab1 and ab1
  /// the old bf.
  virtual void compute_fluid(field_t& abx1, field_t& aby1, field_t& abz1, field_t& abx2,
                             field_t& aby2, field_t& abz2, double* bfx, double* bfy,
                             double* bfz, double rho, const double* ext, int32_t n) const = 0;
};

class rhs_maker_bdf_t {
 public:
  virtual ~rhs_maker_bdf_t() = default;
  /// fs += rho/dt (bd[1] s + sum over the lags of bd[k+1] s_lag(k-1)) B, the current mass
  /// matrix B for every level.
  virtual void compute_scalar(const field_series_t& s_lag, double* fs, const field_t& s,
                              const double* B, double rho, double dt, const double* bd,
                              int32_t nbd, int32_t n) const = 0;
  /// bf += rho/dt (bd[1] B u + bd[2] Blag ulag(0) + bd[3] Blaglag ulag(1)) up to the order
  /// nbd, per component; with nbd 1 the lags and lagged mass matrices are not read.
  virtual void compute_fluid(const field_series_t& ulag, const field_series_t& vlag,
                             const field_series_t& wlag, double* bfx, double* bfy, double* bfz,
                             const field_t& u, const field_t& v, const field_t& w,
                             const double* B, const double* Blag, const double* Blaglag,
                             double rho, double dt, const double* bd, int32_t nbd,
                             int32_t n) const = 0;
};

class rhs_maker_oifs_t {
 public:
  virtual ~rhs_maker_oifs_t() = default;
  /// bf += rho/dt phi, per component.
  virtual void compute_fluid(const double* phi_x, const double* phi_y, const double* phi_z,
                             double* bfx, double* bfy, double* bfz, double rho, double dt,
                             int32_t n) const = 0;
  virtual void compute_scalar(const double* phi_s, double* fs, double rho, double dt,
                              int32_t n) const = 0;
};

// Factories: release what the slot holds, then fill it with the variant of the configured
// backend (the CPU one in this build).
void rhs_maker_sumab_fctry(std::unique_ptr<rhs_maker_sumab_t>& object);
void rhs_maker_ext_fctry(std::unique_ptr<rhs_maker_ext_t>& object);
void rhs_maker_bdf_fctry(std::unique_ptr<rhs_maker_bdf_t>& object);
void rhs_maker_oifs_fctry(std::unique_ptr<rhs_maker_oifs_t>& object);

}  // namespace vork
