/*
 * Checks that the MPI datatypes describe both sides of a record: its padded layout in memory and
 * its packed layout in a file. The fixture makes sure the datatypes exist, and the tests compare
 * their sizes and extents, then write records through MPI-IO and read the raw bytes back with
 * plain stdio. The expected bytes are built independently from field offsets, so a wrong offset,
 * length or order in a datatype shows up as a mismatch. The handles are global state shared by the
 * tests, so a test that frees them has to build them again.
 */
#include "comm/mpi_types.hpp"

#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace vork;

namespace {

// Builds the datatypes for this suite unless start-up already did.
class MpiTypes : public ::testing::Test {
 protected:
  // A null handle is the sign that nothing has been built yet. The answer is kept in built_here_
  // so that teardown frees only what this suite made and leaves handles from start-up in place.
  static void SetUpTestSuite() {
    built_here_ = mpi_vmsh_hex == MPI_DATATYPE_NULL;
    if (built_here_) vork_mpi_types_init();
  }
  static void TearDownTestSuite() {
    if (built_here_) vork_mpi_types_free();
  }
  static bool built_here_;

  // The process id keeps ranks on one machine, and runs side by side, from writing to the same
  // file.
  std::string tmp(const char* what) const {
    return "/tmp/vork_mpi_types_" + std::to_string(::getpid()) + "_" + what;
  }
};
bool MpiTypes::built_here_ = false;

// The basic sizes as this program loaded, before any start-up code ran: file writers used
// before init must already see the real sizes, or every record lands at offset 0.
const int32_t sizes_at_load[5] = {mpi_integer_size, mpi_real_size, mpi_double_precision_size,
                                  mpi_real_prec_size, mpi_character_size};

// Bytes of a file.
std::vector<unsigned char> slurp(const std::string& p) {
  std::vector<unsigned char> b;
  if (FILE* f = std::fopen(p.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
  }
  return b;
}

// Writes `n` records from `src` with one call of count n, reads them into `dst`.
template <class T>
void write_read(const std::string& path, MPI_Datatype t, const T* src, T* dst, int n) {
  MPI_File fh;
  MPI_Status st;
  // MPI_COMM_SELF makes the open local to the calling rank, so no other rank has to take part. A
  // failed ASSERT leaves only this helper; the calling test carries on with its own checks.
  ASSERT_EQ(MPI_File_open(MPI_COMM_SELF, path.c_str(), MPI_MODE_CREATE | MPI_MODE_RDWR,
                          MPI_INFO_NULL, &fh),
            MPI_SUCCESS);
  // MPI_MODE_CREATE does not truncate, so bytes left in an existing file would otherwise remain
  // after the new records and spoil the comparison of the whole file.
  MPI_File_set_size(fh, 0);
  ASSERT_EQ(MPI_File_write_at(fh, 0, src, n, t, &st), MPI_SUCCESS);
  ASSERT_EQ(MPI_File_read_at(fh, 0, dst, n, t, &st), MPI_SUCCESS);
  // The status is the one of the read, which replaced that of the write. MPI_Get_count counts
  // whole records of type t, so a short read does not give n.
  int count = -1;
  MPI_Get_count(&st, t, &count);
  EXPECT_EQ(count, n);
  MPI_File_close(&fh);
}

// A field of a record: where it is in memory and how long it is.
struct field_t {
  std::size_t offset, size;
};
// Takes offset and size from the compiler, so the list follows the struct's real layout, and needs
// no object because sizeof does not evaluate T::m.
#define FLD(T, m) \
  field_t { offsetof(T, m), sizeof(T::m) }

// The file image of records `r`: their fields back to back, in declaration order.
template <class T>
std::vector<unsigned char> packed(const T* r, int n, const std::vector<field_t>& fields) {
  // Only the listed bytes are copied, so padding between or after fields never enters the image.
  // Stepping with r + i moves by the full sizeof(T), padding included.
  std::vector<unsigned char> out;
  for (int i = 0; i < n; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(r + i);
    for (const field_t& f : fields) out.insert(out.end(), p + f.offset, p + f.offset + f.size);
  }
  return out;
}

// Lists index and coordinates for nv vertices stored from byte `base` of a record. Each vertex
// gives 4 + 24 = 28 file bytes, so a hex has 4 + 8 * 28 = 228 with its element index and a quad 4
// + 4 * 28 = 116.
std::vector<field_t> vertex_fields(std::size_t base, int nv) {
  std::vector<field_t> f;
  for (int k = 0; k < nv; ++k) {
    const std::size_t o = base + static_cast<std::size_t>(k) * sizeof(vmsh_vertex_t);
    f.push_back({o + offsetof(vmsh_vertex_t, v_idx), 4});
    f.push_back({o + offsetof(vmsh_vertex_t, v_xyz), 24});
  }
  return f;
}

}  // namespace

TEST_F(MpiTypes, SizesAndExtents) {
  struct row {
    const char* name;
    MPI_Datatype t;
    int file_size;
    std::size_t mem_size;
  };
  // The file sizes are written out as numbers because they are fixed by the formats, whereas the
  // memory sizes come from sizeof and may include padding.
  const row table[] = {
      {"vmsh_hex", mpi_vmsh_hex, 228, sizeof(vmsh_hex_t)},
      {"vmsh_quad", mpi_vmsh_quad, 116, sizeof(vmsh_quad_t)},
      {"vmsh_zone", mpi_vmsh_zone, 36, sizeof(vmsh_zone_t)},
      {"vmsh_curve", mpi_vmsh_curve, 532, sizeof(vmsh_curve_el_t)},
      {"re2v1_xyz", mpi_re2v1_data_xyz, 100, sizeof(re2v1_xyz_t)},
      {"re2v1_xy", mpi_re2v1_data_xy, 36, sizeof(re2v1_xy_t)},
      {"re2v1_cv", mpi_re2v1_data_cv, 32, sizeof(re2v1_curve_t)},
      {"re2v1_bc", mpi_re2v1_data_bc, 32, sizeof(re2v1_bc_t)},
      {"re2v2_xyz", mpi_re2v2_data_xyz, 200, sizeof(re2v2_xyz_t)},
      {"re2v2_xy", mpi_re2v2_data_xy, 72, sizeof(re2v2_xy_t)},
      {"re2v2_cv", mpi_re2v2_data_cv, 64, sizeof(re2v2_curve_t)},
      {"re2v2_bc", mpi_re2v2_data_bc, 64, sizeof(re2v2_bc_t)},
      {"stl_header", mpi_stl_header, 84, sizeof(stl_hdr_t)},
      {"stl_triangle", mpi_stl_triangle, 50, sizeof(stl_triangle_t)},
  };
  for (const row& r : table) {
    int size = 0;
    MPI_Aint lb = -1, extent = 0;
    MPI_Type_size(r.t, &size);
    MPI_Type_get_extent(r.t, &lb, &extent);
    EXPECT_EQ(size, r.file_size) << r.name;
    EXPECT_EQ(lb, 0) << r.name;
    // MPI steps from one record to the next by the extent. It must equal sizeof, or a call with
    // count above 1 would take the second record from the wrong address.
    EXPECT_EQ(static_cast<std::size_t>(extent), r.mem_size) << r.name;
  }
  // Makes sure the table holds a record whose size and extent differ, so that mixing up the two
  // cannot go unnoticed.
  EXPECT_GT(sizeof(stl_triangle_t), 50u) << "longer in memory than in the file";
  EXPECT_EQ(mpi_integer_size, 4);
  EXPECT_EQ(mpi_real_size, 4);
  EXPECT_EQ(mpi_double_precision_size, 8);
  EXPECT_EQ(mpi_real_prec_size, 8);
  EXPECT_EQ(mpi_character_size, 1);
}

TEST_F(MpiTypes, BasicSizesHoldBeforeInit) {
  const int32_t after_init[5] = {mpi_integer_size, mpi_real_size, mpi_double_precision_size,
                                 mpi_real_prec_size, mpi_character_size};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sizes_at_load[i], after_init[i]) << i;
}

