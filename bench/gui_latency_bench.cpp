// Measures how quickly a Qt event loop answers while the load generator runs
// at factor 98 on every processor: its GUI thread sits at the program's GUI
// level (realtime class, time-critical), as in the real program. Two figures,
// each as median and 99th percentile: the lateness of a 1 ms precise timer,
// and the delay from posting an event to the loop until it is delivered.
// Prints Markdown table rows (| measure | Tardix | virtual speed shown |
// reference |), the reference being the same figures without load.
// Usage: gui_latency_bench [seconds under load, default 3]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include "platform/scheduling.h"
#include "throttle/kill_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Samples {
  std::vector<double> timer_late_us;
  std::vector<double> posted_us;
};

// A chain of single probes: start a 1 ms timer; when it fires, note its
// lateness and post an event stamped with the time; when that arrives, note
// its delay and start the next timer. One probe at a time, so a slow probe
// does not pile up behind another.
class Probe : public QObject {
 public:
  Samples Run(double seconds) {
    samples_ = {};
    end_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Arm();
    loop_.exec();
    return samples_;
  }

 protected:
  void customEvent(QEvent* event) override {
    if (event->type() != kStampedType) return;
    samples_.posted_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - posted_at_).count());
    if (Clock::now() >= end_) {
      loop_.quit();
      return;
    }
    Arm();
  }

 private:
  static constexpr QEvent::Type kStampedType = QEvent::User;

  void Arm() {
    armed_at_ = Clock::now();
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
      const auto fired = Clock::now();
      samples_.timer_late_us.push_back(
          std::chrono::duration<double, std::micro>(fired - armed_at_).count() - 1000.0);
      posted_at_ = Clock::now();
      QCoreApplication::postEvent(this, new QEvent(kStampedType));
    });
  }

  QEventLoop loop_;
  Samples samples_;
  Clock::time_point end_;
  Clock::time_point armed_at_;
  Clock::time_point posted_at_;
};

// The value below which `share` of the samples lie (nearest rank).
double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void PrintRow(const char* what, const std::vector<double>& loaded, const std::vector<double>& idle) {
  std::printf("| GUI event loop (Qt %s) at factor 98: %s, median / 99th percentile of %zu | %.0f us / %.0f us | | without load: %.0f us / %.0f us |\n",
              qPrintable(QGuiApplication::platformName()), what, loaded.size(), Percentile(loaded, 0.5), Percentile(loaded, 0.99), Percentile(idle, 0.5),
              Percentile(idle, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  QApplication application(argc, argv);
  const tardix::platform::RealtimeGrant grant = tardix::platform::EnterRealtimeClass();
  tardix::platform::SetCurrentThreadLevel(tardix::platform::ThreadLevel::TimeCritical);
  if (!grant.notice.empty()) std::fprintf(stderr, "gui_latency_bench: %s\n", grant.notice.c_str());

  QLabel window(QStringLiteral("gui_latency_bench"));
  window.resize(200, 60);
  window.show();

  Probe probe;
  const Samples idle = probe.Run(1.0);

  tardix::TKillThread generator;
  generator.Factor = 98;
  generator.Start();
  const Samples loaded = probe.Run(seconds);
  generator.Stop();
  generator.Factor = 0;

  std::fprintf(stderr, "gui_latency_bench: Qt platform %s, load on %zu processors, GUI thread %s\n",
               qPrintable(QGuiApplication::platformName()), generator.ThreadCount(),
               grant.levels.time_critical > 0 ? "realtime" : "normal priority");
  PrintRow("1 ms precise timer lateness", loaded.timer_late_us, idle.timer_late_us);
  PrintRow("posted event delivery", loaded.posted_us, idle.posted_us);
  return 0;
}
