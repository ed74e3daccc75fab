// Tests of the nominal clock lookup: parsing of the cpufreq and cpuinfo
// texts, and the choice between the two files on fixture files.
#include "cpu_id/nominal_clock.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace tardix {
namespace {

// Tests the two text parsers on their own, then NominalClockMhz on files written to a temporary
// folder. The base frequency file wins when it yields a positive whole number of MHz; otherwise
// processor 0's "cpu MHz" value is rounded and used. Zero means "no answer" at each stage, which
// is why a refused text and a literal 0 both lead on to the next source and finally to 0. The
// sample text gives its two processors different clocks, so that taking the wrong block shows.
constexpr const char* kCpuinfo2095 = R"(processor	: 0
vendor_id	: AuthenticAMD
cpu family	: 26
model name	: AMD EPYC
cpu MHz		: 2095.985
flags		: fpu vme de pse tsc msr

processor	: 1
vendor_id	: AuthenticAMD
cpu MHz		: 3400.000
)";

// The text is in kHz and the expected value in MHz; 0 marks a text that is refused as well as a
// real zero.
struct TextCase {
  const char* name;
  const char* text;
  int32_t expected_mhz;
};

void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }

class BaseFrequencyText : public ::testing::TestWithParam<TextCase> {};

TEST_P(BaseFrequencyText, GivesWholeMhz) {
  EXPECT_EQ(MhzFromBaseFrequencyText(GetParam().text), GetParam().expected_mhz);
}

