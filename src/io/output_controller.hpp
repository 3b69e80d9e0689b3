#pragma once
// The outputs of a case, each with its own schedule. The controller does not own the outputs;
// it owns one time-based controller per output. Every rank holds the same list in the same
// order, so all ranks write the same outputs together.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/time_based_controller.hpp"
#include "io/output.hpp"

namespace vork {

class time_state_t;

class output_controller_t {
 public:
  output_controller_t() = default;
  output_controller_t(const output_controller_t&) = delete;
  output_controller_t& operator=(const output_controller_t&) = delete;
  ~output_controller_t() { free(); }

  /// What a pass does with the checkpoints of its step.
  enum class checkpoints_t {
    as_due,  // written when due, after every other output
    /// A checkpoint written earlier at this step is written again into its own file after the
    /// others when any other output is written now, so that it holds what they left
    /// (statistics windows closed by them); it is removed before they are written (a numbered
    /// one), so that a run killed in between has an older checkpoint as its newest, of which
    /// every later file is the restart's to write again.
    last,
    /// Not written at all: the end step leaves them to the end pass that follows, which
    /// writes them after every output of the end.
    held,
  };

  /// Writes every output that is due (every output when forced, but one already written at
  /// this step unless `rewrite`: the run's last write at its end adds no copy of an output due
  /// at the end time) and logs each write, the checkpoints after all others and as
  /// `checkpoints` says. Starts and ends with a barrier on vork_comm, also when nothing is
  /// due. A forced call first gives the outputs that cannot write otherwise their files (see
  /// `claim`), stopping on a clash. Collective.
  void execute(const time_state_t& time, bool force = false, bool rewrite = false,
               checkpoints_t checkpoints = checkpoints_t::as_due);
  /// Appends `out` with its schedule: control word and value as the time-based controller
  /// takes them, or "org" for a full copy of the first output's controller. The lists double
  /// when full. Logs the section "Adding write output".
  void add(output_t& out, double value, std::string_view control,
           std::optional<double> start_time = std::nullopt);
  /// Notes that the output set by `key` (the path of its file-name key,
  /// "case.fluid.output_filename") writes the files of `file`: every output of a case, in
  /// this list or not, takes its files here at set-up. Stops with "Two outputs write the file
  /// <name>, each over the other's: give each its own file name (<first key> and <key>)" when
  /// another output took them: the first file each writes is compared as an absolute path
  /// (out/p.csv, ./out/p.csv and /run/out/p.csv run in /run are one file). An fld series
  /// reaches more names than its first: the series file <stem><N>.nek5000 of the files a
  /// restart continues from number N, and with `continued` (the output's continued_stem())
  /// the series <continued><N>0 a restart begins. Two series in one folder that can come to
  /// one data or series file stop with "Two outputs can come to write the file <name>, each
  /// over the other's: a restart goes on in series named by the file name and a number, so
  /// give each a file name that is not the other's followed by digits (<first key> and
  /// <key>)", the file one that both could write (the fluid's "field" from file 10 and a
  /// series "field1" from its start: out/field10.nek5000). Nothing happens for a file without
  /// a format object; a `file` that took files before gives them up first. An output of this
  /// list (added before its claim) that can never write, its schedule "never" without
  /// `output_at_end`, takes its files only when a forced `execute` comes to write it (which
  /// then stops as above on a clash): until then no other output's files meet its own.
  /// A file of it that the file system cannot hold (check_fits), and what would refuse its
  /// write (check_places), stop the set-up too, naming `key`.
  void claim(const file_t& file, std::string_view key, std::string_view continued = {});
  /// claim for a file that the set-up writes once, by no output of this list (a moving body's
  /// base shape): `file` need not outlive the call, and the file stays taken until `free`.
  void claim_set_up_file(const file_t& file, std::string_view key);
  /// Releases both lists and the files taken (the outputs are not touched); count and
  /// capacity 0.
  void free();
  /// After a restart: every output continues its numbering from the restart time, the
  /// time-mode outputs their schedule too (step-mode ones follow the step counter, which the
  /// restart continued). The numbering goes on from the files the run wrote: turns of the
  /// schedule before an output's first write (statistics before their start time) are not
  /// counted, found by replaying the step times (exactly with the run's `fixed_step`, else
  /// estimated with the mean step). A number whose file exists already is passed over, so no
  /// file of the run before is written over. Collective (rank 0 looks at the files).
  void set_counter(const time_state_t& time, std::optional<double> fixed_step = std::nullopt);
  /// After a restart from a checkpoint of time `time.t`, before `set_counter`: what the run
  /// before wrote later than that (by more than a tenth of the checkpoint's last step; from
  /// the start's checkpoint, which has none, every file of a later time) goes,
  /// so that the folder holds what one run through would. First the numbered checkpoints,
  /// the newest first, each before its companion (and companions a kill left alone above the
  /// newest checkpoint kept); one that holds no time of its own (emptied, cut within its
  /// header, a time that is no number) by the time its companion recorded, else, later when
  /// its number is above that of a checkpoint of its series that stays, before the others; then, output by output, every series of an fld output (its own
  /// and those earlier restarts continued it in, see `claim`), each series file cut to the
  /// files that stay before the later data files go (a listed file that a kill left under its
  /// temporary name is listed no more, also when nothing else goes), and the rows of headerless
  /// tables (statistics profiles, spatial averages), whose first column is the time. So a
  /// kill at any moment of it leaves a folder whose newest checkpoint has every file of the
  /// run up to its time and no series file that lists a missing file. The restart writes each
  /// again. Says so in one log line when anything went. Rank 0 looks at the files. Collective.
  /// Within a restart's span of vork_start_files what goes and the bytes cut wait under hidden
  /// names until the first step has passed: a stop before puts them back.
  void remove_after(const time_state_t& time);
  /// free(), then room for `capacity` outputs (default 1) ending at `time_end`.
  void init(double time_end, std::optional<int32_t> capacity = std::nullopt);
  /// Every controller's count and every output's counter and start counter become n.
  void set_write_count(int32_t n);

