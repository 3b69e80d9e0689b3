#pragma once
// Averages over two homogeneous directions: a profile along the kept direction. Every local
// point is sorted into a level, a plane of points at one position along the kept direction
// across the whole domain, found layer by layer from the element layers stacked along it
// (no point search). Averages per level are mass-weighted and summed over all ranks.
//
// Positions from 0: dir_el 0 = r, 1 = s, 2 = t; element layers and point levels from 0 at
// the global minimum of the kept coordinate upward. A layer of lx points per direction gives
// lx levels, so the plane between two layers appears twice (top of the lower layer, bottom
// of the upper one). The mesh must be three-dimensional and layered along the kept direction:
// init judges the layers it finds (every element in one, every layer as many elements as the
// others, every point that elements share in one level of all of them) and refuses any other
// mesh on every rank alike, before a level is used.
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

namespace vork {

class coef_t;
class dofmap_t;
class field_list_t;
class matrix_t;
class mesh_t;
struct vector_ptr_t;

/// Whether every element of `msh` has a neighbour across both of its facets in the reference
/// directions picked by `dir_el` (`along` true: the facets across dir_el[e]; false: the four
/// facets of the other two directions), on every rank: columns that close on themselves, as a
/// periodic direction does. Collective over vork_comm.
bool map_columns_closed(const mesh_t& msh, const std::vector<int32_t>& dir_el, bool along);

/// The warning of an average over a direction that is not periodic, once in the log: `text`,
/// followed by " (in <where>)" while a fatal context names a component's set-up.
void map_warn_open(const std::string& text);

/// Where an averaging direction was given, as the maps' refusal of a mesh names it:
/// "Parameter <key_path> is "<value>"".
std::string map_direction_source(std::string_view key_path, std::string_view value);

class map_1d_t {
 public:
  map_1d_t() = default;
  map_1d_t(const map_1d_t&) = delete;
  map_1d_t& operator=(const map_1d_t&) = delete;
  virtual ~map_1d_t() { free(); }

  /// avg = n_gll_lvls x (m + 1): column 0 the mean kept coordinate of each level, column
  /// j + 1 the mean of vecs[j] (at least the dofmap's size each). Collective.
  void average_vector_ptr(matrix_t& avg, const vector_ptr_t* vecs, int32_t m) const;
  /// The same for the fields of a list; the fields are not modified. Collective.
  void average_field_list(matrix_t& avg, const field_list_t& fields) const;
  /// The averaged directions as text: "yz"/"zy" keep x, "xz"/"zx" keep y, "xy"/"yx" keep z
  /// (trailing blanks removed, case-sensitive); else "homogenous direction not supported".
  /// Warns when the two averaged directions do not both close on themselves.
  void init_char(coef_t& coef, std::string_view dir, double tol, std::string_view source = {});
  /// Releases, then finds the levels along dir (1 = x, 2 = y, 3 = z; else "Invalid dir for
  /// geopmetric comm") with the relative tolerance tol. A mesh that is not layered along dir
  /// stops on every rank with "<source>, but must name a direction the mesh is layered in:
  /// <what the mesh lacks>", where `source` says where the direction was given
  /// (map_direction_source); without one the message begins "map_1d: the direction <x, y or
  /// z> must be one the mesh is layered in" (`name` in place of map_1d). Collective over
  /// vork_comm.
  virtual void init(coef_t& coef, int32_t dir, double tol, std::string_view source = {});
  /// Releases the arrays and the references; tol stays. Safe when empty.
  void free();

  std::vector<int32_t> dir_el;  // per element: the reference direction along the kept one
  std::vector<int32_t> el_lvl;  // per element: its layer
  std::vector<int32_t> pt_lvl;  // per point: its level
  int32_t n_el_lvls = 0;
  int32_t n_gll_lvls = 0;
  const dofmap_t* dof = nullptr;
  coef_t* coef = nullptr;
  mesh_t* msh = nullptr;
  int32_t dir = 0;
  double tol = 1e-7;
  std::vector<double> volume;  // per level: the global sum of the mass weights
  const char* name = "map_1d";  // in a refusal without a source; "map_2d" for its layer map

  /// The kept coordinate of every point (x, y or z of the dofmap).
  const double* coordinate() const;
  /// Field index of point q along reference direction d (0..2) of element e, the other two
  /// indices 0; lx points per direction.
  static int64_t line_index(int32_t e, int32_t d, int32_t q, int32_t lx) {
    const int64_t stride = d == 0 ? 1 : d == 1 ? lx : static_cast<int64_t>(lx) * lx;
    return static_cast<int64_t>(e) * lx * lx * lx + q * stride;
  }
  /// Calls fn(index) for every point of element e whose index along reference direction d is
  /// q, the other two indices ascending with the lower direction fastest.
  template <class Fn>
  static void for_plane(int32_t e, int32_t d, int32_t q, int32_t lx, Fn&& fn) {
    const int64_t base = static_cast<int64_t>(e) * lx * lx * lx;
    const int64_t st[3] = {1, lx, static_cast<int64_t>(lx) * lx};
    const int32_t a = d == 0 ? 1 : 0, b = d == 2 ? 1 : 2;
    for (int32_t jb = 0; jb < lx; ++jb)
      for (int32_t ja = 0; ja < lx; ++ja) fn(base + q * st[d] + ja * st[a] + jb * st[b]);
  }

 private:
  void average(matrix_t& avg, const double* const* f, int32_t m) const;
};

}  // namespace vork
