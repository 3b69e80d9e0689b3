// libFuzzer target: the map file reader. The first byte sizes the map (elements, and 4 or 8
// vertices each) as a mesh reader would; the rest is the file.
#include "fuzz_reader.hpp"
#include "io/file.hpp"
#include "io/format/map.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vork::fuzz::start();
  if (size == 0) return 0;
  const int32_t nel = data[0] & 63;
  const int32_t nlv = (data[0] & 64) != 0 ? 8 : 4;
  const std::string p = vork::fuzz::put("in.map", vork::fuzz::text(data + 1, size - 1));
  vork::fuzz::run([&] {
    vork::map_t map;
    map.init(nel, nlv);
    vork::file_t f;
    f.init(p);
    f.read(map);
  });
  return 0;
}