TEST_F(MpiTypes, ZoneRecordBytes) {
  vmsh_zone_t z{1, 2, 3, 4, {5, 6, 7, 8}, 9};
  vmsh_zone_t back;
  const std::string p = tmp("zone");
  write_read(p, mpi_vmsh_zone, &z, &back, 1);
  // Nine 4-byte integers make the 36 bytes; numbering them 1 to 9 in field order makes any swapped
  // or shifted field visible.
  const int32_t expect[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const auto bytes = slurp(p);
  ASSERT_EQ(bytes.size(), 36u);
  EXPECT_EQ(std::memcmp(bytes.data(), expect, 36), 0);
  EXPECT_EQ(back.glb_pt_ids[3], 8);
  EXPECT_EQ(back.type, 9);
  std::remove(p.c_str());
}

// N records of every kind with random contents: the file holds their fields back to back and
// reading them back gives the same fields.
TEST_F(MpiTypes, RecordArraysRoundTrip) {
  std::mt19937 gen(7);
  // `proto` is passed only for its type, which the lambda recovers as T; its value is not used.
  auto check = [&](const char* name, MPI_Datatype t, auto proto, const std::vector<field_t>& f) {
    using T = decltype(proto);
    // Filling the object byte by byte and comparing raw bytes is valid only for trivially copyable
    // types.
    static_assert(std::is_trivially_copyable_v<T>);
    constexpr int n = 5;
    std::vector<T> src(n), dst(n);
    // Padding gets random bytes too, so a datatype that wrote padding to the file would fail the
    // image comparison. Random bits may form NaNs, which does no harm because only bytes are
    // compared.
    for (auto& r : src) {
      auto* b = reinterpret_cast<unsigned char*>(&r);
      for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(gen());
    }
    // Starts from zeros, so a field that the read leaves out stays different from its random
    // source.
    std::memset(static_cast<void*>(dst.data()), 0, sizeof(T) * n);
    const std::string p = tmp(name);
    write_read(p, t, src.data(), dst.data(), n);
    const auto image = packed(src.data(), n, f);
    int size = 0;
    MPI_Type_size(t, &size);
    // Guards the field list itself: a field forgotten in the list makes the image shorter than the
    // datatype's size times n.
    EXPECT_EQ(image.size(), static_cast<std::size_t>(size) * n)
        << name << ": fields cover the record";
    EXPECT_EQ(slurp(p), image) << name;
    // Packs the records read back before comparing, since their padding is not restored from the
    // file and may differ from the source.
    EXPECT_EQ(packed(dst.data(), n, f), image) << name;
    std::remove(p.c_str());
  };
  {
    auto f = vertex_fields(offsetof(vmsh_hex_t, v), 8);
    // The element index comes before the vertices in the file, so it goes to the front of the
    // list; the order of the list is the order of the expected bytes.
    f.insert(f.begin(), FLD(vmsh_hex_t, el_idx));
    check("hex", mpi_vmsh_hex, vmsh_hex_t{}, f);
  }
  {
    auto f = vertex_fields(offsetof(vmsh_quad_t, v), 4);
    f.insert(f.begin(), FLD(vmsh_quad_t, el_idx));
    check("quad", mpi_vmsh_quad, vmsh_quad_t{}, f);
  }
  check("zone", mpi_vmsh_zone, vmsh_zone_t{},
        {FLD(vmsh_zone_t, e), FLD(vmsh_zone_t, f), FLD(vmsh_zone_t, p_e), FLD(vmsh_zone_t, p_f),
         FLD(vmsh_zone_t, glb_pt_ids), FLD(vmsh_zone_t, type)});
  check("curve", mpi_vmsh_curve, vmsh_curve_el_t{},
        {FLD(vmsh_curve_el_t, el_idx), FLD(vmsh_curve_el_t, curve_data),
         FLD(vmsh_curve_el_t, curve_type)});
  check("v1xyz", mpi_re2v1_data_xyz, re2v1_xyz_t{},
        {FLD(re2v1_xyz_t, rgroup), FLD(re2v1_xyz_t, x), FLD(re2v1_xyz_t, y), FLD(re2v1_xyz_t, z)});
  check("v1xy", mpi_re2v1_data_xy, re2v1_xy_t{},
        {FLD(re2v1_xy_t, rgroup), FLD(re2v1_xy_t, x), FLD(re2v1_xy_t, y)});
  check("v1cv", mpi_re2v1_data_cv, re2v1_curve_t{},
        {FLD(re2v1_curve_t, elem), FLD(re2v1_curve_t, zone), FLD(re2v1_curve_t, point),
         FLD(re2v1_curve_t, type)});
  check("v1bc", mpi_re2v1_data_bc, re2v1_bc_t{},
        {FLD(re2v1_bc_t, elem), FLD(re2v1_bc_t, face), FLD(re2v1_bc_t, bc_data),
         FLD(re2v1_bc_t, type)});
  check("v2xyz", mpi_re2v2_data_xyz, re2v2_xyz_t{},
        {FLD(re2v2_xyz_t, rgroup), FLD(re2v2_xyz_t, x), FLD(re2v2_xyz_t, y), FLD(re2v2_xyz_t, z)});
  check("v2xy", mpi_re2v2_data_xy, re2v2_xy_t{},
        {FLD(re2v2_xy_t, rgroup), FLD(re2v2_xy_t, x), FLD(re2v2_xy_t, y)});
  check("v2cv", mpi_re2v2_data_cv, re2v2_curve_t{},
        {FLD(re2v2_curve_t, elem), FLD(re2v2_curve_t, zone), FLD(re2v2_curve_t, point),
         FLD(re2v2_curve_t, type)});
  check("v2bc", mpi_re2v2_data_bc, re2v2_bc_t{},
        {FLD(re2v2_bc_t, elem), FLD(re2v2_bc_t, face), FLD(re2v2_bc_t, bc_data),
         FLD(re2v2_bc_t, type)});
  check("stlhdr", mpi_stl_header, stl_hdr_t{}, {FLD(stl_hdr_t, hdr), FLD(stl_hdr_t, ntris)});
  check("stltri", mpi_stl_triangle, stl_triangle_t{},
        {FLD(stl_triangle_t, n), FLD(stl_triangle_t, vert1), FLD(stl_triangle_t, vert2),
         FLD(stl_triangle_t, vert3), FLD(stl_triangle_t, attrib)});
}

TEST_F(MpiTypes, Re2NumbersAsStored) {
  // Fixes the member types at compile time: element and face numbers are doubles in the version 2
  // record, while the version 1 element number is a 32-bit integer.
  static_assert(std::is_same_v<decltype(re2v2_bc_t::elem), double>);
  static_assert(std::is_same_v<decltype(re2v2_bc_t::face), double>);
  static_assert(std::is_same_v<decltype(re2v1_bc_t::elem), int32_t>);
  re2v2_bc_t src;
  src.elem = 12.0;
  src.face = 3.0;
  src.bc_data = {1, 2, 3, 4, 5};
  // Copies exactly the 8 characters, without the literal's terminating zero.
  std::memcpy(src.type.data(), "P       ", 8);
  re2v2_bc_t back;
  const std::string p = tmp("v2bc1");
  write_read(p, mpi_re2v2_data_bc, &src, &back, 1);
  const auto bytes = slurp(p);
  ASSERT_EQ(bytes.size(), 64u);
  double e = 0, f = 0;
  // Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
  // trouble.
  std::memcpy(&e, bytes.data(), 8);
  std::memcpy(&f, bytes.data() + 8, 8);
  EXPECT_EQ(e, 12.0);
  EXPECT_EQ(f, 3.0);
  // The type text follows two doubles and five data values: 2 * 8 + 5 * 8 = 56.
  EXPECT_EQ(bytes[56], 'P');
  EXPECT_EQ(back.elem, 12.0);
  EXPECT_EQ(back.bc_data[4], 5.0);
  std::remove(p.c_str());
}

TEST_F(MpiTypes, FreeReleasesTheHandles) {
  // The handles are committed between init and free (checked by the tests above); a free
  // and a new init in the same process give committed handles again.
  vork_mpi_types_free();
  EXPECT_EQ(mpi_vmsh_hex, MPI_DATATYPE_NULL);
  EXPECT_EQ(mpi_stl_triangle, MPI_DATATYPE_NULL);
  // Building again also leaves valid handles for teardown and for whatever runs after this test.
  vork_mpi_types_init();
  int size = 0;
  MPI_Type_size(mpi_stl_triangle, &size);
  EXPECT_EQ(size, 50);
}
