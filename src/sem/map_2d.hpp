#pragma once
// Averages along one homogeneous direction, sampled on a plane: the faces of the elements of
// the first element layer along the averaged direction. The average of a line is the sum
// over its element column of each element's integral along it, divided by the domain's
// extent; columns are summed by passing values from element to element through repeated
// gather-scatter exchanges, which is exact when every column closes on itself through
// periodic connectivity (init warns once when one does not).
//
// Terms: an element's aligned direction is its layer map's dir_el (0 = r, 1 = s, 2 = t); its
// bottom plane has index 0 along it, its top plane index lx - 1; a line is the lx points that
// differ only in that index. Three-dimensional meshes only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "field/field.hpp"
#include "sem/map_1d.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class field_list_t;
class fld_file_data_t;
class gs_t;
class mesh_t;

class map_2d_t {
 public:
  map_2d_t() = default;
  map_2d_t(const map_2d_t&) = delete;
  map_2d_t& operator=(const map_2d_t&) = delete;
  virtual ~map_2d_t() { free(); }

  /// Overwrites every field of the list with its line average and fld_data2d with those
  /// values on the plane (coordinates, element ids offset_el_2d + 1 .., one vector per field).
  /// Collective.
  void average_field_list(fld_file_data_t& fld_data2d, field_list_t& fields);
  /// Releases the plane's index arrays and the references; the layer map and the work fields
  /// keep their storage.
  void free();
  /// The same as average_field_list on the field vectors of a 3-D data set, in its order.
  void average(fld_file_data_t& fld_data2d, fld_file_data_t& fld_data3d);
  /// Releases, then builds the map along dir (1 = x, 2 = y, 3 = z) with the layer map's
  /// relative tolerance tol. A mesh not layered along dir stops on every rank as the layer
  /// map refuses it (map_1d_t::init), naming `source` or else map_2d. Collective over
  /// vork_comm.
  virtual void init(coef_t& coef, int32_t dir, double tol, std::string_view source = {});
  /// "x", "y" or "z" (trailing blanks removed, case-sensitive); else "Direction not
  /// supported, map_2d".
  void init_char(coef_t& coef, std::string_view dir, double tol, std::string_view source = {});

  int32_t nelv_2d = 0;       // local elements of the first layer
  int32_t glb_nelv_2d = 0;
  int32_t offset_el_2d = 0;  // first-layer elements on the lower ranks
  int32_t n_2d = 0;
  std::vector<int32_t> idx_2d;     // per plane point: the field index representing its line
  std::vector<int32_t> el_idx_2d;  // per plane element: its global id, from 1
  map_1d_t layer_map;
  mesh_t* msh = nullptr;
  const dofmap_t* dof = nullptr;
  coef_t* coef = nullptr;
  field_t u, old_u, avg_u, el_heights;
  int32_t dir = 0;
  double domain_height = 0.0;

 private:
  void average_arrays(fld_file_data_t& fld_data2d, double* const* f, int32_t m);
};

/// u_out = each element's integral of u * el_heights along every line, divided by
/// 2 * domain_height, at every point of the line; u is scaled in place.
void perform_local_summation(field_t& u_out, field_t& u, const field_t& el_heights,
                             double domain_height, const std::vector<int32_t>& dir_el,
                             const coef_t& coef, const mesh_t& msh, int32_t lx);
/// Column sums: n_layers - 1 exchange passes carry every element's value along its column
/// and add it to avg's bottom plane; then every line takes its bottom-plane sum, written to
/// u. old holds each element's own values.
void perform_global_summation(field_t& u, field_t& avg, field_t& old, int32_t n_layers,
                              const std::vector<int32_t>& dir_el, gs_t& gs_h,
                              const double* mult, const mesh_t& msh, int32_t lx);

}  // namespace vork
