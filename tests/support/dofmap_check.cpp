/*
 * Collects the points of a dofmap as plain records, gathers them from all ranks and tests that ids
 * and places match one to one. The check works on any list of records, so it serves one rank's
 * points as well as the gathered ones, where points shared between ranks appear once per holder.
 */
#include "support/dofmap_check.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "comm/comm.hpp"
#include "sem/dofmap.hpp"

namespace vork::test {

space_t gll_space(int32_t lx, int32_t gdim) {
  space_t Xh;
  if (gdim == 3) {
    Xh.init(GLL, lx, lx, lx);
  } else {
    Xh.init(GLL, lx, lx);
  }
  return Xh;
}

std::vector<dof_point> dof_points(const dofmap_t& dm) {
  std::vector<dof_point> pts(static_cast<size_t>(dm.size()));
  for (size_t i = 0; i < pts.size(); ++i) {
    pts[i] = {dm.global_id[i], dm.x[i], dm.y[i], dm.z[i], dm.shared[i] ? 1 : 0, pe_rank};
  }
  return pts;
}

std::vector<dof_point> gather_dof_points(const dofmap_t& dm) {
  const std::vector<dof_point> mine = dof_points(dm);
  // Records travel as raw bytes, so counts and displacements are in bytes, not points: with
  // 40-byte records, 3 points on rank 0 put rank 1's data at 120. The total must fit an int.
  const int nbytes = static_cast<int>(mine.size() * sizeof(dof_point));
  std::vector<int> counts(static_cast<size_t>(pe_size)), displs(static_cast<size_t>(pe_size));
  MPI_Allgather(&nbytes, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
  int total = 0;
  for (int r = 0; r < pe_size; ++r) {
    displs[r] = total;
    total += counts[r];
  }
  std::vector<dof_point> all(static_cast<size_t>(total) / sizeof(dof_point));
  MPI_Allgatherv(mine.data(), nbytes, MPI_BYTE, all.data(), counts.data(), displs.data(),
                 MPI_BYTE, vork_comm);
  return all;
}

namespace {

std::string describe(const dof_point& a, const dof_point& b, const char* what) {
  std::ostringstream s;
  // 17 digits tell apart any two different doubles, so a tiny mismatch stays visible in the
  // message.
  s.precision(17);
  s << what << ": id " << a.id << " (" << a.x << ", " << a.y << ", " << a.z << ") on rank "
    << a.rank << " and id " << b.id << " (" << b.x << ", " << b.y << ", " << b.z << ") on rank "
    << b.rank;
  return s.str();
}

bool near(const dof_point& a, const dof_point& b, double tol) {
  return std::abs(a.x - b.x) < tol && std::abs(a.y - b.y) < tol && std::abs(a.z - b.z) < tol;
}

}  // namespace

std::string check_one_to_one(std::vector<dof_point> pts, double tol) {
  // Points at one place carry one nonzero id: scan the neighbours in x order.
  std::sort(pts.begin(), pts.end(), [](const dof_point& a, const dof_point& b) { return a.x < b.x; });
  for (size_t a = 0; a < pts.size(); ++a) {
    // With x sorted, the scan stops at the first gap of tol or more; no later point can be near.
    for (size_t b = a + 1; b < pts.size() && pts[b].x - pts[a].x < tol; ++b) {
      if (!near(pts[a], pts[b], tol)) continue;
      // Testing a alone for zero is enough: if b is zero and a is not, the ids differ.
      if (pts[a].id == 0 || pts[b].id != pts[a].id) {
        return describe(pts[a], pts[b], "same place, different or zero ids");
      }
    }
  }
  // One nonzero id sits at one place.
  std::sort(pts.begin(), pts.end(), [](const dof_point& a, const dof_point& b) { return a.id < b.id; });
  // Sorting by id puts equal ids side by side, so neighbours are compared; zero ids are left to
  // the first pass.
  for (size_t a = 1; a < pts.size(); ++a) {
    if (pts[a].id != 0 && pts[a].id == pts[a - 1].id && !near(pts[a], pts[a - 1], tol)) {
      return describe(pts[a - 1], pts[a], "same id, different places");
    }
  }
  return {};
}

}  // namespace vork::test
