#pragma once
// Particle snapshots of a tracker written to a series of files: name_0.csv, name_1.csv, ...
// A CSV snapshot is gathered to rank 0 (rows of rank 0 first, then rank 1, ...) and appended
// to the current file after its header; a file holds snapshots_per_file snapshots (0: all).
// HDF5 names (".h5", ".hdf5") are recognised, but this build has no HDF5 and stops on them.
#include <cstdint>
#include <string>
#include <string_view>

#include "io/file.hpp"

namespace vork {

class lpt_output_t {
 public:
  file_t file;                     // the current file
  std::string fname;               // the name given at init, trimmed, at most 1024 characters
  bool use_hdf5 = false;           // the current file is HDF5
  bool inertia = false;            // diameters and densities are written
  int32_t snapshots_per_file = 0;  // 0: all snapshots in one file
  int32_t snapshots_in_file = 0;   // snapshots written to the current file
  int32_t file_index = 0;          // number of the current file, 0 for the first
  int32_t hdf5_nsteps = 0;         // steps recorded in the current HDF5 file
  int32_t ncols = 0;               // values per particle: 11 with inertia, 9 without

  lpt_output_t() = default;
  lpt_output_t(const lpt_output_t&) = delete;
  lpt_output_t& operator=(const lpt_output_t&) = delete;
  ~lpt_output_t() { free(); }

  /// The current file's path: directory part of fname ("./" when it has none), its name
  /// part, "_", file_index, its suffix (out/particles.csv, file 2: out/particles_2.csv).
  std::string current_path() const;
  /// Frees, stores the settings and prepares file number 0 (nothing is written yet).
  /// Collective.
  void init(std::string_view fname, bool inertia, int32_t snapshots_per_file);
  /// Opens the file object of the current path by its suffix: "csv"; "h5" or "hdf5" (which
  /// stops in this build); anything else stops with "lpt output_filename must end in .csv,
  /// .h5, or .hdf5". Collective.
  void init_file();
  /// Prepares an HDF5 file; stops with "Vork needs to be built with HDF5 support" in this
  /// build, before anything on disk is touched. Collective.
  void init_hdf5(std::string_view path, bool inertia);
  /// One snapshot: `data` is this rank's ncols x n table (column j = local particle j, rows
  /// step, time, id, x, y, z, u, v, w[, d, rho]), n may be 0. Opens the next file first when
  /// the current one is full. Collective over vork_comm.
  void write(const double* data, int32_t n);
  void write_csv(const double* data, int32_t n);
  void write_hdf5(const double* data, int32_t n);
  /// Releases the file object and zeroes every setting. Safe on a fresh object.
  void free();
};

}  // namespace vork
