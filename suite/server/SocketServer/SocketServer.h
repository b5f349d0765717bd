#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/remote/Wire.h"
#include "suite/db/Database.h"
#include "suite/server/identity/SignedInUser.h"

namespace socketserver {

/* How the server listens and what it allows each client. */
struct ServerOptions {
  std::string ListenAddress = "127.0.0.1";  // numeric address or host name
  int Port = 211;                           // 0 picks a free port
  int Workers = 8;                          // calls running at once
  /* Connections served at once. Listen lowers the cap to what the
     process's descriptor limit allows (see ConnectionCap). A few clients
     beyond it get an error reply to their first request (or are closed
     after a second without one); the rest are closed at once. */
  size_t MaxConnections = 4096;
  /* The classes a client may have created: the server's own. The registry
     file of an installation lists the client programs' classes too (the
     desktop host, the browser, the queue manager); those are never created
     here, whatever a client asks. Names compare without regard to case. */
  std::vector<std::string> ServerClasses = {"ReportCounterS.dmReportCounter",
                                            "PilgarServerS.dmSystem"};
  /* Server objects of different classes one connection may hold. */
  size_t MaxObjectsPerConnection = 4;
  /* Lookups: calls that may keep a worker for long whatever is done to
     bound them (the lookup SQL of the system object, seconds at most). One
     is a call of Member on an object of ServerClass whose first argument is
     the text FirstArgument (blanks at either end aside; any first argument
     when empty), names compared without regard to case. At most
     LookupWorkers(options) of them run at once, so that the other workers
     stay free for plain calls; a lookup beyond is answered at once with an
     error ("Too many lookups running (N at once); try again later"). */
  struct LookupCall {
    std::string ServerClass;
    std::string Member;
    std::string FirstArgument;
  };
  std::vector<LookupCall> LookupCalls = {{"PilgarServerS.dmSystem", "GetCounter", "SimpleSQL"}};
  /* Connections served at once for one client address, and server objects
     all of them hold together; 0 sets no limit. Every program on the
     server's own machine comes from loopback, one address: the desktop host,
     the job runner and the sites together use a few connections. An IPv6
     client counts by its /64 network, which one client usually has whole.
     Clients beyond get an error reply as those beyond MaxConnections do. */
  size_t MaxConnectionsPerAddress = 64;
  size_t MaxObjectsPerAddress = 128;
  /* A frame must be complete this long after its first byte arrived, and a
     reply that the client does not read must make progress within it. */
  std::chrono::milliseconds StallTimeout{10000};
  /* A connection with no call running or waiting, no partial frame and
     nothing left to send is closed after this long without a byte from its
     client; zero keeps idle connections open. One that holds no server
     object (its client has not asked for one) is closed sooner, after the
     shorter of the two times. */
  std::chrono::milliseconds IdleTimeout{300000};
  std::chrono::milliseconds IdleTimeoutWithoutObjects{10000};
  /* Bytes held for one client (frames not yet run, a partial frame, replies
     not yet read, and while its call runs the request's frame and the
     memory its decoded values take, as platform::remote::MeasureRequest
     counts it) and for all clients together. Incoming bytes beyond either
     drop their connection; a request whose values would pass either is not
     decoded but answered with an error; a reply beyond either is replaced
     by an error reply, or drops its connection when part of it has gone
     out. */
  size_t MaxConnectionBytes = size_t{40} << 20;
  size_t MaxBufferedBytes = size_t{64} << 20;
  platform::remote::WireLimits Limits;
  /* TLS: the server's certificate (chain) and private key, PEM files, read
     once when the server is made (an unreadable or mismatched pair raises
     EOleError there). With them a client beyond this machine must speak TLS:
     a connection from elsewhere that does not begin with a TLS handshake is
     dropped, as is one whose handshake fails (one log line with the client's
     address) or does not end within StallTimeout. A client on this machine
     (a loopback address) may speak either, told apart by the first byte (a
     TLS record begins with 22, which no frame's length can), unless
     TlsOnLoopback has it speak TLS too. Empty: no TLS. */
  std::string TlsCertificateFile;
  std::string TlsKeyFile;
  bool TlsOnLoopback = false;
  /* Who may call. With SignIns set, a connection's calls run only for a
     signed-in user: its first call is SignIn(user, password, company,
     database) or Attach(sign-in id) to the class identity::kSessionClass,
     and every later call runs with that sign-in as its caller
     (identity::CallerScope), until SignOut or the sign-in's end (idle too
     long, signed out on another connection). A call without a live
     sign-in is refused with EAccessDenied, recorded in the audit log and
     logged. Passwords are checked in the database OpenDatabase opens (one
     connection per sign-in), with HashCost. Without SignIns (servers of
     the tests' own classes) Attach answers "" and SignIn is refused. */
  identity::SessionTable* SignIns = nullptr;  // not owned
  std::function<suitedb::Database()> OpenDatabase;
  identity::HashCost HashCost = identity::kDefaultCost;
  /* Where the server tells its operator what it refused or could not do
     (one line each, without a line end); nothing when empty. Called from
     the server's threads, one at a time. */
  std::function<void(const std::string&)> Log;
};

/* What the server counts, for monitoring and tests. */
struct ServerStats {
  size_t Connections = 0;         // open now
  size_t BufferedBytes = 0;       // held now (see MaxBufferedBytes)
  size_t PeakBufferedBytes = 0;   // the most held at once
  size_t IdleClosed = 0;          // connections closed for being idle
  size_t RefusedConnections = 0;  // clients told that the cap was reached
  size_t RefusedForAddress = 0;   // clients told that their address has its share
  size_t RefusedRequests = 0;     // requests not run: their values pass the byte limits
  size_t RefusedReplies = 0;      // replies not sent for the byte limits
  size_t FailedCalls = 0;         // calls that raised out of their handling
  size_t MemoryReturned = 0;      // times freed memory went back to the system after a burst
};

/* Hosts server objects for socket connections.

   Each connection gets its own server object per class name, created with
   platform::CreateOleObject on its first request for that class and released
   when the connection closes. Only ServerClasses are created: a request for
   another class is refused with an error reply and a line in the log. A
   creation that fails is answered without the reason when the reason is
   more than an unknown class (the loader's and the factories' messages name
   the server's files); the log gets the reason. A connection's requests run one at a time, in
   the order they came; different connections run at the same time, up to
   Workers calls, of which LookupWorkers may be lookups. The thread in Run
   and Workers more take turns at the sockets: the one that reads a request
   runs it and another takes over.

   A request that cannot be served (unknown class or member, wrong arguments,
   a failing member, a malformed argument list, an answer too large to send,
   a server out of memory or descriptors) is answered with an error reply
   carrying the error's class name and message; no failure of one call ends
   the server. A connection is dropped when its bytes cannot be a request at
   all (no call id), when a length prefix passes MaxFrameBytes, when it
   stalls (StallTimeout), stays idle (IdleTimeout) or would pass its byte
   limits. A request whose decoded values would pass the byte limits is
   answered with an error before it is decoded. One client address has at
   most MaxConnectionsPerAddress connections served, holding at most
   MaxObjectsPerAddress objects together; a client beyond is told so. A
   client that shuts down its sending side still gets the replies to the
   requests it sent whole before; then its connection is closed. */
class SocketServer {
 public:
  explicit SocketServer(ServerOptions options);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  /* Binds and listens. Raises platform::EOleError with the system's reason
     when the address cannot be used. Returns the port (the chosen one when
     Port is 0). */
  int Listen();

  /* Serves until Stop. Then lets the calls that are running finish, closes
     every connection and releases all server objects before returning. */
  void Run();

  /* Asks Run to end; may be called from any thread and from a signal
     handler. */
  void Stop() noexcept;

  /* Open connections, as last counted by Run (for monitoring and tests). */
  size_t ConnectionCount() const { return connectionCount_.load(); }
  /* The counters as last updated by Run. */
  ServerStats Stats() const;

  /* Connections served at once: MaxConnections, lowered by Listen so that
     each connection may use DescriptorsPerConnection descriptors with
     kReservedDescriptors left over for the server itself. */
  size_t ConnectionCap() const;
  static constexpr size_t kReservedDescriptors = 64;
  /* Lookups (ServerOptions::LookupCalls) running at once: half the
     workers, at least one. */
  static int LookupWorkers(const ServerOptions& options) {
    return options.Workers / 2 > 1 ? options.Workers / 2 : 1;
  }
  /* The socket, and a database file with its two companions per object. */
  static size_t DescriptorsPerConnection(const ServerOptions& options) {
    return 1 + 3 * options.MaxObjectsPerConnection;
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<size_t> connectionCount_{0};
};

}  // namespace socketserver
