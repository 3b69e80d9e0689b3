#include "global_interpolation/global_interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "comm/comm.hpp"
#include "common/env.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/mask.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "global_interpolation/aabb.hpp"
#include "global_interpolation/aabb_el_finder.hpp"
#include "global_interpolation/aabb_pe_finder.hpp"
#include "global_interpolation/cartesian_el_finder.hpp"
#include "global_interpolation/cartesian_pe_finder.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"

namespace vork {

namespace {
constexpr double third = 0.3333333333333333;

// The value of an environment variable equals "AABB", trailing blanks ignored.
bool selects_aabb(const char* name) {
  std::optional<std::string> v = env_get(name);
  if (!v.has_value()) return false;
  std::string s = *v;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s == "AABB";
}

void log_time(const std::string& text, double t) { vork_log.message(text + fmt_exp(t, 15, 7)); }

double timestamp(MPI_Comm comm) {
  MPI_Barrier(comm);
  return MPI_Wtime();
}

std::vector<stack_i4_t> rank_stacks(int32_t n) {
  std::vector<stack_i4_t> s(static_cast<std::size_t>(n));
  for (auto& v : s) v.init();
  return s;
}

std::string g17(double v) { return fmt_general17(v); }

// The choice among the answers for one point: an answer inside the element to within the
// search's tolerance beats every other one, so that a point inside one element and just
// outside its neighbour is never given to the neighbour; otherwise the padded rule decides.
bool answer_is_better(const double* rst_cur, const double* rst_new, const double* res_cur,
                      const double* res_new, double tol, double padding) {
  const bool cur_found = rst_inside_element(rst_cur, tol);
  const bool new_found = rst_inside_element(rst_new, tol);
  if (cur_found != new_found) return new_found;
  return candidate_is_better(rst_cur, rst_new, res_cur, res_new, padding);
}
}  // namespace

int32_t global_interp_el_boxes(int32_t nelv, int32_t lx) {
  const auto root = static_cast<int64_t>(std::pow(static_cast<double>(nelv), third));
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(root * lx, 2), 300));
}

int32_t global_interp_pe_boxes(int32_t glb_nelv, int32_t lx, int32_t ranks) {
  const auto root = static_cast<int64_t>(std::pow(static_cast<double>(glb_nelv), third));
  const auto cap = static_cast<int64_t>(8.0 * std::pow(30000.0 * ranks, third));
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(root * lx, 32), cap));
}

bool rst_inside_element(const double* rst, double tol) {
  const double lim = 1.0 + tol;
  return std::abs(rst[0]) <= lim && std::abs(rst[1]) <= lim && std::abs(rst[2]) <= lim;
}

bool candidate_is_better(const double* rst_cur, const double* rst_new, const double* res_cur,
                         const double* res_new, double padding) {
  const bool cur_outside = !rst_inside_element(rst_cur, padding);
  const bool new_inside = rst_inside_element(rst_new, padding);
  const double n_cur = scaled_norm3(res_cur[0], res_cur[1], res_cur[2]);
  const double n_new = scaled_norm3(res_new[0], res_new[1], res_new[2]);
  if (cur_outside) return new_inside || n_cur > n_new;
  return n_cur > n_new && new_inside;
}

