/*
 * Writes this rank's mesh, field or point data as a legacy ASCII VTK file. try_write sorts the
 * data through classify into a dataset_t, whose non-null pointers select the section writers, and
 * returns any failure as text. write turns that text into a stop, while write_on_every_rank passes
 * it to fault_agree. Geometry goes out before the values that belong to it, and the values carry
 * no index: the n-th value belongs to the n-th point or cell, so loops over both must keep the
 * same order.
 */
#include "io/format/vtk_file.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "comm/job_agreement.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/mesh_field.hpp"
#include "io/start_files.hpp"
#include "mesh/mesh.hpp"
#include "mesh/tet_mesh.hpp"
#include "mesh/tri_mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// Element vertex (lexicographic, from 0) at each position of a VTK quadrilateral or
// hexahedron cell: the counter-clockwise corner order of VTK.
constexpr int vcyc_to_sym[8] = {0, 1, 3, 2, 4, 5, 7, 6};

// Corner values per line of the point-data list.
constexpr int VALUES_PER_LINE = 4;

// Callers join these results with no space of their own, so the padding to the width is what keeps
// neighbouring numbers apart.
std::string i8(int64_t v) { return fmt_int(v, 8); }
std::string f15(double v) { return fmt_fixed(v, 15, 8); }

void put(std::FILE* out, const std::string& line) {
  std::fputs(line.c_str(), out);
  std::fputc('\n', out);
}

void put_xyz(std::FILE* out, double x, double y, double z) { put(out, f15(x) + f15(y) + f15(z)); }

void put_points(std::FILE* out, const mesh_t& msh) {
  put(out, "POINTS" + i8(msh.mpts) + " double");
  for (int32_t p = 0; p < msh.mpts; ++p) {
    const point_t& pt = msh.points[static_cast<std::size_t>(p)];
    put_xyz(out, pt.x[0], pt.x[1], pt.x[2]);
  }
}

// One line per cell, so n must equal the cell count given in the CELLS line before it.
void put_cell_types(std::FILE* out, int32_t n, int type) {
  put(out, "CELL_TYPES" + i8(n));
  const std::string line = fmt_int(type, 2);
  for (int32_t i = 0; i < n; ++i) put(out, line);
}

// What one write holds; only the data of this call counts.
struct dataset_t {
  // msh is set alone or together with one of fld and cell_fld, which are written on it; dm, tet
  // and tri are each set alone. All null means there is nothing to write.
  const mesh_t* msh = nullptr;
  const field_t* fld = nullptr;
  const mesh_fld_t* cell_fld = nullptr;
  const dofmap_t* dm = nullptr;
  const tet_mesh_t* tet = nullptr;
  const tri_mesh_t* tri = nullptr;
};

// A field, per-element field or tetrahedral mesh without its mesh has nothing to be written
// on, like data of an unknown kind.
dataset_t classify(const data_ref_t& data) {
  dataset_t d;
  if (const auto* m = data.get<const mesh_t>()) {
    d.msh = m;
  } else if (const auto* f = data.get<const field_t>()) {
    // write_point_data dereferences the mesh and the space and reads the values, so all three must
    // be there before the field is accepted.
    if (f->msh() != nullptr && f->Xh() != nullptr && f->allocated()) {
      d.fld = f;
      d.msh = f->msh();
    }
  } else if (const auto* c = data.get<const mesh_fld_t>()) {
    if (c->msh() != nullptr) {
      d.cell_fld = c;
      d.msh = c->msh();
    }
  } else if (const auto* dm = data.get<const dofmap_t>()) {
    d.dm = dm;
  } else if (const auto* tm = data.get<const tet_mesh_t>()) {
    // Without its mesh every pointer stays null, and try_write reports the data as invalid.
    if (tm->msh != nullptr) d.tet = tm;
  } else if (const auto* tr = data.get<const tri_mesh_t>()) {
    d.tri = tr;
  }
  return d;
}

}  // namespace

void vtk_file_t::read(data_ref_t) { vork_error("VTK file read not implemented"); }

namespace {
// The file of `base` that rank `rank` of `size` writes.
std::string rank_fname(const std::string& base, int rank, int size) {
  // A single rank keeps the base name unchanged, without digits or a forced suffix.
  if (size < 2) return base;
  const std::string digits = strf("%010d", rank);
  const std::size_t dot = filename_suffix_pos(base);
  std::string name = dot == std::string::npos
                         ? digits + ".vtk"
                         : std::string(trim_trailing(base.substr(0, dot))) + digits + ".vtk";
  if (name.size() > FILE_NAME_LEN) name.resize(FILE_NAME_LEN);
  return name;
}
}  // namespace

std::string vtk_file_t::get_next_output_fname() const {
  return rank_fname(std::string(trim_trailing(get_base_fname())), pe_rank, pe_size);
}

std::vector<std::string> vtk_file_t::get_next_output_fnames() const {
  const std::string base(trim_trailing(get_base_fname()));
  std::vector<std::string> names;
  // The lower bound of 1 yields the plain base name even when pe_size is 0. For a given rank the
  // name is the one get_next_output_fname builds there.
  for (int rank = 0; rank < std::max(pe_size, 1); ++rank)
    names.push_back(rank_fname(base, rank, pe_size));
  return names;
}

