// libFuzzer target: the case file, loaded and set up as the driver does, with its simulation
// components. Every input runs in the process's scratch folder, which holds a mesh of its own
// ("box.vmsh": 2 x 2 x 2 unit cubes whose six faces are the labeled zones 1 to 6), so that a
// case gets past its mesh to the fluid, the scalars and the components' settings.
#include <unistd.h>

#include <filesystem>

#include "case.hpp"
#include "common/json_utils.hpp"
#include "common/runtime_stats.hpp"
#include "fuzz_reader.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "simulation_components/simcomp_executor.hpp"

namespace {

// Facet f (0..5: x-, x+, y-, y+, z-, z+) of element (i, j, k) lies on the box's side when
// its coordinate is at the end of its direction.
void write_box(const std::string& path) {
  vork::mesh_t m;
  m.init_nelv(3, 8);
  auto pt = [](int i, int j, int k) { return vork::point_t(i, j, k, 1 + i + 3 * j + 9 * k); };
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const int e = i + 2 * (j + 2 * k);
        m.add_hex(e, e + 1, pt(i, j, k), pt(i + 1, j, k), pt(i, j + 1, k), pt(i + 1, j + 1, k),
                  pt(i, j, k + 1), pt(i + 1, j, k + 1), pt(i, j + 1, k + 1),
                  pt(i + 1, j + 1, k + 1));
        const int c[3] = {i, j, k};
        for (int d = 0; d < 3; ++d) {
          if (c[d] == 0) m.mark_labeled_facet(2 * d, e, 2 * d + 1);
          if (c[d] == 1) m.mark_labeled_facet(2 * d + 1, e, 2 * d + 2);
        }
      }
  m.finalize();
  vork::file_t f;
  f.init(path);
  f.write(m);
}

// What a set-up leaves for the process, released in the order of the framework's own
// shutdown, then the registries initialised again as the C interface asks before a second
// case in one run, so that the next input starts afresh.
void release(vork::case_t& c) {
  vork::vork_rt_stats.free();
  vork::vork_scratch_registry.free();
  vork::case_free(c);
  vork::vork_simcomps.free();
  vork::vork_point_zone_registry.free();
  vork::vork_registry.free();
  vork::vork_registry.init();
  vork::vork_scratch_registry.init();
  vork::vork_const_registry.free();
  vork::vork_const_registry.init();
  vork::json_no_defaults = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vork::fuzz::start();
  static bool meshed = false;
  if (!meshed) {
    meshed = true;
    // Relative names of the case (mesh, outputs) resolve in the scratch folder.
    std::filesystem::current_path(std::filesystem::path(vork::fuzz::path("box.vmsh")).parent_path());
    vork::fuzz::run([] { write_box(vork::fuzz::path("box.vmsh")); });
  }
  const std::string p = vork::fuzz::put("case.json", vork::fuzz::text(data, size));
  vork::fuzz::run([&] {
    vork::case_t c;
    try {
      vork::case_init_from_file(c, p);
      vork::vork_rt_stats.init(c.params);
      vork::vork_simcomps.init(c);
    } catch (...) {
      release(c);
      throw;
    }
    release(c);
  });
  return 0;
}
