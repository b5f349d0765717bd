#include "suite/server/SocketServer/SocketServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "suite/server/identity/Rules.h"
#include "suite/server/identity/Users.h"

namespace socketserver {

using platform::DispatchPtr;
using platform::EOleError;
using platform::Variant;
using namespace platform::remote;
using Clock = std::chrono::steady_clock;

namespace {

// Complete frames a connection may have waiting before the server stops
// reading from it, and reply bytes it may leave unread before the server
// stops running its calls: a client that floods or never reads only holds
// its own buffers.
constexpr size_t kMaxWaitingFrames = 8;
constexpr size_t kMaxUnsentBytes = size_t{1} << 20;
// An error text is cut to this many bytes so that its reply always fits.
constexpr size_t kMaxErrorText = 4096;
// How long accepting pauses when the process is out of descriptors.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Clients beyond the connection cap are told so in answer to their first
// request: this many at once, for this long, with a frame this large at
// most. Others beyond are closed at once.
constexpr size_t kRefusalSlots = 16;
constexpr auto kRefusalWait = std::chrono::seconds(1);
constexpr uint32_t kRefusalFrameBytes = 64 * 1024;
// Values freed by the workers stay in their threads' heaps: once the server
// holds at most kCalmBytes again after having held kBurstBytes or more, the
// free memory goes back to the system.
constexpr size_t kBurstBytes = size_t{16} << 20;
constexpr size_t kCalmBytes = size_t{1} << 20;

constexpr uint64_t kListenTag = 0;
constexpr uint64_t kWakeTag = 1;
// The first byte of a TLS handshake record. A frame's first byte is the top
// of its length, at most 1 for the 16 MiB a frame may have.
constexpr unsigned char kTlsHandshakeRecord = 22;

std::string ClassKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return key;
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The key a client's connections and objects are counted under: its address,
// an IPv6 one by its /64 network (an IPv4 address mapped into IPv6 as the
// IPv4 one). Requests name no user, so the address is all there is to tell
// clients apart by; a user who had signed in would be a key of its own here.
std::string ClientKey(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    const auto* bytes = reinterpret_cast<const char*>(ip.s6_addr);
    if (IN6_IS_ADDR_V4MAPPED(&ip)) return "4" + std::string(bytes + 12, 4);
    return "6" + std::string(bytes, 8);
  }
  if (address.ss_family == AF_INET) {
    const in_addr& ip = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
    return "4" + std::string(reinterpret_cast<const char*>(&ip.s_addr), 4);
  }
  return "-";
}

// Whether the client is on this machine: 127.0.0.0/8, ::1, or 127.0.0.0/8
// mapped into IPv6.
bool IsLoopbackPeer(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&ip)) return true;
    return IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127;
  }
  if (address.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
  return false;
}

// The client's address as the audit log and the log show it.
std::string PeerText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                sizeof text);
  } else if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                sizeof text);
  }
  return text;
}

// What the connections of one client hold together. The loop counts the
// connections it serves; the workers count the server objects they create,
// and a connection gives its objects back when it goes.
struct ClientShare {
  explicit ClientShare(std::string key) : Key(std::move(key)) {}

  const std::string Key;
  size_t Connections = 0;
  std::atomic<size_t> Objects{0};

  /* Counts one more object unless limit (0: no limit) are held already. */
  bool TakeObject(size_t limit) {
    size_t held = Objects.load();
    do {
      if (limit > 0 && held >= limit) return false;
    } while (!Objects.compare_exchange_weak(held, held + 1));
    return true;
  }
};

using SharePtr = std::shared_ptr<ClientShare>;

