/*
 * Turns a type name into a ready filter by tearing down the old object, creating the matching
 * class and running its virtual init.
 */
#include "filter/filter_fctry.hpp"

#include <string>
#include <vector>

#include "common/utils_error.hpp"
#include "filter/elementwise_filter.hpp"
#include "filter/pde_filter.hpp"

namespace vork {

void filter_factory(std::unique_ptr<filter_t>& object, std::string_view type_name,
                    json_file& json, coef_t& coef) {
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  // A new filter type needs a branch here and its name in filter_known_types, from which the error
  // text is built.
  if (name == "elementwise") {
    object = std::make_unique<elementwise_filter_t>();
  } else if (name == "PDE") {
    object = std::make_unique<pde_filter_t>();
  } else {
    vork_type_error("filter type: ", name,
                    std::vector<std::string>(filter_known_types.begin(), filter_known_types.end()));
  }
  object->init(json, coef);
}

}  // namespace vork
