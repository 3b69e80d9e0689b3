#include "lpt/lpt_output.hpp"

#include <mpi.h>

#include <vector>

#include "comm/comm.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "io/format/hdf5_file.hpp"
#include "math/matrix.hpp"
#include "math/tensor.hpp"

namespace vork {

namespace {

constexpr std::size_t PATH_LEN = 1024;

const char* header_of(bool inertia) {
  return inertia ? "tstep,time,particle_id,x,y,z,u,v,w,d,rho"
                 : "tstep,time,particle_id,x,y,z,u,v,w";
}

hdf5_file_t& hdf5_of(file_t& file) {
  auto* h = dynamic_cast<hdf5_file_t*>(file.file_type());
  if (h == nullptr) vork_error("lpt internal error: expected hdf5_file_t");
  return *h;
}

}  // namespace

std::string lpt_output_t::current_path() const {
  std::string dir, name, suffix;
  filename_split(fname, dir, name, suffix);
  return dir + name + "_" + std::to_string(file_index) + suffix;
}

void lpt_output_t::init(std::string_view name, bool with_inertia, int32_t per_file) {
  free();
  const std::string_view t = trim_trailing(name);
  fname = std::string(t.substr(0, std::min(t.size(), PATH_LEN)));
  inertia = with_inertia;
  snapshots_per_file = per_file;
  ncols = inertia ? 11 : 9;
  init_file();
}

void lpt_output_t::init_file() {
  file.free();
  const std::string path = current_path();
  // A longer path would be cut by the file object and name another file.
  if (path.size() > PATH_LEN)
    vork_error("lpt output file name is longer than 1024 characters: " + path);
  std::string suffix = filename_suffix(path);
  if (suffix.size() > 80) suffix.resize(80);
  if (suffix == "csv") {
    file.init(path, header_of(inertia), std::nullopt, std::nullopt, true);
    use_hdf5 = false;
  } else if (suffix == "h5" || suffix == "hdf5") {
    use_hdf5 = true;
    init_hdf5(path, inertia);
  } else {
    vork_error("lpt output_filename must end in .csv, .h5, or .hdf5");
  }
  snapshots_in_file = 0;
}

void lpt_output_t::init_hdf5(std::string_view path, bool with_inertia) {
  // A build with HDF5 first tests on rank 0 that the file can be created (creating it and
  // deleting it again), then creates it through the format object. Here the format object
  // stops at its open, so that test would only destroy an earlier file of the same name: it
  // is left out and the open is reached before anything on disk is touched.
  file.init(path);
  hdf5_file_t& h = hdf5_of(file);
  h.set_overwrite(false);
  h.open("w");
  // Not reached in this build: the layout a build with HDF5 writes.
  h.set_group("lpt");
  h.write_int_attribute("FormatVersion", 3);
  h.write_int_attribute("NColumns", ncols);
  h.write_int_attribute("NCategories", with_inertia ? 7 : 5);
  h.write_int_attribute("Inertia", with_inertia ? 1 : 0);
  h.write_int_attribute("NSteps", 0);
  h.close();
  hdf5_nsteps = 0;
}

void lpt_output_t::write(const double* data, int32_t n) {
  if (snapshots_per_file > 0 && snapshots_in_file >= snapshots_per_file) {
    ++file_index;
    init_file();
  }
  if (use_hdf5)
    write_hdf5(data, n);
  else
    write_csv(data, n);
  ++snapshots_in_file;
}

void lpt_output_t::write_csv(const double* data, int32_t n) {
  const bool root = pe_rank == 0;
  std::vector<int32_t> per_rank(root ? static_cast<std::size_t>(pe_size) : 0);
  MPI_Gather(&n, 1, MPI_INT, per_rank.data(), 1, MPI_INT, 0, vork_comm);
  std::vector<int> recvcounts(per_rank.size()), displs(per_rank.size());
  int32_t total = 0;
  for (std::size_t r = 0; r < per_rank.size(); ++r) {
    recvcounts[r] = ncols * per_rank[r];
    displs[r] = ncols * total;
    total += per_rank[r];
  }
  std::vector<double> global_data(static_cast<std::size_t>(ncols) *
                                  static_cast<std::size_t>(total));
  MPI_Gatherv(data, ncols * n, MPI_DOUBLE, global_data.data(), recvcounts.data(), displs.data(),
              MPI_DOUBLE, 0, vork_comm);
  // Row j of the table is particle j; the write is collective, rank 0 writes.
  matrix_t table;
  if (root) {
    table.init(total, ncols);
    trsp(table.x(), total, global_data.data(), ncols);
  }
  file.write(table);
}

void lpt_output_t::write_hdf5(const double* data, int32_t n) {
  // Rows of the snapshot table by dataset: (first row, row count).
  struct part_t {
    const char* name;
    int32_t row, rows;
  };
  const part_t parts[] = {{"tsteps", 0, 1},   {"t", 1, 1},        {"ids", 2, 1},
                          {"position", 3, 3}, {"velocity", 6, 3}, {"diameter", 9, 1},
                          {"density", 10, 1}};
  const int32_t nparts = inertia ? 7 : 5;
  std::vector<matrix_t> mats(static_cast<std::size_t>(nparts));
  for (int32_t k = 0; k < nparts; ++k) {
    matrix_t& m = mats[static_cast<std::size_t>(k)];
    m.init(parts[k].rows, n);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t r = 0; r < parts[k].rows; ++r)
        m.x(r, j) = data[parts[k].row + r + static_cast<int64_t>(ncols) * j];
  }
  hdf5_file_t& h = hdf5_of(file);
  h.open("w");
  // Not reached in this build.
  h.set_group("lpt");
  h.write_int_attribute("NSteps", hdf5_nsteps + 1);
  for (int32_t k = 0; k < nparts; ++k)
    h.write_matrix(parts[k].name, mats[static_cast<std::size_t>(k)]);
  h.close();
  ++hdf5_nsteps;
}

void lpt_output_t::free() {
  file.free();
  fname.clear();
  use_hdf5 = inertia = false;
  snapshots_per_file = snapshots_in_file = file_index = hdf5_nsteps = ncols = 0;
}

}  // namespace vork
