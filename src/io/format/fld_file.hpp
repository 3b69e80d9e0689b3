#pragma once
// nek5000 field files (suffix "fld"). A base name such as out/flow.fld stands for a series of
// numbered data files out/flow0.f00000, out/flow0.f00001, ... written by all ranks together
// with collective MPI-IO, and the three-line series file out/flow0.nek5000 that tells readers
// (nek5000, ParaView, VisIt) the name template, the first file and the number of files.
//
// A data file: a 132-character header, the 4-byte test real 6.54321 (native byte order), one
// int32 id per element, then the value sections X, U, P, T, S01.. announced by the header's
// field code, element record after element record, 4- or 8-byte reals; in 3-D each section is
// followed, after all value sections, by its per-element minima and maxima as 4-byte reals.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/mask.hpp"
#include "io/generic_file.hpp"

namespace vork {

class fld_file_t : public generic_file_t {
 public:
  fld_file_t() = default;
  fld_file_t(const fld_file_t& other);
  fld_file_t& operator=(const fld_file_t& other);

  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<fld_file_t>(*this);
  }
  /// The data file the next write produces: counter start_counter when the counter is -1,
  /// else counter + 1.
  std::string get_next_output_fname() const override;
  /// The data file and the series file, each also under its temporary name.
  std::vector<std::string> get_next_output_fnames() const override;
  /// Reads the next file of the series (or of the counter) into an fld_file_data_t, each rank
  /// its block of elements, and advances the counter. Collective over vork_comm.
  void read(data_ref_t data) override;
  /// Writes one data file (of the masked elements while the mask is set) and the series
  /// file. Collective over vork_comm.
  void write(data_ref_t data, std::optional<double> t = std::nullopt) override;

  /// The name of the series file: path, stem, start counter, ".nek5000".
  std::string get_meta_fname() const;
  /// With a mask: later writes cover only the elements it selects; without: all again.
  void set_mask(const mask_t* mask = nullptr);
  /// 8: double-precision values, 4: single; any other stops with "Invalid precision".
  void set_precision(int32_t precision) { dp_precision = dp_precision_of(precision); }
  /// Writes all local elements of an fld_file_data_t, field_t or field_list_t.
  void write_fld(data_ref_t data, std::optional<double> t = std::nullopt);
  /// The data file of the current counter.
  std::string get_fld_fname() const;
  /// Writes the elements the mask selects (blocks of lx*ly*lz positions from 0).
  void write_fld_masked(data_ref_t data, const mask_t& mask,
                        std::optional<double> t = std::nullopt);

  bool dp_precision = false;
  /// How a field list is spread: while a flag is true its slot takes no list item.
  bool skip_pressure = true;
  bool skip_velocity = true;
  bool skip_temperature = true;
  /// Coordinates in every file, not only in the first of the series.
  bool write_mesh_always = false;
  mask_t mask;

 private:
  void write_impl(data_ref_t data, const mask_t* mask, double t);
};

/// The collective transfers (MPI_File_write_at_all, MPI_File_read_at_all) that fld writes and
/// reads of this process have made; tests read it to see one call per section.
extern int64_t fld_file_transfer_calls;

/// The data-file name of counter c: path, stem, "0.f" and five digits (out/flow.fld, 3:
/// out/flow0.f00003).
std::string fld_file_counter_fname(const fld_file_t& f, int32_t c);

/// Reads the series file `fname` (on one rank): `stem` is the name of its data files before
/// ".f" (the template's text before '%' and "0": "field0"), `start` its first number,
/// `nsamples` its file count. False when it does not hold the three lines. Keys indented or
/// spaced otherwise, as other tools write them, are read too.
bool fld_read_series_file(const std::string& fname, std::string& stem, int32_t& start,
                          int32_t& nsamples);
/// The text of a series file listing `nsteps` files of the stem `stem` (the name before
/// "0.f") from number `start`, as fld_file_t writes it.
std::string fld_series_text(std::string_view stem, int32_t start, int32_t nsteps);

}  // namespace vork
