/*
 * Builds the case's simulation components from a JSON list, puts them into their run order and
 * forwards each step to them. init builds the holders sorted by order and checks them at once if
 * none is empty; otherwise the check waits for finalize, which the first preprocess or compute
 * runs. finalize also begins the components' files, so no file is started before the whole set is
 * accepted. restart does not finalize and takes the holders as they stand.
 */
#include "simulation_components/simcomp_executor.hpp"

#include <algorithm>
#include <string>

#include "case.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"

namespace vork {

simcomp_executor_t vork_simcomps;

void simcomp_executor_t::init(case_t& c, std::optional<std::string_view> list_path) {
  // A repeated init starts from an empty executor, and the early return for an absent list leaves
  // it at zero components, for which the steps do nothing.
  free();
  case_ = &c;
  const std::string_view path = list_path.value_or("case.simulation_components");
  const json_file* list = json_find(c.params, path);
  if (list == nullptr) return;
  if (!list->is_array()) vork_error("Parameter " + std::string(path) + " is not an array");

  vork_log.section("Initialize simcomp");
  n_simcomps = static_cast<int32_t>(list->size());
  simcomps.clear();
  simcomps.resize(static_cast<size_t>(n_simcomps));

  std::vector<int32_t> read_order(static_cast<size_t>(n_simcomps));
  int32_t max_order = 0;
  for (int32_t i = 0; i < n_simcomps; ++i) {
    if (!(*list)[static_cast<size_t>(i)].is_object())
      vork_error("Parameter " + std::string(path) + "[" + std::to_string(i) + "] is " +
                 (*list)[static_cast<size_t>(i)].dump() +
                 ", but must be an object: a component, with its type");
    json_file item;
    json_extract_item_from_array(*list, i, item);
    json_get_or_default_integer(item, "order", read_order[i], -1);
    // -1 marks an entry without an order, so an explicit -1 is accepted and treated as none given.
    if (read_order[i] != -1 && read_order[i] <= 0)
      vork_error("Simulation component " + std::to_string(i + 1) + " has the order " +
                 std::to_string(read_order[i]) + ": an order must be 1 or more");
    max_order = std::max(max_order, read_order[i]);
  }
  // Orders 2, none, 1, none have the maximum 2 and become 2, 3, 1, 4; with none given the entries
  // count from 1.
  for (int32_t i = 0, next = max_order; i < n_simcomps; ++i) {
    if (read_order[i] == -1) read_order[i] = ++next;
  }
  // Smallest order first; on equal orders the earlier entry wins.
  std::vector<bool> picked(static_cast<size_t>(n_simcomps), false);
  for (int32_t pos = 0; pos < n_simcomps; ++pos) {
    int32_t best = -1;
    for (int32_t i = 0; i < n_simcomps; ++i) {
      // The strict comparison is what keeps the earlier of two equal entries in front. Orders 2,
      // 3, 1, 4 build the entries at indices 2, 0, 1, 3.
      if (!picked[i] && (best < 0 || read_order[i] < read_order[best])) best = i;
    }
    picked[best] = true;
    json_file item;
    json_extract_item_from_array(*list, best, item);
    std::string type;
    json_get_string(item, "type", type);
    vork_log.message("- " + std::string(trim_trailing(type)));
    // Getter and registry messages name a key or a field; this names the entry.
    const fatal_context_t where("simulation component " + std::to_string(best + 1) + " (type " +
                                std::string(trim_trailing(type)) + ") of " + std::string(path));
    // The numbers worked out above only set the building sequence. init_base gives a component its
    // own order, still -1 if the entry has none, and placement() works out its place again.
    simcomps[pos].init(item, c);
  }
  vork_log.end_section();
  // Every entry built from the list: its orders and names are judged now, before the run
  // writes anything. Holders left for outside code are judged at the first step.
  if (std::all_of(simcomps.begin(), simcomps.end(),
                  [](const auto& holder) { return holder.is_allocated(); }))
    check_placement(path);
}

void simcomp_executor_t::check_placement(std::string_view path) const {
  // With the list's path the stop says where the orders and names were given.
  const auto stop = [&](const std::string& msg, const std::string& detail) {
    vork_error(path.empty() ? msg : msg + " " + detail + " in " + std::string(path));
  };
  // Nothing can be missing before order 1, hence true at the start. Of three entries with orders
  // 1, 3 and none, 2 is missing and the stop comes at 3; with 1, 2 and none, place 3 is left for
  // the last one.
  bool previous_found = true;
  for (int32_t j = 1; j <= n_simcomps; ++j) {
    bool found = false;
    for (const auto& holder : simcomps) {
      if (holder.simcomp->order != j) continue;
      if (found)
        stop("Simulation component order must be unique.",
             "The order " + std::to_string(j) + " is given to more than one entry");
      found = true;
    }
    if (found && !previous_found)
      stop("Simulation component order must be contiguous starting at 1.",
           "No entry has the order " + std::to_string(j - 1) + ", but one has " +
               std::to_string(j));
    previous_found = found;
  }
  // The scan above sees only orders 1 to n_simcomps. Of two entries, one with order 4 and one
  // without get the places 4 and 5, and the first of them stops here.
  for (const int32_t o : placement()) {
    // An order below 1 (a component placed by outside code) would miss the holders as well.
    if (o > n_simcomps || o < 1)
      stop("Simulation component order is out of bounds.",
           "An entry would take the place " + std::to_string(o) + " of " +
               std::to_string(n_simcomps));
  }
  for (int32_t i = 0; i < n_simcomps; ++i) {
    for (int32_t l = i + 1; l < n_simcomps; ++l) {
      const std::string_view a = trim_trailing(simcomps[i].simcomp->name);
      if (a != trim_trailing(simcomps[l].simcomp->name)) continue;
      // The entries' "name" keys, each given or taken from its type.
      const std::string first = simcomps[i].simcomp->entry_path;
      const std::string second = simcomps[l].simcomp->entry_path;
      if (path.empty() || first.empty() || second.empty())
        stop("Simulation component names must be unique. Duplicate name: " + std::string(a),
             "(\"name\" of two entries)");
      vork_error("Simulation component names must be unique. Duplicate name: " + std::string(a) +
                 " (" + first + ".name and " + second +
                 ".name; an entry without one is named for its type)");
    }
  }
}

std::vector<int32_t> simcomp_executor_t::placement() const {
  std::vector<int32_t> order(static_cast<size_t>(n_simcomps));
  int32_t max_order = 0;
  for (int32_t i = 0; i < n_simcomps; ++i) {
    order[i] = simcomps[i].simcomp->order;
    max_order = std::max(max_order, order[i]);
  }
  for (int32_t i = 0, next = max_order; i < n_simcomps; ++i) {
    if (order[i] == -1) order[i] = ++next;
  }
  return order;
}

void simcomp_executor_t::finalize() {
  // Empty holders must be refused first, since check_placement reads through each one.
  for (const auto& holder : simcomps) {
    if (!holder.is_allocated()) vork_error("Simulation component not initialized.");
  }
  check_placement("");
  const std::vector<int32_t> order = placement();
  // move_from destroys what the target holds, so exchanging places 1 and 2 directly would lose a
  // component; the second vector keeps them all alive.
  std::vector<simulation_component_wrapper_t> moved(static_cast<size_t>(n_simcomps));
  for (int32_t i = 0; i < n_simcomps; ++i) moved[i].move_from(simcomps[i]);
  simcomps.clear();
  simcomps.resize(static_cast<size_t>(n_simcomps));
  // Places count from 1, slots from 0. check_placement has shown the places to be distinct and
  // within 1 to n_simcomps, so each slot is filled once.
  for (int32_t i = 0; i < n_simcomps; ++i) simcomps[order[i] - 1].move_from(moved[i]);
  finalized = true;
  // Only now, with every setting of every component accepted, do files begin.
  for (auto& holder : simcomps) holder.simcomp->start_output();
}

void simcomp_executor_t::preprocess(const time_state_t& time) {
  if (!finalized) finalize();
  // Each component is asked at every call; its own preprocess schedule decides whether it works.
  for (auto& holder : simcomps) holder.simcomp->preprocess(time);
}

void simcomp_executor_t::compute(const time_state_t& time) {
  if (!finalized) finalize();
  for (auto& holder : simcomps) holder.simcomp->compute(time);
}

void simcomp_executor_t::restart(const time_state_t& time) {
  // This can run before the first step, hence its own check for empty holders.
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
