// Restart onto another mesh: a checkpoint written on one box mesh, read by a record on
// another mesh of another order with the first mesh loaded as its previous mesh.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "io/chkp_case_fixture.hpp"
#include "io/file.hpp"
#include "io/shared_dir_fixture.hpp"
#include "support/box_mesh_split.hpp"
#include "support/fatal.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class ChkpMesh2Mesh : public shared_dir_t {};

constexpr int32_t all_but_ale = 31;

std::vector<int32_t> even_split(int32_t total, int32_t n) {
  std::vector<int32_t> c(static_cast<std::size_t>(n), total / n);
  for (int32_t r = 0; r < total % n; ++r) ++c[r];
  return c;
}

// Degree at most 5 in every coordinate, one per section k, on the box [0, 8] x [0, 1]^2.
double poly(int32_t k, double x, double y, double z) {
  const double X = x / 8.0;
  return 0.5 * k + std::pow(X, 5) - (k + 1) * X * X * std::pow(y, 3) + std::pow(z, 5) * y -
         0.25 * k * X * y * z * z;
}

// Every distributed section of `c` set to poly(k) at its points, global ones to k + entry/10.
void set_sections(chkp_case_t& c) {
  int32_t k = 0;
  for (auto& sc : c.sections()) {
    for (std::size_t i = 0; i < sc.x.size(); ++i)
      sc.x[i] = sc.global ? k + 0.1 * static_cast<double>(i)
                          : poly(k, c.dof.x[i], c.dof.y[i], c.dof.z[i]);
    ++k;
  }
}

// The largest deviation from set_sections over all ranks (global sections compared exactly).
double worst_deviation(chkp_case_t& c) {
  double worst = 0.0;
  int32_t k = 0;
  for (auto& sc : c.sections()) {
    for (std::size_t i = 0; i < sc.x.size(); ++i) {
      const double want = sc.global ? k + 0.1 * static_cast<double>(i)
                                    : poly(k, c.dof.x[i], c.dof.y[i], c.dof.z[i]);
      worst = std::max(worst, std::abs(sc.x[i] - want));
    }
    ++k;
  }
  MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return worst;
}

// The time that fits A's time lags: the newest, 11, plus its step, 12 (sections 11 and 12).
constexpr double a_time = 23.0;

// Mesh A: 8 x 1 x 1 unit elements at lx 6, written on two ranks (3 + 5 elements).
void write_a(const std::string& name) {
  on_ranks(std::min(2, pe_size), [&] {
    chkp_case_t a;
    a.build(pe_size == 2 ? std::vector<int32_t>{3, 5} : even_split(8, pe_size), 6, all_but_ale);
    set_sections(a);
    file_t f;
    f.init(name, std::nullopt, std::nullopt, std::nullopt, true);
    f.write(a.chkp, a_time);
  });
}

// Mesh B: 5 x 1 x 1 elements at lx 8, stretched onto A's box and bent inside it.
void build_b(chkp_case_t& b) {
  b.build(even_split(5, pe_size), 8, all_but_ale);
  for (int32_t i = 0; i < b.dof.size(); ++i) {
    const double x = b.dof.x[i] * 8.0 / 5.0, y = b.dof.y[i], z = b.dof.z[i];
    const double bend = 0.05 * std::sin(std::numbers::pi * x / 8.0) *
                        std::sin(std::numbers::pi * y) * std::sin(std::numbers::pi * z);
    b.dof.x[i] = x + 2.0 * bend;
    b.dof.y[i] = y + bend;
    b.dof.z[i] = z - bend;
  }
}

}  // namespace

// Every registered section arrives at B's points to round-off, on any number of ranks; the
// previous mesh need only list A's elements in their global order.
TEST_F(ChkpMesh2Mesh, PolynomialsAtTheNewPoints) {
  const std::string name = path("a.chkp");
  write_a(name);
  chkp_case_t b;
  build_b(b);
  box_mesh_split(b.chkp.previous_mesh, 8, 1, 1, split_counts(even_split(8, pe_size)));
  file_t f;
  f.init(name);
  f.read(b.chkp);
  EXPECT_EQ(b.chkp.t, a_time);
  EXPECT_EQ(b.chkp.previous_space.lx, 6);
  EXPECT_LT(worst_deviation(b), 1e-10);
  // The reader can read again (its search was released).
  for (auto& sc : b.sections()) std::fill(sc.x.begin(), sc.x.end(), 0.0);
  f.read(b.chkp);
  EXPECT_LT(worst_deviation(b), 1e-10);
}

// A previous mesh of another element count than the header's is refused.
TEST_F(ChkpMesh2Mesh, HeaderMustMatchThePreviousMesh) {
  const std::string name = path("a6.chkp");
  write_a(name);
  chkp_case_t b;
  build_b(b);
  box_mesh_split(b.chkp.previous_mesh, 6, 1, 1, split_counts(even_split(6, pe_size)));
  file_t f;
  f.init(name);
  EXPECT_FATAL(f.read(b.chkp), "Checkpoint does not match case");
}

