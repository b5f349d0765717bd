#include "platform/remote/SocketConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/remote/RemoteSession.h"

namespace platform::remote {

namespace {

using Clock = std::chrono::steady_clock;

const char kLost[] = "Socket connection lost";
const char kClosed[] = "Socket connection closed";

std::string Seconds(std::chrono::milliseconds timeout) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(timeout.count()) / 1000.0);
  return text;
}

std::string Endpoint(const std::string& host, int port) {
  return host + ":" + std::to_string(port);
}

// Milliseconds left until the deadline, for poll(); 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1000000 ? 1000000 : static_cast<int>(left);
}

enum class Wait { Ready, TimedOut, Failed };

Wait WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, MillisecondsLeft(deadline));
    if (n > 0) return Wait::Ready;
    if (n == 0) {
      if (Clock::now() >= deadline) return Wait::TimedOut;
      continue;
    }
    if (errno != EINTR) return Wait::Failed;
  }
}

// Opens a non-blocking TCP socket to host:port within the deadline.
int ConnectSocket(const std::string& host, int port, std::chrono::milliseconds timeout) {
  if (port < 1 || port > 65535) throw EOleError("Invalid port " + std::to_string(port));
  if (host.empty()) throw EOleError("No server address given for the socket connection");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    throw EOleError("Cannot find server " + host + ": " + ::gai_strerror(rc));
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string failure = "no address";
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      failure = std::strerror(errno);
      continue;
    }
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      const Wait w = WaitFor(fd, POLLOUT, deadline);
      if (w == Wait::TimedOut) {
        failure = "no answer within " + Seconds(timeout) + " s";
        errno = ETIMEDOUT;
      } else {
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        errno = error;
        rc = error == 0 ? 0 : -1;
      }
    }
    if (rc != 0) {
      if (errno != ETIMEDOUT) failure = std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) throw EOleError("Cannot connect to " + Endpoint(host, port) + ": " + failure);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

std::mutex& TlsLock() {
  static std::mutex lock;
  return lock;
}
TlsSettings& HeldTls() {
  static TlsSettings settings;
  return settings;
}

// The certificates a client trusts: the system's and those of a file.
class TlsTrust {
 public:
  explicit TlsTrust(const TlsSettings& settings) {
    if (gnutls_certificate_allocate_credentials(&credentials_) < 0)
      throw EOleError("Cannot start TLS: out of memory");
    // A system without a certificate store still has the file's.
    gnutls_certificate_set_x509_system_trust(credentials_);
    if (!settings.TrustFile.empty()) {
      const int rc = ::access(settings.TrustFile.c_str(), R_OK) != 0
                         ? GNUTLS_E_FILE_ERROR
                         : gnutls_certificate_set_x509_trust_file(
                               credentials_, settings.TrustFile.c_str(), GNUTLS_X509_FMT_PEM);
      if (rc <= 0) {
        gnutls_certificate_free_credentials(credentials_);
        throw EOleError("Cannot read the trusted certificates '" + settings.TrustFile + "': " +
                        (rc == 0 ? "it holds no certificate in PEM form" : gnutls_strerror(rc)));
      }
    }
  }
  ~TlsTrust() { gnutls_certificate_free_credentials(credentials_); }
  TlsTrust(const TlsTrust&) = delete;
  TlsTrust& operator=(const TlsTrust&) = delete;

  gnutls_certificate_credentials_t Credentials() const { return credentials_; }

 private:
  gnutls_certificate_credentials_t credentials_ = nullptr;
};

// What a failed check of the server's certificate means.
std::string CertificateProblem(unsigned status) {
  if (status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA))
    return "the certificate is not trusted";
  if (status & GNUTLS_CERT_UNEXPECTED_OWNER) return "the certificate is for another host";
  if (status & GNUTLS_CERT_EXPIRED) return "the certificate has expired";
  if (status & GNUTLS_CERT_NOT_ACTIVATED) return "the certificate is not valid yet";
  if (status & GNUTLS_CERT_REVOKED) return "the certificate was revoked";
  if (status & GNUTLS_CERT_INSECURE_ALGORITHM) return "the certificate is signed insecurely";
  return "the certificate is not trusted";
}

