#include "mesh/tet_mesh.hpp"

#include "common/utils_error.hpp"
#include "mesh/mesh.hpp"

namespace vork {

namespace {
// Vertex lists (vertices of the hexahedron counted from 1, in its own vertex order), one row
// per tetrahedron in storage order.
constexpr int otpv[8][4] = {{1, 2, 5, 4}, {1, 2, 3, 6}, {4, 3, 2, 7}, {4, 3, 8, 1},
                            {1, 5, 6, 8}, {2, 5, 6, 7}, {3, 8, 7, 6}, {4, 8, 7, 5}};
constexpr int fvtc[5][4] = {{1, 2, 3, 6}, {1, 4, 3, 8}, {3, 8, 7, 6}, {1, 5, 8, 6}, {8, 3, 1, 6}};
constexpr int svtc[6][4] = {{5, 8, 1, 7}, {5, 1, 7, 6}, {8, 4, 7, 1},
                            {1, 7, 2, 6}, {1, 2, 7, 3}, {1, 7, 3, 4}};
}  // namespace

void tet_mesh_t::init(mesh_t& m, std::optional<int32_t> mode) {
  free();
  msh = &m;
  switch (mode.value_or(3)) {
    case 1: bisect(otpv); break;
    case 2: bisect(fvtc); break;
    case 3: bisect(svtc); break;
    default: vork_error("Invalid bisection strategy");
  }
}

void tet_mesh_t::free() {
  el.reset();
  msh = nullptr;
  nelv = 0;
}

template <int F>
void tet_mesh_t::bisect(const int (&table)[F][4]) {
  nelv = F * msh->nelv;
  el.reset(new tet_t[static_cast<std::size_t>(nelv)]);
  int32_t c = 0;
  for (int32_t e = 0; e < msh->nelv; ++e) {
    const element_t& hex = *msh->elements[static_cast<std::size_t>(e)].e;
    for (const auto& v : table) {
      el[static_cast<std::size_t>(c)].init(c + 1, hex.point(v[0] - 1), hex.point(v[1] - 1),
                                           hex.point(v[2] - 1), hex.point(v[3] - 1));
      ++c;
    }
  }
}

}  // namespace vork
