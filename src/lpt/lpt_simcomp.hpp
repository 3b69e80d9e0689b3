#pragma once
// The simulation component "lagrangian_particles": one particle tracker run by the executor,
// its preprocess (the advance) on the compute schedule, its compute (migration, sampling,
// snapshots) on the compute schedule, its snapshots on the output schedule.
#include "lpt/lpt.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

class lpt_simcomp_t final : public simulation_component_t {
 public:
  lpt_t lpt;

  lpt_simcomp_t() = default;
  ~lpt_simcomp_t() override { lpt_simcomp_t::free(); }

  void init(json_file& json, case_t& c) override;
  void free() override;

 protected:
  void compute_(const time_state_t& time) override { lpt.compute(time); }
  void preprocess_(const time_state_t& time) override { lpt.preprocess(time); }
};

}  // namespace vork
