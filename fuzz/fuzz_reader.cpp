/*
 * Carries one fuzz input from bytes to verdict. A target calls start, which sets the scratch
 * folder that path and put build on, then hands its read to run. There the output is silenced, a
 * fatal_error is swallowed, and any other exception or a changed descriptor count aborts the
 * process.
 */
#include "fuzz_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>

#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "common/vork.hpp"

namespace vork::fuzz {

namespace {

std::filesystem::path scratch;

// The iterator's own descriptor is counted too, but equally in every call, so it cancels when two
// counts are compared.
long open_descriptors() {
  long n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Standard output and error go to /dev/null while an input is read.
class silence_t {
 public:
  silence_t() {
    // Returning here leaves out_ at -1, which tells the destructor that there is nothing to
    // restore.
    if (std::getenv("VORK_FUZZ_VERBOSE") != nullptr) return;
    // Text buffered earlier must leave before the switch, or it would end up in /dev/null.
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = dup(1);
    err_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~silence_t() {
    if (out_ < 0) return;
    // Flushed while 1 and 2 still point at /dev/null, so that leftovers of the read vanish there.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
  }
  silence_t(const silence_t&) = delete;
  silence_t& operator=(const silence_t&) = delete;

 private:
  int out_ = -1, err_ = -1;
};

}  // namespace

void start() {
  static bool started = false;
  if (started) return;
  started = true;
  {
    silence_t quiet;
    vork_init();
  }
  set_fatal_handler(throwing_fatal_handler);
  // The process id keeps fuzzers running side by side out of each other's files.
  scratch = std::filesystem::temp_directory_path() / ("vork_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
}

std::string path(std::string_view name) { return (scratch / std::string(name)).string(); }

std::string put(std::string_view name, std::string_view bytes) {
  const std::string p = path(name);
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // a reader opens it.
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

void run(const std::function<void()>& read) {
  // Taken before silence_t duplicates its two descriptors and compared after its destructor has
  // closed them, so they do not count as a leak.
  const long before = open_descriptors();
  const int32_t depth = vork_log.depth();
  std::string unexpected;
  {
    silence_t quiet;
    try {
      read();
    } catch (const fatal_error&) {
      // An intended stop with a message.
    } catch (const std::exception& e) {
      unexpected = e.what();
    } catch (...) {
      unexpected = "unknown exception";
    }
  }
  // A stop inside a log section leaves it open (a run would end there): close it, so that
  // the next input starts at the same indentation.
  while (vork_log.depth() > depth) vork_log.end_section();
  if (!unexpected.empty()) {
    // Printed outside the silenced block, so the message reaches the real standard error.
    std::fprintf(stderr, "uncaught exception: %s\n", unexpected.c_str());
    std::abort();
  }
  if (open_descriptors() != before) {
    std::fprintf(stderr, "a read left a file open\n");
    std::abort();
  }
}

}  // namespace vork::fuzz
