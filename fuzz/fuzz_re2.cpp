// libFuzzer target: the re2 mesh reader (no map file).
#include "fuzz_reader.hpp"
#include "mesh/mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vork::fuzz::read_into<vork::mesh_t>(data, size, "in.re2");
}
