// Reading what the command probe (command_probe.cpp) wrote.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tardix::testing_support {

// key=value lines; "arg" may repeat, its values hex-decoded into `args`.
struct ProbeFile {
  std::map<std::string, std::string> values;
  std::vector<std::string> args;
  // The value of `key`; empty when the file has none.
  std::string Value(const std::string& key) const {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  }
};

inline std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

inline std::optional<ProbeFile> ReadProbeFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  ProbeFile result;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "arg") {
      result.args.push_back(FromHex(value));
    } else {
      result.values[key] = value;
    }
  }
  return result;
}

// Waits for a file the probe renames into place. The limit only ends a test
// whose probe never ran.
inline bool AwaitFile(const std::filesystem::path& file, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}


}  // namespace tardix::testing_support