void vtk_file_t::write(data_ref_t data, std::optional<double>) {
  const std::string fault = try_write(data);
  if (!fault.empty()) vork_error(fault);
}

void vtk_file_t::write_on_every_rank(data_ref_t data) {
  // Noted before any rank writes: whichever rank's undo runs takes every rank's file.
  for (const std::string& name : get_next_output_fnames()) vork_start_files.note_replaced(name);
  // try_write returns its failure instead of stopping, so a rank that cannot write still arrives
  // here with its message and the others arrive with an empty string.
  fault_agree(try_write(data));
}

std::string vtk_file_t::try_write(data_ref_t data) {
  const dataset_t d = classify(data);
  const bool known = d.msh || d.dm || d.tet || d.tri;
  // Only logged at this point: the file is still opened and gets its header before the last branch
  // below returns the error.
  if (!known) vork_log.error("Invalid data");

  const std::string name(trim_trailing(get_next_output_fname()));
  // Has to come before fopen, because mode "w" empties an existing file at once.
  vork_start_files.note_replaced(name);
  std::FILE* out = std::fopen(name.c_str(), "w");
  if (out == nullptr) return "Error while opening " + name;
  put(out, "# vtk DataFile Version 2.0");
  put(out, "Vork");
  put(out, "ASCII");

  // Fields also set msh, so this branch serves them too: the mesh is written first, then the one
  // data section that refers to its cells or points.
  if (d.msh != nullptr) {
    put(out, "DATASET UNSTRUCTURED_GRID");
    write_mesh(out, *d.msh);
    if (d.cell_fld != nullptr) write_cell_data(out, *d.cell_fld);
    else if (d.fld != nullptr) write_point_data(out, *d.fld);
  } else if (d.dm != nullptr) {
    put(out, "DATASET POLYDATA");
    write_dofmap_coordinates(out, *d.dm);
    write_dofmap_data(out, *d.dm);
  } else if (d.tet != nullptr) {
    put(out, "DATASET UNSTRUCTURED_GRID");
    write_tet_mesh(out, *d.tet);
  } else if (d.tri != nullptr) {
    put(out, "DATASET UNSTRUCTURED_GRID");
    write_tri_mesh(out, *d.tri);
  } else {
    std::fclose(out);  // the header lines stay
    return "Invalid data";
  }

  // The error flag is read before fclose, after which the stream may no longer be used. fclose
  // flushes the remaining buffer and can fail itself, for example on a full disk, so its result
  // counts as well; it stands first in the condition so that the file is closed in either case.
  const bool failed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || failed) return "Error while writing " + name;
  return {};
}

void vtk_file_t::write_mesh(std::FILE* out, const mesh_t& msh) {
  put_points(out, msh);
  const int32_t npts = msh.npts;
  // The second number counts all integers of the list: each cell has its npts indices plus the
  // leading count. Ten hexahedra give 10 * (8 + 1) = 90. The product is formed in 64 bits so that
  // a large mesh does not overflow it.
  put(out, "CELLS" + i8(msh.nelv) + i8(static_cast<int64_t>(msh.nelv) * (npts + 1)));
  for (int32_t e = 0; e < msh.nelv; ++e) {
    const element_t& el = *msh.elements[static_cast<std::size_t>(e)].e;
    // Each line starts with the vertex count. A quadrilateral uses just the first four entries of
    // vcyc_to_sym, so its vertices go out as 0, 1, 3, 2.
    std::string line = i8(npts);
    // Local point indices count from 0 already, as VTK wants them.
    for (int k = 0; k < npts; ++k) line += i8(msh.get_local_point(*el.point(vcyc_to_sym[k])));
    put(out, line);
  }
  // VTK cell types: 12 is a hexahedron, 9 a quadrilateral.
  put_cell_types(out, msh.nelv, msh.gdim == 3 ? 12 : 9);
}

void vtk_file_t::write_cell_data(std::FILE* out, const mesh_fld_t& fld) {
  const int32_t nelv = fld.msh()->nelv;
  put(out, "CELL_DATA" + i8(nelv));
  put(out, "SCALARS " + std::string(trim_trailing(fld.name())) + " int" + i8(1));
  put(out, "LOOKUP_TABLE default");
  // Elements past the end of the field get 0, so the number of values still matches the nelv
  // announced above.
  for (int32_t e = 0; e < nelv; ++e) put(out, i8(e < fld.size() ? fld[e] : 0));
}