void global_interpolation_t::init_xyz(const double* xa, const double* ya, const double* za,
                                      int32_t gd, int32_t ne, space_t& space,
                                      std::optional<MPI_Comm> c, std::optional<double> tol,
                                      std::optional<double> pad) {
  vork_log.section("Global Interpolation");
  vork_log.message("Initializing global interpolation");
  free();
  // The Newton finder reads lx^3 coefficients per element and the grid finders need cells in
  // all three directions; the space is the same on every rank, so all stop together.
  if (space.lz < 2 || space.lx != space.ly || space.lx != space.lz) {
    vork_error("Global interpolation needs three-dimensional elements with lx = ly = lz");
  }
  comm = c.value_or(vork_comm);
  padding = pad.value_or(0.01);
  tolerance = tol.value_or(2.220446049250313e-13);
  log_time("Tolerance: ", tolerance);
  log_time("Padding  : ", padding);
  const double t0 = MPI_Wtime();
  MPI_Barrier(comm);
  MPI_Comm_rank(comm, &pe_rank);
  MPI_Comm_size(comm, &pe_size);
  gdim = gd;
  nelv = ne;
  MPI_Allreduce(&nelv, &glb_nelv, 1, MPI_INT32_T, MPI_SUM, comm);

  const int32_t n = nelv * space.lxyz;
  x.init(n);
  y.init(n);
  z.init(n);
  if (n > 0) {
    std::copy(xa, xa + n, x.x());
    std::copy(ya, ya + n, y.x());
    std::copy(za, za + n, z.x());
  }
  for (vector_t* v : {&x, &y, &z}) v->copy_from(HOST_TO_DEVICE, false);
  Xh.init(space.qtype, space.lx, space.ly, space.lz);
  if (n_dof == -1) n_dof = n;

  if (selects_aabb("VORK_GLOBAL_INTERP_EL_FINDER")) {
    vork_log.message("Using AABB element finder");
    auto f = std::make_unique<aabb_el_finder_t>();
    f->init(x.x(), y.x(), z.x(), nelv, space, padding);
    el_finder = std::move(f);
  } else {
    vork_log.message("Using Cartesian element finder");
    auto f = std::make_unique<cartesian_el_finder_t>();
    f->init(x.x(), y.x(), z.x(), nelv, space, global_interp_el_boxes(nelv, space.lx), padding);
    el_finder = std::move(f);
  }
  if (selects_aabb("VORK_GLOBAL_INTERP_PE_FINDER")) {
    vork_log.message("Using AABB PE finder");
    auto f = std::make_unique<aabb_pe_finder_t>();
    f->init(x.x(), y.x(), z.x(), nelv, space, comm, padding);
    pe_finder = std::move(f);
  } else {
    vork_log.message("Using Cartesian PE finder");
    auto f = std::make_unique<cartesian_pe_finder_t>();
    f->init(x.x(), y.x(), z.x(), nelv, space, comm,
            global_interp_pe_boxes(glb_nelv, space.lx, pe_size), padding);
    pe_finder = std::move(f);
  }
  rst_finder.init(x.x(), y.x(), z.x(), nelv, space, tolerance);

  n_points_pe.assign(static_cast<std::size_t>(pe_size), 0);
  points_offset_pe.assign(static_cast<std::size_t>(pe_size), 0);
  n_points_pe_local.assign(static_cast<std::size_t>(pe_size), 0);
  points_offset_pe_local.assign(static_cast<std::size_t>(pe_size), 0);
  points_at_pe = rank_stacks(pe_size);
  const double t1 = timestamp(comm);
  log_time("Global interpolation initialized (s):", t1 - t0);
  vork_log.end_section();
}

void global_interpolation_t::init_dof(dofmap_t& dof, std::optional<MPI_Comm> c,
                                      std::optional<double> tol, std::optional<double> pad,
                                      const mask_t* mask) {
  n_dof = dof.size();
  space_t& space = *dof.Xh;
  if (mask == nullptr) {
    init_xyz(dof.x.data(), dof.y.data(), dof.z.data(), dof.msh->gdim, dof.msh->nelv, space, c,
             tol, pad);
    return;
  }
  const int32_t m = mask->size();
  masked_values.init(m);
  if (space.lxyz == 0 || m % space.lxyz != 0) {
    vork_error("Mask size must be a multiple of the number of elements in the mesh.");
  }
  std::vector<double> xm(static_cast<std::size_t>(m)), ym(xm.size()), zm(xm.size());
  const int32_t* idx = m > 0 ? mask->get() : nullptr;
  masked_gather_copy(xm.data(), dof.x.data(), idx, n_dof, m);
  masked_gather_copy(ym.data(), dof.y.data(), idx, n_dof, m);
  masked_gather_copy(zm.data(), dof.z.data(), idx, n_dof, m);
  init_xyz(xm.data(), ym.data(), zm.data(), dof.msh->gdim, m / space.lxyz, space, c, tol, pad);
}

