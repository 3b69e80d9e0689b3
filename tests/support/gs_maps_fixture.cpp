/*
 * Builds the part of a box of elements that one rank would hold, without any communication, so a
 * single process can produce the input of each rank in turn. One lattice numbering covers the
 * whole box, and ids, sharing and facet neighbours are all derived from it. Elements of the given
 * rank are stored in box order; the others only decide which points are shared and which facets
 * face another rank.
 */
#include "support/gs_maps_fixture.hpp"

namespace vork::test {

gs_maps_fixture_t gs_box_fixture(int32_t nx, int32_t ny, int32_t nz, int32_t lx,
                                 const std::vector<int32_t>& owner, int32_t rank) {
  const bool two_d = nz == 0;
  const int32_t nze = two_d ? 1 : nz;
  const int32_t nbox = nx * ny * nze;
  auto owner_of = [&](int32_t b) { return owner.empty() ? 0 : owner[b]; };

  gs_maps_fixture_t f;
  f.lx = lx;
  f.ly = lx;
  f.lz = two_d ? 1 : lx;
  const int32_t gx = nx * (lx - 1) + 1;
  const int32_t gy = ny * (lx - 1) + 1;
  const int32_t gz = two_d ? 1 : nze * (lx - 1) + 1;
  // Neighbouring elements have one layer of points in common, hence the stride lx - 1 and not lx.
  // With nx = 2 and lx = 3, gx is 5, and point i = 2 of element 0 and point i = 0 of element 1
  // both give I = 2, so they get the same id.
  auto lattice = [&](int32_t b, int32_t i, int32_t j, int32_t k) {
    const int32_t ex = b % nx, ey = (b / nx) % ny, ez = b / (nx * ny);
    const int64_t I = ex * (lx - 1) + i, J = ey * (lx - 1) + j;
    const int64_t K = two_d ? 0 : ez * (f.lz - 1) + k;
    return I + gx * (J + int64_t{gy} * K);
  };

  std::vector<int32_t> local_number(static_cast<size_t>(nbox), -1);
  for (int32_t b = 0; b < nbox; ++b) {
    if (owner_of(b) == rank) {
      local_number[b] = static_cast<int32_t>(f.box_element.size());
      f.box_element.push_back(b);
    }
  }
  f.nelv = static_cast<int32_t>(f.box_element.size());
  f.npts = f.lx * f.ly * f.lz * f.nelv;

  // Lattice points that an element of another rank holds.
  std::vector<char> held_elsewhere(static_cast<size_t>(gx) * gy * gz, 0);
  for (int32_t b = 0; b < nbox; ++b) {
    if (owner_of(b) == rank) continue;
    for (int32_t k = 0; k < f.lz; ++k)
      for (int32_t j = 0; j < f.ly; ++j)
        for (int32_t i = 0; i < f.lx; ++i) held_elsewhere[lattice(b, i, j, k)] = 1;
  }

  f.global_id.resize(static_cast<size_t>(f.npts));
  f.shared.reset(new bool[static_cast<size_t>(f.npts)]);
  for (int32_t e = 0; e < f.nelv; ++e) {
    const int32_t b = f.box_element[e];
    for (int32_t k = 0; k < f.lz; ++k)
      for (int32_t j = 0; j < f.ly; ++j)
        for (int32_t i = 0; i < f.lx; ++i) {
          const int64_t p = lattice(b, i, j, k);
          f.global_id[f.index(i, j, k, e)] = p + 1;
          f.shared[f.index(i, j, k, e)] = held_elsewhere[p] != 0;
        }
  }

  const int32_t nfacets = two_d ? 4 : 6;
  f.facet_neigh.assign(static_cast<size_t>(nfacets) * f.nelv, 0);
  for (int32_t e = 0; e < f.nelv; ++e) {
    const int32_t b = f.box_element[e];
    const int32_t c[3] = {b % nx, (b / nx) % ny, b / (nx * ny)};
    const int32_t ext[3] = {nx, ny, nze};
    // Facets come in pairs per direction, the lower side first: fc = 3 steps by +1 in y. With four
    // facets the z direction is not stepped.
    for (int32_t fc = 0; fc < nfacets; ++fc) {
      const int32_t d = fc / 2;
      int32_t nb[3] = {c[0], c[1], c[2]};
      nb[d] += fc % 2 == 0 ? -1 : 1;
      if (nb[d] < 0 || nb[d] >= ext[d]) continue;
      const int32_t nbox_el = nb[0] + nx * (nb[1] + ny * nb[2]);
      // Adding 1 keeps local element 0 apart from the 0 of a boundary facet. An element of another
      // rank has no local number here (the table holds -1), so its box number is used instead: box
      // element 3 gives -4.
      f.facet_neigh[fc + nfacets * e] =
          owner_of(nbox_el) == rank ? local_number[nbox_el] + 1 : -(nbox_el + 1);
    }
  }
  return f;
}

}  // namespace vork::test