void vtk_file_t::write_point_data(std::FILE* out, const field_t& fld) {
  const space_t& Xh = *fld.Xh();
  const mesh_t& msh = *fld.msh();
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  // Only the corner values of each element are written; with more than two points in a direction
  // the values between them are dropped.
  if (lx > 2 || ly > 2 || lz > 2) vork_log.warning("Interpolate high-order data onto a low-order mesh");

  put(out, "POINT_DATA" + i8(msh.mpts));
  put(out, "SCALARS " + std::string(trim_trailing(fld.name())) + " double" + i8(1));
  put(out, "LOOKUP_TABLE default");

  // Corner values by local point; a point of several elements keeps the last element's.
  std::vector<double> val(static_cast<std::size_t>(msh.mpts), 0.0);
  const int corners = msh.gdim == 3 ? 8 : 4;
  for (int32_t e = 0; e < msh.nelv; ++e) {
    const element_t& el = *msh.elements[static_cast<std::size_t>(e)].e;
    for (int v = 0; v < corners; ++v) {
      // The bits of v pick the end of each direction: v = 5 (binary 101) gives i = lx - 1, j = 0,
      // k = lz - 1. In 2-D v stops at 3, so k stays 0.
      const int32_t i = (v & 1) ? lx - 1 : 0;
      const int32_t j = (v & 2) ? ly - 1 : 0;
      const int32_t k = (v & 4) ? lz - 1 : 0;
      // Stored by local point, the order in which put_points lists the coordinates. The corner
      // order of VTK plays no part here, so v is used without vcyc_to_sym.
      val[static_cast<std::size_t>(msh.get_local_point(*el.point(v)))] = fld.x(i, j, k, e);
    }
  }
  std::string line;
  for (int32_t p = 0; p < msh.mpts; ++p) {
    line += ' ';
    line += fmt_general17(val[static_cast<std::size_t>(p)]);
    // A line ends after four values or at the last point: ten points give lines of 4, 4 and 2.
    if ((p + 1) % VALUES_PER_LINE == 0 || p + 1 == msh.mpts) {
      put(out, line);
      line.clear();
    }
  }
}

void vtk_file_t::write_dofmap_coordinates(std::FILE* out, const dofmap_t& dm) {
  const int32_t n = dm.size();
  put(out, "POINTS" + i8(n) + " double");
  for (int32_t p = 0; p < n; ++p) {
    const auto q = static_cast<std::size_t>(p);
    put_xyz(out, dm.x[q], dm.y[q], dm.z[q]);
  }
  // Each point becomes a vertex cell of its own, written as the count 1 and its index, hence 2 * n
  // integers.
  put(out, "VERTICES" + i8(n) + i8(2 * static_cast<int64_t>(n)));
  for (int32_t p = 0; p < n; ++p) put(out, i8(1) + i8(p));
}

void vtk_file_t::write_dofmap_data(std::FILE* out, const dofmap_t& dm) {
  const int32_t n = dm.size();
  put(out, "POINT_DATA" + i8(n));
  put(out, "SCALARS dof_id integer" + i8(1));
  put(out, "LOOKUP_TABLE default");
  // Ids and shared flags are read with the same index as the coordinates, which ties them to the
  // points.
  for (int32_t p = 0; p < n; ++p) put(out, i8(dm.global_id[static_cast<std::size_t>(p)]));
  put(out, "SCALARS shared_dof integer" + i8(1));
  put(out, "LOOKUP_TABLE default");
  for (int32_t p = 0; p < n; ++p) put(out, i8(dm.shared[static_cast<std::size_t>(p)] ? 1 : 0));
}

void vtk_file_t::write_tet_mesh(std::FILE* out, const tet_mesh_t& tm) {
  const mesh_t& msh = *tm.msh;
  // The tetrahedra use vertices of the underlying mesh, so its whole point list is written and
  // their corners are looked up in it.
  put_points(out, msh);
  // Five integers per tetrahedron: the count 4 and four indices, which keep their stored order.
  put(out, "CELLS" + i8(tm.nelv) + i8(5 * static_cast<int64_t>(tm.nelv)));
  for (int32_t t = 0; t < tm.nelv; ++t) {
    const tet_t& el = tm.el[static_cast<std::size_t>(t)];
    std::string line = i8(4);
    for (int k = 0; k < 4; ++k) line += i8(msh.get_local_point(*el.point(k)));
    put(out, line);
  }
  // VTK cell type 10 is a tetrahedron.
  put_cell_types(out, tm.nelv, 10);
}

void vtk_file_t::write_tri_mesh(std::FILE* out, const tri_mesh_t& tm) {
  put(out, "POINTS" + i8(tm.mpts()) + " double");
  for (int32_t p = 0; p < tm.mpts(); ++p) {
    const point_t& pt = tm.points(p);
    put_xyz(out, pt.x[0], pt.x[1], pt.x[2]);
  }
  // Four integers per triangle: the count 3 and three indices.
  put(out, "CELLS" + i8(tm.nelv()) + i8(4 * static_cast<int64_t>(tm.nelv())));
  for (int32_t t = 0; t < tm.nelv(); ++t) {
    const tri_t& el = tm.el(t);
    // The triangle mesh numbers its points 1 .. m in list order.
    std::string line = i8(3);
    for (int k = 0; k < 3; ++k) line += i8(el.point(k)->id() - 1);
    put(out, line);
  }
  // VTK cell type 5 is a triangle.
  put_cell_types(out, tm.nelv(), 5);
}

}  // namespace vork
