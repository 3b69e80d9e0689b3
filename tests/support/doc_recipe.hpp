#pragma once
// The recipes of the documents (Python, C++, CMake, case files), for the tests that run them
// as a user would: the code block that follows the line "<!-- recipe: <name> -->" of a
// document of the source tree.
#include <string>

namespace vork::test {

/// The text of the document `doc` ("docs/case-file.md"), read under VORK_SOURCE_DIR (the
/// working directory when unset); empty when it cannot be read.
std::string doc_text(const std::string& doc);

/// `text` with every run of blanks and line breaks as one blank: a quote of a document may
/// break across lines.
std::string one_line(const std::string& text);

/// The ```python block after "<!-- recipe: <name> -->" in the document `doc`, ending with a
/// newline; empty when the document or the recipe is missing.
std::string doc_recipe(const std::string& doc, const std::string& name);
/// The same for a block of another language ("cpp", "cmake", "json").
std::string doc_recipe(const std::string& doc, const std::string& name, const std::string& lang);

/// Whether /usr/bin/python3 imports pandas (Debian's python3-pandas is for that interpreter).
bool have_pandas();

}  // namespace vork::test
