// libFuzzer target: the case file, loaded and set up as the driver does.
#include "case.hpp"
#include "common/json_utils.hpp"
#include "fuzz_reader.hpp"
#include "registries/registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vork::fuzz::start();
  const std::string p = vork::fuzz::put("case.json", vork::fuzz::text(data, size));
  vork::fuzz::run([&] {
    vork::case_t c;
    vork::case_init_from_file(c, p);
    vork::case_free(c);
  });
  // What a set-up leaves for the process: constants, and the defaults switch.
  vork::vork_const_registry.free();
  vork::vork_const_registry.init();
  vork::json_no_defaults = false;
  return 0;
}
