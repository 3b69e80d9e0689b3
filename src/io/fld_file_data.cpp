/*
 * Copies, combines and allocates the vectors of one in-memory field set and moves their values
 * into the fields of a running case. The methods share the order u, v, w, p, t, then the scalars,
 * and take a vector of size 0 as absent. import_fields checks targets and sources before it
 * writes, then copies or maps element by element on the same mesh. With interpolation requested,
 * it has generate_interpolator locate the target points and evaluates each field there. The shrink
 * tolerance chosen for that search outlives the object and serves as a later default.
 */
#include "io/fld_file_data.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "io/mpi_io_check.hpp"
#include "math/math.hpp"
#include "math/tensor.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"

namespace vork {

fld_file_data_t::fld_file_data_t(const fld_file_data_t& other) { *this = other; }

fld_file_data_t& fld_file_data_t::operator=(const fld_file_data_t& other) {
  // Without this test a self-assignment would clear s and then copy from the emptied list.
  if (this == &other) return *this;
  for (auto [to, from] : {std::pair{&x, &other.x}, {&y, &other.y}, {&z, &other.z},
                          {&u, &other.u}, {&v, &other.v}, {&w, &other.w}, {&p, &other.p},
                          {&t, &other.t}})
    *to = *from;
  idx = other.idx;
  s.clear();
  // Sized by the vectors other really holds, not by its n_scalars, which is copied separately
  // below.
  s.resize(other.s.size());
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = other.s[i];
  gdim = other.gdim;
  n_scalars = other.n_scalars;
  time = other.time;
  glb_nelv = other.glb_nelv;
  nelv = other.nelv;
  offset_el = other.offset_el;
  lx = other.lx;
  ly = other.ly;
  lz = other.lz;
  t_counter = other.t_counter;
  meta_nsamples = other.meta_nsamples;
  meta_start_counter = other.meta_start_counter;
  meta_fname = other.meta_fname;
  return *this;
}

std::vector<vector_t*> fld_file_data_t::present_fields() {
  std::vector<vector_t*> out;
  for (vector_t* f : {&u, &v, &w, &p, &t})
    if (f->size() > 0) out.push_back(f);
  return out;
}

void fld_file_data_t::free() {
  for (vector_t* f : {&x, &y, &z, &u, &v, &w, &p, &t}) f->free();
  // Swapping with a temporary hands the list's storage back; clear() would keep its capacity.
  std::vector<vector_t>().swap(s);
  n_scalars = 0;
  time = 0.0;
  glb_nelv = nelv = offset_el = lx = ly = lz = t_counter = meta_nsamples = meta_start_counter = 0;
  std::vector<int32_t>().swap(idx);
}

void fld_file_data_t::init(std::optional<int32_t> nelv_in, std::optional<int32_t> offset_in) {
  // Runs first because free() zeroes nelv and offset_el; an argument that is not given therefore
  // leaves 0.
  free();
  if (nelv_in.has_value()) nelv = *nelv_in;
  if (offset_in.has_value()) offset_el = *offset_in;
}

int32_t fld_file_data_t::size() const {
  // Scalars count by n_scalars even where their vectors are empty: u, v, w, p present, t empty and
  // two scalars give 2 + 4 = 6.
  int32_t n = n_scalars;
  for (const vector_t* f : {&u, &v, &w, &p, &t})
    if (f->size() > 0) ++n;
  return n;
}

void fld_file_data_t::get_list(vector_ptr_t* ptr_list, int32_t n) {
  if (n < size())
    vork_error(strf("The list of %d entries cannot hold the %d vectors of the fld data", n,
                    size()));
  int32_t i = 0;
  for (vector_t* f : present_fields()) ptr_list[i++].init(*f);
  // With u, v, w, p present and two scalars, the fields take entries 0 to 3 and s[0], s[1] entries
  // 4 and 5; s must hold n_scalars vectors.
  for (int32_t k = 0; k < n_scalars; ++k) ptr_list[i++].init(s[k]);
}

void fld_file_data_t::init_n_fields(int32_t n_fields, int32_t n) {
  vector_t* fields[] = {&u, &v, &w, &p, &t};
  // n_fields 3 creates u, v, w and leaves p and t as they were; 7 creates all five and, below, 7 -
  // 5 = 2 scalars.
  for (int32_t k = 0; k < std::min(n_fields, 5); ++k) fields[k]->init(n);
  if (n_fields >= 6) {
    n_scalars = n_fields - 5;
    s.clear();
    s.resize(static_cast<std::size_t>(n_scalars));
    for (vector_t& sk : s) sk.init(n);
  }
}

void fld_file_data_t::init_same(const fld_file_data_t& other, int32_t n) {
  const vector_t* theirs[] = {&other.u, &other.v, &other.w, &other.p, &other.t};
  vector_t* mine[] = {&u, &v, &w, &p, &t};
  // A vector that is empty in other is skipped, so one already held here stays; the scalar list,
  // in contrast, is rebuilt.
  for (int k = 0; k < 5; ++k)
    if (theirs[k]->size() > 0) mine[k]->init(n);
  n_scalars = other.n_scalars;
  s.clear();
  s.resize(static_cast<std::size_t>(n_scalars));
  for (vector_t& sk : s) sk.init(n);
}

namespace {

// Calls f(vector of a, vector of the same name in b or null) for the present vectors of a:
// u, v, w, p, t, then the present scalars.
template <class F>
void walk_pairs(fld_file_data_t& a, const fld_file_data_t* b, F f) {
  vector_t* mine[] = {&a.u, &a.v, &a.w, &a.p, &a.t};
  for (int k = 0; k < 5; ++k) {
    if (mine[k]->size() == 0) continue;
    const vector_t* theirs = nullptr;
    if (b != nullptr) theirs = std::array<const vector_t*, 5>{&b->u, &b->v, &b->w, &b->p, &b->t}[k];
    f(*mine[k], theirs);
  }
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge unsigned
  // bound; the loop is also held to the length of s.
  const auto ns = static_cast<std::size_t>(std::max(a.n_scalars, 0));
  for (std::size_t i = 0; i < ns && i < a.s.size(); ++i)
    if (a.s[i].size() > 0) f(a.s[i], b != nullptr && i < b->s.size() ? &b->s[i] : nullptr);
}

}  // namespace

void fld_file_data_t::add(const fld_file_data_t& other) {
  // Check first, so that a short vector in other leaves this object untouched.
  walk_pairs(*this, &other, [](vector_t& mine, const vector_t* theirs) {
    // theirs is null for a scalar other lacks: with three scalars here and two in other, the third
    // stops the call. A longer vector in other passes and its tail is ignored.
    if (theirs == nullptr || theirs->size() < mine.size())
      vork_error("fld_file_data_t add: the other data holds fewer values");
  });
  walk_pairs(*this, &other, [](vector_t& mine, const vector_t* theirs) {
    add2(mine.x(), theirs->x(), mine.size());
  });
}

void fld_file_data_t::scale(double c) {
  walk_pairs(*this, nullptr,
             [c](vector_t& mine, const vector_t*) { cmult(mine.x(), c, mine.size()); });
}

// ---- Interpolator generation ----------------------------------------------------------

namespace {

// The fraction by which target points move toward their element's centroid before the
// search: one value for the process, the last one a generation used.
double shrink_tolerance = 2.220446049250313e-13;

}  // namespace

// Agrees on the coordinates, settles the tolerance, builds shifted copies of the target points,
// then sets up gi on the source mesh before searching it. dof must live on msh: the copies are
// sized from msh.nelv, but dof.size() points are handed to the search.
void fld_file_data_t::generate_interpolator(global_interpolation_t& gi, dofmap_t& dof,
                                            mesh_t& msh, std::optional<double> tolerance,
                                            std::optional<double> padding,
                                            json_file* interp_subdict) {
  // A rank holding elements must hold their coordinates; agreed, so no rank waits alone.
  const int64_t n_src = static_cast<int64_t>(nelv) * lx * ly * lz;
  bool have = true;
  for (const vector_t* c : {&x, &y, &z})
    if (c->size() == 0 || (n_src > 0 && c->size() < n_src)) have = false;
  // A rank without elements has empty coordinate vectors, which the loop above turns down;
  // accepting them here keeps one idle rank from stopping the whole run.
  if (nelv == 0 && x.size() == 0 && y.size() == 0 && z.size() == 0) have = true;
  mpi_io_agree(have, "Unable to retrieve mesh information from fld data.");

  space_t src_space;
  src_space.init(GLL, lx, ly, lz);

  if (interp_subdict != nullptr) {
    double tol = 0.0;
    // The subdict wins over the tolerance argument, and a missing entry falls back to the last
    // value used, or to the initial one on the first call.
    json_get_or_default_double(*interp_subdict, "tolerance", tol, shrink_tolerance);
    shrink_tolerance = tol;
  } else if (tolerance.has_value()) {
    shrink_tolerance = *tolerance;
  } else {
    vork_error(
        "No tolerance provided for interpolation! Please provide a tolerance or a subdict with "
        "a tolerance entry.");
  }
  const double shrink = shrink_tolerance;

  // Target points, each moved toward its element centroid by the shrink fraction.
  const space_t& Xt = *dof.Xh;
  const int32_t lxyz = Xt.lxyz;
  const int64_t n_tgt = static_cast<int64_t>(lxyz) * msh.nelv;
  std::vector<double> xc(n_tgt), yc(n_tgt), zc(n_tgt);
  for (int32_t e = 0; e < msh.nelv; ++e) {
    const int64_t o = static_cast<int64_t>(e) * lxyz;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    for (int32_t i = 0; i < lxyz; ++i) {
      cx += dof.x[o + i];
      cy += dof.y[o + i];
      cz += dof.z[o + i];
    }
    cx /= lxyz;
    cy /= lxyz;
    cz /= lxyz;
    for (int32_t i = 0; i < lxyz; ++i) {
      // With x = 1.0, cx = 0.5 and shrink = 0.01 the point moves to 1.0 - 0.01 * 0.5 = 0.995. The
      // copies of a point shared by neighbouring elements each head for their own element's
      // centroid; dof itself is unchanged.
      xc[o + i] = dof.x[o + i] - shrink * (dof.x[o + i] - cx);
      yc[o + i] = dof.y[o + i] - shrink * (dof.y[o + i] - cy);
      zc[o + i] = dof.z[o + i] - shrink * (dof.z[o + i] - cz);
    }
  }

  if (interp_subdict != nullptr)
    gi.init_json_xyz(x.x(), y.x(), z.x(), gdim, nelv, src_space, *interp_subdict);
  else
    gi.init_xyz(x.x(), y.x(), z.x(), gdim, nelv, src_space, vork_comm, tolerance, padding);
  gi.find_coords(xc.data(), yc.data(), zc.data(), dof.size());
}

// ---- Field import -----------------------------------------------------------------------

namespace {

// One planned transfer from a held vector to a case field. Both pointers are borrowed, and target
// may be null until the checks before the transfer.
struct import_pair_t {
  field_t* target;
  const vector_t* source;
  std::string name;  // of the held quantity, for messages
};

}  // namespace

// Works in stages: pick a reference field, compare meshes, collect the source and target pairs,
// check them, then transfer. The transfer uses the reference's space, mesh and dofmap for every
// pair, so all targets must be defined on the same ones.
void fld_file_data_t::import_fields(field_t* u_tgt, field_t* v_tgt, field_t* w_tgt,
                                    field_t* p_tgt, field_t* t_tgt, field_list_t* s_tgt,
                                    const std::vector<int32_t>* s_index_list,
                                    std::optional<bool> interpolate,
                                    std::optional<double> tolerance,
                                    std::optional<double> padding,
                                    json_file* interp_subdict) {
  const bool interp = interpolate.value_or(false);

  // The reference field supplies the target space, mesh and dofmap.
  field_t* ref = nullptr;
  // The first target given in the order u, v, w, p, t becomes the reference; only without one does
  // the first scalar target serve.
  for (field_t* f : {u_tgt, v_tgt, w_tgt, p_tgt, t_tgt})
    if (ref == nullptr && f != nullptr) ref = f;
  if (ref == nullptr) {
    if (s_tgt == nullptr) vork_error("At least one field must be passed");
    if (s_tgt->size() == 0) vork_error("Scalar target list is empty");
    ref = s_tgt->get_by_index(0);
    if (ref == nullptr) vork_error("Scalar target 1 is not assigned");
  }

  mesh_t* msh = ref->msh();
  if (msh == nullptr)
    vork_error(interp ? "both dof and msh must be associated" : "msh is not associated");
  // A different number of points per direction does not count as another mesh; the
  // element-by-element path maps between the two.
  const bool differ = glb_nelv != msh->glb_nelv || gdim != msh->gdim;
  if (differ && !interp)
    vork_error(
        strf("The fld file must match the current mesh! Use \"interpolate\": true to enable "
             "interpolation. The file holds %d elements of %d dimensions (%d points per "
             "direction), the mesh %d elements of %d dimensions (%d points per direction)",
             glb_nelv, gdim, lx, msh->glb_nelv, msh->gdim,
             ref->Xh() != nullptr ? ref->Xh()->lx : 0));
  if (!differ && interp)
    vork_log.warning("You have activated interpolation but you might still be using the same "
                     "mesh.");

  if (interp && ref->dof() == nullptr) vork_error("both dof and msh must be associated");
  const space_t* Xh = ref->Xh();
  if (!interp) {
    // Same mesh: element e of the held data becomes element e of the targets.
    if (Xh == nullptr) vork_error("Xh is not associated");
    // Equal global counts do not imply equal partitions, and the copy pairs local element e with
    // local element e.
    if (nelv != msh->nelv)
      vork_error(strf("The fld data holds %d elements on this rank, the mesh %d", nelv,
                      msh->nelv));
    // Without ids the order cannot be checked and is taken as given. With them, each position must
    // carry the mesh's id, or values would land in the wrong element.
    if (!idx.empty()) {
      if (static_cast<int32_t>(idx.size()) != nelv)
        vork_error(strf("The fld data holds %d element ids for %d elements",
                        static_cast<int32_t>(idx.size()), nelv));
      for (int32_t e = 0; e < nelv; ++e) {
        const int32_t id = msh->elements[e].e->id();
        if (idx[e] != id)
          vork_error(strf("Element %d of the fld data has id %d, the mesh element id %d",
                          e + 1, idx[e], id));
      }
    }
  }

  // Collect and check every pair before anything is written.
  std::vector<import_pair_t> pairs;
  const char* names[] = {"u", "v", "w", "p", "t"};
  field_t* targets[] = {u_tgt, v_tgt, w_tgt, p_tgt, t_tgt};
  const vector_t* sources[] = {&u, &v, &w, &p, &t};
  for (int k = 0; k < 5; ++k)
    if (targets[k] != nullptr) pairs.push_back({targets[k], sources[k], names[k]});
  if (s_tgt != nullptr) {
    // The smaller of the two, so that an accepted index k reads s[k - 1] inside the list.
    const int32_t held = std::min(n_scalars, static_cast<int32_t>(s.size()));
    const int32_t m = s_tgt->size();
    if (s_index_list != nullptr) {
      const auto entries = static_cast<int32_t>(s_index_list->size());
      if (entries > m)
        vork_error(strf("s_index_list has %d entries for %d scalar targets", entries, m));
      for (int32_t i = 0; i < entries; ++i) {
        // An entry list {0, 2} gives t to target 0 and s[1] to target 1. Targets past the end of
        // the entry list get no pair and keep their values.
        const int32_t k = (*s_index_list)[i];
        if (k < 0 || k > held) vork_error("s_index_list entry out of bounds");
        if (k == 0)
          pairs.push_back({s_tgt->get_by_index(i), &t, "t"});
        else
          pairs.push_back({s_tgt->get_by_index(i), &s[k - 1], strf("s(%d)", k)});
      }
    } else {
      if (m > held)
        vork_error(strf("%d scalar targets for %d scalars held in the fld data", m, held));
      for (int32_t i = 0; i < m; ++i)
        pairs.push_back({s_tgt->get_by_index(i), &s[i], strf("s(%d)", i + 1)});
    }
  }

  const int64_t n_src = static_cast<int64_t>(nelv) * lx * ly * lz;
  if (interp) {
    // The pairs are the same on every rank; what each rank holds is agreed before the
    // interpolation's collectives, so a refused import stops every rank.
    dofmap_t& dof = *ref->dof();
    for (const import_pair_t& pr : pairs) {
      mpi_io_agree(pr.target != nullptr && pr.target->allocated() &&
                       pr.target->size() >= dof.size(),
                   "The import target for " + pr.name + " holds no values");
      mpi_io_agree(nelv == 0 || pr.source->size() > 0,
                   "The fld data holds no " + pr.name + " to import");
      mpi_io_agree(pr.source->size() >= n_src,
                   "The fld data holds fewer values of " + pr.name +
                       " than its elements need");
    }
    global_interpolation_t gi;
    generate_interpolator(gi, dof, *msh, tolerance, padding, interp_subdict);
    for (const import_pair_t& pr : pairs) gi.evaluate(pr.target->x(), pr.source->x(), false);
    gi.free();
    return;
  }

  const int64_t n_tgt = static_cast<int64_t>(nelv) * Xh->lxyz;
  for (const import_pair_t& pr : pairs) {
    if (pr.target == nullptr || !pr.target->allocated())
      vork_error("The import target for " + pr.name + " holds no values");
    if (pr.source->size() == 0) vork_error("The fld data holds no " + pr.name + " to import");
    if (pr.source->size() < n_src)
      vork_error(strf("The fld data holds %d values of %s, fewer than its %d elements need",
                      pr.source->size(), pr.name.c_str(), nelv));
    if (pr.target->size() < n_tgt)
      vork_error("The import target for " + pr.name + " is smaller than the mesh's elements");
  }

  // Map file order lx into the target space, element by element.
  space_t file_space;
  file_space.init(GLL, lx, ly, lz);
  // Equal spaces mean equal points per element, so a flat copy of n_src values suffices and the
  // interpolator is left without init.
  const bool same_space = file_space == *Xh;
  interpolator_t ip;
  if (!same_space) ip.init(*Xh, file_space);
  for (const import_pair_t& pr : pairs) {
    double* to = pr.target->x();
    const double* from = pr.source->x();
    if (same_space) {
      std::copy(from, from + n_src, to);
    } else if (Xh->lz > 1) {
      ip.map_host(to, from, nelv, *Xh);
    } else {
      // The interpolator's product is three-dimensional; 2-D elements take the 2-D one.
      const int32_t nv = Xh->lx, nu = file_space.lx;
      // Strides follow each side's own order: with nv = 8 and nu = 6, element 2 starts at 128 in
      // to and at 72 in from.
      for (int32_t e = 0; e < nelv; ++e)
        tnsr2d_el(to + static_cast<std::ptrdiff_t>(e) * nv * nv, nv,
                  from + static_cast<std::ptrdiff_t>(e) * nu * nu, nu, ip.Yh_to_Xh.data(),
                  ip.Yh_to_XhT.data());
    }
  }
}

}  // namespace vork
