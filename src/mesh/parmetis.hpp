#pragma once
// Partitioning entry points of the ParMETIS interface. This build carries no ParMETIS: both
// stop the run, so a case that asks for load balancing stops inside the partitioner.
#include <cstdint>
#include <vector>

namespace vork {

class mesh_t;

inline constexpr const char* PARMETIS_MISSING = "VORK needs to be built with ParMETIS support";

/// Would fill `parts` with the new owner rank of every local element of `msh`; the two
/// optional weight arrays belong to a build with ParMETIS. Stops with PARMETIS_MISSING.
[[noreturn]] void parmetis_partition_mesh(mesh_t& msh, std::vector<int32_t>& parts,
                                          const std::vector<int32_t>* element_weights = nullptr,
                                          const std::vector<int32_t>* point_weights = nullptr);
/// The simpler variant with no caller. Stops with PARMETIS_MISSING.
[[noreturn]] void parmetis_partition_simple(mesh_t& msh, std::vector<int32_t>& parts);

}  // namespace vork