bool IsNumericAddress(const std::string& host) {
  in6_addr any{};
  return ::inet_pton(AF_INET, host.c_str(), &any) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

// A connection's transport: its socket, and the TLS state over it when
// it speaks TLS (with the trust its TLS state checks the server by).
struct Link {
  int Fd = -1;
  gnutls_session_t Tls = nullptr;
  std::shared_ptr<TlsTrust> Trust;
};

// Closes the link. Over TLS the server is told so, as far as the socket
// takes it at once.
void CloseLink(Link& link) noexcept {
  if (link.Tls) {
    gnutls_bye(link.Tls, GNUTLS_SHUT_WR);
    gnutls_deinit(link.Tls);
    link.Tls = nullptr;
  }
  if (link.Fd >= 0) ::close(link.Fd);
  link.Fd = -1;
}

// Speaks TLS on the socket of link with host, whose certificate must be
// trusted and name host; the handshake ends within the timeout.
void StartTls(Link& link, const std::string& host, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  const std::string refused = "The server " + host + " did not prove who it is: ";
  gnutls_session_t tls = nullptr;
  if (gnutls_init(&tls, GNUTLS_CLIENT | GNUTLS_NONBLOCK | GNUTLS_NO_SIGNAL) < 0)
    throw EOleError("Cannot start TLS: out of memory");
  link.Tls = tls;
  if (gnutls_set_default_priority(tls) < 0 ||
      gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, link.Trust->Credentials()) < 0)
    throw EOleError("Cannot start TLS with " + host);
  if (!IsNumericAddress(host))
    gnutls_server_name_set(tls, GNUTLS_NAME_DNS, host.data(), host.size());
  gnutls_session_set_verify_cert(tls, host.c_str(), 0);
  gnutls_handshake_set_timeout(tls, 0);
  gnutls_transport_set_int(tls, link.Fd);
  for (;;) {
    const int rc = gnutls_handshake(tls);
    if (rc == GNUTLS_E_SUCCESS) return;
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) {
      const short events = gnutls_record_get_direction(tls) == 1 ? POLLOUT : POLLIN;
      const Wait w = WaitFor(link.Fd, events, deadline);
      if (w == Wait::TimedOut)
        throw EOleError(refused + "it did not finish the TLS handshake within " + Seconds(timeout) +
                        " s");
      if (w == Wait::Failed) throw EOleError(refused + "the connection was lost");
      continue;
    }
    if (gnutls_error_is_fatal(rc) == 0) continue;
    if (rc == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR)
      throw EOleError(refused + CertificateProblem(gnutls_session_get_verify_cert_status(tls)));
    throw EOleError(refused + "the TLS handshake failed (" + gnutls_strerror(rc) + ")");
  }
}

// A connection to host:port: TLS when trust is given.
Link OpenLink(const std::string& host, int port, std::chrono::milliseconds timeout,
              const std::shared_ptr<TlsTrust>& trust) {
  Link link;
  link.Fd = ConnectSocket(host, port, timeout);
  if (!trust) return link;
  link.Trust = trust;
  try {
    StartTls(link, host, timeout);
  } catch (...) {
    CloseLink(link);
    throw;
  }
  return link;
}

// The trust for a connection to host: none when it stays plain (loopback,
// unless the settings want TLS always).
std::shared_ptr<TlsTrust> TrustFor(const std::string& host, const TlsSettings& settings) {
  if (!settings.Always && IsLoopbackAddress(host)) return nullptr;
  return std::make_shared<TlsTrust>(settings);
}

// Whether bytes that came where a frame should begin are a TLS record: the
// server speaks TLS to a connection that does not.
bool LooksLikeTls(std::string_view bytes) {
  return bytes.size() >= 2 && (bytes[0] == 21 || bytes[0] == 22) && bytes[1] == 3;
}

