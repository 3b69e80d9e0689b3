#pragma once
// The tree of the tree-based algebraic multigrid on one rank: level 1 holds one node per
// element (its members are the element's points), every further level aggregates the nodes
// below it, the last holds one node. Level 0 is the rank's spectral-element points. The
// operator of level k is the Galerkin product of the level-0 operator with the composed
// prolongations, applied through level 0 at every call and never assembled.
//
// Level numbers are identifiers (1..nlvls, through lvl(k)); node gids, members and map
// entries are positions from 0. Every product that reaches level 0 is collective (the
// gather-scatter inside it), so every rank calls it together and with the same level.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vork {

class ax_t;
class bc_list_t;
class coef_t;
class gs_t;
class mesh_t;
class space_t;

/// An aggregate: `ndofs` members of the next finer level, ascending.
struct tamg_node_t {
  int32_t gid = -1;             // position on its level, which is its entry in level vectors
  int32_t ndofs = 0;
  std::vector<int32_t> dofs;    // members (level 1: local point indices); -1 until filled
  std::vector<double> interp_r; // restriction weight of each member (1.0)
  std::vector<double> interp_p; // prolongation weight of each member (1.0)

  /// Releases the arrays.
  void free();
};

/// One level record: its nodes, the maps to it, work vectors of the level below.
struct tamg_lvl_t {
  int32_t lvl = -1;
  int32_t nnodes = 0;
  std::vector<tamg_node_t> nodes;
  int32_t fine_lvl_dofs = 0;            // length of level lvl - 1 vectors
  std::vector<double> wrk_in, wrk_out;  // fine_lvl_dofs each
  void* wrk_in_d = nullptr;
  void* wrk_out_d = nullptr;
  std::vector<int32_t> map_finest2lvl;  // finest point -> gid of the level node over it
  void* map_finest2lvl_d = nullptr;
  std::vector<int32_t> map_f2c;         // entry of the level below -> gid of its node
  void* map_f2c_d = nullptr;

  /// Back to the default record.
  void free();
};

/// Sets the record's level, node count (nodes in their default state), map_f2c, work
/// vectors and fine_lvl_dofs = ndofs. Stops when the record already holds arrays.
void tamg_lvl_init(tamg_lvl_t& l, int32_t lvl, int32_t nnodes, int32_t ndofs);
/// Sets gid and ndofs, members -1, both weights 1.0. Stops when the node holds arrays.
void tamg_node_init(tamg_node_t& node, int32_t gid, int32_t ndofs);

class tamg_hierarchy_t {
 public:
  tamg_hierarchy_t() = default;
  tamg_hierarchy_t(const tamg_hierarchy_t&) = delete;
  tamg_hierarchy_t& operator=(const tamg_hierarchy_t&) = delete;
  ~tamg_hierarchy_t() { free(); }

  /// Stores the references, checks nlvls >= 2 ("Need to request at least two multigrid
  /// levels."), creates records 1..nlvls in their default state, each with a
  /// map_finest2lvl of the dofmap's size. Builds no node. Stops when levels are held.
  void init(ax_t& ax, space_t& Xh, coef_t& coef, mesh_t& msh, gs_t& gs_h, int32_t nlvls,
            bc_list_t& blst);
  /// Releases every record and clears the references. Safe when never initialised.
  void free();

  /// vec_out = A(lvl_out) vec_in (flat form), lvl_out in 0..nlvls. vec_in is not changed.
  void matvec(double* vec_out, const double* vec_in, int32_t lvl_out);
  /// The tree form of the same product, descending from lvl (>= lvl_out); at level 0 the
  /// input is averaged in place.
  void matvec_impl(double* vec_out, double* vec_in, int32_t lvl, int32_t lvl_out);
  /// vec_out (level lvl) = restriction of vec_in (level lvl - 1); at level 1 vec_in is
  /// multiplied by mult in place.
  void restriction_operator(double* vec_out, double* vec_in, int32_t lvl);
  /// vec_out (level lvl - 1) = prolongation of vec_in (level lvl); at level 1 the result is
  /// averaged and the conditions applied.
  void prolongation_operator(double* vec_out, const double* vec_in, int32_t lvl);

  /// Device twins. Without a device backend only the level-0 product completes (it runs
  /// on the host arrays); the others stop in the device layer.
  void device_matvec_flat_impl(double* vec_out, double* vec_in, void* vec_out_d,
                               void* vec_in_d, int32_t lvl_out);
  void device_restriction_operator(void* vec_out_d, void* vec_in_d, int32_t lvl);
  void device_prolongation_operator(void* vec_out_d, void* vec_in_d, int32_t lvl,
                                    double* vec_out);

  /// Level record k, k in 1..number of records.
  tamg_lvl_t& lvl(int32_t k) { return lvls_[static_cast<std::size_t>(k - 1)]; }
  const tamg_lvl_t& lvl(int32_t k) const { return lvls_[static_cast<std::size_t>(k - 1)]; }
  /// Number of records created by init (nlvls may be lowered below it later).
  int32_t n_records() const { return static_cast<int32_t>(lvls_.size()); }

  int32_t nlvls = 0;
  ax_t* ax = nullptr;
  mesh_t* msh = nullptr;
  space_t* Xh = nullptr;
  coef_t* coef = nullptr;
  gs_t* gs_h = nullptr;
  bc_list_t* blst = nullptr;

 private:
  // Average in place: gather-scatter add, then times mult.
  void average(double* x, int32_t n);
  void apply_bcs(double* x, int32_t n);
  // Created once by init and never resized: the solver and smoothers point into it.
  std::vector<tamg_lvl_t> lvls_;
};

/// Fills map_finest2lvl of every level 1..nlvls from the member lists (the tree must be
/// complete).
void fill_lvl_map(tamg_hierarchy_t& amg);

}  // namespace vork
