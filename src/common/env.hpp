#pragma once
// Reading environment variables, with one shared reader for integer values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vork {

/// The value of `name` when set and not empty (leading and trailing blanks kept).
std::optional<std::string> env_get(const char* name);

/// Free-form integer read: leading blanks, an optional sign, digits, then the end or a
/// separator (blank, comma, slash). Returns false when the text does not begin so, or on
/// overflow of a 4-byte integer.
bool read_int_free(std::string_view text, int32_t& out);

/// The integer value of `name` when set and not empty. Text that is not an integer stops the
/// run with "Environment variable <name> is not an integer: <value>".
std::optional<int32_t> env_get_int(const char* name);

/// The real value of `name` when set and not empty. Text that is not a real number stops the
/// run with "Environment variable <name> is not a real: <value>" (read as read_real_free).
std::optional<double> env_get_real(const char* name);

}  // namespace vork
