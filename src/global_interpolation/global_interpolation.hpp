#pragma once
// Values of fields of the distributed mesh at arbitrary points: set up once over the local
// elements, given points by a find (a collective search for each point's owner rank, element
// and reference coordinates), then any number of evaluations, each owner interpolating its
// points and sending the values back to the ranks that asked.
//
// Bases of the public members (the particle code reads and writes them): point numbers are
// from 0 (in points_at_pe too); packed triples of point p sit at 3p .. 3p+2 and 3-row arrays
// are stored column by column; element numbers (el_owner, el_owner_local) are from 0, -1 for
// none; ranks are from 0, -1 for none.
#include <mpi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "adt/stack.hpp"
#include "common/json_utils.hpp"
#include "global_interpolation/el_finder.hpp"
#include "global_interpolation/global_interpolation_comm.hpp"
#include "global_interpolation/legendre_rst_finder.hpp"
#include "global_interpolation/pe_finder.hpp"
#include "math/vector.hpp"
#include "sem/local_interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

class dofmap_t;
class mask_t;

/// Boxes per direction of the grid element finder: lx * trunc(nelv^(1/3)), within 2 .. 300.
int32_t global_interp_el_boxes(int32_t nelv, int32_t lx);
/// Boxes per direction of the grid rank finder: lx * trunc(glb_nelv^(1/3)), at least 32, at
/// most trunc(8 (30000 ranks)^(1/3)).
int32_t global_interp_pe_boxes(int32_t glb_nelv, int32_t lx, int32_t ranks);
/// Whether reference coordinates lie inside the element: |r|, |s|, |t| <= 1 + tol. The one test
/// of "found in its element" for every caller (global search, particles, overset interfaces).
bool rst_inside_element(const double* rst, double tol);
/// Whether the answer (rst_new, res_new) beats (rst_cur, res_cur): inside the cube padded to
/// 1 + padding beats outside, then the smaller residual norm; equal norms keep the current.
bool candidate_is_better(const double* rst_cur, const double* rst_new, const double* res_cur,
                         const double* res_new, double padding);

class global_interpolation_t {
 public:
  vector_t x, y, z;  // coordinates of the local elements' points
  int32_t gdim = 0;
  int32_t nelv = 0;
  int32_t glb_nelv = 0;
  MPI_Comm comm = MPI_COMM_NULL;
  int32_t pe_rank = 0;
  int32_t pe_size = 0;
  space_t Xh;  // the object's own copy of the space

  int32_t n_points = 0;            // own points
  std::vector<double> xyz;         // 3 x n_points
  std::vector<double> rst;         // 3 x n_points
  std::vector<int32_t> pe_owner;   // owner rank of each own point, -1 none
  std::vector<stack_i4_t> points_at_pe;  // per rank: own points it owns (ascending)
  std::vector<int32_t> el_owner;   // element of each own point on its owner, -1 none

  int32_t n_points_local = 0;           // points (of all ranks) evaluated here
  std::vector<int32_t> el_owner_local;  // their local elements
  std::vector<double> rst_local;        // 3 rows
  std::vector<double> xyz_local;        // 3 rows
  local_interpolator_t local_interp;
  bool all_points_local = false;
  // Own points (ascending) of the last search without an owner or whose coordinates, evaluated
  // at their answer, miss them by more than tolerance: their values are not to be trusted.
  std::vector<int32_t> points_missed;
  // Their coordinates (3 each), kept by find_and_redist, which replaces the own points.
  std::vector<double> points_missed_xyz;
  // No per-point lines from the search (and its rank finder) for points it does not find or
  // whose coordinates miss: their callers count and report them themselves.
  bool quiet = false;

  // The search's tolerance. A point is found only where the reference coordinates of its
  // answer pass rst_inside_element(rst, tolerance) (|r|, |s|, |t| <= 1 + tolerance) and the
  // coordinates evaluated there are within tolerance (scaled norm) of the point. A point that
  // fails the first test gets no owner (pe_owner and el_owner -1, its rst kept for the report);
  // one that fails the second keeps its owner; both are in points_missed. The padding only
  // widens the candidates and orders answers that are not found.
  double tolerance = 2.220446049250313e-13;
  double padding = 0.01;
  std::vector<int32_t> n_points_pe, points_offset_pe;
  std::vector<int32_t> n_points_pe_local, points_offset_pe_local;
  std::unique_ptr<pe_finder_t> pe_finder;
  std::unique_ptr<el_finder_t> el_finder;
  legendre_rst_finder_t rst_finder;
  glb_intrp_comm_t glb_intrp_comm;
  vector_t temp_local;
  int32_t n_dof = -1;
  vector_t masked_values;

