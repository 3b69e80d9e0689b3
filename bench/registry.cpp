// Lookups by name per second in a registry of 100 fields: the first, middle and last name.
#include "registries/registry.hpp"

#include <chrono>
#include <cstdio>
#include <string>

#include "comm/comm.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "box_mesh.hpp"

int main() {
  vork::comm_init();
  {
    // One finished element and a full space: the fields need a complete dofmap.
    vork::mesh_t msh;
    vork::bench::build_box(msh, 1);
    msh.finalize();
    vork::space_t Xh;
    Xh.init(vork::GLL, 2, 2, 2);
    vork::dofmap_t dm;
    dm.init(msh, Xh);
    vork::registry_t reg;
    reg.init();
    for (int i = 0; i < 100; ++i) reg.add_field(dm, "field_" + std::to_string(i));
    const std::string names[] = {"field_0", "field_50", "field_99"};
    const int reps = 200000;
    for (const std::string& n : names) {
      volatile const void* sink = nullptr;
      const auto t0 = std::chrono::steady_clock::now();
      for (int r = 0; r < reps; ++r) sink = &reg.get_field_by_name(n);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      (void)sink;
      if (vork::pe_rank == 0) std::printf("%-10s %14.0f lookups/s\n", n.c_str(), reps / s);
    }
    reg.free();
    dm.free();
  }
  vork::comm_free();
  return 0;
}
