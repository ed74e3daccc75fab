// The load threads' pseudo-random generator: re-seeded at every cycle, it
// draws uniform integers below any bound from 1 to 2^32 - 1 (a cycle asks
// for bounds up to 2^31 - 1). Plain state on the caller's stack: no lock,
// no allocation.
#pragma once

#include <cstdint>

namespace tardix {

class LoadRandom {
 public:
  void Seed(uint32_t seed) { state_ = seed; }

  // A uniform integer in 0 .. bound - 1, for 1 <= bound <= 2^32 - 1.
  // Lemire's multiply-and-reject method ("Fast Random Integer Generation in
  // an Interval", 2019): no bias, rarely more than one draw.
  uint32_t Below(uint32_t bound) {
    uint64_t product = static_cast<uint64_t>(Next32()) * bound;
    auto low = static_cast<uint32_t>(product);
    if (low < bound) {
      const uint32_t threshold = static_cast<uint32_t>(-bound) % bound;
      while (low < threshold) {
        product = static_cast<uint64_t>(Next32()) * bound;
        low = static_cast<uint32_t>(product);
      }
    }
    return static_cast<uint32_t>(product >> 32);
  }

 private:
  // SplitMix64 (Steele, Lea, Flood, "Fast splittable pseudorandom number
  // generators", 2014), upper half of each output.
  uint32_t Next32() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }

  uint64_t state_ = 0;
};

}  // namespace tardix
