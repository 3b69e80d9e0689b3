// libFuzzer target: the binary STL reader.
#include "fuzz_reader.hpp"
#include "mesh/tri_mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vork::fuzz::read_into<vork::tri_mesh_t>(data, size, "in.stl");
}
