// Reading tardix-run's command line: what is accepted and what it becomes.
// The refusals are checked on the real program (tardix_run_test.cpp).
#include "run/run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tardix::run {
namespace {

// Builds the argument array a program's main would get: the program's name first, a null pointer
// last, and a count that leaves the null out. The name must be inserted before the pointers are
// taken, since inserting moves the strings. Both vectors are gone when the caller looks at the
// result, so what is parsed must not point into them.
ParsedArguments Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "tardix-run");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseRunArguments(static_cast<int>(words.size()), argv.data());
}

// One command line that must be accepted, with what it becomes. Rows without a factor option
// expect 50, the default, and rows without --for expect 0 seconds.
struct AcceptedRow {
  const char* name;
  std::vector<std::string> words;
  RunOptions::Action action;
  int32_t factor;
  // Always in seconds, whatever unit was given: "1.5m" is 90 and "2h" is 7200. Since --for=0 is
  // also 0, the action and not this number tells whether a time was asked for.
  double seconds;
  std::vector<std::string> command;
  // These two come last and have defaults so that rows which don't concern them can leave them
  // out.
  bool quiet = false;
  bool verbose = false;
};

class Accepted : public testing::TestWithParam<AcceptedRow> {};

// A reading gives either options or an error, so an accepted line must also leave the error empty.
// The first check has to stop the test, because the lines after it dereference the options.
TEST_P(Accepted, Reads) {
  const AcceptedRow& row = GetParam();
  const ParsedArguments parsed = Parse(row.words);
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options->action, row.action);
  EXPECT_EQ(parsed.options->factor, row.factor);
  EXPECT_DOUBLE_EQ(parsed.options->seconds, row.seconds);
  EXPECT_EQ(parsed.options->command, row.command);
  EXPECT_EQ(parsed.options->quiet, row.quiet);
  EXPECT_EQ(parsed.options->verbose, row.verbose);
}