// Rebuilds a server-side error as the platform exception of the same class.
[[noreturn]] void RaiseRemoteError(const Reply& reply, const std::string& serverName) {
  const std::string& name = reply.ErrorClass;
  const std::string& message = reply.ErrorMessage;
  if (name == "EUnknownName") {
    EUnknownName error("");
    error.SetMessage(message);
    throw error;
  }
  if (name == "EBadArgument") throw EBadArgument(message);
  if (name == "EOleError") throw EOleError(message);
  throw EOleException(message, serverName);
}

}  // namespace

// The socket of one connection, shared by the connection and every server
// object it handed out, so that an object outliving a closed connection
// fails cleanly instead of touching a closed socket.
//
// A server closes connections that stay idle. When the next call finds its
// connection closed that way, before anything of the call was sent, the
// channel opens a new socket with Reopen, has the server create the objects
// it had made again and writes the properties written through it again,
// then sends the call. A call that was sent is never sent again.
class Channel {
 public:
  using Opener = std::function<Link(std::chrono::milliseconds timeout)>;

  Channel(Link link, const WireLimits& limits, std::chrono::milliseconds timeout, Opener reopen)
      : link_(std::move(link)),
        fd_(link_.Fd),
        tls_(link_.Tls),
        limits_(limits),
        reader_(limits.MaxFrameBytes),
        timeoutMs_(timeout.count()),
        reopen_(std::move(reopen)) {}
  ~Channel() { CloseLink(link_); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool IsOpen() const { return open_.load(); }
  void SetTimeout(std::chrono::milliseconds timeout) { timeoutMs_.store(timeout.count()); }

  /* Never raises: it runs from destructors and after a lost connection. */
  void Close(const char* reason) noexcept {
    try {
      std::lock_guard lock(mutex_);
      Shut(reason);
    } catch (...) {
      open_.store(false);
    }
  }

  /* Sends the request under a fresh call id and waits for its reply. */
  Reply Call(Request& request) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) throw EOleError(closedReason_);
    if (reopen_ && ServerLeft()) Reopen();
    Reply reply = Exchange(request);
    if (!reply.Failed) Remember(request);
    return reply;
  }

  /* Ends the connection from this side and waits (up to the call timeout)
     until the server has closed its side too: the server then no longer
     counts it. Never raises. */
  void Finish() noexcept {
    try {
      std::lock_guard lock(mutex_);
      const Clock::time_point deadline =
          Clock::now() + std::chrono::milliseconds(timeoutMs_.load());
      if (tls_) {
        int rc;
        while ((rc = gnutls_bye(tls_, GNUTLS_SHUT_WR)) == GNUTLS_E_AGAIN ||
               rc == GNUTLS_E_INTERRUPTED) {
          const short events = gnutls_record_get_direction(tls_) == 1 ? POLLOUT : POLLIN;
          if (WaitFor(fd_, events, deadline) != Wait::Ready) break;
        }
      }
      // What the server sends until it closes is of no more use: read raw.
      if (fd_ >= 0 && ::shutdown(fd_, SHUT_WR) == 0) {
        char buffer[4096];
        while (WaitFor(fd_, POLLIN, deadline) == Wait::Ready) {
          const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
          if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
          if (n <= 0) break;
        }
      }
      Shut(kClosed);
    } catch (...) {
      open_.store(false);
    }
  }

  /* Attaches the connection to the process's sign-in (and again whenever
     it is opened anew). Raises EOleException with the server's answer when
     the server refuses. */
  void Attach(const std::string& signIn) {
    std::lock_guard lock(mutex_);
    Request attach = AttachRequest(signIn);
    const Reply reply = Exchange(attach);
    if (reply.Failed) RaiseRemoteError(reply, kSessionClass);
    session_ = signIn;
  }

 private:
  // Whether the server has closed the connection while no call was under
  // way: it sends nothing unasked, so a readable socket means it has gone.
  bool ServerLeft() {
    if (reader_.BufferedBytes() > 0) return false;
    if (tls_ && gnutls_record_check_pending(tls_) > 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (tls_) {
      // Its TLS closing record comes before the end of the stream.
      char buffer[512];
      const ssize_t n = gnutls_record_recv(tls_, buffer, sizeof buffer);
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) return false;
      if (n > 0) {
        reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
        return false;
      }
      return true;
    }
    char byte;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }

  void Reopen() {
    CloseLink(link_);
    fd_ = -1;
    tls_ = nullptr;
    reader_ = FrameReader(limits_.MaxFrameBytes);
    bool reopened = false;
    try {
      link_ = reopen_(std::chrono::milliseconds(timeoutMs_.load()));
      fd_ = link_.Fd;
      tls_ = link_.Tls;
      reopened = true;
    } catch (const EOleError&) {
    }
    // The server has stopped, not only closed an idle connection.
    if (!reopened) {
      closedReason_ = kLost;  // what later calls through this channel hear
      Fail(kLost);
    }
    if (!session_.empty()) {
      Request attach = AttachRequest(session_);
      Restore(attach);
    }
    for (const auto& [key, made] : objects_) {
      Request create;
      create.ServerClass = made.ClassName;
      create.Kind = CallKind::GetProperty;
      Restore(create);
      for (const auto& [name, value] : made.Properties) {
        Request put;
        put.ServerClass = made.ClassName;
        put.Operation = name;
        put.Kind = CallKind::PutProperty;
        put.Args = {value};
        Restore(put);
      }
    }
  }

  void Restore(Request& request) {
    const Reply reply = Exchange(request);
    if (reply.Failed) Fail(("Socket connection lost: " + reply.ErrorMessage).c_str());
  }

  static Request AttachRequest(const std::string& signIn) {
    Request attach;
    attach.ServerClass = kSessionClass;
    attach.Operation = "Attach";
    attach.Args = {Variant(signIn)};
    return attach;
  }

  // What a new socket must restore: the objects made and their properties.
  // The sign-in's own calls are no object.
  void Remember(const Request& request) {
    if (request.ServerClass == kSessionClass) return;
    std::string key = request.ServerClass;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Made& made = objects_[key];
    made.ClassName = request.ServerClass;
    if (request.Kind == CallKind::PutProperty && request.Args.size() == 1)
      made.Properties[request.Operation] = request.Args[0];
  }

  Reply Exchange(Request& request) {
    request.CallId = nextId_++;
    const std::string frame = EncodeRequestFrame(request, limits_);
    const std::chrono::milliseconds timeout(timeoutMs_.load());
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::string lateText = "Server did not answer within " + Seconds(timeout) + " s";

    size_t sent = 0;
    while (sent < frame.size()) {
      short waitFor = 0;
      ssize_t n;
      if (!tls_) {
        n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) waitFor = POLLOUT;
      } else {
        // After GNUTLS_E_AGAIN the same bytes go in again: the TLS state
        // sends the record it made of them.
        n = gnutls_record_send(tls_, frame.data() + sent, frame.size() - sent);
        if (n == GNUTLS_E_INTERRUPTED) continue;
        if (n == GNUTLS_E_AGAIN)
          waitFor = gnutls_record_get_direction(tls_) == 1 ? POLLOUT : POLLIN;
      }
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (waitFor != 0) {
        const Wait w = WaitFor(fd_, waitFor, deadline);
        if (w == Wait::TimedOut) Fail(lateText.c_str());
        if (w == Wait::Failed) Fail(kLost);
        continue;
      }
      Fail(kLost);
    }

    std::string body;
    char buffer[65536];
    short waitFor = POLLIN;
    while (!reader_.TakeFrame(body)) {
      // Bytes the TLS state decrypted already are not seen by poll.
      if (!tls_ || gnutls_record_check_pending(tls_) == 0) {
        const Wait w = WaitFor(fd_, waitFor, deadline);
        if (w == Wait::TimedOut) Fail(lateText.c_str());
        if (w == Wait::Failed) Fail(kLost);
      }
      ssize_t n;
      if (!tls_) {
        n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      } else {
        n = gnutls_record_recv(tls_, buffer, sizeof buffer);
        if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
          waitFor = gnutls_record_get_direction(tls_) == 1 ? POLLOUT : POLLIN;
          continue;
        }
        waitFor = POLLIN;
        if (n < 0 && gnutls_error_is_fatal(static_cast<int>(n)) == 0) continue;
      }
      if (n <= 0) Fail(kLost);
      const std::string_view bytes(buffer, static_cast<size_t>(n));
      if (!tls_ && reader_.BufferedBytes() == 0 && LooksLikeTls(bytes)) {
        Fail(
            "Socket connection lost: the server speaks TLS and this connection does not "
            "(Tls=1 in [Server Information] of BrantorC.ini has it speak TLS)");
      }
      if (!reader_.Feed(bytes)) {
        Fail("Socket connection lost: the server sent a message over the size limit");
      }
    }
    Reply reply;
    try {
      reply = DecodeReply(body, limits_);
    } catch (const EWireFormat& e) {
      Fail(("Socket connection lost: " + e.Message()).c_str());
    }
    if (reply.CallId != request.CallId) {
      Fail("Socket connection lost: the server answered another call");
    }
    return reply;
  }

  void Shut(const char* reason) {
    if (fd_ >= 0) {
      CloseLink(link_);
      fd_ = -1;
      tls_ = nullptr;
      closedReason_ = reason;
    }
    open_.store(false);
  }

  // Gives up the connection: after a lost socket or a missed deadline the
  // stream can no longer be trusted to line up with the calls.
  [[noreturn]] void Fail(const char* message) {
    Shut(kLost);
    throw EOleError(message);
  }

  std::mutex mutex_;
  Link link_;
  int fd_;                // link_'s socket
  gnutls_session_t tls_;  // link_'s TLS state, none when plain
  std::atomic<bool> open_{true};
  std::string closedReason_;
  uint64_t nextId_ = 1;
  WireLimits limits_;
  FrameReader reader_;
  std::atomic<int64_t> timeoutMs_;
  Opener reopen_;
  std::string session_;  // attached to, restored on a new socket
  struct Made {
    std::string ClassName;
    std::map<std::string, Variant> Properties;
  };
  std::map<std::string, Made> objects_;  // by class name in upper case
};

