/*
 * Initialises the component base before the tracker, which then takes the base's output controller
 * and gives the component its name.
 */
#include "lpt/lpt_simcomp.hpp"

namespace vork {

void lpt_simcomp_t::init(json_file& json, case_t& c) {
  free();
  init_base(json, c);
  preprocess_controller = compute_controller;
  lpt.init_from_json(json, c);
  lpt.output_controller = output_controller;
  name = lpt.name;
}

void lpt_simcomp_t::free() {
  free_base();
  lpt.free();
}

}  // namespace vork
