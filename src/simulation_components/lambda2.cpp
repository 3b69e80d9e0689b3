/*
 * Computes the lambda2 criterion from three velocity fields into one output field. The three init
 * variants differ only in where schedules and writer settings come from; each passes the same
 * output list to its set-up call and then ends in init_common, which looks up the fields compute_
 * uses.
 */
#include "simulation_components/lambda2.hpp"

#include "case.hpp"
#include "math/operators.hpp"

namespace vork {

namespace {
const std::vector<std::string>& lambda2_outputs() {
  // Built once and shared by the set-up calls and the look-up, so the field name cannot differ
  // between them.
  static const std::vector<std::string> names = {"lambda2"};
  return names;
}
}  // namespace

void lambda2_t::init(json_file& json, case_t& c) {
  std::string name_in;
  json_get_or_default_string(json, "name", name_in, "lambda2");
  setup_from_json(json, c, lambda2_outputs());
  init_common(name_in);
}

void lambda2_t::init_common(std::string_view name_in) {
  look_up(name_in, {"u", "v", "w"}, lambda2_outputs());
}

void lambda2_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value,
    std::optional<std::string_view> filename, std::optional<int32_t> precision) {
  setup_from_properties(c, order_in, preprocess_control, preprocess_value, compute_control,
                        compute_value, output_control, output_value, lambda2_outputs(),
                        filename, precision);
  init_common(name_in);
}

void lambda2_t::init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                                      const time_based_controller_t& preprocess,
                                      const time_based_controller_t& compute,
                                      const time_based_controller_t& output,
                                      std::optional<std::string_view> filename,
                                      std::optional<int32_t> precision) {
  setup_from_controllers(c, order_in, preprocess, compute, output, lambda2_outputs(), filename,
                         precision);
  init_common(name_in);
}

void lambda2_t::compute_(const time_state_t&) {
  // Relies on the order given to look_up: inputs 0, 1 and 2 are u, v and w, and output 0 is the
  // single name in the list.
  lambda2(*outputs[0], *inputs[0], *inputs[1], *inputs[2], case_->fluid->coef);
}

}  // namespace vork