void global_interpolation_t::init_json_xyz(const double* xa, const double* ya, const double* za,
                                           int32_t gd, int32_t ne, space_t& space,
                                           json_file& json, std::optional<MPI_Comm> c) {
  double tol = 0.0, pad = 0.0;
  json_get_or_lookup_or_default_double(json, "tolerance", tol, 2.220446049250313e-13);
  global_interpolation_check_tolerance(json, "tolerance", tol);
  json_get_or_lookup_or_default_double(json, "padding", pad, 0.01);
  init_xyz(xa, ya, za, gd, ne, space, c, tol, pad);
}

void global_interpolation_t::init_json_dof(dofmap_t& dof, json_file& json,
                                           std::optional<MPI_Comm> c, const mask_t* mask) {
  double tol = 0.0, pad = 0.0;
  json_get_or_lookup_or_default_double(json, "tolerance", tol, 2.220446049250313e-13);
  global_interpolation_check_tolerance(json, "tolerance", tol);
  json_get_or_lookup_or_default_double(json, "padding", pad, 0.01);
  init_dof(dof, c, tol, pad, mask);
}

void global_interpolation_t::free_points() {
  n_points = 0;
  all_points_local = false;
  xyz.clear();
  rst.clear();
  pe_owner.clear();
  el_owner.clear();
  glb_intrp_comm.free();
}

void global_interpolation_t::free_points_local() {
  n_points_local = 0;
  all_points_local = false;
  xyz_local.clear();
  rst_local.clear();
  el_owner_local.clear();
}

void global_interpolation_t::free() {
  x.free();
  y.free();
  z.free();
  Xh.free();
  nelv = 0;
  gdim = 0;
  free_points();
  free_points_local();
  points_missed.clear();
  points_missed_xyz.clear();
  local_interp.free();
  if (el_finder) el_finder->free();
  el_finder.reset();
  if (pe_finder) pe_finder->free();
  pe_finder.reset();
  rst_finder.free();
  temp_local.free();
  points_at_pe.clear();
  n_points_pe.clear();
  n_points_pe_local.clear();
  points_offset_pe_local.clear();
  points_offset_pe.clear();
}

void global_interpolation_t::alloc_points() {
  const auto n = static_cast<std::size_t>(n_points);
  pe_owner.assign(n, -1);
  el_owner.assign(n, -1);
  xyz.assign(3 * n, 0.0);
  rst.assign(3 * n, 0.0);
}

void global_interpolation_t::find_points_xyz(const double* p, int32_t n) {
  free_points();
  free_points_local();
  n_points = n;
  alloc_points();
  if (n > 0) std::copy(p, p + 3 * static_cast<std::size_t>(n), xyz.begin());
  find_common();
}

void global_interpolation_t::find_coords(const double* xa, const double* ya, const double* za,
                                         int32_t n) {
  free_points();
  free_points_local();
  n_points = n;
  alloc_points();
  for (int32_t k = 0; k < n; ++k) {
    xyz[3 * k] = xa[k];
    xyz[3 * k + 1] = ya[k];
    xyz[3 * k + 2] = za[k];
  }
  find_common();
}

void global_interpolation_t::find_coords1d(const double* xa, const double* ya, const double* za,
                                           int32_t n) {
  find_coords(xa, ya, za, n);
}