struct Connection {
  explicit Connection(uint64_t id, int fd, uint32_t maxFrameBytes)
      : Id(id), Fd(fd), In(maxFrameBytes), Accepted(Clock::now()), LastActivity(Accepted) {}
  ~Connection() {
    if (Tls) gnutls_deinit(Tls);
    const size_t objects = Objects.size();
    Objects.clear();  // released before they stop counting
    if (Share) Share->Objects -= objects;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  uint64_t Id;
  int Fd;
  FrameReader In;
  std::string Out;
  size_t OutSent = 0;
  bool Busy = false;     // a worker runs one of its calls
  bool Dropped = false;  // the socket is shut; kept until its call ends
  bool Closed = false;   // the descriptor is closed (never while Busy)
  bool ReadPaused = false;
  bool ReadClosed = false;  // the client shut its sending side
  bool Refused = false;     // beyond a cap: its first request gets Refusal
  std::string Refusal;
  bool PartialTracked = false;
  // TLS: its state, once the connection speaks it. Only the thread at the
  // loop touches it: a worker never writes a TLS connection's reply itself.
  gnutls_session_t Tls = nullptr;
  bool Handshaken = false;
  bool TlsUndecided = false;      // a client on this machine that has sent nothing yet
  bool TlsWantsWrite = false;     // the handshake waits for room to write
  uint32_t Registered = EPOLLIN;  // the events epoll watches for it
  Clock::time_point PartialSince;
  Clock::time_point WriteProgress;
  const Clock::time_point Accepted;
  Clock::time_point LastActivity;  // the last byte read or reply queued
  size_t Accounted = 0;            // bytes of Held() counted in the server's total
  // While a call runs: its frame and what its decoded values take.
  size_t Running = 0;
  SharePtr Share;         // of the client it comes from; none when refused
  std::string Peer;       // the client's address, for the audit log
  std::string SessionId;  // the sign-in its calls run for; only its worker touches it
  // The server objects of this connection, by class name in upper case. Only
  // the worker running the connection's call touches them.
  std::map<std::string, DispatchPtr> Objects;

  size_t Unsent() const { return Out.size() - OutSent; }
  bool Handshaking() const { return TlsUndecided || (Tls && !Handshaken); }
  size_t Held() const { return In.BufferedBytes() + Unsent() + Running; }
  bool Idle() const {
    return !Busy && In.CompleteFrames() == 0 && !In.HasPartialFrame() && Unsent() == 0;
  }
};

using ConnectionPtr = std::shared_ptr<Connection>;

struct Job {
  ConnectionPtr Conn;
  std::string Frame;
  // Nothing of the connection waited to be sent when the call was handed
  // out, so the worker may write its reply on the socket itself.
  bool SendDirect = false;
};

struct Done {
  uint64_t ConnId = 0;
  uint64_t CallId = 0;
  std::string Reply;        // a whole frame, or what the worker could not send of it
  bool PartlySent = false;  // the worker sent the beginning of the frame
  bool Drop = false;        // the frame was not a request at all
  std::string Problem;      // for the operator's log
  std::string Note;         // for the operator's log: a sign-in, a call answered with an error
};

Reply Failure(uint64_t callId, std::string errorClass, std::string message) {
  Reply reply;
  reply.CallId = callId;
  reply.Failed = true;
  reply.ErrorClass = std::move(errorClass);
  if (message.size() > kMaxErrorText) message.resize(kMaxErrorText);
  reply.ErrorMessage = std::move(message);
  return reply;
}

// True when the process cannot open one more descriptor now.
bool OutOfDescriptors() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

// A class name as the log shows it: cut short, control characters replaced,
// since it is whatever the client sent.
std::string LoggedName(std::string_view name) {
  std::string shown(name.substr(0, 200));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return name.size() > shown.size() ? shown + "..." : shown;
}

// Creates an object of a server class for a client. A class that is not one
// of the server's is refused before the registry is asked. A failure to
// create for want of descriptors says so, instead of whatever the registry or
// the loader made of the files it could not open; any other failure but an
// unknown class reaches the client without its reason, which names the
// server's files: the reason goes to the log (note).
platform::DispatchPtr CreateObject(const std::string& className, const ServerOptions& options,
                                   std::string& note) {
  const std::string key = ClassKey(className);
  const bool allowed =
      std::any_of(options.ServerClasses.begin(), options.ServerClasses.end(),
                  [&key](const std::string& name) { return ClassKey(name) == key; });
  if (!allowed) {
    note = "refused to create '" + LoggedName(className) + "': not a class of this server";
    throw EOleError("The server does not create objects of class '" + className +
                    "'; it hosts only its own server classes");
  }
  try {
    return platform::CreateOleObject(className);
  } catch (const platform::Exception& e) {
    if (OutOfDescriptors()) {
      throw EOleError("The server has no file descriptors left to create " + className +
                      "; try again later");
    }
    if (e.Message() == "Invalid class string") throw;
    note = "cannot create '" + LoggedName(className) + "': " + e.Message();
    throw EOleError("The server could not create an object of class '" + className +
                    "'; its log holds the reason");
  }
}

// Lookups running at once, across the workers.
class LookupSlots {
 public:
  explicit LookupSlots(int cap) : cap_(cap) {}
  int Cap() const { return cap_; }
  bool TryTake() {
    int running = running_.load();
    while (running < cap_) {
      if (running_.compare_exchange_weak(running, running + 1)) return true;
    }
    return false;
  }
  void Give() { --running_; }

