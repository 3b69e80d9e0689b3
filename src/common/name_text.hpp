#pragma once
// What the names a case gives may hold: texts of fields, files, outputs, bodies, zones. A
// blank name is white space alone, of any kind; a control character (a NUL, a tab, a line
// break, DEL, the C1 range) belongs in no name, as a NUL would cut the name where the system
// calls see it and the others make files no one can name; a file name must fit what the file
// system holds, one name of a folder and the whole path alike.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vork {

/// True when `s` holds nothing but white space: blanks, tabs, line breaks and the other white
/// space of Unicode (no-break and wide spaces, in UTF-8); the empty text too.
bool text_blank(std::string_view s);

/// The first control character of `s` (U+0000 to U+001F, U+007F, and U+0080 to U+009F in
/// UTF-8): its code and the position of its first byte; none when `s` holds none.
struct text_control_t {
  char32_t code;
  std::size_t at;
};
std::optional<text_control_t> text_control(std::string_view s);

/// The first control character of `s` as a refusal shows it: "U+0000 at character 2"
/// (characters counted from 1); empty when `s` holds none.
std::string text_control_shown(std::string_view s);

/// `s` with every control character written as JSON writes one in a string: "\t", "\n", "\r",
/// "\b", "\f", the others "\u0000" (DEL "\u007f", the C1 range "\u0080" to "\u009f"), so that a
/// message or a log line shows it and holds none. Other text is kept byte for byte.
std::string text_escaped(std::string_view s);

/// Why the file system cannot hold a file of the name `path` (absolute, or relative to the
/// working directory), empty when it can: a name of its folders or its own name longer than
/// the limit for one name (pathconf _PC_NAME_MAX of the nearest folder of it that exists),
/// "<name> has 260 characters, and a name in <folder> takes at most 255", or the whole path
/// longer than the limit for a path (_PC_PATH_MAX, less its terminating NUL), "the path has
/// 4200 characters, and a path in <folder> takes at most 4095". Local: the caller agrees on
/// it over the ranks.
std::string path_too_long(std::string_view path);

}  // namespace vork
