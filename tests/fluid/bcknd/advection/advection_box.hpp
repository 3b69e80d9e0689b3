#pragma once
// A box of 2 x 2 x 2 elements (deformed or affine) with its coefficients and the fields the
// advection terms take, smooth right-hand sides, and the scratch pool on the same dofmap.
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "field/field.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/coef.hpp"
#include "support/box_mesh.hpp"
#include "support/coef_fixture.hpp"

namespace vork::test {

struct advection_box {
  coef_chain ch;
  coef_t coef;
  field_t vx, vy, vz, wx, wy, wz, fx, fy, fz, s, fs;
  int32_t n = 0;

  advection_box(int32_t lx, bool deformed) {
    box_options opt;
    opt.deformed = deformed;
    box_mesh(ch.msh, 2, 2, 2, opt);
    ch.build(lx);
    coef.init_all(ch.gs);
    n = ch.dof.size();
    vork_scratch_registry.init(std::nullopt, std::nullopt, &ch.dof);
    for (field_t* f : {&vx, &vy, &vz, &wx, &wy, &wz, &fx, &fy, &fz, &s, &fs})
      f->init_external_dof(ch.dof);
    set(fx, [](double x, double y, double z) { return 1.0 + std::sin(x + 2 * y) * z; });
    set(fy, [](double x, double y, double z) { return std::cos(x * y) - z; });
    set(fz, [](double x, double y, double z) { return 0.5 * x - y * z; });
    set(fs, [](double x, double y, double z) { return std::exp(-x) + y + z; });
  }
  ~advection_box() { vork_scratch_registry.free(); }

  void set(field_t& f, const std::function<double(double, double, double)>& g) {
    for (int32_t i = 0; i < n; ++i) f.x()[i] = g(ch.dof.x[i], ch.dof.y[i], ch.dof.z[i]);
  }
  static std::vector<double> values(const field_t& f) {
    return std::vector<double>(f.x(), f.x() + f.size());
  }
};

}  // namespace vork::test
