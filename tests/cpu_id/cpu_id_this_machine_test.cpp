// TCPUID on the machine the tests run on: its identification must agree with
// what the kernel reports in /proc/cpuinfo (proc(5)). Takes about a second.
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "cpu_id/cpu_id.h"
#include "cpu_id/processor_description.h"

namespace tardix {
namespace {

// The "key : value" lines of processor 0's block.
std::map<std::string, std::string> ProcessorZeroFacts() {
  std::map<std::string, std::string> facts;
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && !line.empty()) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(key.find_last_not_of(" \t") + 1);
    const auto value_start = line.find_first_not_of(' ', colon + 1);
    facts[key] = value_start == std::string::npos ? "" : line.substr(value_start);
  }
  return facts;
}

TEST(CpuIdTCPUIDThisMachine, AgreesWithTheKernel) {
#if !defined(__x86_64__) && !defined(__i386__)
  const TCPUID cpu;
  EXPECT_FALSE(cpu.HasCPUID());
  EXPECT_EQ(cpu.ProcessorVendor(), "Unknown Vendor");
#else
  const auto facts = ProcessorZeroFacts();
  for (const char* key : {"vendor_id", "cpu family", "model", "stepping", "flags"}) {
    if (!facts.count(key)) GTEST_SKIP() << "/proc/cpuinfo has no \"" << key << "\" line";
  }
  const TCPUID cpu;

  EXPECT_TRUE(cpu.HasCPUID());
  EXPECT_EQ(cpu.ProcessorVendor(), facts.at("vendor_id"));
  // The kernel adds the extended family to family 15; the basic field stays 15.
  const int kernel_family = std::stoi(facts.at("cpu family"));
  EXPECT_EQ(cpu.ProcessorFamily(), kernel_family >= 15 ? 15 : kernel_family);
  EXPECT_EQ(cpu.ProcessorStepping(), std::stoi(facts.at("stepping")));
  EXPECT_EQ(cpu.ProcessorModel(), std::stoi(facts.at("model")) & 15);
  const std::string flags = " " + facts.at("flags") + " ";
  EXPECT_EQ(cpu.HasFPU(), flags.find(" fpu ") != std::string::npos);
  EXPECT_EQ(cpu.HasTimeStamp(), flags.find(" tsc ") != std::string::npos);
  EXPECT_EQ(cpu.HasAPIC(), flags.find(" apic ") != std::string::npos);
  EXPECT_EQ(cpu.ProcessorDescription(),
            DescribeProcessor(true, true, cpu.ProcessorFamily(), cpu.ProcessorModel(), cpu.ProcessorType()));
  if (cpu.HasTimeStamp()) {
    EXPECT_GT(cpu.ProcessorSpeed(), 0.0);
    const uint64_t snapshot = uint64_t{cpu.TimeStampHiHi()} << 48 | uint64_t{cpu.TimeStampHiLo()} << 32 |
                              uint64_t{cpu.TimeStampLoHi()} << 16 | cpu.TimeStampLoLo();
    EXPECT_NE(snapshot, 0u);
  }
#endif
}

}  // namespace
}  // namespace tardix