void global_interpolation_t::find_and_redist(std::vector<double>& p, int32_t& n) {
  find_points_xyz(p.data(), n);
  points_missed_xyz.clear();
  for (const int32_t i : points_missed) {
    const auto at = xyz.begin() + 3 * static_cast<std::ptrdiff_t>(i);
    points_missed_xyz.insert(points_missed_xyz.end(), at, at + 3);
  }
  free_points();
  n_points = n_points_local;
  n = n_points_local;
  alloc_points();
  const auto m = 3 * static_cast<std::size_t>(n);
  p.assign(xyz_local.begin(), xyz_local.begin() + static_cast<std::ptrdiff_t>(m));
  std::copy(rst_local.begin(), rst_local.begin() + static_cast<std::ptrdiff_t>(m), rst.begin());
  std::copy(xyz_local.begin(), xyz_local.begin() + static_cast<std::ptrdiff_t>(m), xyz.begin());
  std::fill(pe_owner.begin(), pe_owner.end(), pe_rank);
  std::copy(el_owner_local.begin(), el_owner_local.begin() + n, el_owner.begin());
  all_points_local = true;
}

void global_interpolation_t::relocate_points(const double* xa, const double* ya,
                                             const double* za) {
  // The new coordinates to the owners, in their xyz_local order.
  glb_intrp_comm_t to_owner;
  init_redist_comm(to_owner);
  const auto n_local = static_cast<std::size_t>(n_points_local);
  vector_t xl, yl, zl;
  xl.init(n_points_local);
  yl.init(n_points_local);
  zl.init(n_points_local);
  to_owner.sendrecv(xa, xl.x(), n_points, n_points_local);
  to_owner.sendrecv(ya, yl.x(), n_points, n_points_local);
  to_owner.sendrecv(za, zl.x(), n_points, n_points_local);
  to_owner.free();
  matrix_t rst_new;
  rst_new.init(3, n_points_local);
  vector_t resx, resy, resz;
  resx.init(n_points_local);
  resy.init(n_points_local);
  resz.init(n_points_local);
  rst_finder.find(rst_new, xl, yl, zl, el_owner_local.data(), n_points_local, resx, resy, resz);
  for (std::size_t j = 0; j < n_local; ++j) {
    xyz_local[3 * j] = xl.x()[j];
    xyz_local[3 * j + 1] = yl.x()[j];
    xyz_local[3 * j + 2] = zl.x()[j];
    for (std::size_t d = 0; d < 3; ++d) rst_local[3 * j + d] = rst_new.x()[3 * j + d];
  }
  // Their reference coordinates back to the asking ranks, one direction at a time.
  std::vector<double> back(static_cast<std::size_t>(n_points));
  for (int32_t d = 0; d < 3; ++d) {
    for (std::size_t j = 0; j < n_local; ++j) temp_local.x()[j] = rst_local[3 * j + d];
    std::fill(back.begin(), back.end(), 100.0);
    glb_intrp_comm.sendrecv(temp_local.x(), back.data(), n_points_local, n_points);
    for (int32_t p = 0; p < n_points; ++p) rst[3 * p + d] = back[p];
  }
  for (int32_t p = 0; p < n_points; ++p) {
    xyz[3 * p] = xa[p];
    xyz[3 * p + 1] = ya[p];
    xyz[3 * p + 2] = za[p];
  }
  local_interp.free();
  local_interp.init_1array(Xh, rst_local.data(), n_points_local);
  check_points(x.x(), y.x(), z.x(), false);
}

void global_interpolation_t::count_and_offsets() {
  n_points_local = 0;
  std::fill(n_points_pe_local.begin(), n_points_pe_local.end(), 0);
  MPI_Reduce_scatter_block(n_points_pe.data(), &n_points_local, 1, MPI_INT32_T, MPI_SUM, comm);
  MPI_Alltoall(n_points_pe.data(), 1, MPI_INT32_T, n_points_pe_local.data(), 1, MPI_INT32_T,
               comm);
  points_offset_pe_local[0] = 0;
  points_offset_pe[0] = 0;
  for (int32_t r = 1; r < pe_size; ++r) {
    points_offset_pe_local[r] = points_offset_pe_local[r - 1] + n_points_pe_local[r - 1];
    points_offset_pe[r] = points_offset_pe[r - 1] + n_points_pe[r - 1];
  }
}

