#pragma once
// The processor's brand string for the job information.
#include <cstddef>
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
}  // namespace vork
