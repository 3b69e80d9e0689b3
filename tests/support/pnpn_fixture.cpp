/*
 * Sets up everything one Pn/Pn residual evaluation needs and forwards the fields to the residual
 * kernels in their argument order. The constructor goes from mesh to dofmap to coefficients, then
 * fills the fields and marks the boundary facets. Later steps read what earlier ones built, so
 * their order matters. The scratch registry is a global that the constructor initialises and the
 * destructor frees, so two boxes must not be alive at the same time.
 */
#include "pnpn_fixture.hpp"

#include <cmath>
#include <limits>

#include "registries/scratch_registry.hpp"

namespace vork::test {

pnpn_box::pnpn_box(int32_t lx, int32_t nx, int32_t ny, int32_t nz, bool deformed,
                   bool with_facets) {
  box_options opt;
  opt.deformed = deformed;
  box_mesh(ch.msh, nx, ny, nz, opt);
  ch.build(lx);
  coef.init_all(ch.gs);
  n = ch.dof.size();
  // Needs the finished dofmap, so it comes after ch.build(); the pool keeps working on this box's
  // points until the destructor frees it.
  vork_scratch_registry.init(std::nullopt, std::nullopt, &ch.dof);
  for (field_t* f : {&p, &p_res, &u, &v, &w, &u_e, &v_e, &w_e, &f_x, &f_y, &f_z, &u_res,
                     &v_res, &w_res, &mu, &rho})
    f->init_external_dof(ch.dof);
  set(p, [](double x, double y, double z) { return std::sin(x) * std::cos(0.7 * y) + 0.1 * z; });
  set(u, [](double x, double y, double z) { return std::cos(0.3 * x + y) * (1.0 + 0.2 * z); });
  set(v, [](double x, double y, double z) { return std::sin(0.5 * x * y) - 0.3 * z; });
  set(w, [](double x, double y, double z) { return 0.2 * x - std::cos(y + 0.4 * z); });
  set(u_e, [](double x, double y, double z) { return std::sin(y) * std::cos(z) + 0.1 * x * x; });
  set(v_e, [](double x, double y, double z) { return std::cos(x - 0.5 * z) * y; });
  set(w_e, [](double x, double y, double z) { return std::sin(0.6 * x + 0.2 * y) + z * y; });
  set(f_x, [](double x, double y, double z) { return 1.0 + x * y - z; });
  set(f_y, [](double x, double y, double z) { return std::exp(-0.1 * x) * std::sin(z + y); });
  set(f_z, [](double x, double y, double z) { return 0.5 * z * z - y + 0.3 * x; });
  set(mu, [](double x, double y, double z) { return 0.01 * (1.0 + 0.5 * std::sin(x + y + z)); });
  set(rho, [](double x, double y, double z) { return 1.2 + 0.3 * std::cos(x * z) + 0.1 * y; });

  // Both conditions are initialised and finalised even without facets, so the residuals can be
  // called with empty sets.
  dir.init_from_components(coef);
  sym.init_from_components(coef);
  if (with_facets) {
    for (int32_t e = 0; e < ch.msh.nelv; ++e) {
      // The position in the box follows from the global element number, so the marked facets do
      // not depend on how elements are split among ranks. With nx = 3 and ny = 2, element 3 has ex
      // = 0, ey = 1 and gets facet 0 in dir; element 5 has ex = 2 and gets facet 1 in sym. Element
      // 0 gets both facets 0 and 2.
      const int32_t g = ch.msh.offset_el + e;
      const int32_t ex = g % nx, ey = (g / nx) % ny;
      if (ex == 0) dir.mark_facet(0, e);
      if (ey == 0) dir.mark_facet(2, e);
      if (ex == nx - 1) sym.mark_facet(1, e);
    }
  }
  dir.finalize();
  sym.finalize();
}

pnpn_box::~pnpn_box() {
  dir.free();
  sym.free();
  vork_scratch_registry.free();
}

void pnpn_box::set(field_t& f, const std::function<double(double, double, double)>& g) {
  for (int32_t i = 0; i < n; ++i) f.x()[i] = g(ch.dof.x[i], ch.dof.y[i], ch.dof.z[i]);
}

// Leaves mu, rho and the residual fields as they are, so a constant state still has the varying
// density and viscosity.
void pnpn_box::fill_all(double a) {
  for (field_t* f : {&p, &u, &v, &w, &u_e, &v_e, &w_e, &f_x, &f_y, &f_z}) *f = a;
}

void pnpn_box::pressure_residual(const pnpn_prs_res_t& res, const ax_t& Ax, double bd,
                                 double dt) {
  res.compute(p, p_res, u, v, w, u_e, v_e, w_e, f_x, f_y, f_z, coef, ch.gs, dir, sym, Ax, bd,
              dt, &mu, &rho);
}

void pnpn_box::velocity_residual(const pnpn_vel_res_t& res, const ax_t& Ax, double bd,
                                 double dt) {
  res.compute(Ax, u, v, w, u_res, v_res, w_res, p, f_x, f_y, f_z, coef, ch.msh, ch.Xh, &mu, &rho,
              bd, dt, n);
}

// The fields are given back only after the loop, so all requests are outstanding together and
// cover count different fields. A kernel that reads a scratch value before writing it then yields
// NaN.
void pnpn_box::poison_scratch(int32_t count) {
  std::vector<int32_t> idx(static_cast<std::size_t>(count));
  for (auto& i : idx) vork_scratch_registry.request_field(i, false) =
      std::numeric_limits<double>::quiet_NaN();
  vork_scratch_registry.relinquish_field_multiple(idx);
}

}  // namespace vork::test