void global_interpolation_t::build_points_comm(glb_intrp_comm_t& pc, stack_i4_t& send_ranks,
                                               stack_i4_t& recv_ranks) const {
  for (int32_t r = 0; r < pe_size; ++r) {
    if (n_points_pe[r] > 0) {
      send_ranks.push(r);
      const stack_i4_t& pts = points_at_pe[r];
      for (int32_t k = 0; k < pts.size(); ++k) {
        const int32_t p = pts.data()[k];
        for (int d = 0; d < 3; ++d) pc.send_dof[r].push(3 * p + d);
      }
    }
    if (n_points_pe_local[r] > 0) {
      recv_ranks.push(r);
      const int32_t o = points_offset_pe_local[r];
      for (int32_t j = 0; j < n_points_pe_local[r]; ++j) {
        for (int d = 0; d < 3; ++d) pc.recv_dof[r].push(3 * (o + j) + d);
      }
    }
  }
  pc.init(send_ranks, recv_ranks, comm);
}

void global_interpolation_t::find_common() {
  const int32_t P = pe_size;
  vork_log.section("Global Interpolation");
  glb_intrp_comm_t points_comm;
  points_comm.init_dofs(P);
  stack_i4_t send_ranks, recv_ranks;
  send_ranks.init();
  recv_ranks.init();
  const double t0 = timestamp(comm);
  vork_log.message("Global interpolation, finding points");

  // Stage 1: candidate ranks, and the points sent to them.
  std::fill(n_points_pe.begin(), n_points_pe.end(), 0);
  pe_finder->quiet = quiet;
  pe_finder->find_candidates_batch(xyz.data(), n_points, points_at_pe.data(), n_points_pe.data());
  log_time("Found PE candidates time since start of findpts (s):", timestamp(comm) - t0);
  count_and_offsets();
  build_points_comm(points_comm, send_ranks, recv_ranks);

  glb_intrp_comm_t results_comm;  // the reverse pattern, answers packed per asking rank
  results_comm.init_dofs(P);
  int32_t c = 0;
  for (int32_t r = 0; r < P; ++r) {
    const stack_i4_t& rd = points_comm.recv_dof[r];
    for (int32_t k = 0; k < rd.size(); ++k) results_comm.send_dof[r].push(rd.data()[k]);
    for (int32_t k = 0; k < points_comm.send_dof[r].size(); ++k) results_comm.recv_dof[r].push(c++);
  }
  results_comm.init(recv_ranks, send_ranks, comm);

  xyz_local.assign(3 * static_cast<std::size_t>(n_points_local), 0.0);
  points_comm.sendrecv(xyz.data(), xyz_local.data(), 3 * n_points, 3 * n_points_local);
  log_time("Sent to points to PE candidates, time since start of find_points (s):",
           timestamp(comm) - t0);

  // Stage 2: candidate elements, reference coordinates, the best element per point.
  stack_i4_t el_cands;
  el_cands.init();
  std::vector<int32_t> n_el_cands(static_cast<std::size_t>(n_points_local), 0);
  el_finder->find_candidates_batch(xyz_local.data(), n_points_local, el_cands, n_el_cands.data());
  const int32_t N = el_cands.size();
  if (static_cast<float>(N) > 1.0e8f) {
    std::printf("Warning, many point candidates on rank %d cands: %d Consider increasing number "
                "of ranks\n",
                pe_rank, N);
  }
  vector_t x_cands, y_cands, z_cands;
  x_cands.init(N);
  y_cands.init(N);
  z_cands.init(N);
  c = 0;
  for (int32_t d = 0; d < n_points_local; ++d) {
    for (int32_t k = 0; k < n_el_cands[d]; ++k, ++c) {
      x_cands.x()[c] = xyz_local[3 * d];
      y_cands.x()[c] = xyz_local[3 * d + 1];
      z_cands.x()[c] = xyz_local[3 * d + 2];
    }
  }
  log_time("Element candidates found, now time for finding rst, time since start of "
           "find_points (s):",
           timestamp(comm) - t0);
  matrix_t rst_cands;
  rst_cands.init(3, N);
  vector_t resx, resy, resz;
  resx.init(N);
  resy.init(N);
  resz.init(N);
  const double t1 = timestamp(comm);
  rst_finder.find(rst_cands, x_cands, y_cands, z_cands, el_cands.data(), N, resx, resy, resz);
  log_time("Found rst with Newton iteration, time (s):", timestamp(comm) - t1);
  vork_log.message("Checking validity of points and choosing best candidates.");
  MPI_Barrier(comm);

  rst_local.assign(3 * static_cast<std::size_t>(n_points_local), 10.0);
  el_owner_local.assign(static_cast<std::size_t>(n_points_local), -1);
  c = 0;
  for (int32_t d = 0; d < n_points_local; ++d) {
    double* res_best_d = &xyz_local[3 * d];  // from here the residual of the best answer
    for (int k = 0; k < 3; ++k) res_best_d[k] = 10.0;
    for (int32_t k = 0; k < n_el_cands[d]; ++k, ++c) {
      const double* rst_c = rst_cands.x() + 3 * static_cast<int64_t>(c);
      const double res_c[3] = {resx.x()[c], resy.x()[c], resz.x()[c]};
      if (answer_is_better(&rst_local[3 * d], rst_c, res_best_d, res_c, tolerance, padding)) {
        std::copy(rst_c, rst_c + 3, &rst_local[3 * d]);
        std::copy(res_c, res_c + 3, res_best_d);
        el_owner_local[d] = el_cands.data()[c];
      }
    }
  }

  // Stage 3: every candidate rank's answer back to the asking rank, the owner chosen there.
  int32_t n_sent = 0;
  for (int32_t r = 0; r < P; ++r) n_sent += n_points_pe[r];
  std::vector<double> res_best(3 * static_cast<std::size_t>(n_points), 100.0);
  std::vector<double> rst_results(3 * static_cast<std::size_t>(n_sent), 0.0);
  std::vector<double> res_results(rst_results.size(), 0.0);
  std::vector<int32_t> el_owner_results(static_cast<std::size_t>(n_sent), 0);
  std::fill(rst.begin(), rst.end(), 100.0);
  std::fill(pe_owner.begin(), pe_owner.end(), -1);
  std::fill(el_owner.begin(), el_owner.end(), -1);
  results_comm.sendrecv(xyz_local.data(), res_results.data(), 3 * n_points_local, 3 * n_sent);
  results_comm.sendrecv(rst_local.data(), rst_results.data(), 3 * n_points_local, 3 * n_sent);
  for (std::size_t i = 0; i < results_comm.send_pe.size(); ++i) {
    const int32_t L = results_comm.send_pe[i];
    MPI_Isend(el_owner_local.data() + points_offset_pe_local[L], n_points_pe_local[L],
              MPI_INT32_T, L, 0, comm, &results_comm.send_buf[i].request);
    results_comm.send_buf[i].flag = false;
  }
  for (std::size_t i = 0; i < results_comm.recv_pe.size(); ++i) {
    const int32_t K = results_comm.recv_pe[i];
    MPI_Irecv(el_owner_results.data() + points_offset_pe[K], n_points_pe[K], MPI_INT32_T, K, 0,
              comm, &results_comm.recv_buf[i].request);
    results_comm.recv_buf[i].flag = false;
  }
  results_comm.nbwait_no_op();

  c = 0;
  for (const int32_t K : results_comm.recv_pe) {
    const stack_i4_t& pts = points_at_pe[K];
    for (int32_t k = 0; k < pts.size(); ++k, ++c) {
      const int32_t p = pts.data()[k];
      if (answer_is_better(&rst[3 * p], &rst_results[3 * c], &res_best[3 * p],
                           &res_results[3 * c], tolerance, padding) ||
          pe_owner[p] == -1) {
        std::copy(&rst_results[3 * c], &rst_results[3 * c] + 3, &rst[3 * p]);
        std::copy(&res_results[3 * c], &res_results[3 * c] + 3, &res_best[3 * p]);
        pe_owner[p] = K;
        el_owner[p] = el_owner_results[c];
      }
    }
  }
  for (int32_t r = 0; r < P; ++r) {
    points_at_pe[r].clear();
    n_points_pe[r] = 0;
  }
  for (int32_t p = 0; p < n_points; ++p) {
    // Found only inside its element: an answer off the element (the padding admits answers
    // up to 1 + padding, Newton may end far outside) is an extrapolation, not a value.
    if (!rst_inside_element(&rst[3 * p], tolerance)) {
      pe_owner[p] = -1;
      el_owner[p] = -1;
    }
    if (el_owner[p] == -1 || pe_owner[p] == -1) {
      if (quiet) continue;
      std::printf("No owning rank found for  point  %d  with coords %s %s %s  Interpolation will "
                  "always yield 0.0. Try increase padding.\n",
                  p + 1, g17(xyz[3 * p]).c_str(), g17(xyz[3 * p + 1]).c_str(),
                  g17(xyz[3 * p + 2]).c_str());
      continue;
    }
    points_at_pe[pe_owner[p]].push(p);
    ++n_points_pe[pe_owner[p]];
  }
  std::fflush(stdout);
  count_and_offsets();

  send_ranks.init();
  recv_ranks.init();
  points_comm.free();
  points_comm.init_dofs(P);
  build_points_comm(points_comm, send_ranks, recv_ranks);
  points_comm.sendrecv(xyz.data(), xyz_local.data(), 3 * n_points, 3 * n_points_local);
  points_comm.sendrecv(rst.data(), rst_local.data(), 3 * n_points, 3 * n_points_local);
  c = 0;
  for (std::size_t i = 0; i < points_comm.send_pe.size(); ++i) {
    const int32_t M = points_comm.send_pe[i];
    const stack_i4_t& pts = points_at_pe[M];
    for (int32_t k = 0; k < pts.size(); ++k) el_owner_results[c++] = el_owner[pts.data()[k]];
    MPI_Isend(el_owner_results.data() + points_offset_pe[M], n_points_pe[M], MPI_INT32_T, M, 0,
              comm, &points_comm.send_buf[i].request);
    points_comm.send_buf[i].flag = false;
  }
  for (std::size_t i = 0; i < points_comm.recv_pe.size(); ++i) {
    const int32_t K = points_comm.recv_pe[i];
    MPI_Irecv(el_owner_local.data() + points_offset_pe_local[K], n_points_pe_local[K],
              MPI_INT32_T, K, 0, comm, &points_comm.recv_buf[i].request);
    points_comm.recv_buf[i].flag = false;
  }
  points_comm.nbwait_no_op();
  points_comm.free();

  // The value-return pattern: owned points back to their asking ranks.
  owned_points_pattern(glb_intrp_comm, false);
  temp_local.init(n_points_local);
  local_interp.init_1array(Xh, rst_local.data(), n_points_local);
  check_points(x.x(), y.x(), z.x(), !quiet);
  log_time("Global interpolation find points done, time (s):", timestamp(comm) - t0);
  vork_log.end_section();
  vork_log.newline();
}