using Action = RunOptions::Action;
// The rows pin down where reading stops. Options end at the first word that is not one, so "ls -f
// --for=3" keeps its own -f and --for. The first "--" is dropped and a later one belongs to the
// command. --help and --version end the reading at once, so a bad factor or an unknown option
// after them goes unnoticed. A repeated factor is overwritten by the last one.
const AcceptedRow kAcceptedRows[] = {
    {"DefaultFactor", {"make", "test"}, Action::RunCommand, 50, 0, {"make", "test"}},
    {"ShortFactor", {"-f", "75", "--", "make", "test"}, Action::RunCommand, 75, 0, {"make", "test"}},
    {"ShortFactorJoined", {"-f0", "true"}, Action::RunCommand, 0, 0, {"true"}},
    {"LongFactor", {"--factor=98", "true"}, Action::RunCommand, 98, 0, {"true"}},
    {"LongFactorSeparate", {"--factor", "1", "true"}, Action::RunCommand, 1, 0, {"true"}},
    {"LeadingZeros", {"-f", "007", "true"}, Action::RunCommand, 7, 0, {"true"}},
    {"LastFactorWins", {"-f", "10", "-f", "20", "true"}, Action::RunCommand, 20, 0, {"true"}},
    {"CommandOptionsStayTheCommands", {"-f", "5", "ls", "-f", "--for=3", "--help"}, Action::RunCommand, 5, 0,
     {"ls", "-f", "--for=3", "--help"}},
    {"DoubleDashInTheCommandKept", {"--", "grep", "--", "-x"}, Action::RunCommand, 50, 0, {"grep", "--", "-x"}},
    {"CommandThatLooksLikeAnOption", {"--", "-weird-name"}, Action::RunCommand, 50, 0, {"-weird-name"}},
    {"ForWholeSeconds", {"--for=3"}, Action::LoadFor, 50, 3, {}},
    {"ForFraction", {"-f", "90", "--for", "0.25"}, Action::LoadFor, 90, 0.25, {}},
    {"ForZero", {"--for=0"}, Action::LoadFor, 50, 0, {}},
    {"Help", {"--help"}, Action::Help, 50, 0, {}},
    {"HelpBeforeAnError", {"--help", "-f", "200"}, Action::Help, 50, 0, {}},
    {"Version", {"--version", "--bogus"}, Action::Version, 50, 0, {}},
    {"ShortHelp", {"-h", "-f", "200"}, Action::Help, 50, 0, {}},
    {"HelpAbbreviated", {"--he"}, Action::Help, 50, 0, {}},
    {"FactorAbbreviated", {"--fa=9", "true"}, Action::RunCommand, 9, 0, {"true"}},
    {"ForWithMinutes", {"--for=1.5m"}, Action::LoadFor, 50, 90, {}},
    {"ForWithHours", {"--for", "2h"}, Action::LoadFor, 50, 7200, {}},
    {"ForWithSeconds", {"--for=10s"}, Action::LoadFor, 50, 10, {}},
    {"Quiet", {"-q", "true"}, Action::RunCommand, 50, 0, {"true"}, true, false},
    {"QuietLong", {"--quiet", "true"}, Action::RunCommand, 50, 0, {"true"}, true, false},
    {"Verbose", {"-v", "-f", "3", "true"}, Action::RunCommand, 3, 0, {"true"}, false, true},
    {"VerboseLongWithFor", {"--verbose", "--for=1"}, Action::LoadFor, 50, 1, {}, false, true},
    {"ShortOptionsTogether", {"-qvf4", "true"}, Action::RunCommand, 4, 0, {"true"}, true, true},
    {"CommandsOwnQuietAndVerbose", {"grep", "-q", "-v", "x"}, Action::RunCommand, 50, 0, {"grep", "-q", "-v", "x"}},
};
// The row's name becomes part of the test's name, so names must be unique within the table and
// made of letters, digits and underscores; GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(Rows, Accepted, testing::ValuesIn(kAcceptedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of HelpBeforeAnError: words are read from left to right, so the factor 200,
// above the highest allowed 98, is refused before --help is reached.
TEST(ParseRunArguments, AnErrorBeforeHelpIsStillAnError) {
  const ParsedArguments parsed = Parse({"-f", "200", "--help"});
  EXPECT_FALSE(parsed.options);
  EXPECT_EQ(parsed.error, "tardix-run: invalid factor '200': expected a whole number from 0 to 98");
}

TEST(ParseRunArguments, StartsAfreshOnEveryCall) {
  // getopt keeps its position in globals; a second reading must not
  // continue where the first one stopped.
  ASSERT_TRUE(Parse({"-f", "10", "-f", "20", "true"}).options);
  // Shorter than the first line on purpose. The first reading stops at index 5, its command, while
  // this line has just four words, so a position left over from before would lie past its end and
  // lose both the factor and the command.
  const ParsedArguments again = Parse({"-f", "30", "true"});
  ASSERT_TRUE(again.options);
  EXPECT_EQ(again.options->factor, 30);
  EXPECT_EQ(again.options->command, std::vector<std::string>{"true"});
}

// The upper bound is 1e9 seconds and applies after the unit is worked in: 277777h is 999997200
// seconds and accepted, 277778h is 1000000800 and refused. Zero is allowed. A unit needs a number
// before it, must be a single lower-case s, m or h, and must touch the number.
TEST(StrictSeconds, ReadsDecimalSecondsOnly) {
  const struct {
    const char* text;
    std::optional<double> seconds;
  } rows[] = {
      {"2", 2.0},     {"0.5", 0.5},     {"1.25", 1.25},    {"10.", 10.0},     {".5", 0.5},
      {"0", 0.0},     {"1000000000", 1e9},
      {"10s", 10.0},  {"1.5m", 90.0},   {"2h", 7200.0},    {"0.5s", 0.5},     {".5m", 30.0},
      {"277777h", 277777.0 * 3600},
      {"s", std::nullopt},  {"m", std::nullopt},  {"1ms", std::nullopt}, {"1d", std::nullopt},
      {"1 s", std::nullopt}, {"1S", std::nullopt}, {"1sm", std::nullopt}, {"277778h", std::nullopt},
      {"", std::nullopt},   {".", std::nullopt},    {"-1", std::nullopt},  {"+1", std::nullopt},
      {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt},  {"1.2.3", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"1000000001", std::nullopt},
  };
  // Compares the optionals themselves, so a refusal matches nothing but a row without a value, and
  // a wrongly accepted 0 would not pass for one.
  for (const auto& row : rows) EXPECT_EQ(StrictSeconds(row.text), row.seconds) << '"' << row.text << '"';
}

