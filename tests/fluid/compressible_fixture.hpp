#pragma once
// A compressible state on a box, with everything the right-hand side needs: geometric factors,
// fresh registries (the scratch pool on the box's dofmap), the five conservative fields and
// the primitive ones, mesh size, artificial viscosity, mu, kappa, both Helmholtz operators,
// an (empty) velocity condition list and the tableau; and the same with the entropy-viscosity
// model attached.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bc/bc_list.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "fluid/bcknd/cpu/compressible_ops_cpu.hpp"
#include "fluid/compressible_res_fctry.hpp"
#include "fluid/entropy_viscosity.hpp"
#include "fluid/regularization_fctry.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "math/ax.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"
#include "support/field_fixture.hpp"
#include "time_schemes/runge_kutta_time_scheme.hpp"

namespace vork::test {

/// Primitive state (rho, u, v, w, p) at a point.
using prim_fn = std::function<std::array<double, 5>(double x, double y, double z)>;

/// The 3 x 3 x 3 box of unit elements on [0, 3]^3, periodic in every direction.
inline void periodic_box3(mesh_t& msh) {
  pnpn_box_mesh(msh, {3, 3, 3}, {true, true, true}, {0.0, 0.0, 0.0}, {3.0, 3.0, 3.0});
}

struct compressible_box {
  coef_chain ch;
  coef_t coef;
  field_t rho, m_x, m_y, m_z, E, p, u, v, w, h, visc, mu, kappa;
  std::unique_ptr<ax_t> ax, ax_full;
  std::unique_ptr<compressible_rhs_t> rhs;
  runge_kutta_time_scheme_t rk;
  bc_list_t bcs;
  time_state_t time;
  double gamma = 1.4;
  int32_t n = 0;

  /// `make_mesh` fills the (finalized) mesh; lx points per direction. Collective.
  compressible_box(const std::function<void(mesh_t&)>& make_mesh, int32_t lx,
                   double gamma_in = 1.4)
      : compressible_box(
            [&](coef_chain& c) {
              make_mesh(c.msh);
              c.build(lx);
            },
            gamma_in) {}
  /// `make_chain` builds the whole chain (mesh, space, dofmap, gather-scatter). Collective.
  explicit compressible_box(const std::function<void(coef_chain&)>& make_chain,
                            double gamma_in = 1.4)
      : gamma(gamma_in) {
    make_chain(ch);
    coef.init_all(ch.gs);
    n = ch.dof.size();
    vork_registry.init();
    vork_scratch_registry.init(std::nullopt, std::nullopt, &ch.dof);
    for (field_t* f : fields()) f->init_external_dof(ch.dof);
    ax_helm_factory(ax, false);
    ax_helm_factory(ax_full, true);
    compressible_rhs_factory(rhs, gamma);
    bcs.init();
    h = 0.1;
  }
  ~compressible_box() {
    vork_scratch_registry.free();
    vork_registry.free();
  }

  std::array<field_t*, 13> fields() {
    return {&rho, &m_x, &m_y, &m_z, &E, &p, &u, &v, &w, &h, &visc, &mu, &kappa};
  }
  /// The five conservative fields, in the order of the right-hand side.
  std::array<field_t*, 5> q() { return {&rho, &m_x, &m_y, &m_z, &E}; }

  /// Conservative and primitive fields from the primitive state `f` at every point.
  void set_state(const prim_fn& f) {
    for (int32_t i = 0; i < n; ++i) {
      const auto s = f(ch.dof.x[i], ch.dof.y[i], ch.dof.z[i]);
      rho.x()[i] = s[0];
      u.x()[i] = s[1];
      v.x()[i] = s[2];
      w.x()[i] = s[3];
      p.x()[i] = s[4];
      m_x.x()[i] = s[0] * s[1];
      m_y.x()[i] = s[0] * s[2];
      m_z.x()[i] = s[0] * s[3];
      E.x()[i] = s[4] / (gamma - 1.0) + 0.5 * s[0] * (s[1] * s[1] + s[2] * s[2] + s[3] * s[3]);
    }
  }

  /// One step of size dt with the tableau as it stands.
  void advance(double dt) {
    rhs->advance_primitive_variables(rho, m_x, m_y, m_z, E, p, u, v, w, *ax, *ax_full, coef,
                                     ch.gs, h, visc, mu, kappa, bcs, time, rk, dt);
  }
  /// One step of size dt with the tableau of `order`.
  void step(int32_t order, double dt) {
    rk.init(order);
    advance(dt);
  }

  /// The values of the five conservative fields, and putting them back.
  std::vector<std::vector<double>> snapshot() {
    std::vector<std::vector<double>> out;
    for (field_t* f : q()) out.emplace_back(f->x(), f->x() + n);
    return out;
  }
  void restore(const std::vector<std::vector<double>>& s) {
    for (int k = 0; k < 5; ++k) std::copy(s[k].begin(), s[k].end(), q()[k]->x());
  }

  /// The right-hand side of the given state fields into out[0..4].
  void evaluate(const std::array<field_t*, 5>& out, const std::array<field_t*, 5>& s,
                field_t& ps, field_t& us, field_t& vs, field_t& ws) {
    rhs->evaluate_rhs(*out[0], *out[1], *out[2], *out[3], *out[4], *s[0], *s[1], *s[2], *s[3],
                      *s[4], ps, us, vs, ws, *ax, *ax_full, coef, ch.gs, h, visc, mu, kappa);
  }
  /// The right-hand side of the box's own state into r, fresh fields on the box's dofmap.
  void evaluate(field_t (&r)[5]) {
    for (field_t& f : r)
      if (!f.allocated()) f.init_external_dof(ch.dof);
    evaluate({&r[0], &r[1], &r[2], &r[3], &r[4]}, q(), p, u, v, w);
  }
};

/// A compressible box with the entropy-viscosity model made by the factory and attached:
/// reg_coeff is the box's visc, h its h; S and the maximum wave speed a are fields of its own.
struct regularized_box {
  compressible_box b;
  field_t S, a;
  std::unique_ptr<regularization_t> reg;
  entropy_viscosity_t* ev = nullptr;
  json_file params = json_file::object();

  regularized_box(const std::function<void(mesh_t&)>& make_mesh, int32_t lx) : b(make_mesh, lx) {
    S.init_external_dof(b.ch.dof, "S");
    a.init_external_dof(b.ch.dof, "max_wave_speed");
    regularization_factory(reg, "entropy", params, b.coef, b.ch.dof, b.visc);
    ev = dynamic_cast<entropy_viscosity_t*>(reg.get());
    entropy_viscosity_set_fields(*ev, S, b.u, b.v, b.w, b.h, a, b.ch.msh, b.ch.Xh, b.ch.gs);
  }
  /// S of the box's state.
  void entropy() {
    compressible_ops_cpu_compute_entropy(S.x(), b.p.x(), b.rho.x(), b.gamma, b.n);
  }
  /// A time state of constant steps dt.
  static time_state_t steps_of(double dt) {
    time_state_t t;
    t.dt = dt;
    t.dtlag.fill(dt);
    return t;
  }
};

}  // namespace vork::test
