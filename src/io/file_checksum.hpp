#pragma once
// A checksum of a file's bytes that the ranks holding parts of the file add up in any order:
// the sum, modulo 2^64, of a mix of every 8-byte word (the last one padded with zero bytes)
// with its position in the file. Any change of a word, and any word moved, changes it with
// near certainty; the same file gives the same sum on every rank count.
#include <mpi.h>

#include <cstdint>
#include <optional>

namespace vork {

/// The sum of the words of one file, added part by part.
class file_checksum_t {
 public:
  /// Adds `n` bytes found at byte `at` of the file (a multiple of 8); a part whose length is
  /// not a multiple of 8 is the file's last, its last word padded with zeros. Local.
  void add(const void* bytes, int64_t n, int64_t at);
  /// Adds the contribution of one word `word` at word position `position`. Local.
  void add_word(uint64_t word, int64_t position) { sum += word_mix(word, position); }
  /// The sum over the ranks of `comm`. Collective.
  uint64_t total(MPI_Comm comm) const;

  static uint64_t word_mix(uint64_t word, int64_t position);
  uint64_t sum = 0;
};

/// The checksum of the open file `fh` of `size` bytes as it lies on disk, read in parts by
/// every rank of `comm`. No value when a read fails on any rank. Collective.
std::optional<uint64_t> file_checksum_of(MPI_File fh, MPI_Offset size, MPI_Comm comm);

}  // namespace vork
