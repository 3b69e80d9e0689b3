#include "simulation_components/simcomp_executor.hpp"

namespace vork {

simcomp_executor_t vork_simcomps;

void simcomp_executor_t::init(case_t& /*c*/) {}
void simcomp_executor_t::free() {}
void simcomp_executor_t::preprocess(time_state_t& /*time*/) {}
void simcomp_executor_t::compute(time_state_t& /*time*/) {}

}  // namespace vork
