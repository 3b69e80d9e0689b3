// Throughput of the source-term handler of the momentum equation (3 fields) with 3 terms
// (constant, Coriolis, Boussinesq) on a box of 8 x 8 x 8 elements, run by hand (Release):
// points per second of one handler step (zero, the three terms, times the mass matrix), at
// lx 6 and 8. The result is checked before it is timed. The step makes 12 passes over the
// points that read or write 3 fields (about 25 doubles moved per point); as a ratio in the
// same run, the effective bandwidth is reported against the single-core triad, target at
// least 0.5.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "fluid/fluid_source_term.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "timing.hpp"

using namespace vork;

namespace {

void run(int32_t lx, double triad) {
  bench::box_coef box(8, lx);
  dofmap_t& dof = box.dof;
  coef_t& coef = box.coef;
  vork_registry.init();
  vork_scratch_registry.init(std::nullopt, std::nullopt, &box.dof);
  const int32_t n = dof.size();
  {
    for (const char* name : {"u", "v", "w", "temperature"}) vork_registry.add_field(dof, name);
    vork_registry.get_field_by_name("u") = 1.0;
    vork_registry.get_field_by_name("temperature") = 303.0;
    field_t fx, fy, fz;
    for (field_t* f : {&fx, &fy, &fz}) f->init_external_dof(dof);
    user_t user;
    fluid_source_term_t h;
    h.init(fx, fy, fz, coef, user, "fluid");
    h.add_json_source_terms(json_file::parse(R"({"st": [
        {"type": "constant", "values": [1.0, 0.0, 0.0]},
        {"type": "coriolis", "f": 2.0},
        {"type": "boussinesq", "g": [0.0, 0.0, -9.81], "reference_value": 300.0}]})"),
                            "st");
    time_state_t ts;
    h.compute(ts);
    // fx = B, fy = -2 B (Coriolis of u = (1, 0, 0) with f = 2), fz = 0.0981 B.
    bool ok = true;
    for (int32_t i = 0; i < n; ++i) {
      ok = ok && std::fabs(fx.x()[i] - coef.B[i]) < 1e-12 &&
           std::fabs(fy.x()[i] + 2.0 * coef.B[i]) < 1e-12 &&
           std::fabs(fz.x()[i] - 0.0981 * coef.B[i]) < 1e-12;
    }
    int v = ok ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_INT, MPI_MIN, vork_comm);
    if (v != 1) {
      if (pe_rank == 0) std::printf("lx %d: wrong forcing, not timed\n", lx);
      return;
    }
    double t = bench::seconds_per_call([&] { h.compute(ts); });
    MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    double points = n;
    MPI_Allreduce(MPI_IN_PLACE, &points, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
    // zero 3 writes, constant 3x(r+w), Coriolis 3 reads + 3x(r+w), Boussinesq 3x(2 r+w) +
    // 3x(r+w), mass matrix 3x(2 r + w).
    const double bytes_per_point = 8.0 * (3 + 6 + 9 + 9 + 6 + 9);
    const double bandwidth = bytes_per_point * n / t;
    if (pe_rank == 0)
      std::printf("lx %2d: %.3e points/s, %.2f of the triad bandwidth (target >= 0.5)\n", lx,
                  points / t, bandwidth / triad);
  }
  vork_scratch_registry.free();
  vork_registry.free();
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  const double triad = bench::triad_bandwidth();
  for (const int32_t lx : {6, 8}) run(lx, triad);
  comm_free();
  MPI_Finalize();
  return 0;
}
