// The C interface's field and discretisation accessors, stepping against solving, and the
// reuse of one record, on a box of two elements: on four ranks two of them hold none.
#include <gtest/gtest.h>
#include <mpi.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/api_session.hpp"
#include "api/vork_api.hpp"
#include "comm/comm.hpp"
#include "field/field.hpp"
#include "support/fatal.hpp"
#include "support/vmsh_box.hpp"

using namespace vork::test;
using vork::pe_rank;
using vork::vork_comm;

namespace {

constexpr int kOrder = 3;  // lx = 4
constexpr int kLx = kOrder + 1;

double sum_over_ranks(double v) {
  double s = 0.0;
  MPI_Allreduce(&v, &s, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  return s;
}

// The framework started through the C interface and the box case in `slot`.
class CApiBox : public ::testing::Test {
 protected:
  CApiBox() : dir_("capi_box"), session_(dir_.name()) {
    vmsh_box_write(dir_ / "box.vmsh", 2, 1, 1);
  }
  ~CApiBox() override {
    if (slot != nullptr) {
      ::vork_case_free(&slot);
      delete slot;
    }
  }
  // The cavity's set-up on the box; two elements are too few for the multigrid
  // preconditioner of the pressure.
  std::string text(int steps = 3) const {
    return cavity_text(dir_.name(), kOrder, steps,
                       R"({"mesh_file": ")" + dir_ / "box.vmsh" +
                           R"(", "fluid": {"output_control": "never",
                                 "pressure_solver": {"preconditioner": {"type": "jacobi"}}}})");
  }
  std::string log() const { return session_.log(); }

  shared_dir dir_;
  api_session session_;
  vork_case* slot = nullptr;
};

using CApiField = CApiBox;
using CApiStep = CApiBox;

}  // namespace

TEST_F(CApiField, SizesAddressesAndWritesInPlace) {
  init_case(text(), &slot);
  const int nel = ::vork_field_nelements("u");
  EXPECT_EQ(::vork_field_order("u"), kLx);
  EXPECT_EQ(::vork_field_size("u"), kLx * kLx * kLx * nel);
  EXPECT_EQ(nel, slot->mesh.nelv);
  EXPECT_EQ(sum_over_ranks(nel), 2.0);
  if (vork::pe_size == 4 && pe_rank >= 2) {
    EXPECT_EQ(nel, 0);
    EXPECT_EQ(::vork_field_size("u"), 0);
  }
  // The registry's own storage, the same address on every call and across steps.
  double* u = ::vork_field("u");
  EXPECT_EQ(u, slot->fluid->u->x());
  EXPECT_EQ(::vork_field("v"), slot->fluid->v->x());
  ::vork_step(&slot);
  EXPECT_EQ(::vork_field("u"), u);

  // Velocity scaled tenfold through the C addresses: the next step's CFL number (taken
  // before its solve) is ten times the one of the values before the write.
  const double dt = slot->time.dt;
  const double cfl_before = slot->fluid->compute_cfl(dt);
  ASSERT_GT(cfl_before, 0.0);
  for (const char* name : {"u", "v", "w"}) {
    double* x = ::vork_field(name);
    for (int i = 0; i < ::vork_field_size(name); ++i) x[i] *= 10.0;
  }
  ::vork_step(&slot);
  if (pe_rank == 0) {
    const std::string l = log();
    const size_t step2 = l.find("CFL:", l.find("CFL:") + 1);
    ASSERT_NE(step2, std::string::npos);
    const double logged = std::strtod(l.c_str() + step2 + 4, nullptr);
    EXPECT_NEAR(logged, 10.0 * cfl_before, 2e-4) << l.substr(step2, 40);
  }
}

