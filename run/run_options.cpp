// Reading tardix-run's command line.
#include "run/run_options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "throttle/factor.h"

namespace tardix::run {
namespace {

constexpr int kForOption = 256;
constexpr int kVersionOption = 258;

const option kLongOptions[] = {
    {"factor", required_argument, nullptr, 'f'},
    {"for", required_argument, nullptr, kForOption},
    {"help", no_argument, nullptr, 'h'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// The long options a word given as one ("--f=3") may stand for: every one
// whose name starts with what it names; getopt_long(3) tells no more than
// that it failed.
std::vector<std::string> LongOptionsFor(std::string_view word) {
  if (word.rfind("--", 0) != 0) return {};
  std::string_view name = word.substr(2);
  name = name.substr(0, name.find('='));
  std::vector<std::string> matches;
  for (const option& known : kLongOptions) {
    if (known.name == nullptr) break;
    if (std::string_view(known.name).rfind(name, 0) == 0) matches.push_back(std::string("--") + known.name);
  }
  return matches;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string FactorError(std::string_view text) {
  return "tardix-run: invalid factor " + Quoted(text) + ": expected a whole number from " +
         std::to_string(kMinimumFactor) + " to " + std::to_string(kMaximumFactor);
}

ParsedArguments Failure(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

std::optional<double> StrictSeconds(std::string_view text) {
  double unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 's':
        unit = 1;
        break;
      case 'm':
        unit = 60;
        break;
      case 'h':
        unit = 3600;
        break;
      default:
        unit = 0;
        break;
    }
    if (unit != 0) text.remove_suffix(1);
    if (unit == 0) unit = 1;
  }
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
  value *= unit;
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
    const int option = getopt_long(argc, argv, "+:f:hqv", kLongOptions, nullptr);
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
                         ": expected a decimal number of seconds, such as 2 or 0.5, or with a unit: 10s, 1.5m, 2h");
        }
        options.seconds = *seconds;
        load_for = true;
        break;
      }
      case 'h':
        options.action = RunOptions::Action::Help;
        return {options, {}};
      case 'q':
        options.quiet = true;
        break;
      case 'v':
        options.verbose = true;
        break;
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
        // Our own options in optopt are long ones given a value: the short
        // ones that take none cannot be given one.
        if (optopt >= 256 || optopt == 'h' || optopt == 'q' || optopt == 'v') {
          return Failure("tardix-run: option " + Quoted(argv[optind - 1]) + " takes no argument");
        }
        if (optopt > 0) {
          return Failure("tardix-run: unknown option " + Quoted(std::string("-") + static_cast<char>(optopt)));
        }
        const std::vector<std::string> candidates = LongOptionsFor(argv[optind - 1]);
        if (candidates.size() > 1) {
          std::string list;
          for (std::size_t i = 0; i < candidates.size(); ++i) {
            list += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ") + candidates[i];
          }
          return Failure("tardix-run: ambiguous option " + Quoted(argv[optind - 1]) + ": " + list + "?");
        }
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
  return "Usage: tardix-run [-f N | --factor=N] [-q | -v] [--] COMMAND [ARG...]\n"
         "       tardix-run [-f N | --factor=N] [-q | -v] --for=DURATION\n"
         "       tardix-run -h | --help | --version\n"
         "\n"
         "Slows the whole machine down while COMMAND runs: load threads at raised\n"
         "priority burn a share of every processor's time. COMMAND runs with exactly\n"
         "the given arguments, found on PATH, without a shell, with the descriptors,\n"
         "limits, scheduling, nice level and signal mask tardix-run was given.\n"
         "\n" +
         factor_line +
         "      --for=DURATION without a command: load the machine for DURATION, a\n"
         "                     decimal number of seconds with an optional unit\n"
         "                     (s, m, h: 30, 0.5, 10s, 1.5m, 2h), then exit 0\n"
         "  -q, --quiet        no notice about the scheduling obtained\n"
         "  -v, --verbose      one line on standard error: the scheduling obtained,\n"
         "                     the factor and the processors loaded\n"
         "  -h, --help         show this help and exit\n"
         "      --version      show the version and exit\n"
         "\n"
         "SIGINT, SIGQUIT, SIGTERM and SIGHUP reach COMMAND once; Ctrl+Z stops COMMAND,\n"
         "the load and tardix-run as one job, and fg or bg continues them.\n"
         "\n"
         "Exit status: COMMAND's exit status; when a signal ended COMMAND (or --for),\n"
         "tardix-run ends by that same signal; 127 when COMMAND was not found, 126\n"
         "when it could not be run, 125 for tardix-run's own errors (bad arguments).\n";
}

}  // namespace tardix::run
