// Flows on boxes one element thick in periodic directions (elements periodic to themselves in
// one, two or three directions) equal the same flows on boxes three elements thick there: a few
// Pn/Pn steps of flows uniform in the thin directions.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/vork.hpp"
#include "field/field_list.hpp"
#include "io/shared_dir_fixture.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/dofmap.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"
#include "support/re2_file_bytes.hpp"

using namespace vork;
using namespace vork::test;

namespace {

constexpr double PI = 3.14159265358979323846;

// The flow of the current row: u, v, w at (x, y, z); p starts at 0.
std::array<double, 3> (*flow)(double, double, double) = nullptr;

void flow_ic(std::string_view, field_list_t& fields) {
  for (int32_t k = 0; k < fields.size(); ++k) {
    field_t& f = *fields.get_by_index(k);
    const dofmap_t& d = *f.dof();
    for (int32_t i = 0; i < f.size(); ++i)
      f.x()[i] = k < 3 ? flow(d.x[i], d.y[i], d.z[i])[static_cast<size_t>(k)] : 0.0;
  }
}

void fresh_registries() {
  vork_registry.free();
  vork_registry.init();
  vork_scratch_registry.free();
  vork_scratch_registry.init();
}

// Per point of the whole mesh, keyed by the coordinates along the directions the flow
// depends on: u, v, w after the run (every rank gets all).
using samples_t = std::multimap<std::array<int64_t, 3>, std::array<double, 3>>;

samples_t run_box(const std::string& mesh, const std::string& out, std::array<bool, 3> keep) {
  fresh_registries();
  case_t c;
  c.user.initial_conditions = &flow_ic;
  const json_file j = json_file::parse(R"({"case": {"mesh_file": ")" + mesh +
                                       R"(", "output_directory": ")" + out + R"(",
    "output_checkpoints": false,
    "time": {"end_time": 0.03, "timestep": 0.01},
    "numerics": {"time_order": 2, "polynomial_order": 4, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 100.0, "initial_condition": {"type": "user"},
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-13, "max_iterations": 400},
      "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-13, "max_iterations": 400},
      "output_control": "never"}}})");
  log_capture cap;
  case_init_from_json(c, j);
  vork_solve(c);
  cap.finish();
  const dofmap_t& d = c.fluid->dofmap;
  std::vector<double> mine;
  const double* xyz[3] = {d.x.data(), d.y.data(), d.z.data()};
  field_t* u[3] = {c.fluid->u, c.fluid->v, c.fluid->w};
  for (int32_t i = 0; i < d.size(); ++i) {
    for (int k = 0; k < 3; ++k) mine.push_back(keep[k] ? xyz[k][i] : 0.0);
    for (int k = 0; k < 3; ++k) mine.push_back(u[k]->x()[i]);
  }
  case_free(c);
  fresh_registries();
  int n = static_cast<int>(mine.size()), total = 0;
  std::vector<int> counts(static_cast<size_t>(pe_size)), offs(counts.size(), 0);
  MPI_Allgather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
  for (int r = 0; r < pe_size; ++r) {
    offs[r] = total;
    total += counts[r];
  }
  std::vector<double> all(static_cast<size_t>(total));
  MPI_Allgatherv(mine.data(), n, MPI_DOUBLE, all.data(), counts.data(), offs.data(), MPI_DOUBLE,
                 vork_comm);
  samples_t s;
  for (size_t i = 0; i + 5 < all.size(); i += 6)
    s.insert({{std::bit_cast<int64_t>(all[i]), std::bit_cast<int64_t>(all[i + 1]),
               std::bit_cast<int64_t>(all[i + 2])},
              {all[i + 3], all[i + 4], all[i + 5]}});
  return s;
}

class ThinPeriodicFlow : public shared_dir_t {};

}  // namespace

TEST_F(ThinPeriodicFlow, EqualsTheFlowOnThreeLayers) {
  ensure_mpi_types();
  struct row_t {
    const char* what;
    std::array<int, 3> thin, thick;
    std::array<bool, 3> depends;  // the directions the flow varies in
    std::array<double, 3> (*flow)(double, double, double);
  };
  const std::vector<row_t> rows = {
      {"1 x 1 x 1: a uniform flow", {1, 1, 1}, {3, 3, 3}, {false, false, false},
       [](double, double, double) { return std::array<double, 3>{1.0, 0.5, -0.25}; }},
      {"4 x 1 x 1: a shear wave along x", {4, 1, 1}, {4, 3, 3}, {true, false, false},
       [](double x, double, double) {
         return std::array<double, 3>{0.0, std::sin(PI * x / 2), std::cos(PI * x / 2)};
       }},
      {"4 x 1 x 3: Taylor-Green in x and z", {4, 1, 3}, {4, 3, 3}, {true, false, true},
       [](double x, double, double z) {
         const double a = PI / 2, b = 2 * PI / 3;
         return std::array<double, 3>{std::sin(a * x) * std::cos(b * z), 0.3,
                                      -(a / b) * std::cos(a * x) * std::sin(b * z)};
       }},
      {"1 x 4 x 1: a shear wave along y", {1, 4, 1}, {3, 4, 3}, {false, true, false},
       [](double, double y, double) {
         return std::array<double, 3>{std::sin(PI * y / 2), 0.0, std::cos(PI * y / 2)};
       }},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    flow = r.flow;
    samples_t got[2];
    for (int t = 0; t < 2; ++t) {
      const std::array<int, 3>& n = t == 0 ? r.thin : r.thick;
      re2_spec_t spec;
      spec.els = box_elements(n[0], n[1], n[2]);
      spec.bcs = periodic_box_bcs(n[0], n[1], n[2]);
      const std::string mesh = path(std::string(t == 0 ? "thin" : "thick") + ".re2");
      if (pe_rank == 0) write_file_bytes(mesh, re2_bytes(spec));
      MPI_Barrier(vork_comm);
      got[t] = run_box(mesh, path("out"), r.depends);
    }
    // Every point of the thin box against every point of the thick box at the same place
    // along the directions the flow varies in.
    double worst = 0.0;
    size_t matched = 0;
    for (const auto& [key, v] : got[0]) {
      const auto [lo, hi] = got[1].equal_range(key);
      for (auto it = lo; it != hi; ++it, ++matched)
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(v[k] - it->second[k]));
    }
    EXPECT_GE(matched, got[0].size());
    EXPECT_LT(worst, 1e-10);
    // The flows decay (the uniform one stays): the runs did advance.
    double moved = 0.0;
    for (const auto& [key, v] : got[0]) {
      const auto w = r.flow(std::bit_cast<double>(key[0]), std::bit_cast<double>(key[1]),
                            std::bit_cast<double>(key[2]));
      for (int k = 0; k < 3; ++k) moved = std::max(moved, std::abs(v[k] - w[k]));
    }
    if (r.depends[0] || r.depends[1] || r.depends[2]) EXPECT_GT(moved, 1e-5);
    else EXPECT_LT(moved, 1e-12);
  }
}
