// The same-mesh field import of fld_file_data_t: targets, scalar routing, change of order
// within each element, and the checks that keep data out of the wrong places.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/fld_file_data.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"
#include "support/fatal.hpp"
#include "support/field_fixture.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using namespace vork::test;

namespace {

double poly(double x, double y, double z) {
  return std::pow(x, 4) - 2.0 * x * x * y * z + 3.0 * std::pow(y, 3) - z * z * z * z * 0.5 +
         x * y + 1.0;
}

// The held image of `msh` at lx points per direction: ids and sizes of the mesh, each named
// quantity filled with value(q, point) of the quantity's number q, and ns scalars.
template <class F>
fld_file_data_t held_on(mesh_t& msh, int32_t lx, const std::string& what, int32_t ns,
                        F value) {
  space_t Xh = make_space(lx, lx, msh.gdim == 3 ? lx : 1);
  dofmap_t dof;
  dof.init(msh, Xh);
  fld_file_data_t d;
  d.gdim = msh.gdim;
  d.glb_nelv = msh.glb_nelv;
  d.nelv = msh.nelv;
  d.offset_el = msh.offset_el;
  d.lx = d.ly = Xh.lx;
  d.lz = Xh.lz;
  for (int32_t e = 0; e < msh.nelv; ++e) d.idx.push_back(msh.elements[e].e->id());
  const int32_t n = dof.size();
  auto fill = [&](vector_t& v, int q) {
    v.init(n);
    for (int32_t i = 0; i < n; ++i) v.x()[i] = value(q, dof.x[i], dof.y[i], dof.z[i]);
  };
  const std::string names = "uvwpt";
  vector_t* vecs[] = {&d.u, &d.v, &d.w, &d.p, &d.t};
  for (int k = 0; k < 5; ++k)
    if (what.find(names[k]) != std::string::npos) fill(*vecs[k], k);
  d.n_scalars = ns;
  d.s.resize(static_cast<std::size_t>(ns));
  for (int32_t k = 0; k < ns; ++k) fill(d.s[k], 5 + k);
  return d;
}

double by_quantity(int q, double x, double y, double z) { return 100.0 * q + x + 2 * y + 3 * z; }

}  // namespace

// Equal orders copy; s_index_list (0, 2) routes t and s(2); without it s(1), s(2), ...
TEST(FldImport, TargetsAndScalarRouting) {
  mesh_t msh;
  make_mesh(msh, 3, 3);
  space_t Xh = make_space(3, 3, 3);
  fld_file_data_t d = held_on(msh, 3, "uvwpt", 3, by_quantity);
  field_t u, w, p, a, b, c;
  for (field_t* f : {&u, &w, &p, &a, &b, &c}) f->init_internal_dof(msh, Xh);
  field_list_t s_tgt;
  s_tgt.append(a);
  s_tgt.append(b);
  const std::vector<int32_t> index = {0, 2};
  d.import_fields(&u, nullptr, &w, &p, nullptr, &s_tgt, &index);
  for (int32_t i = 0; i < u.size(); ++i) {
    ASSERT_EQ(u.x()[i], d.u.x()[i]);
    ASSERT_EQ(w.x()[i], d.w.x()[i]);
    ASSERT_EQ(p.x()[i], d.p.x()[i]);
    ASSERT_EQ(a.x()[i], d.t.x()[i]);
    ASSERT_EQ(b.x()[i], d.s[1].x()[i]);
  }
  // Scalars only, in order.
  field_list_t three;
  for (field_t* f : {&a, &b, &c}) three.append(*f);
  d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &three);
  for (int32_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a.x()[i], d.s[0].x()[i]);
    ASSERT_EQ(c.x()[i], d.s[2].x()[i]);
  }
}

// A file of order 5 into order 7 on the same mesh: a degree-4 polynomial is reproduced
// within every element, in 3-D and 2-D.
TEST(FldImport, ChangeOfOrderReproducesPolynomial) {
  for (int32_t gdim : {3, 2}) {
    mesh_t msh;
    make_mesh(msh, 2, gdim);
    space_t Xh = make_space(8, 8, gdim == 3 ? 8 : 1);
    fld_file_data_t d =
        held_on(msh, 6, "p", 0, [](int, double x, double y, double z) { return poly(x, y, z); });
    field_t p;
    p.init_internal_dof(msh, Xh);
    d.import_fields(nullptr, nullptr, nullptr, &p);
    const dofmap_t& dof = *p.dof();
    double worst = 0.0;
    for (int32_t i = 0; i < p.size(); ++i)
      worst = std::max(worst, std::abs(p.x()[i] - poly(dof.x[i], dof.y[i], dof.z[i])));
    EXPECT_LT(worst, 1e-12) << gdim;
  }
}

