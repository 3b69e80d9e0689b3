/*
 * Builds, refreshes and releases the geometric arrays of an element mesh, and checks and
 * compresses them. init_all sizes the arrays, runs four generators and then fills the coefficients
 * and the multiplicity. recompute_metrics reruns the same generators without sizing anything, so
 * it needs an earlier init_all. The lagged mass pointers alias B until enable_lagged_mass gives
 * them storage, and lag_owned_ tells free and update_lagged_mass which case holds. The Jacobian
 * check and the compression read arrays that init_all has filled.
 */
#include "sem/coef.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the capacity.
template <class T, class A>
void release(std::vector<T, A>& v) {
  std::vector<T, A>().swap(v);
}

}  // namespace

void coef_t::init_all(gs_t& gs) {
  free();
  // free leaves the counter alone, so it keeps growing over rebuilds and an old count never
  // matches a new geometry.
  ++generation;

  dof = gs.dofmap;
  msh = dof->msh;
  Xh = dof->Xh;
  gs_h = &gs;

  const int32_t lx = Xh->lx, ly = Xh->ly, lz = Xh->lz, nelv = msh->nelv;
  const size_t np = static_cast<size_t>(lx) * ly * lz * nelv;
  const size_t nf = static_cast<size_t>(lx) * ly * 6 * nelv;
  for (auto* a : {&G11, &G22, &G33, &G12, &G13, &G23}) a->assign(np, 0.0);
  for (auto* a : {&dxdr, &dxds, &dxdt, &dydr, &dyds, &dydt, &dzdr, &dzds, &dzdt}) a->assign(np, 0.0);
  for (auto* a : {&drdx, &dsdx, &dtdx, &drdy, &dsdy, &dtdy, &drdz, &dsdz, &dtdz}) a->assign(np, 0.0);
  jac.assign(np, 0.0);
  jacinv.assign(np, 0.0);
  for (auto* a : {&area, &nx, &ny, &nz}) a->assign(nf, 0.0);
  B.assign(np, 0.0);
  Binv.assign(np, 0.0);
  // Taken after B has its final size; a later reallocation of B would leave both pointers
  // dangling.
  Blag = B.data();
  Blaglag = B.data();
  h1.assign(np, 0.0);
  h2.assign(np, 0.0);
  mult.assign(np, 0.0);

  // The vector kernels take a 32-bit count, so the points of one rank must fit in int32_t even
  // though np is wider.
  const int32_t n = static_cast<int32_t>(np);

  // The derivatives, cofactors and Jacobian must come first, because the G factors and the facet
  // data are made from them.
  coef_generate_dxyzdrst(*this);
  coef_generate_geo(*this);
  coef_generate_area_and_normal(*this);
  coef_generate_mass(*this);

  rone(h1.data(), n);
  rone(h2.data(), n);
  ifh2 = false;

  // Each copy of a point starts at 1, the gather-scatter sums the copies, and the inverse is
  // taken. A point shared by four elements sums to 4 and ends with 0.25.
  rone(mult.data(), n);
  gs_h->op_r4(mult.data(), n, GS_OP_ADD);
  invcol1(mult.data(), n);

  // Two periodic facets with lx = 8 plan 2 * 64 = 128 points, so slot 0 holds 129 and the list has
  // 129 slots. The rotations start as the identity (cosine 1, sine 0) until generate_cyclic, which
  // is not called here, fills them.
  const int32_t ncyc = msh->periodic.size * lx * lx;
  cyc_msk.assign(static_cast<size_t>(ncyc) + 1, 0);
  cyc_msk[0] = ncyc + 1;
  if (ncyc >= 1) {
    R11.assign(ncyc, 1.0);
    R12.assign(ncyc, 0.0);
  }
}

