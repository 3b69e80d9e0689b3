// The messages the documents quote are what vork prints: every row of
// tests/docs/quoted_messages.json is run as a user runs it (the case driver as a child process
// on the cavity case changed by the row), and its quote must stand both in its document and in
// the run's output.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "support/doc_recipe.hpp"
#include "support/log_capture.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_data.hpp"

using vork::json_file;
using vork::test::one_line;
namespace fs = std::filesystem;

namespace {

const std::string vork_bin = std::string(VORK_BINARY_DIR) + "/vork";
const std::string cavity = std::string(VORK_EXAMPLES_DIR) + "/cavity";

fs::path source_dir() {
  const char* s = std::getenv("VORK_SOURCE_DIR");
  return s != nullptr ? fs::path(s) : fs::path(".");
}

// Whether the pieces of `quote` between its "..." stand in `text` in this order.
bool quoted_in(const std::string& text, const std::string& quote) {
  size_t at = 0, from = 0;
  while (from <= quote.size()) {
    const size_t dots = quote.find("...", from);
    std::string piece = quote.substr(from, dots == std::string::npos ? std::string::npos
                                                                     : dots - from);
    while (!piece.empty() && piece.front() == ' ') piece.erase(0, 1);
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    if (!piece.empty()) {
      at = text.find(piece, at);
      if (at == std::string::npos) return false;
      at += piece.size();
    }
    if (dots == std::string::npos) break;
    from = dots + 3;
  }
  return true;
}

// The cavity at order 2 and five steps, changed by `patch`.
std::string case_text(const json_file& patch) {
  json_file doc = json_file::parse(vork::test::read_file(cavity + "/case.json"));
  json_file& c = doc["case"];
  c["numerics"]["polynomial_order"] = 2;
  c["time"]["timestep"] = 0.01;
  c["time"]["end_time"] = 0.05;
  c.merge_patch(patch);
  return doc.dump(1);
}

}  // namespace

TEST(DocQuotes, TheSplitterKeepsOrder) {
  EXPECT_TRUE(quoted_in("a b c d", "a ... c"));
  EXPECT_TRUE(quoted_in("x is not an integer: y", "... is not an integer: ..."));
  EXPECT_FALSE(quoted_in("c then a", "a ... c"));
  EXPECT_FALSE(quoted_in("a b", "a c"));
}

TEST(DocQuotes, EveryQuotedMessageIsWhatVorkPrints) {
  const fs::path root = source_dir();
  const std::string table = vork::test::read_file((root / "tests/docs/quoted_messages.json").string());
  ASSERT_FALSE(table.empty()) << "tests/docs/quoted_messages.json not found under " << root;
  const json_file rows = json_file::parse(table)["rows"];
  ASSERT_GT(rows.size(), 0u);
  static const vork::test::scratch_dir scratch("doc_quotes");
  std::vector<std::future<vork::test::run_result>> runs(rows.size());
  std::string unread;  // why the rows on nek5000 files are not run, when they are not
  int skipped = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    const json_file& row = rows[k];
    if (row.contains("nek5000")) {
      std::string missing;
      for (const auto& [name, edits] : row["nek5000"].items())
        if (missing.empty()) missing = vork::test::nek_data_missing({name.c_str()});
      if (!missing.empty()) {
        unread = missing;
        ++skipped;
        continue;
      }
    }
    const fs::path dir = scratch.path() / ("row" + std::to_string(k));
    fs::create_directories(dir);
    std::ofstream(dir / "case.json") << case_text(row["case"]);
    fs::copy_file(cavity + "/cavity.vmsh", dir / "cavity.vmsh");
    if (row.contains("files"))
      for (const auto& [name, text] : row["files"].items()) {
        fs::create_directories((dir / name).parent_path());  // "out/b.csv/x": a folder b.csv
        std::ofstream(dir / name) << text.get<std::string>();
      }
    // Copies of real nek5000 files, each with its replacements made (every one found once).
    if (row.contains("nek5000"))
      for (const auto& [name, edits] : row["nek5000"].items()) {
        std::string text = vork::test::read_file(vork::test::nek_data_dir() + name);
        ASSERT_FALSE(text.empty()) << name;
        for (const json_file& e : edits) {
          const std::string from = e[0].get<std::string>(), to = e[1].get<std::string>();
          const size_t at = text.find(from);
          ASSERT_NE(at, std::string::npos) << name << ": " << from;
          ASSERT_EQ(text.find(from, at + 1), std::string::npos) << name << ": " << from;
          text.replace(at, from.size(), to);
        }
        std::ofstream(dir / name) << text;
      }
    const std::string cmd = "ulimit -t 120; " + vork_bin + " case.json";
    runs[k] = std::async(std::launch::async,
                         [cmd, dir] { return vork::test::run_command(cmd, dir.string()); });
  }
  for (size_t k = 0; k < rows.size(); ++k) {
    if (!runs[k].valid()) continue;
    const json_file& row = rows[k];
    const std::string doc = row["doc"].get<std::string>();
    const std::string quote = row["quote"].get<std::string>();
    SCOPED_TRACE(doc + ": " + quote);
    const vork::test::run_result r = runs[k].get();
    EXPECT_TRUE(quoted_in(one_line(vork::test::read_file((root / doc).string())), quote))
        << "not in " << doc;
    EXPECT_TRUE(quoted_in(one_line(r.err + r.out), quote)) << "not printed:\n" << r.err << r.out;
  }
  if (skipped > 0) GTEST_SKIP() << skipped << " rows on nek5000 files not run: " << unread;
}
