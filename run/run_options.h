// The command line of tardix-run, read with getopt_long(3) into what the
// program is asked to do. Nothing here acts on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tardix::run {

// The factor used when the command line names none.
inline constexpr int32_t kDefaultFactor = 50;
// The longest --for accepted, in seconds (about 31 years); it keeps the
// deadline within the clock's range.
inline constexpr double kMaximumSeconds = 1e9;
// The largest --slower or --speed figure read; far beyond any machine's
// limit, it only keeps the number finite and its text short.
inline constexpr double kMaximumDecimal = 1e6;

struct RunOptions {
  enum class Action {
    RunCommand,  // run `command` under load
    LoadFor,     // load the machine for `seconds`
    Calibrate,  // --calibrate alone: measure the calibrated load, refresh the cache
    Help,
    Version,
  };
  Action action = Action::RunCommand;
  int32_t factor = kDefaultFactor;
  // The calibrated load's target, at most one of the two: how many times
  // slower (1 or more, 1 meaning no load), or a clock in MHz.
  std::optional<double> slower;
  std::optional<double> speed_mhz;
  bool calibrate = false;  // measure again even when the cache fits
  bool quiet = false;    // no scheduling notice
  bool verbose = false;  // one line on what the run got
  double seconds = 0;
  std::vector<std::string> command;  // COMMAND and its arguments, exactly as given
};

// The options, or the one-line message (without a newline) that names what
// is wrong with the command line; kRunHelpHint follows it.
struct ParsedArguments {
  std::optional<RunOptions> options;
  std::string error;
};

// Reads argv[1..argc-1]. Options end at "--" or at the first argument that
// is not an option: everything from there on is the command, untouched.
// --help and --version take effect where they stand, before any later
// argument is looked at. Uses getopt_long's global state (reset here): one
// thread at a time.
ParsedArguments ParseRunArguments(int argc, char* const* argv);

// Reads a --for value: a decimal number ("2", "0.5", "1.25"), digits with
// at most one '.', then at most one unit as sleep(1) and timeout(1) take
// them: s (seconds, also without a unit), m (minutes), h (hours). The
// result in seconds, from 0 to kMaximumSeconds. No sign, blanks, exponent
// or hexadecimal; the '.' does not depend on the locale.
std::optional<double> StrictSeconds(std::string_view text);

// Reads a --slower or --speed value: a decimal number, digits with at most
// one '.', from above 0 to kMaximumDecimal. No sign, blanks, exponent,
// unit or hexadecimal; the '.' does not depend on the locale.
std::optional<double> StrictDecimal(std::string_view text);

// The line that follows a refusal of the command line on standard error.
inline constexpr char kRunHelpHint[] = "Try 'tardix-run --help' for more information.";

// The text --help prints: every line at most 79 columns.
std::string UsageText();

}  // namespace tardix::run
