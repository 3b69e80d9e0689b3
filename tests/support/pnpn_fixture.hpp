#pragma once
// A box of hexahedra with its coefficients and the fields of one Pn/Pn correction pass:
// pressure, velocity, extrapolated velocity, momentum right-hand side, residuals, density
// and viscosity, filled with smooth functions of the coordinates (the same values on any rank
// count), the scratch pool on the same dofmap, and two facet-normal conditions: strong
// velocity facets on x = 0 and y = 0, symmetry facets on x = nx. Collective.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bc/facet_normal.hpp"
#include "field/field.hpp"
#include "fluid/pnpn_residual.hpp"
#include "math/ax.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"

namespace vork::test {

struct pnpn_box {
  coef_chain ch;
  coef_t coef;
  field_t p, p_res, u, v, w, u_e, v_e, w_e, f_x, f_y, f_z, u_res, v_res, w_res, mu, rho;
  facet_normal_t dir, sym;
  int32_t n = 0;

  /// nx x ny x nz elements of lx points; `with_facets` false leaves both conditions empty.
  pnpn_box(int32_t lx, int32_t nx, int32_t ny, int32_t nz, bool deformed,
           bool with_facets = true);
  ~pnpn_box();

  /// f(x, y, z) at every point.
  void set(field_t& f, const std::function<double(double, double, double)>& g);
  /// Every value of the pass fields becomes a.
  void fill_all(double a);
  /// The pressure residual into p_res from the pass fields (both condition sets, mu, rho).
  void pressure_residual(const pnpn_prs_res_t& res, const ax_t& Ax, double bd, double dt);
  /// The velocity residual into (u_res, v_res, w_res) from the pass fields.
  void velocity_residual(const pnpn_vel_res_t& res, const ax_t& Ax, double bd, double dt);
  /// Hands out `count` scratch fields filled with NaN and takes them back, so that the next
  /// requests meet stale contents.
  static void poison_scratch(int32_t count);
};

}  // namespace vork::test