  global_interpolation_t() = default;
  global_interpolation_t(const global_interpolation_t&) = delete;
  global_interpolation_t& operator=(const global_interpolation_t&) = delete;
  ~global_interpolation_t() { free(); }

  /// Collective over comm (default vork_comm). Xh must outlive the object. Stops, on every
  /// rank, unless the elements are three-dimensional with lx = ly = lz.
  void init_xyz(const double* x, const double* y, const double* z, int32_t gdim, int32_t nelv,
                space_t& Xh, std::optional<MPI_Comm> comm = std::nullopt,
                std::optional<double> tolerance = std::nullopt,
                std::optional<double> padding = std::nullopt);
  /// From a dofmap, all its elements or the whole elements a mask selects.
  void init_dof(dofmap_t& dof, std::optional<MPI_Comm> comm = std::nullopt,
                std::optional<double> tolerance = std::nullopt,
                std::optional<double> padding = std::nullopt, const mask_t* mask = nullptr);
  /// The same with "tolerance" and "padding" read from a JSON object.
  void init_json_xyz(const double* x, const double* y, const double* z, int32_t gdim,
                     int32_t nelv, space_t& Xh, json_file& json,
                     std::optional<MPI_Comm> comm = std::nullopt);
  void init_json_dof(dofmap_t& dof, json_file& json, std::optional<MPI_Comm> comm = std::nullopt,
                     const mask_t* mask = nullptr);

  /// Collective searches: points as packed triples, as three arrays, or packed and then
  /// replaced by the points this rank owns (from any rank), after which evaluation is local.
  void find_points_xyz(const double* xyz, int32_t n);
  void find_coords(const double* x, const double* y, const double* z, int32_t n);
  void find_coords1d(const double* x, const double* y, const double* z, int32_t n);
  void find_and_redist(std::vector<double>& xyz, int32_t& n);
  /// After a search: moves the own points to the coordinates x, y, z (n_points each) and keeps
  /// the owner rank and element found for each, whose reference coordinates are solved anew
  /// (also slightly outside the element). Searching with points moved into the elements that
  /// must answer, then moving them back, picks which of the elements that share a point gives
  /// its values. Checks the points again, without reports. Collective.
  void relocate_points(const double* x, const double* y, const double* z);

  /// interp_values[0 .. n_points-1] = the field (nelv elements in the layout given at init) at
  /// the own points; 0.0 at points without owner. Collective unless all_points_local.
  void evaluate(double* interp_values, const double* field, bool on_host = true);
  /// The same for a full field of the dofmap given to init_dof with `mask`.
  void evaluate_masked(double* interp_values, const double* field, const mask_t& mask,
                       bool on_host = true);
  /// Evaluates the coordinates at the own points, reports every miss above tolerance (unless
  /// `report` is false) and lists in points_missed those and the points without owner.
  void check_points(const double* x, const double* y, const double* z, bool report = true);
  /// A pattern moving one value per own point to its owner, into its xyz_local position.
  void init_redist_comm(glb_intrp_comm_t& redist_comm) const;

  /// Keeps comm, tolerance, padding, n_dof and masked_values. Safe on a fresh object.
  void free();
  void free_points();
  void free_points_local();

 private:
  void alloc_points();
  void find_common();
  void build_points_comm(glb_intrp_comm_t& pc, stack_i4_t& send_ranks,
                         stack_i4_t& recv_ranks) const;
  void count_and_offsets();
  // The pattern between own points and their owners: towards the owners (redistribution) or
  // back from them (value return).
  void owned_points_pattern(glb_intrp_comm_t& c, bool to_owner) const;
};

/// Stops when the point-search tolerance read at `key` of `json` is below what the Legendre
/// finder takes (the machine epsilon), in the finder's words followed by the key and value.
void global_interpolation_check_tolerance(const json_file& json, std::string_view key,
                                          double tolerance);

}  // namespace vork
