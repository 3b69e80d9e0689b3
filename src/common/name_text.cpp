#include "common/name_text.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace vork {

namespace {

// The code point at `s[i]` of UTF-8 text and its byte count; a byte that starts no valid
// sequence stands for itself (the case reader takes valid UTF-8 only).
char32_t code_at(std::string_view s, std::size_t i, std::size_t& bytes) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  bytes = 1;
  const auto tail = [&](std::size_t n, char32_t lead) {
    if (i + n >= s.size()) return static_cast<char32_t>(c);
    char32_t code = lead;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((b(k) & 0xC0U) != 0x80U) return static_cast<char32_t>(c);
      code = (code << 6U) | (b(k) & 0x3FU);
    }
    bytes = n + 1;
    return code;
  };
  if (c < 0x80U) return c;
  if ((c & 0xE0U) == 0xC0U) return tail(1, c & 0x1FU);
  if ((c & 0xF0U) == 0xE0U) return tail(2, c & 0x0FU);
  if ((c & 0xF8U) == 0xF0U) return tail(3, c & 0x07U);
  return c;
}

bool white(char32_t c) {
  // Unicode's White_Space property.
  return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool text_blank(std::string_view s) {
  std::size_t bytes = 1;
  for (std::size_t i = 0; i < s.size(); i += bytes)
    if (!white(code_at(s, i, bytes))) return false;
  return true;
}

std::optional<text_control_t> text_control(std::string_view s) {
  std::size_t bytes = 1;
  for (std::size_t i = 0; i < s.size(); i += bytes) {
    const char32_t c = code_at(s, i, bytes);
    if (control(c)) return text_control_t{c, i};
  }
  return std::nullopt;
}

std::string text_control_shown(std::string_view s) {
  const std::optional<text_control_t> c = text_control(s);
  if (!c) return {};
  // Characters counted as code points, from 1.
  std::size_t n = 1, bytes = 1;
  for (std::size_t i = 0; i < c->at; i += bytes, ++n) code_at(s, i, bytes);
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c->code));
  return std::string(code) + " at character " + std::to_string(n);
}

std::string text_escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t bytes = 1;
  for (std::size_t i = 0; i < s.size(); i += bytes) {
    const char32_t c = code_at(s, i, bytes);
    if (!control(c)) {
      out.append(s.substr(i, bytes));
      continue;
    }
    switch (c) {
      case U'\b': out += "\\b"; break;
      case U'\f': out += "\\f"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      default: {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
        out += code;
      }
    }
  }
  return out;
}

std::string path_too_long(std::string_view path) {
  const std::filesystem::path p(path);
  // The nearest folder of the path that exists ("." for a relative one without any): the
  // names below it are to be made there, or in folders that take what it takes.
  std::filesystem::path dir = p.parent_path();
  std::error_code ec;
  while (!dir.empty() && !std::filesystem::is_directory(dir, ec)) dir = dir.parent_path();
  const std::string folder = dir.empty() ? "." : dir.string();
  const long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  const long path_max = pathconf(folder.c_str(), _PC_PATH_MAX);
  for (const std::filesystem::path& part : dir.empty() ? p : p.lexically_relative(dir)) {
    const std::string name = part.string();
    if (name_max > 0 && name.size() > static_cast<std::size_t>(name_max))
      return name + " has " + std::to_string(name.size()) + " characters, and a name in " +
             folder + " takes at most " + std::to_string(name_max);
  }
  // The limit counts the terminating NUL.
  if (path_max > 0 && path.size() + 1 > static_cast<std::size_t>(path_max))
    return "the path has " + std::to_string(path.size()) + " characters, and a path in " +
           folder + " takes at most " + std::to_string(path_max - 1);
  return {};
}

}  // namespace vork
