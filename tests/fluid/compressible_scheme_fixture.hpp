#pragma once
// The compressible Navier-Stokes scheme set up for tests: fresh registries for every scheme
// (registry names outlive a scheme's free), a case document of its keys, and init with the
// log captured.
#include <string>

#include "fluid/fluid_scheme_compressible_ns.hpp"
#include "fluid/scheme_fixture.hpp"
#include "mesh/mesh.hpp"

namespace vork::test {

/// A compressible case: `fluid` and `numerics` are merged into those objects.
inline json_file compressible_case(const char* fluid = "{}", const char* numerics = "{}") {
  json_file c =
      json_file::parse(R"({"case": {"numerics": {}, "fluid": {"scheme": "compressible"}}})");
  c["case"]["fluid"].merge_patch(json_file::parse(fluid));
  c["case"]["numerics"].merge_patch(json_file::parse(numerics));
  return c;
}

/// A scheme on its own registries; the scheme goes before them.
struct compressible_scheme {
  fresh_registries reg;
  mesh_t msh;
  json_file params;
  user_t user;
  fluid_scheme_compressible_ns_t s;

  /// init on the mesh as it stands with lx points per direction; returns the log written.
  std::string init(int32_t lx) { return build_scheme(s, msh, lx, params, user); }
};

}  // namespace vork::test