// An abbreviation is accepted when it fits a single option. "--f" fits two, so the refusal quotes
// the word as typed, value included, and names both. "--fo" fits --for alone: it takes "3" as its
// time, and the complaint about 'true' shows that it was read that way. Single-letter options are
// separate, so "-v" is accepted although "--v" is ambiguous.
TEST(ParseRunArguments, NamesTheOptionsAnAmbiguousAbbreviationCouldBe) {
  const struct {
    std::vector<std::string> words;
    const char* error;
  } rows[] = {
      {{"--f=3", "true"}, "tardix-run: ambiguous option '--f=3': --factor or --for?"},
      // A prefix of one option alone is that option.
      {{"--fo", "3", "true"}, "tardix-run: --for takes no command, but 'true' was given"},
      {{"--v", "true"}, "tardix-run: ambiguous option '--v': --verbose or --version?"},
      {{"--x", "true"}, "tardix-run: unknown option '--x'"},
      {{"--help=yes"}, "tardix-run: option '--help=yes' takes no argument"},
      {{"--verbose=1", "true"}, "tardix-run: option '--verbose=1' takes no argument"},
      {{"-x", "true"}, "tardix-run: unknown option '-x'"},
  };
  for (const auto& row : rows) {
    const ParsedArguments parsed = Parse(row.words);
    EXPECT_FALSE(parsed.options) << row.words.front();
    EXPECT_EQ(parsed.error, row.error);
  }
}

// --slower, --speed and --calibrate: what they become, and what they
// cannot go with.
struct CalibratedRow {
  const char* name;
  std::vector<std::string> words;
  // What is read, when accepted.
  RunOptions::Action action;
  // Empty when the option was not given, which differs from a target of 1, a request that runs no
  // load. Refused rows put {} here and in the fields around it, because they are not compared.
  std::optional<double> slower;
  std::optional<double> speed_mhz;
  // Also true when --calibrate comes with a target and a command or a time; alone it becomes an
  // action of its own.
  bool calibrate;
  // Otherwise the refusal.
  const char* error = "";
};

class CalibratedOptions : public testing::TestWithParam<CalibratedRow> {};

// The row's error text chooses the branch: empty means the line must be accepted. A new refusal
// row therefore needs its message, or it would be checked as an accepted one.
TEST_P(CalibratedOptions, AreReadOrRefused) {
  const CalibratedRow& row = GetParam();
  const ParsedArguments parsed = Parse(row.words);
  if (*row.error != '\0') {
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, row.error);
    // The options are empty here, so going on would dereference nothing.
    return;
  }
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->action, row.action);
  EXPECT_EQ(parsed.options->slower, row.slower);
  EXPECT_EQ(parsed.options->speed_mhz, row.speed_mhz);
  EXPECT_EQ(parsed.options->calibrate, row.calibrate);
  EXPECT_EQ(parsed.options->factor, kDefaultFactor) << "the factor is not touched";
}

