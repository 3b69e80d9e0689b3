/*
 * Stores the aggregate tree and applies the operator and the transfers between its levels.
 * Aggregation fills the records through tamg_lvl_init and tamg_node_init; fill_lvl_map then
 * composes the maps that matvec needs above level 0. A coarse product spreads its vector to the
 * finest points, applies the spectral-element operator there and sums the result back by node.
 * matvec jumps straight through the composed map, while matvec_impl walks level by level. Both use
 * the work vectors inside the records, so two coarse products on one hierarchy must not overlap.
 */
#include "multigrid/tree_amg.hpp"

#include <algorithm>

#include "bc/bc_list.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "device/device_math.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/ax.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

void tamg_node_t::free() {
  dofs = {};
  interp_r = {};
  interp_p = {};
}

void tamg_lvl_t::free() {
  for (tamg_node_t& n : nodes) n.free();
  nodes = {};
  wrk_in = {};
  wrk_out = {};
  map_f2c = {};
  map_finest2lvl = {};
  nnodes = 0;
  lvl = -1;
  fine_lvl_dofs = 0;
}

void tamg_lvl_init(tamg_lvl_t& l, int32_t lvl, int32_t nnodes, int32_t ndofs) {
  // map_finest2lvl is not tested, because tamg_hierarchy_t::init has already sized it on a record
  // that is otherwise fresh.
  if (!l.nodes.empty() || !l.map_f2c.empty() || !l.wrk_in.empty()) {
    vork_error("tamg_lvl_init: level " + std::to_string(lvl) + " is already initialised");
  }
  l.lvl = lvl;
  l.nnodes = nnodes;
  l.nodes.assign(static_cast<size_t>(std::max(nnodes, 0)), tamg_node_t{});
  // Entries stay -1 until an aggregation routine assigns them. The clamp to 0 keeps a negative
  // count from turning into a huge size_t.
  l.map_f2c.assign(static_cast<size_t>(std::max(ndofs, 0)), -1);
  l.fine_lvl_dofs = ndofs;
  l.wrk_in.assign(static_cast<size_t>(std::max(ndofs, 0)), 0.0);
  l.wrk_out.assign(static_cast<size_t>(std::max(ndofs, 0)), 0.0);
}

void tamg_node_init(tamg_node_t& node, int32_t gid, int32_t ndofs) {
  if (!node.dofs.empty() || !node.interp_r.empty() || !node.interp_p.empty()) {
    vork_error("tamg_node_init: node " + std::to_string(gid + 1) + " is already initialised");
  }
  node.gid = gid;
  node.ndofs = ndofs;
  node.dofs.assign(static_cast<size_t>(ndofs), -1);
  // Unit weights make prolongation constant over an aggregate and restriction a plain sum. matvec
  // and the device transfers go through the maps and do not read these weights, so other values
  // here would make them disagree with the node loops.
  node.interp_r.assign(static_cast<size_t>(ndofs), 1.0);
  node.interp_p.assign(static_cast<size_t>(ndofs), 1.0);
}

void tamg_hierarchy_t::init(ax_t& ax_, space_t& Xh_, coef_t& coef_, mesh_t& msh_, gs_t& gs_,
                            int32_t nlvls_, bc_list_t& blst_) {
  if (!lvls_.empty()) vork_error("tamg_init: the hierarchy holds levels; free it first");
  ax = &ax_;
  Xh = &Xh_;
  coef = &coef_;
  msh = &msh_;
  gs_h = &gs_;
  blst = &blst_;
  if (nlvls_ < 2) vork_error("Need to request at least two multigrid levels.");
  nlvls = nlvls_;
  lvls_.resize(static_cast<size_t>(nlvls_));
  // One entry for each local point, counting every element's own copy of a shared point; -1 until
  // fill_lvl_map runs.
  const int32_t n0 = coef->dof->size();
  for (tamg_lvl_t& l : lvls_) l.map_finest2lvl.assign(static_cast<size_t>(n0), -1);
}

void tamg_hierarchy_t::free() {
  for (tamg_lvl_t& l : lvls_) l.free();
  lvls_ = {};
  nlvls = 0;
  ax = nullptr;
  msh = nullptr;
  Xh = nullptr;
  coef = nullptr;
  gs_h = nullptr;
  blst = nullptr;
}

void tamg_hierarchy_t::average(double* x, int32_t n) {
  // Every copy of a shared point now holds the sum over its copies, and mult scales it back:
  // copies of 3 and 5 both become 8, then 4 with mult 0.5.
  gs_h->op_vector(x, n, GS_OP_ADD);
  const double* mult = coef->mult.data();
  for (int32_t i = 0; i < n; ++i) x[i] = x[i] * mult[i];
}

void tamg_hierarchy_t::apply_bcs(double* x, int32_t n) { blst->apply_scalar_array(x, n); }

