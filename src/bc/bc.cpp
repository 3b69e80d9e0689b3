#include "bc/bc.hpp"

#include <algorithm>

#include "gs/gather_scatter.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

void bc_t::init_base(coef_t& c) {
  coef = &c;
  msk.clear();
  marked_facet.clear();
}

void bc_t::mark_facet(int32_t facet, int32_t el) { marked_facet.emplace_back(facet, el); }

void bc_t::finalize_base(std::optional<bool> only_facets) {
  const space_t& Xh = *coef->Xh;
  const int32_t lx = Xh.lx, ly = Xh.ly, lz = Xh.lz;
  std::vector<int32_t> pts;
  for (const auto& [f, e] : marked_facet) {
    if (f < 0 || f > 5) continue;
    const int32_t dir = f / 2, hi = f % 2;
    for (int32_t k = 0; k < lz; ++k)
      for (int32_t j = 0; j < ly; ++j)
        for (int32_t i = 0; i < lx; ++i) {
          const int32_t c[3] = {i, j, k}, len[3] = {lx, ly, lz};
          if (c[dir] != (hi ? len[dir] - 1 : 0)) continue;
          pts.push_back(i + lx * (j + ly * (k + lz * e)));
        }
  }
  if (!only_facets.value_or(false)) {
    const int32_t n = lx * ly * lz * coef->msh->nelv;
    std::vector<double> w(static_cast<std::size_t>(n), 0.0);
    for (int32_t p : pts) w[p] = 1.0;
    coef->gs_h->op_vector(w.data(), n, 1);
    pts.clear();
    for (int32_t p = 0; p < n; ++p)
      if (w[p] > 0.5) pts.push_back(p);
  }
  msk.assign(1, static_cast<int32_t>(pts.size()));
  msk.insert(msk.end(), pts.begin(), pts.end());
}

}  // namespace vork
