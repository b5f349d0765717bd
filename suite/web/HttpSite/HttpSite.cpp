/*
 * Runs a libmicrohttpd daemon beside a watcher thread that closes connections whose request has
 * not arrived whole in time, and holds the helpers the web services share for signals, log texts,
 * client addresses, query checks and answers. When a connection starts, the library's notification
 * adds it to Impl's list with a deadline and stores a pointer to its entry as the connection's
 * context. The completion callback restarts that deadline, and RequestReceived (called from Send)
 * stops it. The watcher sleeps until the earliest deadline and shuts down each socket past it. The
 * library's threads and the watcher share the list, the deadlines and the stop flag under one
 * mutex.
 */
#include "suite/web/HttpSite/HttpSite.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"

namespace httpsite {

// The connections whose request has yet to arrive whole, each with its
// deadline, and the thread that closes those past it: the library's own
// timeout restarts with every byte a client sends.
struct TDaemon::Impl {
  using Clock = std::chrono::steady_clock;
  // One watched connection. Entries live in a std::list, so a pointer to one stays valid while
  // others come and go, and Self lets the close notification erase its own entry without a search.
  struct Connection {
    // RequestReceived has only the connection, so it reaches the list's mutex through this.
    Impl* Owner;
    MHD_socket Socket;
    std::string Client;
    bool Waiting = true;  // for its request
    Clock::time_point Deadline;
    std::list<Connection>::iterator Self;
  };

  // Allowed is the span added to now for each deadline, and Seconds keeps the same number for the
  // log text; RequestSeconds 10 gives a deadline 10 s ahead and a line ending "within 10 s".
  Impl(const TServiceOptions& options, MHD_RequestCompletedCallback completed, void* closure)
      : Allowed(std::chrono::seconds(options.RequestSeconds)),
        Seconds(options.RequestSeconds),
        Log(options.Log),
        SiteCompleted(completed),
        SiteClosure(closure) {}

  static void Notify(void* self, MHD_Connection* connection, void** context,
                     MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<Impl*>(self);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (!info) return;  // not watched: the idle timeout alone holds it
      // The first request's time runs from the connection's start: with RequestSeconds 10, a
      // connection opened at t=0 must have its request whole by t=10.
      Connection watched{
          impl, info->connect_fd, ClientOf(connection), true, Clock::now() + impl->Allowed, {}};
      {
        const std::lock_guard lock(impl->Mutex);
        impl->Connections.push_back(std::move(watched));
        // The iterator and the address are taken only once the entry sits in the list; the pointer
        // stored as the connection's context is what Watched later reads back.
        impl->Connections.back().Self = std::prev(impl->Connections.end());
        *context = &impl->Connections.back();
      }
      // The watcher may be waiting with no deadline at all, when the list was empty, so it is
      // woken to take the new deadline into its wait.
      impl->Wake.notify_one();
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED && *context) {
      // Called before the library closes the socket: the watch never
      // shuts down a descriptor that already names another connection.
      const std::lock_guard lock(impl->Mutex);
      // Only connections given an entry at start reach here, because an unwatched connection keeps
      // a null context.
      impl->Connections.erase(static_cast<Connection*>(*context)->Self);
      *context = nullptr;
    }
  }

  static void Completed(void* self, MHD_Connection* connection, void** state,
                        MHD_RequestTerminationCode why) {
    auto* impl = static_cast<Impl*>(self);
    // The site's own callback runs first, with the same arguments, before the timer restarts.
    if (impl->SiteCompleted) impl->SiteCompleted(impl->SiteClosure, connection, state, why);
    // The next request on the connection has its own time.
    if (Connection* watched = Watched(connection)) {
      {
        const std::lock_guard lock(impl->Mutex);
        // Setting Waiting again makes the watcher count this connection: an answer ending at t=30
        // with RequestSeconds 10 gives the next request until t=40.
        watched->Waiting = true;
        watched->Deadline = Clock::now() + impl->Allowed;
      }
      impl->Wake.notify_one();
    }
  }

  // Returns the pointer Notify stored as the connection's context, or null for a connection Notify
  // did not watch.
  static Connection* Watched(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
  }

  // Shuts down the connections past their deadline; the library then
  // finds them closed and ends them as it ends any connection.
  void Watch() {
    std::unique_lock lock(Mutex);
    while (!Stopping) {
      const Clock::time_point now = Clock::now();
      std::optional<Clock::time_point> next;
      for (Connection& c : Connections) {
        // A connection whose request has arrived, or that was already shut down, neither closes
        // nor bounds the wait.
        if (!c.Waiting) continue;
        if (c.Deadline <= now) {
          // Logged first: the line is there by the time the client sees the close.
          if (Log)
            Log(c.Client + ": closed, its request was not whole within " + std::to_string(Seconds) +
                " s");
          ::shutdown(c.Socket, SHUT_RDWR);
          // Clearing Waiting means the socket is shut down and logged only once, though its entry
          // stays in the list until the library's close notification.
          c.Waiting = false;
        } else if (!next || c.Deadline < *next) {
          next = c.Deadline;
        }
      }
      // The wait releases the mutex. Any wake, whether timed, notified or spurious, leads back to
      // a fresh pass over the list, which also checks Stopping.
      if (next)
        Wake.wait_until(lock, *next);
      else
        Wake.wait(lock);
    }
  }

