#pragma once
// The framework version, fixed when the framework is built.

namespace vork {

inline constexpr const char* VORK_VERSION = "1.1.2";

}  // namespace vork
