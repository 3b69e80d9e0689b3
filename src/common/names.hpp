#pragma once
// Names of containers (vectors, matrices, fields, registry entries): stored cut to
// NAME_LEN characters, compared with trailing blanks ignored, so that "u" and "u   " are one
// name and a blank name is the empty string.
#include <cstddef>
#include <string>
#include <string_view>

namespace vork {

inline constexpr std::size_t NAME_LEN = 256;

/// The stored form of `s`: its first NAME_LEN characters without trailing blanks.
std::string name_store(std::string_view s);

/// True when `a` and `b` are the same name once trailing blanks are ignored.
bool name_equal(std::string_view a, std::string_view b);

/// `s` as a text of exactly n characters: cut, or padded with blanks.
std::string fixed_length(std::string_view s, std::size_t n);

}  // namespace vork
