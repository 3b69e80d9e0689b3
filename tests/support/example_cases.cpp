#include "example_cases.hpp"

#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "comm/comm.hpp"
#include "common/utils.hpp"

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/file.hpp"
#include "io/format/fld_file.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "tools/tarvek_run.hpp"
#include "extrude.hpp"
#include "log_capture.hpp"
#include "vmsh_box.hpp"

namespace vork::test {

namespace {

// The labeled box of nx x ny x nz unit cells, stretched by (sx, sy, sz), finalized.
void scaled_box(mesh_t& msh, int nx, int ny, int nz, double sx, double sy, double sz) {
  vmsh_box_mesh(msh, nx, ny, nz, false);
  for (int32_t i = 0; i < msh.mpts; ++i) {
    auto& x = msh.points[static_cast<size_t>(i)].x;
    x[0] *= sx;
    x[1] *= sy;
    x[2] *= sz;
  }
  msh.finalize();
}

void write_mesh(mesh_t& msh, const std::string& path) {
  file_t f;
  f.init(path);
  f.write(msh);
}

// Three layers in z, not two: with two layers periodic in z, the two edges joining the same
// pair of vertex ids (z = 0 to 1/2 and z = 1/2 to 1) would count as one edge and their points
// would be joined.
void taylor_green_box(mesh_t& msh) {
  const double h = 2.0 * TAYLOR_GREEN_PI / 4.0;
  scaled_box(msh, 4, 4, 3, h, h, 1.0 / 3.0);
  tarvek_make_periodic(msh, {1, 3, 5}, {2, 4, 6}, default_tolerance(msh));
}

}  // namespace

void write_piston_mesh(const std::string& path) {
  vmsh_types_ensure();
  mesh_t msh;
  scaled_box(msh, 3, 3, 3, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0);
  tarvek_make_periodic(msh, {1, 5}, {2, 6}, default_tolerance(msh));
  write_mesh(msh, path);
}

void write_cavity_mesh(const std::string& path) {
  vmsh_types_ensure();
  mesh_t msh;
  scaled_box(msh, 2, 2, 2, 0.5, 0.5, 0.5);
  write_mesh(msh, path);
}

void write_taylor_green_mesh(const std::string& path) {
  vmsh_types_ensure();
  mesh_t msh;
  taylor_green_box(msh);
  write_mesh(msh, path);
}

void write_cylinder_mesh(const std::string& rea, const std::string& path) {
  vmsh_types_ensure();
  const std::string re2 = filename_chsuffix(path, "re2");
  extrude_nek_z(rea, re2);
  mesh_t msh;
  {
    log_capture quiet;  // the reader's lines on zones and joins
    file_t f;
    f.init(re2);
    f.read(msh);
    quiet.finish();
  }
  write_mesh(msh, path);
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) {
    std::remove(re2.c_str());
    std::remove(filename_chsuffix(re2, "map").c_str());
  }
  MPI_Barrier(vork_comm);
}

namespace {

// Writes fields built point by point from the coordinates, in the list order p, u, v, w, then
// (with `temperature`) the temperature slot, then scalar slots, on the mesh at `mesh_path`.
void write_fields(const std::string& mesh_path, const std::string& fld_path, int lx,
                  const std::vector<double (*)(double, double)>& values,
                  bool temperature = false) {
  vmsh_types_ensure();
  mesh_t msh;
  file_t mf;
  mf.init(mesh_path);
  mf.read(msh);
  space_t Xh;
  Xh.init(GLL, lx, lx, lx);
  dofmap_t dof;
  dof.init(msh, Xh);
  std::vector<field_t> fields(values.size());
  field_list_t list;
  list.init(static_cast<int32_t>(values.size()));
  for (std::size_t k = 0; k < values.size(); ++k) {
    fields[k].init_external_dof(dof);
    for (int64_t i = 0; i < static_cast<int64_t>(dof.x.size()); ++i)
      fields[k].x()[i] = values[k](dof.x[static_cast<size_t>(i)], dof.y[static_cast<size_t>(i)]);
    list.assign_to_field(static_cast<int32_t>(k), fields[k]);
  }
  file_t f;
  f.init(fld_path, std::nullopt, 8);
  auto* fld = static_cast<fld_file_t*>(f.file_type());
  fld->skip_pressure = false;
  fld->skip_velocity = false;
  fld->skip_temperature = !temperature;
  f.write(list, 0.0);
}

}  // namespace

void write_scalar_diffusion_field(const std::string& mesh_path, const std::string& fld_path,
                                  int lx) {
  auto zero = [](double, double) { return 0.0; };
  auto sine = [](double x, double) { return std::sin(x); };
  // The lone scalar in the temperature slot, where the run's own field files hold it.
  write_fields(mesh_path, fld_path, lx, {zero, zero, zero, zero, sine}, true);
}

void write_taylor_green_field(const std::string& mesh_path, const std::string& fld_path,
                              int lx) {
  write_fields(mesh_path, fld_path, lx,
               {[](double x, double y) { return (std::cos(2.0 * x) + std::cos(2.0 * y)) / 4.0; },
                [](double x, double y) { return std::sin(x) * std::cos(y); },
                [](double x, double y) { return -std::cos(x) * std::sin(y); },
                [](double, double) { return 0.0; }});
}

}  // namespace vork::test
