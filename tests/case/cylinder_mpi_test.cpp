// The flow past a cylinder of ext_cyl.rea (with its map), extruded to one periodic layer in z:
// the vertices its map joins make the mesh that was mended by hand, a few Re 100 steps on it
// equal those on the mended mesh, and a point in the cylinder's hole is never found.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/vork.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "io/file.hpp"
#include "io/shared_dir_fixture.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"
#include "support/extrude.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/re2_file_bytes.hpp"

using namespace vork;
using namespace vork::test;

namespace {

void fresh_registries() {
  vork_registry.free();
  vork_registry.init();
  vork_scratch_registry.free();
  vork_scratch_registry.init();
}

// u, v, w and p of this rank after a few steps from rest with inflow 1 (zone 1 is the inflow
// "v", 2 the outflow "O", 3 the cylinder "W", numbered as the rea file meets them).
std::vector<double> run_cylinder(const std::string& mesh, const std::string& out) {
  fresh_registries();
  case_t c;
  const json_file j = json_file::parse(R"({"case": {"mesh_file": ")" + mesh +
                                       R"(", "output_directory": ")" + out + R"(",
    "output_checkpoints": false,
    "time": {"end_time": 0.006, "timestep": 0.002},
    "numerics": {"time_order": 2, "polynomial_order": 3, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 100.0,
      "initial_condition": {"type": "uniform", "value": [1.0, 0.0, 0.0]},
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-12, "max_iterations": 800},
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-12, "max_iterations": 800},
      "boundary_conditions": [
        {"type": "velocity_value", "zone_indices": [1], "value": [1.0, 0.0, 0.0]},
        {"type": "outflow", "zone_indices": [2]},
        {"type": "no_slip", "zone_indices": [3]}
      ],
      "output_control": "never"}}})");
  log_capture cap;
  case_init_from_json(c, j);
  vork_solve(c);
  cap.finish();
  std::vector<double> v;
  for (field_t* f : {c.fluid->u, c.fluid->v, c.fluid->w, c.fluid->p})
    v.insert(v.end(), f->x(), f->x() + f->size());
  case_free(c);
  fresh_registries();
  return v;
}

class Cylinder : public shared_dir_t {
 protected:
  void SetUp() override {
    shared_dir_t::SetUp();
    ensure_mpi_types();
    SKIP_WITHOUT_NEK_DATA("ext_cyl.rea", "ext_cyl.map");
    data_ = nek_data_dir();
    extrude_nek_z(data_ + "ext_cyl.rea", path("mapped.re2"));
    extrude_nek_z(data_ + "ext_cyl.rea", path("snapped.re2"), {.snap = true});
  }
  std::string data_;
};

}  // namespace

TEST_F(Cylinder, StepsEqualThoseOnTheMendedMesh) {
  // On one rank when run alone, on three of four otherwise (a 1472-element case is not cheap).
  if (pe_size == 2) GTEST_SKIP() << "run on 1 and on 3 ranks";
  for (int32_t ranks : {pe_size == 1 ? 1 : 3}) {
    test::on_ranks(ranks, [&] {
      const std::vector<double> mapped = run_cylinder(path("mapped.re2"), path("out"));
      const std::vector<double> snapped = run_cylinder(path("snapped.re2"), path("out"));
      ASSERT_EQ(mapped.size(), snapped.size());
      double worst = 0.0, top = 0.0;
      for (size_t i = 0; i < mapped.size(); ++i) {
        worst = std::max(worst, std::abs(mapped[i] - snapped[i]));
        top = std::max(top, std::abs(mapped[i]));
      }
      MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
      MPI_Allreduce(MPI_IN_PLACE, &top, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
      EXPECT_LT(worst, 1e-10) << ranks << " ranks";
      EXPECT_TRUE(std::isfinite(top) && top > 0.5 && top < 1e3) << top;  // ran, finitely
    });
  }
}

// Points in the hole (radius 0.5) are not found at any order; points in the flow are.
TEST_F(Cylinder, PointsInTheHoleAreNotFound) {
  const std::vector<double> pts = {0.0, 0.0, 0.5, 0.45, 0.1, 0.5, -0.2, -0.4, 0.9,
                                   0.6, 0.0, 0.5, -3.0, 2.0, 0.1};
  const std::vector<int32_t> missed = pe_rank == 0 ? std::vector<int32_t>{0, 1, 2}
                                                   : std::vector<int32_t>{};
  for (int32_t order : {3, 5, 7}) {
    SCOPED_TRACE(order);
    coef_chain ch;
    {
      log_capture quiet;
      file_t f;
      f.init(path("mapped.re2"));
      f.read(ch.msh);
      quiet.finish();
    }
    ch.build(order + 1);
    global_interpolation_t gi;
    {
      log_capture quiet;
      stdio_capture out;
      gi.init_dof(ch.dof);
      gi.find_points_xyz(pts.data(), pe_rank == 0 ? 5 : 0);
      out.finish();
      quiet.finish();
    }
    EXPECT_EQ(gi.points_missed, missed);
    if (pe_rank == 0)
      for (int k = 0; k < 5; ++k) EXPECT_EQ(gi.pe_owner[k] == -1, k < 3) << k;
  }
}
