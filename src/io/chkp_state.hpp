#pragma once
// The companion file of a checkpoint ("fluid00003.state" beside "fluid00003.chkp"): what a
// restart needs that the checkpoint's fixed layout has no place for, namely the exact step
// count and the parts the record carries (chkp_carried_t: the running means of every
// statistics component with their accumulated times and last-sample times, the variable time
// step's controller state), and the checks of both files. Native byte order:
//   char[8] "VORKSTAT", int32 version (3), int32 part count, int64 bytes of this header,
//   uint64 checksum of this file (taken with this word 0), uint64 checksum of the
//   checkpoint, int64 bytes of the checkpoint (both io/file_checksum), uint64 checksum of
//   the record (the bytes up to the step count, taken with both checksum words 0),
//   real64 time, real64 tlag[10], real64 dtlag[10], int64 step count,
//   per part: int32 key length, the key, int32 real count, int32 int count, int32 field
//   count, per field (int32 values per element, int32 global elements), the reals, the ints
//   (int64 each); zero bytes up to a multiple of 8;
// then the fields of every part in that order, each in global element order (any rank count
// reads it). Version 2 (without the record's checksum) and version 1 (no checksums, the time
// right after the header's size) are still read.
// The time and the lags tie the file to its checkpoint: a companion whose time or lags differ
// from the checkpoint's belongs to another one and is not used; one that does not match its
// own checksum is damaged and not used either, but its record, when it matches its own
// checksum, still tells a damaged checkpoint.
#include <cstdint>
#include <optional>
#include <string>

namespace vork {

class chkp_t;

/// The companion of the checkpoint `chkp_name`: its suffix replaced by "state" (appended when
/// it has none).
std::string chkp_state_name(const std::string& chkp_name);

/// Writes the companion of the checkpoint `chkp_name` of time t, of checksum `chkp_sum` and
/// `chkp_bytes` bytes, from the record's step count and carried parts, under a temporary name
/// renamed when complete (as checkpoints are). Nothing when the record has no step count (a
/// record outside a case). Collective.
void chkp_state_write(const chkp_t& c, const std::string& chkp_name, double t,
                      uint64_t chkp_sum, int64_t chkp_bytes);

/// Before a restart from the checkpoint `chkp_name`, ahead of any file written: when its
/// companion's record of it (size, checksum, time) is sound, a checkpoint of another size or
/// checksum is damaged; one of another time too when its other bytes are those recorded (its
/// time bytes changed), and one too short to hold a time at all. Returns the message that says
/// so ("Checkpoint <name> is damaged: ..."), else "". Anything else (no companion, a foreign
/// one, a checkpoint that cannot be opened) is left to the checks that follow. Collective.
std::string chkp_state_damage(const std::string& chkp_name);

/// The time that the companion of the checkpoint `chkp_name` recorded, when its record of the
/// checkpoint matches its checksum: for a checkpoint that holds no time of its own. Local (this
/// rank alone reads it).
std::optional<double> chkp_state_recorded_time(const std::string& chkp_name);

/// Reads the companion of the checkpoint `chkp_name`, just read into `c`: the step count into
/// `c.restored_tstep` and every carried part it holds, of the same key and sizes, into that
/// part (`restored` true); distributed parts only when `fields_readable` (the checkpoint is of
/// the case's mesh). A missing, damaged or foreign companion restores nothing. Returns "" when
/// the file was used, else why not (for a warning). Collective.
std::string chkp_state_read(chkp_t& c, const std::string& chkp_name, bool fields_readable);

}  // namespace vork
