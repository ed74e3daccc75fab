// The choice of scheduling against a RealtimeKit that answers every call
// only after 0.9 s, on a bus of the test's own (a dbus-daemon started and
// stopped by the test) through the real client: Obtain returns within its
// deadline instead of adding up a second a call.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/scheduling.h"
#include "throttle/load_scheduling.h"

namespace tardix {
namespace {

using Clock = std::chrono::steady_clock;
// Reading the three limits one after another would take 3 × 0.9 = 2.7 s, which is over the 2 s the
// test allows, so a client that waits for every answer fails.
constexpr auto kAnswerAfter = std::chrono::milliseconds(900);

// A private bus: dbus-daemon with the session configuration, listening on a
// socket in a folder of the test's own; stopped by its PID.
class PrivateBus {
 public:
  // A constructor cannot return an error, so a failed step just leaves the object not Up().
  // Without a folder it returns before the fork, leaving pid_ at -1 and folder_ empty, which the
  // destructor reads as nothing to clean up.
  PrivateBus() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and is
    // copied to folder_ only afterwards.
    char folder[] = "/tmp/tardix-slow-bus-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    socket_ = folder_ + "/bus";
    address_ = "unix:path=" + socket_;
    pid_ = fork();
    // execl returns only when it fails. The child then leaves through _exit, so it neither runs
    // the test program's exit handlers nor flushes its copied output buffers a second time.
    if (pid_ == 0) {
      const std::string listen = "--address=" + address_;
      execl("/usr/bin/dbus-daemon", "dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", listen.c_str(),
            "--nofork", "--nopidfile", "--nosyslog", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The socket file is the sign that the daemon has come up. The wait is at most 500 × 10 ms = 5
    // s, and a daemon that could not be started uses all of it.
    for (int wait = 0; wait < 500 && !std::filesystem::exists(socket_); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~PrivateBus() {
    // The test for > 0 matters: after a failed fork pid_ is -1, and kill(-1, ...) would signal
    // every process the user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaps the child and makes sure the daemon has ended before its folder is removed.
      waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  // A positive pid_ only shows that the fork worked, since a child whose execl failed had one too.
  // The socket has to be there as well.
  bool Up() const { return pid_ > 0 && std::filesystem::exists(socket_); }
  const std::string& Address() const { return address_; }

 private:
  std::string folder_;
  std::string socket_;
  std::string address_;
  pid_t pid_ = -1;
};

// org.freedesktop.RealtimeKit1 on that bus, granting everything, each
// answer after kAnswerAfter; one call at a time, as the real service.
class SlowService {
 public:
  // Each failure returns with ready_ still false and no thread started. The thread comes last
  // because a bus connection must not be used by two threads at once: the constructor uses it
  // first, then Serve, then the destructor after the join.
  explicit SlowService(const std::string& address) {
    if (sd_bus_new(&bus_) < 0) return;
    if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0) {
      return;
    }
    if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/RealtimeKit1", "org.freedesktop.RealtimeKit1",
                                 kVtable, this) < 0) {
      return;
    }
    // The name is claimed after the object is added, so a client that finds the service also finds
    // its methods and properties.
    if (sd_bus_request_name(bus_, "org.freedesktop.RealtimeKit1", 0) < 0) return;
    ready_ = true;
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowService() {
    // The join waits for what Serve is doing: a pause of up to 50 ms, or a handler still sleeping
    // out its 0.9 s. Only then is the connection closed.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
  }
  bool Ready() const { return ready_; }
  int Calls() const { return calls_.load(); }

 private:
  void Serve() {
    while (!stop_.load()) {
      // A positive result means something was handled and more may be queued, so the loop goes
      // round without waiting. At 0 it waits for traffic, but no longer than 50,000 µs = 50 ms, so
      // that stop_ is noticed on an idle bus.
      const int result = sd_bus_process(bus_, nullptr);
      if (result < 0) break;
      if (result == 0) sd_bus_wait(bus_, 50'000);
    }
  }

  // Counts the call before sleeping, so one the client gives up on is included. The sleep is on
  // the only serving thread, which keeps later calls queued until this one is answered.
  static void Slowly(void* self) {
    static_cast<SlowService*>(self)->calls_.fetch_add(1);
    std::this_thread::sleep_for(kAnswerAfter);
  }
  static int Grant(sd_bus_message* call, void* self, sd_bus_error*) {
    Slowly(self);
    return sd_bus_reply_method_return(call, "");
  }
  static int Property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* self,
                      sd_bus_error*) {
    Slowly(self);
    const std::string property = name;
    // The value passes through variable arguments, so its C type has to match the signature: "x"
    // reads 64 bits, hence int64_t, while "i" below reads an int.
    if (property == "RTTimeUSecMax") return sd_bus_message_append(reply, "x", int64_t{200000});
    return sd_bus_message_append(reply, "i", property == "MinNiceLevel" ? -15 : 20);
  }

  // sd-bus keeps a pointer to this table instead of copying it, hence static storage. The offsets
  // of 0 hand the handlers the `this` given at registration unchanged.
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("MakeThreadRealtime", "tu", "", &SlowService::Grant, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("MakeThreadHighPriority", "ti", "", &SlowService::Grant, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_PROPERTY("MaxRealtimePriority", "i", &SlowService::Property, 0, 0),
      SD_BUS_PROPERTY("MinNiceLevel", "i", &SlowService::Property, 0, 0),
      SD_BUS_PROPERTY("RTTimeUSecMax", "x", &SlowService::Property, 0, 0),
      SD_BUS_VTABLE_END,
  };

  sd_bus* bus_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> calls_{0};
  std::thread thread_;
};

// The machine, but with direct realtime refused, so that root takes the
// service's path too.
class ThroughTheServiceOnly final : public SchedulingSystem {
 public:
  Clock::time_point Now() override { return machine_.Now(); }
  // An empty grant stands for the refusal.
  platform::RealtimeGrant EnterRealtimeClass() override { return {}; }
  std::unique_ptr<platform::RealtimeKit> ConnectRealtimeKit(Clock::time_point deadline) override {
    return machine_.ConnectRealtimeKit(deadline);
  }
  platform::RealtimeRuntime CurrentRealtimeRuntime() override { return machine_.CurrentRealtimeRuntime(); }
  bool LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) override {
    return machine_.LimitRealtimeRuntime(soft_us, hard_us);
  }
  void FallBackToNormalOnRealtimeOverrun(const char* program) override {
    machine_.FallBackToNormalOnRealtimeOverrun(program);
  }
  void UseLevelsGrantedElsewhere(platform::RealtimeLevels) override {}
  platform::CurrentScheduling SchedulingOf(int thread) override { return machine_.SchedulingOf(thread); }
  int NiceOf(int thread) override { return machine_.NiceOf(thread); }
  bool SetThreadNormal(int thread) override { return machine_.SetThreadNormal(thread); }
  bool SetThreadRealtime(int thread, int priority) override { return machine_.SetThreadRealtime(thread, priority); }
  bool SetThreadNice(int thread, int nice) override { return machine_.SetThreadNice(thread, nice); }
  int CurrentThreadId() override { return machine_.CurrentThreadId(); }
  std::string ProgramPath() override { return machine_.ProgramPath(); }
  std::string UserName() override { return machine_.UserName(); }

 private:
  MachineScheduling machine_;
};

// Two threads that wait until told, standing in for the load threads.
class IdleThreads {
 public:
  // Returns only once both threads have stored their ids, so Ids() gives two running threads from
  // the start. The one condition variable carries both signals, ids stored and done, which is why
  // each waiter checks its own predicate.
  IdleThreads() {
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([this] {
        std::unique_lock lock(mutex_);
        ids_.push_back(platform::CurrentThreadId());
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_; });
      });
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ids_.size() == 2; });
  }
  ~IdleThreads() {
    {
      // The lock is released before the joins, because a waking thread has to take the mutex again
      // to leave its wait.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  std::vector<int> Ids() {
    std::lock_guard lock(mutex_);
    return ids_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> ids_;
  bool done_ = false;
  std::vector<std::thread> threads_;
};

TEST(SlowService, ObtainEndsByItsDeadline) {
  if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon (package dbus) is missing";
  // Declared before the service so that it is destroyed after it: the service closes its
  // connection while the daemon still runs.
  PrivateBus bus;
  ASSERT_TRUE(bus.Up()) << "dbus-daemon did not come up";
  SlowService service(bus.Address());
  ASSERT_TRUE(service.Ready()) << "could not serve RealtimeKit on the test's bus";
  // Set before the client connects, and before the load and control threads exist, as changing the
  // environment while another thread reads it is not safe.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);
  IdleThreads load;

  std::thread control([&] {
    ThroughTheServiceOnly system;
    LoadSchedulingChoice choice(system, ControlProgram::Window);
    // Taken after the choice is constructed, so only Obtain is timed.
    const auto began = Clock::now();
    const LoadScheduling obtained = choice.Obtain(load.Ids());
    const auto obtain_took = Clock::now() - began;
    const double obtain_s = std::chrono::duration<double>(obtain_took).count();
    std::printf("Obtain against a service answering after 0.9 s: %.2f s, %d calls served; %s\n", obtain_s,
                service.Calls(), obtained.notice.c_str());
    // Past the deadline nothing more is asked; the call under way when it
    // passes is given up at the deadline.
    EXPECT_LT(obtain_took, std::chrono::milliseconds(2000)) << obtained.notice;
    EXPECT_TRUE(obtained.launch_at_lowest_priority);
    // Reading the limits is three calls: the second one meets the deadline.
    EXPECT_NE(obtained.notice.find("(RealtimeKit did not answer in time)"), std::string::npos) << obtained.notice;
  });
  control.join();
  // After the join, when the client is finished with the address.
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace tardix
