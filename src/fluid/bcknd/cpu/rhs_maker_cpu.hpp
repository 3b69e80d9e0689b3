/*
 * Declares stateless makers: no class has data members and every compute is const, so what a call
 * works on comes in through its arguments. Inputs are const, while the non-const fields and raw
 * double arrays can be written. The fluid forms take x, y, z triples where the scalar forms take a
 * single array. Raw pointers carry no length, so the caller must match them to n.
 */
#pragma once
// The CPU variants of the right-hand-side makers: single passes over the local points, no
// communication. The ext and bdf makers borrow their temporaries from
// vork_scratch_registry and return them before leaving.
#include "common/rhs_maker.hpp"

namespace vork {

class rhs_maker_sumab_cpu_t final : public rhs_maker_sumab_t {
 public:
  // No point count is passed here, unlike in the other makers, so it has to come from the fields.
  void compute_fluid(field_t& uu, field_t& vv, field_t& ww, const field_t& u, const field_t& v,
                     const field_t& w, const field_series_t& uulag, const field_series_t& vvlag,
                     const field_series_t& wwlag, const double* ext,
                     int32_t nab) const override;
};

class rhs_maker_ext_cpu_t final : public rhs_maker_ext_t {
 public:
  void compute_scalar(field_t& fs_lag, field_t& fs_laglag, double* fs, double rho,
                      const double* ext, int32_t n) const override;
  // Both older triples are non-const, so a call can change the stored history as well as bfx, bfy,
  // bfz; the bdf maker takes its history as const.
  void compute_fluid(field_t& abx1, field_t& aby1, field_t& abz1, field_t& abx2, field_t& aby2,
                     field_t& abz2, double* bfx, double* bfy, double* bfz, double rho,
                     const double* ext, int32_t n) const override;
};

class rhs_maker_bdf_cpu_t final : public rhs_maker_bdf_t {
 public:
  void compute_scalar(const field_series_t& s_lag, double* fs, const field_t& s,
                      const double* B, double rho, double dt, const double* bd, int32_t nbd,
                      int32_t n) const override;
  // Blag and Blaglag come in beside B; the scalar form gets B alone.
  void compute_fluid(const field_series_t& ulag, const field_series_t& vlag,
                     const field_series_t& wlag, double* bfx, double* bfy, double* bfz,
                     const field_t& u, const field_t& v, const field_t& w, const double* B,
                     const double* Blag, const double* Blaglag, double rho, double dt,
                     const double* bd, int32_t nbd, int32_t n) const override;
};

class rhs_maker_oifs_cpu_t final : public rhs_maker_oifs_t {
 public:
  void compute_fluid(const double* phi_x, const double* phi_y, const double* phi_z,
                     double* bfx, double* bfy, double* bfz, double rho, double dt,
                     int32_t n) const override;
  void compute_scalar(const double* phi_s, double* fs, double rho, double dt,
                      int32_t n) const override;
};

}  // namespace vork
