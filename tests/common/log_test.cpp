/*
 * Checks the log's text byte for byte: what reaches standard output, standard error or the log
 * file for a given series of calls. The tests share one global vork_log, so each brackets its
 * calls with init and free, directly or through a helper, and leaves the sections balanced, as
 * free stops on an open one. Settings come from environment variables that must be set before
 * init. Output is captured around that whole span and compared afterwards, and calls expected to
 * stop the program are wrapped in EXPECT_FATAL or run in a child process.
 */
#include "common/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/child.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::log_capture;
using vork::test::scoped_env;
using vork::test::stdio_capture;

namespace {

// Builds the dashes of expected headers. A title is centred in 30 columns and an odd dash goes to
// the right: "Outer" has 5 letters, so the 25 dashes split into 12 and 13.
std::string d(int n) { return std::string(static_cast<size_t>(n), '-'); }

// Every test starts from the environment a plain run sees.
class Log : public ::testing::Test {
 protected:
  // Expected texts rely on the defaults, one blank of indentation per level and the threshold
  // LOG_LEVEL_NORMAL. A tab size or level inherited from the calling shell would change them.
  void SetUp() override { env_.clear_log_variables(); }
  // Runs `body` with vork_log on standard output, from init to free.
  static stdio_capture::result on_stdout(const std::function<void()>& body) {
    // The capture starts before init and finishes after free because free writes too: the summary
    // of deprecated features comes out only after the body has returned.
    stdio_capture cap;
    vork_log.init();
    // The body must close the sections it opens, or the free below stops with "Log is unbalanced".
    body();
    vork_log.free();
    return cap.finish();
  }
  // GoogleTest builds a new fixture for each test, so each has its own object here. Variables set
  // between two on_stdout calls take effect in the second, which runs init again.
  scoped_env env_;
};

}  // namespace

