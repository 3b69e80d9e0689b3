// The handler's step allocates nothing once its terms are set up (the scratch fields of the
// translation, HPFRT and sponge terms are reused from the pool after the first step).
#include <gtest/gtest.h>

#include "common/time_state.hpp"
#include "source_terms/source_term_fixture.hpp"
#include "support/alloc_counter.hpp"

using namespace vork;

namespace {
void hook(std::string_view, field_list_t& work, const time_state_t&) { work.x(2)[0] = 1.0; }
}  // namespace

TEST(SourceTermAlloc, ComputeAllocatesNothingPerStep) {
  test::source_box b;
  const auto lin = [](double x, double y, double z) { return x + 2.0 * y - z; };
  b.velocity(lin, lin, lin);
  vork_registry.add_field(b.ch.dof, "temperature");
  vork_registry.add_field(b.ch.dof, "sponge_fringe");
  test::list_handler_t h;
  user_t user;
  user.source_term = &hook;
  h.init(b.rhs3, b.coef, user, "fluid");
  h.add_json_source_terms(json_file::parse(R"({"st": [
      {"type": "constant", "values": [1.0, 2.0, 3.0]},
      {"type": "field", "field_names": ["a", "b", "c"]},
      {"type": "translation", "domain_velocity": [1.0, 2.0, 3.0]},
      {"type": "coriolis", "f": 1.0},
      {"type": "centrifugal", "rotation_vector": [0.0, 0.0, 1.0],
       "reference_point": [1.0, 1.0, 1.0]},
      {"type": "boussinesq", "g": [0.0, 0.0, -9.81], "reference_value": 1.0},
      {"type": "gradient_jump_penalty"},
      {"type": "brinkman", "limits": [0.0, 10.0], "penalty": 1.0},
      {"type": "sponge", "amplitudes": [1.0, 2.0, 3.0],
       "baseflow": {"method": "constant", "value": [1.0, 0.0, 0.0]}},
      {"type": "hpfrt", "filter_weight": 1.0, "filter_modes": 2},
      {"type": "user"}]})"),
                          "st");
  time_state_t ts;
  h.compute(ts);  // first step: the scratch pool grows
  ts.t = 1.0;
  EXPECT_EQ(test::allocations_in([&] { h.compute(ts); }), 0);
}
