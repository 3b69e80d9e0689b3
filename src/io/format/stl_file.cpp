#include "io/format/stl_file.hpp"

#include <mpi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "comm/mpi_types.hpp"
#include "common/log.hpp"
#include "io/format/stl.hpp"
#include "io/mpi_io_check.hpp"
#include "mesh/point.hpp"
#include "mesh/tri_mesh.hpp"

namespace vork {

namespace {

// The file of one read; closed collectively when left open, so that a stop agreed by all
// ranks (and caught, as in tests) does not leave the handle behind.
struct stl_handle_t {
  MPI_File fh = MPI_FILE_NULL;
  stl_handle_t() = default;
  stl_handle_t(const stl_handle_t&) = delete;
  stl_handle_t& operator=(const stl_handle_t&) = delete;
  ~stl_handle_t() {
    if (fh != MPI_FILE_NULL) MPI_File_close(&fh);
  }
  void close(const std::string& fail) {
    const int rc = MPI_File_close(&fh);
    fh = MPI_FILE_NULL;
    mpi_io_check(rc, fail);
  }
};

MPI_Offset type_size(MPI_Datatype t) {
  int s = 0;
  MPI_Type_size(t, &s);
  return s;
}

point_t widened(const std::array<float, 3>& v, int32_t id) {
  return point_t(static_cast<double>(v[0]), static_cast<double>(v[1]),
                 static_cast<double>(v[2]), id);
}

}  // namespace

void stl_file_t::read(data_ref_t data) {
  check_exists();
  tri_mesh_t* mesh = data.get<tri_mesh_t>();
  if (mesh == nullptr) {
    vork_log.error("Invalid data");
    return;
  }
  const std::string name = get_fname();
  const std::string fail = "Could not read the STL file " + name;

  stl_handle_t file;
  mpi_io_agree_not_directory(name, fail);
  int rc = MPI_File_open(vork_comm, name.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &file.fh);
  if (rc != MPI_SUCCESS) file.fh = MPI_FILE_NULL;
  mpi_io_check(rc, fail);

  // The size is checked before each read: a collective read may report the full count
  // although the file ended before it.
  MPI_Offset size = 0;
  rc = MPI_File_get_size(file.fh, &size);
  mpi_io_check(rc, fail);
  const MPI_Offset hdr_size = type_size(mpi_stl_header);
  const MPI_Offset tri_size = type_size(mpi_stl_triangle);
  mpi_io_agree(size >= hdr_size, fail);

  // Every rank reads the same header and so takes the same decisions below.
  stl_hdr_t hdr;
  MPI_Status st;
  rc = MPI_File_read_at_all(file.fh, 0, &hdr, 1, mpi_stl_header, &st);
  mpi_io_check(rc, st, mpi_stl_header, 1, fail);

  if (std::memcmp(hdr.hdr.data(), "solid ", 6) == 0) {
    vork_log.error("Invalid STL file (ASCII)");
    file.close(fail);
    return;
  }

  // A damaged count must not size the arrays: the records have to be in the file.
  const int32_t ntri = hdr.ntris;
  mpi_io_agree(ntri >= 0 && hdr_size + tri_size * static_cast<MPI_Offset>(ntri) <= size,
               "Invalid STL file (triangle count): " + name);

  // All records in one collective read, directly after the header.
  std::vector<stl_triangle_t> stl_tri(static_cast<std::size_t>(std::max(ntri, 1)));
  rc = MPI_File_read_at_all(file.fh, hdr_size, stl_tri.data(), ntri, mpi_stl_triangle, &st);
  mpi_io_check(rc, st, mpi_stl_triangle, ntri, fail);

  mesh->init(ntri);
  int32_t id = 0;
  for (int32_t i = 0; i < ntri; ++i) {
    const stl_triangle_t& r = stl_tri[static_cast<std::size_t>(i)];
    const point_t p1 = widened(r.vert1, ++id);
    const point_t p2 = widened(r.vert2, ++id);
    const point_t p3 = widened(r.vert3, ++id);
    mesh->add_element(p1, p2, p3);
  }
  file.close(fail);
}

void stl_file_t::write(data_ref_t /*data*/, std::optional<double> /*t*/) {
  vork_log.error("Not implemented");
}

}  // namespace vork
