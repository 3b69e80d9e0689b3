#include "common/name_text.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/scratch_dir.hpp"

using namespace vork;

// Blank is white space alone of any kind; a control character is found wherever it stands,
// named by its code and its place in characters (not bytes); other letters are neither.
TEST(NameText, BlankAndControlCharacters) {
  const struct {
    std::string text;
    bool blank;
    const char* control;  // text_control_shown, "" for none
  } rows[] = {
      {"", true, ""},
      {" ", true, ""},
      {"\t", true, "U+0009 at character 1"},
      {"\n", true, "U+000A at character 1"},
      {" \r\n", true, "U+000D at character 2"},
      {"\u00a0\u3000\u2003", true, ""},  // no-break, ideographic and em space
      {"\u0085", true, "U+0085 at character 1"},  // next line: white and C1 control
      {std::string("x\0y", 3), false, "U+0000 at character 2"},
      {"x\ty", false, "U+0009 at character 2"},
      {"ab\x7f", false, "U+007F at character 3"},
      {"\u00e9\u00e9\u0090", false, "U+0090 at character 3"},
      {"u", false, ""},
      {" u ", false, ""},
      {"Str\u00f6mung_\u6d41", false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(text_blank(r.text), r.blank);
    EXPECT_EQ(text_control_shown(r.text), r.control);
    EXPECT_EQ(text_control(r.text).has_value(), *r.control != '\0');
  }
}

// Control characters written as JSON writes them in a string, the C1 range and DEL too; every
// other character, letters of other scripts and white space alike, kept byte for byte.
TEST(NameText, ControlCharactersEscaped) {
  const struct {
    std::string text, shown;
  } rows[] = {
      {"", ""},
      {"plain", "plain"},
      {std::string("a\0b", 3), "a\\u0000b"},
      {"x\ty\nz\r", "x\\ty\\nz\\r"},
      {"\b\f\x1f", "\\b\\f\\u001f"},
      {"del\x7f", "del\\u007f"},
      {"\u0085\u009f", "\\u0085\\u009f"},
      {"\u00a0 \u00e9\u6d41", "\u00a0 \u00e9\u6d41"},
      {"\"quoted\\\"", "\"quoted\\\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shown);
    EXPECT_EQ(text_escaped(r.text), r.shown);
    EXPECT_FALSE(text_control(text_escaped(r.text)).has_value());
  }
}

// A name longer than its folder takes, in a folder that exists or one still to be made below
// it, and a path longer than the system's limit; names at the limit pass.
TEST(NameText, PathsTheFileSystemCannotHold) {
  const test::scratch_dir dir("name_text");
  const std::string d = dir.path().string();
  const long name_max = pathconf(d.c_str(), _PC_NAME_MAX);
  const long path_max = pathconf(d.c_str(), _PC_PATH_MAX);
  ASSERT_GT(name_max, 0);
  ASSERT_GT(path_max, 0);
  const std::string fits(static_cast<std::size_t>(name_max), 'a');
  const std::string over = fits + "b";
  const std::string too_long = over + " has " + std::to_string(name_max + 1) +
                               " characters, and a name in " + d + " takes at most " +
                               std::to_string(name_max);
  EXPECT_EQ(path_too_long(d + "/" + fits), "");
  EXPECT_EQ(path_too_long(d + "/" + over), too_long);
  EXPECT_EQ(path_too_long(d + "/" + over + "/p.csv"), too_long);
  EXPECT_EQ(path_too_long(d + "/new/" + fits + "/p.csv"), "");
  // Short names, but more of them than a path holds.
  std::string deep = d;
  while (deep.size() < static_cast<std::size_t>(path_max)) deep += "/dd";
  EXPECT_EQ(path_too_long(deep), "the path has " + std::to_string(deep.size()) +
                                     " characters, and a path in " + d + " takes at most " +
                                     std::to_string(path_max - 1));
  // Relative to the working directory.
  EXPECT_EQ(path_too_long("p.csv"), "");
  EXPECT_NE(path_too_long(over), "");
}
