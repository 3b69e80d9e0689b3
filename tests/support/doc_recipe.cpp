/*
 * Pulls marked code blocks out of documents as plain text, so that a failed lookup at any stage
 * shows up as an empty string rather than an error.
 */
#include "support/doc_recipe.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/run.hpp"

namespace vork::test {

std::string doc_text(const std::string& doc) {
  const char* src = std::getenv("VORK_SOURCE_DIR");
  std::ifstream in(std::string(src != nullptr ? src : ".") + "/" + doc, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string one_line(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const bool blank = std::isspace(static_cast<unsigned char>(ch)) != 0;
    // Skips a blank that follows one already written, so "a \n b" becomes "a b"; a leading run
    // still leaves one blank.
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : ch;
  }
  return out;
}

std::string doc_recipe(const std::string& doc, const std::string& name) {
  return doc_recipe(doc, name, "python");
}

std::string doc_recipe(const std::string& doc, const std::string& name, const std::string& lang) {
  const std::string text = doc_text(doc);
  const std::size_t mark = text.find("<!-- recipe: " + name + " -->");
  if (mark == std::string::npos) return {};
  const std::string open = "```" + lang + "\n";
  const std::size_t b = text.find(open, mark);
  if (b == std::string::npos) return {};
  const std::size_t e = text.find("\n```", b + open.size());
  if (e == std::string::npos) return {};
  // The match at e is the newline before the closing fence; the + 1 keeps it, so the block ends
  // with a newline.
  return text.substr(b + open.size(), e - b - open.size() + 1);
}

bool have_pandas() {
  return run_command("/usr/bin/python3 -c 'import pandas' 2>/dev/null").status == 0;
}

}  // namespace vork::test