void tamg_hierarchy_t::matvec(double* vec_out, const double* vec_in, int32_t lvl_out) {
  const tamg_lvl_t& l1 = lvl(1);
  const int32_t n0 = l1.fine_lvl_dofs;
  if (lvl_out == 0) {
    ax->compute(vec_out, vec_in, *coef, *msh, *Xh);
    gs_h->op_vector(vec_out, n0, GS_OP_ADD);
    apply_bcs(vec_out, n0);
    return;
  }
  double* x = lvl(1).wrk_in.data();
  double* y = lvl(1).wrk_out.data();
  const int32_t* map = lvl(lvl_out).map_finest2lvl.data();
  // With map 0 0 1 1 and vec_in 3 5, x becomes 3 3 5 5. If points 1 and 2 are copies of one mesh
  // point, average turns this into 3 4 4 5, which is continuous across the two nodes.
  for (int32_t i = 0; i < n0; ++i) x[i] = vec_in[map[i]];
  average(x, n0);
  apply_bcs(x, n0);
  ax->compute(y, x, *coef, *msh, *Xh);
  gs_h->op_vector(y, n0, GS_OP_ADD);
  apply_bcs(y, n0);
  const double* mult = coef->mult.data();
  // The gather-scatter left the full sum on each copy of a shared point; without mult the
  // summation by node below would count it once per copy.
  for (int32_t i = 0; i < n0; ++i) y[i] = y[i] * mult[i];
  std::fill_n(vec_out, lvl(lvl_out).nnodes, 0.0);
  for (int32_t i = 0; i < n0; ++i) vec_out[map[i]] += y[i];
}

// Above lvl_out the recursion only steps down; from lvl_out on it prolongs into wrk_in, recurses,
// and restricts wrk_out on the way back. Each depth uses the pair of its own record because the
// outer pairs are still in use. With lv = 3 and lvl_out = 2 it passes over level 3, spreads
// through levels 2 and 1, and applies the operator at 0.
void tamg_hierarchy_t::matvec_impl(double* vec_out, double* vec_in, int32_t lv,
                                   int32_t lvl_out) {
  if (lv == 0) {
    const int32_t n = lvl(1).fine_lvl_dofs;
    average(vec_in, n);
    ax->compute(vec_out, vec_in, *coef, *msh, *Xh);
    gs_h->op_vector(vec_out, n, GS_OP_ADD);
    apply_bcs(vec_out, n);
    // For a coarser target the copies are weighted before the nodes sum them; a level-0 result
    // keeps the full sum on each copy.
    if (lvl_out != 0) {
      const double* mult = coef->mult.data();
      for (int32_t i = 0; i < n; ++i) vec_out[i] = vec_out[i] * mult[i];
    }
    return;
  }
  if (lvl_out < lv) {
    matvec_impl(vec_out, vec_in, lv - 1, lvl_out);
    return;
  }
  tamg_lvl_t& L = lvl(lv);
  double* x = L.wrk_in.data();
  double* y = L.wrk_out.data();
  std::fill_n(x, L.fine_lvl_dofs, 0.0);
  std::fill_n(vec_out, L.nnodes, 0.0);
  for (const tamg_node_t& node : L.nodes) {
    for (int32_t j = 0; j < node.ndofs; ++j) x[node.dofs[j]] += node.interp_p[j] * vec_in[node.gid];
  }
  matvec_impl(y, x, lv - 1, lvl_out);
  for (const tamg_node_t& node : L.nodes) {
    for (int32_t j = 0; j < node.ndofs; ++j) vec_out[node.gid] += node.interp_r[j] * y[node.dofs[j]];
  }
}

void tamg_hierarchy_t::restriction_operator(double* vec_out, double* vec_in, int32_t lv) {
  const tamg_lvl_t& L = lvl(lv);
  std::fill_n(vec_out, L.nnodes, 0.0);
  // Only level-0 vectors hold a shared point more than once. A residual of 6 stored on both sides
  // of a face enters as 3 from each with mult 0.5, so the coarse level sees 6 in total. From level
  // 2 on the entries are distinct nodes.
  if (lv == 1) {
    const double* mult = coef->mult.data();
    for (int32_t i = 0; i < L.fine_lvl_dofs; ++i) vec_in[i] = vec_in[i] * mult[i];
  }
  for (const tamg_node_t& node : L.nodes) {
    for (int32_t j = 0; j < node.ndofs; ++j) {
      vec_out[node.gid] += node.interp_r[j] * vec_in[node.dofs[j]];
    }
  }
}

