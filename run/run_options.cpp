// Reading tardix-run's command line.
#include "run/run_options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>

#include "throttle/factor.h"

namespace tardix::run {
namespace {

constexpr int kForOption = 256;
constexpr int kHelpOption = 257;
constexpr int kVersionOption = 258;

const option kLongOptions[] = {
    {"factor", required_argument, nullptr, 'f'},
    {"for", required_argument, nullptr, kForOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string FactorError(std::string_view text) {
  return "tardix-run: invalid factor " + Quoted(text) + ": expected a whole number from " +
         std::to_string(kMinimumFactor) + " to " + std::to_string(kMaximumFactor);
}

ParsedArguments Failure(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

std::optional<double> StrictSeconds(std::string_view text) {
  int digits = 0;
  int points = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || value < 0 || value > kMaximumSeconds) return std::nullopt;
  return value;
}

ParsedArguments ParseRunArguments(int argc, char* const* argv) {
  RunOptions options;
  bool load_for = false;
  // '+': stop at the first non-option, so the command's own options stay
  // its own; ':': report a missing argument apart from an unknown option.
  optind = 0;  // glibc: start afresh
  opterr = 0;  // the messages are ours
  for (;;) {
    const int option = getopt_long(argc, argv, "+:f:", kLongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'f': {
        const std::optional<int32_t> factor = StrictFactor(optarg);
        if (!factor) return Failure(FactorError(optarg));
        options.factor = *factor;
        break;
      }
      case kForOption: {
        const std::optional<double> seconds = StrictSeconds(optarg);
        if (!seconds) {
          return Failure("tardix-run: invalid --for " + Quoted(optarg) +
                         ": expected seconds as a decimal number, such as 2 or 0.5");
        }
        options.seconds = *seconds;
        load_for = true;
        break;
      }
      case kHelpOption:
        options.action = RunOptions::Action::Help;
        return {options, {}};
      case kVersionOption:
        options.action = RunOptions::Action::Version;
        return {options, {}};
      case ':':
        // optind has moved past the option that lacks its argument.
        return Failure("tardix-run: option " + Quoted(argv[optind - 1]) + " requires an argument");
      default:
        // '?': an unknown short option is in optopt; a long option given an
        // argument it does not take has its value there; an unknown or
        // ambiguous long one leaves 0, and the word itself names it.
        if (optopt > 0 && optopt < 256) {
          return Failure("tardix-run: unknown option " + Quoted(std::string("-") + static_cast<char>(optopt)));
        }
        if (optopt >= 256) return Failure("tardix-run: option " + Quoted(argv[optind - 1]) + " takes no argument");
        return Failure("tardix-run: unknown option " + Quoted(argv[optind - 1]));
    }
  }
  for (int i = optind; i < argc; ++i) options.command.emplace_back(argv[i]);

  if (load_for && !options.command.empty()) {
    return Failure("tardix-run: --for takes no command, but " + Quoted(options.command.front()) + " was given");
  }
  if (!load_for && options.command.empty()) {
    return Failure("tardix-run: no command given (and no --for=SECONDS); see tardix-run --help");
  }
  options.action = load_for ? RunOptions::Action::LoadFor : RunOptions::Action::RunCommand;
  return {options, {}};
}

std::string UsageText() {
  const std::string factor_line = "  -f, --factor=N     slow-down factor, a whole number from " +
                                  std::to_string(kMinimumFactor) + " to " + std::to_string(kMaximumFactor) +
                                  " (default " + std::to_string(kDefaultFactor) + ")\n";
  return "Usage: tardix-run [-f N | --factor=N] [--] COMMAND [ARG...]\n"
         "       tardix-run [-f N | --factor=N] --for=SECONDS\n"
         "       tardix-run --help | --version\n"
         "\n"
         "Slows the whole machine down while COMMAND runs: load threads at raised\n"
         "priority burn a share of every processor's time. COMMAND runs with exactly\n"
         "the given arguments, found on PATH, without a shell.\n"
         "\n" +
         factor_line +
         "      --for=SECONDS  without a command: load the machine for SECONDS\n"
         "                     (a decimal number), then exit 0; Ctrl+C ends it early\n"
         "      --help         show this help and exit\n"
         "      --version      show the version and exit\n"
         "\n"
         "SIGINT, SIGTERM and SIGHUP are passed on to COMMAND.\n"
         "\n"
         "Exit status: COMMAND's exit status, or 128 + the number of the signal that\n"
         "ended it; 127 when COMMAND was not found, 126 when it could not be run,\n"
         "2 for bad arguments.\n";
}

}  // namespace tardix::run
