/*
 * Gathers (facet, element) pairs on a stack, expands them once into a list of local point indices,
 * and offers helpers that walk points or fields through that list. Control runs from init_base
 * through the marking calls to finalize_base, whose result the apply calls of the concrete
 * conditions read. The mask doubles as the state flag, since an empty msk means not finalized. The
 * generic field forms only unpack host arrays and hand them to the virtual apply methods.
 */
#include "bc/bc.hpp"

#include <cassert>
#include <string>

#include "common/log.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "io/file.hpp"
#include "mesh/facet_zone.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// The name line is one log line of at most this many characters.
constexpr std::size_t NAME_LINE_LEN = 79;

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// The virtual free_base has to run first, because it nulls the very references set here. Without a
// dofmap the space and mesh come from the coefficients, but dof stays null and finalize_base
// asserts on it.
void bc_t::init_base(coef_t& c) {
  free_base();
  coef = &c;
  dof = c.dof;
  Xh = c.dof != nullptr ? c.dof->Xh : c.Xh;
  msh = c.dof != nullptr ? c.dof->msh : c.msh;
  marked_facet.init();
}

void bc_t::free_base() {
  marked_facet.free();
  Xh = nullptr;
  msh = nullptr;
  dof = nullptr;
  coef = nullptr;
  // Emptying msk makes finalized() false again, which is what allows a new finalize.
  msk = {};
  facet = {};
  name.reset();
  zone_indices = {};
}

void bc_t::mark_facet(int32_t f, int32_t el) { marked_facet.push(tuple_i4_t(f, el)); }

void bc_t::mark_facets(const stack_i4t2_t& facet_list) {
  const tuple_i4_t* items = facet_list.data();
  for (int32_t m = 0; m < facet_list.size(); ++m) marked_facet.push(items[m]);
}

void bc_t::mark_zone(const facet_zone_t& bc_zone) {
  for (int32_t m = 0; m < bc_zone.size; ++m) marked_facet.push(bc_zone.facet_el[m]);
}

void bc_t::finalize_base(std::optional<bool> only_facets) {
  if (finalized())
    vork_error("Boundary condition already finalized; free and init it to build its mask again");
  assert(Xh != nullptr && dof != nullptr && "finalize before init");
  const int32_t lx = Xh->lx, ly = Xh->ly, lz = Xh->lz;
  const int32_t p = marked_facet.size();
  // Room for lx * lx points per facet plus the count slot, which suffices while ly and lz do not
  // exceed lx; two facets at lx = 4 give 33 entries.
  const std::size_t room = static_cast<std::size_t>(p) * lx * lx + 1;
  msk.assign(room, 0);
  facet.assign(room, 0);

  const tuple_i4_t* pairs = marked_facet.data();
  int32_t c = 0;
  auto put = [&](int32_t i, int32_t j, int32_t k, int32_t e, int32_t f) {
    ++c;
    // With lx = ly = lz = 4, the point i = 3, j = 1, k = 0 of element 2 gets index 3 + 4 * (1 + 4
    // * (0 + 4 * 2)) = 135.
    msk[c] = i + lx * (j + ly * (k + lz * e));
    facet[c] = f;
  };
  for (int32_t m = 0; m < p; ++m) {
    const int32_t f = pairs[m].x[0], e = pairs[m].x[1];
    switch (f) {
      case 0:
      case 1:
        for (int32_t k = 0; k < lz; ++k)
          for (int32_t j = 0; j < ly; ++j) put(f == 0 ? 0 : lx - 1, j, k, e, f);
        break;
      case 2:
      case 3:
        for (int32_t k = 0; k < lz; ++k)
          for (int32_t i = 0; i < lx; ++i) put(i, f == 2 ? 0 : ly - 1, k, e, f);
        break;
      case 4:
      case 5:
        for (int32_t j = 0; j < ly; ++j)
          for (int32_t i = 0; i < lx; ++i) put(i, j, f == 4 ? 0 : lz - 1, e, f);
        break;
      default:
        break;  // not a facet of a hexahedron: nothing to collect
    }
  }
  // Stored before the branch below, which reuses c for the number of distinct points.
  facet[0] = c;

  if (!only_facets.value_or(false)) {
    // Sum a marker over all copies of every point: a copy holding more than 0.5 belongs to a
    // point marked somewhere, in this element, a neighbour, or on another rank.
    const int32_t n = dof->size();
    std::vector<double> mark(static_cast<std::size_t>(n > 0 ? n : 1), 0.0);
    // Assigning rather than adding keeps a point collected from two facets at 1.0 before the sum.
    for (int32_t m = 1; m <= c; ++m) mark[msk[m]] = 1.0;
    coef->gs_h->op_vector(mark.data(), n, GS_OP_ADD);
    c = 0;
    for (int32_t i = 0; i < n; ++i)
      if (mark[i] > 0.5) ++c;
    // From here msk no longer pairs with facet, which keeps its facet-by-facet order and its own
    // count.
    msk = std::vector<int32_t>(static_cast<std::size_t>(c) + 1, 0);  // exactly n + 1 entries
    c = 0;
    for (int32_t i = 0; i < n; ++i)
      if (mark[i] > 0.5) msk[++c] = i;
  }
  msk[0] = c;

  if (name.has_value()) {
    std::string line = "BC assigned name :   ";
    line += trim_right(*name);
    if (line.size() > NAME_LINE_LEN) line.resize(NAME_LINE_LEN);
    vork_log.message(line);
  }
}

