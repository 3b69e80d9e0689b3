// libFuzzer target: the CSV table reader. The first byte chooses a vector (odd) or a matrix
// and its size; the rest is the file.
#include "fuzz_reader.hpp"
#include "io/file.hpp"
#include "math/matrix.hpp"
#include "math/vector.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vork::fuzz::start();
  if (size == 0) return 0;
  const uint8_t b = data[0];
  const std::string p = vork::fuzz::put("in.csv", vork::fuzz::text(data + 1, size - 1));
  vork::fuzz::run([&] {
    vork::file_t f;
    f.init(p);
    if ((b & 1) != 0) {
      vork::vector_t v;
      v.init(1 + (b >> 1) % 16);
      f.read(v);
    } else {
      vork::matrix_t m;
      m.init(1 + (b >> 1) % 8, 1 + (b >> 4) % 8);
      f.read(m);
    }
  });
  return 0;
}
