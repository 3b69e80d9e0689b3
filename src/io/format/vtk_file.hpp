#pragma once
// Legacy VTK output (ASCII, version 2.0): each write produces one file per rank holding a
// mesh (alone, with one per-element integer field as cell data or with the corner values of a
// field as point data), the points of a dofmap with their global ids and shared flags, a
// tetrahedral search mesh or a triangle surface mesh. No communication (but in
// write_on_every_rank); reading is not available.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/generic_file.hpp"

namespace vork {

class dofmap_t;
class field_t;
class mesh_fld_t;
class mesh_t;
class tet_mesh_t;
class tri_mesh_t;

class vtk_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<vtk_file_t>(*this);
  }
  /// Stops with "VTK file read not implemented".
  void read(data_ref_t data) override;
  /// Writes `data` (mesh_t, field_t, mesh_fld_t, dofmap_t, tet_mesh_t or tri_mesh_t) to
  /// the file of get_next_output_fname, replacing it; `t` is ignored. Other data logs
  /// "Invalid data", leaves the three header lines and stops with "Invalid data".
  void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
  /// Collective over vork_comm: every rank writes `data` to its own file, after noting every
  /// rank's file among the files of the start (vork_start_files), so that the undo of any
  /// rank that stops takes them all; a rank that cannot write stops every rank together with
  /// its message (the lowest such rank's).
  void write_on_every_rank(data_ref_t data);
  /// As write, but a file that cannot be opened or written ("Error while opening <name>",
  /// "Error while writing <name>", "Invalid data") is returned as the stop's text
  /// (empty: written), for a caller whose ranks stop together. Local.
  std::string try_write(data_ref_t data);
  /// The base name; on two or more ranks the name before its suffix '.' followed by the ten
  /// digits of the rank and ".vtk" (mesh.vtk on rank 3: mesh0000000003.vtk).
  std::string get_next_output_fname() const override;
  /// The files of every rank of vork_comm, rank 0's first: each rank writes its own.
  std::vector<std::string> get_next_output_fnames() const override;

  // Sections, each written to the open file `out`.
  static void write_mesh(std::FILE* out, const mesh_t& msh);
  static void write_cell_data(std::FILE* out, const mesh_fld_t& fld);
  static void write_point_data(std::FILE* out, const field_t& fld);
  static void write_dofmap_coordinates(std::FILE* out, const dofmap_t& dm);
  static void write_dofmap_data(std::FILE* out, const dofmap_t& dm);
  static void write_tet_mesh(std::FILE* out, const tet_mesh_t& tm);
  static void write_tri_mesh(std::FILE* out, const tri_mesh_t& tm);
};

}  // namespace vork
