// The RealtimeKit client against buses that cannot answer: every request
// comes back refused with the reason, and none waits longer than the
// time-out. (A real service is exercised by tests/services/.)
#include "platform/realtime_kit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace tardix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Points the client at another system bus address for one test.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    if (const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS")) old_ = old;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAddress() {
    if (old_.empty()) {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    } else {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

// A listening socket that accepts connections into its backlog and never
// says a word: a bus that hangs.
class SilentSocket {
 public:
  SilentSocket() {
    char dir_template[] = "/tmp/tardix-silent-bus-XXXXXX";
    dir_ = mkdtemp(dir_template);
    path_ = dir_ + "/socket";
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 4) == 0;
  }
  ~SilentSocket() {
    close(fd_);
    std::filesystem::remove_all(dir_);
  }
  bool Bound() const { return bound_; }
  std::string Address() const { return "unix:path=" + path_; }

 private:
  std::string dir_;
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

TEST(RealtimeKitTest, NoBusRefusesAtOnce) {
  const std::string missing = "/tmp/tardix-no-bus-" + std::to_string(getpid());
  SystemBusAddress address("unix:path=" + missing);
  // A deadline far off: the answers must come from the missing socket, not
  // from waiting it out.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  std::unique_ptr<RealtimeKit> service = ConnectRealtimeKit(deadline);
  RealtimeKitLimits limits{7, 7, 7};
  const ServiceAnswer answers[] = {service->ReadLimits(limits), service->MakeThreadRealtime(gettid(), 10),
                                   service->MakeThreadHighPriority(gettid(), -15)};
  for (const ServiceAnswer& answer : answers) {
    EXPECT_FALSE(answer.granted);
    EXPECT_FALSE(answer.error.empty());
    EXPECT_NE(answer.error, kNoAnswerInTime);
  }
  EXPECT_EQ(answers[0].error, "No such file or directory");
  EXPECT_EQ(limits.max_realtime_priority, 7) << "limits must stay untouched when not read";
  EXPECT_LT(Clock::now(), deadline);
}

TEST(RealtimeKitTest, SilentBusTimesOut) {
  SilentSocket bus;
  ASSERT_TRUE(bus.Bound());
  SystemBusAddress address(bus.Address());
  const auto timeout = std::chrono::milliseconds(300);
  const auto start = Clock::now();
  std::unique_ptr<RealtimeKit> service = ConnectRealtimeKit(timeout);
  RealtimeKitLimits limits;
  const ServiceAnswer answer = service->ReadLimits(limits);
  const ServiceAnswer realtime = service->MakeThreadRealtime(gettid(), 10);
  service.reset();
  const auto waited = Clock::now() - start;
  EXPECT_FALSE(realtime.granted);
  EXPECT_FALSE(answer.granted);
  EXPECT_FALSE(answer.error.empty());
  // Connecting, asking and closing wait about the time-out, not sd-bus's
  // 25 s call or 90 s authentication defaults.
  EXPECT_LT(waited, std::chrono::seconds(5)) << answer.error;
}

// One deadline for the connection and every request: once it has passed,
// each request answers at once that no answer came in time.
TEST(RealtimeKitTest, OneDeadlineForEveryRequest) {
  SilentSocket bus;
  ASSERT_TRUE(bus.Bound());
  SystemBusAddress address(bus.Address());
  const auto deadline = Clock::now() + std::chrono::milliseconds(300);
  std::unique_ptr<RealtimeKit> service = ConnectRealtimeKit(deadline);
  RealtimeKitLimits limits;
  EXPECT_FALSE(service->ReadLimits(limits).granted);
  EXPECT_GE(Clock::now(), deadline) << "the silent bus was waited for until the deadline";
  // Past the deadline no request goes out: each answers so at once.
  for (int i = 0; i < 5; ++i) {
    const ServiceAnswer answer = service->MakeThreadRealtime(gettid(), 10);
    EXPECT_FALSE(answer.granted);
    EXPECT_EQ(answer.error, kNoAnswerInTime);
  }
}

// A connection begun early spends its deadline beside the rest of the
// start: the one who takes it later waits no more for a silent bus.
TEST(RealtimeKitTest, EarlyConnectionWaitsBesideTheStart) {
  SilentSocket bus;
  ASSERT_TRUE(bus.Bound());
  SystemBusAddress address(bus.Address());
  ConnectRealtimeKitEarly(Clock::now() + std::chrono::milliseconds(300));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the rest of the start
  const auto taken = Clock::now();
  std::unique_ptr<RealtimeKit> service = ConnectRealtimeKit(taken + std::chrono::milliseconds(1500));
  RealtimeKitLimits limits;
  const ServiceAnswer answer = service->ReadLimits(limits);
  EXPECT_FALSE(answer.granted);
  EXPECT_EQ(answer.error, kNoAnswerInTime);
  EXPECT_LT(Clock::now() - taken, std::chrono::milliseconds(300)) << "the silent bus was waited for twice";
}

// The taker's own deadline bounds its wait for an early connection still
// being made; and the early connection serves one taker only.
TEST(RealtimeKitTest, EarlyConnectionHeldToTheTakersDeadline) {
  SilentSocket bus;
  ASSERT_TRUE(bus.Bound());
  SystemBusAddress address(bus.Address());
  ConnectRealtimeKitEarly(Clock::now() + std::chrono::seconds(3));
  const auto deadline = Clock::now() + std::chrono::milliseconds(200);
  std::unique_ptr<RealtimeKit> service = ConnectRealtimeKit(deadline);
  EXPECT_EQ(service->MakeThreadRealtime(gettid(), 10).error, kNoAnswerInTime);
  EXPECT_GE(Clock::now(), deadline);
  EXPECT_LT(Clock::now(), deadline + std::chrono::milliseconds(500));
  // The next connection is a new one, with a bus that is not there.
  SystemBusAddress missing("unix:path=/tmp/tardix-no-bus-" + std::to_string(getpid()));
  std::unique_ptr<RealtimeKit> next = ConnectRealtimeKit(Clock::now() + std::chrono::seconds(20));
  RealtimeKitLimits limits;
  EXPECT_EQ(next->ReadLimits(limits).error, "No such file or directory");
}

}  // namespace
}  // namespace tardix::platform