 private:
  const int cap_;
  std::atomic<int> running_{0};
};

// A string argument as a server object reads a name from it: wide strings
// in UTF-8, blanks at either end dropped. Any other kind names nothing.
std::optional<std::string> ArgumentName(const Variant& value) {
  if (const std::string* bytes = value.BytesInPlace()) return platform::Trim(*bytes);
  if (const std::u16string* wide = value.WideInPlace())
    return platform::Trim(platform::WideToUtf8(*wide));
  return std::nullopt;
}

bool IsLookup(const Request& request, const ServerOptions& options) {
  for (const ServerOptions::LookupCall& call : options.LookupCalls) {
    if (ClassKey(call.ServerClass) != ClassKey(request.ServerClass) ||
        ClassKey(call.Member) != ClassKey(request.Operation))
      continue;
    if (call.FirstArgument.empty()) return true;
    if (request.Args.empty()) continue;
    const std::optional<std::string> name = ArgumentName(request.Args[0]);
    if (name && ClassKey(*name) == ClassKey(call.FirstArgument)) return true;
  }
  return false;
}

// A sign-in as the sign-in call or an attach answers it.
Variant SessionRow(const identity::SignedInUser& signIn) {
  std::string roles;
  for (const std::string& role : signIn.Roles) roles += (roles.empty() ? "" : ",") + role;
  return platform::VarArrayOf({Variant(signIn.Id), Variant(signIn.UserId), Variant(signIn.UserName),
                               Variant(signIn.CompanyId), Variant(signIn.DbName), Variant(roles)});
}

// A refusal of the sign-in layer: audited (when the database opens) and
// logged, then raised to become the call's error reply.
[[noreturn]] void RefuseCall(Connection& conn, const ServerOptions& options, std::string_view what,
                             const std::string& message) {
  std::optional<suitedb::Database> db;
  try {
    if (options.OpenDatabase) db.emplace(options.OpenDatabase());
  } catch (const std::exception&) {
    // Refused all the same; the log line says it.
  }
  identity::Refuse(db ? &*db : nullptr, nullptr, conn.Peer, what, message);
}

// The calls of the sign-in class: sign in, attach, sign out, who.
Reply SessionCall(Connection& conn, Request& request, const ServerOptions& options,
                  std::string& note) {
  Reply reply;
  reply.CallId = request.CallId;
  const std::string op = ClassKey(request.Operation);
  if (op.empty()) return reply;  // a connection's check that the class answers
  if (!options.SignIns) {
    if (op == "ATTACH") return reply;  // nothing to attach to: no sign-in is needed here
    throw EOleError("This server does not sign users in");
  }
  const auto text = [&request](size_t i) {
    return i < request.Args.size() ? platform::VarToStr(request.Args[i]) : std::string();
  };
  const int64_t now = identity::NowSeconds();
  if (op == "SIGNIN") {
    if (request.Args.size() != 4) throw platform::EBadArgument("Invalid number of parameters");
    identity::SignInRequest asked{text(0), text(1), text(2), text(3), conn.Peer};
    request.Args[1] = Variant();
    suitedb::Database db = options.OpenDatabase();
    identity::Users users(db, options.HashCost);
    const identity::SignInAnswer answer = options.SignIns->SignIn(users, db, std::move(asked), now);
    static const char* const kOutcomes[] = {"success", "refused", "disabled", "throttled",
                                            "locked"};
    note = "sign-in of " + LoggedName(text(0)) + " from " + conn.Peer + ": " +
           (answer.Made ? "success" : kOutcomes[static_cast<int>(answer.Result.Outcome)]);
    if (!answer.Made) throw identity::EAccessDenied(answer.Message);
    conn.SessionId = answer.Made->Id;
    reply.Result = SessionRow(*answer.Made);
  } else if (op == "ATTACH") {
    std::shared_ptr<const identity::SignedInUser> found = options.SignIns->Find(text(0), now);
    if (!found) RefuseCall(conn, options, "Attach", "The sign-in has ended; sign in again");
    conn.SessionId = found->Id;
    reply.Result = SessionRow(*found);
  } else if (op == "SIGNOUT") {
    if (!conn.SessionId.empty()) options.SignIns->SignOut(conn.SessionId);
    conn.SessionId.clear();
    reply.Result = Variant("");
  } else if (op == "WHO") {
    std::shared_ptr<const identity::SignedInUser> found =
        options.SignIns->Find(conn.SessionId, now);
    if (!found) RefuseCall(conn, options, "Who", "Sign in first");
    reply.Result = SessionRow(*found);
  } else {
    throw platform::EUnknownName(request.Operation.substr(0, 100));
  }
  return reply;
}

// Runs one request against the connection's server objects.
// What the operator should know of the call goes into note.
Reply Execute(Connection& conn, Request& request, const ServerOptions& options, std::string& note) {
  const size_t maxObjects = options.MaxObjectsPerConnection;
  try {
    if (ClassKey(request.ServerClass) == ClassKey(identity::kSessionClass))
      return SessionCall(conn, request, options, note);
    std::shared_ptr<const identity::SignedInUser> caller;
    if (options.SignIns) {
      caller = options.SignIns->Find(conn.SessionId, identity::NowSeconds());
      if (!caller) {
        RefuseCall(conn, options, LoggedName(request.ServerClass + "." + request.Operation),
                   conn.SessionId.empty() ? "Sign in first: this connection is not signed in"
                                          : "The sign-in has ended; sign in again");
      }
    }
    const identity::CallerScope scope(std::move(caller));
    const std::string key = ClassKey(request.ServerClass);
    auto found = conn.Objects.find(key);
    if (found == conn.Objects.end()) {
      if (conn.Objects.size() >= maxObjects) {
        throw EOleError("This connection already holds as many server objects as it may (" +
                        std::to_string(maxObjects) + ")");
      }
      if (!conn.Share->TakeObject(options.MaxObjectsPerAddress)) {
        throw EOleError(
            "The connections from this address already hold as many server objects as they "
            "may (" +
            std::to_string(options.MaxObjectsPerAddress) + ")");
      }
      try {
        found = conn.Objects.emplace(key, CreateObject(request.ServerClass, options, note)).first;
      } catch (...) {
        --conn.Share->Objects;
        throw;
      }
    }
    platform::Dispatch& object = *found->second;
    Reply reply;
    reply.CallId = request.CallId;
    if (request.Operation.empty()) return reply;  // the object only had to exist
    switch (request.Kind) {
      case CallKind::Method:
        reply.Result = object.Invoke(request.Operation, request.Args);
        // Arguments go back only where the method may have changed them;
        // the client keeps its own when the reply holds none.
        if (object.ArgumentsByReference(request.Operation)) reply.RefArgs = std::move(request.Args);
        break;
      case CallKind::GetProperty:
        if (!request.Args.empty()) throw platform::EBadArgument("Invalid number of parameters");
        reply.Result = object.GetProperty(request.Operation);
        break;
      case CallKind::PutProperty:
        if (request.Args.size() != 1) throw platform::EBadArgument("Invalid number of parameters");
        object.PutProperty(request.Operation, request.Args[0]);
        break;
    }
    return reply;
  } catch (const platform::Exception& e) {
    return Failure(request.CallId, e.ClassName(), e.Message());
  } catch (const std::exception& e) {
    return Failure(request.CallId, "Exception", e.what());
  } catch (...) {
    return Failure(request.CallId, "Exception", "Unknown error");
  }
}

Done Serve(Connection& conn, const std::string& frame, const ServerOptions& options,
           LookupSlots& lookups) {
  Done done;
  done.ConnId = conn.Id;
  std::optional<uint64_t> callId;
  Reply reply;
  try {
    Request request = DecodeRequest(frame, options.Limits, &callId);
    if (!IsLookup(request, options)) {
      reply = Execute(conn, request, options, done.Note);
    } else if (lookups.TryTake()) {
      struct Slot {
        LookupSlots& Lookups;
        ~Slot() { Lookups.Give(); }
      } slot{lookups};
      reply = Execute(conn, request, options, done.Note);
    } else {
      // Waiting for a slot would hold a worker as long as running would.
      reply = Failure(request.CallId, "EOleError",
                      "Too many lookups running (" + std::to_string(lookups.Cap()) +
                          " at once); try again later");
    }
  } catch (const EWireFormat& e) {
    if (!callId) {
      done.Drop = true;
      return done;
    }
    reply = Failure(*callId, "EBadArgument", e.Message());
  } catch (const std::exception& e) {
    // Execute answers every failure of the call itself; what arrives here
    // came from reading the request or from the memory it needed.
    done.Problem = std::string("request not served: ") + e.what();
    if (!callId) {
      done.Drop = true;
      return done;
    }
    reply = Failure(
        *callId, "EOleError",
        std::string("The request could not be served: ") +
            (dynamic_cast<const std::bad_alloc*>(&e) ? "the server is out of memory" : e.what()));
  }
  done.CallId = reply.CallId;
  try {
    done.Reply = EncodeReplyFrame(reply, options.Limits);
  } catch (const platform::Exception& e) {
    // The result could not be sent (an object, or too large): say so instead.
    done.Reply = EncodeReplyFrame(Failure(reply.CallId, "EOleError", e.Message()), options.Limits);
  } catch (const std::bad_alloc&) {
    done.Problem = "reply not sent: out of memory";
    done.Reply = EncodeReplyFrame(
        Failure(reply.CallId, "EOleError", "The answer is too large for the server's memory"),
        options.Limits);
  }
  return done;
}

}  // namespace

struct SocketServer::Impl {
  explicit Impl(ServerOptions options)
      : Options(std::move(options)), Lookups(SocketServer::LookupWorkers(Options)) {}

