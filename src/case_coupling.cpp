/*
 * Boils the settings that tie the cases of a job together down to one plain statement per rank and
 * judges all statements in one place. case_statement fills a statement, case_coupling_agree sends
 * it as JSON text through job_agree, and the callback there rebuilds the statements and passes
 * them to case_coupling_verdict, whose text, if any, ends in vork_error. A new setting must be
 * written and read back in case_coupling_agree under the same key before the verdict can use it.
 */
#include "case_coupling.hpp"

#include <filesystem>
#include <map>
#include <tuple>

#include "comm/comm.hpp"
#include "comm/job_agreement.hpp"
#include "common/time_state.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "time_step_controller.hpp"

namespace vork {

namespace {

// A real as the case file would write it: the shortest text that reads back to it.
std::string num(double v) { return json_file(v).dump(); }

std::string label(const case_statement_t& s) { return case_label_of(s.file, s.colour); }

// The fourth entry is left out because it is a sum of orders, not a count: an interface of order 0
// still counts as one.
bool holds_overset(const case_statement_t& s) {
  return s.overset[0] + s.overset[1] + s.overset[2] > 0;
}

std::string overset_text(const case_statement_t& s) {
  if (!holds_overset(s)) return "no overset interfaces";
  return std::to_string(s.overset[0]) + " velocity, " + std::to_string(s.overset[1]) +
         " pressure, " + std::to_string(s.overset[2]) + " scalar overset interfaces of orders " +
         "summing to " + std::to_string(s.overset[3]);
}

// Shows the same settings that time_key compares, so a mismatch message contains the values that
// differ.
std::string time_text(const case_statement_t& s) {
  std::string t = "start_time " + num(s.start_time) + ", end_time " + num(s.end_time);
  if (s.variable_timestep)
    return t + ", variable_timestep with min_timestep " + num(s.min_timestep) +
           " and max_timestep " + num(s.max_timestep);
  return t + ", timestep " + num(s.timestep);
}

auto time_key(const case_statement_t& s) {
  return std::make_tuple(s.variable_timestep, s.start_time, s.end_time,
                         s.variable_timestep ? 0.0 : s.timestep,
                         s.variable_timestep ? s.min_timestep : 0.0,
                         s.variable_timestep ? s.max_timestep : 0.0);
}

// "<label>: <what>" for every case, joined by "; ".
template <class F>
std::string each_case(const std::vector<const case_statement_t*>& cases, F what) {
  std::string out;
  for (const case_statement_t* c : cases) out += (out.empty() ? "" : "; ") + label(*c) + ": " + what(*c);
  return out;
}

}  // namespace

// Entries that are no objects, or whose type is missing or no string, are passed over without a
// message. A velocity condition of order 2 with couple_pressure true gives {1, 1, 0, 4}; one
// scalar condition without an order then makes it {1, 1, 1, 5}.
std::array<int32_t, 4> overset_signature(const json_file& params) {
  std::array<int32_t, 4> sig{};
  auto scan = [&sig](const json_file* list, bool fluid) {
    if (list == nullptr || !list->is_array()) return;
    for (const json_file& bc : *list) {
      if (!bc.is_object() || !bc.contains("type") || !bc["type"].is_string()) continue;
      if (trim_trailing(bc["type"].get<std::string>()) != "overset_interface") continue;
      const int32_t order =
          bc.contains("order") && bc["order"].is_number_integer() ? bc["order"].get<int32_t>() : 1;
      const bool couple = bc.contains("couple_pressure") && bc["couple_pressure"].is_boolean() &&
                          bc["couple_pressure"].get<bool>();
      if (fluid) {
        sig[0] += 1;
        sig[3] += order;
        // Coupled pressure counts as an interface of its own, so the order is added a second time.
        if (couple) {
          sig[1] += 1;
          sig[3] += order;
        }
      } else {
        sig[2] += 1;
        sig[3] += order;
      }
    }
  };
  scan(json_find(params, "case.fluid.boundary_conditions"), true);
  scan(json_find(params, "case.scalar.boundary_conditions"), false);
  if (const json_file* list = json_find(params, "case.scalars"); list && list->is_array())
    for (const json_file& sc : *list)
      if (sc.is_object() && sc.contains("boundary_conditions"))
        scan(&sc["boundary_conditions"], false);
  return sig;
}

case_statement_t case_statement(const std::string& file, const json_file& params,
                                const time_state_t& time, const time_step_controller_t& steps) {
  case_statement_t s;
  s.first_rank = case_first_global_rank();
  s.file = file;
  std::error_code ec;
  // The error_code overloads report a failure in ec instead of throwing. The canonical form
  // removes dots and resolves links, so two spellings of one path compare equal; on a failure, or
  // for a document without a file, the name as given is used.
  if (!file.empty())
    s.source =
        std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec).string();
  if (ec || s.source.empty()) s.source = file;
  s.colour = case_colour_text();
  s.overset = overset_signature(params);
  s.variable_timestep = steps.variable_timestep;
  s.start_time = time.start_time;
  s.end_time = time.end_time;
  if (steps.variable_timestep) {
    s.min_timestep = steps.min_dt;
    s.max_timestep = steps.max_dt;
  } else {
    s.timestep = time.dt;
  }
  return s;
}

