#pragma once
// A small dofmap for point-zone tests: a row of unit hexahedra [e, e+1] x [0, 1] x [0, 1]
// (quadrilaterals in 2-D) with lx GLL points per direction, and helpers to build zones from
// JSON text and to list the positions a predicate selects.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "common/utils.hpp"
#include "mesh/mesh.hpp"
#include "mesh/point_zones/point_zone.hpp"
#include "mesh/point_zones/point_zone_factory.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "support/field_fixture.hpp"

namespace vork::test {

struct zone_dofmap {
  mesh_t msh;
  space_t Xh;
  dofmap_t dof;
  zone_dofmap(int32_t nelv, int32_t lx, int32_t gdim = 3) {
    make_mesh(msh, nelv, gdim);
    Xh.init(GLL, lx, lx, gdim == 2 ? 1 : lx);
    dof.init(msh, Xh);
  }
  /// Positions (from 0) whose point satisfies `pred` (x, y, z, j, k, l, e).
  std::vector<int32_t> select(
      const std::function<bool(double, double, double, int32_t, int32_t, int32_t, int32_t)>&
          pred) const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < dof.size(); ++i) {
      const auto [j, k, l, e] = nonlinear_index(i, Xh.lx, Xh.ly, Xh.lz);
      if (pred(dof.x[i], dof.y[i], dof.z[i], j, k, l, e)) out.push_back(i);
    }
    return out;
  }
  std::vector<int32_t> select(const point_zone_t& pz) const {
    return select([&](double x, double y, double z, int32_t j, int32_t k, int32_t l, int32_t e) {
      return pz.criterion(x, y, z, j, k, l, e);
    });
  }
};

/// The zone's mask as a vector.
inline std::vector<int32_t> positions(const point_zone_t& pz) {
  if (pz.size == 0) return {};
  return {pz.mask.get(), pz.mask.get() + pz.mask.size()};
}

/// A zone built by the factory from JSON text, on `dof` when given.
inline std::unique_ptr<point_zone_t> make_zone(const std::string& text,
                                               const dofmap_t* dof = nullptr) {
  json_file j = json_file::parse(text);
  point_zone_wrapper_t w;
  point_zone_factory(w, j, dof);
  return std::move(w.pz);
}

}  // namespace vork::test
