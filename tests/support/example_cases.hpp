#pragma once
// The input files of the shipped examples, built in code: the lid-driven cavity's mesh, the
// Taylor-Green vortex's periodic mesh (also the compressible wave's) and initial field, and the
// cylinder's mesh made from a nek5000 mesh of the test data. The
// test that rebuilds them compares the bytes with examples/; with VORK_WRITE_EXAMPLES set it
// writes examples/ instead.
#include <string>

namespace vork::test {

inline constexpr double TAYLOR_GREEN_PI = 3.14159265358979323846;

/// The labeled 2 x 2 x 2 box scaled to the unit cube, zones 1..6 as vmsh_box. Collective.
void write_cavity_mesh(const std::string& path);
/// 4 x 4 x 3 elements on [0, 2 pi]^2 x [0, 1], zones 1-2, 3-4, 5-6 paired periodic (three
/// layers in z: a periodic direction needs at least three elements).
/// Collective.
void write_taylor_green_mesh(const std::string& path);
/// The piston's unit cube of 3 x 3 x 3 elements: zones 1-2 (x) and 5-6 (z) paired periodic
/// (three layers each: two would join the points of distinct edges), zone 3 the piston at
/// y = 0, zone 4 the outflow at y = 1. Collective.
void write_piston_mesh(const std::string& path);
/// The nek5000 mesh `rea` (the 2-D flow past a cylinder ext_cyl.rea, with its map file beside
/// it) extruded to one element layer periodic in z (0 <= z <= 1), as vmsh: the labeled zones of
/// the 2-D mesh keep their numbers and its periodic sides stay paired. Writes and removes an
/// re2 file and its map beside `path` on the way. Collective.
void write_cylinder_mesh(const std::string& rea, const std::string& path);
/// u = sin x cos y, v = -cos x sin y, w = 0, p = (cos 2x + cos 2y) / 4 on the mesh at
/// `mesh_path` with lx points per direction, as a double-precision fld series `fld_path`
/// (".fld": writes <name>0.f00000 and its series file). Collective.
void write_taylor_green_field(const std::string& mesh_path, const std::string& fld_path,
                              int lx);

/// p = u = v = w = 0 and the scalar sin x in the temperature slot (header "XUPT", as the run
/// writes a lone scalar) on the mesh at `mesh_path` with lx points per direction, as a
/// double-precision fld series `fld_path`. Collective.
void write_scalar_diffusion_field(const std::string& mesh_path, const std::string& fld_path,
                                  int lx);

}  // namespace vork::test
