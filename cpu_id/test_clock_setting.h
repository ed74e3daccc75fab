// The processor clock a test gives the program instead of its measurement
// (the environment variable TARDIX_TEST_CLOCK_HZ): the window's scenarios
// start the program many times and most of them do not look at its clock,
// which otherwise costs a busy second at every start. Read only from a
// process without raised privileges (secure_getenv), so that it can never
// change what a program with a file capability reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tardix {

inline constexpr const char* kTestClockVariable = "TARDIX_TEST_CLOCK_HZ";
// The clocks accepted, in Hz: 1 MHz to 100 GHz.
inline constexpr int64_t kLowestTestClockHz = 1'000'000;
inline constexpr int64_t kHighestTestClockHz = 100'000'000'000;

struct TestClockSetting {
  std::optional<int64_t> clock_hz;  // none: measure the clock
  std::string complaint;            // a line for standard error when the text was refused
};

// Reads the variable's text: a decimal number of Hz in the accepted range,
// digits only (no sign, spaces, leading zeros or unit). Null (not set)
// gives neither a clock nor a complaint; anything else refused gives a
// complaint and no clock.
TestClockSetting ReadTestClockSetting(const char* text);

}  // namespace tardix