  ServerOptions Options;
  LookupSlots Lookups;
  size_t Cap = 0;  // connections at once, set by Listen
  int ListenFd = -1;
  int WakeFd = -1;
  int Epoll = -1;
  std::atomic<bool> StopRequested{false};

  // Loop state; only the thread holding LoopLock touches it.
  std::unordered_map<uint64_t, ConnectionPtr> Connections;
  size_t OpenCount = 0;                              // connections served
  size_t RefusingCount = 0;                          // connections beyond a cap, being told so
  std::unordered_map<std::string, SharePtr> Shares;  // of clients served now, by ClientKey
  uint64_t NextId = 2;  // 0 and 1 tag the listening socket and the wake-up
  size_t Buffered = 0;
  ServerStats Counted;   // the loop's counters; Buffered and OpenCount are copied in
  size_t BurstPeak = 0;  // the most held since memory last went back
  bool AcceptPaused = false;
  Clock::time_point AcceptResume;
  std::vector<char> ReadBuffer = std::vector<char>(65536);
  // TLS: the certificate and key, read once; none without TLS.
  gnutls_certificate_credentials_t TlsCredentials = nullptr;
  // TLS connections whose TLS state holds bytes it decrypted but has not
  // handed out: epoll does not report them, so the loop does not sleep
  // while there are any.
  std::vector<ConnectionPtr> TlsPending;

  // The threads of the server take turns at the event loop: the one holding
  // LoopLock waits for and handles the sockets' events. When a call is to
  // be run and another thread waits for the loop, the holder hands the loop
  // over and runs the call itself, so that no call waits for a sleeping
  // thread to wake before it starts. One thread always stays at the loop,
  // so at most Workers calls run at once.
  std::mutex LoopLock;
  std::atomic<int> Waiters{0};  // threads waiting to take the loop
  std::deque<Job> Jobs;         // calls no thread has taken yet
  bool Stopping = false;
  std::atomic<size_t>* CountOut = nullptr;  // where the loop reports the open connections
  mutable std::mutex StatsLock;
  ServerStats Published;  // Counted as of the last turn of the loop
  std::mutex LogLock;
  std::vector<std::thread> Workers;
  std::mutex DoneLock;
  std::vector<Done> Finished;

  void Wake() noexcept {
    const uint64_t one = 1;
    ssize_t ignored = ::write(WakeFd, &one, sizeof one);
    (void)ignored;
  }

  void Log(const std::string& line) {
    if (!Options.Log) return;
    std::lock_guard lock(LogLock);
    try {
      Options.Log(line);
    } catch (...) {
      // The log is the operator's; it never stops the serving.
    }
  }

  void Watch(Connection& conn) {
    const uint32_t wanted = conn.Handshaking()
                                ? (conn.TlsWantsWrite ? uint32_t{EPOLLOUT} : uint32_t{EPOLLIN})
                                : (conn.ReadPaused || conn.ReadClosed ? 0u : uint32_t{EPOLLIN}) |
                                      (conn.Unsent() > 0 ? uint32_t{EPOLLOUT} : 0u);
    if (wanted == conn.Registered) return;
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = conn.Id;
    ::epoll_ctl(Epoll, EPOLL_CTL_MOD, conn.Fd, &event);
    conn.Registered = wanted;
  }

  void Account(Connection& conn) {
    Buffered = Buffered - conn.Accounted + conn.Held();
    conn.Accounted = conn.Held();
    Counted.PeakBufferedBytes = std::max(Counted.PeakBufferedBytes, Buffered);
    BurstPeak = std::max(BurstPeak, Buffered);
  }

  // The most bytes this connection may come to hold besides what it holds,
  // within both byte limits.
  size_t Room(const Connection& conn) const {
    const size_t own =
        conn.Held() < Options.MaxConnectionBytes ? Options.MaxConnectionBytes - conn.Held() : 0;
    const size_t all =
        Buffered < Options.MaxBufferedBytes ? Options.MaxBufferedBytes - Buffered : 0;
    return std::min(own, all);
  }

  // Whether extra bytes for this connection stay within both byte limits.
  bool Fits(const Connection& conn, size_t extra) const { return extra <= Room(conn); }

  void ReturnMemoryAfterBurst() {
    if (BurstPeak < kBurstBytes || Buffered > kCalmBytes) return;
    ::malloc_trim(0);
    BurstPeak = Buffered;
    ++Counted.MemoryReturned;
  }

  void Close(Connection& conn) {
    if (conn.Closed) return;
    if (conn.Tls) {
      // Tells the client that the stream ends here, as far as the socket
      // takes it at once: a client that reads nothing is not waited for.
      if (conn.Handshaken) gnutls_bye(conn.Tls, GNUTLS_SHUT_WR);
      gnutls_deinit(conn.Tls);
      conn.Tls = nullptr;
    }
    ::close(conn.Fd);
    conn.Closed = true;
  }

  void Drop(const ConnectionPtr& conn) {
    if (conn->Dropped) return;
    ::epoll_ctl(Epoll, EPOLL_CTL_DEL, conn->Fd, nullptr);
    // A worker may still write its reply on the socket: the descriptor is
    // closed when its call ends, so that its number cannot be reused under it.
    if (conn->Busy) {
      ::shutdown(conn->Fd, SHUT_RDWR);
    } else {
      Close(*conn);
    }
    conn->Dropped = true;
    // The values of a running call stay counted until it ends.
    Buffered -= conn->Accounted - conn->Running;
    conn->Accounted = conn->Running;
    if (conn->Refused) {
      --RefusingCount;
    } else {
      --OpenCount;
      if (--conn->Share->Connections == 0) Shares.erase(conn->Share->Key);
    }
    // A connection whose call is running stays until the call ends, so that
    // its server objects are released after it, never under it.
    if (!conn->Busy) Connections.erase(conn->Id);
  }

