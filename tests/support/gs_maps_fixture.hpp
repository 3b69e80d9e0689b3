#pragma once
// Synthetic input of the gather-scatter point maps: a box of elements on a lattice of
// points, split among ranks by an owner table, seen from one rank.
#include <cstdint>
#include <memory>
#include <vector>

#include "gs/gs_maps.hpp"

namespace vork::test {

struct gs_maps_fixture_t {
  int32_t lx = 0;
  int32_t ly = 0;
  int32_t lz = 0;
  int32_t nelv = 0;
  std::vector<int64_t> global_id;        ///< per point in field order
  std::unique_ptr<bool[]> shared;        ///< per point in field order
  std::vector<int32_t> facet_neigh;      ///< 4 or 6 per element, facet fastest
  std::vector<int32_t> box_element;      ///< box element number of each local element
  int32_t npts = 0;                      ///< lx*ly*lz*nelv

  gs_maps_input_t view() const {
    return {lx, ly, lz, nelv, global_id.data(), shared.get(), facet_neigh.data()};
  }
  /// Field index of point (i, j, k) of local element e.
  int32_t index(int32_t i, int32_t j, int32_t k, int32_t e) const {
    return i + lx * (j + ly * (k + lz * e));
  }
};

/// nx x ny x nz elements (nz = 0: a two-dimensional box of nx x ny quadrilaterals, lz = 1),
/// lx = ly (= lz in three dimensions) points per direction. Box element (ex, ey, ez) is
/// number ex + nx*(ey + ny*ez) and lies at lattice offset (ex, ey, ez)*(lx - 1). `owner[b]`
/// is the rank of box element b (empty: all on rank 0); the fixture holds the elements of
/// `rank` in box order. Global ids number the lattice from 1, x fastest; a point is shared
/// when an element of another rank holds it; facets on the box boundary have entry 0,
/// others the neighbour's local number + 1, negated when it lies on another rank.
gs_maps_fixture_t gs_box_fixture(int32_t nx, int32_t ny, int32_t nz, int32_t lx,
                                 const std::vector<int32_t>& owner = {}, int32_t rank = 0);

}  // namespace vork::test
