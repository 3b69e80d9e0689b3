#pragma once
// The ordered list of simulation components of the running case.
// (Components come with their own subsystem; until then the executor is empty.)
namespace vork {

class case_t;
class time_state_t;

class simcomp_executor_t {
public:
  void init(case_t& c);
  void free();
  void preprocess(time_state_t& time);
  void compute(time_state_t& time);
};

extern simcomp_executor_t vork_simcomps;

}  // namespace vork