namespace {

// The server object as the caller sees it: every member goes to the server.
class RemoteObject : public Dispatch {
 public:
  RemoteObject(std::shared_ptr<Channel> channel, std::string className)
      : channel_(std::move(channel)), className_(std::move(className)) {}

  Variant Invoke(std::string_view name, std::vector<Variant>& args) override {
    Reply reply = Call(CallKind::Method, name, args);
    if (reply.RefArgs.size() == args.size()) {
      for (size_t i = 0; i < args.size(); ++i) args[i] = std::move(reply.RefArgs[i]);
    }
    return std::move(reply.Result);
  }

  Variant GetProperty(std::string_view name) override {
    return Call(CallKind::GetProperty, name, {}).Result;
  }

  void PutProperty(std::string_view name, const Variant& value) override {
    Call(CallKind::PutProperty, name, {value});
  }

  std::string ClassName() const override { return className_; }

 private:
  Reply Call(CallKind kind, std::string_view name, std::vector<Variant> args) {
    Request request;
    request.ServerClass = className_;
    request.Operation = std::string(name);
    request.Kind = kind;
    request.Args = std::move(args);
    Reply reply = channel_->Call(request);
    if (reply.Failed) RaiseRemoteError(reply, className_);
    return reply;
  }

  std::shared_ptr<Channel> channel_;
  std::string className_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TLS settings of the process

void SetProcessTls(const TlsSettings& settings) {
  const std::lock_guard lock(TlsLock());
  HeldTls() = settings;
}

TlsSettings ProcessTls() {
  const std::lock_guard lock(TlsLock());
  return HeldTls();
}

// ---------------------------------------------------------------------------
// TSimpleObjectBroker

void TSimpleObjectBroker::AddServer(std::string computerName, int port) {
  TServerItem item;
  item.ComputerName = std::move(computerName);
  item.Port = port;
  servers_.push_back(std::move(item));
}

const TServerItem& TSimpleObjectBroker::NextServer() {
  const size_t count = servers_.size();
  auto pick = [&]() -> const TServerItem* {
    for (size_t step = 0; step < count; ++step) {
      const size_t i = loadBalanced_ ? (start_ + step) % count : step;
      if (servers_[i].Enabled && !servers_[i].HasFailed) {
        if (loadBalanced_) start_ = (i + 1) % count;
        return &servers_[i];
      }
    }
    return nullptr;
  };
  if (const TServerItem* item = pick()) return *item;
  for (TServerItem& item : servers_) item.HasFailed = false;
  if (const TServerItem* item = pick()) return *item;
  throw EOleError("No server available");
}

void TSimpleObjectBroker::SetConnectStatus(std::string_view computerName, bool success) {
  for (TServerItem& item : servers_) {
    if (item.ComputerName == computerName) item.HasFailed = !success;
  }
}

// ---------------------------------------------------------------------------
// TSocketConnection

TSocketConnection::TSocketConnection() = default;

// A connection is often destroyed while an error of its own unwinds the
// stack (a call that found the server gone): nothing may leave here, or the
// program ends instead of the caller hearing of the lost connection.
TSocketConnection::~TSocketConnection() {
  try {
    SetConnected(false);
  } catch (...) {
  }
}

void TSocketConnection::SetCallTimeout(std::chrono::milliseconds timeout) {
  timeout_ = timeout;
  if (channel_) channel_->SetTimeout(timeout);
}

bool TSocketConnection::Connected() const { return channel_ && channel_->IsOpen(); }

void TSocketConnection::SetConnected(bool value) {
  if (value) {
    if (!Connected()) Connect();
    return;
  }
  if (channel_) channel_->Close(kClosed);
  channel_.reset();
  remote_ = Variant();
  local_ = Variant();
}

void TSocketConnection::Finish() {
  if (channel_) channel_->Finish();
  SetConnected(false);
}

void TSocketConnection::Connect() {
  SetConnected(false);
  Link link;
  std::shared_ptr<TlsTrust> trust;
  if (broker_) {
    const size_t attempts = broker_->Servers().empty() ? 1 : broker_->Servers().size();
    for (size_t i = 0; i < attempts && link.Fd < 0; ++i) {
      const TServerItem& server = broker_->NextServer();
      const std::string host = server.ComputerName;
      const int port = server.Port;
      try {
        trust = TrustFor(host, tls_);
        link = OpenLink(host, port, timeout_, trust);
        broker_->SetConnectStatus(host, true);
        address_ = host;
        port_ = port;
      } catch (const EOleError&) {
        broker_->SetConnectStatus(host, false);
        if (i + 1 == attempts) throw;
      }
    }
  } else {
    trust = TrustFor(address_, tls_);
    link = OpenLink(address_, port_, timeout_, trust);
  }
  // A connection the server closed for being idle is opened again at the
  // server it was made to, as it was made.
  auto reopen = [host = address_, port = port_, trust](std::chrono::milliseconds timeout) {
    return OpenLink(host, port, timeout, trust);
  };
  auto channel = std::make_shared<Channel>(std::move(link), limits_, timeout_, reopen);
  auto object = std::make_shared<RemoteObject>(channel, serverName_);
  if (const std::string signIn = ProcessSession();
      !signIn.empty() && serverName_ != kSessionClass) {
    try {
      channel->Attach(signIn);
    } catch (...) {
      channel->Close(kClosed);
      throw;
    }
  }
  if (!serverName_.empty()) {
    // An empty operation has the server create the object and nothing else,
    // so that a class it does not know fails the connection, not a later call.
    try {
      object->GetProperty("");
    } catch (...) {
      channel->Close(kClosed);
      throw;
    }
  }
  channel_ = std::move(channel);
  remote_ = Variant(DispatchPtr(std::move(object)));
}

Variant TSocketConnection::AppServer() {
  if (!local_.IsEmpty()) return local_;
  if (!Connected()) Connect();
  return remote_;
}

void TSocketConnection::SetAppServer(const Variant& server) {
  SetConnected(false);
  local_ = server;
}

}  // namespace platform::remote
