#include "common/system.hpp"

#include <cstring>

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
  if (highest >= 0x80000002u) leaf(0x80000002u, 0);
  if (highest > 0x80000002u) leaf(0x80000003u, 1);
  if (highest >= 0x80000004u) leaf(0x80000004u, 2);
#endif
  if (len <= 0) return;
  std::memset(name, 0, static_cast<size_t>(len));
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
  if (name.size() < pos) name.resize(pos, ' ');
  name.replace(0, pos, buf, pos);
}

}  // namespace vork
