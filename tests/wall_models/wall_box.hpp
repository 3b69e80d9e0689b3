#pragma once
// A labeled box of hexahedra (zones 1..6: x-, x+, y-, y+, z-, z+) on unit elements with the
// registry fields a wall model reads ("u", "v", "w", "fluid_mu", "fluid_rho"), fresh
// registries, and the run in a directory of its own (the models write
// "sampling_height.fld" into the working directory). Collective.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bc/wall_model_bc.hpp"
#include "comm/comm.hpp"
#include "field/field.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "bc/bc_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/mpi_types_once.hpp"

namespace vork::test {

/// Runs in a fresh directory (the same on every rank) until destruction.
class wall_dir {
 public:
  wall_dir() : old_(std::filesystem::current_path()) {
    int32_t id = static_cast<int32_t>(getpid());
    MPI_Bcast(&id, 1, MPI_INT32_T, 0, vork_comm);
    dir_ = std::filesystem::temp_directory_path() / ("vork_wall_" + std::to_string(id));
    if (pe_rank == 0) std::filesystem::create_directories(dir_);
    MPI_Barrier(vork_comm);
    std::filesystem::current_path(dir_);
  }
  ~wall_dir() {
    std::filesystem::current_path(old_);
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) std::filesystem::remove_all(dir_);
  }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path old_, dir_;
};

struct wall_box {
  wall_dir dir;
  bc_box box;
  field_t *u = nullptr, *v = nullptr, *w = nullptr, *mu = nullptr, *rho = nullptr;

  /// nx x ny x nz elements of lx points; `shape` moves the points before the geometry.
  wall_box(int32_t nx, int32_t ny, int32_t nz, int32_t lx,
           const std::function<std::array<double, 3>(double, double, double)>& shape = {}) {
    ensure_mpi_types();  // the field files need the record sizes
    vork_registry.free();
    vork_registry.init();
    box.build(nx, ny, nz, lx, true, shape);
    vork_scratch_registry.free();
    vork_scratch_registry.init(std::nullopt, std::nullopt, &box.ch.dof);
    for (const char* name : {"u", "v", "w", "fluid_mu", "fluid_rho"})
      vork_registry.add_field(box.ch.dof, name);
    u = &vork_registry.get_field_by_name("u");
    v = &vork_registry.get_field_by_name("v");
    w = &vork_registry.get_field_by_name("w");
    mu = &vork_registry.get_field_by_name("fluid_mu");
    rho = &vork_registry.get_field_by_name("fluid_rho");
  }
  ~wall_box() {
    vork_scratch_registry.free();
    vork_registry.free();
  }
  int32_t n() const { return box.n(); }
  /// Every point of f becomes g(x, y, z).
  void set(field_t& f, const std::function<double(double, double, double)>& g) {
    const dofmap_t& d = box.ch.dof;
    for (int32_t p = 0; p < n(); ++p) f.x()[p] = g(d.x[p], d.y[p], d.z[p]);
  }
  /// A wall-model condition from the entry `json` (given "scheme_name" "fluid") on `zones`,
  /// finalized. Collective.
  std::unique_ptr<wall_model_bc_t> condition(json_file json, std::initializer_list<int32_t> zones,
                                             std::optional<bool> only_facets = std::nullopt) {
    auto bc = std::make_unique<wall_model_bc_t>();
    json["scheme_name"] = "fluid";
    bc->init(box.coef, json);
    for (const int32_t z : zones) bc->mark_zone(box.ch.msh.labeled_zones[z - 1]);
    bc->finalize(only_facets);
    return bc;
  }
};

}  // namespace vork::test