  std::vector<output_t*> outputs;                   // entry i: output i (not owned)
  std::vector<time_based_controller_t> controllers; // entry i schedules output i
  int32_t count = 0;
  int32_t capacity = 0;
  double time_end = 0.0;
  /// Whether the run's end and a stop write every output, those of the schedule "never" too
  /// (the case's `output_at_end`); kept by `init`.
  bool output_at_end = true;

 private:
  std::vector<int32_t> written_step_;  // entry i: the step output i was last written at, or -1
  struct claimed_t {
    const file_t* owner;  // compared only: an output set up anew takes its files again
    std::string first;    // the first file written, as named
    std::string path;     // the first file written, absolute and normalised
    std::string key;
    std::string folder;     // of an fld series: its folder, absolute and normalised; else empty
    std::string stem;       // of an fld series: the name of its data files before "0.f"
    std::string continued;  // of an fld series: its continued stem
    bool dormant = false;   // of an output that cannot write: taken when a forced write comes
  };
  // claim: `owner` the output that takes the files, or null for a file of the set-up.
  void take(const file_t* owner, const file_t& file, std::string_view key,
            std::string_view continued);
  // Stops when another claim that is not dormant takes a file of `mine`.
  void check_claim(const claimed_t& mine) const;
  /// Stops every rank, naming `key`, when the file system cannot hold a file of `ft` (first
  /// file `first`): a name cut by the file layer, or one of get_next_output_fnames that
  /// path_too_long refuses: "The file name <first> is too long for the file system: <why>.
  /// Give <key> a shorter name". Collective over vork_comm.
  static void check_fits(const generic_file_t& ft, const std::string& first,
                         std::string_view key);
  /// Stops every rank, naming `key`, when a file of `ft` (first file `first`, every one of
  /// get_next_output_fnames, and the files of the later numbers of a numbered series found in
  /// its folder) could not be written where it goes: its folder does not exist
  /// ("The folder out/sub of the file out/sub/p.csv does not exist: give <key> a name in a
  /// folder that exists, or make the folder first"), something other than a regular file
  /// stands at its path ("The file out/b.csv of <key> is a folder: move the folder away, or
  /// change <key>"; "The file out/field0.nek5000 of <key> (written with out/field0.f00000) is
  /// a fifo, not a regular file: move it away, or change <key>"), or this process may not
  /// write into its folder ("The folder out/sub of the file out/sub/p.csv of <key> cannot be
  /// written into: Permission denied. Let this run write there, or change <key>"). A regular
  /// file there is the output's to replace or append to. Rank 0 looks. Collective over
  /// vork_comm.
  static void check_places(const generic_file_t& ft, const std::string& first,
                           std::string_view key);
  std::vector<claimed_t> claimed_;
};

/// The numbered files in the folder of `stem` (a path and a name) whose names are the name,
/// `infix`, five digits and `suffix`, by their number. Local.
std::map<int32_t, std::string> numbered_files(const std::string& stem, std::string_view infix,
                                              std::string_view suffix);

/// Barriers that output_controller_t::execute has made in this process; tests read it.
extern int64_t output_controller_barriers;
/// Called on rank 0 after each step of output_controller_t::remove_after (a file removed, a
/// series file or a table cut); when it returns false the clean-up stops there, as a kill
/// would stop it. Null but in tests.
extern bool (*output_controller_removal_hook)();

}  // namespace vork
