// Measures reading the shortcuts' settings file at its worst: a file of
// 3 million keys (32 MB), one 10 MB value, and within the size bound the
// most keys and the longest value that fit. Each case runs in a child
// process of its own, which reports its time, the growth of its peak
// memory and the length of the problem line. Prints Markdown table rows
// (| case | ms | peak memory growth | line bytes |). Not a test: nothing
// here passes or fails.
// Usage: shortcuts_file_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop_control/shortcut_state_lines.h"
#include "desktop_control/shortcuts_file.h"

namespace {

namespace fs = std::filesystem;

long PeakKib() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return usage.ru_maxrss;
}

// Reads `file` in a child and prints its row.
void Measure(const char* what, const fs::path& file) {
  int report[2];
  if (::pipe(report) != 0) {
    std::perror("pipe");
    return;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return;
  }
  if (child == 0) {
    ::close(report[0]);
    const long before = PeakKib();
    const auto start = std::chrono::steady_clock::now();
    const tardix::ShortcutsFile keys = tardix::ReadShortcutsFile(file.string(), tardix::platform::SystemFileOps());
    const std::string line = tardix::ShortcutProblemsLine(keys.problems);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::string row = "| " + std::string(what) + " | " + std::to_string(ms) + " | " +
                            std::to_string(PeakKib() - before) + " KiB | " + std::to_string(line.size()) + " |\n";
    if (::write(report[1], row.data(), row.size()) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(report[1]);
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) std::fwrite(buffer, 1, static_cast<size_t>(n), stdout);
  ::close(report[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("| %s | failed | | |\n", what);
  }
}

void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

}  // namespace

int main() {
  char pattern[] = "/tmp/shortcuts-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path folder = pattern;
  const fs::path file = folder / "shortcuts.ini";
  std::printf("| case | ms | peak memory growth | line bytes |\n|---|---|---|---|\n");

  std::string many = "[Shortcuts]\n";
  for (int i = 0; i < 3'000'000; ++i) many += "K" + std::to_string(i) + "=Ctrl+Alt+X\n";
  Write(file, many);
  Measure(("3,000,000 keys, " + std::to_string(many.size() / 1'000'000) + " MB").c_str(), file);
  many.clear();
  many.shrink_to_fit();

  Write(file, "[Shortcuts]\nStartStop=" + std::string(10'000'000, 'x') + "\n");
  Measure("one 10 MB value", file);

  std::string bound = "[Shortcuts]\n";
  for (int i = 0; bound.size() + 16 < static_cast<size_t>(tardix::kLargestShortcutsFile); ++i) {
    bound += "K" + std::to_string(i) + "=\n";
  }
  Write(file, bound);
  Measure(("the most keys within 64 KiB (" + std::to_string(bound.size()) + " bytes)").c_str(), file);

  Write(file, "[Shortcuts]\nStartStop=" + std::string(static_cast<size_t>(tardix::kLargestShortcutsFile) - 100, '\x1b') +
                  "\n");
  Measure("one value of escapes within 64 KiB", file);

  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
