// A whole case restarted from the checkpoint of a whole case on another mesh: case A on a
// 2 x 2 x 2 box at order 5 writes a checkpoint of its frozen flow, which holds polynomial
// initial fields; case B on a deformed 3 x 2 x 1 box of the same domain at order 7 names A in
// "case.restart_mesh_file" and must hold the same polynomials at its own points.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/vork.hpp"
#include "field/field_list.hpp"
#include "io/file.hpp"
#include "io/shared_dir_fixture.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/dofmap.hpp"
#include "support/vmsh_box.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"

using namespace vork;
using namespace vork::test;

namespace {

// Degree at most 5 in every coordinate on [0, 2]^3, one per field k (u, v, w, p).
double poly(int32_t k, double x, double y, double z) {
  return 0.5 * k + std::pow(x, 5) / 32.0 - (k + 1) * x * x * std::pow(y, 3) / 8.0 +
         std::pow(z, 5) * y / 64.0 - 0.25 * k * x * y * z * z;
}

// The user's initial condition: u, v, w, p set to their polynomials.
void poly_ic(std::string_view, field_list_t& fields) {
  for (int32_t k = 0; k < fields.size(); ++k) {
    field_t& f = *fields.get_by_index(k);
    const dofmap_t& d = *f.dof();
    for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = poly(k, d.x[i], d.y[i], d.z[i]);
  }
}

// The box of nx x ny x nz elements on [0, 2]^3 (interior vertices moved when `deformed`), its
// six sides labeled zones 1 to 6, written to `path`. Collective.
void write_box(const std::string& path, int32_t nx, int32_t ny, int32_t nz, bool deformed) {
  ensure_mpi_types();
  mesh_t msh;
  vmsh_box_mesh(msh, nx, ny, nz, false, deformed);
  const double scale[3] = {2.0 / nx, 2.0 / ny, 2.0 / nz};
  for (int32_t i = 0; i < msh.mpts; ++i)
    for (int d = 0; d < 3; ++d) msh.points[static_cast<std::size_t>(i)].x[d] *= scale[d];
  msh.finalize();
  file_t f;
  f.init(path);
  f.write(msh);
}

// A frozen Pn/Pn case on `mesh` at `order` for one step of 0.1; `extra` holds more "case" keys.
json_file case_json(const std::string& mesh, int order, const std::string& out,
                    const std::string& extra) {
  return json_file::parse(R"({"case": {)" + extra + R"("mesh_file": ")" + mesh +
                          R"(", "output_directory": ")" + out + R"(",
    "output_checkpoints": true, "checkpoint_control": "tsteps", "checkpoint_value": 1,
    "time": {"end_time": 0.1, "timestep": 0.1},
    "numerics": {"time_order": 2, "polynomial_order": )" + std::to_string(order) + R"(,
                 "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 10.0, "freeze": true,
      "initial_condition": {"type": "user"},
      "boundary_conditions": [{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}],
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-10, "max_iterations": 100},
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-10, "max_iterations": 100},
      "output_control": "never"}}})");
}

void fresh_registries() {
  vork_registry.free();
  vork_registry.init();
  vork_scratch_registry.free();
  vork_scratch_registry.init();
}

class CaseMesh2Mesh : public shared_dir_t {};

}  // namespace

TEST_F(CaseMesh2Mesh, RestartOnAMeshOfAnotherShapeAndOrder) {
  write_box(path("a.vmsh"), 2, 2, 2, false);
  write_box(path("b.vmsh"), 3, 2, 1, true);
  {
    fresh_registries();
    case_t a;
    a.user.initial_conditions = &poly_ic;
    log_capture cap;
    case_init_from_json(a, case_json(path("a.vmsh"), 5, path("out_a"), ""));
    vork_solve(a);
    cap.finish();
    case_free(a);
  }
  ASSERT_TRUE(std::filesystem::exists(path("out_a/fluid00000.chkp")));
  fresh_registries();
  case_t b;
  log_capture cap;
  case_init_from_json(b, case_json(path("b.vmsh"), 7, path("out_b"),
                                   R"("restart_file": ")" + path("out_a/fluid00000.chkp") +
                                       R"(", "restart_mesh_file": ")" + path("a.vmsh") +
                                       R"(", )"));
  vork_solve(b);
  const std::string log = cap.finish();
  if (pe_rank == 0) EXPECT_NE(log.find("Restarting from checkpoint"), std::string::npos) << log;
  EXPECT_EQ(b.fluid->space.lx, 8);
  EXPECT_NEAR(b.time.t, 0.1, 1e-14);
  const dofmap_t& d = b.fluid->dofmap;
  field_t* fields[] = {b.fluid->u, b.fluid->v, b.fluid->w, b.fluid->p};
  double worst = 0.0;
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t i = 0; i < d.size(); ++i)
      worst = std::max(worst, std::abs(fields[k]->x()[i] - poly(k, d.x[i], d.y[i], d.z[i])));
  MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_LT(worst, 1e-10);
  case_free(b);
  fresh_registries();
}
