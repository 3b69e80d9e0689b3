#pragma once
// The processor's brand string for the job information; the memory a process can still take.
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
/// Writes the CPUID brand string into `name` (NUL-terminated, NUL-padded to `len`); an empty
/// string where the processor has no brand leaves or is not x86.
void system_cpuid(char* name, int len);
}

namespace vork {
/// Overwrites the leading characters of `name` with the brand string; leaves `name` as it was
/// when there is none.
void system_cpu_name(std::string& name);

/// Bytes this process can still allocate, for one of `sharers` processes that share its
/// node's memory: the least of the node's available memory (MemAvailable, and the room below
/// the control group's limit), each split evenly among the sharers, and the room below the
/// process's own address-space and data limits. -1 when nothing is known. Local.
int64_t system_memory_available(int32_t sharers = 1);
/// A count of bytes as a person reads it: "48 GB", "3.2 GB", "640 MB", "12 kB".
std::string system_bytes_text(double bytes);
}  // namespace vork
