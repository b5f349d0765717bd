/*
 * Tests TSocketConnection and TSimpleObjectBroker against ScriptedServer, a loopback listener that
 * decodes each request frame, records it and answers it as a per-test handler says. Each test
 * points a connection at the server with Point and calls through the AppServer Variant with
 * CallMethod, GetProperty and PutProperty. It then checks both what the client returned or raised
 * and, through Seen, the requests the server saw in order. MessageOf turns a raised platform
 * Exception into its message so that failures can be compared as text. The death test runs in a
 * child process, so an exception escaping a destructor ends only that child.
 */
#include "platform/remote/SocketConnection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/Dispatch.h"
#include "platform/remote/test/RemoteTestSupport.h"

namespace platform::remote {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::UnusedPort;

// What the scripted server does with one request.
struct Action {
  // Answer sends reply, and Silence sends nothing but keeps the socket open. HangUp closes the
  // socket without replying. Raw sends raw bytes without framing, so a test can feed the client a
  // broken stream.
  enum Kind { Answer, Silence, HangUp, Raw } kind = Answer;
  Reply reply;
  std::string raw;  // sent as it is for Raw
};

// CallId is left unset here because Serve copies it from the request, so handlers never need to.
Action Answer(Variant result, std::vector<Variant> refArgs = {}) {
  Action a;
  a.reply.Result = std::move(result);
  a.reply.RefArgs = std::move(refArgs);
  return a;
}

// The client is expected to raise a platform exception of this class; classes it does not pass
// through arrive as EOleException, as ServerErrorsArriveWithTheirClassAndMessage shows.
Action Error(std::string errorClass, std::string message) {
  Action a;
  a.reply.Failed = true;
  a.reply.ErrorClass = std::move(errorClass);
  a.reply.ErrorMessage = std::move(message);
  return a;
}

// A server on a loopback port that answers each request as its handler
// says; one thread per connection. It knows nothing of server objects, so
// the client is seen exactly as it talks. The empty operation a connection
// sends to have its server object made is answered without the handler,
// unless answerProbes is false.
class ScriptedServer {
 public:
  using Handler = std::function<Action(const Request&)>;

  // The zeroed sin_port asks the system for a free port, which getsockname reads back into
  // address. A failure is only recorded as a test failure and construction goes on.
  explicit ScriptedServer(Handler handler, bool answerProbes = true)
      : handler_(std::move(handler)), answerProbes_(answerProbes) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    port_ = ntohs(address.sin_port);
    // The acceptor starts only after port_ is set, so Port() is valid as soon as the constructor
    // returns.
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  // Setting stop_ ends every Readable loop within one 20 ms poll. Joining the acceptor first means
  // threads_ no longer grows while it is walked, and the listening socket closes only after no
  // thread can use it.
  ~ScriptedServer() {
    stop_ = true;
    acceptor_.join();  // after this no connection thread is added
    for (std::thread& t : threads_) t.join();
    ::close(listen_);
  }

  int Port() const { return port_; }

  std::vector<Request> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Polls in 20 ms slices so that a thread waiting for data still notices stop_. Returns true as
  // soon as poll reports fd ready, and false only once the server is stopping.
  bool Readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void AcceptLoop() {
    while (Readable(listen_)) {
      // A failed accept is simply retried on the next turn of the loop.
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      threads_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  // Each recv of up to 4096 bytes is fed to a FrameReader capped at 1u << 20 = 1048576 bytes.
  // Every frame completed by that chunk is handled before the next read. A closed peer, a read
  // error or a chunk that Feed rejects ends the connection.
  void Serve(int fd) {
    FrameReader reader(1u << 20);
    char buffer[4096];
    std::string body;
    bool open = true;
    while (open && Readable(fd)) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0 || !reader.Feed(std::string_view(buffer, static_cast<size_t>(n)))) break;
      while (open && reader.TakeFrame(body)) {
        // Each request is recorded before it is answered, so Seen also lists calls that got
        // silence or a hang-up.
        const Request request = DecodeRequest(body);
        {
          std::lock_guard lock(mutex_);
          seen_.push_back(request);
        }
        // The probe that has the server object made carries an empty Operation. Answering it here
        // keeps handlers to real calls, while answerProbes false lets a test refuse the probe
        // itself.
        Action action =
            request.Operation.empty() && answerProbes_ ? Answer(Variant()) : handler_(request);
        if (action.kind == Action::Answer) {
          // The client treats a reply carrying a different id as a broken stream, as the reply to
          // another call case checks.
          action.reply.CallId = request.CallId;
          const std::string frame = EncodeReplyFrame(action.reply);
          ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        } else if (action.kind == Action::Raw) {
          ::send(fd, action.raw.data(), action.raw.size(), MSG_NOSIGNAL);
        } else if (action.kind == Action::HangUp) {
          // Ends both loops, so fd is closed and any requests still queued go unanswered.
          open = false;
        }
      }
    }
    ::close(fd);
  }