  // Must run before Impl is destroyed, since destroying a joinable std::thread ends the program.
  // Stopping is set under the mutex so the watcher cannot miss it between its check and its wait.
  void StopWatch() {
    {
      const std::lock_guard lock(Mutex);
      Stopping = true;
    }
    Wake.notify_one();
    Watcher.join();
  }

  const Clock::duration Allowed;
  const unsigned Seconds;
  const std::function<void(const std::string&)> Log;
  const MHD_RequestCompletedCallback SiteCompleted;
  void* const SiteClosure;
  // Guards Connections, each entry's Waiting and Deadline, and Stopping; the library's threads and
  // the watcher all take it.
  std::mutex Mutex;
  std::condition_variable Wake;
  std::list<Connection> Connections;
  bool Stopping = false;
  std::thread Watcher;
  MHD_Daemon* Daemon = nullptr;
  int Port = 0;
  std::string Certificate, Key;  // PEM, for TLS; the library reads them at the start
};

// A PEM file of the site's TLS, whole (1 MiB at most).
static std::string ReadPem(const std::string& file, const char* what) {
  // A missing or unreadable file leaves the stream failed without end of file, which the check
  // below reports as unreadable. The size check allows at most 1 << 20 = 1048576 bytes.
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof())
    throw platform::Exception("cannot read the TLS " + std::string(what) + " '" + file + "'");
  if (text.empty() || text.size() > (size_t{1} << 20) ||
      text.find("-----BEGIN") == std::string::npos)
    throw platform::Exception("'" + file + "' holds no TLS " + what + " in PEM form");
  return text;
}

TDaemon::TDaemon(const TServiceOptions& listen, MHD_AccessHandlerCallback access, void* closure,
                 MHD_LogCallback logger, MHD_RequestCompletedCallback completed)
    : impl_(std::make_unique<Impl>(listen, completed, closure)) {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  sockaddr* address = nullptr;
  unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ERROR_LOG;
  // The address is tried as IPv4 first, then as IPv6; "::" parses only as IPv6 and adds
  // MHD_USE_IPv6.
  if (inet_pton(AF_INET, listen.ListenAddress.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(listen.Port));
    address = reinterpret_cast<sockaddr*>(&v4);
  } else if (inet_pton(AF_INET6, listen.ListenAddress.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(listen.Port));
    address = reinterpret_cast<sockaddr*>(&v6);
    flags |= MHD_USE_IPv6;
  } else {
    throw platform::Exception("'" + listen.ListenAddress + "' is not an IP address");
  }
  // Beyond this machine the pages (prices, the users' signed addresses)
  // travel only encrypted.
  const bool tls = !listen.CertificateFile.empty() || !listen.KeyFile.empty();
  // Giving either TLS file counts as asking for TLS, so a lone file reaches the check for both
  // below rather than this refusal.
  if (!tls && !platform::IsLoopbackAddress(listen.ListenAddress))
    throw platform::Exception("listening on " + listen.ListenAddress +
                              ", beyond this machine, needs TLS: give --tls-cert FILE and "
                              "--tls-key FILE");
  if (tls) {
    if (listen.CertificateFile.empty() || listen.KeyFile.empty())
      throw platform::Exception("TLS needs both --tls-cert FILE and --tls-key FILE");
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
      throw platform::Exception("this build of libmicrohttpd has no TLS");
    // The certificate is read before the key, so when both are faulty, the certificate's error is
    // the one raised.
    impl_->Certificate = ReadPem(listen.CertificateFile, "certificate");
    impl_->Key = ReadPem(listen.KeyFile, "private key");
    flags |= MHD_USE_TLS;
  }
  if (!logger) logger = [](void*, const char*, va_list) {};  // the library calls it unasked
  // Without TLS, the option list ends where the certificate would go, so the two HTTPS options
  // after it are never read.
  Impl* const impl = impl_.get();
  // Started before the daemon. If the daemon fails to start, StopWatch below joins the thread
  // before the exception leaves.
  impl->Watcher = std::thread([impl] { impl->Watch(); });
  // The logger comes first: the library logs the options after it.
  // clang-format off
  impl->Daemon = MHD_start_daemon(flags, static_cast<uint16_t>(listen.Port), nullptr, nullptr,
      access, closure,
      MHD_OPTION_EXTERNAL_LOGGER, logger, closure,
      MHD_OPTION_SOCK_ADDR, address,
      MHD_OPTION_CONNECTION_LIMIT, listen.MaxConnections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, listen.MaxPerAddress,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, listen.ConnectionMemory,
      MHD_OPTION_CONNECTION_TIMEOUT, listen.TimeoutSeconds,
      MHD_OPTION_THREAD_POOL_SIZE, listen.Threads,
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::Notify, impl,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::Completed, impl,
      tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, impl->Certificate.c_str(),
      MHD_OPTION_HTTPS_MEM_KEY, impl->Key.c_str(),
      MHD_OPTION_END);
  // clang-format on
  if (!impl->Daemon) {
    // errno is taken right after the failed start, before StopWatch's locking and joining can
    // change it.
    const int reason = errno;
    impl->StopWatch();
    throw platform::Exception("cannot listen on " + listen.ListenAddress + " port " +
                              std::to_string(listen.Port) + ": " + std::strerror(reason));
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl->Daemon, MHD_DAEMON_INFO_BIND_PORT);
  // With Port 0 the system picks a free port, which the library reports here; without that report
  // the configured number stands.
  impl->Port = info && info->port ? info->port : listen.Port;
}

