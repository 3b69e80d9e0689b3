#include "case.hpp"

#include <mpi.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "comm/comm.hpp"
#include "common/jobctrl.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"

namespace vork {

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
    auto doc = json_file::parse(ss.str(), nullptr, false);
    if (doc.is_discarded()) {
      ok = 0;
    } else {
      text = doc.dump();
    }
  }
  MPI_Bcast(&ok, 1, MPI_INT32_T, 0, vork_comm);
  if (ok == 0) vork_error("The case file " + name + " is not valid JSON.");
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