  Handler handler_;
  bool answerProbes_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::thread acceptor_;
  std::vector<std::thread> threads_;
  std::vector<Request> seen_;
};

// Test.Remote is the class name that tests later expect to see in ServerClass, ClassName and
// Source.
void Point(TSocketConnection& connection, int port) {
  connection.SetAddress("127.0.0.1");
  connection.SetPort(port);
  connection.SetServerName("Test.Remote");
}

// Only platform Exceptions are caught; any other exception propagates out. The marker text lets an
// expected error and a missing one both be compared as strings.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// Swap returns its two arguments as by-reference results in reverse order, so args[0] and args[1]
// trade places. The non-ASCII strings check that text survives the wire in both directions.
TEST(SocketConnectionTest, CallsAndPropertiesTravelAndArgumentsComeBack) {
  ScriptedServer server([](const Request& r) {
    if (r.Operation == "Swap") return Answer(Variant("交换"), {r.Args[1], r.Args[0]});
    if (r.Operation == "Value") return Answer(Variant(int32_t{42}));
    return Error("EUnknownName", "no " + r.Operation);
  });
  TSocketConnection connection;
  Point(connection, server.Port());
  EXPECT_FALSE(connection.Connected());
  connection.SetConnected(true);
  EXPECT_TRUE(connection.Connected());
  const Variant app = connection.AppServer();
  EXPECT_EQ(app.AsDispatch()->ClassName(), "Test.Remote");

  std::vector<Variant> args{Variant(u"甲"), Variant(VarArrayOf({Variant(int32_t{1})}))};
  const Variant result = CallMethod(app, "Swap", args);
  EXPECT_EQ(result.AsString(), "交换");
  EXPECT_TRUE(args[0] == VarArrayOf({Variant(int32_t{1})}));
  EXPECT_TRUE(args[1] == Variant(u"甲"));
  EXPECT_EQ(GetProperty(app, "Value").AsInteger(), 42);
  PutProperty(app, "Value", Variant(7.5));

  const std::vector<Request> seen = server.Seen();
  ASSERT_EQ(seen.size(), 4u);
  // Connecting has the server make the object; then the calls in order.
  EXPECT_EQ(seen[0].Operation, "");
  EXPECT_EQ(seen[0].ServerClass, "Test.Remote");
  EXPECT_EQ(seen[1].Kind, CallKind::Method);
  EXPECT_EQ(seen[2].Kind, CallKind::GetProperty);
  EXPECT_TRUE(seen[2].Args.empty());
  EXPECT_EQ(seen[3].Kind, CallKind::PutProperty);
  ASSERT_EQ(seen[3].Args.size(), 1u);
  EXPECT_TRUE(seen[3].Args[0] == Variant(7.5));
  // Call ids rise strictly from one request to the next, and the creation probe is included in
  // that order.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].CallId, seen[i - 1].CallId);
}

// EVariantError and plain Exception are not among the classes that keep their identity, so both
// arrive as EOleException. The single EOleError handler assumes every raised class derives from
// it.
TEST(SocketConnectionTest, ServerErrorsArriveWithTheirClassAndMessage) {
  struct Case {
    const char* sent;
    const char* raised;
  } cases[] = {
      {"EUnknownName", "EUnknownName"},   {"EBadArgument", "EBadArgument"},
      {"EOleError", "EOleError"},         {"EOleException", "EOleException"},
      {"EVariantError", "EOleException"}, {"Exception", "EOleException"},
  };
  ScriptedServer server(
      [](const Request& r) { return Error(r.Operation, "失败: " + r.Operation); });
  TSocketConnection connection;
  Point(connection, server.Port());
  const Variant app = connection.AppServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    try {
      CallMethod(app, c.sent);
      ADD_FAILURE() << "no error";
    } catch (const EOleError& e) {
      EXPECT_STREQ(e.ClassName(), c.raised);
      EXPECT_EQ(e.Message(), std::string("失败: ") + c.sent);
      // Of these exceptions only EOleException carries a Source, and it must equal the
      // connection's server class.
      if (auto* ole = dynamic_cast<const EOleException*>(&e)) {
        EXPECT_EQ(ole->Source(), "Test.Remote");
      }
    }
    // A failed call leaves the connection as it was.
    EXPECT_TRUE(connection.Connected());
  }
}

