/*
 * Reads the processor's brand string through CPUID and estimates how much memory the process can
 * still take. The estimate gathers several independent limits from /proc, the control group and
 * getrlimit, and keeps the smallest. Sources that cannot be read yield -1 and drop out, so a
 * missing file does not lower the result.
 */
#include "common/system.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

extern "C" void system_cpuid(char* name, int len) {
  unsigned char buf[48] = {};
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0x80000000u, eax, ebx, ecx, edx);
  const unsigned int highest = eax;
  auto leaf = [&](unsigned int l, int slot) {
    unsigned int r[4];
    __cpuid(l, r[0], r[1], r[2], r[3]);
    std::memcpy(buf + 16 * slot, r, 16);
  };
  // Each leaf fills 16 of the 48 bytes; one above the highest reported leaf is skipped and its
  // part stays zero.
  if (highest >= 0x80000002u) leaf(0x80000002u, 0);
  if (highest > 0x80000002u) leaf(0x80000003u, 1);
  if (highest >= 0x80000004u) leaf(0x80000004u, 2);
#endif
  if (len <= 0) return;
  std::memset(name, 0, static_cast<size_t>(len));
  // One byte is kept for the terminating NUL: len 10 copies 9 bytes, len 80 all 48.
  size_t n = std::min<size_t>(48, static_cast<size_t>(len) - 1);
  std::memcpy(name, buf, n);
}

namespace vork {

void system_cpu_name(std::string& name) {
  char buf[80];
  system_cpuid(buf, 80);
  const void* nul = std::memchr(buf, 0, sizeof buf);
  if (nul == nullptr) return;
  size_t pos = static_cast<const char*>(nul) - buf;
  if (pos < 1) return;
  // replace overwrites the first pos characters only, so a longer name keeps its tail and a
  // shorter one is padded first.
  if (name.size() < pos) name.resize(pos, ' ');
  name.replace(0, pos, buf, pos);
}

}  // namespace vork

namespace vork {

namespace {

// The value after `key` in a "key: value kB" file (/proc/meminfo, /proc/self/status), in
// bytes; -1 when absent.
int64_t kb_entry(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The key must start the line and includes the colon, so a longer entry name with the same
    // beginning does not match.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream v(line.substr(key.size()));
    int64_t kb = -1;
    v >> kb;
    return kb < 0 ? -1 : kb * 1024;
  }
  return -1;
}

// A number of bytes in a control-group file ("max" or absent: -1).
int64_t cgroup_value(const char* file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text) || text == "max") return -1;
  try {
    return static_cast<int64_t>(std::stoll(text));
  } catch (...) {
    return -1;
  }
}

}  // namespace

int64_t system_memory_available(int32_t sharers) {
  const int64_t share = std::max<int32_t>(sharers, 1);
  int64_t room = -1;
  // Keeps the smallest known room; a negative r means unknown and changes nothing.
  const auto bound = [&](int64_t r) {
    if (r >= 0) room = room < 0 ? r : std::min(room, r);
  };
  const int64_t avail = kb_entry("/proc/meminfo", "MemAvailable:");
  if (avail >= 0) bound(avail / share);
  const int64_t cg_max = cgroup_value("/sys/fs/cgroup/memory.max");
  const int64_t cg_now = cgroup_value("/sys/fs/cgroup/memory.current");
  // Usage above the limit counts as room 0; a negative difference would be taken as unknown by
  // bound.
  if (cg_max >= 0 && cg_now >= 0) bound(std::max<int64_t>(cg_max - cg_now, 0) / share);
  // Limits of this process alone: its address space against its mapped size, its data
  // segment against its resident data.
  const std::pair<int, const char*> limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
  for (const auto& [which, key] : limits) {
    rlimit lim{};
    if (getrlimit(which, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) continue;
    // An unreadable entry counts as nothing used, which leaves the whole limit as room.
    const int64_t used = std::max<int64_t>(kb_entry("/proc/self/status", key), 0);
    // rlim_t is unsigned on Linux: capping before the cast keeps a huge limit from turning
    // negative.
    const auto cap = static_cast<int64_t>(
        std::min<rlim_t>(lim.rlim_cur, static_cast<rlim_t>(std::numeric_limits<int64_t>::max())));
    bound(std::max<int64_t>(cap - used, 0));
  }
  return room;
}

std::string system_bytes_text(double bytes) {
  const char* unit = "bytes";
  double v = bytes;
  // Divides by 1000 until the value is below it: 3.2e9 takes three divisions and prints "3.2 GB",
  // 48e9 prints "48 GB". PB is the last unit, however large the count.
  for (const char* u : {"kB", "MB", "GB", "TB", "PB"}) {
    if (v < 1000.0) break;
    v /= 1000.0;
    unit = u;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, v < 10.0 && unit[0] != 'b' ? "%.1f %s" : "%.0f %s", v, unit);
  return buf;
}

}  // namespace vork