TEST(FldImport, Errors) {
  mesh_t msh;
  make_mesh(msh, 2, 3);
  space_t Xh = make_space(3, 3, 3);
  field_t f, g;
  f.init_internal_dof(msh, Xh);
  g.init_internal_dof(msh, Xh);
  field_list_t empty, one, two;
  one.append(g);
  two.append(f);
  two.append(g);
  const fld_file_data_t base = held_on(msh, 3, "up", 1, by_quantity);

  fld_file_data_t d = base;
  EXPECT_FATAL(d.import_fields(), "At least one field must be passed");
  EXPECT_FATAL(d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &empty),
               "Scalar target list is empty");
  // The stop says what differs: the file's element count and dimension against the mesh's.
  const std::string differ =
      "The fld file must match the current mesh! Use \"interpolate\": true to enable "
      "interpolation. The file holds ";
  d.glb_nelv = 3;
  EXPECT_FATAL(d.import_fields(&f),
               differ + "3 elements of 3 dimensions (3 points per direction), the mesh 2 "
                        "elements of 3 dimensions (3 points per direction)");
  d = base;
  d.gdim = 2;
  EXPECT_FATAL(d.import_fields(&f),
               differ + "2 elements of 2 dimensions (3 points per direction), the mesh 2 "
                        "elements of 3 dimensions (3 points per direction)");
  d = base;
  const std::vector<int32_t> past = {2};
  EXPECT_FATAL(d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &one, &past),
               "s_index_list entry out of bounds");
  const std::vector<int32_t> negative = {-1};
  EXPECT_FATAL(d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &one, &negative),
               "s_index_list entry out of bounds");
  // Beyond the held data or the targets.
  EXPECT_FATAL(d.import_fields(nullptr, &f), "The fld data holds no v to import");
  const std::vector<int32_t> zero = {0};
  EXPECT_FATAL(d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &one, &zero),
               "The fld data holds no t to import");
  EXPECT_FATAL(d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &two),
               "2 scalar targets for 1 scalars held in the fld data");
  const std::vector<int32_t> longer = {1, 1};
  EXPECT_FATAL(d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &one, &longer),
               "s_index_list has 2 entries for 1 scalar targets");
  d.nelv = 1;
  EXPECT_FATAL(d.import_fields(&f), "The fld data holds 1 elements on this rank, the mesh 2");
  d = base;
  d.idx[1] = 7;
  const std::string id1 = std::to_string(msh.elements[1].e->id());
  EXPECT_FATAL(d.import_fields(&f),
               "Element 2 of the fld data has id 7, the mesh element id " + id1);
  d = base;
  d.u.init(5);
  EXPECT_FATAL(d.import_fields(&f),
               "The fld data holds 5 values of u, fewer than its 2 elements need");
  // A field never initialised has no mesh.
  field_t bare;
  d = base;
  EXPECT_FATAL(d.import_fields(&bare), "msh is not associated");
  // Nothing was written by the refused imports.
  for (int32_t i = 0; i < f.size(); ++i) ASSERT_EQ(f.x()[i], 0.0);
}

// Interpolation asked on the same mesh warns in the log and imports through the held
// coordinates; each target point first moves toward its element centroid by the tolerance,
// which a linear field shows exactly: f - tol (f - f(centroid)).
TEST(FldImport, InterpolationOnTheSameMeshWarnsAndImports) {
  mesh_t msh;
  make_mesh(msh, 2, 3);
  space_t Xh = make_space(3, 3, 3);
  field_t f;
  f.init_internal_dof(msh, Xh);
  fld_file_data_t d = held_on(msh, 3, "u", 0, by_quantity);
  const dofmap_t& dof = *f.dof();
  for (vector_t* c : {&d.x, &d.y, &d.z}) c->init(dof.size());
  for (int32_t i = 0; i < dof.size(); ++i) {
    d.x.x()[i] = dof.x[i];
    d.y.x()[i] = dof.y[i];
    d.z.x()[i] = dof.z[i];
  }
  log_capture cap;
  d.import_fields(&f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true, 1e-6);
  EXPECT_NE(cap.finish().find("*** WARNING: You have activated interpolation but you might still "
                              "be using the same mesh.  ***"),
            std::string::npos);
  const int32_t lxyz = Xh.lxyz;
  for (int32_t e = 0; e < msh.nelv; ++e) {
    double mean = 0.0;
    for (int32_t i = e * lxyz; i < (e + 1) * lxyz; ++i)
      mean += by_quantity(0, dof.x[i], dof.y[i], dof.z[i]) / lxyz;
    for (int32_t i = e * lxyz; i < (e + 1) * lxyz; ++i) {
      const double fi = by_quantity(0, dof.x[i], dof.y[i], dof.z[i]);
      ASSERT_NEAR(f.x()[i], fi - 1e-6 * (fi - mean), 1e-12) << i;
    }
  }
}
