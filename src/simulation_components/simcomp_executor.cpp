#include "simulation_components/simcomp_executor.hpp"

#include <algorithm>
#include <string>

#include "case.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"

namespace vork {

simcomp_executor_t vork_simcomps;

void simcomp_executor_t::init(case_t& c, std::optional<std::string_view> list_path) {
  free();
  case_ = &c;
  const std::string_view path = list_path.value_or("case.simulation_components");
  const json_file* list = json_find(c.params, path);
  if (list == nullptr) return;

  vork_log.section("Initialize simcomp");
  n_simcomps = static_cast<int32_t>(list->size());
  simcomps.clear();
  simcomps.resize(static_cast<size_t>(n_simcomps));

  std::vector<int32_t> read_order(static_cast<size_t>(n_simcomps));
  int32_t max_order = 0;
  for (int32_t i = 0; i < n_simcomps; ++i) {
    json_file item;
    json_extract_item_from_array(*list, i, item);
    json_get_or_default_integer(item, "order", read_order[i], -1);
    if (read_order[i] != -1 && read_order[i] <= 0)
      vork_error("Simulation component " + std::to_string(i + 1) + " has the order " +
                 std::to_string(read_order[i]) + ": an order must be 1 or more");
    max_order = std::max(max_order, read_order[i]);
  }
  for (int32_t i = 0, next = max_order; i < n_simcomps; ++i) {
    if (read_order[i] == -1) read_order[i] = ++next;
  }
  // Smallest order first; on equal orders the earlier entry wins.
  std::vector<bool> picked(static_cast<size_t>(n_simcomps), false);
  for (int32_t pos = 0; pos < n_simcomps; ++pos) {
    int32_t best = -1;
    for (int32_t i = 0; i < n_simcomps; ++i) {
      if (!picked[i] && (best < 0 || read_order[i] < read_order[best])) best = i;
    }
    picked[best] = true;
    json_file item;
    json_extract_item_from_array(*list, best, item);
    std::string type;
    json_get_string(item, "type", type);
    vork_log.message("- " + std::string(trim_trailing(type)));
    simcomps[pos].init(item, c);
  }
  vork_log.end_section();
}

void simcomp_executor_t::finalize() {
  for (const auto& holder : simcomps) {
    if (!holder.is_allocated()) vork_error("Simulation component not initialized.");
  }
  bool previous_found = true;
  for (int32_t j = 1; j <= n_simcomps; ++j) {
    bool found = false;
    for (const auto& holder : simcomps) {
      if (holder.simcomp->order != j) continue;
      if (found) vork_error("Simulation component order must be unique.");
      found = true;
    }
    if (found && !previous_found)
      vork_error("Simulation component order must be contiguous starting at 1.");
    previous_found = found;
  }
  std::vector<int32_t> order(static_cast<size_t>(n_simcomps));
  int32_t max_order = 0;
  for (int32_t i = 0; i < n_simcomps; ++i) {
    order[i] = simcomps[i].simcomp->order;
    max_order = std::max(max_order, order[i]);
  }
  for (int32_t i = 0, next = max_order; i < n_simcomps; ++i) {
    if (order[i] == -1) order[i] = ++next;
  }
  for (const int32_t o : order) {
    // An order below 1 (a component placed by outside code) would miss the holders as well.
    if (o > n_simcomps || o < 1) vork_error("Simulation component order is out of bounds.");
  }
  std::vector<simulation_component_wrapper_t> moved(static_cast<size_t>(n_simcomps));
  for (int32_t i = 0; i < n_simcomps; ++i) moved[i].move_from(simcomps[i]);
  simcomps.clear();
  simcomps.resize(static_cast<size_t>(n_simcomps));
  for (int32_t i = 0; i < n_simcomps; ++i) simcomps[order[i] - 1].move_from(moved[i]);
  for (int32_t i = 0; i < n_simcomps; ++i) {
    for (int32_t l = i + 1; l < n_simcomps; ++l) {
      const std::string_view a = trim_trailing(simcomps[i].simcomp->name);
      if (a == trim_trailing(simcomps[l].simcomp->name))
        vork_error("Simulation component names must be unique. Duplicate name: " +
                   std::string(a));
    }
  }
  finalized = true;
}

void simcomp_executor_t::preprocess(const time_state_t& time) {
  if (!finalized) finalize();
  for (auto& holder : simcomps) holder.simcomp->preprocess(time);
}

void simcomp_executor_t::compute(const time_state_t& time) {
  if (!finalized) finalize();
  for (auto& holder : simcomps) holder.simcomp->compute(time);
}

void simcomp_executor_t::restart(const time_state_t& time) {
  for (auto& holder : simcomps) {
    if (!holder.is_allocated()) vork_error("Simulation component not initialized.");
    holder.simcomp->restart(time);
  }
}

void simcomp_executor_t::free() {
  for (auto& holder : simcomps) holder.free();
  simcomps.clear();
  case_ = nullptr;
  finalized = false;
  n_simcomps = 0;
}

}  // namespace vork
