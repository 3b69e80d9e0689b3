#pragma once
// Helpers for the tests of the device and unavailable gather-scatter backends: building an
// operator under a given environment with its log kept also when the set-up stops, and
// pairing a host array with a stand-in device address so that device lookups succeed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "gs/gather_scatter.hpp"
#include "support/gs_maps_fixture.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

/// What a set-up logged (rank 0; elsewhere empty) and the message it stopped with.
struct gs_init_outcome_t {
  std::string log;
  std::optional<std::string> stop;
};

/// gs.init on f with the environment variables `env` (a value absent: unset).
inline gs_init_outcome_t gs_init_outcome(gs_t& gs, const gs_maps_fixture_t& f,
                                         const std::map<std::string, std::optional<std::string>>& env,
                                         std::optional<int32_t> bcknd_id = std::nullopt,
                                         std::optional<int32_t> comm_id = std::nullopt) {
  scoped_env e;
  for (const auto& [name, value] : env) e.set(name.c_str(), value);
  log_capture cap;
  const int32_t depth = vork_log.depth();
  gs_init_outcome_t out;
  try {
    gs.init(f.view(), bcknd_id, comm_id);
  } catch (const fatal_error& err) {
    while (vork_log.depth() > depth) vork_log.end_section();
    out.stop = err.message();
  }
  out.log = cap.finish();
  return out;
}

/// True when `log` has a line that, without its indentation, is `line`.
inline bool has_line(const std::string& log, const std::string& line) {
  size_t p = 0;
  while (p <= log.size()) {
    size_t e = log.find('\n', p);
    if (e == std::string::npos) e = log.size();
    std::string l = log.substr(p, e - p);
    const size_t first = l.find_first_not_of(' ');
    if (first != std::string::npos && l.substr(first) == line) return true;
    p = e + 1;
  }
  return false;
}

/// Pairs x with a stand-in device address for its lifetime, so that device lookups of x
/// succeed; nothing is ever read or written there.
template <class T>
class fake_device_copy {
 public:
  fake_device_copy(const T* x, int32_t n) : x_(x) { device_associate(x, &dummy_, n); }
  fake_device_copy(const fake_device_copy&) = delete;
  fake_device_copy& operator=(const fake_device_copy&) = delete;
  ~fake_device_copy() { device_deassociate(x_); }

 private:
  const T* x_;
  char dummy_ = 0;
};

}  // namespace vork::test