// With answerProbes false the handler sees the creation probe, so it can refuse the probe for
// Test.Unknown.
TEST(SocketConnectionTest, ConnectingMakesTheServerObjectSoAnUnknownClassFailsThere) {
  ScriptedServer server(
      [](const Request& r) {
        if (r.ServerClass == "Test.Unknown") return Error("EOleError", "Invalid class string");
        return Answer(Variant());
      },
      /*answerProbes=*/false);
  TSocketConnection connection;
  Point(connection, server.Port());
  connection.SetServerName("Test.Unknown");
  EXPECT_THROW(connection.Open(), EOleError);
  EXPECT_FALSE(connection.Connected());
  connection.SetServerName("Test.Remote");
  connection.Open();
  EXPECT_TRUE(connection.Connected());
  // Without a server name there is nothing to make.
  connection.Close();
  connection.SetServerName("");
  connection.Open();
  EXPECT_TRUE(connection.Connected());

  const std::vector<Request> seen = server.Seen();
  // There are only two probes, the refused Test.Unknown one and the Test.Remote one; the open with
  // an empty name sent none.
  ASSERT_EQ(seen.size(), 2u);
  for (const Request& r : seen) {
    EXPECT_EQ(r.Operation, "");
    EXPECT_EQ(r.Kind, CallKind::GetProperty);
  }
  EXPECT_EQ(seen[0].ServerClass, "Test.Unknown");
  EXPECT_EQ(seen[1].ServerClass, "Test.Remote");
}

// Wait gets no reply at all, so only the client's deadline can end that call.
TEST(SocketConnectionTest, SilentServerMissesTheDeadline) {
  ScriptedServer server([](const Request& r) {
    if (r.Operation == "Wait") return Action{Action::Silence, {}, {}};
    return Answer(Variant(true));
  });
  TSocketConnection connection;
  Point(connection, server.Port());
  const Variant app = connection.AppServer();
  // Changing the deadline reaches objects already handed out.
  connection.SetCallTimeout(300ms);
  const Clock::time_point start = Clock::now();
  // A 300 ms timeout appears in the message as 0.3 s.
  EXPECT_EQ(MessageOf([&] { CallMethod(app, "Wait"); }), "Server did not answer within 0.3 s");
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, 300ms);
  // The 3 s upper bound leaves room for scheduling while showing that the 30 s default was not
  // used.
  EXPECT_LT(elapsed, 3s);
  EXPECT_FALSE(connection.Connected());
  // After a timeout, the same app object fails at once with the lost message rather than
  // connecting again.
  EXPECT_EQ(MessageOf([&] { CallMethod(app, "Other"); }), "Socket connection lost");
  // Asking for the server object again connects afresh.
  EXPECT_TRUE(CallMethod(connection.AppServer(), "Other").AsBoolean());
  EXPECT_TRUE(connection.Connected());
}

