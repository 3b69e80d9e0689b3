// libFuzzer target: the case file, loaded and set up as the driver does, with its simulation
// components. Every input runs in the process's scratch folder, which holds a mesh of its own
// ("box.vmsh": 2 x 2 x 2 unit cubes whose six faces are the labeled zones 1 to 6), so that a
// case gets past its mesh to the fluid, the scalars and the components' settings.
#include <filesystem>

#include "box_mesh.hpp"
#include "case.hpp"
#include "common/json_utils.hpp"
#include "common/runtime_stats.hpp"
#include "fuzz_reader.hpp"
#include "io/file.hpp"
#include "mesh/point_zones/point_zone_registry.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "simulation_components/simcomp_executor.hpp"

namespace {

// The box written as a mesh file.
void write_box(const std::string& path) {
  vork::mesh_t m;
  vork::fuzz::box_mesh(m);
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
    vork::fuzz::run([] { write_box(vork::fuzz::path("box.vmsh")); });
  }
  const std::string p = vork::fuzz::put("case.json", vork::fuzz::text(data, size));
  // Relative names of the case (mesh, outputs) resolve in the scratch folder while the input
  // runs; the fuzzer's own files stay relative to its folder.
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(p).parent_path());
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
  std::filesystem::current_path(home);
  return 0;
}
