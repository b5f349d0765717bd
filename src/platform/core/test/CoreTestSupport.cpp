/*
 * Test helpers: a Variant printer, a temporary folder, an environment override and a one-shot
 * loopback HTTP server. The printer recurses into one-dimensional arrays. The folder and the
 * environment override undo their work in their destructors. The server binds a free loopback port
 * and runs Serve on its own thread. Serve accepts one client, reads the whole request, publishes
 * it under the mutex and signals done_, which Received waits on. The destructor sets stop_ and
 * joins that thread.
 */
#include "platform/core/test/CoreTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/core/DateTime.h"

namespace platform::test {

std::string Show(const Variant& value) {
  if (value.IsArray()) {
    if (value.DimCount() == 2) return "[2d]";
    std::string text = "[";
    // Each element goes through Show again, so VarArrayOf({1, "a"}) prints as [1,'a'], and an
    // array inside an array prints nested.
    for (int32_t i = value.LowBound(); i <= value.HighBound(); ++i)
      text += (i > value.LowBound() ? "," : "") + Show(value[i]);
    return text + "]";
  }
  switch (value.Type()) {
    case VarType::Empty:
      return "<empty>";
    case VarType::Null:
      return "<null>";
    case VarType::Boolean:
      return value.AsBoolean() ? "true" : "false";
    case VarType::Dispatch:
      return "<object>";
    case VarType::Date:
      return "<" + FormatDateTime("yyyy-mm-dd hh:nn:ss", value.AsDate()) + ">";
    case VarType::String:
    case VarType::OleStr:
      return "'" + value.AsString() + "'";
    default:
      return VarToStr(value);
  }
}

TTempFolder::TTempFolder(std::string_view stem) {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the real folder name.
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern + "/";
}

TTempFolder::~TTempFolder() {
  // The error_code overload keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TTempFolder::Write(const std::string& name, std::string_view bytes) const {
  const std::string file = path_ + name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
  return file;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied because the pointer from getenv may not stay valid once setenv runs.
  if (const char* old = getenv(name)) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_, old_->c_str(), 1);
  else
    unsetenv(name_);
}

TOneRequestServer::TOneRequestServer(std::string status, std::string body, bool silent)
    : status_(std::move(status)), body_(std::move(body)), silent_(silent) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zero-initialising leaves sin_port at 0, so bind takes any free port, and getsockname reads it
  // back into port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::listen(listener_, 1) ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length))
    throw std::runtime_error("the test's HTTP server cannot listen");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TOneRequestServer::~TOneRequestServer() {
  // Setting stop_ ends Serve's 50 ms poll loop, or the wait of a silent server, so join returns.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

std::string TOneRequestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string TOneRequestServer::Received() const {
  std::unique_lock lock(mutex_);
  // A connected client finishes its request or goes away; the bound only
  // turns a lost client into a failing expectation instead of a hung test.
  done_.wait_for(lock, std::chrono::minutes(2), [this] { return !accepted_ || complete_; });
  return complete_ ? received_ : std::string();
}

void TOneRequestServer::Serve() {
  pollfd wait{listener_, POLLIN, 0};
  // The 50 ms poll timeout lets stop_ be checked while no client connects; the loop ends once a
  // connection is waiting.
  while (!stop_ && ::poll(&wait, 1, 50) == 0) {
  }
  if (stop_) return;
  const int client = ::accept(listener_, nullptr, nullptr);
  {
    std::lock_guard lock(mutex_);
    // From here Received waits for the request instead of answering "" at once.
    accepted_ = true;
  }
  std::string request;
  char chunk[4096];
  for (;;) {
    const size_t end = request.find("\r\n\r\n");
    if (end != std::string::npos) {
      const size_t at = request.find("Content-Length: ");
      const size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
      // The request is whole once the head and Content-Length body bytes have arrived: with
      // "\r\n\r\n" at index 100 and a length of 5, that is 109 bytes. Without the header, the head
      // alone is enough.
      if (request.size() >= end + 4 + length) break;
    }
    const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
    // If the client closes or fails, the partial request is what gets recorded.
    if (n <= 0) break;
    request.append(chunk, static_cast<size_t>(n));
  }
  {
    std::lock_guard lock(mutex_);
    received_ = std::move(request);
    // The request is published before any answer goes out.
    complete_ = true;
  }
  done_.notify_all();
  if (!silent_) {
    const std::string answer = "HTTP/1.1 " + status_ +
                               "\r\nContent-Length: " + std::to_string(body_.size()) +
                               "\r\nConnection: close\r\n\r\n" + body_;
    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  while (silent_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::close(client);
}

}  // namespace platform::test
