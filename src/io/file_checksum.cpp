/*
 * Computes a position-dependent checksum of a file, either from parts handed to add or by reading
 * an open file collectively. Each word is mixed with its position and added to a running sum,
 * which total then reduces over the ranks.
 */
#include "io/file_checksum.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "io/mpi_io_check.hpp"

namespace vork {

namespace {

uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

// The position is mixed first, so equal words at different places contribute differently. The
// added constant keeps position 0 from mixing to 0, which would let a zero word there add nothing.
uint64_t file_checksum_t::word_mix(uint64_t word, int64_t position) {
  const uint64_t p = mix64(static_cast<uint64_t>(position) * 0x9E3779B97F4A7C15ULL +
                           0x632BE59BD9B4E019ULL);
  return mix64(word ^ p);
}

void file_checksum_t::add(const void* bytes, int64_t n, int64_t at) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  const int64_t first = at / 8;
  const int64_t whole = n / 8;
  for (int64_t k = 0; k < whole; ++k) {
    uint64_t w;
    std::memcpy(&w, b + 8 * k, sizeof w);
    add_word(w, first + k);
  }
  if (n % 8 != 0) {
    // Starting from zero supplies the padding: with n = 20 and at = 16, words 2 and 3 are whole
    // and the last 4 bytes fill part of word 4.
    uint64_t w = 0;
    std::memcpy(&w, b + 8 * whole, static_cast<std::size_t>(n % 8));
    add_word(w, first + whole);
  }
}

uint64_t file_checksum_t::total(MPI_Comm comm) const {
  uint64_t s = sum;
  MPI_Allreduce(MPI_IN_PLACE, &s, 1, MPI_UINT64_T, MPI_SUM, comm);
  return s;
}

std::optional<uint64_t> file_checksum_of(MPI_File fh, MPI_Offset size, MPI_Comm comm) {
  int rank = 0, ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  // Whole words for every rank but the last, which takes the rest with the file's tail.
  const int64_t words = (size + 7) / 8;
  // Rounded up, so trailing ranks may get less or nothing: 20 bytes on 2 ranks are 3 words, share
  // 2, giving bytes 0-16 and 16-20.
  const int64_t share = (words + ranks - 1) / ranks;
  const int64_t lo = std::min<int64_t>(size, std::min<int64_t>(words, share * rank) * 8);
  const int64_t hi = std::min<int64_t>(size, std::min<int64_t>(words, share * (rank + 1)) * 8);
  constexpr int64_t chunk = int64_t{1} << 23;  // bytes per read, a multiple of 8
  const int64_t rounds = (8 * share + chunk - 1) / chunk;  // the same on every rank
  std::vector<unsigned char> buf(static_cast<std::size_t>(std::min<int64_t>(chunk, 8 * share)));
  file_checksum_t sum;
  bool ok = true;
  for (int64_t r = 0; r < rounds; ++r) {
    const int64_t from = std::min(hi, lo + r * chunk);
    const int n = static_cast<int>(std::min(hi, from + chunk) - from);
    MPI_Status st;
    const int rc = MPI_File_read_at_all(fh, from, buf.data(), n, MPI_BYTE, &st);
    // A failure is remembered without leaving the loop, because the other ranks still expect this
    // one in the remaining collective reads.
    ok = mpi_io_ok(rc, &st, MPI_BYTE, n) && ok;
    if (n > 0) sum.add(buf.data(), n, from);
  }
  int failed = ok ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_LOR, comm);
  if (failed != 0) return std::nullopt;
  return sum.total(comm);
}

}  // namespace vork
