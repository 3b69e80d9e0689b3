#pragma once
// Boxes with their geometric factors for the operator tests: the scratch pool on the box's
// dofmap, fields from functions of the coordinates, and a periodic box with the fine Gauss
// space and the stage velocities of the Runge-Kutta convection sub-step.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "common/aligned.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "math/operators.hpp"
#include "math/opr_fixture.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "sem/interpolation.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"

namespace vork::test {

// A box with its factors and the scratch pool on its dofmap.
struct box_ops {
  test::coef_chain ch;
  coef_t coef;
  int32_t n = 0, lxyz = 0, nelv = 0;

  box_ops(int32_t lx, bool deformed, int32_t nx = 2, int32_t ny = 2, int32_t nz = 2) {
    test::box_options opt;
    opt.deformed = deformed;
    if (nz > 0)
      test::box_mesh(ch.msh, nx, ny, nz, opt);
    else
      test::box_mesh_2d(ch.msh, nx, ny, opt);
    setup(lx);
  }
  explicit box_ops(const std::function<void(test::coef_chain&)>& make, int32_t lx) {
    make(ch);
    setup(lx);
  }
  ~box_ops() { vork_scratch_registry.free(); }

  void setup(int32_t lx) {
    if (ch.Xh.lx == 0) ch.build(lx);
    coef.init_all(ch.gs);
    n = ch.dof.size();
    lxyz = ch.Xh.lxyz;
    nelv = ch.msh.nelv;
    vork_scratch_registry.init(std::nullopt, std::nullopt, &ch.dof);
  }
  std::vector<double> random(unsigned seed) const {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> a(static_cast<size_t>(n));
    for (auto& x : a) x = d(gen);
    return a;
  }
  // f(x, y, z) at every point.
  std::vector<double> at_points(const std::function<double(double, double, double)>& f) const {
    std::vector<double> a(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) a[i] = f(ch.dof.x[i], ch.dof.y[i], ch.dof.z[i]);
    return a;
  }
  void field(field_t& f, const std::vector<double>& v) {
    f.init_external_dof(ch.dof);
    std::copy(v.begin(), v.end(), f.x());
  }
};

// A periodic box in x with the fine Gauss space, its metric terms interpolated from the
// coarse ones, the fine-first interpolator and the stage velocity lists.
struct oifs_box {
  box_ops b;
  space_t Xh_GL;
  coef_t coef_GL;
  interpolator_t intp;
  field_t cr, cs, ct;
  field_list_t c;
  int32_t n_GL = 0;

  oifs_box(int32_t lx, int32_t lxd, int32_t nx)
      : b(
            [nx, lx](test::coef_chain& ch) {
              test::box_split_options o;
              o.periodic_x = true;
              test::box_mesh_split(ch.msh, nx, 1, 1, test::split_counts({nx}), o);
              // The mesh keeps one point per id: the last element's x = nx side would sit
              // at x = 0. The true coordinates of the unit elements:
              ch.build(lx);
              ch.map([](double r, double s, double t, int32_t e) {
                return std::array<double, 3>{e + (r + 1) / 2, (s + 1) / 2, (t + 1) / 2};
              });
            },
            lx) {
    Xh_GL.init(GL, lxd, lxd, lxd);
    coef_GL.init_empty(Xh_GL, b.ch.msh);
    intp.init(Xh_GL, b.ch.Xh);
    const std::pair<aligned_vector<double>*, const aligned_vector<double>*> m[] = {
        {&coef_GL.drdx, &b.coef.drdx}, {&coef_GL.drdy, &b.coef.drdy},
        {&coef_GL.drdz, &b.coef.drdz}, {&coef_GL.dsdx, &b.coef.dsdx},
        {&coef_GL.dsdy, &b.coef.dsdy}, {&coef_GL.dsdz, &b.coef.dsdz},
        {&coef_GL.dtdx, &b.coef.dtdx}, {&coef_GL.dtdy, &b.coef.dtdy},
        {&coef_GL.dtdz, &b.coef.dtdz}};
    for (auto [f, g] : m) intp.map(f->data(), g->data(), b.nelv, Xh_GL);
    for (field_t* f : {&cr, &cs, &ct}) f->init_internal_dof(b.ch.msh, Xh_GL);
    n_GL = cr.size();
    c.init(3);
    c.assign_to_field(0, cr);
    c.assign_to_field(1, cs);
    c.assign_to_field(2, ct);
  }
  // The uniform velocity (vx, 0, 0) into the reference components.
  void velocity(double vx) {
    const std::vector<double> cx(size_t(n_GL), vx), zero(size_t(n_GL), 0.0);
    set_convect_rst(cr, cs, ct, cx.data(), zero.data(), zero.data(), Xh_GL, coef_GL);
  }
  void step(field_t& phi, double dt) {
    convect_rk4(phi, c, c, c, b.ch.Xh, Xh_GL, b.coef, coef_GL, intp, 0.0, dt, b.n, b.nelv, n_GL);
  }
};

}  // namespace vork::test