void tamg_hierarchy_t::prolongation_operator(double* vec_out, const double* vec_in, int32_t lv) {
  const tamg_lvl_t& L = lvl(lv);
  std::fill_n(vec_out, L.fine_lvl_dofs, 0.0);
  for (const tamg_node_t& node : L.nodes) {
    for (int32_t j = 0; j < node.ndofs; ++j) {
      vec_out[node.dofs[j]] += node.interp_p[j] * vec_in[node.gid];
    }
  }
  // Neighbouring elements can give different values to copies of one point, hence the average. The
  // conditions come last because the constant spread also reaches constrained points.
  if (lv == 1) {
    average(vec_out, L.fine_lvl_dofs);
    apply_bcs(vec_out, L.fine_lvl_dofs);
  }
}

// The operator and gather-scatter take the host pointers, the vector kernels the device ones, so
// each pair must stand for the same vector.
void tamg_hierarchy_t::device_matvec_flat_impl(double* vec_out, double* vec_in, void* vec_out_d,
                                               void* vec_in_d, int32_t lvl_out) {
  const int32_t n0 = lvl(1).fine_lvl_dofs;
  if (lvl_out == 0) {
    ax->compute(vec_out, vec_in, *coef, *msh, *Xh);
    gs_h->op_vector(vec_out, n0, GS_OP_ADD, glb_cmd_event);
    device_stream_wait_event(glb_cmd_queue, glb_cmd_event, 0);
    blst->apply_scalar_device(vec_out_d);
    return;
  }
  tamg_lvl_t& l1 = lvl(1);
  device_masked_gather_copy_0(l1.wrk_in_d, vec_in_d, lvl(lvl_out).map_finest2lvl_d, n0,
                              lvl(lvl_out).nnodes);
  gs_h->op_vector(l1.wrk_in.data(), n0, GS_OP_ADD, glb_cmd_event);
  device_stream_wait_event(glb_cmd_queue, glb_cmd_event, 0);
  device_col2(l1.wrk_in_d, coef->mult_d, n0);
  blst->apply_scalar_device(l1.wrk_in_d);
  ax->compute(l1.wrk_out.data(), l1.wrk_in.data(), *coef, *msh, *Xh);
  gs_h->op_vector(l1.wrk_out.data(), n0, GS_OP_ADD, glb_cmd_event);
  device_stream_wait_event(glb_cmd_queue, glb_cmd_event, 0);
  blst->apply_scalar_device(l1.wrk_out_d);
  device_col2(l1.wrk_out_d, coef->mult_d, n0);
  device_rzero(vec_out_d, lvl(lvl_out).nnodes);
  device_masked_atomic_reduction_0(vec_out_d, l1.wrk_out_d, lvl(lvl_out).map_finest2lvl_d,
                                   lvl(lvl_out).nnodes, n0);
}

void tamg_hierarchy_t::device_restriction_operator(void* vec_out_d, void* vec_in_d, int32_t lv) {
  tamg_lvl_t& L = lvl(lv);
  if (lv == 1) device_col2(vec_in_d, coef->mult_d, L.fine_lvl_dofs);
  device_rzero(vec_out_d, L.nnodes);
  // Summing through map_f2c matches the host loop only while the restriction weights are 1.0.
  device_masked_atomic_reduction_0(vec_out_d, vec_in_d, L.map_f2c_d, L.nnodes, L.fine_lvl_dofs);
}

void tamg_hierarchy_t::device_prolongation_operator(void* vec_out_d, void* vec_in_d, int32_t lv,
                                                    double* vec_out) {
  tamg_lvl_t& L = lvl(lv);
  device_masked_gather_copy_0(vec_out_d, vec_in_d, L.map_f2c_d, L.fine_lvl_dofs, L.nnodes);
  if (lv == 1) {
    gs_h->op_vector(vec_out, L.fine_lvl_dofs, GS_OP_ADD, glb_cmd_event);
    device_stream_wait_event(glb_cmd_queue, glb_cmd_event, 0);
    device_col2(vec_out_d, coef->mult_d, L.fine_lvl_dofs);
    blst->apply_scalar_device(vec_out_d);
  }
}

// Works upwards, since level i reads the finished map of level i - 1. A point of element 5 gets 5
// on level 1; if map_f2c[5] of level 2 is 2, it gets 2 there, and level 3 looks up its own
// map_f2c[2]. Records above a lowered nlvls keep -1.
void fill_lvl_map(tamg_hierarchy_t& amg) {
  tamg_lvl_t& l1 = amg.lvl(1);
  for (const tamg_node_t& node : l1.nodes) {
    for (int32_t p : node.dofs) l1.map_finest2lvl[p] = node.gid;
  }
  const int32_t n = static_cast<int32_t>(l1.map_finest2lvl.size());
  for (int32_t i = 2; i <= amg.nlvls; ++i) {
    const tamg_lvl_t& below = amg.lvl(i - 1);
    tamg_lvl_t& l = amg.lvl(i);
    // map_f2c is the inverse of the member lists: one look-up finds the node.
    for (int32_t j = 0; j < n; ++j) l.map_finest2lvl[j] = l.map_f2c[below.map_finest2lvl[j]];
  }
}

}  // namespace vork
