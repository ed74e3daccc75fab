// A non-negative integer of any size, in base 10^9 limbs, with just what the
// speed text reference needs: multiply by a power of a small number and write
// the decimal digits. Slow and simple on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tardix::fuzz {

class BigDecimal {
 public:
  explicit BigDecimal(uint64_t value) {
    do {
      limbs_.push_back(static_cast<uint32_t>(value % kBase));
      value /= kBase;
    } while (value != 0);
  }

  // × base^exponent, for base 2 to 9, in steps of a factor below 2^32 (a
  // limb below 10^9 times that plus the carry stays within 64 bits).
  void MultiplyByPowerOf(uint32_t base, int exponent) {
    while (exponent > 0) {
      uint64_t step = 1;
      for (; exponent > 0 && step * base <= UINT32_MAX; --exponent) step *= base;
      Multiply(static_cast<uint32_t>(step));
    }
  }

  std::string ToString() const {
    std::string text = std::to_string(limbs_.back());
    for (auto it = limbs_.rbegin() + 1; it != limbs_.rend(); ++it) {
      const std::string limb = std::to_string(*it);
      text += std::string(9 - limb.size(), '0') + limb;
    }
    return text;
  }

 private:
  static constexpr uint64_t kBase = 1000000000;

  void Multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      const uint64_t product = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(product % kBase);
      carry = product / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs_.push_back(static_cast<uint32_t>(carry % kBase));
  }

  std::vector<uint32_t> limbs_;  // least significant first
};

}  // namespace tardix::fuzz
