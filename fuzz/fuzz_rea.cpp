// libFuzzer target: the rea reader, into a mesh or (first byte odd) a session record.
#include "fuzz_reader.hpp"
#include "io/file.hpp"
#include "io/format/rea.hpp"
#include "mesh/mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vork::fuzz::start();
  if (size == 0) return 0;
  const bool record = (data[0] & 1) != 0;
  const std::string p = vork::fuzz::put("in.rea", vork::fuzz::text(data + 1, size - 1));
  vork::fuzz::run([&] {
    vork::file_t f;
    f.init(p);
    if (record) {
      vork::rea_t rea;
      f.read(rea);
    } else {
      vork::mesh_t m;
      f.read(m);
    }
  });
  return 0;
}
