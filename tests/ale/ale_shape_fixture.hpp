#pragma once
// Meshes and helpers of the base-shape and mesh-motion tests: a slab periodic in y and z
// (zone 1 at x = 0, zone 2 at x = nx), a working-directory scope and the reader of a
// written fld sample.
#include <filesystem>
#include <string>
#include <vector>

#include "ale/ale_fixture.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "support/box_mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/mpi_types_once.hpp"
#include "support/scratch_dir.hpp"

namespace vork::test {

/// nx x 3 x 3 unit hexahedra, periodic in y and z through shared vertex ids, split over the
/// ranks in blocks; zone 1 the facets at x = 0, zone 2 those at x = nx. Collective.
inline void ale_slab_mesh(mesh_t& msh, int32_t nx) {
  constexpr int32_t ny = 3, nz = 3;
  const int32_t total = nx * ny * nz;
  std::vector<int32_t> counts;
  for (int32_t r = 0; r < pe_size; ++r)
    counts.push_back(total / pe_size + (r < total % pe_size ? 1 : 0));
  box_split_options opt;
  opt.finalize = false;
  opt.id = [=](int32_t i, int32_t j, int32_t k) { return box_point_id(i, j % ny, k % nz, nx, ny); };
  box_mesh_split(msh, nx, ny, nz, split_counts(counts), opt);
  for (int32_t l = 0; l < msh.nelv; ++l) {
    const int32_t ex = (msh.offset_el + l) % nx;
    if (ex == 0) msh.mark_labeled_facet(0, l, 1);
    if (ex == nx - 1) msh.mark_labeled_facet(1, l, 2);
  }
  msh.finalize();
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

/// Sample 0 of the fld series `base` (e.g. "dir/phi_a.fld"). Collective.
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