  void AcceptAll() {
    for (;;) {
      sockaddr_storage address{};
      socklen_t addressSize = sizeof address;
      const int fd = ::accept4(ListenFd, reinterpret_cast<sockaddr*>(&address), &addressSize,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // The pending connection stays in the queue; try again shortly
          // instead of spinning on a socket that stays readable.
          if (!AcceptPaused) Log(SystemError("cannot accept connections for now"));
          AcceptPaused = true;
          AcceptResume = Clock::now() + kAcceptPause;
          epoll_event event{};
          event.data.u64 = kListenTag;
          ::epoll_ctl(Epoll, EPOLL_CTL_MOD, ListenFd, &event);
        }
        return;
      }
      const std::string key = ClientKey(address);
      const auto share = Shares.find(key);
      std::string refusal;
      if (OpenCount >= Cap) {
        refusal = "The server is serving as many connections as it may (" + std::to_string(Cap) +
                  "); try again later";
      } else if (Options.MaxConnectionsPerAddress > 0 && share != Shares.end() &&
                 share->second->Connections >= Options.MaxConnectionsPerAddress) {
        refusal = "The server is serving as many connections from this address as it may (" +
                  std::to_string(Options.MaxConnectionsPerAddress) + "); try again later";
      }
      const bool refused = !refusal.empty();
      if (refused && RefusingCount >= kRefusalSlots) {
        ::close(fd);
        continue;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto conn = std::make_shared<Connection>(
          NextId++, fd,
          refused ? std::min(kRefusalFrameBytes, Options.Limits.MaxFrameBytes)
                  : Options.Limits.MaxFrameBytes);
      conn->Refused = refused;
      conn->Refusal = std::move(refusal);
      conn->Peer = PeerText(address);
      if (TlsCredentials) {
        if (Options.TlsOnLoopback || !IsLoopbackPeer(address)) {
          if (!StartTls(*conn)) {
            Log("cannot start TLS for a client at " + conn->Peer);
            ::close(fd);
            continue;
          }
        } else {
          conn->TlsUndecided = true;
        }
      }
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.u64 = conn->Id;
      if (::epoll_ctl(Epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        ::close(fd);
        continue;
      }
      if (refused) {
        ++RefusingCount;
        ++(OpenCount >= Cap ? Counted.RefusedConnections : Counted.RefusedForAddress);
      } else {
        ++OpenCount;
        conn->Share = share != Shares.end()
                          ? share->second
                          : Shares.emplace(key, std::make_shared<ClientShare>(key)).first->second;
        ++conn->Share->Connections;
      }
      Connections.emplace(conn->Id, std::move(conn));
    }
  }

  void ResumeAccepting() {
    AcceptPaused = false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenTag;
    ::epoll_ctl(Epoll, EPOLL_CTL_MOD, ListenFd, &event);
  }

  // A TLS state on the connection's socket, which does not block.
  bool StartTls(Connection& conn) {
    gnutls_session_t tls = nullptr;
    if (gnutls_init(&tls, GNUTLS_SERVER | GNUTLS_NONBLOCK | GNUTLS_NO_SIGNAL | GNUTLS_NO_TICKETS) <
        0)
      return false;
    if (gnutls_set_default_priority(tls) < 0 ||
        gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, TlsCredentials) < 0) {
      gnutls_deinit(tls);
      return false;
    }
    gnutls_certificate_server_set_request(tls, GNUTLS_CERT_IGNORE);
    // The stall timeout bounds the handshake.
    gnutls_handshake_set_timeout(tls, 0);
    gnutls_transport_set_int(tls, conn.Fd);
    conn.Tls = tls;
    return true;
  }

  // A client on this machine speaks TLS when its first byte begins a TLS
  // record; false while it has sent nothing.
  bool Decide(const ConnectionPtr& conn) {
    unsigned char first = 0;
    const ssize_t n = ::recv(conn->Fd, &first, 1, MSG_PEEK);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    conn->TlsUndecided = false;
    if (n == 1 && first == kTlsHandshakeRecord && !StartTls(*conn)) {
      Log("cannot start TLS for a client at " + conn->Peer);
      Drop(conn);
      return false;
    }
    Watch(*conn);
    return true;
  }