// Dividing by 1000 rounds to nearest: 2095499 gives 2095, and 2095500, exactly half, gives 2096.
// Blanks and line ends around the number are accepted, but any other extra character refuses the
// whole text. 9999999999999999 fits in 64 bits, yet its 10^13 MHz do not fit in int32_t; the row
// after it overflows 64 bits as well.
INSTANTIATE_TEST_SUITE_P(
    CpuId, BaseFrequencyText,
    ::testing::Values(TextCase{"KernelFormat", "2600000\n", 2600},
                      TextCase{"RoundsDown", "2095499\n", 2095},
                      TextCase{"RoundsHalfUp", "2095500\n", 2096},
                      TextCase{"BlanksAround", "  3000000 \r\n", 3000},
                      TextCase{"Zero", "0\n", 0},
                      TextCase{"Empty", "", 0},
                      TextCase{"Negative", "-2600000\n", 0},
                      TextCase{"Garbage", "abc\n", 0},
                      TextCase{"TrailingGarbage", "2600000kHz\n", 0},
                      TextCase{"Fraction", "2600000.5\n", 0},
                      TextCase{"TooLargeForMhz", "9999999999999999\n", 0},
                      TextCase{"TooLargeForAnyInteger", "99999999999999999999999\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected value is a double because this parser keeps the fraction; rounding to whole MHz
// comes later, in NominalClockMhz.
struct CpuinfoCase {
  const char* name;
  const char* text;
  double expected_mhz;
};

void PrintTo(const CpuinfoCase& row, std::ostream* out) { *out << row.name; }

class CpuinfoText : public ::testing::TestWithParam<CpuinfoCase> {};

TEST_P(CpuinfoText, GivesProcessorZerosMhz) {
  // Exact comparison works here: the literal and the parsed text spell the same decimal, so both
  // become the same double.
  EXPECT_EQ(CpuinfoMhz(GetParam().text), GetParam().expected_mhz);
}

// Blocks are told apart by their "processor" line, not by position: processor 0 may come second,
// and it never borrows the clock of processor 1. A text with no such line is read as if it were
// processor 0's. "nan" needs its own row because the standard number parsers accept it.
INSTANTIATE_TEST_SUITE_P(
    CpuId, CpuinfoText,
    ::testing::Values(
        CpuinfoCase{"TakesProcessorZeroNotOne", kCpuinfo2095, 2095.985},
        CpuinfoCase{"ProcessorZeroWithoutLineGivesZero",
                    "processor\t: 0\nvendor_id\t: X\n\nprocessor\t: 1\ncpu MHz\t\t: 3400.000\n", 0.0},
        CpuinfoCase{"ProcessorZeroNeedNotComeFirst",
                    "processor\t: 1\ncpu MHz\t\t: 3400.000\n\nprocessor\t: 0\ncpu MHz\t\t: 1200.5\n", 1200.5},
        CpuinfoCase{"NoProcessorLines", "cpu MHz\t\t: 800.000\n", 800.0},
        CpuinfoCase{"NoNewlineAtEnd", "processor\t: 0\ncpu MHz\t\t: 1999.999", 1999.999},
        CpuinfoCase{"Zero", "processor\t: 0\ncpu MHz\t\t: 0.000\n", 0.0},
        CpuinfoCase{"Negative", "processor\t: 0\ncpu MHz\t\t: -5.0\n", 0.0},
        CpuinfoCase{"NotANumber", "processor\t: 0\ncpu MHz\t\t: nan\n", 0.0},
        CpuinfoCase{"Garbage", "processor\t: 0\ncpu MHz\t\t: fast\n", 0.0},
        CpuinfoCase{"TrailingGarbage", "processor\t: 0\ncpu MHz\t\t: 2000.0 MHz\n", 0.0},
        CpuinfoCase{"Empty", "", 0.0},
        CpuinfoCase{"BinaryNoise", "\x01\x02:\xff\n::\n", 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets its own folder of fixture files.
class CpuIdNominalClockFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep tests that run in parallel out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("tardix_nominal_clock_" + std::to_string(::getpid()) + "_" + info->name());
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Only the paths are set. Neither file exists until a test writes it, so a test that writes
    // one also covers the absence of the other.
    files_.base_frequency = (folder_ / "base_frequency").string();
    files_.cpuinfo = (folder_ / "cpuinfo").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void Write(const std::string& path, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the lookup opens the file. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << content;
  }

  std::filesystem::path folder_;
  NominalClockFiles files_;
};

// The files disagree on purpose: cpuinfo alone would give 2096.
TEST_F(CpuIdNominalClockFilesTest, PrefersCpufreqBaseFrequency) {
  Write(files_.base_frequency, "2600000\n");
  Write(files_.cpuinfo, kCpuinfo2095);
  EXPECT_EQ(NominalClockMhz(files_), 2600);
}

TEST_F(CpuIdNominalClockFilesTest, OnlyCpuinfoGivesItsValueRounded) {
  Write(files_.cpuinfo, kCpuinfo2095);
  // 2095.985 rounds up; cutting off the fraction would give 2095.
  EXPECT_EQ(NominalClockMhz(files_), 2096);
}

TEST_F(CpuIdNominalClockFilesTest, NeitherFileGivesZero) { EXPECT_EQ(NominalClockMhz(files_), 0); }

TEST_F(CpuIdNominalClockFilesTest, GarbageInCpufreqFallsBackToCpuinfo) {
  Write(files_.base_frequency, "garbage");
  Write(files_.cpuinfo, kCpuinfo2095);
  EXPECT_EQ(NominalClockMhz(files_), 2096);
}

TEST_F(CpuIdNominalClockFilesTest, GarbageInBothGivesZero) {
  Write(files_.base_frequency, "\xff\xfe garbage");
  Write(files_.cpuinfo, "processor : zero\ncpu MHz : lots\n");
  EXPECT_EQ(NominalClockMhz(files_), 0);
}

// A well-formed 0 counts as no answer, just like garbage, and does not end the search.
TEST_F(CpuIdNominalClockFilesTest, ZeroInCpufreqFallsBackToCpuinfo) {
  Write(files_.base_frequency, "0\n");
  Write(files_.cpuinfo, kCpuinfo2095);
  EXPECT_EQ(NominalClockMhz(files_), 2096);
}

TEST_F(CpuIdNominalClockFilesTest, ZeroEverywhereGivesZero) {
  Write(files_.base_frequency, "0\n");
  Write(files_.cpuinfo, "processor\t: 0\ncpu MHz\t\t: 0.000\n");
  EXPECT_EQ(NominalClockMhz(files_), 0);
}

// 0.4 is a valid positive clock, but it rounds to 0 and so cannot be told from a missing one.
TEST_F(CpuIdNominalClockFilesTest, BelowHalfAMegahertzGivesZero) {
  Write(files_.cpuinfo, "processor\t: 0\ncpu MHz\t\t: 0.4\n");
  EXPECT_EQ(NominalClockMhz(files_), 0);
}

TEST_F(CpuIdNominalClockFilesTest, UnreadableFilesGiveZero) {
  // Folders where files are expected: opening succeeds, reading fails.
  std::filesystem::create_directories(files_.base_frequency);
  std::filesystem::create_directories(files_.cpuinfo);
  EXPECT_EQ(NominalClockMhz(files_), 0);
}

}  // namespace
}  // namespace tardix