void global_interpolation_t::evaluate(double* interp_values, const double* field, bool on_host) {
  if (all_points_local) {
    local_interp.evaluate(interp_values, el_owner_local.data(), field, nelv, on_host);
    return;
  }
  local_interp.evaluate(temp_local.x(), el_owner_local.data(), field, nelv, on_host);
  std::fill(interp_values, interp_values + n_points, 0.0);
  glb_intrp_comm.sendrecv(temp_local.x(), interp_values, n_points_local, n_points);
}

void global_interpolation_t::evaluate_masked(double* interp_values, const double* field,
                                             const mask_t& mask, bool on_host) {
  const int32_t m = mask.size();
  masked_gather_copy(masked_values.x(), field, m > 0 ? mask.get() : nullptr, n_dof, m);
  evaluate(interp_values, masked_values.x(), on_host);
}

void global_interpolation_t::check_points(const double* xa, const double* ya, const double* za,
                                          bool report) {
  std::vector<double> xi(static_cast<std::size_t>(n_points)), yi(xi.size()), zi(xi.size());
  evaluate(xi.data(), xa, true);
  evaluate(yi.data(), ya, true);
  evaluate(zi.data(), za, true);
  vork_log.message("Checking validity of points.");
  points_missed.clear();
  for (int32_t i = 0; i < n_points; ++i) {
    const double d[3] = {xi[i] - xyz[3 * i], yi[i] - xyz[3 * i + 1], zi[i] - xyz[3 * i + 2]};
    const double nd = scaled_norm3(d[0], d[1], d[2]);
    const bool unowned = el_owner[i] == -1 || pe_owner[i] == -1;
    if (unowned || nd > tolerance || std::isnan(nd)) points_missed.push_back(i);
    if (!report || !(nd > tolerance)) continue;
    std::string line = "Point  " + std::to_string(i + 1) + " at rank  " + std::to_string(pe_rank) +
                       " with coordinates:  ";
    for (int k = 0; k < 3; ++k) line += g17(xyz[3 * i + k]) + " ";
    line += "Differ from interpolated coords:  " + g17(xi[i]) + " " + g17(yi[i]) + " " +
            g17(zi[i]) + " Actual difference:  ";
    for (int k = 0; k < 3; ++k) line += g17(d[k]) + " ";
    line += g17(nd) + " Process, element:  " + std::to_string(pe_owner[i]) + " " +
            std::to_string(el_owner[i] + 1) + " Calculated rst:  ";
    for (int k = 0; k < 3; ++k) {
      if (k > 0) line += ' ';
      line += g17(rst[3 * i + k]);
    }
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

void global_interpolation_t::owned_points_pattern(glb_intrp_comm_t& c, bool to_owner) const {
  // Own point numbers on one side, positions in the owner's xyz_local order on the other.
  stack_i4_t own_ranks, owner_ranks;
  own_ranks.init();
  owner_ranks.init();
  c.init_dofs(pe_size);
  for (int32_t r = 0; r < pe_size; ++r) {
    if (n_points_pe[r] > 0) {
      own_ranks.push(r);
      stack_i4_t& dof = to_owner ? c.send_dof[r] : c.recv_dof[r];
      const stack_i4_t& pts = points_at_pe[r];
      for (int32_t k = 0; k < pts.size(); ++k) dof.push(pts.data()[k]);
    }
    if (n_points_pe_local[r] > 0) {
      owner_ranks.push(r);
      stack_i4_t& dof = to_owner ? c.recv_dof[r] : c.send_dof[r];
      for (int32_t j = 0; j < n_points_pe_local[r]; ++j) dof.push(points_offset_pe_local[r] + j);
    }
  }
  if (to_owner) {
    c.init(own_ranks, owner_ranks, comm);
  } else {
    c.init(owner_ranks, own_ranks, comm);
  }
}

void global_interpolation_t::init_redist_comm(glb_intrp_comm_t& redist_comm) const {
  owned_points_pattern(redist_comm, true);
}

void global_interpolation_check_tolerance(const json_file& json, std::string_view key,
                                          double tolerance) {
  if (tolerance >= 2.220446049250313e-16) return;
  vork_error("Tolerance for the Legendre finder is too small. " +
             json_bad_value_text(json, key, tolerance, "at least 2.220446049250313e-16"));
}

}  // namespace vork
