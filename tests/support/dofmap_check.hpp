#pragma once
// Checks of point maps for tests: whether global ids and coordinates correspond one to one,
// and the gathering of the points of every rank.
#include <cstdint>
#include <string>
#include <vector>

#include "sem/space.hpp"

namespace vork {
class dofmap_t;
}

namespace vork::test {

/// The GLL space of lx points per direction in gdim (2 or 3) dimensions.
space_t gll_space(int32_t lx, int32_t gdim = 3);

/// One quadrature point of a dofmap with the rank that holds it.
struct dof_point {
  int64_t id = 0;
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t shared = 0;
  int32_t rank = 0;
};

/// The points of `dm` in field order, tagged with this rank.
std::vector<dof_point> dof_points(const dofmap_t& dm);

/// The points of every rank (rank order), on every rank. Collective over vork_comm.
std::vector<dof_point> gather_dof_points(const dofmap_t& dm);

/// Empty when, over all points, two points lie within `tol` of each other exactly when they
/// carry the same nonzero id; otherwise a description of the first pair that breaks it.
std::string check_one_to_one(std::vector<dof_point> pts, double tol = 1e-10);

}  // namespace vork::test
