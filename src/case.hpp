#pragma once
// One simulation case: the case-file document and what is set up from it.
// (The full case set-up with mesh, fluid, scalars and outputs grows here.)
#include <string_view>

#include "common/json_utils.hpp"
#include "common/time_state.hpp"

namespace vork {

class case_t {
public:
  json_file params;   // the case-file document
  time_state_t time;  // the clock of the case
};

/// Reads the case file on rank 0, broadcasts it and sets the case up. Collective.
void case_init_from_file(case_t& c, std::string_view case_file);
/// Sets the case up from its document (constants, time state, job time limit).
void case_init_common(case_t& c);
/// Releases what the case set up.
void case_free(case_t& c);

}  // namespace vork
