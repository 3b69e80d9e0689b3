// libFuzzer target: the vmsh mesh reader.
#include "fuzz_reader.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"

// Writes the whole input to in.vmsh and reads it into a fresh mesh, under the checks of run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vork::fuzz::start();
  const std::string p = vork::fuzz::put("in.vmsh", vork::fuzz::text(data, size));
  vork::fuzz::run([&] {
    vork::mesh_t m;
    vork::file_t f;
    f.init(p);
    f.read(m);
  });
  return 0;
}
