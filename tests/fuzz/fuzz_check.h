// The fuzz targets' one way to fail: print what did not hold, then trap, so
// libFuzzer stops and keeps the input as a crash artifact.
#pragma once

#include <cstdio>
#include <string_view>

namespace tardix::fuzz {

[[noreturn]] inline void Fail(const char* what, std::string_view got = {},
                              std::string_view expected = {}) {
  std::fprintf(stderr, "PROPERTY FAILED: %s\n  got:      [%.*s]\n  expected: [%.*s]\n", what,
               static_cast<int>(got.size()), got.data(), static_cast<int>(expected.size()),
               expected.data());
  __builtin_trap();
}

inline void Require(bool holds, const char* what, std::string_view got = {},
                    std::string_view expected = {}) {
  if (!holds) Fail(what, got, expected);
}

}  // namespace tardix::fuzz