// Macros rather than constants, because the rows join them to the text before them as adjacent
// string literals, which a variable cannot do.
#define SLOWER_EXPECTED "expected a decimal number of 1 or more, such as 4 or 2.5 (1 runs no load)"
#define SPEED_EXPECTED "expected a clock in MHz, a decimal number above 0, such as 300 or 1200.5"
// Refusals depend on which options were given, not on their values: "-f 50" is refused beside
// --slower although 50 is also the default factor. The wording does not follow the order typed, as
// "--speed=300 --slower=3" still names --slower first. Exclusions are reported before a missing
// command. --calibrate may stand alone, but with a command or --for it needs a target, since
// otherwise there is no load to choose.
const CalibratedRow kCalibratedRows[] = {
    {"SlowerWhole", {"--slower", "4", "make"}, Action::RunCommand, 4.0, std::nullopt, false},
    {"SlowerDecimal", {"--slower=2.5", "make"}, Action::RunCommand, 2.5, std::nullopt, false},
    {"SlowerOneIsNoLoad", {"--slower=1", "make"}, Action::RunCommand, 1.0, std::nullopt, false},
    {"SlowerOnePointZero", {"--slower=1.0", "make"}, Action::RunCommand, 1.0, std::nullopt, false},
    {"SlowerForATime", {"--slower=3", "--for=2"}, Action::LoadFor, 3.0, std::nullopt, false},
    {"SlowerAbbreviated", {"--sl=6", "make"}, Action::RunCommand, 6.0, std::nullopt, false},
    {"SlowerWithCalibrate", {"--calibrate", "--slower", "8", "--", "make"}, Action::RunCommand, 8.0, std::nullopt,
     true},
    {"SpeedWhole", {"--speed", "300", "game"}, Action::RunCommand, std::nullopt, 300.0, false},
    {"SpeedDecimal", {"--speed=1200.5", "game"}, Action::RunCommand, std::nullopt, 1200.5, false},
    {"SpeedWithCalibrateAndFor", {"--speed=300", "--calibrate", "--for=1"}, Action::LoadFor, std::nullopt, 300.0,
     true},
    {"CalibrateAlone", {"--calibrate"}, Action::Calibrate, std::nullopt, std::nullopt, true},
    {"CalibrateAloneVerbose", {"-v", "--calibrate"}, Action::Calibrate, std::nullopt, std::nullopt, true},
    {"CommandsOwnSlower", {"--slower=2", "prog", "--slower=9", "-f", "3"}, Action::RunCommand, 2.0, std::nullopt,
     false},
    // Refused values.
    {"SlowerBelowOne", {"--slower=0.5", "make"}, {}, {}, {}, false, "tardix-run: invalid --slower '0.5': " SLOWER_EXPECTED},
    {"SlowerZero", {"--slower=0", "make"}, {}, {}, {}, false, "tardix-run: invalid --slower '0': " SLOWER_EXPECTED},
    {"SlowerNegative", {"--slower=-3", "make"}, {}, {}, {}, false, "tardix-run: invalid --slower '-3': " SLOWER_EXPECTED},
    {"SlowerWithX", {"--slower=4x", "make"}, {}, {}, {}, false, "tardix-run: invalid --slower '4x': " SLOWER_EXPECTED},
    {"SlowerComma", {"--slower=2,5", "make"}, {}, {}, {}, false, "tardix-run: invalid --slower '2,5': " SLOWER_EXPECTED},
    {"SlowerExponent", {"--slower=1e2", "make"}, {}, {}, {}, false, "tardix-run: invalid --slower '1e2': " SLOWER_EXPECTED},
    {"SlowerInfinite", {"--slower=inf", "make"}, {}, {}, {}, false, "tardix-run: invalid --slower 'inf': " SLOWER_EXPECTED},
    {"SlowerEmpty", {"--slower=", "make"}, {}, {}, {}, false, "tardix-run: invalid --slower '': " SLOWER_EXPECTED},
    {"SlowerHuge", {"--slower=1000001", "make"}, {}, {}, {}, false,
     "tardix-run: invalid --slower '1000001': " SLOWER_EXPECTED},
    {"SlowerWithoutValue", {"--slower"}, {}, {}, {}, false, "tardix-run: option '--slower' requires an argument"},
    {"SpeedZero", {"--speed=0", "game"}, {}, {}, {}, false, "tardix-run: invalid --speed '0': " SPEED_EXPECTED},
    {"SpeedWithUnit", {"--speed=300MHz", "game"}, {}, {}, {}, false,
     "tardix-run: invalid --speed '300MHz': " SPEED_EXPECTED},
    {"SpeedBlank", {"--speed", " 300", "game"}, {}, {}, {}, false, "tardix-run: invalid --speed ' 300': " SPEED_EXPECTED},
    {"CalibrateWithAValue", {"--calibrate=yes"}, {}, {}, {}, false,
     "tardix-run: option '--calibrate=yes' takes no argument"},
    {"AmbiguousS", {"--s=3", "make"}, {}, {}, {}, false, "tardix-run: ambiguous option '--s=3': --slower or --speed?"},
    // Exclusions, in either order, the command or --for given or not.
    {"SlowerWithFactor", {"--slower=3", "-f", "50", "make"}, {}, {}, {}, false,
     "tardix-run: --slower cannot be combined with --factor"},
    {"FactorWithSlower", {"--factor=50", "--slower=3", "--for=1"}, {}, {}, {}, false,
     "tardix-run: --slower cannot be combined with --factor"},
    {"SpeedWithFactor", {"-f", "0", "--speed=300", "make"}, {}, {}, {}, false,
     "tardix-run: --speed cannot be combined with --factor"},
    {"SlowerWithSpeed", {"--speed=300", "--slower=3", "make"}, {}, {}, {}, false,
     "tardix-run: --slower cannot be combined with --speed"},
    {"ExclusionBeforeAMissingCommand", {"--slower=3", "--speed=300"}, {}, {}, {}, false,
     "tardix-run: --slower cannot be combined with --speed"},
    {"CalibrateWithFactor", {"--calibrate", "-f", "20"}, {}, {}, {}, false,
     "tardix-run: --calibrate cannot be combined with --factor: the factor's load is not calibrated"},
    {"CalibrateWithACommandButNoTarget", {"--calibrate", "make"}, {}, {}, {}, false,
     "tardix-run: --calibrate with a command or --for needs --slower or --speed"},
    {"CalibrateWithForButNoTarget", {"--calibrate", "--for=1"}, {}, {}, {}, false,
     "tardix-run: --calibrate with a command or --for needs --slower or --speed"},
    {"SlowerWithoutACommand", {"--slower=3"}, {}, {}, {}, false,
     "tardix-run: no command given (and no --for=SECONDS)"},
};
// The prefix may be the same as for the Accepted rows because the suite's name keeps the tests
// apart; within this table the row names must differ.
INSTANTIATE_TEST_SUITE_P(Rows, CalibratedOptions, testing::ValuesIn(kCalibratedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The range is above 0 up to and including 1000000, so 1000000.1 is refused, and so is 0, unlike
// in StrictSeconds. Units are not taken: "4s" fails. A value such as .5 passes here, so the floor
// of 1 is a rule of --slower itself, shown by the row SlowerBelowOne, and does not hold for
// --speed.
TEST(StrictDecimal, ReadsPositiveDecimalsOnly) {
  const struct {
    const char* text;
    std::optional<double> value;
  } rows[] = {
      {"4", 4.0},          {"2.5", 2.5},          {".5", 0.5},           {"10.", 10.0},
      {"007", 7.0},        {"1000000", 1e6},      {"0", std::nullopt},   {"0.0", std::nullopt},
      {"", std::nullopt},  {".", std::nullopt},   {"-1", std::nullopt},  {"+1", std::nullopt},
      {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt}, {"1.2.3", std::nullopt}, {"nan", std::nullopt}, {"1000000.1", std::nullopt},
      {"4s", std::nullopt},
  };
  // Exact comparison works because both sides are the double nearest to the same decimal text.
  for (const auto& row : rows) EXPECT_EQ(StrictDecimal(row.text), row.value) << '"' << row.text << '"';
}

}  // namespace
}  // namespace tardix::run
