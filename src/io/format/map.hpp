#pragma once
// Contents of a nek5000 map file: per element its partition number and its vertex ids.
#include <cstdint>
#include <vector>

namespace vork {

class mesh_t;

class map_t {
 public:
  /// Releases what the map held, stores the counts and sizes both arrays for them.
  void init(int32_t nel, int32_t nlv);
  /// As init with the mesh's local element count and vertices per element.
  void init(const mesh_t& msh);
  /// Releases both arrays; safe on an empty map.
  void free();

  int32_t nel = 0;              // elements
  int32_t nlv = 0;              // vertex ids per element (4 in 2-D, 8 in 3-D)
  std::vector<int32_t> imap;    // per element: its partition number
  std::vector<int32_t> vertex;  // per element its nlv ids together: vertex[e*nlv + k]
  // The first two values of the file's header line as read: its element count and its number
  // of distinct vertex ids (the readers check the file against the mesh with them).
  int32_t file_nel = 0;
  int32_t file_nids = 0;
};

}  // namespace vork