// For lx = 4 with interior set, a and b run over 1 and 2, so a 3-D facet visits 4 points and a 2-D
// one visits 2. Point a = 1, b = 2 of facet 3 in element 1 lies at 1 + 4 * (2 + 4 * (3 + 6)) =
// 153.
int32_t bc_t::for_facet_points(int32_t f, int32_t e, bool interior,
                               const std::function<void(int64_t)>& fn) const {
  const int32_t lx = Xh->lx;
  const int32_t lo = interior && lx > 2 ? 1 : 0, hi = interior && lx > 2 ? lx - 1 : lx;
  const bool plane = msh != nullptr && msh->gdim == 2;
  const int32_t blo = plane ? 0 : lo, bhi = plane ? 1 : hi;
  for (int32_t a = lo; a < hi; ++a)
    for (int32_t b = blo; b < bhi; ++b)
      fn(a + static_cast<int64_t>(lx) * (b + static_cast<int64_t>(lx) *
                                                 (f + 6 * static_cast<int64_t>(e))));
  return (hi - lo) * (bhi - blo);
}

// Needs a mask finalized with only_facets true; otherwise facet[m] may belong to another point
// than msk[m].
double bc_t::entry_area(int32_t m) const {
  const auto p = point_of(msk[m]);
  return coef->get_area(p[0], p[1], p[2], p[3], facet[m]);
}

std::array<int32_t, 4> bc_t::point_of(int32_t k) const {
  return nonlinear_index(k, Xh->lx, Xh->ly, Xh->lz);
}

void bc_t::apply_scalar_generic(field_t& x, const time_state_t* time, std::optional<bool> s,
                                void* /*strm*/) {
  apply_scalar(x.x(), x.size(), time, s);
}

void bc_t::apply_vector_generic(field_t& x, field_t& y, field_t& z, const time_state_t* time,
                                std::optional<bool> s, void* /*strm*/) {
  const int32_t n = x.size();
  if (y.size() != n || z.size() != n)
    vork_error("Fields x, y, z must have the same size in bc_list_apply_vector_field");
  apply_vector(x.x(), y.x(), z.x(), n, time, s);
}

void bc_t::debug_mask(std::string_view file_name) {
  assert(finalized() && "debug_mask before finalize");
  field_t bdry;
  // The field only reads the numbering; coef keeps its dofmap read-only.
  bdry.init_external_dof(const_cast<dofmap_t&>(*dof), "bdry");
  double* v = bdry.x();
  // Plain assignment, so an index listed twice still reads 1.0.
  for (int32_t m = 1; m <= msk[0]; ++m) v[msk[m]] = 1.0;
  file_t out;
  out.init(file_name);
  out.write(bdry);
  out.free();
  bdry.free();
}

}  // namespace vork
