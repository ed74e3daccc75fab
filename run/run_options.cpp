// Reading tardix-run's command line.
#include "run/run_options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "throttle/factor.h"

namespace tardix::run {
namespace {

// These values start above the range of a character, so they cannot collide with the short
// options' letters. The parser also relies on this: an optopt of 256 or more must be one of these
// long options.
constexpr int kForOption = 256;
constexpr int kVersionOption = 258;
constexpr int kSlowerOption = 259;
constexpr int kSpeedOption = 260;
constexpr int kCalibrateOption = 261;

// Options with a short form return its letter, so both spellings reach the same case in
// ParseRunArguments. LongOptionsFor reads the table too, up to the entry of nulls, which
// getopt_long needs as its end mark.
const option kLongOptions[] = {
    {"calibrate", no_argument, nullptr, kCalibrateOption},
    {"factor", required_argument, nullptr, 'f'},
    {"for", required_argument, nullptr, kForOption},
    {"help", no_argument, nullptr, 'h'},
    {"quiet", no_argument, nullptr, 'q'},
    {"slower", required_argument, nullptr, kSlowerOption},
    {"speed", required_argument, nullptr, kSpeedOption},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// The long options a word given as one ("--f=3") may stand for: every one
// whose name starts with what it names; getopt_long(3) tells no more than
// that it failed.
std::vector<std::string> LongOptionsFor(std::string_view word) {
  // A word that does not start with two dashes names no long option, so it has no candidates.
  if (word.rfind("--", 0) != 0) return {};
  std::string_view name = word.substr(2);
  // The value is cut off before comparing: "--f=3" leaves "f", which begins both "factor" and
  // "for". Without an equals sign, find gives npos and substr keeps the whole name.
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

// Digits with at most one '.', at least one digit: the number they name,
// or none.
std::optional<double> UnsignedDecimal(std::string_view text) {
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
  // A lone "." has no digit and "1.2.3" has two points; both are refused here, as is empty text.
  // Forms such as ".5" and "5." pass.
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  // from_chars takes no notice of the locale, so the point is the decimal sign everywhere. The
  // loop above has already kept out signs, "inf", "nan" and exponents, some of which from_chars
  // would accept.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The number must use up the whole text, and one outside the range of a double is refused
  // instead of being rounded to infinity or zero.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The one-line refusal of a calibrated target given with something it
// cannot go with, or empty when the options fit together.
std::string CombinationError(const RunOptions& options, bool factor_given) {
  // The first clash found is the one reported: with --slower, --speed and --factor all given, only
  // the first pair is named. The factor needs its own flag because its value alone does not tell
  // whether the user gave it.
  if (options.slower && options.speed_mhz) return "tardix-run: --slower cannot be combined with --speed";
  if (factor_given && options.slower) return "tardix-run: --slower cannot be combined with --factor";
  if (factor_given && options.speed_mhz) return "tardix-run: --speed cannot be combined with --factor";
  if (factor_given && options.calibrate) {
    return "tardix-run: --calibrate cannot be combined with --factor: the factor's load is not calibrated";
  }
  return {};
}

}  // namespace

std::optional<double> StrictSeconds(std::string_view text) {
  // The last character decides the unit: "1.5m" gives 60 and leaves "1.5", so the result is 90
  // seconds. Within the switch 0 stands for "no unit letter"; the text then stays whole and the
  // unit goes back to 1.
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
  // A unit letter alone, such as "m", is empty text by now and is refused here. So is "10ms": only
  // one letter is removed, and the "m" left over is no digit.
  std::optional<double> value = UnsignedDecimal(text);
  if (!value) return std::nullopt;
  *value *= unit;
  // The limit is checked after the multiplication, so it holds for seconds whatever the unit: "2h"
  // is compared as 7200. A product that overflowed to infinity is refused too.
  if (!std::isfinite(*value) || *value > kMaximumSeconds) return std::nullopt;
  return value;
}

std::optional<double> StrictDecimal(std::string_view text) {
  const std::optional<double> value = UnsignedDecimal(text);
  // Zero is refused here, while StrictSeconds lets it pass. For --speed this also keeps the later
  // division by the asked clock away from zero.
  if (!value || !(*value > 0) || *value > kMaximumDecimal) return std::nullopt;
  return value;
}

// The work goes in two passes. The loop checks each option's own value and returns at the first
// bad one; only then are the options checked against each other and the action chosen, since that
// needs the complete set and the command. An option given twice keeps its last value.
ParsedArguments ParseRunArguments(int argc, char* const* argv) {
  RunOptions options;
  bool load_for = false;
  bool factor_given = false;
  // '+': stop at the first non-option, so the command's own options stay
  // its own; ':': report a missing argument apart from an unknown option.
  optind = 0;  // glibc: start afresh
  opterr = 0;  // the messages are ours
  for (;;) {
    // getopt_long also accepts a long name shortened to a unique beginning, so "--fa=3" is
    // --factor. A beginning shared by several names comes back as '?' and is sorted out in the
    // default case.
    const int option = getopt_long(argc, argv, "+:f:hqv", kLongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'f': {
        const std::optional<int32_t> factor = StrictFactor(optarg);
        if (!factor) return Failure(FactorError(optarg));
        options.factor = *factor;
        factor_given = true;
        break;
      }
      case kSlowerOption: {
        const std::optional<double> slower = StrictDecimal(optarg);
        // StrictDecimal accepts fractions below 1, which --speed may need, so the lower bound of
        // --slower is tested here: 0.5 is refused and 1 accepted.
        if (!slower || *slower < 1) {
          return Failure("tardix-run: invalid --slower " + Quoted(optarg) +
                         ": expected a decimal number of 1 or more, such as 4 or 2.5 (1 runs no load)");
        }
        options.slower = *slower;
        break;
      }
      case kSpeedOption: {
        const std::optional<double> speed = StrictDecimal(optarg);
        if (!speed) {
          return Failure("tardix-run: invalid --speed " + Quoted(optarg) +
                         ": expected a clock in MHz, a decimal number above 0, such as 300 or 1200.5");
        }
        options.speed_mhz = *speed;
        break;
      }
      case kCalibrateOption:
        options.calibrate = true;
        break;
      case kForOption: {
        const std::optional<double> seconds = StrictSeconds(optarg);
        // The value goes to options.seconds, but a flag of its own records that --for was given,
        // because a duration of 0 is accepted and must still count as given.
        if (!seconds) {
          return Failure("tardix-run: invalid --for " + Quoted(optarg) +
                         ": expected a decimal number of seconds, such as 2 or 0.5, or with a unit: 10s, 1.5m, 2h");
        }
        options.seconds = *seconds;
        load_for = true;
        break;
      }
      case 'h':
        // Help and version return at once: what follows them on the line is not read, and the
        // combination checks are skipped. A bad option before them has already returned its error.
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
        // Only the one letter is named, not its word: in "-qx" the 'x' is unknown, and the message
        // says "-x".
        if (optopt > 0) {
          return Failure("tardix-run: unknown option " + Quoted(std::string("-") + static_cast<char>(optopt)));
        }
        const std::vector<std::string> candidates = LongOptionsFor(argv[optind - 1]);
        // More than one candidate means the beginning was ambiguous: "--ver" gives "--verbose or
        // --version?". Otherwise the word is reported as unknown.
        if (candidates.size() > 1) {
          std::string list;
          for (std::size_t i = 0; i < candidates.size(); ++i) {
            // The separator goes before each name: none before the first, " or " before the last,
            // and a comma before those between.
            list += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ") + candidates[i];
          }
          return Failure("tardix-run: ambiguous option " + Quoted(argv[optind - 1]) + ": " + list + "?");
        }
        return Failure("tardix-run: unknown option " + Quoted(argv[optind - 1]));
    }
  }
  // getopt_long has stopped at the first word that is no option, or just after "--", so everything
  // from optind on is the command and its arguments, copied unchanged.
  for (int i = optind; i < argc; ++i) options.command.emplace_back(argv[i]);

  // Clashing options are reported before a missing command is, so "--slower=2 --speed=300" alone
  // names the clash.
  if (std::string error = CombinationError(options, factor_given); !error.empty()) return Failure(std::move(error));
  const bool target = options.slower || options.speed_mhz;
  // With no target, no --for and no command, --calibrate is an action of its own. This must come
  // before the checks below, which would refuse it for lacking a target or a command.
  if (options.calibrate && !target && !load_for && options.command.empty()) {
    options.action = RunOptions::Action::Calibrate;
    return {options, {}};
  }
  // Here a command or --for is present, and without a target there would be no use for the curves
  // in that run. With a target, --calibrate passes on as a request to measure again first.
  if (options.calibrate && !target) {
    return Failure("tardix-run: --calibrate with a command or --for needs --slower or --speed");
  }

  // Exactly one of --for and a command must be present. These two checks refuse both together and
  // neither, so the choice of action below needs to look at load_for alone.
  if (load_for && !options.command.empty()) {
    return Failure("tardix-run: --for takes no command, but " + Quoted(options.command.front()) + " was given");
  }
  if (!load_for && options.command.empty()) {
    return Failure("tardix-run: no command given (and no --for=SECONDS)");
  }
  options.action = load_for ? RunOptions::Action::LoadFor : RunOptions::Action::RunCommand;
  return {options, {}};
}

std::string UsageText() {
  // The limits and the default come from the same constants that FactorError uses, so the help and
  // the error message cannot name different ranges. The line is built apart and joined into the
  // text below.
  const std::string factor_line = "  -f, --factor=N     slow-down factor, a whole number from " +
                                  std::to_string(kMinimumFactor) + " to " + std::to_string(kMaximumFactor) +
                                  "\n"
                                  "                     (default " +
                                  std::to_string(kDefaultFactor) + "); not with --slower, --speed or --calibrate\n";
  return "Usage: tardix-run [-f N | --factor=N] [-q | -v] [--] COMMAND [ARG...]\n"
         "       tardix-run [-f N | --factor=N] [-q | -v] --for=DURATION\n"
         "       tardix-run (--slower=N | --speed=MHZ) [--calibrate] [-q | -v]\n"
         "                  ([--] COMMAND [ARG...] | --for=DURATION)\n"
         "       tardix-run --calibrate [-q | -v]\n"
         "       tardix-run -h | --help | --version\n"
         "\n"
         "Slows the whole machine down while COMMAND runs: load threads at raised\n"
         "priority burn a share of every processor's time. COMMAND runs with exactly\n"
         "the given arguments, found on PATH, without a shell, with the descriptors,\n"
         "limits, scheduling, nice level and signal mask tardix-run was given.\n"
         "\n" +
         factor_line +
         "      --slower=N     run N times slower, N a decimal number of 1 or more\n"
         "                     (4, 2.5; 1 runs no load): a calibrated load, measured\n"
         "                     on this machine, so that a CPU-bound program of one\n"
         "                     thread really takes N times as long\n"
         "      --speed=MHZ    run as on a processor of MHZ MHz: --slower with this\n"
         "                     processor's measured clock divided by MHZ\n"
         "      --calibrate    measure the calibrated load again (at most about 5 s)\n"
         "                     and refresh the cache in $XDG_CACHE_HOME/tardix; alone,\n"
         "                     only that, then exit 0\n"
         "      --for=DURATION without a command: load the machine for DURATION, a\n"
         "                     decimal number of seconds with an optional unit\n"
         "                     (s, m, h: 30, 0.5, 10s, 1.5m, 2h), then exit 0\n"
         "  -q, --quiet        no notice about the scheduling obtained\n"
         "  -v, --verbose      one line on standard error: the scheduling obtained,\n"
         "                     the factor and the processors loaded; with --slower\n"
         "                     or --speed, the target, the duty chosen and the\n"
         "                     slow-down calibration measured for it\n"
         "  -h, --help         show this help and exit\n"
         "      --version      show the version and exit\n"
         "\n"
         "SIGINT, SIGQUIT, SIGTERM and SIGHUP reach COMMAND once; Ctrl+Z stops COMMAND,\n"
         "the load and tardix-run as one job, and fg or bg continues them.\n"
         "\n"
         "Exit status: COMMAND's exit status; when a signal ended COMMAND (or --for),\n"
         "tardix-run ends by that same signal; 127 when COMMAND was not found, 126\n"
         "when it could not be run, 125 for tardix-run's own errors (bad arguments,\n"
         "a target beyond what this machine can reach, a failed calibration).\n";
}

}  // namespace tardix::run
