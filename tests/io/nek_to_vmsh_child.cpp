// Child program: reads a mesh through the file front end (re2, rea, vmsh) on however many
// ranks it runs and writes it as vmsh.
#include <string>

#include "common/vork.hpp"
#include "io/file.hpp"
#include "mesh/mesh.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  vork::vork_init();
  {
    vork::mesh_t m;
    vork::file_t in;
    in.init(argv[1]);
    in.read(m);
    vork::file_t out;
    out.init(argv[2]);
    out.write(m);
  }
  vork::vork_finalize();
  return 0;
}
