#include "case.hpp"

#include <mpi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/jobctrl.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "math/vector.hpp"
#include "registries/registry.hpp"

namespace vork {

namespace {

// Registers every entry {"name": ..., "value": ...} of "case.constants" in vork_const_registry:
// an integer value as an integer scalar, a real one as a real scalar, an array of reals as a
// vector of its length.
void register_constants(const json_file& params) {
  const json_file* list = json_find(params, "case.constants");
  if (list == nullptr) return;
  if (!list->is_array()) vork_error("Parameter case.constants is not an array");
  for (int32_t i = 0; i < static_cast<int32_t>(list->size()); ++i) {
    json_file entry;
    json_extract_item_from_name(params, "case.constants", i, entry);
    std::string name;
    json_get_string(entry, "name", name);
    const std::string_view key = trim_trailing(name);
    switch (json_kind_of(json_find(entry, "value"))) {
      case json_kind::integer: {
        int32_t v = 0;
        json_get_integer(entry, "value", v);
        vork_const_registry.add_integer_scalar(v, key);
        break;
      }
      case json_kind::real: {
        double v = 0.0;
        json_get_double(entry, "value", v);
        vork_const_registry.add_real_scalar(v, key);
        break;
      }
      case json_kind::array: {
        std::vector<double> v;
        json_get_double_array(entry, "value", v);
        vork_const_registry.add_vector(static_cast<int32_t>(v.size()), key);
        vork_const_registry.get_vector_by_name(key) = std::span<const double>(v);
        break;
      }
      default:
        vork_error("case_init_common: Unsupported constant type in case.constants for entry " +
                   std::string(key) + ".");
    }
  }
}

// Deepest nesting of objects and arrays in a JSON text, strings skipped. Deeper documents
// than case files need are refused before they are parsed: printing one back recurses once
// per level.
constexpr int64_t max_case_depth = 512;

int64_t json_text_depth(const std::string& text) {
  int64_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

void case_init_from_file(case_t& c, std::string_view case_file) {
  const std::string name(trim_trailing(case_file));
  // Every rank checks, so no rank waits in the broadcast below for a rank that stopped.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec))
    vork_error("The case file " + name + " does not exist.");

  vork_log.section("Case");
  vork_log.message("Reading case file " + name);

  std::string text;
  int32_t ok = 1;
  if (pe_rank == 0) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    if (json_text_depth(ss.str()) > max_case_depth) {
      ok = 2;
    } else {
      auto doc = json_file::parse(ss.str(), nullptr, false);
      if (doc.is_discarded()) {
        ok = 0;
      } else {
        text = doc.dump();
      }
    }
  }
  MPI_Bcast(&ok, 1, MPI_INT32_T, 0, vork_comm);
  if (ok == 0) vork_error("The case file " + name + " is not valid JSON.");
  if (ok == 2)
    vork_error("The case file " + name + " is nested deeper than " +
               std::to_string(max_case_depth) + " levels.");
  int64_t len = static_cast<int64_t>(text.size());
  MPI_Bcast(&len, 1, MPI_INT64_T, 0, vork_comm);
  text.resize(static_cast<size_t>(len));
  MPI_Bcast(text.data(), static_cast<int>(len), MPI_CHAR, 0, vork_comm);
  c.params = json_file::parse(text);

  case_init_common(c);
  vork_log.end_section();
}

void case_init_common(case_t& c) {
  if (json_find(c.params, "case.no_defaults") != nullptr)
    json_get_logical(c.params, "case.no_defaults", json_no_defaults);

  register_constants(c.params);

  if (json_find(c.params, "case.job_timelimit") != nullptr) {
    std::string limit;
    json_get_string(c.params, "case.job_timelimit", limit);
    jobctrl_set_time_limit_str(limit);
  }

  json_file time_params;
  json_get_subdict(c.params, "case.time", time_params);
  c.time.init_from_json(time_params);
}

void case_free(case_t& c) {
  c.params = json_file();
  c.time = time_state_t();
}

}  // namespace vork