void coef_check_jacobian(const coef_t& coef, std::string_view mesh_file) {
  const int32_t np = coef.Xh->lx * coef.Xh->ly * coef.Xh->lz;
  const int32_t nelv = coef.msh->nelv;
  // The smallest offending element id of this rank, its smallest Jacobian (NaN where one
  // is not a number), and the number of offending elements.
  int32_t first = std::numeric_limits<int32_t>::max();
  double first_jac = 0.0;
  int32_t count = 0;
  for (int32_t e = 0; e < nelv; ++e) {
    const double* j = coef.jac.data() + static_cast<size_t>(e) * np;
    double low = j[0];
    for (int32_t p = 0; p < np; ++p) {
      // std::min(low, NaN) would return low and hide the bad point, so NaN is caught explicitly
      // and ends the scan.
      if (std::isnan(j[p])) {
        low = j[p];
        break;
      }
      low = std::min(low, j[p]);
    }
    // NaN fails this comparison too, so such an element is counted with the zero and negative
    // ones.
    if (low > 0.0) continue;
    ++count;
    const int32_t id = coef.msh->elements[static_cast<size_t>(e)].e->id();
    if (id < first) {
      first = id;
      first_jac = low;
    }
  }
  // The largest int32_t means "none on this rank". If it survives the minimum, no rank found an
  // offender and all ranks return together; a rank without elements still takes part.
  int32_t agreed = first;
  MPI_Allreduce(MPI_IN_PLACE, &agreed, 1, MPI_INT32_T, MPI_MIN, vork_comm);
  if (agreed == std::numeric_limits<int32_t>::max()) return;
  int32_t total = 0;
  MPI_Allreduce(&count, &total, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  // The Jacobian of the named element, from the rank that holds it: {value, -(is NaN)}.
  const bool holder = first == agreed;
  // Ranks other than the holder contribute {infinity, 0}, so the minimum picks the holder's pair:
  // -0.5 arrives as {-0.5, 0}. NaN has no dependable order under MPI_MIN and travels as the flag
  // instead, {infinity, -1}.
  double shown[2] = {
      holder && !std::isnan(first_jac) ? first_jac : std::numeric_limits<double>::infinity(),
      holder && std::isnan(first_jac) ? -1.0 : 0.0};
  MPI_Allreduce(MPI_IN_PLACE, shown, 2, MPI_DOUBLE, MPI_MIN, vork_comm);
  const std::string value = shown[1] < 0.0 ? "not a number" : strf("%.7E", shown[0]);
  // A total of 1 adds nothing, 2 gives "; 1 more element is so too", and 4 gives "; 3 more
  // elements are so too".
  const std::string others = total < 2 ? std::string()
                                       : "; " + std::to_string(total - 1) + " more element" +
                                             (total > 2 ? "s are" : " is") + " so too";
  const std::string order =
      coef.msh->gdim == 3
          ? "vertices 1-4 one face in cyclic order, anticlockwise seen from vertex 5, and vertex "
            "4 + k joined to vertex k"
          : "vertices 1-4 in cyclic order, anticlockwise in the x-y plane";
  const std::string where =
      mesh_file.empty() ? std::string("the mesh") : "the mesh file " + std::string(mesh_file);
  vork_error("Element " + std::to_string(agreed) + " of " + where +
             " is inverted or flat: its Jacobian is " + value +
             " at a point, where it must be positive" + others +
             ". Give the vertices of every element in the order of docs/meshes.md (" + order +
             "), with curved sides that do not fold it");
}

void coef_t::init_empty(space_t& space, mesh_t& mesh) {
  // The generation counter stays as it is, since no geometry is computed here.
  free();
  msh = &mesh;
  Xh = &space;
  const size_t np = static_cast<size_t>(space.lx) * space.ly * space.lz * mesh.nelv;
  for (auto* a : {&drdx, &dsdx, &dtdx, &drdy, &dsdy, &dtdy, &drdz, &dsdz, &dtdz}) a->resize(np);
}

void coef_t::free() {
  for (auto* a : {&G11, &G22, &G33, &G12, &G13, &G23, &G11c, &G22c, &G33c, &G12c, &G13c, &G23c})
    release(*a);
  release(c_inds);
  release(mult);

  // The lagged masses: storage of their own only after enable_lagged_mass; while they alias
  // B nothing is released here, so B is released once.
  if (lag_owned_) {
    // Unmapping takes the host address, so it comes before the store is released. An address equal
    // to B_d is the alias case and is skipped.
    if (Blag_d != nullptr && Blag_d != B_d) device_unmap(blag_store_.data(), Blag_d);
    release(blag_store_);
    if (Blaglag_d != nullptr && Blaglag_d != B_d) device_unmap(blaglag_store_.data(), Blaglag_d);
    release(blaglag_store_);
    lag_owned_ = false;
  }
  // Cleared before B is released, because in the alias case they point into it.
  Blag = nullptr;
  Blaglag = nullptr;
  if (Blag_d != nullptr && Blag_d != B_d) device_free(Blag_d);
  Blag_d = nullptr;
  if (Blaglag_d != nullptr && Blaglag_d != B_d) device_free(Blaglag_d);
  Blaglag_d = nullptr;

  release(B);
  release(Binv);
  for (auto* a : {&dxdr, &dydr, &dzdr, &dxds, &dyds, &dzds, &dxdt, &dydt, &dzdt})
    release(*a);
  for (auto* a : {&drdx, &drdy, &drdz, &dsdx, &dsdy, &dsdz, &dtdx, &dtdy, &dtdz})
    release(*a);
  for (auto* a : {&h1, &h2, &jac, &jacinv, &area, &nx, &ny, &nz, &R11, &R12}) release(*a);
  release(cyc_msk);

  msh = nullptr;
  Xh = nullptr;
  dof = nullptr;
  gs_h = nullptr;
}

namespace {

// Position of (i, j, k) of element e on `facet` in a facet array, or -1 for an unknown facet.
int64_t facet_pos(const space_t& Xh, int32_t i, int32_t j, int32_t k, int32_t e,
                  int32_t facet) {
  int32_t p, q;
  switch (facet) {
    case 0:
    case 1:
      p = j, q = k;
      break;
    case 2:
    case 3:
      p = i, q = k;
      break;
    case 4:
    case 5:
      p = i, q = j;
      break;
    default:
      return -1;
  }
  // With lx = ly = 8, free indices (2, 3) on facet 1 of element 2 give 2 + 8 * (3 + 8 * (1 + 12))
  // = 858.
  return p + static_cast<int64_t>(Xh.lx) * (q + static_cast<int64_t>(Xh.ly) * (facet + 6 * e));
}

}  // namespace

double coef_t::get_area(int32_t i, int32_t j, int32_t k, int32_t e, int32_t facet) const {
  const int64_t pos = facet_pos(*Xh, i, j, k, e, facet);
  return pos < 0 ? 0.0 : area[pos];
}

std::array<double, 3> coef_t::get_normal(int32_t i, int32_t j, int32_t k, int32_t e,
                                         int32_t facet) const {
  const int64_t pos = facet_pos(*Xh, i, j, k, e, facet);
  if (pos < 0) return {0.0, 0.0, 0.0};
  return {nx[pos], ny[pos], nz[pos]};
}

// Both levels start as the current mass. The early return matters on a second call, which would
// otherwise overwrite the history with B.
void coef_t::enable_lagged_mass() {
  if (lag_owned_) return;
  blag_store_ = B;
  blaglag_store_ = B;
  Blag = blag_store_.data();
  Blaglag = blaglag_store_.data();
  lag_owned_ = true;
}

void coef_t::update_lagged_mass() {
  if (!lag_owned_) return;
  const int32_t n = static_cast<int32_t>(B.size());
  // The older level moves first; in the other order both would end up as B. From B = 3, Blag = 2,
  // Blaglag = 1 the result is Blag = 3, Blaglag = 2. Call this before recompute_metrics replaces
  // B, or the outgoing mass is lost.
  copy(Blaglag, Blag, n);
  copy(Blag, B.data(), n);
}

void coef_t::recompute_metrics() {
  ++generation;
  coef_generate_dxyzdrst(*this);
  coef_generate_geo(*this);
  coef_generate_area_and_normal(*this);
  coef_generate_mass(*this);
  // The rotations are derived from the facet normals, so they follow the normal generator. The
  // multiplicity and h1, h2 are not touched by this method.
  if (cyclic) generate_cyclic();
}

void coef_compress_mapping(coef_t& coef) {
  const int32_t nelv = coef.msh->nelv;
  const int32_t np = coef.Xh->lx * coef.Xh->ly * coef.Xh->lz;
  const double tol = 1e-7;

  // A second call replaces what the first one built.
  for (auto* a : {&coef.G11c, &coef.G22c, &coef.G33c, &coef.G12c, &coef.G13c, &coef.G23c})
    release(*a);
  coef.c_inds.assign(nelv, 0);
  std::vector<int32_t> c_inds_rev(nelv, 0);  // representative (from 0) -> its element
  int32_t m = 0;
  if (nelv > 0) {
    coef.c_inds[0] = 1;
    c_inds_rev[0] = 0;
    m = 1;
  }

  const double* g[6] = {coef.G11.data(), coef.G22.data(), coef.G33.data(),
                        coef.G12.data(), coef.G13.data(), coef.G23.data()};
  // Greedy grouping: an element joins the first representative close enough and is never compared
  // with other members of the group. If element 2 matches element 0 but element 1 does not, c_inds
  // is {1, 2, 1} and c_inds_rev starts {0, 1}.
  for (int32_t e = 1; e < nelv; ++e) {
    bool found = false;
    for (int32_t k = 0; k < m; ++k) {
      const int64_t a0 = static_cast<int64_t>(np) * e;
      const int64_t b0 = static_cast<int64_t>(np) * c_inds_rev[k];
      double d = 0.0;
      for (int32_t p = 0; p < np; ++p) {
        const int64_t a = a0 + p, b = b0 + p;
        // The off-diagonal factors count twice, as each appears twice in the symmetric tensor. The
        // sum is absolute over all points, so the tolerance does not scale with element size or
        // point count.
        d = d + (std::fabs(g[0][a] - g[0][b]) + std::fabs(g[1][a] - g[1][b]) +
                 std::fabs(g[2][a] - g[2][b]) + 2.0 * std::fabs(g[3][a] - g[3][b]) +
                 2.0 * std::fabs(g[4][a] - g[4][b]) + 2.0 * std::fabs(g[5][a] - g[5][b]));
      }
      // A NaN distance fails this test, so an element with NaN factors becomes its own
      // representative.
      if (d <= tol) {
        coef.c_inds[e] = k + 1;
        found = true;
        break;
      }
    }
    if (!found) {
      c_inds_rev[m] = e;
      ++m;
      coef.c_inds[e] = m;
    }
  }

  // List-directed records: each starts with a blank, integers in 12 columns.
  std::printf("\n");
  std::printf(" ------Mapping Compression-----\n");
  std::printf(" Compressed from %12d to %12d\n", nelv, m);
  std::fflush(stdout);

  aligned_vector<double>* c[6] = {&coef.G11c, &coef.G22c, &coef.G33c,
                               &coef.G12c, &coef.G13c, &coef.G23c};
  for (int l = 0; l < 6; ++l) {
    c[l]->assign(static_cast<size_t>(np) * m, 0.0);
    // Slab k is copied from its representative, not averaged over the group.
    for (int32_t k = 0; k < m; ++k)
      copy(c[l]->data() + static_cast<int64_t>(np) * k,
           g[l] + static_cast<int64_t>(np) * c_inds_rev[k], np);
  }
}

}  // namespace vork
