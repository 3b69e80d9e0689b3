#pragma once
// The process-wide pseudo-random generator: uniform doubles in [0, 1). Its whole state can
// be read into a seed array and replaced from one, so that a user needing reproducible
// numbers saves the state, seeds a fixed value, draws, and writes the saved state back,
// neither depending on nor disturbing any other user's stream.
#include <array>
#include <cstdint>
#include <vector>

namespace vork {

class rng_t {
 public:
  rng_t();

  /// Number of int32 words of a seed array (the whole state).
  static constexpr int32_t seed_size() { return 8; }
  /// The whole state as seed_size() words.
  std::vector<int32_t> get_seed() const;
  /// Replaces the whole state; the array must hold seed_size() words. A seed of all zeros
  /// (a state the generator cannot leave) is taken as a fixed non-zero state.
  void put_seed(const std::vector<int32_t>& seed);
  /// The next number, uniform in [0, 1) with 53 random bits.
  double uniform01();
  /// Moves the stream on by `count` numbers, as that many draws would.
  void discard(int64_t count);

 private:
  std::array<uint64_t, 4> s_{};
};

/// The one generator of the process.
extern rng_t rng;

/// Saves the generator's state, seeds every word with `value`, and restores the saved state
/// when it goes out of scope.
class rng_fixed_seed_scope {
 public:
  explicit rng_fixed_seed_scope(int32_t value);
  ~rng_fixed_seed_scope();
  rng_fixed_seed_scope(const rng_fixed_seed_scope&) = delete;
  rng_fixed_seed_scope& operator=(const rng_fixed_seed_scope&) = delete;

 private:
  std::vector<int32_t> saved_;
};

}  // namespace vork
