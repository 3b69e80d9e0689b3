/*
 * Replaces the scheme behind the caller's pointer with a new, uninitialised one chosen by exact
 * name.
 */
#include "fluid/fluid_fctry.hpp"

#include <string>
#include <vector>

#include "common/utils_error.hpp"
#include "fluid/fluid_pnpn.hpp"
#include "fluid/fluid_scheme_compressible_ns.hpp"

namespace vork {

void fluid_scheme_base_factory(std::unique_ptr<fluid_scheme_base_t>& object,
                               std::string_view type_name, std::string_view key) {
  // The old scheme goes before the name is checked, so an unknown name loses it too.
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (name == "pnpn") {
    object = std::make_unique<fluid_pnpn_t>();
  } else if (name == "compressible") {
    object = std::make_unique<fluid_scheme_compressible_ns_t>();
  } else {
    // The listed names are kept apart from the comparisons above; a new scheme needs both.
    vork_type_error("fluid scheme base", type_name,
                    std::vector<std::string>(fluid_known_types.begin(), fluid_known_types.end()),
                    key);
  }
}

}  // namespace vork
