#pragma once
// Meshes and helpers of the base-shape and mesh-motion tests: a slab periodic in y and z
// (zone 1 at x = 0, zone 2 at x = nx), a working-directory scope and the reader of a
// written fld sample.
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ale/ale_fixture.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "support/run.hpp"
#include "support/mpi_types_once.hpp"
#include "support/scratch_dir.hpp"

namespace vork::test {

/// Writes `dir`/slab.vmsh: the labeled box of nx x 3 x 3 unit hexahedra with zones (3, 4)
/// and (5, 6) paired periodic by tarvek, so zone 1 (x = 0) and zone 2 (x = nx) remain;
/// returns its path. Run by rank 0, which must be the only rank.
inline std::string write_slab_mesh(const scratch_dir& dir, int32_t nx) {
  vmsh_box_write(dir / "box.vmsh", nx, 3, 3);
  const run_result r =
      run_command(std::string(VORK_BINARY_DIR) + "/tarvek box.vmsh slab.vmsh \"(3,4),(5,6)\"",
                  dir.path().string());
  if (r.status != 0) throw std::runtime_error("tarvek failed: " + r.out + r.err);
  return dir / "slab.vmsh";
}

/// Reads the mesh file at `path` into `msh`. Collective.
inline void read_mesh(mesh_t& msh, const std::string& path) {
  ensure_mpi_types();
  file_t f;
  f.init(path);
  f.read(msh);
}

/// Makes `dir` the working directory for the life of the scope.
class cwd_scope {
 public:
  explicit cwd_scope(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~cwd_scope() { std::filesystem::current_path(old_); }
  cwd_scope(const cwd_scope&) = delete;
  cwd_scope& operator=(const cwd_scope&) = delete;

 private:
  std::filesystem::path old_;
};

/// Sample 0 of the fld series `base` (e.g. "phi_a0.fld" for phi_a0.f00000). Collective.
inline fld_file_data_t read_fld_sample(const std::string& base) {
  ensure_mpi_types();
  fld_file_data_t d;
  file_t f;
  f.init(base);
  f.set_counter(0);
  f.read(d);
  return d;
}

/// The files in `dir`, sorted by name.
inline std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vork::test
