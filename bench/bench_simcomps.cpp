// Throughput of the derived-field components (curl, divergence, gradient, weak gradient,
// derivative, lambda2) on a box of 8 x 8 x 8 elements, run by hand (Release): points per
// second of one compute at lx 6 and 8. Each result is checked on a known field before it is
// timed (u = (-y, x, 0): curl (0, 0, 2), divergence 0, lambda2 -1). As a ratio in the same
// run, each is reported against the plain gradient of one field (the cheapest of them).
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "box_mesh.hpp"
#include "case.hpp"
#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "simulation_components/derived_fields.hpp"
#include "simulation_components/lambda2.hpp"
#include "still_scheme.hpp"
#include "timing.hpp"

using namespace vork;

namespace {


// lambda2's -1 is a double eigenvalue, met only to about the root of the rounding error.
bool all_near(const field_t& f, double v, double tol) {
  int ok = 1;
  for (int32_t i = 0; i < f.size(); ++i) ok = ok && std::fabs(f.x()[i] - v) < tol;
  MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, vork_comm);
  return ok == 1;
}

void run(int32_t lx) {
  vork_registry.init();
  case_t c;
  c.params = json_file::parse(R"({"case": {}})");
  bench::build_box(c.mesh, 8);
  c.mesh.finalize();
  c.time.init_from_components(0.0, 1.0, 0.1);
  c.output_controller.init(1.0);
  c.fluid = std::make_unique<bench::still_scheme_t>();
  c.fluid->init(c.mesh, lx, c.params, c.user, c.checkpoint);
  vork_scratch_registry.init(std::nullopt, std::nullopt, &c.fluid->dofmap);
  const dofmap_t& dm = c.fluid->dofmap;
  field_t& u = vork_registry.get_field_by_name("u");
  field_t& v = vork_registry.get_field_by_name("v");
  for (int32_t i = 0; i < dm.size(); ++i) {
    u.x()[i] = -dm.y[i];
    v.x()[i] = dm.x[i];
  }
  struct entry {
    const char* label;
    std::unique_ptr<simulation_component_t> comp;
    const char* json;
    const char* check_field;
    double check_value;
  };
  std::vector<entry> list;
  list.push_back({"gradient", std::make_unique<gradient_t>(), R"({"field": "u"})",
                  "gradient_u_y", -1.0});
  list.push_back({"curl", std::make_unique<curl_t>(), R"({"fields": ["u", "v", "w"]})",
                  "curl_z", 2.0});
  list.push_back({"divergence", std::make_unique<divergence_t>(),
                  R"({"fields": ["u", "v", "w"]})", "divergence", 0.0});
  list.push_back({"weak_gradient", std::make_unique<weak_gradient_t>(), R"({"field": "u"})",
                  "weak_gradient_u_x", 0.0});
  list.push_back({"derivative", std::make_unique<derivative_t>(),
                  R"({"field": "v", "direction": "x"})", "dv_dx", 1.0});
  list.push_back({"lambda2", std::make_unique<lambda2_t>(), "{}", "lambda2", -1.0});
  time_state_t ts;
  double points = dm.size();
  MPI_Allreduce(MPI_IN_PLACE, &points, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  double t_ref = 0.0;
  for (auto& e : list) {
    json_file o = json_file::parse(e.json);
    e.comp->init(o, c);
    e.comp->compute(ts);
    const double tol = std::string(e.label) == "lambda2" ? 1e-7 : 1e-10;
    if (!all_near(vork_registry.get_field_by_name(e.check_field), e.check_value, tol)) {
      const field_t& f = vork_registry.get_field_by_name(e.check_field);
      double worst = 0.0;
      for (int32_t i = 0; i < f.size(); ++i)
        worst = std::max(worst, std::fabs(f.x()[i] - e.check_value));
      if (pe_rank == 0)
        std::printf("lx %d %s: wrong result (%g), not timed\n", lx, e.label, worst);
      continue;
    }
    double t = bench::seconds_per_call([&] { e.comp->compute(ts); });
    MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    if (t_ref == 0.0) t_ref = t;
    if (pe_rank == 0)
      std::printf("lx %d %-14s %10.3e points/s   %5.2f x the gradient's time\n", lx, e.label,
                  points / t, t / t_ref);
  }
  for (auto& e : list) e.comp->free();
  c.output_controller.free();
  vork_scratch_registry.free();
  vork_registry.free();
  c.fluid.reset();
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  for (const int32_t lx : {6, 8}) run(lx);
  comm_free();
  MPI_Finalize();
  return 0;
}