TEST_F(Log, SectionsPrintLazilyAndOnlyWhenAMessagePasses) {
  auto r = on_stdout([] {
    vork_log.section("Test");
    vork_log.message("verbose", LOG_LEVEL_VERBOSE);  // filtered: header stays pending
    EXPECT_FALSE(vork_log.section_header().empty());
    vork_log.message("hello   ");
    vork_log.section("Quiet");  // nothing passes: no trace
    vork_log.message("debug", LOG_LEVEL_DEBUG);
    vork_log.end_section();
    vork_log.message("  leading blanks kept");
    // Trailing blanks are cut, which leaves nothing of the text, but the section's one blank is
    // still written. The newline call after it writes no indentation at all.
    vork_log.message("   ");  // a line of indentation only
    vork_log.newline();
    vork_log.newline(LOG_LEVEL_VERBOSE);
    // The closing text still belongs to the section: it is printed with one blank before the depth
    // drops, while "top" starts in the first column.
    vork_log.end_section("bye");
    vork_log.message("top", LOG_LEVEL_ALWAYS);
  });
  EXPECT_EQ(r.out,
            "\n"
            " " +
                d(13) + "Test" + d(13) +
                "\n"
                " hello\n"
                "   leading blanks kept\n"
                " \n"
                "\n"
                " bye\n"
                "top\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Log, NestedSections) {
  // The outer header shows when the inner section opens at a passing level; each header sits
  // at the indentation of its section's content.
  auto r = on_stdout([] {
    // Both headers are still unprinted when Inner opens. Opening it at a passing level prints
    // Outer at one blank; Inner then waits for "x" and appears at two.
    vork_log.section("Outer");
    vork_log.section("Inner");
    vork_log.message("x");
    vork_log.end_section();
    vork_log.message("y");
    vork_log.end_section();
  });
  EXPECT_EQ(r.out, "\n " + d(12) + "Outer" + d(13) +
                       "\n"
                       "\n  " +
                       d(12) + "Inner" + d(13) +
                       "\n"
                       "  x\n"
                       " y\n");

  // An inner section at a level that does not pass replaces the pending outer header.
  r = on_stdout([] {
    vork_log.section("Outer");
    vork_log.section("Inner", LOG_LEVEL_VERBOSE);
    vork_log.message("x", LOG_LEVEL_VERBOSE);
    vork_log.end_section();
    // This message passes, yet no header comes before it: the Outer header was lost when Inner
    // took its place, and closing Inner does not bring it back.
    vork_log.message("y");
    vork_log.end_section();
  });
  EXPECT_EQ(r.out, " y\n");
}

TEST_F(Log, HeaderWidths) {
  struct row {
    std::string name, header;
  };
  const std::string n29 = "abcdefghijklmnopqrstuvwxyz012";
  // Trailing blanks are dropped before counting, leading ones are kept. With 29 characters the
  // single dash goes right, with 30 there is none, and with 31 the title is cut to 28 characters
  // between two dashes.
  const std::vector<row> rows = {
      {"four", d(13) + "four" + d(13)},
      {"five  ", d(13) + "five" + d(13)},
      {"fives", d(12) + "fives" + d(13)},
      {n29, n29 + "-"},
      {n29 + "3", n29 + "3"},
      {n29 + "34", "-" + n29.substr(0, 28) + "-"},
      {"  ab", d(13) + "  ab" + d(13)},
      {"", d(30)},
  };
  // No capture is needed here: the sections get no message, so their headers stay pending and are
  // dropped by end_section.
  vork_log.init();
  for (const auto& r : rows) {
    vork_log.section(r.name);
    EXPECT_EQ(vork_log.section_header(), r.header) << "[" << r.name << "]";
    EXPECT_EQ(vork_log.section_header().size(), 30u);
    vork_log.end_section();
    EXPECT_TRUE(vork_log.section_header().empty());
  }
  vork_log.free();
}

TEST_F(Log, LevelAndTabSizeFromTheEnvironment) {
  // The leading blank in " 2" is accepted. With a tab size of 4 the content of A is indented by 4
  // columns and that of B by 8.
  env_.set("VORK_LOG_TAB_SIZE", "4").set("VORK_LOG_LEVEL", " 2");
  auto r = on_stdout([] {
    EXPECT_EQ(vork_log.tab_size(), 4);
    EXPECT_EQ(vork_log.level(), 2);
    vork_log.section("A");
    vork_log.section("B", LOG_LEVEL_VERBOSE);
    vork_log.message("verbose", LOG_LEVEL_VERBOSE);
    // Filtered, as the deprecation level lies above the threshold of 2; the tests that expect
    // notices use 5.
    vork_log.message("deprecation", LOG_LEVEL_DEPRECATION);
    vork_log.end_section();
    vork_log.end_section();
  });
  EXPECT_EQ(r.out, "\n    " + d(14) + "A" + d(15) +
                       "\n"
                       "\n        " +
                       d(14) + "B" + d(15) +
                       "\n"
                       "        verbose\n");

  // At threshold 0 only the lines of level 0 are printed.
  env_.set("VORK_LOG_LEVEL", "0");
  r = on_stdout([] {
    // The two dashed lines use the default level of message, which is above 0, so only "status"
    // remains.
    vork_log.message(d(78));
    vork_log.message("status", LOG_LEVEL_ALWAYS);
    vork_log.message(d(78));
  });
  EXPECT_EQ(r.out, "status\n");
}

TEST_F(Log, UnreadableEnvironmentStopsAtInit) {
  struct row {
    const char* name;
    const char* value;
    const char* message;
  };
  // A number must be whole: "1.5" is refused and not cut to 1. The file row also pins the system's
  // reason for the failed open.
  const std::vector<row> rows = {
      {"VORK_LOG_LEVEL", "abc", "Environment variable VORK_LOG_LEVEL is not an integer: abc"},
      {"VORK_LOG_LEVEL", "1.5", "Environment variable VORK_LOG_LEVEL is not an integer: 1.5"},
      {"VORK_LOG_TAB_SIZE", "two", "Environment variable VORK_LOG_TAB_SIZE is not an integer: two"},
      {"VORK_LOG_TAB_SIZE", "-1",
       "Environment variable VORK_LOG_TAB_SIZE must not be negative: -1"},
      {"VORK_LOG_FILE", "/nonexistent-dir/log",
       "Cannot open log file /nonexistent-dir/log: No such file or directory"},
  };
  for (const auto& r : rows) {
    // The setting must end with its row. The init after the loop sets only tab size and level, so
    // it would stop if the bad file name were still in place.
    scoped_env env;
    env.set(r.name, r.value);
    EXPECT_FATAL(vork_log.init(), r.message);
  }
  // The free-form read takes the first integer; an empty value counts as unset.
  env_.set("VORK_LOG_TAB_SIZE", "  3 7").set("VORK_LOG_LEVEL", "");
  vork_log.init();
  EXPECT_EQ(vork_log.tab_size(), 3);
  EXPECT_EQ(vork_log.level(), LOG_LEVEL_NORMAL);
  vork_log.free();
}

TEST_F(Log, WarningErrorAndBanner) {
  auto r = on_stdout([] {
    vork_log.section("S");
    // The warning neither prints the pending header nor drops it: the header follows when "m" is
    // written.
    vork_log.warning("careful  ");  // before the pending header, at the section's indentation
    vork_log.error("bad  ");        // on standard error, the run goes on
    vork_log.message("m");
    vork_log.end_section();
    vork_log.banner("1.1.2   ", "(build: today on x86_64-pc-linux-gnu using GNU)  ");
  });
  // The banner comes after end_section, at depth 0, so the blank in front of its lines is its own
  // and not indentation. Trailing blanks of both arguments are cut.
  EXPECT_EQ(r.out,
            " *** WARNING: careful  ***\n"
            "\n " +
                d(14) + "S" + d(15) +
                "\n"
                " m\n"
                "\n"
                " ~~~ __   _____  ___ _  __ ~~~\n"
                " ~~~ \\ \\ / / _ \\| _ \\ |/ / ~~~\n"
                " ~~~  \\ V / (_) |   / ' <  ~~~\n"
                " ~~~   \\_/ \\___/|_|_\\_|\\_\\ ~~~\n"
                "\n"
                " (version: 1.1.2)\n"
                " (build: today on x86_64-pc-linux-gnu using GNU)\n"
                "\n");
  EXPECT_EQ(r.err, " *** ERROR: bad  ***\n");
}

TEST_F(Log, LogFileReceivesEverythingAndStandardOutputNothing) {
  // Opened before the file log and finished after it, so text written while that log starts or
  // ends would show up here as well.
  stdio_capture cap;
  {
    log_capture log;
    EXPECT_TRUE(log.file_exists());
    EXPECT_TRUE(vork_log.to_file());
    vork_log.section("File");
    vork_log.message("into the file");
    vork_log.warning("w");
    // The text is read while the log is still open, so lines must reach the file as they are
    // written and not only at free.
    EXPECT_EQ(log.text(),
              "\n " + d(13) + "File" + d(13) + "\n into the file\n *** WARNING: w  ***\n");
    vork_log.end_section();
    vork_log.banner("1.1.2", "b");
    EXPECT_NE(log.finish().find(" (version: 1.1.2)\n b\n\n"), std::string::npos);
  }
  auto r = cap.finish();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  // mkstemp replaces the X's in place, so the name has to be a writable array.
  char tmpl[] = "/tmp/vork_logfile_XXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  // The old content shows that init empties an existing file: appending would leave both lines. If
  // the blanks in the variable were kept, the log would go to another file and this one would stay
  // unchanged.
  ASSERT_EQ(write(fd, "old content\n", 12), 12);
  close(fd);
  env_.set("VORK_LOG_FILE", std::string(tmpl) + "   ");  // trailing blanks are not part of it
  vork_log.init();
  vork_log.message("new");
  vork_log.free();
  EXPECT_EQ(test::read_file(tmpl), "new\n");
  std::remove(tmpl);
}

TEST_F(Log, UnbalancedBlocksStop) {
  vork_log.init();
  // The failed call must leave the depth at 0; the section and the block opened next then give
  // exactly 2.
  EXPECT_FATAL(vork_log.end_section(), "Log is unbalanced");
  vork_log.section("open");
  vork_log.open_block();
  EXPECT_EQ(vork_log.depth(), 2);
  EXPECT_EQ(vork_log.indentation(), 2);
  // A refused free changes nothing: the two closing calls below still find their levels, and the
  // second free succeeds.
  EXPECT_FATAL(vork_log.free(), "Log is unbalanced");
  vork_log.close_block();
  vork_log.end_section();
  EXPECT_EQ(vork_log.indentation(), 0);
  vork_log.free();
  EXPECT_FATAL(vork_log.close_block(), "Log is unbalanced");
}

TEST_F(Log, NothingIsWrittenOutsideInitAndFree) {
  stdio_capture cap;
  // Even LOG_LEVEL_ALWAYS, which passes at threshold 0, does not get a line out before init or
  // after free.
  vork_log.message("before", LOG_LEVEL_ALWAYS);
  vork_log.init();
  vork_log.free();
  vork_log.message("after", LOG_LEVEL_ALWAYS);
  vork_log.warning("after");
  vork_log.banner("v", "b");
  auto r = cap.finish();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(vork_log.level(), LOG_LEVEL_NORMAL);
}

TEST_F(Log, LinesAreOutBeforeAFatalError) {
  // Default handler: the process ends at once, so anything still buffered would be lost.
  auto r = test::run_in_child([] {
    vork_log.init();
    vork_log.section("Before");
    vork_log.message("written");
    vork_error("stop");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n " + d(12) + "Before" + d(12) + "\n written\n");
  // A fatal error has one blank before the closing stars, where vork_log.error writes two.
  EXPECT_EQ(r.err, " *** ERROR: stop ***\n");

  char tmpl[] = "/tmp/vork_logchild_XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string path = tmpl;
  // Set before the child starts, so that the child's init finds the name.
  env_.set("VORK_LOG_FILE", path);
  r = test::run_in_child([] {
    vork_log.init();
    vork_log.message("in the file");
    vork_error("stop");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::read_file(path), "in the file\n");
  std::remove(path.c_str());
}

TEST_F(Log, RemovalPending) {
  struct row {
    const char* version;
    bool pending;
  };
  // Versions are compared with 1.1.2 part by part, and an equal one still counts as pending. In
  // "1.0.9" the second part decides, 0 against 1, so the 9 does not matter. Absent parts count as
  // 0: "1.1" is 1.1.0 and has passed.
  const std::vector<row> rows = {
      {"1.1.2", true}, {"1.2.0", true},  {"1.1.1", false},  {"0.9.9", false}, {"2.0.0  ", true},
      {"1.1.3", true}, {"1.0.9", false}, {"1.1.2.7", true}, {"2", true},      {"1.1", false},
  };
  for (const auto& r : rows) EXPECT_EQ(log_removal_pending(r.version), r.pending) << r.version;
  for (const char* bad : {"", "a.b.c", "1..2", "1.x", "1.2-rc1"})
    EXPECT_FATAL(log_removal_pending(bad),
                 std::string("Invalid version string in deprecation check: VORK_VERSION=1.1.2, "
                             "removal_version=") +
                     bad);
}

TEST_F(Log, DeprecationAtTheDefaultThreshold) {
  const std::string warning =
      " *** WARNING: Deprecated feature \"case.old_key\" is scheduled for removal in version: "
      "1.2.0 (current version: 1.1.2). ***\n";
  auto r = on_stdout([] {
    // Trailing blanks are not part of the name, so the next call is a repeat of this feature, even
    // with a note added.
    vork_log.deprecation("case.old_key  ", "1.2.0");
    vork_log.deprecation("case.old_key", "1.2.0  ", "note");  // reported once per run
    vork_log.deprecation("case.gone", "1.0.0");               // removal passed: nothing
  });
  EXPECT_EQ(r.out, warning);

  // Fatal on the first report; a feature whose removal has passed is not reported at all.
  env_.set("VORK_DEPRECATION_ERROR", "1  ");
  r = on_stdout([] {
    vork_log.deprecation("case.gone", "1.0.0");
    EXPECT_FATAL(vork_log.deprecation("case.old_key", "1.2.0"),
                 "Deprecated feature \"case.old_key\" is scheduled for removal in version: 1.2.0 "
                 "(current version: 1.1.2).");
  });
  // With the error switch on, the text goes to standard error in place of the warning on standard
  // output.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            " *** ERROR: Deprecated feature \"case.old_key\" is scheduled for removal in "
            "version: 1.2.0 (current version: 1.1.2). ***\n");

  // An unreadable removal version is found also for a feature already reported.
  env_.set("VORK_DEPRECATION_ERROR", "0");
  on_stdout([] {
    vork_log.deprecation("f", "1.2.0");
    EXPECT_FATAL(vork_log.deprecation("f", "one"),
                 "Invalid version string in deprecation check: VORK_VERSION=1.1.2, "
                 "removal_version=one");
  });
}

TEST_F(Log, DeprecationNoticesAndSummaryAtLevelFive) {
  env_.set("VORK_LOG_LEVEL", "5");
  auto r = on_stdout([] {
    vork_log.section("Case");
    vork_log.deprecation("case.old_key", "1.2.0", "Use case.new_key instead.");
    vork_log.deprecation("case.old_key", "1.2.0");
    vork_log.deprecation("case.gone", "1.0.0");  // removal passed: notice, no warning
    vork_log.end_section();
  });
  // The first call gives the notice and, as 1.2.0 is still ahead, the warning; the repeat gives
  // nothing. The note line appears only when a note was passed. The summary lists each name once,
  // in the order reported; its title has 27 letters, which leaves 1 and 2 dashes.
  EXPECT_EQ(r.out,
            "\n " + d(13) + "Case" + d(13) +
                "\n"
                " *** DEPRECATION: case.old_key\n"
                " The feature \"case.old_key\" is deprecated.\n"
                " It will be removed in version 1.2.0.\n"
                " Use case.new_key instead.\n"
                " ***\n"
                " *** WARNING: Deprecated feature \"case.old_key\" is scheduled for removal in "
                "version: 1.2.0 (current version: 1.1.2). ***\n"
                " *** DEPRECATION: case.gone\n"
                " The feature \"case.gone\" is deprecated.\n"
                " It will be removed in version 1.0.0.\n"
                " ***\n"
                "\n " +
                d(1) + "Deprecated features summary" + d(2) +
                "\n"
                " case.old_key\n"
                " case.gone\n");

  // With the error switch the notice is logged, then the run stops.
  env_.set("VORK_DEPRECATION_ERROR", "1");
  r = on_stdout([] {
    // The run above already reported case.gone, yet the notice appears again: the record of
    // reported features does not last from one run to the next.
    EXPECT_FATAL(vork_log.deprecation("case.gone", "1.0.0"),
                 "Deprecated feature \"case.gone\" is scheduled for removal in version: 1.0.0 "
                 "(current version: 1.1.2).");
  });
  // Without an open section the notice starts in the first column, while the summary opens a
  // section of its own and is indented by one.
  EXPECT_EQ(r.out,
            "*** DEPRECATION: case.gone\n"
            "The feature \"case.gone\" is deprecated.\n"
            "It will be removed in version 1.0.0.\n"
            "***\n"
            "\n " +
                d(1) + "Deprecated features summary" + d(2) +
                "\n"
                " case.gone\n");
}

TEST_F(Log, LongFeatureNamesAreReportedOnce) {
  env_.set("VORK_LOG_LEVEL", "5");
  // 60 letters are more than the summary shows, which is 50, while the notice gives the full name.
  // Repeats must still be recognised: comparing the full name with a shortened one would give a
  // second notice.
  const std::string name(60, 'n');
  auto r = on_stdout([&] {
    vork_log.deprecation(name, "1.0.0");
    vork_log.deprecation(name, "1.0.0");
  });
  EXPECT_EQ(r.out.find("*** DEPRECATION: " + name + "\n"), 0u);
  EXPECT_EQ(r.out.find("*** DEPRECATION:", 1), std::string::npos);
  // The blank in front and the line end behind make this match exactly 50 letters, so the notice
  // with its 60 cannot satisfy it.
  EXPECT_NE(r.out.find(" " + std::string(50, 'n') + "\n"), std::string::npos);  // summary
}

TEST_F(Log, CallableFromC) {
  auto r = on_stdout([] {
    log_c_section("From C");
    log_c_message("message  ");
    log_c_warning("warning");
    log_c_error("error");
    log_c_end_section();
    // A null pointer is taken as empty text and gives the empty line at the end of the expected
    // output.
    log_c_message(nullptr);
  });
  EXPECT_EQ(r.out, "\n " + d(12) + "From C" + d(12) +
                       "\n"
                       " message\n"
                       " *** WARNING: warning  ***\n"
                       "\n");
  EXPECT_EQ(r.err, " *** ERROR: error  ***\n");
}
