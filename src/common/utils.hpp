#pragma once
// Pieces of file names. (Only the two the file layer needs so far.)
#include <cstdint>
#include <string>
#include <string_view>

namespace vork {

/// Position, counted from 1, of the last '.' of the trimmed name; 0 when there is none.
int32_t filename_suffix_pos(std::string_view fname);

/// The trimmed characters after the last '.' of the trimmed name; the whole trimmed name
/// when there is no '.'.
std::string filename_suffix(std::string_view fname);

}  // namespace vork
