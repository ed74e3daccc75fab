// A listening Unix socket that notes who connects: for a test that hands a
// program a socket address and must know whether, and with which rights,
// the program used it. Usage: socket_witness PATH RECORD SECONDS. Creates
// the socket at PATH (open to every user), accepts for SECONDS, and
// appends one line per connection to RECORD: "pid=P CapEff=HEX", the
// peer's process and its effective capabilities as /proc shows them at
// that moment. The connection is then closed.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  unlink(argv[1]);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0) {
    std::perror("socket_witness");
    return 1;
  }
  chmod(argv[1], 0777);
  std::ofstream(argv[2], std::ios::app).flush();  // the record exists from the start
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
  while (std::chrono::steady_clock::now() < end) {
    pollfd watched{listener, POLLIN, 0};
    if (poll(&watched, 1, 100) <= 0) continue;
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size);
    std::string effective = "?";
    std::ifstream status("/proc/" + std::to_string(credentials.pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("CapEff:", 0) == 0) effective = line.substr(line.find_first_not_of(" \t", 7));
    }
    std::ofstream(argv[2], std::ios::app) << "pid=" << credentials.pid << " CapEff=" << effective << "\n";
    close(peer);
  }
  unlink(argv[1]);
  return 0;
}
