// Measures the launch list with large contents: loading a list of 100,000
// entries from "tardix.ini" (the file alone, and a main window filling its
// list box with it), and showing the Launchbox when one name is 10 MB long.
// As a reference, the same 10 MB name shown whole in a plain list widget,
// as the list box showed it before names were cut for display.
// Runs on whatever Qt platform the environment selects (Xvfb, a desktop or
// QT_QPA_PLATFORM=offscreen). Prints Markdown table rows
// (| measure | figure |). Not a test: nothing here passes or fails.
// Usage: launch_list_bench
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include "app/main_window.h"
#include "tests/support/simulated_cpu_id_sources.h"
#include "launchbox/launch_list_file.h"
#include "launchbox/widgets/byte_text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Row(const char* measure, double ms) { std::printf("| %s | %.0f ms |\n", measure, ms); }

// Names, paths and factors of `count` entries of typical length.
std::string ManyEntries(int count) {
  std::string names, paths, factors;
  for (int i = 0; i < count; ++i) {
    names += "Application number " + std::to_string(i) + "\r\n";
    paths += "/opt/applications/application-" + std::to_string(i) + "/bin/run\r\n";
    factors += std::to_string(i % 99) + "\r\n";
  }
  return names + paths + factors;
}

// Builds the main window in the current directory (which loads the list),
// opens its Launchbox and lets it paint; gives the time it took.
double StartAndShowLaunchbox() {
  tardix::SimulatedCpuIdSources sources;
  const auto start = Clock::now();
  tardix::TForm1 form(tardix::MainWindowSetup{&sources, /*raise_priorities=*/false});
  form.show();
  form.Down->click();
  QApplication::processEvents();
  QApplication::sync();
  QApplication::processEvents();
  return MillisecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  char pattern[] = "/tmp/launch_list_bench.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path folder = pattern;
  const fs::path before = fs::current_path();
  fs::current_path(folder);

  std::ofstream("tardix.ini", std::ios::binary) << ManyEntries(100'000);
  std::printf("| launch list file of 100,000 entries | %.1f MB |\n", fs::file_size("tardix.ini") / 1e6);
  auto start = Clock::now();
  const tardix::LoadedLaunchList loaded = tardix::LoadLaunchList();
  Row("LoadLaunchList, 100,000 entries", MillisecondsSince(start));
  if (loaded.list.Count() != 100'000) std::fprintf(stderr, "loaded %zu entries\n", loaded.list.Count());
  Row("main window with 100,000 entries, Launchbox shown", StartAndShowLaunchbox());

  const std::string huge(10'000'000, 'n');
  std::ofstream("tardix.ini", std::ios::binary) << huge << "\r\n/usr/bin/ed\r\n30\r\n";
  Row("main window with a 10 MB name, Launchbox shown", StartAndShowLaunchbox());

  {
    QListWidget reference;
    reference.setUniformItemSizes(true);
    reference.resize(433, 121);
    start = Clock::now();
    reference.addItem(tardix::BytesToDisplay(huge));
    reference.show();
    QApplication::processEvents();
    QApplication::sync();
    QApplication::processEvents();
    Row("reference: plain list widget showing the 10 MB name whole", MillisecondsSince(start));
  }

  fs::current_path(before);
  fs::remove_all(folder);
  return 0;
}