  // Takes the handshake as far as the socket lets it; true once it is done.
  // A client that fails it (one that sends something else than a TLS
  // handshake, or does not trust the certificate) is dropped with a line in
  // the log.
  bool Handshake(const ConnectionPtr& conn) {
    for (;;) {
      const int rc = gnutls_handshake(conn->Tls);
      if (rc == GNUTLS_E_SUCCESS) {
        conn->Handshaken = true;
        conn->TlsWantsWrite = false;
        Watch(*conn);
        return true;
      }
      if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) {
        conn->TlsWantsWrite = gnutls_record_get_direction(conn->Tls) == 1;
        Watch(*conn);
        return false;
      }
      if (gnutls_error_is_fatal(rc) == 0) continue;
      Log("TLS handshake with " + conn->Peer + " failed: " + gnutls_strerror(rc));
      // Best effort: the socket does not block.
      gnutls_alert_send_appropriate(conn->Tls, rc);
      Drop(conn);
      return false;
    }
  }

  void Read(const ConnectionPtr& conn) {
    if (conn->TlsUndecided && !Decide(conn)) return;
    if (conn->Tls && !conn->Handshaken && !Handshake(conn)) return;
    // A bounded number of reads per turn keeps one busy client from starving
    // the others.
    for (int turn = 0; turn < 16 && !conn->ReadPaused; ++turn) {
      ssize_t n;
      if (!conn->Tls) {
        n = ::recv(conn->Fd, ReadBuffer.data(), ReadBuffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      } else {
        n = gnutls_record_recv(conn->Tls, ReadBuffer.data(), ReadBuffer.size());
        if (n == GNUTLS_E_INTERRUPTED) continue;
        if (n == GNUTLS_E_AGAIN) break;
        // A client that closes without saying so has sent all it will too.
        if (n == GNUTLS_E_PREMATURE_TERMINATION) n = 0;
        if (n < 0 && gnutls_error_is_fatal(static_cast<int>(n)) == 0) continue;
      }
      if (n == 0) {
        // The client sent all it will: what it sent whole is still answered.
        conn->ReadClosed = true;
        Watch(*conn);
        break;
      }
      if (n < 0) {
        Drop(conn);
        return;
      }
      if (!Fits(*conn, static_cast<size_t>(n))) {
        Log("connection dropped: its bytes would pass the server's byte limits");
        Drop(conn);
        return;
      }
      conn->LastActivity = Clock::now();
      const size_t completeBefore = conn->In.CompleteFrames();
      if (!conn->In.Feed(std::string_view(ReadBuffer.data(), static_cast<size_t>(n)))) {
        Drop(conn);
        return;
      }
      Account(*conn);
      if (conn->In.CompleteFrames() != completeBefore) conn->PartialTracked = false;
      if (conn->In.HasPartialFrame() && !conn->PartialTracked) {
        conn->PartialTracked = true;
        conn->PartialSince = Clock::now();
      }
      if (conn->In.CompleteFrames() >= kMaxWaitingFrames) {
        conn->ReadPaused = true;
        Watch(*conn);
      }
    }
    NoteTlsPending(conn);
    Dispatch(conn);
  }

  void NoteTlsPending(const ConnectionPtr& conn) {
    if (conn->Tls && !conn->Dropped && !conn->ReadPaused && !conn->ReadClosed &&
        gnutls_record_check_pending(conn->Tls) > 0)
      TlsPending.push_back(conn);
  }

  // Reads what TLS states hold decrypted: epoll would not report it.
  void ReadTlsPending() {
    std::vector<ConnectionPtr> pending;
    pending.swap(TlsPending);
    for (const ConnectionPtr& conn : pending) {
      if (!conn->Dropped) Read(conn);
    }
  }

  // Answers the first request of a client beyond the cap with the reason,
  // then lets it go.
  void Refuse(const ConnectionPtr& conn, const std::string& frame) {
    // Only the call id is wanted: nothing is decoded.
    const std::optional<uint64_t> callId = MeasureRequest(frame, Options.Limits, 0).CallId;
    if (!callId) {
      Drop(conn);
      return;
    }
    conn->ReadClosed = true;
    conn->Out += EncodeReplyFrame(Failure(*callId, "EOleError", conn->Refusal), Options.Limits);
    conn->WriteProgress = Clock::now();
    Account(*conn);
    Flush(conn);
  }

  // Answers a request whose values would pass the byte limits, undecoded.
  void RefuseRequest(const ConnectionPtr& conn, std::optional<uint64_t> callId, size_t frameBytes) {
    ++Counted.RefusedRequests;
    Log("request of " + std::to_string(frameBytes) +
        " bytes not run: its values would pass the byte limits");
    if (!callId) {
      Drop(conn);
      return;
    }
    if (conn->Unsent() == 0) conn->WriteProgress = Clock::now();
    conn->LastActivity = Clock::now();
    conn->Out += EncodeReplyFrame(
        Failure(*callId, "EOleError",
                "The request was not run: its values would pass the server's memory limits"),
        Options.Limits);
    Account(*conn);
    Flush(conn);
  }

  // A client that shut its sending side is let go once every request it
  // sent whole has been answered and the answers have gone out.
  bool LetGoWhenAnswered(const ConnectionPtr& conn) {
    if (!conn->ReadClosed || conn->Dropped || conn->Busy || conn->In.CompleteFrames() > 0 ||
        conn->Unsent() > 0)
      return false;
    Drop(conn);
    return true;
  }

  void Dispatch(const ConnectionPtr& conn) {
    if (conn->Busy || conn->Dropped || conn->Unsent() > kMaxUnsentBytes) return;
    std::string frame;
    if (!conn->In.TakeFrame(frame)) {
      LetGoWhenAnswered(conn);
      return;
    }
    if (conn->Refused) {
      Refuse(conn, frame);
      return;
    }
    Account(*conn);
    if (conn->ReadPaused && conn->In.CompleteFrames() < kMaxWaitingFrames) {
      conn->ReadPaused = false;
      // The stall clock restarts: the server, not the client, held it up.
      if (conn->In.HasPartialFrame()) conn->PartialSince = Clock::now();
      Watch(*conn);
      NoteTlsPending(conn);
    }
    // Decoded, a frame's values can take many times its bytes: they are
    // counted with the frame while the call runs, and a request whose values
    // would pass the byte limits is answered before it is decoded.
    const size_t room = Room(*conn);
    const RequestMeasure measure = MeasureRequest(frame, Options.Limits, room);
    const size_t hold = frame.size() + measure.DecodedBytes;
    if (hold > room) {
      RefuseRequest(conn, measure.CallId, frame.size());
      return;
    }
    conn->Running = hold;
    Account(*conn);
    conn->Busy = true;
    // A TLS state is the loop's alone.
    const bool direct = conn->Unsent() == 0 && !conn->Tls;
    Jobs.push_back(Job{conn, std::move(frame), direct});
  }

  void Flush(const ConnectionPtr& conn) {
    if (conn->Handshaking()) {
      Read(conn);  // the handshake's turn to write
      return;
    }
    while (conn->Unsent() > 0) {
      ssize_t n;
      if (!conn->Tls) {
        n = ::send(conn->Fd, conn->Out.data() + conn->OutSent, conn->Unsent(), MSG_NOSIGNAL);
      } else {
        // After GNUTLS_E_AGAIN the TLS state keeps the record it made and sends
        // it on the next call, which answers the bytes of that record: the
        // same bytes lead Out then.
        n = gnutls_record_send(conn->Tls, conn->Out.data() + conn->OutSent, conn->Unsent());
        if (n == GNUTLS_E_INTERRUPTED) continue;
        if (n == GNUTLS_E_AGAIN) break;
      }
      if (n > 0) {
        conn->OutSent += static_cast<size_t>(n);
        conn->WriteProgress = Clock::now();
        continue;
      }
      if (!conn->Tls && n < 0 && errno == EINTR) continue;
      if (!conn->Tls && n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      Drop(conn);
      return;
    }
    if (conn->Unsent() == 0) {
      conn->Out.clear();
      conn->OutSent = 0;
    }
    Account(*conn);
    Watch(*conn);
    Dispatch(conn);
  }

  void Complete(Done& done) {
    const auto found = Connections.find(done.ConnId);
    if (!done.Problem.empty()) {
      ++Counted.FailedCalls;
      Log(done.Problem);
    }
    if (!done.Note.empty()) Log(done.Note);
    if (found == Connections.end()) return;
    const ConnectionPtr conn = found->second;
    conn->Busy = false;
    conn->Running = 0;
    if (conn->Dropped) {
      Buffered -= conn->Accounted;
      conn->Accounted = 0;
      Close(*conn);
      Connections.erase(found);
      return;
    }
    Account(*conn);
    if (done.Drop) {
      Drop(conn);
      return;
    }
    if (!Fits(*conn, done.Reply.size())) {
      // The client holds more than its share unread, or all clients together
      // hold more than the server keeps: this answer does not wait for it.
      ++Counted.RefusedReplies;
      Log("reply of " + std::to_string(done.Reply.size()) +
          " bytes not sent: the client's unread replies would pass the byte limits");
      if (done.PartlySent) {
        Drop(conn);
        return;
      }
      done.Reply = EncodeReplyFrame(
          Failure(done.CallId, "EOleError",
                  "The answer was not sent: the server holds too many unread answers"),
          Options.Limits);
    }
    if (conn->Unsent() == 0) conn->WriteProgress = Clock::now();
    conn->LastActivity = Clock::now();
    if (conn->Unsent() == 0) {
      conn->Out = std::move(done.Reply);  // no copy of a large answer
      conn->OutSent = 0;
    } else {
      conn->Out += done.Reply;
    }
    Account(*conn);
    Flush(conn);
  }

  void CompleteAll() {
    std::vector<Done> finished;
    {
      std::lock_guard lock(DoneLock);
      finished.swap(Finished);
    }
    for (Done& done : finished) Complete(done);
  }

  // Drops stalled connections; returns how long epoll may wait.
  int Sweep() {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = now + std::chrono::seconds(1);
    if (AcceptPaused) {
      if (now >= AcceptResume) {
        ResumeAccepting();
      } else {
        next = std::min(next, AcceptResume);
      }
    }
    std::vector<ConnectionPtr> stalled, idle;
    for (auto& [id, conn] : Connections) {
      if (conn->Dropped) continue;
      if (conn->Refused) {
        const Clock::time_point limit = conn->Accepted + kRefusalWait;
        if (now >= limit) {
          stalled.push_back(conn);
          continue;
        }
        next = std::min(next, limit);
      }
      if (conn->Tls && !conn->Handshaken) {
        // A TLS handshake must end as a frame must arrive. (A client on
        // this machine that has sent nothing yet is idle, as a plain one.)
        const Clock::time_point limit = conn->Accepted + Options.StallTimeout;
        if (now >= limit) {
          stalled.push_back(conn);
          continue;
        }
        next = std::min(next, limit);
      }
      if (Options.IdleTimeout.count() > 0 && conn->Idle()) {
        // Objects are touched only by the worker of a call, and none runs.
        const auto timeout = conn->Objects.empty()
                                 ? std::min(Options.IdleTimeout, Options.IdleTimeoutWithoutObjects)
                                 : Options.IdleTimeout;
        const Clock::time_point limit = conn->LastActivity + timeout;
        if (now >= limit) {
          idle.push_back(conn);
          continue;
        }
        next = std::min(next, limit);
      }
      if (conn->PartialTracked && !conn->ReadPaused && !conn->ReadClosed &&
          conn->In.HasPartialFrame()) {
        const Clock::time_point limit = conn->PartialSince + Options.StallTimeout;
        if (now >= limit) {
          stalled.push_back(conn);
          continue;
        }
        next = std::min(next, limit);
      }
      if (conn->Unsent() > 0) {
        const Clock::time_point limit = conn->WriteProgress + Options.StallTimeout;
        if (now >= limit) {
          stalled.push_back(conn);
          continue;
        }
        next = std::min(next, limit);
      }
    }
    for (const ConnectionPtr& conn : stalled) Drop(conn);
    for (const ConnectionPtr& conn : idle) Drop(conn);
    Counted.IdleClosed += idle.size();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<int64_t>(wait, 0, 1000));
  }

  // Sends what the socket takes at once and keeps the rest (after a full
  // socket or an error) for the loop, which waits for room or drops the
  // connection. Spares the reply a hand-over to the loop's thread.
  static void SendNow(int fd, std::string& reply) {
    size_t sent = 0;
    while (sent < reply.size()) {
      const ssize_t n =
          ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    reply.erase(0, sent);
  }

  // Runs a call taken from the queue, outside the loop.
  void RunJob(Job& job) {
    Done done;
    try {
      done = Serve(*job.Conn, job.Frame, Options, Lookups);
    } catch (const std::exception& e) {
      // Not even an error reply could be made: the connection goes, the
      // server stays.
      done = Done();
      done.ConnId = job.Conn->Id;
      done.Drop = true;
      done.Problem = std::string("connection dropped: ") + e.what();
    }
    if (job.SendDirect && !done.Drop) {
      const size_t whole = done.Reply.size();
      SendNow(job.Conn->Fd, done.Reply);
      done.PartlySent = done.Reply.size() < whole;
    }
    // Gone before the loop hears of the end, which may give memory back.
    std::string().swap(job.Frame);
    job.Conn.reset();
    std::lock_guard lock(DoneLock);
    Finished.push_back(std::move(done));
  }

  // One turn of the loop: waits for events (at most until the next stall
  // check) and handles them, and the calls that ended.
  void PollOnce(std::vector<epoll_event>& events) {
    const int swept = Sweep();
    const int wait = TlsPending.empty() ? swept : 0;
    CountOut->store(OpenCount);
    {
      std::lock_guard lock(StatsLock);
      Published = Counted;
      Published.Connections = OpenCount;
      Published.BufferedBytes = Buffered;
    }
    const int n = ::epoll_wait(Epoll, events.data(), static_cast<int>(events.size()), wait);
    for (int i = 0; i < n; ++i) {
      const uint64_t tag = events[static_cast<size_t>(i)].data.u64;
      const uint32_t what = events[static_cast<size_t>(i)].events;
      if (tag == kListenTag) {
        AcceptAll();
      } else if (tag == kWakeTag) {
        uint64_t count;
        ssize_t ignored = ::read(WakeFd, &count, sizeof count);
        (void)ignored;
      } else if (auto found = Connections.find(tag); found != Connections.end()) {
        const ConnectionPtr conn = found->second;
        if (what & (EPOLLHUP | EPOLLERR)) {
          // Nothing can reach the client any more. A TLS handshake cut
          // short fails as any other does, with its line in the log.
          if (conn->Tls && !conn->Handshaken) Read(conn);
          Drop(conn);
          continue;
        }
        if (what & EPOLLOUT) Flush(conn);
        if (!conn->Dropped && (what & EPOLLIN)) Read(conn);
      }
    }
    if (!TlsPending.empty()) ReadTlsPending();
    CompleteAll();
    ReturnMemoryAfterBurst();
  }

  // What every thread of the server runs until the server stops.
  void Participate() {
    std::vector<epoll_event> events(256);
    // A call may already wait for a second thread (one that came in before
    // this thread started): the thread at the loop must look again.
    ++Waiters;
    Wake();
    std::unique_lock loop(LoopLock);
    --Waiters;
    for (;;) {
      if (StopRequested.load()) Stopping = true;
      if (Stopping) break;
      if (Jobs.empty() || Waiters.load() == 0) {
        PollOnce(events);
        continue;
      }
      Job job = std::move(Jobs.front());
      Jobs.pop_front();
      loop.unlock();
      RunJob(job);
      // Counted before the wake-up, so that the thread at the loop, woken to
      // take the ended call, already sees this one waiting for the loop.
      ++Waiters;
      Wake();
      loop.lock();
      --Waiters;
    }
    // The next thread sees Stopping as well.
  }

  // After every thread has left the loop: closes everything.
  void Shutdown() {
    if (ListenFd >= 0) {
      ::close(ListenFd);
      ListenFd = -1;
    }
    for (auto& [id, conn] : Connections) Close(*conn);
    Jobs.clear();
    Finished.clear();
    TlsPending.clear();
    Connections.clear();  // the server objects go with their connections
    Shares.clear();
    OpenCount = 0;
    Buffered = 0;
  }
};

SocketServer::SocketServer(ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  const std::string& certificate = impl_->Options.TlsCertificateFile;
  const std::string& key = impl_->Options.TlsKeyFile;
  if (!certificate.empty() || !key.empty()) {
    if (certificate.empty() || key.empty())
      throw EOleError("TLS needs both --tls-cert FILE and --tls-key FILE");
    for (const std::string* file : {&certificate, &key}) {
      if (::access(file->c_str(), R_OK) != 0)
        throw EOleError(SystemError("Cannot read the TLS " +
                                    std::string(file == &key ? "private key" : "certificate") +
                                    " '" + *file + "'"));
    }
    gnutls_certificate_credentials_t credentials = nullptr;
    if (gnutls_certificate_allocate_credentials(&credentials) < 0)
      throw EOleError("Cannot start TLS: out of memory");
    const int rc = gnutls_certificate_set_x509_key_file(credentials, certificate.c_str(),
                                                        key.c_str(), GNUTLS_X509_FMT_PEM);
    if (rc < 0) {
      gnutls_certificate_free_credentials(credentials);
      throw EOleError("Cannot use the TLS certificate '" + certificate + "' with the key '" + key +
                      "': " + gnutls_strerror(rc));
    }
    impl_->TlsCredentials = credentials;
  }
  impl_->WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  impl_->Epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (impl_->WakeFd < 0 || impl_->Epoll < 0)
    throw EOleError(SystemError("Cannot start the server"));
}

SocketServer::~SocketServer() {
  if (impl_->ListenFd >= 0) ::close(impl_->ListenFd);
  ::close(impl_->Epoll);
  ::close(impl_->WakeFd);
  impl_->Connections.clear();
  impl_->TlsPending.clear();
  if (impl_->TlsCredentials) gnutls_certificate_free_credentials(impl_->TlsCredentials);
}

int SocketServer::Listen() {
  Impl& s = *impl_;
  const ServerOptions& o = s.Options;
  if (o.Port < 0 || o.Port > 65535) throw EOleError("Invalid port " + std::to_string(o.Port));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(o.Port);
  const char* host = o.ListenAddress.empty() ? nullptr : o.ListenAddress.c_str();
  if (const int rc = ::getaddrinfo(host, service.c_str(), &hints, &found); rc != 0) {
    throw EOleError("Cannot listen on " + o.ListenAddress + ": " + ::gai_strerror(rc));
  }
  std::string failure;
  for (addrinfo* a = found; a && s.ListenFd < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      failure = SystemError("socket");
      continue;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      failure = SystemError("Cannot listen on " + o.ListenAddress + ":" + service);
      ::close(fd);
      continue;
    }
    s.ListenFd = fd;
  }
  ::freeaddrinfo(found);
  if (s.ListenFd < 0) throw EOleError(failure);

  // Each connection may come to hold a socket and its objects' files: the
  // cap leaves the server a reserve of descriptors instead of letting the
  // last connections fail in ways that hide the cause.
  s.Cap = o.MaxConnections;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const size_t usable =
        limit.rlim_cur > kReservedDescriptors ? limit.rlim_cur - kReservedDescriptors : 0;
    s.Cap = std::min(s.Cap, std::max<size_t>(1, usable / DescriptorsPerConnection(o)));
  }

  sockaddr_storage address{};
  socklen_t size = sizeof address;
  ::getsockname(s.ListenFd, reinterpret_cast<sockaddr*>(&address), &size);
  return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

void SocketServer::Run() {
  Impl& s = *impl_;
  if (s.ListenFd < 0) throw EOleError("The server is not listening");
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenTag;
  ::epoll_ctl(s.Epoll, EPOLL_CTL_ADD, s.ListenFd, &event);
  event.data.u64 = kWakeTag;
  ::epoll_ctl(s.Epoll, EPOLL_CTL_ADD, s.WakeFd, &event);
  s.CountOut = &connectionCount_;
  s.Stopping = false;
  for (int i = 0; i < std::max(1, s.Options.Workers); ++i) {
    s.Workers.emplace_back([&s] { s.Participate(); });
  }
  s.Participate();
  for (std::thread& worker : s.Workers) worker.join();
  s.Workers.clear();
  s.Shutdown();
  connectionCount_.store(0);
}

ServerStats SocketServer::Stats() const {
  std::lock_guard lock(impl_->StatsLock);
  return impl_->Published;
}

size_t SocketServer::ConnectionCap() const {
  return impl_->Cap > 0 ? impl_->Cap : impl_->Options.MaxConnections;
}

void SocketServer::Stop() noexcept {
  impl_->StopRequested.store(true);
  impl_->Wake();
}

}  // namespace socketserver
