#include "simulation_components/les_simcomp.hpp"

#include <string>

#include "case.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/time_state.hpp"

namespace vork {

namespace {
// Field names are held in this many characters.
constexpr size_t FIELD_NAME_LEN = 256;
}  // namespace

void les_simcomp_t::init(json_file& json, case_t& c) {
  free();
  std::string name_in, nut_name;
  json_get_or_default_string(json, "name", name_in, "les_model");
  json_get_or_default_string(json, "nut_field", nut_name, "nut");
  std::string nut_entry = nut_name;
  if (nut_entry.size() > FIELD_NAME_LEN) nut_entry.resize(FIELD_NAME_LEN);
  // The filter width and the eddy viscosity are two fields: named so before the writer's list
  // is made of them.
  json_check_own_fields(json, {{"", "les_delta"}, {"nut_field", nut_entry}});
  json["fields"] = json_file::array({"les_delta", nut_entry});
  init_base(json, c);
  // The eddy viscosity is the model's own: no other part of the case may write it.
  json_add_owned_field(json, "nut_field", nut_entry, c.fluid->dofmap, owner_name());
  writer.init(json, c);
  std::string model_name;
  json_get_string(json, "model", model_name);
  name = name_in;
  les_model_factory(model, model_name, *c.fluid, json);
}

void les_simcomp_t::free() {
  free_base();
  writer.free();
  if (model) {
    model->free();
    model.reset();
  }
}

void les_simcomp_t::preprocess_(const time_state_t& time) { model->compute(time.t, time.tstep); }

void les_simcomp_t::restart_(const time_state_t& time) { model->compute(time.t, 0); }

}  // namespace vork
