#pragma once
// The in-memory image of one nek5000 fld field file: point coordinates, velocity, pressure,
// temperature, any number of passive scalars, the global element ids and the header values.
// The fld reader fills it (each rank a contiguous block of elements), the fld writer writes
// one, and import_fields copies its fields into the fields of a running case.
//
// Every field vector holds lx*ly*lz values per held element, element after element, first
// reference index fastest. A vector of size 0 is empty (absent from the data).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "math/vector.hpp"

namespace vork {

class dofmap_t;
class field_t;
class field_list_t;
class global_interpolation_t;
class mesh_t;

class fld_file_data_t {
 public:
  fld_file_data_t() = default;
  /// Deep copies: vectors, ids and scalars are duplicated.
  fld_file_data_t(const fld_file_data_t& other);
  fld_file_data_t& operator=(const fld_file_data_t& other);
  fld_file_data_t(fld_file_data_t&&) noexcept = default;
  fld_file_data_t& operator=(fld_file_data_t&&) noexcept = default;
  ~fld_file_data_t() { free(); }

  /// Adds other's vectors into the present vectors of this object (and s(1..n_scalars)),
  /// over this object's lengths; other must hold at least as many values in each.
  void add(const fld_file_data_t& other);
  /// ptr_list[0..) = the present vectors among u, v, w, p, t, then s(1..n_scalars); n is the
  /// caller's length of ptr_list and must be at least size().
  void get_list(vector_ptr_t* ptr_list, int32_t n);
  /// free(), then stores nelv and offset_el where given. nelv 0 lets the reader choose.
  void init(std::optional<int32_t> nelv = std::nullopt,
            std::optional<int32_t> offset_el = std::nullopt);
  /// Writes the held fields into the given targets. Same mesh (equal global element count and
  /// dimension): element by element, interpolated within each element when the orders
  /// differ. Scalar targets s_tgt take s(1), s(2), ... in order, or with s_index_list the
  /// source of each entry: 0 for t, k for s(k). With `interpolate` (needed when the meshes
  /// differ) the held coordinates are the source mesh and the targets' points are found and
  /// evaluated by global interpolation; collective over vork_comm, and every refusal is
  /// agreed so all ranks stop together.
  void import_fields(field_t* u = nullptr, field_t* v = nullptr, field_t* w = nullptr,
                     field_t* p = nullptr, field_t* t = nullptr, field_list_t* s_tgt = nullptr,
                     const std::vector<int32_t>* s_index_list = nullptr,
                     std::optional<bool> interpolate = std::nullopt,
                     std::optional<double> tolerance = std::nullopt,
                     std::optional<double> padding = std::nullopt,
                     json_file* interp_subdict = nullptr);
  /// Sets up `gi` on the held coordinates and finds the points of `dof` (on `msh`), each first
  /// moved toward its element centroid by the shrink tolerance: interp_subdict's "tolerance"
  /// (missing: the previous generation's value, written back), else `tolerance`. That value
  /// is kept for the whole process. Collective over vork_comm; the caller frees `gi`.
  void generate_interpolator(global_interpolation_t& gi, dofmap_t& dof, mesh_t& msh,
                             std::optional<double> tolerance = std::nullopt,
                             std::optional<double> padding = std::nullopt,
                             json_file* interp_subdict = nullptr);
  /// Creates the first n_fields vectors of u, v, w, p, t, s(1), s(2), ... with n zeros each;
  /// with 5 fields or fewer n_scalars and s stay as they are.
  void init_n_fields(int32_t n_fields, int32_t n);
  /// The number of present vectors among u, v, w, p, t plus n_scalars (coordinates are not
  /// counted).
  int32_t size() const;
  /// Multiplies every present field and scalar vector by c.
  void scale(double c);
  /// The present field vectors of other, and its number of scalars, each with n zeros.
  void init_same(const fld_file_data_t& other, int32_t n);
  /// Releases vectors, scalars and ids and zeroes the numbers; gdim and meta_fname stay.
  void free();

  vector_t x, y, z;           // coordinates
  vector_t u, v, w;           // velocity
  vector_t p;                 // pressure
  vector_t t;                 // temperature
  std::vector<int32_t> idx;   // global element id of each held element
  std::vector<vector_t> s;    // passive scalars s(1) .. s(n_scalars) at s[0 .. n_scalars-1]
  int32_t gdim = 0;
  int32_t n_scalars = 0;
  double time = 0.0;
  int32_t glb_nelv = 0;
  int32_t nelv = 0;           // 0 asks the reader to choose a linear block distribution
  int32_t offset_el = 0;      // first held element in the file, from 0
  int32_t lx = 0;
  int32_t ly = 0;
  int32_t lz = 0;
  int32_t t_counter = 0;
  int32_t meta_nsamples = 0;
  int32_t meta_start_counter = 0;
  std::string meta_fname;     // stem of the series from the series file

 private:
  // The present vectors among u, v, w, p, t, in order.
  std::vector<vector_t*> present_fields();
};

}  // namespace vork
