// Cost of a profiler region start/end pair, with the runtime statistics disabled and enabled.
#include <mpi.h>

#include <chrono>
#include <cstdio>

#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/profiler.hpp"
#include "common/runtime_stats.hpp"

using namespace vork;

// Averages the cost of an empty region over many back-to-back pairs, loop overhead included; main
// runs it once per statistics setting, calling init before each run.
static double ns_per_pair(int n) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    profiler_start_region("Pressure_solve", 3);
    profiler_end_region("Pressure_solve", 3);
  }
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

int main() {
  comm_init();
  const int n = 1000000;
  // The object carries no enabled key, so the disabled figure rests on the default init applies.
  json_file off = json_file::object();
  vork_rt_stats.init(off);
  std::printf("disabled: %8.2f ns per start/end pair\n", ns_per_pair(n));
  json_file on;
  on["case"]["runtime_statistics"]["enabled"] = true;
  vork_rt_stats.init(on);
  std::printf("enabled:  %8.2f ns per start/end pair\n", ns_per_pair(n));
  vork_rt_stats.free();
  comm_free();
  return 0;
}