// The daemon stops first because its threads call Notify and Completed with impl; only after that
// is the watcher stopped and Impl left to be destroyed.
TDaemon::~TDaemon() {
  // Every connection is closed (and forgotten by the watch) first.
  MHD_stop_daemon(impl_->Daemon);
  impl_->StopWatch();
}

int TDaemon::Port() const { return impl_->Port; }

void RequestReceived(MHD_Connection* connection) {
  // Clearing Waiting stops the entry's deadline without removing the entry, and Completed sets it
  // waiting again for the next request. An unwatched connection is passed by.
  if (TDaemon::Impl::Connection* watched = TDaemon::Impl::Watched(connection)) {
    const std::lock_guard lock(watched->Owner->Mutex);
    watched->Waiting = false;
  }
}

namespace {
sigset_t StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  return stop;
}
}  // namespace

// The signal mask is per thread but is inherited by threads created afterwards. Called before the
// daemon's threads start, it keeps SIGTERM and SIGINT from all of them, so sigwait in WaitForStop
// receives them. Ignoring SIGPIPE turns a write to a closed peer into an error return.
void BlockStopSignals() {
  const sigset_t stop = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void WaitForStop() {
  const sigset_t stop = StopSignals();
  int received = 0;
  // Returns after either signal; which one came, stored in received, is not used.
  sigwait(&stop, &received);
}

std::string Loggable(std::string_view text) {
  std::string out;
  // The length check comes before each byte, so a last escape can carry the text to 103 characters
  // before the cut; "a\nb" gives "a\x0Ab".
  for (size_t i = 0; i < text.size() && out.size() < 100; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The backslash is escaped too, so every backslash in the output starts a real escape and a
    // client cannot write a fake one.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      // Writes four characters and the terminator, within the eight-byte buffer.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (out.size() >= 100) out += "...";
  return out;
}

// INET6_ADDRSTRLEN holds either form: an IPv6 loopback client on port 50000 reads "[::1]:50000",
// and any other address family gives "?".
std::string ClientOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "?";
  char text[INET6_ADDRSTRLEN] = "?";
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
  }
  return "?";
}

std::optional<std::string> NulInQuery(MHD_Connection* connection) {
  std::optional<std::string> found;
  // The _n form hands over each key and value with its length, so a NUL inside them is seen rather
  // than ending the string.
  MHD_get_connection_values_n(
      connection, MHD_GET_ARGUMENT_KIND,
      [](void* result, MHD_ValueKind, const char* key, size_t keySize, const char* value,
         size_t valueSize) {
        // The value is checked for null before it is searched.
        const bool nul =
            std::memchr(key, 0, keySize) || (value && std::memchr(value, 0, valueSize));
        if (!nul) return MHD_YES;
        *static_cast<std::optional<std::string>*>(result) =
            Loggable(std::string_view(key, keySize));
        // Returning MHD_NO stops the walk at the first match, so found holds the first such key.
        return MHD_NO;
      },
      &found);
  return found;
}

MHD_Result Send(MHD_Connection* connection, unsigned int status, const std::string& body,
                const char* type, const char* allow, const char* cacheControl) {
  // The body is copied, so the caller's string may go once Send returns; the cast only fits the
  // library's non-const parameter.
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  if (cacheControl) MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, cacheControl);
  if (allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  // The request deadline stops before the answer is queued, so the watcher cannot shut the
  // connection down while the answer goes out.
  RequestReceived(connection);
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  // The queued connection holds its own reference, so the response is released here whether or not
  // queuing succeeded.
  MHD_destroy_response(response);
  return queued;
}

}  // namespace httpsite