TEST_F(CApiField, DofmapSpaceAndGeometricFactors) {
  init_case(text(), &slot);
  const int n = ::vork_field_size("u");

  int64_t* ids[2];
  double* xyz[2][3];
  int size = -1;
  ::vork_field_dofmap("u", &ids[0], &xyz[0][0], &xyz[0][1], &xyz[0][2]);
  ::vork_case_fluid_dofmap(&slot, &ids[1], &xyz[1][0], &xyz[1][1], &xyz[1][2], &size);
  EXPECT_EQ(size, n);
  EXPECT_EQ(ids[0], ids[1]);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(xyz[0][d], xyz[1][d]);
  EXPECT_EQ(ids[0], slot->fluid->dofmap.global_id.data());
  EXPECT_EQ(xyz[0][2], slot->fluid->dofmap.z.data());

  // The space: lx, points, reciprocal spacings, weights and derivative matrices in order.
  int lx[2] = {0, 0};
  double* sp[2][10];
  ::vork_field_space("u", &lx[0], &sp[0][0], &sp[0][1], &sp[0][2], &sp[0][3], &sp[0][4],
                     &sp[0][5], &sp[0][6], &sp[0][7], &sp[0][8], &sp[0][9]);
  ::vork_case_fluid_space(&slot, &lx[1], &sp[1][0], &sp[1][1], &sp[1][2], &sp[1][3],
                          &sp[1][4], &sp[1][5], &sp[1][6], &sp[1][7], &sp[1][8], &sp[1][9]);
  EXPECT_EQ(lx[0], kLx);
  EXPECT_EQ(lx[1], kLx);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(sp[0][k], sp[1][k]) << k;
  for (int d = 0; d < 3; ++d) {
    const double* z = sp[0][0] + kLx * d;
    const double* r = sp[0][1 + d];
    const double* w = sp[0][4 + d];
    const double* D = sp[0][7 + d];
    EXPECT_DOUBLE_EQ(r[0], 1.0 / (z[1] - z[0]));
    for (int i = 1; i < kLx - 1; ++i) EXPECT_DOUBLE_EQ(r[i], 2.0 / (z[i + 1] - z[i - 1]));
    EXPECT_DOUBLE_EQ(r[kLx - 1], 1.0 / (z[kLx - 1] - z[kLx - 2]));
    double wsum = 0.0;
    for (int i = 0; i < kLx; ++i) wsum += w[i];
    EXPECT_NEAR(wsum, 2.0, 1e-14);
    // Row i of D differentiates at point i: exact on the points themselves (d z / d z = 1).
    for (int i = 0; i < kLx; ++i) {
      double dz = 0.0;
      for (int j = 0; j < kLx; ++j) dz += D[i + kLx * j] * z[j];
      EXPECT_NEAR(dz, 1.0, 1e-12);
    }
  }

  // Geometric factors, 31 slots in order.
  double* g[31];
  ::vork_case_fluid_coef(&slot, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &g[7],
                         &g[8], &g[9], &g[10], &g[11], &g[12], &g[13], &g[14], &g[15], &g[16],
                         &g[17], &g[18], &g[19], &g[20], &g[21], &g[22], &g[23], &g[24],
                         &g[25], &g[26], &g[27], &g[28], &g[29], &g[30]);
  // Positions 27 (B) and 7 (inverse multiplicity) summed: the box volume and the number of
  // distinct points, 7 x 4 x 4 for two elements of 4 x 4 x 4 points.
  double volume = 0.0, points = 0.0;
  for (int i = 0; i < n; ++i) {
    volume += g[26][i];
    points += g[6][i];
  }
  EXPECT_NEAR(sum_over_ranks(volume), 2.0, 1e-12);
  EXPECT_NEAR(sum_over_ranks(points), 7.0 * 4 * 4, 1e-10);
  // Positions 17-25 are the cofactors: J (position 26) times the inverse of the matrix of
  // positions 8-16.
  for (int i = 0; i < n; ++i) {
    const double a[3][3] = {{g[7][i], g[10][i], g[13][i]},  // row: x; columns r, s, t
                            {g[8][i], g[11][i], g[14][i]},
                            {g[9][i], g[12][i], g[15][i]}};
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    EXPECT_NEAR(g[25][i], det, 1e-14);
    // d(r, s, t)/d(x, y, z) = a^-1; entry (r, x) = cofactor of a(x, r) / det.
    for (int ref = 0; ref < 3; ++ref)
      for (int phys = 0; phys < 3; ++phys) {
        const int r1 = (phys + 1) % 3, r2 = (phys + 2) % 3;
        const int c1 = (ref + 1) % 3, c2 = (ref + 2) % 3;
        const double cof = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
        EXPECT_NEAR(g[16 + 3 * ref + phys][i], g[25][i] * (cof / det), 1e-14)
            << "point " << i << " ref " << ref << " phys " << phys;
      }
  }
  // Facet arrays, lx x lx x 6 per element: six unit faces each, normals summing to zero.
  const int nf = kLx * kLx * 6 * ::vork_field_nelements("u");
  double area = 0.0, flux[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < nf; ++i) {
    area += g[27][i];
    for (int d = 0; d < 3; ++d) flux[d] += g[27][i] * g[28 + d][i];
  }
  EXPECT_NEAR(sum_over_ranks(area), 12.0, 1e-12);
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(flux[d], 0.0, 1e-12);
  EXPECT_EQ(g[0], slot->fluid->coef.G11.data());
  EXPECT_EQ(g[30], slot->fluid->coef.nz.data());
}

