// The one-window decision against session buses that cannot answer: the
// window's thread gets its decision by the deadline, whatever the bus does.
#include "app/one_window_start.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tardix {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A socket that takes connections (the kernel accepts them into its
// backlog) and never says a word, as a stopped or hung bus does.
class SilentSocket {
 public:
  SilentSocket() {
    char folder[] = "/tmp/tardix-silent-bus-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    path_ = folder_ + "/bus";
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0) {
      path_.clear();
    }
  }
  ~SilentSocket() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  std::string Address() const { return "unix:path=" + path_; }
  bool Listening() const { return !path_.empty(); }

 private:
  std::string folder_;
  std::string path_;
  int fd_ = -1;
};

struct BusRow {
  const char* what;
  bool silent_socket;  // else an address where nothing listens
  const char* line_start;
  bool bus_silent;
};

TEST(OneWindowStartTest, DecidedByTheDeadlineWhateverTheBus) {
  const BusRow rows[] = {
      {"a socket that never answers", true,
       "tardix: cannot tell whether Tardix already runs (the session bus did not answer within ", true},
      {"no bus at the address", false, "tardix: cannot tell whether Tardix already runs (no session bus: ", false},
  };
  for (const BusRow& row : rows) {
    SilentSocket silent;
    ASSERT_TRUE(silent.Listening()) << std::strerror(errno);
    const std::string address = row.silent_socket ? silent.Address() : "unix:path=/nonexistent/tardix-test-bus";
    const Clock::time_point started = Clock::now();
    const auto deadline = started + milliseconds(600);
    OneWindowStart start(address, deadline, milliseconds(5000));
    const OneWindowStart::Outcome outcome = start.Decide();
    const auto took = Clock::now() - started;
    EXPECT_TRUE(outcome.decision.open_window) << row.what;
    EXPECT_EQ(outcome.decision.exit_code, 0) << row.what;
    EXPECT_EQ(outcome.decision.line.rfind(row.line_start, 0), 0u) << row.what << ": " << outcome.decision.line;
    EXPECT_EQ(outcome.bus_silent, row.bus_silent) << row.what;
    // The deadline, and the little the thread is given to report its own
    // reason after it; never the 25 s or more a bus's own time-outs take.
    EXPECT_LT(took, milliseconds(600 + 250 + 300)) << row.what;
    if (!row.silent_socket) EXPECT_LT(took, milliseconds(300)) << row.what;
  }
}

// The thread left waiting on a silent bus neither holds up the object's
// end nor the decision already made.
TEST(OneWindowStartTest, EndsWithoutWaitingForTheBus) {
  SilentSocket silent;
  ASSERT_TRUE(silent.Listening());
  const Clock::time_point started = Clock::now();
  {
    OneWindowStart start(silent.Address(), started + milliseconds(10000), milliseconds(5000));
    EXPECT_FALSE(start.DecidedBy(Clock::now() + milliseconds(100)).has_value());
  }
  EXPECT_LT(Clock::now() - started, milliseconds(1000));
}

}  // namespace
}  // namespace tardix
