#pragma once
// A point zone: the named subset of one rank's quadrature points (positions, from 0, into the
// point arrays of a dofmap and so into every field on it) whose coordinates satisfy a
// geometric criterion. Built in three steps: init from the zone's JSON object, map (scan a
// dofmap), finalize (the collected positions become the mask). No step communicates.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adt/stack.hpp"
#include "common/json_utils.hpp"
#include "common/mask.hpp"

namespace vork {

class dofmap_t;

/// Zone names are stored cut to this many characters, without trailing blanks.
inline constexpr std::size_t POINT_ZONE_NAME_LEN = 80;

class point_zone_t {
 public:
  point_zone_t() = default;
  point_zone_t(const point_zone_t&) = delete;
  point_zone_t& operator=(const point_zone_t&) = delete;
  virtual ~point_zone_t() { free_base(); }

  /// True when the point (x, y, z), point (j, k, l) of element e (all from 0), is inside.
  virtual bool criterion(double x, double y, double z, int32_t j, int32_t k, int32_t l,
                         int32_t e) const = 0;
  /// Appends one position; stops with "Point zone already finalized" once finalized.
  void add(int32_t index);
  /// Reads the zone's keys from its own JSON object (defaults are written into it) and sets
  /// the zone up; `size` is the initial capacity of the position list.
  virtual void init(json_file& json, std::optional<int32_t> size = std::nullopt) = 0;
  /// Unfinalized, size 0, no positions, no mask. Safe on a zone never set up.
  void free_base();
  /// Adds every selected point of `dof`, in position order; with full_elements, every point
  /// of an element with a selected point, and the element is left at once.
  void map(const dofmap_t& dof);
  /// free_base, then an empty position list of capacity `size` (stack default when absent),
  /// the name cut to 80 characters and the two flags.
  void init_base(std::optional<int32_t> size, std::string_view name, bool invert,
                 bool full_elements);
  /// Releases the zone's own parameters and runs free_base.
  virtual void free() = 0;
  /// The collected positions become the mask, in the order added; nothing when finalized.
  void finalize();

  mask_t mask;          // the selected positions, set by finalize
  stack_i4_t scratch;   // collects positions while the zone is built
  int32_t size = 0;     // number of selected points; 0 until finalized
  bool finalized = false;
  std::string name;     // at most 80 characters, no trailing blanks
  bool invert = false;          // select where the criterion is false
  bool full_elements = false;   // select whole elements
};

/// Owns one zone (empty by default): the slots of the zone registry and of a combined zone's
/// inner sub-zones.
struct point_zone_wrapper_t {
  std::unique_ptr<point_zone_t> pz;
};

/// Refers to a zone it does not own (null by default).
struct point_zone_pointer_t {
  point_zone_t* pz = nullptr;
};

/// The stored form of a zone name: cut to 80 characters, without trailing blanks.
std::string point_zone_name_store(std::string_view name);

/// "invert" and "full_elements" of a zone's JSON object, both false by default.
void point_zone_read_flags(json_file& json, bool& invert, bool& full_elements);

/// Deep copies of the children of a JSON array or object, each a document of its own; none
/// for a missing node or a scalar.
std::vector<json_file> point_zone_children(const json_file* node);

}  // namespace vork