TEST_F(CApiField, UnknownNameListsTheRegistryAndStops) {
  init_case(text(), &slot);
  EXPECT_FATAL(::vork_field("nope"), "Field nope could not be found in the registry");
  EXPECT_FATAL(::vork_field_size("nope  "), "Field nope could not be found in the registry");
  if (pe_rank == 0) {
    const std::string l = log();
    EXPECT_NE(l.find("Registry Contents"), std::string::npos);
    EXPECT_NE(l.find("] u"), std::string::npos) << l;
  }
}

// vork_solve on a second slot, with the same text, gives the fields of stepping to the end.
TEST_F(CApiStep, SolveOnASecondSlotMatchesStepping) {
  init_case(text(), &slot);
  while (::vork_case_tstep(&slot) < 3) ::vork_step(&slot);
  std::array<std::vector<double>, 4> stepped;
  const char* names[4] = {"u", "v", "w", "p"};
  for (int k = 0; k < 4; ++k)
    stepped[k].assign(::vork_field(names[k]), ::vork_field(names[k]) + ::vork_field_size(names[k]));
  ::vork_case_free(&slot);
  reset_registries();

  vork_case* second = nullptr;
  init_case(text(), &second);
  ::vork_solve(&second);
  EXPECT_EQ(::vork_case_tstep(&second), 3);
  for (int k = 0; k < 4; ++k) {
    const double* x = ::vork_field(names[k]);
    ASSERT_EQ(::vork_field_size(names[k]), static_cast<int>(stepped[k].size()));
    for (size_t i = 0; i < stepped[k].size(); ++i)
      EXPECT_NEAR(x[i], stepped[k][i], 1e-12) << names[k] << " " << i;
  }
  // A solved case has had its end: stepping it changes nothing.
  ::vork_step(&second);
  EXPECT_EQ(::vork_case_tstep(&second), 3);
  if (pe_rank == 0) {
    EXPECT_EQ(count_of(log(), "Normal end."), 2);
  }
  ::vork_case_free(&second);
  delete second;
}

// One slot initialised, stepped and freed three times reuses its record (clean under
// AddressSanitizer: nothing of an earlier round is touched again).
TEST_F(CApiStep, ThreeCyclesReuseTheRecord) {
  vork_case* record = nullptr;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    init_case(text(2), &slot);
    if (round == 0) record = slot;
    EXPECT_EQ(slot, record);
    EXPECT_EQ(::vork_case_tstep(&slot), 0);
    while (::vork_case_tstep(&slot) < 2) ::vork_step(&slot);
    EXPECT_NEAR(::vork_case_time(&slot), 0.002, 1e-15);
    const double* u = ::vork_field("u");
    double s = 0.0;
    for (int i = 0; i < ::vork_field_size("u"); ++i) s += std::abs(u[i]);
    EXPECT_GT(sum_over_ranks(s), 0.0);
    ::vork_case_free(&slot);
    EXPECT_EQ(slot, record);
    reset_registries();
  }
  if (pe_rank == 0) {
    EXPECT_EQ(count_of(log(), "Creating case from JSON object"), 3);
    EXPECT_EQ(count_of(log(), "Normal end."), 3);
  }
}
