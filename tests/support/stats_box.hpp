#pragma once
// A box for the statistics tests: geometric factors, the scratch pool, an empty field
// registry (released at the end, so names may repeat between tests) and the fields u, v, w,
// p and s set from functions of the coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "field/field.hpp"
#include "math/operators_fixture.hpp"
#include "registries/registry.hpp"

namespace vork::test {

using xyz_fn = std::function<double(double, double, double)>;

struct stats_box {
  box_ops b;
  field_t u, v, w, p, s;

  explicit stats_box(int32_t lx = 4, bool deformed = false, int32_t nx = 2, int32_t ny = 2,
                     int32_t nz = 2)
      : b(lx, deformed, nx, ny, nz) {
    vork_registry.init();
    const char* names[5] = {"u", "v", "w", "p", "s"};
    field_t* f[5] = {&u, &v, &w, &p, &s};
    for (int i = 0; i < 5; ++i) f[i]->init_external_dof(b.ch.dof, names[i]);
  }
  ~stats_box() { vork_registry.free(); }

  void set(field_t& f, const xyz_fn& fn) {
    const dofmap_t& d = b.ch.dof;
    for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = fn(d.x[i], d.y[i], d.z[i]);
  }
  void set(field_t& f, double c) { std::fill(f.x(), f.x() + f.size(), c); }
  static field_t& mean(const std::string& name) { return vork_registry.get_field_by_name(name); }
  /// The largest |f(i) - expected(i)| over the points.
  static double dev(const field_t& f, const std::function<double(int32_t)>& expected) {
    double e = 0.0;
    for (int32_t i = 0; i < f.size(); ++i) e = std::max(e, std::fabs(f.x()[i] - expected(i)));
    return e;
  }
  static double dev(const field_t& f, double c) {
    return dev(f, [c](int32_t) { return c; });
  }
};

}  // namespace vork::test
