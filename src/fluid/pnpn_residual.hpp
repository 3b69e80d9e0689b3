#pragma once
// The two right-hand sides of a correction pass of the Pn/Pn step: the pressure residual, from
// which the pressure correction is solved, and the velocity residual of the coupled velocity
// correction. Each also leaves in the coefficients the Helmholtz weights (h1, h2 and the h2
// flag) of the Krylov solve that follows it. Results are unassembled (element-local): the
// step sums them at shared points and applies its masks.
//
// Variants carry no data; compute reads no object state. Field arguments live on the
// scheme's dofmap, values addressed as one flat array of the rank's points.
#include <cstdint>

namespace vork {

class ax_t;
class coef_t;
class facet_normal_t;
class field_t;
class gs_t;
class mesh_t;
class space_t;

class pnpn_prs_res_t {
 public:
  virtual ~pnpn_prs_res_t() = default;
  /// p_res from the pressure p, the velocity (u, v, w), its extrapolation (u_e, v_e, w_e)
  /// and the momentum right-hand side (f_x, f_y, f_z); sets h1 = 1/rho, h2 = 0, flag off.
  /// Sums one intermediate over shared points through gs: collective. The event is accepted
  /// for the device variants and not used.
  virtual void compute(const field_t& p, field_t& p_res, const field_t& u, const field_t& v,
                       const field_t& w, const field_t& u_e, const field_t& v_e,
                       const field_t& w_e, const field_t& f_x, const field_t& f_y,
                       const field_t& f_z, coef_t& c_Xh, gs_t& gs_Xh,
                       const facet_normal_t& bc_prs_surface,
                       const facet_normal_t& bc_sym_surface, const ax_t& Ax, double bd,
                       double dt, const field_t* mu, const field_t* rho,
                       void* event = nullptr) const = 0;
};

class pnpn_vel_res_t {
 public:
  virtual ~pnpn_vel_res_t() = default;
  /// (u_res, v_res, w_res) = f - A u - grad p (mass-weighted gradient) on n points; sets
  /// h1 = mu, h2 = rho bd / dt and the flag. Local.
  virtual void compute(const ax_t& Ax, const field_t& u, const field_t& v, const field_t& w,
                       field_t& u_res, field_t& v_res, field_t& w_res, const field_t& p,
                       const field_t& f_x, const field_t& f_y, const field_t& f_z,
                       coef_t& c_Xh, const mesh_t& msh, const space_t& Xh, const field_t* mu,
                       const field_t* rho, double bd, double dt, int32_t n) const = 0;
};

/// The boundary terms that close both pressure residuals: b = 0, then the symmetry facets'
/// normal part of a into b; a = 0, then the normal velocity (u, v, w) on the strong
/// velocity facets into a; last p_res = p_res - (a1 + a2 + a3) bd/dt - (b1 + b2 + b3).
void pnpn_prs_res_boundary_terms(double* p_res, double* const (&a)[3], double* const (&b)[3],
                                 const field_t& u, const field_t& v, const field_t& w,
                                 const facet_normal_t& bc_prs_surface,
                                 const facet_normal_t& bc_sym_surface, double bd, double dt,
                                 int32_t n);

/// The value of the first point of a material-property field; `fallback` on a rank without
/// points (no point there uses the value).
double pnpn_first_value(const field_t* f, double fallback);

/// Density and viscosity of a plain pressure residual: the first values of its properties.
struct pnpn_prs_props {
  double rho1;
  double mu1;
};

/// The opening of both plain pressure residuals: the properties' first values, the weights
/// of the pressure solve (h1 = 1/rho, h2 = 0, mass term off), then curl(curl u_e) into
/// (w1, w2, w3) through (t1, t2, t3), with work1 and work2 as the curls' work fields.
pnpn_prs_props pnpn_prs_res_open(field_t& t1, field_t& t2, field_t& t3, field_t& w1,
                                 field_t& w2, field_t& w3, field_t& work1, field_t& work2,
                                 const field_t& u_e, const field_t& v_e, const field_t& w_e,
                                 coef_t& c_Xh, const field_t* mu, const field_t* rho);

}  // namespace vork
