// The span of the files a run writes until its first step has passed: what a stop in it
// undoes, in a fresh run's span and in a restart's, whose removals and replaced files wait
// under hidden names until the span closes.
#include "io/start_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// As the writers replace a file: under a temporary name, renamed over it.
void replace(const fs::path& p, const std::string& text) {
  const fs::path tmp = p.string() + ".part";
  write(tmp, text);
  fs::rename(tmp, p);
}

// Every file of `dir` with its bytes.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] = vork::test::read_file(e.path().string());
  return out;
}

// A folder of a run before: a table, a file replaced as a whole, two files the clean-up
// removes (one of them written again), and the span's writes of each kind: a new file, rows
// appended to the table, the replaced file and the removed one written anew.
void work_in_span(const fs::path& d, start_files_t& span) {
  span.note_appended((d / "table.csv").string(), fs::file_size(d / "table.csv"));
  std::ofstream(d / "table.csv", std::ios::app) << "3,c\n";
  EXPECT_TRUE(span.remove((d / "later1.chkp").string()));
  EXPECT_TRUE(span.remove((d / "later2.chkp").string()));
  EXPECT_FALSE(span.remove((d / "none.chkp").string()));
  span.note_replaced((d / "series.nek5000").string());
  replace(d / "series.nek5000", "new series");
  span.note_replaced((d / "new.f00000").string());
  replace(d / "new.f00000", "new");
  span.note_replaced((d / "later1.chkp").string());
  replace(d / "later1.chkp", "written again");
}

}  // namespace

// A restart's span: a stop puts every name and byte back (the removed files, the replaced
// file's bytes, the table's length) and removes what it created; a span that closes keeps
// what was written and leaves no hidden file. A fresh run's span removes what it replaced, as
// ever, and hides nothing.
TEST(StartFiles, ARestartsSpanPutsTheFolderBackOrKeepsWhatItWrote) {
  const vork::test::scratch_dir scratch("start_files");
  struct row_t {
    const char* what;
    bool restart;
    bool stopped;
  };
  for (const row_t& w : {row_t{"a restart that stops", true, true},
                         row_t{"a restart whose first step passes", true, false},
                         row_t{"a fresh run that stops", false, true}}) {
    SCOPED_TRACE(w.what);
    const fs::path d = scratch.path() / (std::string(w.restart ? "r" : "f") +
                                         (w.stopped ? "s" : "p"));
    fs::create_directories(d);
    write(d / "table.csv", "1,a\n2,b\n");
    write(d / "series.nek5000", "old series");
    write(d / "later1.chkp", "later one");
    write(d / "later2.chkp", "later two");
    const std::map<std::string, std::string> before = files_of(d);
    start_files_t span;
    span.open(w.restart);
    work_in_span(d, span);
    if (w.restart) {
      EXPECT_TRUE(fs::exists(d / start_files_hidden_name("later2.chkp")));
      EXPECT_EQ(vork::test::read_file((d / ".series.nek5000.removed.tmp").string()),
                "old series");
    }
    if (!w.stopped) {
      span.close();
      std::map<std::string, std::string> want = {{"table.csv", "1,a\n2,b\n3,c\n"},
                                                 {"series.nek5000", "new series"},
                                                 {"new.f00000", "new"},
                                                 {"later1.chkp", "written again"}};
      EXPECT_EQ(files_of(d), want);
      continue;
    }
    EXPECT_EQ(span.undo(), w.restart ? 5 : 4);
    EXPECT_FALSE(span.noting());
    if (w.restart) {
      EXPECT_EQ(files_of(d), before);
    } else {  // the fresh run removed the later files for good and undoes its own writes
      std::map<std::string, std::string> want = {{"table.csv", "1,a\n2,b\n"}};
      EXPECT_EQ(files_of(d), want);
    }
  }
}