std::string case_coupling_verdict(const std::vector<case_statement_t>& ranks) {
  // The cases in order of their first rank, each with its first rank's statement.
  std::map<int32_t, const case_statement_t*> first;
  // emplace keeps the entry already there, so the lowest global rank speaks for its case: first
  // ranks 0, 0, 2, 2 leave ranks[0] and ranks[2]. The map holds pointers into `ranks`, and its key
  // order fixes the order of the cases in the messages.
  for (const case_statement_t& s : ranks) first.emplace(s.first_rank, &s);
  std::vector<const case_statement_t*> cases;
  for (const auto& [r, s] : first) cases.push_back(s);

  // Ranks of one communicator run one case: two files there would run as the first one.
  for (const case_statement_t* c : cases) {
    std::vector<std::pair<std::string, std::size_t>> files;  // each file and its first rank
    for (std::size_t r = 0; r < ranks.size(); ++r) {
      if (ranks[r].first_rank != c->first_rank) continue;
      bool seen = false;
      // Sameness is decided on the absolute path, while the message shows the name as given.
      for (const auto& f : files) seen = seen || ranks[f.second].source == ranks[r].source;
      if (!seen) files.emplace_back(ranks[r].file, r);
    }
    if (files.size() < 2) continue;
    std::string list;
    for (const auto& [f, r] : files)
      list += (list.empty() ? "" : ", ") + case_label_of(f, "") + " on world rank " +
              std::to_string(r);
    return "The ranks of case " + label(*c) +
           " were given different case files: " + list +
           "; every case needs its own VORK_COMM_ID";
  }

  bool any_overset = false, all_overset = true, any_variable = false;
  for (const case_statement_t* c : cases) {
    any_overset = any_overset || holds_overset(*c);
    all_overset = all_overset && holds_overset(*c);
    any_variable = any_variable || c->variable_timestep;
  }
  // A lone case has no other to agree with, so its times and steps are not compared.
  if (cases.size() == 1) {
    if (!any_overset) return "";
    return "Case " + label(*cases[0]) +
           " holds overset interfaces but is the only case of this job: overset interfaces "
           "couple cases run side by side, each with its own VORK_COMM_ID";
  }
  if (any_overset && !all_overset)
    return "Either every case of this job holds overset interfaces or none does: " +
           each_case(cases, overset_text);
  // Comparing with the first case is enough, as equality carries over. The sum of orders takes
  // part too: {1, 0, 0, 1} and {1, 0, 0, 2} do not match.
  for (const case_statement_t* c : cases)
    if (c->overset != cases[0]->overset)
      return "The cases of this job hold different overset interfaces; every case must hold "
             "matching overset_interface conditions: " +
             each_case(cases, overset_text);
  if (!any_overset && !any_variable) return "";  // side by side, but never talking
  // Without overset interfaces one variable case is enough to get here, and then the others must
  // be variable too, with the same bounds.
  for (const case_statement_t* c : cases)
    if (time_key(*c) != time_key(*cases[0]))
      return std::string("Coupled cases must share start_time, end_time and the time step (") +
             (any_overset ? "they hold overset interfaces" : "they share a variable time step") +
             "): " + each_case(cases, time_text);
  return "";
}

void case_coupling_agree(const case_statement_t& mine) {
  json_file j;
  j["first_rank"] = mine.first_rank;
  j["file"] = mine.file;
  j["source"] = mine.source;
  j["colour"] = mine.colour;
  j["overset"] = mine.overset;
  j["variable_timestep"] = mine.variable_timestep;
  j["start_time"] = mine.start_time;
  j["end_time"] = mine.end_time;
  j["timestep"] = mine.timestep;
  j["min_timestep"] = mine.min_timestep;
  j["max_timestep"] = mine.max_timestep;
  // The replace handler turns bytes that are not valid UTF-8, possible in a file name, into a
  // replacement character where the default would throw. Finite doubles are written so that they
  // read back to the same value, which the exact comparisons of the verdict rely on.
  const std::string verdict =
      job_agree(j.dump(-1, ' ', false, json_file::error_handler_t::replace), [](const std::vector<std::string>& texts) {
        std::vector<case_statement_t> ranks;
        for (const std::string& t : texts) {
          const json_file s = json_file::parse(t);
          case_statement_t c;
          c.first_rank = s["first_rank"].get<int32_t>();
          c.file = s["file"].get<std::string>();
          c.source = s["source"].get<std::string>();
          c.colour = s["colour"].get<std::string>();
          c.overset = s["overset"].get<std::array<int32_t, 4>>();
          c.variable_timestep = s["variable_timestep"].get<bool>();
          c.start_time = s["start_time"].get<double>();
          c.end_time = s["end_time"].get<double>();
          c.timestep = s["timestep"].get<double>();
          c.min_timestep = s["min_timestep"].get<double>();
          c.max_timestep = s["max_timestep"].get<double>();
          ranks.push_back(std::move(c));
        }
        return case_coupling_verdict(ranks);
      });
  if (!verdict.empty()) vork_error(verdict);
}

}  // namespace vork
