/*
 * Describes the binary file records to MPI, so that arrays of them can be transferred by count.
 * For each record type a local variable serves as a template: the addresses of its members become
 * a block list, from which one shared helper builds, resizes and commits the datatype. The
 * resulting handles and the byte sizes of the basic types are globals, set together by the init
 * routine. The handles are null before that and again after the free routine, which relies on null
 * to know what to skip.
 */
#include "comm/mpi_types.hpp"

#include <initializer_list>
#include <vector>

#include "comm/comm.hpp"

namespace vork {

MPI_Datatype mpi_vmsh_hex = MPI_DATATYPE_NULL;
MPI_Datatype mpi_vmsh_quad = MPI_DATATYPE_NULL;
MPI_Datatype mpi_vmsh_zone = MPI_DATATYPE_NULL;
MPI_Datatype mpi_vmsh_curve = MPI_DATATYPE_NULL;
MPI_Datatype mpi_re2v1_data_xyz = MPI_DATATYPE_NULL;
MPI_Datatype mpi_re2v1_data_xy = MPI_DATATYPE_NULL;
MPI_Datatype mpi_re2v1_data_cv = MPI_DATATYPE_NULL;
MPI_Datatype mpi_re2v1_data_bc = MPI_DATATYPE_NULL;
MPI_Datatype mpi_re2v2_data_xyz = MPI_DATATYPE_NULL;
MPI_Datatype mpi_re2v2_data_xy = MPI_DATATYPE_NULL;
MPI_Datatype mpi_re2v2_data_cv = MPI_DATATYPE_NULL;
MPI_Datatype mpi_re2v2_data_bc = MPI_DATATYPE_NULL;
MPI_Datatype mpi_stl_header = MPI_DATATYPE_NULL;
MPI_Datatype mpi_stl_triangle = MPI_DATATYPE_NULL;

// The basic sizes start at the native sizes, which is what init reads back from MPI on every
// platform we build for: a writer used before init (a library caller without vork_init) then
// still places its records apart instead of stacking them all at offset 0.
int32_t mpi_real_size = sizeof(float);
int32_t mpi_double_precision_size = sizeof(double);
int32_t mpi_character_size = sizeof(char);
int32_t mpi_integer_size = sizeof(int);
int32_t mpi_real_prec_size = sizeof(double);

namespace {

// The curve parameters go out as one block of 60 values.
static_assert(sizeof(vmsh_curve_el_t::curve_data) == 60 * sizeof(double));

// Holds an address into a live record variable, so that variable must outlast the build call. The
// address alone matters; the field's value is not read, which is why the templates below can stay
// unfilled.
struct block_t {
  const void* field;  // first element of the field in a record variable
  int len;
  MPI_Datatype type;
};

// One struct type from the addresses of the real members, displacements relative to the
// first block. The extent is set to the record's size in memory, so arrays of records
// transfer with a count whatever padding the compiler put in.
void build(MPI_Datatype& out, std::size_t record_size, const std::vector<block_t>& blocks) {
  const std::size_t n = blocks.size();
  std::vector<int> lens(n);
  std::vector<MPI_Aint> disp(n);
  std::vector<MPI_Datatype> types(n);
  MPI_Aint base = 0;
  // The first block is the origin of all displacements, so it must be the member at the very start
  // of the record. With a later member first, every offset would be shifted against the record
  // address passed to MPI.
  MPI_Get_address(blocks[0].field, &base);
  for (std::size_t i = 0; i < n; ++i) {
    MPI_Aint a = 0;
    MPI_Get_address(blocks[i].field, &a);
    disp[i] = MPI_Aint_diff(a, base);
    lens[i] = blocks[i].len;
    types[i] = blocks[i].type;
  }
  MPI_Datatype raw = MPI_DATATYPE_NULL;
  MPI_Type_create_struct(static_cast<int>(n), lens.data(), disp.data(), types.data(), &raw);
  // Size and extent differ on purpose: the size counts the listed fields and fixes the bytes in
  // the file, while the extent is the step from one record to the next in memory. Without the
  // resize, trailing padding could be missed and the second record of an array read from the wrong
  // place.
  MPI_Type_create_resized(raw, 0, static_cast<MPI_Aint>(record_size), &out);
  // The resized type stays valid after this, as MPI keeps derived types independent of the handle
  // they were made from.
  MPI_Type_free(&raw);
  MPI_Type_commit(&out);
}

// Index and coordinates are separate blocks because padding may lie between a 4-byte integer and
// the doubles after it. Each vertex adds 4 + 3 * 8 = 28 bytes to the type's size. Takes `v` by
// reference, since the addresses of a copy would be useless to the caller.
template <class V>
void add_vertices(std::vector<block_t>& b, const V& v) {
  for (const auto& x : v) {
    b.push_back({&x.v_idx, 1, MPI_INT});
    b.push_back({x.v_xyz.data(), 3, MPI_DOUBLE});
  }
}

// One element index and 8 vertices: 4 + 8 * 28 = 228 bytes, in 17 blocks.
void mpi_type_vmsh_hex_init() {
  vmsh_hex_t r;
  std::vector<block_t> b{{&r.el_idx, 1, MPI_INT}};
  add_vertices(b, r.v);
  build(mpi_vmsh_hex, sizeof r, b);
}

// As for the hexahedron but with 4 vertices: 4 + 4 * 28 = 116 bytes.
void mpi_type_vmsh_quad_init() {
  vmsh_quad_t r;
  std::vector<block_t> b{{&r.el_idx, 1, MPI_INT}};
  add_vertices(b, r.v);
  build(mpi_vmsh_quad, sizeof r, b);
}

// Nine integers in all, four of them from the point id array, hence 36 bytes.
void mpi_type_vmsh_zone_init() {
  vmsh_zone_t r;
  build(mpi_vmsh_zone, sizeof r,
        {{&r.e, 1, MPI_INT},
         {&r.f, 1, MPI_INT},
         {&r.p_e, 1, MPI_INT},
         {&r.p_f, 1, MPI_INT},
         {r.glb_pt_ids.data(), 4, MPI_INT},
         {&r.type, 1, MPI_INT}});
}

// The 60 values are addressed through the first row, which needs the rows to be contiguous; the
// size is 4 + 480 + 48 = 532 bytes.
void mpi_type_vmsh_curve_init() {
  vmsh_curve_el_t r;
  build(mpi_vmsh_curve, sizeof r,
        {{&r.el_idx, 1, MPI_INT},
         {r.curve_data[0].data(), 60, MPI_DOUBLE},
         {r.curve_type.data(), 12, MPI_INT}});
}

// Both versions hold 25 numbers, the group and 8 values per direction: 100 bytes as floats, 200 as
// doubles.
void mpi_type_re2_xyz_init() {
  re2v1_xyz_t a;
  build(mpi_re2v1_data_xyz, sizeof a,
        {{&a.rgroup, 1, MPI_FLOAT},
         {a.x.data(), 8, MPI_FLOAT},
         {a.y.data(), 8, MPI_FLOAT},
         {a.z.data(), 8, MPI_FLOAT}});
  re2v2_xyz_t b;
  build(mpi_re2v2_data_xyz, sizeof b,
        {{&b.rgroup, 1, MPI_DOUBLE},
         {b.x.data(), 8, MPI_DOUBLE},
         {b.y.data(), 8, MPI_DOUBLE},
         {b.z.data(), 8, MPI_DOUBLE}});
}

// The planar form has 4 values in each of two directions, so 9 numbers: 36 bytes or 72.
void mpi_type_re2_xy_init() {
  re2v1_xy_t a;
  build(mpi_re2v1_data_xy, sizeof a,
        {{&a.rgroup, 1, MPI_FLOAT}, {a.x.data(), 4, MPI_FLOAT}, {a.y.data(), 4, MPI_FLOAT}});
  re2v2_xy_t b;
  build(mpi_re2v2_data_xy, sizeof b,
        {{&b.rgroup, 1, MPI_DOUBLE}, {b.x.data(), 4, MPI_DOUBLE}, {b.y.data(), 4, MPI_DOUBLE}});
}

// Version 2 stores the element and zone numbers as doubles and widens the type text from 4 to 8
// characters, so the size goes from 4 + 4 + 20 + 4 = 32 to 8 + 8 + 40 + 8 = 64 bytes.
void mpi_type_re2_cv_init() {
  re2v1_curve_t a;
  build(mpi_re2v1_data_cv, sizeof a,
        {{&a.elem, 1, MPI_INT},
         {&a.zone, 1, MPI_INT},
         {a.point.data(), 5, MPI_FLOAT},
         {a.type.data(), 4, MPI_CHAR}});
  re2v2_curve_t b;
  build(mpi_re2v2_data_cv, sizeof b,
        {{&b.elem, 1, MPI_DOUBLE},
         {&b.zone, 1, MPI_DOUBLE},
         {b.point.data(), 5, MPI_DOUBLE},
         {b.type.data(), 8, MPI_CHAR}});
}

void mpi_type_re2_bc_init() {
  re2v1_bc_t a;
  build(mpi_re2v1_data_bc, sizeof a,
        {{&a.elem, 1, MPI_INT},
         {&a.face, 1, MPI_INT},
         {a.bc_data.data(), 5, MPI_FLOAT},
         {a.type.data(), 4, MPI_CHAR}});
  re2v2_bc_t b;
  build(mpi_re2v2_data_bc, sizeof b,
        {{&b.elem, 1, MPI_DOUBLE},
         {&b.face, 1, MPI_DOUBLE},
         {b.bc_data.data(), 5, MPI_DOUBLE},
         {b.type.data(), 8, MPI_CHAR}});
}

void mpi_type_stl_header_init() {
  stl_hdr_t r;
  build(mpi_stl_header, sizeof r, {{r.hdr.data(), 80, MPI_CHAR}, {&r.ntris, 1, MPI_INT}});
}

// Twelve floats and a 16-bit integer make 50 bytes, not a multiple of 4, so here the size in
// memory can exceed the size in the file.
void mpi_type_stl_triangle_init() {
  stl_triangle_t r;
  build(mpi_stl_triangle, sizeof r,
        {{r.n.data(), 3, MPI_FLOAT},
         {r.vert1.data(), 3, MPI_FLOAT},
         {r.vert2.data(), 3, MPI_FLOAT},
         {r.vert3.data(), 3, MPI_FLOAT},
         {&r.attrib, 1, MPI_INT16_T}});
}

int32_t type_size(MPI_Datatype t) {
  int s = 0;
  MPI_Type_size(t, &s);
  return s;
}

// MPI_Type_free does not accept a null handle, and it sets the handle to null itself, so a
// repeated call does nothing.
void free_type(MPI_Datatype& t) {
  if (t != MPI_DATATYPE_NULL) MPI_Type_free(&t);
}

}  // namespace

// Overwrites the handles without looking at them, so types from an earlier call have to be freed
// first.
void vork_mpi_types_init() {
  mpi_type_vmsh_hex_init();
  mpi_type_vmsh_quad_init();
  mpi_type_vmsh_zone_init();
  mpi_type_vmsh_curve_init();
  mpi_type_re2_xyz_init();
  mpi_type_re2_xy_init();
  mpi_type_re2_cv_init();
  mpi_type_re2_bc_init();
  mpi_type_stl_header_init();
  mpi_type_stl_triangle_init();

  mpi_real_size = type_size(MPI_FLOAT);
  mpi_double_precision_size = type_size(MPI_DOUBLE);
  mpi_character_size = type_size(MPI_CHAR);
  mpi_integer_size = type_size(MPI_INT);
  mpi_real_prec_size = type_size(MPI_DOUBLE);

  MPI_Barrier(vork_comm);
}

// Must run before MPI is finalised if any type was built.
void vork_mpi_types_free() {
  for (MPI_Datatype* t :
       {&mpi_vmsh_hex, &mpi_vmsh_quad, &mpi_vmsh_zone, &mpi_vmsh_curve, &mpi_re2v1_data_xyz,
        &mpi_re2v2_data_xyz, &mpi_re2v1_data_xy, &mpi_re2v2_data_xy, &mpi_re2v1_data_cv,
        &mpi_re2v2_data_cv, &mpi_re2v1_data_bc, &mpi_re2v2_data_bc, &mpi_stl_header,
        &mpi_stl_triangle})
    free_type(*t);
}

}  // namespace vork
