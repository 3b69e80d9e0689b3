// libFuzzer target: the fld reader with its series file. The input up to its first "#std"
// is the series file in.nek5000 (none when empty); from there on it is the data file, written
// both as in.f00000 (read without a series) and as in0.f00000 (the series' usual first file).
#include <cstdio>

#include "fuzz_reader.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vork::fuzz::start();
  const std::string_view in = vork::fuzz::text(data, size);
  const size_t at = in.find("#std");
  const std::string_view series = at == std::string_view::npos ? std::string_view() : in.substr(0, at);
  const std::string_view fld = at == std::string_view::npos ? in : in.substr(at);
  const std::string meta = vork::fuzz::path("in.nek5000");
  std::remove(meta.c_str());
  if (!series.empty()) vork::fuzz::put("in.nek5000", series);
  vork::fuzz::put("in.f00000", fld);
  vork::fuzz::put("in0.f00000", fld);
  const std::string base = vork::fuzz::path("in.fld");
  vork::fuzz::run([&] {
    vork::fld_file_data_t d;
    vork::file_t f;
    f.init(base);
    if (series.empty()) f.set_counter(0);
    f.read(d);
  });
  return 0;
}
