#pragma once

// Helpers shared by the socket server's tests: the registry file of the test
// classes, and a raw socket for bytes no connection would send (written as
// hexadecimal text with Hex).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/test/CoreTestSupport.h"
#include "platform/remote/Wire.h"
#include "platform/remote/test/RemoteTestSupport.h"

namespace socketserver::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/* A folder of its own holding "classes.reg", which registers the test
   module's classes: RemoteTest.Echo and RemoteTest.Echo2, RemoteTest.NoModule
   whose library does not exist, and, as an installation's registry file
   does, client classes beside them (ClientNames; the module makes echo
   objects of them too). ServerNames are the classes a server of the tests
   hosts: the registered ones but the client classes, and RemoteTest.Unknown,
   which is not registered. */
class TestClasses {
 public:
  TestClasses() {
    std::ofstream reg(folder_ / "classes.reg");
    const std::string module = std::string(VK_BIN_DIR) + "/RemoteTestObjects.dll";
    std::vector<std::string> names{"RemoteTest.Echo", "RemoteTest.Echo2"};
    names.insert(names.end(), ClientNames().begin(), ClientNames().end());
    for (const std::string& name : names) {
      reg << "[HKEY_CLASSES_ROOT\\" << name << "]\n\"Library\"=\"" << module
          << "\"\n\"Factory\"=\"CreateRemoteTestObject\"\n\n";
    }
    reg << "[HKEY_CLASSES_ROOT\\RemoteTest.NoModule]\n\"Library\"=\"NoSuchModule.dll\"\n"
        << "\"Factory\"=\"CreateRemoteTestObject\"\n";
  }
  TestClasses(const TestClasses&) = delete;
  TestClasses& operator=(const TestClasses&) = delete;

  const fs::path& Folder() const { return folder_; }
  std::string RegistryFile() const { return (folder_ / "classes.reg").string(); }

  static const std::vector<std::string>& ServerNames() {
    static const std::vector<std::string> names{"RemoteTest.Echo", "RemoteTest.Echo2",
                                                "RemoteTest.NoModule", "RemoteTest.Unknown"};
    return names;
  }
  static const std::vector<std::string>& ClientNames() {
    static const std::vector<std::string> names{"PilgarWorkCenter.Manager", "QueueManagerC.Class1",
                                                "InternetExplorer.Application"};
    return names;
  }
  /* ServerNames as vksocketd's command line names them. */
  static std::vector<std::string> ClassArguments() {
    std::vector<std::string> args;
    for (const std::string& name : ServerNames()) args.insert(args.end(), {"--class", name});
    return args;
  }

 private:
  const platform::test::TTempFolder temp_{"vk-socketd"};
  const fs::path folder_{temp_.Path()};
};

using platform::remote::test::Hex;

/* A body behind its 4-byte length. */
inline std::string Frame(const std::string& body) {
  const auto n = static_cast<uint32_t>(body.size());
  std::string frame{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                    static_cast<char>(n >> 8), static_cast<char>(n)};
  return frame + body;
}

/* A blocking loopback socket to the server, from 127.0.0.1 or from another
   address of the machine's own 127.0.0.0/8 (from), so that the server sees
   another client. */
class RawClient {
 public:
  explicit RawClient(int port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
          ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }

  /* Shuts the sending side: the server reads the end of the stream. */
  void ShutdownSending() { ::shutdown(fd_, SHUT_WR); }

  bool Send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  /* The next reply, or nothing when the server closed the connection or sent
     none in time. */
  std::optional<platform::remote::Reply> ReadReply(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string body;
    while (!reader_.TakeFrame(body)) {
      if (!Receive(deadline)) return std::nullopt;
    }
    return platform::remote::DecodeReply(body);
  }

  /* True when the server closes the connection within the time (whatever it
     sent before is read and dropped). */
  bool ClosedWithin(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (!Receive(deadline)) return closed_;
    }
    return false;
  }

 private:
  // False when nothing more can come: closed, or the deadline passed.
  bool Receive(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  platform::remote::FrameReader reader_{1u << 24};
};

}  // namespace socketserver::test