TEST(SocketConnectionTest, BrokenStreamsLoseTheConnection) {
  struct Case {
    const char* name;
    std::function<Action(const Request&)> reply;
    const char* message;
  } cases[] = {
      {"server hangs up",
       [](const Request&) {
         return Action{Action::HangUp, {}, {}};
       },
       "Socket connection lost"},
      {"reply to another call",
       [](const Request& r) {
         Reply reply;
         reply.CallId = r.CallId + 1;
         return Action{Action::Raw, {}, EncodeReplyFrame(reply)};
       },
       "Socket connection lost: the server answered another call"},
      {"not a reply",
       [](const Request&) {
         return Action{Action::Raw, {}, std::string("\0\0\0\2\x91\x00", 6)};
       },
       "Socket connection lost: Malformed message: a reply has four elements"},
      {"length of 4 GiB",
       [](const Request&) {
         return Action{Action::Raw, {}, std::string(4, '\xff')};
       },
       "Socket connection lost: the server sent a message over the size limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh server, so one case's hang-up or bad bytes cannot affect the next.
    ScriptedServer server(c.reply);
    TSocketConnection connection;
    Point(connection, server.Port());
    const Variant app = connection.AppServer();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(MessageOf([&] { CallMethod(app, "Call"); }), c.message);
    // A broken stream must fail the call as soon as it is read, not wait for the deadline.
    EXPECT_LT(Clock::now() - start, 5s);  // well within the 30 s deadline
    EXPECT_FALSE(connection.Connected());
  }
}

TEST(SocketConnectionTest, AStoppedServerLosesTheConnectionForEveryLaterCall) {
  TSocketConnection connection;
  Variant app;
  {
    // The server exists only inside this block. Leaving the block joins its threads and closes its
    // port, while connection and app stay alive.
    ScriptedServer server([](const Request&) { return Answer(Variant(int32_t{1})); });
    Point(connection, server.Port());
    app = connection.AppServer();
    EXPECT_EQ(CallMethod(app, "One").AsInteger(), 1);
  }
  // The server and its port are gone: neither the call that finds out nor
  // any after it goes anywhere, and each says why.
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(MessageOf([&] { CallMethod(app, "One"); }), "Socket connection lost");
    EXPECT_FALSE(connection.Connected());
  }
}

// What is left of a lost connection is dropped quietly in any order, also
// while the error of the lost call unwinds the stack. Run in a child process:
// an error leaving a destructor ends the program.
TEST(SocketConnectionDeathTest, ALostConnectionAndItsObjectsAreDroppedQuietly) {
  // The three orders are: connection dropped before its object, object dropped before its
  // connection, and both destroyed by unwinding while the lost-call EOleError is in flight.
  enum Order { ConnectionFirst, ObjectFirst, WhileUnwinding };
  for (const Order order : {ConnectionFirst, ObjectFirst, WhileUnwinding}) {
    SCOPED_TRACE(order);
    const auto run = [order] {
      ScriptedServer server([](const Request&) { return Action{Action::HangUp, {}, {}}; });
      std::string heard;
      try {
        auto connection = std::make_unique<TSocketConnection>();
        Point(*connection, server.Port());
        Variant app = connection->AppServer();
        if (order != WhileUnwinding) {
          heard = MessageOf([&] { CallMethod(app, "Call"); });
          // For ConnectionFirst the connection goes first, and the later reset then has nothing
          // left to drop.
          if (order == ConnectionFirst) connection.reset();
          app = Variant();
          connection.reset();
        } else {
          // The exception leaves the try block, so app and then connection are destroyed during
          // unwinding. The server is declared outside the try block and outlives both.
          CallMethod(app, "Call");
        }
      } catch (const EOleError& e) {
        heard = e.Message();
      }
      return heard;
    };
    // The child exits 0 only if the lost message was heard. An exception leaving a destructor
    // would terminate the child instead, and the exit-code check would fail.
    EXPECT_EXIT(std::exit(run() == "Socket connection lost" ? 0 : 1), testing::ExitedWithCode(0),
                "");
  }
}

