#pragma once
// The checkpoint record of a case as one output: a numbered series of checkpoint files
// (fluid00000.chkp, ...), or one file written over each time with the overwrite flag.
#include <optional>
#include <string_view>

#include "io/output.hpp"

namespace vork {

class chkp_t;

class chkp_output_t : public output_t {
 public:
  ~chkp_output_t() override { chkp_output_t::free(); }

  /// File path + name + suffix (".chkp"; ".h5" for format "hdf5"), name "fluid" when none is
  /// given; the record is borrowed.
  void init(chkp_t& chkp, std::optional<std::string_view> name = std::nullopt,
            std::optional<std::string_view> path = std::nullopt,
            std::optional<std::string_view> format = std::nullopt,
            std::optional<bool> overwrite = std::nullopt);
  /// Brings the record to the host and writes it with time t.
  void sample(double t) override;
  /// Removes the checkpoint file written last and then its companion (rank 0), so that the
  /// checkpoint before it is the newest until this one is written again. Nothing for an
  /// unnumbered file (the overwrite flag), which holds the only checkpoint, or before a write.
  void withdraw();
  /// Releases the file and lets go of the record, which is not touched.
  void free() override;

  chkp_t* chkp = nullptr;
};

}  // namespace vork