namespace {

// A's box loaded as the previous mesh, its points moved by `dx` in x.
void load_moved_a(chkp_case_t& b, double dx) {
  box_mesh_split(b.chkp.previous_mesh, 8, 1, 1, split_counts(even_split(8, pe_size)),
                 {.finalize = false});
  for (int32_t i = 0; i < b.chkp.previous_mesh.mpts; ++i)
    b.chkp.previous_mesh.points[static_cast<std::size_t>(i)].x[0] += dx;
  b.chkp.previous_mesh.finalize();
}

// The per-element sections (the extrapolation terms) of a case with every group but the
// moving mesh, and whether section k is one.
bool per_element(int32_t k) { return (k >= 13 && k <= 18) || k >= 21; }

// Section k at a point of old element e (global): poly(k) plus, for a per-element section, a
// jump between the elements.
double element_value(int32_t k, int32_t e, double x, double y, double z) {
  return poly(k, x, y, z) + (per_element(k) ? 100.0 * (e + 1) + e * x * y : 0.0);
}

// A with its per-element sections jumping between elements (A's global element of local
// element l is offset_el + l).
void write_a_jumping(const std::string& name) {
  chkp_case_t a;
  a.build(even_split(8, pe_size), 6, all_but_ale);
  set_sections(a);
  int32_t k = 0;
  for (auto& sc : a.sections()) {
    if (!sc.global)
      for (std::size_t i = 0; i < sc.x.size(); ++i)
        sc.x[i] = element_value(k, a.msh.offset_el + static_cast<int32_t>(i) / a.lxyz,
                                a.dof.x[i], a.dof.y[i], a.dof.z[i]);
    ++k;
  }
  file_t f;
  f.init(name, std::nullopt, std::nullopt, std::nullopt, true);
  f.write(a.chkp, a_time);
}

}  // namespace

// The case's mesh wholly or partly outside the previous one: the points not found are counted
// over the ranks and every rank stops with their number; nothing is guessed as zero.
TEST_F(ChkpMesh2Mesh, PointsNotFoundStop) {
  const std::string name = path("a.chkp");
  write_a(name);
  // B unbent: its points nearest to x = 1.6 (a face of B) are that face and 0.1 below it.
  for (const double dx : {10.0, 1.6}) {
    chkp_case_t b;
    b.build(even_split(5, pe_size), 8, all_but_ale);
    for (int32_t i = 0; i < b.dof.size(); ++i) b.dof.x[i] *= 8.0 / 5.0;
    load_moved_a(b, dx);
    int64_t outside = 0;
    for (int32_t i = 0; i < b.dof.size(); ++i) outside += b.dof.x[i] < dx - 1e-9 ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &outside, 1, MPI_INT64_T, MPI_SUM, vork_comm);
    EXPECT_EQ(outside, dx > 8.0 ? 5 * 512 : 512 - 64);  // all, or B's first element but its face
    file_t f;
    f.init(name);
    EXPECT_FATAL(f.read(b.chkp), std::to_string(outside) +
                                     " points of the case's mesh not found in the mesh of "
                                     "checkpoint " + name + " within case.mesh2mesh_tolerance");
  }
}

// Read onto the very mesh it was written on, through the search: continuous sections equal
// the plain read to round-off, and the per-element terms take every point's value from its
// own element, also at the points that elements share.
TEST_F(ChkpMesh2Mesh, SameMeshEqualsPlainRead) {
  const std::string name = path("jump.chkp");
  write_a_jumping(name);
  chkp_case_t plain, searched;
  for (chkp_case_t* c : {&plain, &searched}) c->build(even_split(8, pe_size), 6, all_but_ale);
  box_mesh_split(searched.chkp.previous_mesh, 8, 1, 1, split_counts(even_split(8, pe_size)));
  for (chkp_case_t* c : {&plain, &searched}) {
    file_t f;
    f.init(name);
    f.read(c->chkp);
  }
  double worst = 0.0;
  const auto ps = plain.sections(), ss = searched.sections();
  ASSERT_EQ(ps.size(), ss.size());
  for (std::size_t k = 0; k < ps.size(); ++k)
    for (std::size_t i = 0; i < ps[k].x.size(); ++i)
      worst = std::max(worst, std::abs(ps[k].x[i] - ss[k].x[i]) / (1.0 + std::abs(ps[k].x[i])));
  MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_LT(worst, 1e-12);
}

// Onto A refined twice in x (16 elements of half length, lx 8): every point, also on A's
// element faces, holds the polynomial of the A element its own element lies in.
TEST_F(ChkpMesh2Mesh, RefinedMeshTakesTheEnclosingElement) {
  const std::string name = path("jump.chkp");
  write_a_jumping(name);
  chkp_case_t b;
  b.build(even_split(16, pe_size), 8, all_but_ale);
  for (int32_t i = 0; i < b.dof.size(); ++i) b.dof.x[i] *= 0.5;
  box_mesh_split(b.chkp.previous_mesh, 8, 1, 1, split_counts(even_split(8, pe_size)));
  file_t f;
  f.init(name);
  f.read(b.chkp);
  double worst = 0.0;
  int32_t k = 0;
  for (auto& sc : b.sections()) {
    if (!sc.global)
      for (std::size_t i = 0; i < sc.x.size(); ++i) {
        const int32_t e_new = b.msh.offset_el + static_cast<int32_t>(i) / b.lxyz;
        const double want = element_value(k, e_new / 2, b.dof.x[i], b.dof.y[i], b.dof.z[i]);
        worst = std::max(worst, std::abs(sc.x[i] - want) / (1.0 + std::abs(want)));
      }
    ++k;
  }
  MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_LT(worst, 1e-12);
}