// Messages are compared as prefixes with rfind(..., 0) because the refused-connect text continues
// past the port.
TEST(SocketConnectionTest, ConnectFailures) {
  struct Case {
    const char* name;
    std::string address;
    int port;
    const char* message;
  } cases[] = {
      {"nobody listening", "127.0.0.1", UnusedPort(), "Cannot connect to 127.0.0.1:"},
      {"port 0", "127.0.0.1", 0, "Invalid port 0"},
      {"port beyond 65535", "127.0.0.1", 70000, "Invalid port 70000"},
      {"no address", "", 211, "No server address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSocketConnection connection;
    connection.SetAddress(c.address);
    connection.SetPort(c.port);
    try {
      connection.SetConnected(true);
      ADD_FAILURE() << "connected";
    } catch (const EOleError& e) {
      EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
    }
    EXPECT_FALSE(connection.Connected());
  }
}

// An in-process automation object with one property. It serves as a handed-in server object and as
// an argument that a remote call refuses with EBadArgument.
class Local : public AutoObject {
 public:
  Local() : AutoObject("Test.Local") {
    AddProperty("Where", [] { return Variant("here"); });
  }
};

TEST(SocketConnectionTest, ServerObjectHandedInAndObjectsAfterClosing) {
  ScriptedServer server([](const Request&) { return Answer(Variant(int32_t{1})); });
  TSocketConnection connection;
  Point(connection, server.Port());
  const Variant remote = connection.AppServer();
  EXPECT_EQ(CallMethod(remote, "One").AsInteger(), 1);

  // A server object made in process replaces the socket.
  connection.SetAppServer(Variant(DispatchPtr(std::make_shared<Local>())));
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(GetProperty(connection.AppServer(), "Where").AsString(), "here");
  // Because the socket was closed on purpose, the remote object fails with the closed message
  // rather than the lost one.
  EXPECT_EQ(MessageOf([&] { CallMethod(remote, "One"); }), "Socket connection closed");

  // Closing drops the handed-in object; the next use connects again.
  connection.Close();
  EXPECT_EQ(CallMethod(connection.AppServer(), "One").AsInteger(), 1);
  EXPECT_TRUE(connection.Connected());
}

TEST(SocketConnectionTest, ACallThatCannotBeSentLeavesTheConnectionUsable) {
  ScriptedServer server([](const Request&) { return Answer(Variant(int32_t{1})); });
  TSocketConnection connection;
  Point(connection, server.Port());
  const Variant app = connection.AppServer();
  // The argument is refused before anything goes out, so the connection stays open and the next
  // call still works.
  EXPECT_THROW(CallMethod(app, "Take", {Variant(DispatchPtr(std::make_shared<Local>()))}),
               EBadArgument);
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(CallMethod(app, "One").AsInteger(), 1);
}

// b is disabled and is never handed out. Without load balancing, a keeps being returned until it
// is marked failed.
TEST(ObjectBrokerTest, HandsOutServersInOrderSkippingFailures) {
  TSimpleObjectBroker broker;
  EXPECT_EQ(MessageOf([&] { broker.NextServer(); }), "No server available");
  broker.AddServer("a", 1);
  broker.AddServer("b", 2);
  broker.AddServer("c", 3);
  broker.Servers()[1].Enabled = false;
  EXPECT_EQ(broker.NextServer().ComputerName, "a");
  EXPECT_EQ(broker.NextServer().ComputerName, "a");
  broker.SetConnectStatus("a", false);
  EXPECT_EQ(broker.NextServer().ComputerName, "c");
  broker.SetConnectStatus("c", false);
  // Every enabled server failed: all are tried again.
  EXPECT_EQ(broker.NextServer().ComputerName, "a");
  // The reset clears HasFailed on every server, not only on the one handed out.
  EXPECT_FALSE(broker.Servers()[2].HasFailed);

  // Each request now starts one place further along the list. With b disabled the picks alternate
  // between a and c, giving "acac".
  broker.SetLoadBalanced(true);
  std::string order;
  for (int i = 0; i < 4; ++i) order += broker.NextServer().ComputerName;
  EXPECT_EQ(order, "acac");

  for (TServerItem& item : broker.Servers()) item.Enabled = false;
  EXPECT_EQ(MessageOf([&] { broker.NextServer(); }), "No server available");
}

// Nothing listens on the first server's port, so the connection marks that server failed and uses
// the second. The address and port it actually used then read back from the connection.
TEST(ObjectBrokerTest, ConnectionFallsBackToTheNextServer) {
  ScriptedServer server([](const Request&) { return Answer(Variant("up")); });
  TSimpleObjectBroker broker;
  broker.AddServer("127.0.0.1", UnusedPort());
  broker.AddServer("localhost", server.Port());
  TSocketConnection connection;
  connection.SetServerName("Test.Remote");
  connection.SetObjectBroker(&broker);
  EXPECT_EQ(CallMethod(connection.AppServer(), "State").AsString(), "up");
  EXPECT_EQ(connection.Address(), "localhost");
  EXPECT_EQ(connection.Port(), server.Port());
  EXPECT_TRUE(broker.Servers()[0].HasFailed);
  EXPECT_FALSE(broker.Servers()[1].HasFailed);

  // With every server down the last failure is raised.
  TSimpleObjectBroker dead;
  dead.AddServer("127.0.0.1", UnusedPort());
  connection.Close();
  connection.SetObjectBroker(&dead);
  // What is raised is the last connect failure itself, not "No server available".
  EXPECT_EQ(MessageOf([&] { connection.Open(); }).rfind("Cannot connect to 127.0.0.1:", 0), 0u);
}

}  // namespace
}  // namespace platform::remote
