// Throughput of the Smagorinsky, Vreman, Sigma, WALE, dynamic Smagorinsky and Deardorff kernels at lx 8 on a box of 8 x 8 x 8 elements,
// run by hand (Release): points per second of one model evaluation (strain rate or nine
// derivatives, their gather-scatters, the point loop and the final average). Each result is
// checked before it is timed (a pure shear: Smagorinsky c_s^2 D^2 |gamma|, the others 0; the dynamic model at step 1, whose
// averages are still zero). As a
// ratio in the same run, each is reported against one gather-scatter sum of one field.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "field/field.hpp"
#include "fluid/fluid_scheme_base.hpp"
#include "gs/gs_ops.hpp"
#include "les/deardorff.hpp"
#include "les/dynamic_smagorinsky.hpp"
#include "les/sigma.hpp"
#include "les/smagorinsky.hpp"
#include "les/vreman.hpp"
#include "les/wale.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "still_scheme.hpp"
#include "timing.hpp"

using namespace vork;

namespace {


bool check(const field_t& nut, const field_t& delta, double factor, double tol) {
  int ok = 1;
  for (int32_t i = 0; i < nut.size(); ++i)
    ok = ok && std::fabs(nut.x()[i] - factor * delta.x()[i] * delta.x()[i]) < tol;
  MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, vork_comm);
  return ok == 1;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  {
    const int32_t lx = 8;
    bench::still_box box(8, lx);
    mesh_t& msh = box.msh;
    bench::still_scheme_t& fluid = box.fluid;
    vork_scratch_registry.init(std::nullopt, std::nullopt, &fluid.dofmap);
    field_t& u = vork_registry.get_field_by_name("u");
    for (int32_t i = 0; i < u.size(); ++i) u.x()[i] = 2.0 * fluid.dofmap.y[i];
    double points = u.size();
    MPI_Allreduce(MPI_IN_PLACE, &points, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
    field_t work;
    work.init_external_dof(fluid.dofmap);
    double t_gs = bench::seconds_per_call([&] { fluid.gs.op_fld(work, GS_OP_ADD); });
    MPI_Allreduce(MPI_IN_PLACE, &t_gs, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    smagorinsky_t smag;
    vreman_t vrem;
    smag.init_from_components(fluid, 0.17, "nut_s", "pointwise", false);
    vrem.init_from_components(fluid, 0.07, "nut_v", "pointwise", false, false, "", 0, 0,
                              {0.0, 0.0, 0.0});
    sigma_t sig;
    wale_t wal;
    sig.init_from_components(fluid, 1.35, "nut_g", "pointwise", false);
    wal.init_from_components(fluid, 0.55, "nut_w", "pointwise", false);
    // Deardorff on a zero temperature and TKE: neutral, nut = c_k D sqrt(2^-52).
    vork_registry.add_field(fluid.dofmap, "temperature");
    vork_registry.add_field(fluid.dofmap, "TKE");
    deardorff_t dd;
    dd.init_from_components(fluid, 0.1, 300.0, "temperature", "TKE", "nut_k",
                            "temperature_alphat", "TKE_alphat", "TKE_source", {0.0, 0.0, -9.81},
                            "pointwise", false);
    dynamic_smagorinsky_t dyn;
    {
      json_file o = json_file::parse(R"({"nut_field": "nut_d", "test_filter": {}})");
      dyn.init(fluid, o);
    }
    struct entry {
      const char* label;
      les_model_t* m;
      double factor;
      double tol = 1e-10;
    } list[] = {{"smagorinsky", &smag, 0.17 * 0.17 * 2.0}, {"vreman", &vrem, 0.0},
                    {"sigma", &sig, 0.0},
                    {"wale", &wal, 0.0},
                    {"dynamic_smagorinsky", &dyn, 0.0},
                    {"deardorff", &dd, 0.0, 1e-8}};
    for (const auto& e : list) {
      e.m->compute(0.0, 1);
      if (!check(*e.m->nut, *e.m->delta, e.factor, e.tol)) {
        if (pe_rank == 0) std::printf("%s: wrong result, not timed\n", e.label);
        continue;
      }
      double t = bench::seconds_per_call([&] { e.m->compute(0.0, 1); });
      MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
      if (pe_rank == 0)
        std::printf("lx %d %-12s %10.3e points/s   %6.2f gather-scatters' time\n", lx, e.label,
                    points / t, t / t_gs);
    }
    smag.free();
    vrem.free();
    vork_scratch_registry.free();
    vork_registry.free();
  }
  comm_free();
  MPI_Finalize();
  return 0;
}
