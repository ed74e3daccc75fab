// Measures how quickly a Qt event loop answers while the load generator runs
// at factor 98 on every processor: its GUI thread sits at the program's GUI
// level (realtime class, time-critical), as in the real program. Two figures,
// each as median and 99th percentile: the lateness of a 1 ms precise timer,
// and the delay from posting an event to the loop until it is delivered.
// On X11 a third: the delay of a mouse click sent through the X server until
// the widget sees it, which also needs the X server and Qt's X reader thread,
// both at normal priority, so it shows whether the window answers input.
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
#include <QThread>
#include <QTimer>

#ifdef TARDIX_BENCH_HAVE_XCB
#include <xcb/xcb.h>
#endif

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

// The window: notes when a mouse press reaches it.
class ClickTarget : public QLabel {
 public:
  using QLabel::QLabel;

  // Sends a click through the X server and waits up to 2 s for it; returns
  // the delay in microseconds, or a negative value when nothing arrived.
  double Click() {
    if (!SendClick()) return -1;
    const auto sent = Clock::now();
    pressed_ = {};
    QTimer::singleShot(2000, &loop_, &QEventLoop::quit);
    loop_.exec();
    if (pressed_ == Clock::time_point{}) return -1;
    return std::chrono::duration<double, std::micro>(pressed_ - sent).count();
  }

  std::vector<double> Run(double seconds) {
    std::vector<double> delays;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      const double delay = Click();
      if (delay < 0) break;
      delays.push_back(delay);
      QThread::msleep(5);
    }
    return delays;
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    pressed_ = Clock::now();
    loop_.quit();
  }

 private:
  // A button press and release sent with an empty event mask: the X server
  // hands such an event to the client that created the window (X Window
  // System Protocol, SendEvent), whatever input it selected. False when the
  // program does not run on X11.
  bool SendClick() {
#ifdef TARDIX_BENCH_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return false;
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(winId());
    xcb_button_press_event_t press{};
    press.response_type = XCB_BUTTON_PRESS;
    press.detail = 1;
    press.time = XCB_CURRENT_TIME;
    press.event = window;
    press.event_x = press.root_x = 10;
    press.event_y = press.root_y = 10;
    press.same_screen = 1;
    xcb_button_release_event_t release = press;
    release.response_type = XCB_BUTTON_RELEASE;
    release.state = XCB_BUTTON_MASK_1;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&press));
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&release));
    xcb_flush(connection);
    return true;
#else
    return false;
#endif
  }

  QEventLoop loop_;
  Clock::time_point pressed_;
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
  if (grant.levels != tardix::platform::kFullRealtime) {
    std::fprintf(stderr, "gui_latency_bench: realtime granted only up to priority %d\n", grant.ceiling);
  }

  ClickTarget window(QStringLiteral("gui_latency_bench"));
  window.resize(200, 60);
  window.show();

  Probe probe;
  const Samples idle = probe.Run(1.0);
  const std::vector<double> idle_clicks = window.Run(1.0);

  tardix::TKillThread generator;
  generator.Factor = 98;
  generator.Start();
  const Samples loaded = probe.Run(seconds);
  const std::vector<double> loaded_clicks = idle_clicks.empty() ? std::vector<double>{} : window.Run(seconds);
  generator.Stop();
  generator.Factor = 0;

  std::fprintf(stderr, "gui_latency_bench: Qt platform %s, load on %zu processors, GUI thread %s\n",
               qPrintable(QGuiApplication::platformName()), generator.ThreadCount(),
               grant.levels.time_critical > 0 ? "realtime" : "normal priority");
  PrintRow("1 ms precise timer lateness", loaded.timer_late_us, idle.timer_late_us);
  PrintRow("posted event delivery", loaded.posted_us, idle.posted_us);
  if (!idle_clicks.empty()) {
    PrintRow("mouse click through the X server until the widget sees it", loaded_clicks, idle_clicks);
  }
  return 0;
}
