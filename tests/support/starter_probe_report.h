// Test helpers around the starter probe (starter_probe.cpp): a copy of it in
// a scratch folder, under a name with a space, and its report read back.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/scratch_folder.h"

namespace tardix::starter_test {

class ProbeCopy {
 public:
  ProbeCopy() : scratch_("tardix-starter") {
    std::filesystem::create_directory(scratch_.path() / "apps");
    path_ = (scratch_.path() / "apps" / "starter probe").string();
    std::filesystem::copy_file(STARTER_PROBE_PATH, path_);
  }
  const std::string& path() const { return path_; }
  std::string directory() const { return (scratch_.path() / "apps").string() + "/"; }
  std::string report_path() const { return path_ + ".report"; }
  std::filesystem::path scratch() const { return scratch_.path(); }
  // While held, a started probe waits after its report.
  void Hold() const { std::ofstream(path_ + ".hold") << "hold"; }
  void Release() const { std::filesystem::remove(path_ + ".hold"); }

  // The report's lines by key, waiting up to 10 s for it; none without one.
  std::optional<std::map<std::string, std::string>> Report() const {
    for (int i = 0; i < 1000 && access(report_path().c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream file(report_path());
    if (!file) return std::nullopt;
    std::map<std::string, std::string> lines;
    for (std::string line; std::getline(file, line);) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) lines[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return lines;
  }
  void ForgetReport() const { std::filesystem::remove(report_path()); }

 private:
  testing_support::ScratchFolder scratch_;
  std::string path_;
};

}  // namespace tardix::starter_test
