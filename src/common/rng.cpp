/*
 * Keeps one 256-bit state for the process and turns each step of it into a double; seeds are the
 * same state cut into eight 32-bit words, so saving and restoring loses nothing.
 */
#include "common/rng.hpp"

#include "common/utils_error.hpp"

namespace vork {

rng_t rng;

namespace {
inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

rng_t::rng_t() { put_seed(std::vector<int32_t>(seed_size(), 1)); }

std::vector<int32_t> rng_t::get_seed() const {
  std::vector<int32_t> seed(seed_size());
  for (int i = 0; i < 4; ++i) {
    seed[2 * i] = static_cast<int32_t>(static_cast<uint32_t>(s_[i]));
    seed[2 * i + 1] = static_cast<int32_t>(static_cast<uint32_t>(s_[i] >> 32));
  }
  return seed;
}

void rng_t::put_seed(const std::vector<int32_t>& seed) {
  if (static_cast<int32_t>(seed.size()) != seed_size()) {
    vork_error("rng: a seed must hold " + std::to_string(seed_size()) + " words");
  }
  bool zero = true;
  for (int i = 0; i < 4; ++i) {
    // Going through uint32_t prevents sign extension: a low word of -1 would otherwise set the
    // upper 32 bits as well.
    s_[i] = static_cast<uint64_t>(static_cast<uint32_t>(seed[2 * i])) |
            (static_cast<uint64_t>(static_cast<uint32_t>(seed[2 * i + 1])) << 32);
    zero = zero && s_[i] == 0;
  }
  if (zero) s_ = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 1ull};
}

// xoshiro256**: 256 bits of state, period 2^256 - 1.
double rng_t::uniform01() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  // Taken before s_[1] changes below; the order of these updates defines the sequence.
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  // The largest value is (2^53 - 1) / 2^53, so 1.0 is never returned.
  return static_cast<double>(result >> 11) * 0x1.0p-53;
}

void rng_t::discard(int64_t count) {
  for (int64_t i = 0; i < count; ++i) (void)uniform01();
}

// The state is saved before the body reseeds, and nested scopes restore in reverse order.
rng_fixed_seed_scope::rng_fixed_seed_scope(int32_t value) : saved_(rng.get_seed()) {
  rng.put_seed(std::vector<int32_t>(rng_t::seed_size(), value));
}

rng_fixed_seed_scope::~rng_fixed_seed_scope() { rng.put_seed(saved_); }

}  // namespace vork
