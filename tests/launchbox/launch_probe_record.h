// Test helpers around the launch probe (launch_probe.cpp): a scratch
// directory, copies of the probe under any name, and its record read back.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace tardix::launch_test {

// What the probe recorded about its start.
struct ProbeRecord {
  int pid = 0;
  std::vector<std::string> args;
  std::string cwd;
  int policy = -1;
  bool blocked = true;
  bool sigdefault = false;
  std::string fds;
};

inline std::optional<ProbeRecord> ReadRecord(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  ProbeRecord record;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "pid") record.pid = std::atoi(value.c_str());
    if (key == "arg") record.args.push_back(value);
    if (key == "cwd") record.cwd = value;
    if (key == "policy") record.policy = std::atoi(value.c_str());
    if (key == "blocked") record.blocked = value == "1";
    if (key == "sigdefault") record.sigdefault = value == "1";
    if (key == "fds") record.fds = value;
  }
  return record;
}

// Waits for the probe's record, which appears whole (it is renamed into
// place). The limit only ends a test whose probe never ran.
inline std::optional<ProbeRecord> AwaitRecord(const std::filesystem::path& file) {
  for (int i = 0; i < 6000; ++i) {
    if (std::filesystem::exists(file)) return ReadRecord(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

inline int CountLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  int count = 0;
  std::string line;
  while (std::getline(in, line)) ++count;
  return count;
}

// A scratch folder with the launch probe's helpers.
class ScratchDirectory : public testing_support::ScratchFolder {
 public:
  ScratchDirectory() : ScratchFolder("tardix-launch") {}

  // Copies the probe to `relative` (directories made as needed) and makes
  // it executable; returns the copy's full path.
  std::filesystem::path AddProbe(const std::string& relative) const {
    const std::filesystem::path target = path() / relative;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(LAUNCH_PROBE_PATH, target, std::filesystem::copy_options::overwrite_existing);
    chmod(target.c_str(), 0755);
    return target;
  }

  void Touch(const std::string& relative) const { std::ofstream(path() / relative).put('x'); }
};

// Sets the probe's environment for one test and restores it afterwards.
class ProbeEnvironment {
 public:
  ProbeEnvironment(const std::filesystem::path& record, const std::filesystem::path& until = {},
                   const std::filesystem::path& log = {}) {
    Set("LAUNCH_PROBE_RECORD", record.string());
    Set("LAUNCH_PROBE_UNTIL", until.string());
    Set("LAUNCH_PROBE_LOG", log.string());
  }
  ~ProbeEnvironment() {
    unsetenv("LAUNCH_PROBE_RECORD");
    unsetenv("LAUNCH_PROBE_UNTIL");
    unsetenv("LAUNCH_PROBE_LOG");
  }
  ProbeEnvironment(const ProbeEnvironment&) = delete;
  ProbeEnvironment& operator=(const ProbeEnvironment&) = delete;

 private:
  static void Set(const char* name, const std::string& value) {
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }
};

// Changes the current directory for one test and restores it afterwards.
class CurrentDirectoryScope {
 public:
  explicit CurrentDirectoryScope(const std::filesystem::path& directory)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~CurrentDirectoryScope() { std::filesystem::current_path(saved_); }
  CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
  CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace tardix::launch_test
