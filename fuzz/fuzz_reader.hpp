#pragma once
// What every fuzz target shares: the framework started once, with the throwing fatal handler
// installed, so that an intended stop of a reader is no finding; the input written to a
// scratch file whose suffix picks the reader; and the check that a read, stopped or not,
// leaves no file open.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/file.hpp"

namespace vork::fuzz {

/// Starts the framework (once per process) and installs the throwing fatal handler.
void start();
/// Writes `bytes` to the scratch file `name` (in the process's scratch folder); its path.
std::string put(std::string_view name, std::string_view bytes);
/// The scratch path of `name`, without writing anything.
std::string path(std::string_view name);
/// Runs `read` with standard output and error silenced (unless VORK_FUZZ_VERBOSE is set):
/// a fatal_error is an intended stop (log sections it left open are closed); any other
/// exception, or a file descriptor left open, aborts the process, which the fuzzer reports as
/// a finding.
void run(const std::function<void()>& read);
/// The input as text.
inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// The whole of a plain target: the input as the scratch file `name`, read into a fresh T.
template <class T>
int read_into(const uint8_t* data, size_t size, std::string_view name) {
  start();
  const std::string p = put(name, text(data, size));
  run([&] {
    T d;
    file_t f;
    f.init(p);
    f.read(d);
  });
  return 0;
}

}  // namespace vork::fuzz
