#pragma once
// The data streaming component: hands registry fields (and once, optionally, the mesh
// coordinates) to a streaming channel on its compute schedule. The channel needs ADIOS2,
// absent from this build: the component validates its field list and then stops the run in
// its set-up. The size test is local to each rank, so ranks may stop with different messages.
#include <string>
#include <string_view>
#include <vector>

#include "simulation_components/data_streamer.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

/// Streamed field names are held in this many characters.
inline constexpr size_t DATA_STREAMER_NAME_LEN = 256;

class data_streamer_simcomp_t final : public simulation_component_t {
 public:
  /// free() when a set-up began and no free followed (a fresh component stays quiet).
  ~data_streamer_simcomp_t() override {
    if (set_up_) data_streamer_simcomp_t::free();
  }

  /// "name" (default "data_streamer_simcomp"), "fields" (required), "start_time" (default
  /// -1.0, a constant name allowed), "stream_mesh" (default false); the base, then
  /// init_from_components.
  void init(json_file& json, case_t& c) override;
  /// From typed values, the base set already: the names, the check, the channel and the
  /// optional mesh coordinates.
  void init_from_components(std::string_view name_in, const std::vector<std::string>& names,
                            double start, bool stream_mesh);
  /// The field list: not empty, every field of the first one's size. In this build it always
  /// ends with the missing-ADIOS2 stop.
  void check();
  /// The base, the names, the start time and the channel (whose free warns in this build).
  void free() override;

  std::vector<std::string> field_names;  // blank-padded to DATA_STREAMER_NAME_LEN
  double start_time = -1.0;
  data_streamer_t streamer;
  bool checked = false;

 protected:
  void compute_(const time_state_t& time) override;

 private:
  bool set_up_ = false;  // a set-up began since the last free
};

}  // namespace vork
