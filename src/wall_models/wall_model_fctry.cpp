/*
 * Turns a wall-model name into a live object: built-in names go straight to a constructor, other
 * names to a registry of user allocators, and a name found in neither ends in the type error. The
 * factory takes the name and h_index from the case file, allocates through that same path and then
 * runs init on the default-constructed model.
 */
#include "wall_models/wall_model_fctry.hpp"

#include <algorithm>
#include <string>

#include "common/type_registry.hpp"
#include "common/utils_error.hpp"
#include "wall_models/cai_sagaut_model_ii.hpp"
#include "wall_models/most.hpp"
#include "wall_models/richardson.hpp"
#include "wall_models/rough_log_law.hpp"
#include "wall_models/spalding.hpp"

namespace vork {

namespace {

// A function-local static is built on first use, so a registration made during static
// initialisation of another source file already finds a live registry.
user_type_registry_t<wall_model_t>& wall_model_registry() {
  static user_type_registry_t<wall_model_t> registry("wall model", "Wall model", "model",
                                                     WALL_MODEL_TYPE_LEN);
  return registry;
}

bool is_builtin(std::string_view name) {
  return std::find(wallm_known_types.begin(), wallm_known_types.end(), name) !=
         wallm_known_types.end();
}

// Call only with a name is_builtin has accepted: the last return takes whatever is left, so a
// sixth entry in wallm_known_types without its own branch here would yield a richardson_t.
std::unique_ptr<wall_model_t> make_builtin(std::string_view name) {
  if (name == "spalding") return std::make_unique<spalding_t>();
  if (name == "cai_sagaut_model_ii") return std::make_unique<cai_sagaut_model_ii_t>();
  if (name == "rough_log_law") return std::make_unique<rough_log_law_t>();
  if (name == "most") return std::make_unique<most_t>();
  return std::make_unique<richardson_t>();
}

}  // namespace

void register_wall_model(std::string_view type_name, wall_model_allocate_t allocator) {
  wall_model_registry().add(type_name, wallm_known_types, std::move(allocator));
}

int32_t wall_model_registry_size() { return wall_model_registry().size(); }

void wall_model_allocator(std::unique_ptr<wall_model_t>& object, std::string_view type_name,
                          std::string_view key) {
  if (object) {
    object->free();
    object.reset();
  }
  const std::string_view name = trim_trailing(type_name);
  if (is_builtin(name)) {
    object = make_builtin(name);
    return;
  }
  if (wall_model_registry().allocate(object, name)) return;
  const std::vector<std::string> known(wallm_known_types.begin(), wallm_known_types.end());
  vork_type_error("wall model", name, known, key);
}

void wall_model_factory(std::unique_ptr<wall_model_t>& object, std::string_view scheme_name,
                        coef_t& coef, const std::vector<int32_t>& msk,
                        const std::vector<int32_t>& facet, json_file& json) {
  std::string model;
  json_get_string(json, "model", model);
  int32_t h_index = 0;
  json_get_integer(json, "h_index", h_index);
  wall_model_allocator(object, model, json_key_path(json, "model"));
  object->init(scheme_name, coef, msk, facet, h_index, json);
}

}  // namespace vork
