#pragma once
// nek5000 re2 mesh files: the reader (single- and double-precision records, short and long
// headers) into a finalized mesh_t, and the writer of a minimal single-precision "#v001"
// file. Boundary codes become labeled facet zones 1..20 and periodic facets; curved-edge
// records become the mesh's curve data.
//
// The reader works on any number of ranks and gives the ids of a one-rank read: element ids
// from 1 in file order, vertex ids in order of first appearance (re2_ids.hpp). Each rank reads
// its own block of element records and the whole curve and boundary sections. The writer
// works on any number of ranks too.
//
// Also here: the pieces the rea reader shares with this one (vertex and face permutations,
// boundary kinds and their labeled zones).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/generic_file.hpp"

namespace vork {

class mesh_t;

class re2_file_t : public generic_file_t {
 public:
  std::unique_ptr<generic_file_t> clone() const override {
    return std::make_unique<re2_file_t>(*this);
  }
  /// Fills a mesh_t from the file and finalizes it. Collective over vork_comm.
  void read(data_ref_t data) override;
  /// Writes a mesh_t as a "#v001" file, replacing any file of that name: the elements, then
  /// a zero curve count and a zero boundary count. Collective.
  void write(data_ref_t data, std::optional<double> t = std::nullopt) override;
};

/// Reads the re2 file `fname` into `msh` (the whole read of re2_file_t, without the
/// existence and data checks). Collective over vork_comm.
void re2_file_read_mesh(mesh_t& msh, const std::string& fname);

// ---- Shared with the rea reader ------------------------------------------------------------

/// Mesh vertex k is file vertex nek_vertex_order[k] (and back): vertices 3 and 4, 7 and 8
/// change places.
inline constexpr std::array<int, 8> nek_vertex_order = {0, 1, 3, 2, 4, 5, 7, 6};
/// Mesh facet of file face k (both from 0).
inline constexpr std::array<int32_t, 6> nek_facet_map = {2, 1, 3, 0, 4, 5};

/// True when rank 0 finds the file; the answer is broadcast (collective over vork_comm).
bool nek_file_exists(const std::string& fname);

/// The six boundary kinds that become labeled zones numbered after the explicit labels.
enum class nek_kind_t { none = -1, w = 0, v, o, sym, on, shl };
inline constexpr int NEK_NUM_KINDS = 6;

/// The zone numbers of the kinds within one read: a kind takes the next counter value, from
/// 1, when its first record is met; each zone is logged once.
class nek_labels_t {
 public:
  /// `rea` selects the rea reader's message for a zone beyond 20.
  explicit nek_labels_t(bool rea) : rea_(rea) { offset_.fill(-1); }
  /// The kind's offset, assigning the next one when it has none yet.
  int32_t offset(nek_kind_t kind);
  /// Zone base + offset of `kind`: stops beyond 1..20; logs "<code> => Labeled index <zone>"
  /// the first time the zone is met; marks facet f of local element e when `apply`.
  void mark(mesh_t& msh, bool apply, int32_t f, int32_t e, std::string_view code,
            nek_kind_t kind, int32_t base);

 private:
  bool rea_;
  std::array<int32_t, NEK_NUM_KINDS> offset_{};
  int32_t counter_ = 1;
  std::array<bool, 21> logged_{};
};

/// Boundary codes that a read turns into no zone (any but the kinds, explicit labels, "P" and
/// "E"), tallied over the records of the whole file in the same way on every rank.
class nek_unread_codes_t {
 public:
  /// Notes one record with such a code; facet f of local element l is kept when `own`.
  void note(const std::string& code, bool own, int32_t f, int32_t l);
  /// After finalize: for each code, in order of first appearance in the file, rank 0 warns
  /// "<n> boundary facets of <fname> carry the code '<code>', which vork does not read; they
  /// belong to no zone", n counting the facets without a neighbour over all ranks (none: no
  /// line), and records those codes with their counts and the file's name in the mesh for the
  /// stop on facets in no zone. Collective over vork_comm.
  void report(mesh_t& msh, const std::string& fname) const;

 private:
  std::vector<std::string> codes_;                // in order of first appearance
  std::vector<std::array<int32_t, 3>> facets_;    // this rank's (facet, element, code index)
};

/// Looks beside the mesh `fname` for the map files a read takes: reads nothing, but when no
/// ".map" file exists and a binary ".ma2" one does, warns once that vork reads ".map" files
/// only and does not read it. True when the ".map" file exists. Collective over vork_comm.
bool nek_map_file_exists(const std::string& fname, const std::string& map_name);

/// The solid elements of a conjugate heat-transfer mesh: its NEL elements hold NELV fluid ones
/// first, which vork reads, and NEL - NELV solid ones, whose records it skips. Logs "<fname>
/// holds <nel> elements, <nelv> of them fluid: the <nel - nelv> solid elements are not read"
/// ("the solid element is not read" for one) when there are any; nothing otherwise.
void nek_note_solid_elements(const std::string& fname, int32_t nel, int32_t nelv);

/// What a warning that treats the mesh as non-curved adds: ". <sides> curved sides dropped,
/// <circles> of them circles (C)".
std::string nek_dropped_curves_text(int64_t sides, int64_t circles);

/// The value v truncated to an integer when it is finite and fits int32.
std::optional<int32_t> nek_trunc_i32(double v);

}  // namespace vork
