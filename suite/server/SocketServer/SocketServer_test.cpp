/*
 * Tests of SocketServer, run against a live server. Each test starts the server with
 * SocketServerTest::Start, which listens on a free loopback port and calls Run on a thread of its
 * own. The test then plays the client, either through TSocketConnection or through RawClient,
 * which sends and reads frames byte by byte. Checks cover replies, the server's log lines and its
 * Stats counters. The server's Log callback collects lines under a mutex and wakes LogLine through
 * a condition variable. ConnectionsReach and StatsReach poll, since counts are published by the
 * server's own loop. SignedInServerTest adds a database with two users and a SessionTable, and the
 * TLS tests use certificate files from the test data folder.
 */
#include "suite/server/SocketServer/SocketServer.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Registry.h"
#include "platform/core/test/CoreTestSupport.h"
#include "platform/remote/RemoteSession.h"
#include "platform/remote/SocketConnection.h"
#include "suite/db/Audit.h"
#include "suite/db/Seed.h"
#include "suite/server/SocketServer/test/ServerTestSupport.h"
#include "suite/server/identity/SignedInUser.h"
#include "suite/server/identity/test/RefusalLines.h"

namespace socketserver {
namespace {

using namespace test;
using platform::CallMethod;
using platform::GetProperty;
using platform::PutProperty;
using platform::Variant;
using platform::remote::Reply;
using platform::remote::TSocketConnection;

// A server running in a thread of the test, serving the test module's
// classes on a free loopback port.
class SocketServerTest : public ::testing::Test {
 protected:
  // The registry file is set before any server starts, so CreateOleObject finds the test classes
  // on a connection's first request. TearDown clears it again so later tests in the process do not
  // inherit it.
  void SetUp() override { platform::SetRegistryFile(classes_.RegistryFile()); }

  // The server is stopped and its thread joined before the registry setting is cleared, so no
  // server thread is running when that setting changes.
  void TearDown() override {
    StopServer();
    platform::SetRegistryFile(std::nullopt);
  }

  // StopServer does nothing when no server is running, so TearDown is harmless after a test that
  // stopped the server itself. The order matters: Stop only asks Run to end, join waits until Run
  // has let running calls finish and released every object, and only then is the SocketServer
  // destroyed that Run was using.
  void StopServer() {
    if (server_) {
      server_->Stop();
      // Without this join, the reset below would destroy the server while Run still uses it on
      // thread_.
      thread_.join();
      server_.reset();
    }
  }

  // Serves the test classes (the server's own list when suiteClasses_),
  // keeping the log's lines.
  void Start(ServerOptions options = {}) {
    // Port 0 makes Listen pick a free port and return it, so tests running in parallel processes
    // never compete for one port.
    options.Port = 0;
    // The test classes replace the server's own class list unless suiteClasses_ asks for that
    // list, so requests for the RemoteTest classes pass the class rule.
    if (!suiteClasses_) options.ServerClasses = TestClasses::ServerNames();
    // The server calls Log from its threads while the test thread reads log_ in LogLine, so each
    // line is appended under logLock_. The lambda captures this, so the fixture must outlive the
    // server; TearDown ensures that.
    options.Log = [this](const std::string& line) {
      {
        std::lock_guard lock(logLock_);
        log_.push_back(line);
      }
      // The notify comes after the lock is released, so a waiting LogLine can take the lock at
      // once and look at the new line.
      logged_.notify_all();
    };
    server_ = std::make_unique<SocketServer>(options);
    // Listen runs on the test thread before Run starts, so port_ is known and the socket is bound
    // before any client connects. A failing Listen raises here rather than on the server's thread.
    port_ = server_->Listen();
    // Run blocks until Stop, so it gets its own thread and the test thread stays free to act as
    // client.
    thread_ = std::thread([this] { server_->Run(); });
  }

  // Connect opens a platform client for one server class with a 10 s call timeout and the TLS
  // settings in tls_. Open raises EOleError when the server refuses, and several tests rely on
  // that to check a refusal's message.
  std::unique_ptr<TSocketConnection> Connect(const std::string& serverName = "RemoteTest.Echo") {
    auto connection = std::make_unique<TSocketConnection>();
    connection->SetAddress("127.0.0.1");
    connection->SetPort(port_);
    connection->SetServerName(serverName);
    connection->SetCallTimeout(10s);
    // tls_ is read at each call, so a test may change it between Start and Connect, as the TLS
    // case table does.
    connection->SetTls(tls_);
    connection->Open();
    return connection;
  }

  // Waits (up to 5 s) until the server counts that many connections.
  bool ConnectionsReach(size_t count) {
    // Run's loop updates the count, not the moment a socket opens or closes, so the helper polls
    // every 10 ms. At the deadline it returns false instead of failing, and callers wrap it in
    // EXPECT or ASSERT.
    const Clock::time_point deadline = Clock::now() + 60s;
    while (server_->ConnectionCount() != count) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // A normal client is still served.
  void ExpectServing() {
    // A fresh connection echoing non-ASCII text shows that the server still accepts, creates
    // objects and runs calls after whatever the test did before.
    auto connection = Connect();
    EXPECT_EQ(CallMethod(connection->AppServer(), "Echo", {Variant("仍在服务")}).AsString(),
              "仍在服务");
  }

  // Waits (up to 60 s) for a line of the log holding the text; returns it,
  // or "" when none came.
  std::string LogLine(const std::string& text) {
    // wait_for with a predicate checks log_ at once and again after each notify, so a line logged
    // before this call is found too. The first matching line in log order is returned, and found
    // stays "" when the time runs out.
    std::unique_lock lock(logLock_);
    std::string found;
    logged_.wait_for(lock, 60s, [&] {
      for (const std::string& line : log_)
        if (line.find(text) != std::string::npos) {
          found = line;
          return true;
        }
      return false;
    });
    return found;
  }

  // TestClasses supplies the registry file and the class names the server hosts in most tests.
  TestClasses classes_;
  // Start reads this flag; only OnlyTheServersClassesAreCreated sets it.
  bool suiteClasses_ = false;
  platform::remote::TlsSettings tls_;  // of the connections Connect makes
  // logLock_ guards log_ for the server's Log callback, LogLine and the tests that clear the log.
  std::mutex logLock_;
  std::condition_variable logged_;
  std::vector<std::string> log_;
  // server_ and thread_ live and die together, in StopServer or in tests that stop the server by
  // hand.
  std::unique_ptr<SocketServer> server_;
  std::thread thread_;
  // Set by Start from Listen's result, and used by every client the test opens.
  int port_ = 0;
};

// Each value goes to Echo and must come back as the same kind with an equal value, covering empty,
// null, each number kind, currency, dates, both string kinds and arrays.
TEST_F(SocketServerTest, EchoesEveryKindAndHandsBackChangedArguments) {
  Start();
  auto connection = Connect();
  const Variant app = connection->AppServer();

  // The bounds give a two-dimensional array whose first index runs from -1 to 0 and whose second
  // runs from 1 to 2, so lower bounds other than zero must survive encoding and decoding.
  Variant grid = platform::VarArrayCreate({{-1, 0}, {1, 2}});
  grid.At(-1, 1) = Variant("收货单");
  // 0xDC00 is a lone UTF-16 low surrogate, so this text is not well-formed UTF-16 and must still
  // come back unchanged.
  grid.At(0, 2) = Variant(std::u16string{u'x', 0xDC00});
  // An array stored as an element of another array checks nesting, together with a date and a null
  // inside it.
  grid.At(0, 1) = platform::VarArrayOf({Variant(platform::DateTime{45356.5}), Variant::Null()});
  // The last value's upper bound lies below its lower bound, so the array holds no elements and
  // must still keep its bounds.
  const Variant values[] = {
      Variant(),
      Variant::Null(),
      Variant(true),
      Variant(int16_t{-7}),
      Variant(int32_t{123456789}),
      Variant(2.0),
      Variant(platform::Currency{-15000}),
      Variant(platform::DateTime{45356.25}),
      Variant("确定"),
      Variant(u"确定"),
      grid,
      platform::VarArrayCreate({{5, 4}}),
  };
  for (const Variant& value : values) {
    // The kind's name goes into the trace, so a failure tells which value broke.
    SCOPED_TRACE(platform::VarTypeName(value.Type()));
    const Variant back = CallMethod(app, "Echo", {value});
    // The type is checked apart from equality, so a value that came back as another kind with
    // equal content still fails.
    EXPECT_EQ(back.Type(), value.Type());
    EXPECT_TRUE(back == value);
  }

  // Swap takes its arguments by reference: the reply hands both back, and the client writes them
  // into args, so after the call they appear exchanged.
  std::vector<Variant> args{Variant("甲"), Variant(int32_t{2})};
  EXPECT_EQ(CallMethod(app, "Swap", args).AsString(), "swapped");
  EXPECT_TRUE(args[0] == Variant(int32_t{2}));
  EXPECT_TRUE(args[1] == Variant("甲"));

  // A property written and read back through the same object shows that property calls reach it as
  // methods do.
  PutProperty(app, "Value", Variant(u"值"));
  EXPECT_TRUE(GetProperty(app, "Value") == Variant(u"值"));
}

// A RawClient sees the reply's RefArgs directly. Echo takes its argument by value and hands none
// back, while Swap hands back both of its arguments.
TEST_F(SocketServerTest, ArgumentsComeBackOnlyFromMethodsThatTakeThemByReference) {
  Start();
  RawClient client(port_);
  ASSERT_TRUE(client.Connected());
  struct Case {
    const char* operation;
    size_t argumentsBack;
  } cases[] = {{"Echo", 0}, {"Swap", 2}};
  // Call ids rise with each request on the one connection, so every reply can be matched to its
  // request.
  uint64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    platform::remote::Request request;
    request.CallId = ++id;
    request.ServerClass = "RemoteTest.Echo";
    request.Operation = c.operation;
    // Echo gets one argument and Swap two, which is why a case with arguments back gets two.
    request.Args.assign(c.argumentsBack == 0 ? 1 : 2, Variant("收货单"));
    ASSERT_TRUE(client.Send(platform::remote::EncodeRequestFrame(request)));
    const std::optional<Reply> reply = client.ReadReply(5s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->Failed);
    EXPECT_EQ(reply->RefArgs.size(), c.argumentsBack);
  }
  // The caller's own arguments stay as they were.
  auto connection = Connect();
  // Through the platform client, a call that hands nothing back must leave the caller's own vector
  // alone: one element, unchanged.
  std::vector<Variant> args{Variant(u"原样")};
  EXPECT_TRUE(CallMethod(connection->AppServer(), "Echo", args) == Variant(u"原样"));
  ASSERT_EQ(args.size(), 1u);
  EXPECT_TRUE(args[0] == Variant(u"原样"));
}

// Objects belong to a connection and a class: Add keeps a running total per object, and a
// connection's objects go when it closes.
TEST_F(SocketServerTest, EachConnectionHasItsOwnObjectsReleasedWhenItCloses) {
  Start();
  auto first = Connect();
  auto second = Connect();
  const Variant a = first->AppServer();
  const Variant b = second->AppServer();
  // The first connection's object totals 5 and then 10, while the second's starts again at 1, so
  // the two connections do not share an object.
  EXPECT_EQ(CallMethod(a, "Add", {Variant(int32_t{5})}).AsInteger(), 5);
  EXPECT_EQ(CallMethod(a, "Add", {Variant(int32_t{5})}).AsInteger(), 10);
  EXPECT_EQ(CallMethod(b, "Add", {Variant(int32_t{1})}).AsInteger(), 1);

  // Another class on the same connection is another object.
  TSocketConnection other;
  // other is a third connection, with no call timeout set, asking for a second class.
  other.SetAddress("127.0.0.1");
  other.SetPort(port_);
  other.SetServerName("RemoteTest.Echo2");
  EXPECT_EQ(CallMethod(other.AppServer(), "Add", {Variant(int32_t{3})}).AsInteger(), 3);
  // At this point Instances reports three live objects: first's, second's and other's.
  EXPECT_EQ(GetProperty(b, "Instances").AsInteger(), 3);

  // The server releases a closed connection's objects on its own time, so the loop polls for up to
  // 60 s until only b's object is left.
  first->Close();
  other.Close();
  const Clock::time_point deadline = Clock::now() + 60s;
  while (GetProperty(b, "Instances").AsInteger() != 1 && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(GetProperty(b, "Instances").AsInteger(), 1);
  // b's own total goes on from 1 to 2: its object was neither replaced nor reset when the others
  // went.
  EXPECT_EQ(CallMethod(b, "Add", {Variant(int32_t{1})}).AsInteger(), 2);
}

// Each case raises a given error class and message through the client. After each one, Echo on the
// same connection shows that one failed call does not end the connection.
TEST_F(SocketServerTest, FailingRequestsAreAnsweredWithTheirError) {
  Start();
  auto connection = Connect();
  const Variant app = connection->AppServer();
  // An empty message skips the message check. The module-less class's message is checked in
  // AFailedCreationKeepsTheServersPathsFromTheClient.
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* errorClass;
    const char* message;
  } cases[] = {
      {"unknown operation", [&] { CallMethod(app, "NoSuch"); }, "EUnknownName",
       "Method 'NoSuch' not supported by automation object"},
      {"wrong argument count", [&] { CallMethod(app, "Echo"); }, "EBadArgument",
       "Invalid number of parameters"},
      {"wrong argument kind",
       [&] {
         CallMethod(app, "Repeat", {Variant("a"), Variant("b")});
       },
       "EBadArgument", "Repeat count must be a number"},
      {"argument that does not convert", [&] { CallMethod(app, "Twice", {Variant("abc")}); },
       "EOleException", "Could not convert variant of type (String) into type (Integer)"},
      {"member that fails", [&] { CallMethod(app, "Fail", {Variant("单据不存在")}); },
       "EOleException", "单据不存在"},
      {"result that cannot be sent", [&] { CallMethod(app, "Self"); }, "EOleError",
       "An automation object cannot be sent over a socket connection"},
      {"writing a read-only property", [&] { PutProperty(app, "Fixed", Variant(true)); },
       "EBadArgument", "Member 'Fixed' cannot be written"},
      {"unknown class", [&] { Connect("RemoteTest.Unknown"); }, "EOleError",
       "Invalid class string"},
      {"class whose module is missing", [&] { Connect("RemoteTest.NoModule"); }, "EOleError", ""},
  };
  // The call that follows each case reuses app, so any case that dropped the connection would make
  // every later case fail too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const platform::EOleError& e) {
      EXPECT_STREQ(e.ClassName(), c.errorClass);
      // Only the first character is tested, so "" means the class alone is checked.
      if (*c.message) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
    // The connection goes on.
    EXPECT_EQ(CallMethod(app, "Echo", {Variant(int32_t{1})}).AsInteger(), 1);
  }
}

// The registry file lists client classes beside the server's (as an
// installation's does); a client gets objects of the server's classes only.
TEST_F(SocketServerTest, OnlyTheServersClassesAreCreated) {
  // Each case states which class list is in force and either "" (an object is made and echoes) or
  // the reason the log gives for the refusal.
  struct Case {
    const char* className;
    bool defaultList;     // the server's own list, not the test classes
    const char* refused;  // "": an object is made; else the log line's mark
  } cases[] = {
      {"PilgarWorkCenter.Manager", false, "not a class of this server"},
      {"QueueManagerC.Class1", false, "not a class of this server"},
      {"InternetExplorer.Application", false, "not a class of this server"},
      {"internetexplorer.APPLICATION", false, "not a class of this server"},
      {"RemoteTest.Echo", false, ""},
      {"REMOTETEST.ECHO2", false, ""},
      {"PilgarWorkCenter.Manager", true, "not a class of this server"},
      {"RemoteTest.Echo", true, "not a class of this server"},
  };
  // The server starts twice: first with the test classes, then with its own default list, under
  // which even the RemoteTest classes are refused.
  for (const bool defaultList : {false, true}) {
    suiteClasses_ = defaultList;
    Start();
    for (const Case& c : cases) {
      // Cases of the other list are skipped, so each class is asked of the server it belongs to.
      if (c.defaultList != defaultList) continue;
      SCOPED_TRACE(std::string(c.className) + (defaultList ? " (default list)" : ""));
      // Each case uses a fresh connection, so one refused class does not leave another's object
      // behind on the same connection.
      RawClient client(port_);
      ASSERT_TRUE(client.Connected());
      platform::remote::Request request;
      request.CallId = 7;
      request.ServerClass = c.className;
      request.Operation = "Echo";
      request.Args = {Variant("甲")};
      ASSERT_TRUE(client.Send(platform::remote::EncodeRequestFrame(request)));
      const std::optional<Reply> reply = client.ReadReply(60s);
      ASSERT_TRUE(reply.has_value());
      // The mark is empty, so the object was made and Echo hands its argument back; mixed-case
      // names reach the same class.
      if (!*c.refused) {
        EXPECT_FALSE(reply->Failed) << reply->ErrorMessage;
        EXPECT_EQ(reply->Result.AsString(), "甲");
        continue;
      }
      EXPECT_TRUE(reply->Failed);
      EXPECT_EQ(reply->ErrorClass, "EOleError");
      // The reply repeats the class name exactly as the client sent it, case and all.
      EXPECT_EQ(reply->ErrorMessage, "The server does not create objects of class '" +
                                         std::string(c.className) +
                                         "'; it hosts only its own server classes");
      // The log line is found by the quoted class name and must give the refusal's form and
      // reason.
      EXPECT_EQ(LogLine(std::string("'") + c.className + "'"),
                std::string("refused to create '") + c.className + "': " + c.refused);
    }
    // The server's own classes pass the rule (the test registry does not
    // register them).
    if (defaultList) {
      // The default list names these classes, so they pass the class rule. The test registry does
      // not register them, so creation fails with the unknown-class reason, which reaches the
      // client unchanged.
      for (const char* name : {"ReportCounterS.dmReportCounter", "PilgarServerS.dmSystem"}) {
        SCOPED_TRACE(name);
        try {
          Connect(name);
          ADD_FAILURE() << "created";
        } catch (const platform::EOleError& e) {
          EXPECT_EQ(e.Message(), "Invalid class string");
        }
      }
    }
    // The server is stopped by hand between the two lists, so the next Start makes a fresh server
    // on a new port with thread_ free again.
    server_->Stop();
    thread_.join();
    server_.reset();
  }
}

// The loader's reason names the server's files: the client gets none of it,
// the log all of it.
TEST_F(SocketServerTest, AFailedCreationKeepsTheServersPathsFromTheClient) {
  // The registry names a module for RemoteTest.NoModule that cannot be loaded. The loader's reason
  // would reveal the server's files, so the client gets only a general message.
  Start();
  try {
    Connect("RemoteTest.NoModule");
    ADD_FAILURE() << "created";
  } catch (const platform::EOleError& e) {
    EXPECT_EQ(e.Message(),
              "The server could not create an object of class 'RemoteTest.NoModule'; its log "
              "holds the reason");
    // No path separator and no module name may appear in what the client sees.
    EXPECT_EQ(e.Message().find('/'), std::string::npos);
    EXPECT_EQ(e.Message().find("NoSuchModule"), std::string::npos);
  }
  // The log holds the whole reason, including the module's file name, for the operator.
  const std::string line = LogLine("cannot create 'RemoteTest.NoModule'");
  EXPECT_NE(line.find("NoSuchModule.dll"), std::string::npos) << line;
  ExpectServing();
}

// [call id 7, "RemoteTest.Echo", "Echo", 0, args] with the given args bytes.
std::string EchoRequest(const std::string& args) {
  // The args bytes are appended as given, so tests can put malformed argument bytes behind a valid
  // request header.
  return Hex("95 07 af") + "RemoteTest.Echo" + Hex("a4") + "Echo" + Hex("00") + args;
}

// The same group of bytes is repeated depth times between an opening prefix and a closing suffix.
// The case below uses a depth of 100000 to pass the nesting limit the server reports.
std::string NestedArgs(int depth) {
  std::string bytes = Hex("91");
  for (int i = 0; i < depth; ++i) bytes += Hex("93 cd 200c 91 92 00 00 91");
  return bytes + Hex("91 00");
}

// A frame whose bytes get as far as the call id is answered with an error under call id 7. Frames
// cut before the call id, a length prefix beyond the frame limit, bytes that are no MessagePack
// and an empty frame drop the connection instead.
TEST_F(SocketServerTest, BadBytesGetAnErrorOrLoseTheirConnectionOnly) {
  Start();
  auto bystander = Connect();
  // errorClass is nullptr for a dropped connection, and the reply checks then give way to
  // ClosedWithin.
  struct Case {
    const char* name;
    std::string bytes;
    const char* errorClass;  // nullptr: the connection is dropped
    const char* message;
  } cases[] = {
      {"frame cut inside the value", Frame(Hex("95 07 af") + "Remote"), "EBadArgument",
       "Malformed message: truncated bytes"},
      {"frame cut before the call id", Frame(Hex("95")), nullptr, ""},
      {"length prefix of 4 GiB", Hex("ffffffff") + std::string(100, '\0'), nullptr, ""},
      {"args claiming 2^32 elements", Frame(EchoRequest(Hex("dd ffffffff 91 00"))), "EBadArgument",
       "Malformed message: array of 4294967295 elements is truncated"},
      {"message claiming 2^32 elements", Frame(Hex("dd ffffffff 07 07 07")), nullptr, ""},
      {"nesting of 10^5", Frame(EchoRequest(NestedArgs(100000))), "EBadArgument",
       "Malformed message: arrays nested deeper than 64"},
      {"class name that is a number", Frame(Hex("95 07 01 a4") + "Echo" + Hex("00 90")),
       "EBadArgument", "Malformed message: text expected"},
      {"call kind 7",
       Frame(Hex("95 07 af") + "RemoteTest.Echo" + Hex("a4") + "Echo" + Hex("07 90")),
       "EBadArgument", "Malformed message: integer out of range"},
      {"unknown class",
       Frame(Hex("95 07 b2") + "RemoteTest.Unknown" + Hex("a4") + "Echo" + Hex("00 90")),
       "EOleError", "Invalid class string"},
      {"not MessagePack", Frame(Hex("c1")), nullptr, ""},
      {"empty frame", Frame(""), nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    ASSERT_TRUE(client.Connected());
    // The result of Send is not checked, because the server may close the socket before it has
    // taken all the bytes.
    client.Send(c.bytes);
    if (c.errorClass) {
      const std::optional<Reply> reply = client.ReadReply(5s);
      ASSERT_TRUE(reply.has_value());
      EXPECT_EQ(reply->CallId, 7u);
      EXPECT_TRUE(reply->Failed);
      EXPECT_EQ(reply->ErrorClass, c.errorClass);
      EXPECT_EQ(reply->ErrorMessage, c.message);
    } else {
      // A dropped client must see its socket closed within 5 s, not kept open and waiting.
      EXPECT_TRUE(client.ClosedWithin(5s));
    }
    // &c - cases is the case's index, so the bystander's total after the third case is 3: its
    // object survives every bad client.
    EXPECT_EQ(CallMethod(bystander->AppServer(), "Add", {Variant(int32_t{1})}).AsInteger(),
              static_cast<int32_t>(&c - cases) + 1);
  }
  // Every RawClient of the loop has gone, so only the bystander's connection should still be
  // counted.
  EXPECT_TRUE(ConnectionsReach(1));
}

TEST_F(SocketServerTest, TruncatedFrameFromAClientThatLeavesIsDropped) {
  Start();
  {
    RawClient client(port_);
    // The client sends the start of a frame and leaves as its destructor closes the socket. The
    // server must drop the partial frame along with the connection.
    client.Send(Hex("00000010 95 07"));
  }
  EXPECT_TRUE(ConnectionsReach(0));
  ExpectServing();
}

// With four workers, calls could run side by side, so answers in order show that one connection's
// requests run one at a time.
TEST_F(SocketServerTest, RequestsOfOneConnectionAreAnsweredInOrder) {
  ServerOptions options;
  options.Workers = 4;
  Start(options);
  RawClient client(port_);
  // The lambda takes ids as uint8_t; the three ids used here fit.
  auto request = [](uint8_t id, const char* operation, const Variant& arg) {
    platform::remote::Request r;
    r.CallId = id;
    r.ServerClass = "RemoteTest.Echo";
    r.Operation = operation;
    r.Args = {arg};
    return platform::remote::EncodeRequestFrame(r);
  };
  // The slow first call must not be overtaken, whether the next requests
  // arrive with it or while it runs.
  client.Send(request(1, "Sleep", Variant(int32_t{300})) + request(2, "Add", Variant(int32_t{4})));
  // The 50 ms pause makes request 3 arrive while Sleep(300) is still running, while request 2 came
  // in the same send as request 1.
  std::this_thread::sleep_for(50ms);
  client.Send(request(3, "Add", Variant(int32_t{5})));
  for (uint64_t id : {1u, 2u, 3u}) {
    const std::optional<Reply> reply = client.ReadReply(5s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->CallId, id);
    EXPECT_FALSE(reply->Failed);
    // Adding 4 and then 5 on one object gives 9, which needs request 2 to have run before request
    // 3.
    if (id == 3) {
      EXPECT_EQ(reply->Result.AsInteger(), 9);
    }
  }
}

// Builds a whole frame, length prefix included, for one call of the named member of
// RemoteTest.Echo with a single argument.
std::string EchoRequestFrame(uint64_t id, const char* operation, const Variant& arg) {
  platform::remote::Request r;
  r.CallId = id;
  r.ServerClass = "RemoteTest.Echo";
  r.Operation = operation;
  r.Args = {arg};
  return platform::remote::EncodeRequestFrame(r);
}

TEST_F(SocketServerTest, LargeRepliesArriveWholeAndInOrderWhenTheClientReadsLate) {
  Start();
  RawClient client(port_);
  // Each text is 3 MiB, so no reply fits in the socket at once.
  std::string first(3u << 20, 'a'), second(3u << 20, 'b');
  // The last characters differ from the rest, so a reply that was cut short or swapped with the
  // other fails the comparison.
  first.back() = 'A';
  second.back() = 'B';
  // Each reply (the text and the argument handed back) is larger than the
  // socket takes at once: the rest must wait for room, the next reply behind it.
  ASSERT_TRUE(client.Send(EchoRequestFrame(1, "Echo", Variant(first)) +
                          EchoRequestFrame(2, "Echo", Variant(second)) +
                          EchoRequestFrame(3, "Add", Variant(int32_t{4}))));
  // Reading starts late on purpose: meanwhile the socket's buffers fill, and the server must hold
  // the rest of each reply without mixing them.
  std::this_thread::sleep_for(300ms);
  const std::string expected[] = {first, second};
  for (uint64_t id : {1u, 2u, 3u}) {
    const std::optional<Reply> reply = client.ReadReply(10s);
    ASSERT_TRUE(reply.has_value()) << "reply " << id;
    EXPECT_EQ(reply->CallId, id);
    ASSERT_FALSE(reply->Failed) << reply->ErrorMessage;
    if (id < 3) {
      // The whole 3 MiB text is compared, not just its length.
      EXPECT_TRUE(reply->Result.AsString() == expected[id - 1]) << "reply " << id << " differs";
    } else {
      EXPECT_EQ(reply->Result.AsInteger(), 4);
    }
  }
}

// A client that leaves while its call runs must not disturb other connections. Its object is
// released only after the call that uses it has returned.
TEST_F(SocketServerTest, AClientLeavingDuringItsCallLeavesTheOthersServed) {
  Start();
  auto served = Connect();
  const Variant app = served->AppServer();
  // The served object's total starts at 1 and rises to 2 and then 3 below, showing the same object
  // throughout.
  EXPECT_EQ(CallMethod(app, "Add", {Variant(int32_t{1})}).AsInteger(), 1);
  {
    RawClient leaving(port_);
    ASSERT_TRUE(leaving.Send(EchoRequestFrame(1, "Sleep", Variant(int32_t{300}))));
    // The pause lets the Sleep call start before the client's socket closes at the end of this
    // block.
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(CallMethod(app, "Add", {Variant(int32_t{1})}).AsInteger(), 2);
  // The leaving client's object goes once its call has ended, not under it.
  const Clock::time_point deadline = Clock::now() + 60s;
  // Instances falls to 1 only once the leaving client's object is released, which must wait until
  // Sleep returns, so the loop polls.
  while (GetProperty(app, "Instances").AsInteger() != 1 && Clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(GetProperty(app, "Instances").AsInteger(), 1);
  EXPECT_TRUE(ConnectionsReach(1));
  EXPECT_EQ(CallMethod(app, "Add", {Variant(int32_t{1})}).AsInteger(), 3);
}

// The stall timer starts with a frame's first byte: a client that sends nothing is idle and stays,
// while one that dribbles a frame is dropped after StallTimeout.
TEST_F(SocketServerTest, SlowSenderIsDroppedButIdleConnectionsStay) {
  ServerOptions options;
  options.StallTimeout = 1s;
  Start(options);
  // idle and slow connect before the timing starts, so idle outlives the stall time below without
  // ever sending a byte.
  RawClient idle(port_);
  RawClient slow(port_);
  auto served = Connect();

  // One byte every 300 ms: the frame cannot be complete within the second.
  platform::remote::Request r;
  // The frame keeps the request's default call id and asks for a property read.
  r.ServerClass = "RemoteTest.Echo";
  r.Operation = "Fixed";
  r.Kind = platform::remote::CallKind::GetProperty;
  const std::string frame = platform::remote::EncodeRequestFrame(r);
  const Clock::time_point start = Clock::now();
  bool dropped = false;
  // One byte goes out per turn, and each ClosedWithin(300ms) both paces the sending and checks for
  // the drop. The loop ends at the drop or when the whole frame has been sent.
  for (size_t i = 0; i < frame.size() && !dropped; ++i) {
    slow.Send(frame.substr(i, 1));
    dropped = slow.ClosedWithin(300ms);
    // Others are served meanwhile.
    EXPECT_EQ(CallMethod(served->AppServer(), "Echo", {Variant(int32_t{1})}).AsInteger(), 1);
  }
  EXPECT_TRUE(dropped);
  const auto elapsed = Clock::now() - start;
  // At least 900 ms leaves slack for timer granularity around the 1 s StallTimeout, and under 4 s
  // shows that the drop came from the stall check and not from a later cleanup.
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LT(elapsed, 4s);

  // The idle one outlived the stall time and is served as soon as it asks.
  EXPECT_FALSE(idle.ClosedWithin(10ms));
  // The same frame sent whole by the idle client is served at once; the property Fixed reads 1.
  idle.Send(frame);
  const std::optional<Reply> reply = idle.ReadReply(5s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->Result.AsInteger(), 1);
}

// A thousand connections that send nothing must not slow a served client. Twenty source addresses
// with fifty each stay under the default per-address limit of 64.
TEST_F(SocketServerTest, ThousandIdleConnectionsWhileAnotherIsServed) {
  Start();
  // Fifty from each of twenty addresses: within what one address may have.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 1000; ++i) {
    const std::string from = "127.0.1." + std::to_string(1 + i % 20);
    idle.push_back(std::make_unique<RawClient>(port_, from.c_str()));
    ASSERT_TRUE(idle.back()->Connected()) << i;
  }
  // The 1000 idle connections must all be counted before the served client comes in.
  ASSERT_TRUE(ConnectionsReach(1000));
  auto connection = Connect();
  const Variant app = connection->AppServer();
  // Each Add returns the running total 1 through 20, showing all twenty calls ran on the one
  // object while the idle connections stayed open.
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(CallMethod(app, "Add", {Variant(int32_t{1})}).AsInteger(), i);
  }
  // Clearing the vector closes every idle socket, and the count must fall back to the one served
  // connection.
  idle.clear();
  EXPECT_TRUE(ConnectionsReach(1));
}

TEST_F(SocketServerTest, ConnectionsBeyondTheCapAreToldWhyAndClosed) {
  ServerOptions options;
  // With a cap of 3, the fourth and fifth clients are beyond it.
  options.MaxConnections = 3;
  Start(options);
  // The first client is held in a unique_ptr so the test can close it later and make room.
  auto one = std::make_unique<RawClient>(port_);
  RawClient two(port_);
  RawClient three(port_);
  ASSERT_TRUE(ConnectionsReach(3));
  // The fourth client sends nothing, so per the header it is closed after about a second without a
  // request; 2 s leaves slack.
  RawClient fourth(port_);
  EXPECT_TRUE(fourth.ClosedWithin(2s));
  // A client that asks is told why.
  RawClient fifth(port_);
  // The fifth client asks a question, so it gets a refusal under its own call id 9, with the cap
  // in the message, and is then closed.
  ASSERT_TRUE(fifth.Send(EchoRequestFrame(9, "Add", Variant(int32_t{1}))));
  const std::optional<Reply> refusal = fifth.ReadReply(2s);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->CallId, 9u);
  EXPECT_EQ(refusal->ErrorMessage,
            "The server is serving as many connections as it may (3); try again later");
  EXPECT_TRUE(fifth.ClosedWithin(2s));
  // Closing one brings the count to 2, since the refused clients were never counted.
  // ExpectServing's connection then fits under the cap again.
  one.reset();
  ASSERT_TRUE(ConnectionsReach(2));
  ExpectServing();
}

TEST_F(SocketServerTest, ConcurrentClientsRunAtTheSameTime) {
  ServerOptions options;
  // Four workers let all four clients' calls run at once.
  options.Workers = 4;
  Start(options);
  constexpr int kClients = 4;
  std::vector<std::unique_ptr<TSocketConnection>> connections;
  for (int i = 0; i < kClients; ++i) connections.push_back(Connect());
  std::atomic<int> failures{0};
  std::vector<int> met(kClients, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    // i is captured by value, so each thread uses its own connection and its own slot in met.
    // Nothing reads met until every thread has been joined.
    threads.emplace_back([&, i] {
      try {
        const Variant app = connections[static_cast<size_t>(i)]->AppServer();
        // Each call waits (up to 8 s) for the others to be under way too:
        // calls run one after another would each meet only themselves.
        met[static_cast<size_t>(i)] =
            CallMethod(app, "Meet", {Variant(int32_t{kClients}), Variant(int32_t{8000})})
                .AsInteger();
        // Fifty Adds per connection must count 1 to 50 on that connection's own object, so calls
        // running side by side never reach another client's object.
        for (int k = 1; k <= 50; ++k) {
          if (CallMethod(app, "Add", {Variant(int32_t{1})}).AsInteger() != k) ++failures;
        }
      } catch (const platform::Exception&) {
        ++failures;
      }
    });
  }
  // The threads are joined before met and failures are read, so no thread is still writing them.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Every Meet call must have met all four, which is possible only if the four calls were under
  // way together.
  EXPECT_EQ(met, std::vector<int>(kClients, kClients));
}

TEST_F(SocketServerTest, AtMostWorkersCallsRunAndTheSocketsAreServedMeanwhile) {
  ServerOptions options;
  // With two workers, two Sleep calls take both, and the third client's Add has to wait for one of
  // them.
  options.Workers = 2;
  Start(options);
  // Two calls hold both workers; a third waits for one of them.
  RawClient first(port_), second(port_), third(port_);
  // start is taken before the first send, so the lower bound on the Add's answer is measured from
  // the first Sleep's start.
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(first.Send(EchoRequestFrame(1, "Sleep", Variant(int32_t{400}))));
  ASSERT_TRUE(second.Send(EchoRequestFrame(1, "Sleep", Variant(int32_t{400}))));
  // The pause gives both Sleep calls time to take their workers before the third request arrives.
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(third.Send(EchoRequestFrame(1, "Add", Variant(int32_t{7}))));
  // Meanwhile new clients are still taken in, and one whose length prefix
  // passes the limit is dropped.
  RawClient late(port_);
  // The late connection is taken in while both workers sleep, so accepting sockets does not wait
  // for a worker. The count is first, second, third and late.
  EXPECT_TRUE(ConnectionsReach(4));
  ASSERT_TRUE(late.Send(std::string("\xFF\xFF\xFF\xFF", 4)));
  // The drop must come within 300 ms, while both workers are still asleep.
  EXPECT_TRUE(late.ClosedWithin(300ms));
  const std::optional<Reply> added = third.ReadReply(5s);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->Result.AsInteger(), 7);
  // The first Sleep ends around 400 ms. A lower bound of 350 ms leaves slack and still catches an
  // Add that ran beside both Sleep calls.
  EXPECT_GE(Clock::now() - start, 350ms) << "a third call ran beside two running ones";
  for (RawClient* client : {&first, &second}) {
    const std::optional<Reply> slept = client->ReadReply(5s);
    ASSERT_TRUE(slept.has_value());
    EXPECT_FALSE(slept->Failed);
  }
}

// Lookups take at most half the workers: while as many as may run are held,
// a plain call is answered, and a lookup beyond is refused at once instead
// of waiting for a worker.
TEST_F(SocketServerTest, LookupsLeaveWorkersForPlainCalls) {
  // Four workers give LookupWorkers(options) = 4 / 2 = 2 lookups at once.
  ServerOptions options;
  options.Workers = 4;
  // The lookup rule is written in lower case, while the requests say "HOLD", "Hold" and
  // "RemoteTest.Echo", so class and member match without regard to case.
  options.LookupCalls = {{"remotetest.echo", "hold", "Lookup"}};
  Start(options);
  // The same formula as the header's: half of 4 is 2, which is above 1.
  ASSERT_EQ(SocketServer::LookupWorkers(options), 2);
  // The first argument is read as the objects read names: either kind of
  // string, any case, blanks at either end aside.
  const Variant names[] = {Variant(" Lookup "), Variant(u"LOOKUP"), Variant("lookup"),
                           Variant(u" lookup\t")};
  std::vector<std::unique_ptr<RawClient>> lookups;
  // Each lookup gets its own connection, since a connection's requests run one at a time. Two take
  // the two lookup places and hold their workers; the other two are refused at once.
  for (const Variant& name : names) {
    lookups.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(lookups.back()->Send(EchoRequestFrame(1, "HOLD", name)));
  }
  // Answered while two lookups hold their workers (and the others wait for
  // none).
  auto plain = Connect();
  // The plain client's timeout is raised to 60 s because Holding may wait while the lookups get
  // going.
  plain->SetCallTimeout(60s);
  // Holding(2) answers 2 while two lookups hold their workers. This plain call gets a worker of
  // its own even though two lookups are running.
  EXPECT_EQ(CallMethod(plain->AppServer(), "Holding", {Variant(int32_t{2})}).AsInteger(), 2);
  // Release lets the two held calls return and answers how many it released.
  EXPECT_EQ(CallMethod(plain->AppServer(), "Release", {}).AsInteger(), 2);
  int released = 0, refused = 0;
  for (const auto& lookup : lookups) {
    const std::optional<Reply> reply = lookup->ReadReply(60s);
    ASSERT_TRUE(reply.has_value());
    if (reply->Failed) {
      ++refused;
      EXPECT_EQ(reply->ErrorClass, "EOleError");
      EXPECT_EQ(reply->ErrorMessage, "Too many lookups running (2 at once); try again later");
    } else {
      EXPECT_TRUE(reply->Result.AsBoolean());
      ++released;
    }
  }
  // Two held calls returned true and two were refused with the message that names the limit of 2.
  EXPECT_EQ(released, 2);
  EXPECT_EQ(refused, 2);
  // The ended lookups gave their places back; a call with another first
  // argument is no lookup.
  RawClient first(port_), second(port_), other(port_);
  // Places freed by the ended lookups are taken again by two new ones.
  ASSERT_TRUE(first.Send(EchoRequestFrame(1, "Hold", Variant("lookup"))));
  ASSERT_TRUE(second.Send(EchoRequestFrame(1, "Hold", Variant("lookup"))));
  // The first argument "lookup2" is not the rule's text, so this Hold is a plain call and is not
  // refused though two lookups are running.
  ASSERT_TRUE(other.Send(EchoRequestFrame(1, "Hold", Variant("lookup2"))));
  // Three calls hold workers now, and Holding takes the fourth of the four.
  EXPECT_EQ(CallMethod(plain->AppServer(), "Holding", {Variant(int32_t{3})}).AsInteger(), 3);
  EXPECT_EQ(CallMethod(plain->AppServer(), "Release", {}).AsInteger(), 3);
  for (RawClient* client : {&first, &second, &other}) {
    const std::optional<Reply> reply = client->ReadReply(60s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->Failed) << reply->ErrorMessage;
  }
}

// Waits (up to 5 s) until the server's counters satisfy the condition.
template <class Condition>
bool StatsReach(const SocketServer& server, Condition condition) {
  // Stats are published by Run's loop on its next turn, so the helper polls every 10 ms until the
  // condition holds or the deadline passes.
  const Clock::time_point deadline = Clock::now() + 60s;
  while (!condition(server.Stats())) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST_F(SocketServerTest, IdleConnectionsAreClosedAndClientsReconnectForTheirNextCall) {
  ServerOptions options;
  // IdleTimeout is 300 ms. IdleTimeoutWithoutObjects is longer, and the shorter of the two applies
  // to connections without objects as well.
  options.IdleTimeout = 300ms;
  options.IdleTimeoutWithoutObjects = 5min;  // the shorter time holds
  Start(options);
  // idle never sends, working keeps a long call running, and the platform connection holds an
  // object; only working's connection is busy.
  RawClient idle(port_);
  RawClient working(port_);
  auto connection = Connect();
  const Variant app = connection->AppServer();
  PutProperty(app, "Value", Variant("kept"));
  EXPECT_EQ(CallMethod(app, "Add", {Variant(int32_t{5})}).AsInteger(), 5);

  // A long call is not idleness; the raw idle client and the connection are.
  ASSERT_TRUE(working.Send(EchoRequestFrame(1, "Sleep", Variant(int32_t{900}))));
  // The raw idle client is closed after about 300 ms of idleness, while working's Sleep(900) is
  // still running.
  EXPECT_TRUE(idle.ClosedWithin(5s));
  const std::optional<Reply> slept = working.ReadReply(5s);
  ASSERT_TRUE(slept.has_value());
  EXPECT_FALSE(slept->Failed);
  // At least two idle closures are expected, idle's and the platform connection's; working's may
  // count too once its reply has been read.
  ASSERT_TRUE(StatsReach(*server_, [](const ServerStats& s) { return s.IdleClosed >= 2; }));

  // The next call opens the connection again and finds the properties it
  // wrote; what the object counted by its methods starts afresh.
  EXPECT_EQ(GetProperty(app, "Value").AsString(), "kept");
  // The client opened the connection again and got a new object, so the running total starts again
  // at 1, while the property it wrote reads "kept" again.
  EXPECT_EQ(CallMethod(app, "Add", {Variant(int32_t{1})}).AsInteger(), 1);
  // After reopening, the client reports itself connected.
  EXPECT_TRUE(connection->Connected());

  // A stopped server is a lost connection, not one opened again.
  server_->Stop();
  // The server is stopped for good here, not idle-closed.
  thread_.join();
  server_.reset();
  // After a real stop, the call raises EOleError instead of opening a new connection.
  EXPECT_THROW(CallMethod(app, "Add", {Variant(int32_t{1})}), platform::EOleError);
}

TEST_F(SocketServerTest, ConnectionsWithoutObjectsAreClosedSooner) {
  ServerOptions options;
  // Only the object-less limit is short; IdleTimeout keeps its default, far above the test's time.
  options.IdleTimeoutWithoutObjects = 300ms;
  Start(options);
  RawClient bare(port_);
  auto connection = Connect();  // holds its object from the start
  const Variant app = connection->AppServer();
  // bare never asks for an object, so it is closed after about 300 ms.
  EXPECT_TRUE(bare.ClosedWithin(5s));
  // Exactly one idle closure: bare's. The connection that holds its object stays open.
  ASSERT_TRUE(StatsReach(*server_, [](const ServerStats& s) { return s.IdleClosed == 1; }));
  // Add answers 2, the first Add on the object made when the connection opened.
  EXPECT_EQ(CallMethod(app, "Add", {Variant(int32_t{2})}).AsInteger(), 2);
  // Still one idle closure, so the Add above did not need the connection to be opened again.
  EXPECT_EQ(server_->Stats().IdleClosed, 1u);
}

// A client that shuts its sending side still gets the replies to the frames it sent whole, and
// then the server closes the connection.
TEST_F(SocketServerTest, AClientThatShutsItsSendingSideGetsItsAnswers) {
  Start();
  RawClient client(port_);
  // Three whole frames and a cut-off fourth go out in one send. Per the header, only the whole
  // ones are answered.
  ASSERT_TRUE(client.Send(EchoRequestFrame(1, "Sleep", Variant(int32_t{200})) +
                          EchoRequestFrame(2, "Add", Variant(int32_t{3})) +
                          EchoRequestFrame(3, "Add", Variant(int32_t{4})) +
                          // A frame cut short by the end of the stream is not run.
                          EchoRequestFrame(4, "Add", Variant(int32_t{100})).substr(0, 12)));
  // Shutting the sending side makes the server see the end of the stream while Sleep(200) is still
  // running.
  client.ShutdownSending();
  // The replies come in order, and request 3 answers 3 + 4 = 7 on the same object. The cut-off
  // frame's Add of 100 never ran.
  for (uint64_t id : {1u, 2u, 3u}) {
    const std::optional<Reply> reply = client.ReadReply(5s);
    ASSERT_TRUE(reply.has_value()) << "reply " << id;
    EXPECT_EQ(reply->CallId, id);
    EXPECT_FALSE(reply->Failed);
    if (id == 3) {
      EXPECT_EQ(reply->Result.AsInteger(), 7);
    }
  }
  // After its last reply, the connection is closed and leaves the count.
  EXPECT_TRUE(client.ClosedWithin(5s));
  EXPECT_TRUE(ConnectionsReach(0));
}

TEST_F(SocketServerTest, RepliesNobodyReadsAreHeldOnlyUpToTheByteLimits) {
  ServerOptions options;
  // Limits of 6 MiB per connection and 10 MiB for all clients sit well below what the clients
  // below ask for.
  options.MaxConnectionBytes = 6u << 20;
  options.MaxBufferedBytes = 10u << 20;
  Start(options);
  // Each asks for answers of 4 MiB and never reads them: the socket takes
  // some, the server holds the rest until the limits say no.
  std::vector<std::unique_ptr<RawClient>> sleepers;
  // Repeat of a 1 KiB piece 4096 times asks for a 4 MiB answer.
  const std::string piece(1024, 'x');
  // Eight clients send three requests each, so 8 × 3 × 4 MiB = 96 MiB of replies are asked for,
  // and none are read.
  for (int i = 0; i < 8; ++i) {
    sleepers.push_back(std::make_unique<RawClient>(port_));
    platform::remote::Request r;
    r.ServerClass = "RemoteTest.Echo";
    r.Operation = "Repeat";
    r.Args = {Variant(piece), Variant(int32_t{4096})};
    std::string frames;
    // The three frames share one Request, with only the call id changed between them.
    for (uint64_t id = 1; id <= 3; ++id) {
      r.CallId = id;
      frames += platform::remote::EncodeRequestFrame(r);
    }
    ASSERT_TRUE(sleepers.back()->Send(frames));
  }
  // At least one reply is refused for the limits, and ExpectServing then shows the server still
  // serves a client that reads.
  ASSERT_TRUE(StatsReach(*server_, [](const ServerStats& s) { return s.RefusedReplies > 0; }));
  ExpectServing();
  const ServerStats stats = server_->Stats();
  // The peak of bytes held must never pass the total limit, and it is above zero because some
  // replies were held.
  EXPECT_LE(stats.PeakBufferedBytes, options.MaxBufferedBytes);
  EXPECT_GT(stats.PeakBufferedBytes, 0u);
}

TEST_F(SocketServerTest, AConnectionHoldsObjectsOfAFewClassesOnly) {
  ServerOptions options;
  // With one object per connection allowed, asking for a second class is refused.
  options.MaxObjectsPerConnection = 1;
  Start(options);
  RawClient client(port_);
  platform::remote::Request r;
  r.CallId = 1;
  r.ServerClass = "RemoteTest.Echo";
  r.Operation = "Fixed";
  r.Kind = platform::remote::CallKind::GetProperty;
  // The first request creates the RemoteTest.Echo object and reads its Fixed property.
  ASSERT_TRUE(client.Send(platform::remote::EncodeRequestFrame(r)));
  r.CallId = 2;
  // The second request, on the same connection, needs a RemoteTest.Echo2 object, which would be a
  // second object.
  r.ServerClass = "RemoteTest.Echo2";
  ASSERT_TRUE(client.Send(platform::remote::EncodeRequestFrame(r)));
  const std::optional<Reply> first = client.ReadReply(5s), second = client.ReadReply(5s);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_FALSE(first->Failed);
  // Only the second is refused, with the per-connection limit of 1 in the message; the first was
  // served.
  EXPECT_TRUE(second->Failed);
  EXPECT_EQ(second->ErrorMessage,
            "This connection already holds as many server objects as it may (1)");
}

// A property read of a class on the raw client's connection.
std::optional<Reply> AskFor(RawClient& client, uint64_t id, const char* serverClass) {
  // Reading Fixed makes the server create an object of the class on this connection if it has none
  // yet, so each call here may add an object.
  platform::remote::Request r;
  r.CallId = id;
  r.ServerClass = serverClass;
  r.Operation = "Fixed";
  r.Kind = platform::remote::CallKind::GetProperty;
  // A failed send yields nullopt, so callers see "no reply" rather than waiting.
  if (!client.Send(platform::remote::EncodeRequestFrame(r))) return std::nullopt;
  // The reply is read for up to 60 s.
  return client.ReadReply(60s);
}

TEST_F(SocketServerTest, OneAddressHoldsOnlyItsShareOfConnectionsAndObjects) {
  ServerOptions options;
  options.MaxConnectionsPerAddress = 3;
  options.MaxObjectsPerAddress = 4;
  Start(options);
  // Three connections from 127.0.0.1 with an object each.
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawClient>(port_));
    const std::optional<Reply> reply = AskFor(*held.back(), 1, "RemoteTest.Echo");
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->Failed) << reply->ErrorMessage;
  }
  struct Case {
    const char* name;
    int client;        // the held client asking, or -1 for a new connection
    const char* from;  // where a new connection comes from
    const char* serverClass;
    const char* error;  // "": served
  } cases[] = {
      {"a fourth connection from the address", -1, "127.0.0.1", "RemoteTest.Echo",
       "The server is serving as many connections from this address as it may (3); try again "
       "later"},
      {"a connection from another address", -1, "127.0.0.2", "RemoteTest.Echo", ""},
      {"a fourth object of the address", 0, nullptr, "RemoteTest.Echo2", ""},
      {"a fifth object of the address", 1, nullptr, "RemoteTest.Echo2",
       "The connections from this address already hold as many server objects as they may (4)"},
      {"a second object of the other address", 3, nullptr, "RemoteTest.Echo2", ""},
  };
  // ids rise per case, so each reply's call id shows that it answers this case's request.
  uint64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RawClient> fresh;
    // A new connection is opened from the case's address; otherwise an existing connection asks.
    if (c.client < 0) fresh = std::make_unique<RawClient>(port_, c.from);
    RawClient& client = fresh ? *fresh : *held[static_cast<size_t>(c.client)];
    ASSERT_TRUE(client.Connected());
    const std::optional<Reply> reply = AskFor(client, ++id, c.serverClass);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->CallId, id);
    EXPECT_EQ(reply->Failed, *c.error != '\0');
    EXPECT_EQ(reply->ErrorMessage, c.error);
    // A refused new connection is closed after its error reply. A served one is kept in held,
    // which is how index 3 comes to exist for the last case.
    if (fresh && *c.error) {
      EXPECT_TRUE(fresh->ClosedWithin(60s));
    } else if (fresh) {
      held.push_back(std::move(fresh));
    }
  }
  // Exactly one refusal is counted here, though two of the cases above were refused for their
  // address.
  EXPECT_TRUE(StatsReach(*server_, [](const ServerStats& s) { return s.RefusedForAddress == 1; }));
  // A connection that leaves makes room for another with its object.
  held[1].reset();
  ASSERT_TRUE(ConnectionsReach(3));
  // The new connection is the address's third, and its object the fourth, so both are within the
  // limits and it is served.
  RawClient next(port_);
  const std::optional<Reply> reply = AskFor(next, 1, "RemoteTest.Echo");
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->Failed) << reply->ErrorMessage;
}

// [call id, "RemoteTest.Echo", "Echo", 0, [count one-item arrays]]: each
// array takes 11 bytes of the frame and more than 200 bytes decoded.
std::string OneItemArraysFrame(uint64_t id, int32_t count) {
  // The outer array runs from 0 to count - 1, with one element for each one-item array.
  platform::VarArray arrays({{0, count - 1}});
  // Each element is a one-item array holding an empty Variant: few bytes in the frame, but far
  // more once decoded.
  for (Variant& item : arrays.Items()) item = platform::VarArrayOf({Variant()});
  return EchoRequestFrame(id, "Echo", Variant(std::move(arrays)));
}

TEST_F(SocketServerTest, RequestsWhoseValuesWouldPassTheByteLimitsAreNotDecoded) {
  ServerOptions options;
  // A per-connection limit of 8 MiB lies below the roughly 26 MiB the big request would decode to,
  // and above the two requests that pass.
  options.MaxConnectionBytes = 8u << 20;
  options.MaxBufferedBytes = 32u << 20;
  Start(options);
  // 1.4 MB of frame, 26 MiB of values.
  const std::string bomb = OneItemArraysFrame(7, 1 << 17);
  // 131072 one-item arrays pass the limit. A thousand of them take only hundreds of kilobytes
  // decoded, and a 3 MiB text stays within 8 MiB, so both run.
  struct Case {
    const char* name;
    std::string frame;
    bool refused;
  } cases[] = {
      {"131,072 one-item arrays", bomb, true},
      {"a thousand one-item arrays", OneItemArraysFrame(7, 1000), false},
      {"a text of 3 MiB", EchoRequestFrame(7, "Echo", Variant(std::string(3u << 20, 'x'))), false},
  };
  // Each case has a fresh connection, and every reply keeps call id 7, even the refusal, since it
  // is answered without decoding the values.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    ASSERT_TRUE(client.Send(c.frame));
    const std::optional<Reply> reply = client.ReadReply(60s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->CallId, 7u);
    EXPECT_EQ(reply->Failed, c.refused);
    // The refusal's message tells the client only that the memory limits were passed.
    if (c.refused) {
      EXPECT_EQ(reply->ErrorMessage,
                "The request was not run: its values would pass the server's memory limits");
    }
  }
  // The log gets its own line for the refusal.
  EXPECT_NE(LogLine("not run: its values would pass the byte limits"), "");

  // Eight at once, as many as there are workers to decode them.
  std::vector<std::unique_ptr<RawClient>> attackers;
  // Eight copies of the big request arrive together; each must be measured and refused before
  // decoding.
  for (int i = 0; i < 8; ++i) {
    attackers.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(attackers.back()->Send(bomb));
  }
  for (auto& attacker : attackers) {
    const std::optional<Reply> reply = attacker->ReadReply(60s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->Failed);
  }
  // The counters are published by the loop's next turn.
  ASSERT_TRUE(StatsReach(*server_, [](const ServerStats& s) { return s.RefusedRequests == 9; }));
  // Nine refusals in all, one from the case table and eight from the burst. The peak stays within
  // the total limit, so none of them was decoded.
  EXPECT_LE(server_->Stats().PeakBufferedBytes, options.MaxBufferedBytes);
  ExpectServing();
}

TEST_F(SocketServerTest, MemoryGoesBackToTheSystemAfterABurst) {
  ServerOptions options;
  // A 10-minute stall time keeps the two begun frames from being dropped while the test measures
  // what is held.
  options.StallTimeout = std::chrono::minutes(10);  // the frames stay begun
  Start(options);
  {
    // Two frames of 16 MiB begun: 20 MiB held.
    RawClient first(port_), second(port_);
    // Each client sends a length prefix followed by part of its frame: 12 MiB from the first
    // client and 8 MiB from the second.
    ASSERT_TRUE(first.Send(Hex("01000000") + std::string(12u << 20, 'x')));
    ASSERT_TRUE(second.Send(Hex("01000000") + std::string(8u << 20, 'x')));
    // 20 MiB of frame bytes plus the two 4-byte prefixes, 8 bytes in all, must be held before the
    // clients leave.
    ASSERT_TRUE(StatsReach(
        *server_, [](const ServerStats& s) { return s.BufferedBytes >= (20u << 20) + 8; }));
    // While the bytes are still held, nothing has gone back to the system yet.
    EXPECT_EQ(server_->Stats().MemoryReturned, 0u);
  }
  // Both leave: what they held is freed, and given back.
  ASSERT_TRUE(StatsReach(*server_, [](const ServerStats& s) { return s.MemoryReturned == 1; }));
  // After both clients leave, the freed memory is given back once, and nothing is held.
  EXPECT_EQ(server_->Stats().BufferedBytes, 0u);
}

TEST_F(SocketServerTest, StopEndsRunWithClientsConnected) {
  Start();
  auto connection = Connect();
  const Variant app = connection->AppServer();
  // Stop comes while a client is connected and holds an object. Run must still return, closing the
  // connection and releasing the object.
  server_->Stop();
  thread_.join();
  server_.reset();
  // After the stop, the client's next call raises EOleError, and the client counts itself
  // disconnected.
  EXPECT_THROW(CallMethod(app, "Echo", {Variant(int32_t{1})}), platform::EOleError);
  EXPECT_FALSE(connection->Connected());
}

}  // namespace
}  // namespace socketserver

namespace socketserver {
namespace {

// A server whose clients sign in against a database of their own.
class SignedInServerTest : public SocketServerTest {
 protected:
  // Each test gets a new database file in a temporary folder, with the schema and two users whose
  // password is "right". kCheap keeps password hashing fast.
  SignedInServerTest() {
    suitedb::Database db = suitedb::Database::Open(path_, true);
    suitedb::CreateSchema(db);
    identity::Users users(db, kCheap);
    users.SetPassword("U001", "right", "test", 1);
    users.SetPassword("U002", "right", "test", 1);
  }
  // The process-wide sign-in is cleared, so tests that run later in the same process do not attach
  // to it.
  ~SignedInServerTest() override { platform::remote::SetProcessSession(""); }

  // With idleSeconds 0, a sign-in ends at once, as ASessionIdleForItsWholeTimeHasEnded uses.
  void StartSigning(int64_t idleSeconds = identity::SessionTable::kDefaultIdleSeconds) {
    sessions_ = std::make_unique<identity::SessionTable>(idleSeconds);
    ServerOptions options;
    options.SignIns = sessions_.get();
    // The lambda copies the path, so each sign-in opens its own database connection to the same
    // file.
    options.OpenDatabase = [path = path_] { return suitedb::Database::Open(path); };
    // The server must check passwords at the same cost the constructor stored them with.
    options.HashCost = kCheap;
    Start(options);
  }
  // Sign-in goes over a connection of its own to the test server, with the default company and
  // database unless a test names another company.
  platform::remote::SessionInfo SignIn(const std::string& user, const std::string& password,
                                       const std::string& company = "VRK") {
    return platform::remote::SignIn("127.0.0.1", port_, user, password, company, "VRKDEMO", 10s);
  }
  // Reads up to 1000 audit entries and keeps those whose action is "refused".
  std::vector<suitedb::AuditEntry> Refusals() {
    suitedb::Database db = suitedb::Database::Open(path_);
    std::vector<suitedb::AuditEntry> refused;
    // The "" passed to AuditTrail asks for entries of no single user here.
    for (const suitedb::AuditEntry& entry : suitedb::AuditTrail(db, "", 1000))
      if (entry.Action == "refused") refused.push_back(entry);
    return refused;
  }

  static constexpr identity::HashCost kCheap{1, 8192};
  const platform::test::TTempFolder temp_{"vk-signed-in"};
  // The database lies in the temporary folder, which goes away with the fixture.
  const std::string path_ = temp_.Path() + "suite.db";
  std::unique_ptr<identity::SessionTable> sessions_;
  identity::test::RefusalLines refusalLog_;
};

// Calls run only for a live sign-in and as its user. Forged or missing sign-ins are refused before
// any object is made, and a sign-out ends the sign-in for every connection attached to it.
TEST_F(SignedInServerTest, CallsRunOnlyForALiveSessionAndAsItsUser) {
  StartSigning();
  // A default SignInResult's message is what every failed sign-in says, so a wrong password, an
  // unknown user and another company all look alike to the client.
  const std::string refusedText = identity::SignInResult{}.Message();
  // Forged or missing sign-ins: each refused before any object is made.
  struct Case {
    const char* What;
    std::function<void()> Call;
    const char* Says;  // part of the error's message
  } cases[] = {
      {"a call before any sign-in", [&] { Connect(); }, "Sign in first"},
      {"wrong password", [&] { SignIn("U001", "wrong"); }, refusedText.c_str()},
      {"unknown user", [&] { SignIn("NOBODY", "right"); }, refusedText.c_str()},
      {"another company", [&] { SignIn("U001", "right", "XYZ"); }, refusedText.c_str()},
      {"a password with GB bytes", [&] { SignIn("U001", "\xC3\xDC\xC2\xEB"); },
       refusedText.c_str()},
      {"a megabyte of password", [&] { SignIn("U001", std::string(1 << 20, 'p')); },
       refusedText.c_str()},
      {"an invented signIn",
       [&] {
         // A made-up session id of 64 characters attaches to no sign-in, so the server answers
         // that the sign-in has ended.
         platform::remote::SetProcessSession(std::string(64, 'a'));
         Connect();
       },
       "The sign-in has ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The process session is cleared before each case, so the invented id of one case cannot leak
    // into the next.
    platform::remote::SetProcessSession("");
    try {
      c.Call();
      ADD_FAILURE() << "not refused";
    } catch (const platform::Exception& e) {
      // Only part of the message is matched, since the server may add to it.
      EXPECT_NE(e.Message().find(c.Says), std::string::npos) << e.Message();
    }
  }
  EXPECT_EQ(Refusals().size(), 2u) << "the two calls before any sign-in";
  EXPECT_EQ(Refusals().at(0).Address, "127.0.0.1");
  // The refusal log holds two lines, and the first gives the class, the client's address and the
  // reason.
  ASSERT_EQ(refusalLog_.Lines().size(), 2u);
  EXPECT_EQ(refusalLog_.Lines()[0],
            "refused RemoteTest.Echo. for a caller who has not signed in from 127.0.0.1: Sign in "
            "first: this connection is not signed in");

  // The right password: every connection of the process attaches to the
  // sign-in and its calls run as its user.
  const platform::remote::SessionInfo u1 = SignIn("u001", "right");
  // The user id was typed as "u001". The log keeps it as typed, while the returned UserId below is
  // "U001", so the lookup ignores case.
  EXPECT_EQ(LogLine("sign-in of u001"), "sign-in of u001 from 127.0.0.1: success");
  EXPECT_EQ(LogLine("sign-in of NOBODY"), "sign-in of NOBODY from 127.0.0.1: refused");
  EXPECT_EQ(LogLine("sign-in of U001 from"), "sign-in of U001 from 127.0.0.1: refused");
  // The sign-in's info reports the stored user, the company and that user's roles.
  EXPECT_EQ(u1.UserId, "U001");
  EXPECT_EQ(u1.CompanyId, "VRK");
  EXPECT_EQ(u1.Roles, std::vector<std::string>{"design"});
  // Every connection this process opens from now on attaches to u1's sign-in.
  platform::remote::SetProcessSession(u1.Id);
  auto first = Connect();
  auto second = Connect("RemoteTest.Echo2");
  // Both connections, to different classes, run their calls with U001 as the caller.
  EXPECT_EQ(CallMethod(first->AppServer(), "Caller").AsString(), "U001");
  EXPECT_EQ(CallMethod(second->AppServer(), "Caller").AsString(), "U001");

  // Another user's sign-in on another connection stays apart.
  const platform::remote::SessionInfo u2 = SignIn("U002", "right");
  // A second sign-in on new connections runs as U002, while the first connection stays with U001.
  platform::remote::SetProcessSession(u2.Id);
  auto other = Connect();
  EXPECT_EQ(CallMethod(other->AppServer(), "Caller").AsString(), "U002");
  EXPECT_EQ(CallMethod(first->AppServer(), "Caller").AsString(), "U001");

  // Signed out: the sign-in is gone for every connection attached to it.
  platform::remote::SignOut("127.0.0.1", port_, u1.Id, 10s);
  // After sign-out, connections already attached to u1 are refused.
  EXPECT_THROW(CallMethod(first->AppServer(), "Caller"), platform::EOleException);
  EXPECT_THROW(CallMethod(second->AppServer(), "Caller"), platform::EOleException);
  platform::remote::SetProcessSession(u1.Id);
  // A new connection with the ended id is refused as well.
  EXPECT_THROW(Connect(), platform::EOleException) << "a signIn reused after its sign-out";
  // U002's sign-in is untouched by u1's sign-out.
  EXPECT_EQ(CallMethod(other->AppServer(), "Caller").AsString(), "U002");
}

TEST_F(SignedInServerTest, ASessionIdleForItsWholeTimeHasEnded) {
  // With 0 idle seconds, the sign-in has ended by the time the next call arrives.
  StartSigning(0);  // ends at once: no call comes soon enough
  platform::remote::SetProcessSession(SignIn("U001", "right").Id);
  // The refusal must say that the sign-in ended, not that the client never signed in.
  try {
    Connect();
    ADD_FAILURE() << "an expired signIn was served";
  } catch (const platform::EOleException& e) {
    EXPECT_NE(e.Message().find("The sign-in has ended; sign in again"), std::string::npos)
        << e.Message();
  }
}

TEST_F(SocketServerTest, AServerOfTheTestsOwnClassesNeedsNoSignInAndSignsNobodyIn) {
  Start();
  auto connection = Connect();
  // Without SignIns, calls run with no caller, so Caller answers "".
  EXPECT_EQ(CallMethod(connection->AppServer(), "Caller").AsString(), "");
  // Without a session table, SignIn is refused with EOleError.
  EXPECT_THROW(platform::remote::SignIn("127.0.0.1", port_, "U001", "right", "VRK", "VRKDEMO", 10s),
               platform::EOleError);
}

// TLS: the test certificates (testdata/README in the server's README): a
// CA, a server certificate it signed for 127.0.0.1 and localhost, and one
// for another host.
std::string TestData(const char* name) { return std::string(VK_TEST_DATA_DIR "/") + name; }

// The name selects the <name>-cert.pem and <name>-key.pem pair from the test data. onLoopback set
// to true makes loopback clients speak TLS too.
ServerOptions WithTls(const char* certificate = "server", bool onLoopback = true) {
  ServerOptions options;
  options.TlsCertificateFile = TestData((std::string(certificate) + "-cert.pem").c_str());
  options.TlsKeyFile = TestData((std::string(certificate) + "-key.pem").c_str());
  options.TlsOnLoopback = onLoopback;
  return options;
}

// TLS settings for the test client that trust the test CA's certificate file.
const platform::remote::TlsSettings kTrusting{true, TestData("ca-cert.pem")};

TEST_F(SocketServerTest, OverTlsClientsAreServedOnlyWhenTheServerProvesWhoItIs) {
  // plain is the default settings; untrusting has the same first member as kTrusting but an empty
  // trust file.
  const platform::remote::TlsSettings plain, untrusting{true, ""};
  const struct {
    const char* What;
    ServerOptions Server;
    platform::remote::TlsSettings Client;
    const char* Says;                    // "" when served
    platform::remote::TlsSettings Good;  // a client the server serves
  } cases[] = {
      {"a client that trusts the certificate", WithTls(), kTrusting, "", kTrusting},
      {"a plain client on this machine where it may stay plain", WithTls("server", false), plain,
       "", plain},
      {"a TLS client on this machine where it may stay plain", WithTls("server", false), kTrusting,
       "", kTrusting},
      {"a client that does not trust the certificate", WithTls(), untrusting,
       "The server 127.0.0.1 did not prove who it is: the certificate is not trusted", kTrusting},
      {"a certificate for another host", WithTls("other", false), kTrusting,
       "The server 127.0.0.1 did not prove who it is: the certificate is for another host", plain},
      {"a plain client against a TLS server", WithTls(), plain, "Socket connection lost",
       kTrusting},
      {"a TLS client against a plain server", ServerOptions(), kTrusting,
       "The server 127.0.0.1 did not prove who it is: the TLS handshake failed", plain},
      {"a trusted-certificates file that is not there",
       WithTls(),
       {true, TestData("no-such-ca.pem")},
       "Cannot read the trusted certificates",
       kTrusting},
  };
  // Each case starts its own server, tries one call with the case's client settings, and then
  // checks with Good settings that the server still serves.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Start reuses thread_ and server_, which StopServer at the end of the previous case has
    // freed.
    Start(c.Server);
    // tls_ is set after Start but before Connect, which reads it when it opens the connection.
    tls_ = c.Client;
    try {
      auto connection = Connect();
      EXPECT_EQ(CallMethod(connection->AppServer(), "Echo", {Variant("收货单")}).AsString(),
                "收货单");
      // A call that got through is right only when the case expected no error.
      EXPECT_EQ(*c.Says, 0) << "served";
    } catch (const platform::EOleError& e) {
      // A failure is right only when the case expected one, and its message must hold the expected
      // text.
      EXPECT_NE(*c.Says, 0) << e.Message();
      EXPECT_NE(e.Message().find(c.Says), std::string::npos) << e.Message();
    }
    // The server is up and serves the next client that can speak with it.
    tls_ = c.Good;
    // Good is chosen per case. For the certificate made for another host, a plain client still
    // gets through, because that server leaves loopback clients plain.
    ExpectServing();
    // The server is stopped so the next case can start one with other options.
    StopServer();
  }
}

TEST_F(SocketServerTest, TlsHandshakesThatFailOrStallAreDroppedAndLogged) {
  ServerOptions options = WithTls();
  // A cap of one connection shows that a half-done handshake takes up a place under the cap.
  options.MaxConnections = 1;
  Start(options);
  tls_ = kTrusting;
  // Half a handshake holds its connection, counted against the cap.
  {
    RawClient half(port_);
    ASSERT_TRUE(half.Connected());
    // The client starts a handshake and stops partway.
    ASSERT_TRUE(half.Send(Hex("16 03 01 00")));
    ASSERT_TRUE(ConnectionsReach(1));
    try {
      // The platform client is turned away with the cap message, because the half handshake holds
      // the only place.
      Connect();
      ADD_FAILURE() << "served beyond the cap";
    } catch (const platform::EOleError& e) {
      EXPECT_EQ(e.Message(),
                "The server is serving as many connections as it may (1); try again later");
    }
  }
  // When the half-done client leaves at the end of its block, the place becomes free again.
  ASSERT_TRUE(ConnectionsReach(0));
  ExpectServing();

  // Bytes that are no TLS handshake are dropped with a line naming the client.
  const struct {
    const char* What;
    std::string Bytes;
  } garbage[] = {
      {"an HTTP request", "GET / HTTP/1.0\r\n\r\n"},
      {"a plain frame", Frame(Hex("95 01 a0 a0 00 90"))},
      {"an alert in place of the ClientHello", Hex("15 03 01 00 02 02 28")},
  };
  // HTTP text, a plain frame and an alert where the handshake's first message belongs are each
  // dropped, with a log line naming the client.
  for (const auto& g : garbage) {
    SCOPED_TRACE(g.What);
    ASSERT_TRUE(ConnectionsReach(0));
    {
      // The log is cleared under its lock, so LogLine finds this case's line and not an earlier
      // one.
      std::lock_guard lock(logLock_);
      log_.clear();
    }
    RawClient client(port_);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(g.Bytes));
    EXPECT_TRUE(client.ClosedWithin(60s));
    const std::string line = LogLine("TLS handshake with");
    // rfind at position 0 checks that the line begins with the handshake failure and the client's
    // address.
    EXPECT_EQ(line.rfind("TLS handshake with 127.0.0.1 failed: ", 0), 0u) << line;
    ExpectServing();
  }
  // The server is restarted with other timeouts for the last check.
  StopServer();

  // One that stops half-way is dropped after the stall timeout, not kept
  // as an idle connection would be.
  options.StallTimeout = 1s;
  // IdleTimeout 0 keeps idle connections open, so the drop of the half-done handshake below can
  // come only from StallTimeout.
  options.IdleTimeout = 0s;
  Start(options);
  RawClient half(port_);
  ASSERT_TRUE(half.Connected());
  ASSERT_TRUE(half.Send(Hex("16 03 01 00")));
  // The half handshake is dropped after about a second, not kept as an idle connection would be.
  EXPECT_TRUE(half.ClosedWithin(60s));
  ASSERT_TRUE(ConnectionsReach(0));
  ExpectServing();
}

// An IPv4 address of this machine beyond loopback; "" when it has none.
std::string AddressBeyondLoopback() {
  // getifaddrs allocates a list that freeifaddrs releases below, and "" is returned when the list
  // cannot be read.
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return "";
  std::string found;
  // The loop stops at the first address found.
  for (ifaddrs* a = all; a && found.empty(); a = a->ifa_next) {
    // Entries without an address, entries not IPv4, loopback interfaces and interfaces that are
    // down are skipped.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
        !(a->ifa_flags & IFF_UP))
      continue;
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    found = text;
  }
  ::freeifaddrs(all);
  // Returns the first up, non-loopback IPv4 address in text form, or "".
  return found;
}

// A connection to an address beyond this machine speaks TLS unasked and
// checks the certificate's names against that address.
TEST_F(SocketServerTest, AClientSpeaksTlsBeyondLoopbackUnasked) {
  // Without such an address, the test is skipped rather than failed.
  const std::string address = AddressBeyondLoopback();
  if (address.empty()) GTEST_SKIP() << "this machine has no address beyond loopback";
  ServerOptions options = WithTls("server", false);
  options.ListenAddress = "0.0.0.0";
  Start(options);
  TSocketConnection connection;
  connection.SetAddress(address);
  connection.SetPort(port_);
  connection.SetServerName("RemoteTest.Echo");
  connection.SetCallTimeout(60s);
  // The client's first TLS setting is false, yet it must speak TLS because the address is not
  // loopback. The test certificate names only loopback, so the host check fails.
  connection.SetTls({false, kTrusting.TrustFile});
  try {
    connection.Open();
    ADD_FAILURE() << "served";
  } catch (const platform::EOleError& e) {
    // The test certificate names 127.0.0.1 and localhost only.
    EXPECT_EQ(e.Message(), "The server " + address +
                               " did not prove who it is: the certificate is for another host");
  }
  // The server logs the failed handshake with the client's address, which here is the machine's
  // own non-loopback address.
  EXPECT_EQ(LogLine("TLS handshake with").rfind("TLS handshake with " + address + " failed: ", 0),
            0u);
  ExpectServing();
}

// The server ends an idle TLS connection with TLS's closing record before
// the end of the stream: the client still sees a server that left, and opens
// the connection again for its next call.
TEST_F(SocketServerTest, OverTlsAnIdleConnectionTheServerClosedIsOpenedAgain) {
  ServerOptions options = WithTls();
  // The same idle setup as the plain test: after 300 ms of idleness, the connection holding an
  // object is closed.
  options.IdleTimeout = 300ms;
  options.IdleTimeoutWithoutObjects = 5min;
  Start(options);
  tls_ = kTrusting;
  auto connection = Connect();
  const Variant app = connection->AppServer();
  PutProperty(app, "Value", Variant("kept"));
  EXPECT_EQ(CallMethod(app, "Add", {Variant(int32_t{5})}).AsInteger(), 5);
  // The server has closed the connection for idleness at least once.
  ASSERT_TRUE(StatsReach(*server_, [](const ServerStats& s) { return s.IdleClosed >= 1; }));
  // The client opens the connection again over TLS and finds the written property "kept".
  EXPECT_EQ(GetProperty(app, "Value").AsString(), "kept");
  // The reopened connection has a new object, so the total starts again at 1.
  EXPECT_EQ(CallMethod(app, "Add", {Variant(int32_t{1})}).AsInteger(), 1);
  EXPECT_TRUE(connection->Connected());
}

// Certificate problems are found when SocketServer is constructed, before Listen: a certificate
// without a key, a missing key file, a key of another certificate, and a file that is not PEM.
TEST_F(SocketServerTest, TlsCertificatesThatCannotBeUsedStopTheStart) {
  const struct {
    const char* What;
    std::function<void(ServerOptions&)> Change;
    const char* Says;
  } cases[] = {
      {"a certificate without its key", [](ServerOptions& o) { o.TlsKeyFile.clear(); },
       "TLS needs both --tls-cert FILE and --tls-key FILE"},
      {"a key file that is not there",
       [](ServerOptions& o) { o.TlsKeyFile = TestData("no-such-key.pem"); },
       "Cannot read the TLS private key '"},
      {"a key of another certificate",
       [](ServerOptions& o) { o.TlsKeyFile = TestData("other-key.pem"); },
       "Cannot use the TLS certificate '"},
      {"a certificate that is no PEM",
       [](ServerOptions& o) { o.TlsCertificateFile = TestData("RemoteTestObjects.cpp"); },
       "Cannot use the TLS certificate '"},
  };
  // Each case changes one option of a working TLS setup, so its own message is the one raised.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ServerOptions options = WithTls();
    c.Change(options);
    try {
      // The constructor must raise, so a server is never made here.
      SocketServer server(options);
      ADD_FAILURE() << "made";
    } catch (const platform::EOleError& e) {
      EXPECT_NE(e.Message().find(c.Says), std::string::npos) << e.Message();
    }
  }
}

// A TLS server on loopback signs in a client that trusts its certificate,
// and runs its calls as its user.
class TlsSignedInServerTest : public SignedInServerTest {
 protected:
  // The process-wide TLS settings are reset, and then the base class clears the process session.
  ~TlsSignedInServerTest() override { platform::remote::SetProcessTls({}); }
};

// Sign-in to a server that demands TLS on loopback uses the process's TLS settings. It fails while
// they trust nothing and succeeds once they trust the test CA.
TEST_F(TlsSignedInServerTest, ASignedInClientIsServedOverTls) {
  sessions_ = std::make_unique<identity::SessionTable>();
  ServerOptions options = WithTls();
  options.SignIns = sessions_.get();
  options.OpenDatabase = [path = path_] { return suitedb::Database::Open(path); };
  options.HashCost = kCheap;
  Start(options);
  // The sign-in's own connection speaks TLS as the process's settings say.
  platform::remote::SetProcessTls({true, ""});
  // These settings trust no certificate file, so the sign-in's handshake fails with EOleError.
  EXPECT_THROW(SignIn("U001", "right"), platform::EOleError);
  // Now the process trusts the test CA, so the sign-in connection's handshake succeeds.
  platform::remote::SetProcessTls(kTrusting);
  const platform::remote::SessionInfo made = SignIn("U001", "right");
  EXPECT_EQ(made.UserId, "U001");
  platform::remote::SetProcessSession(made.Id);
  TSocketConnection connection;
  connection.SetAddress("127.0.0.1");
  connection.SetPort(port_);
  connection.SetServerName("RemoteTest.Echo");
  connection.SetCallTimeout(10s);
  // A connection with no TLS settings of its own takes the process's settings, including the
  // trusted file.
  EXPECT_EQ(connection.Tls().TrustFile, kTrusting.TrustFile) << "the process's settings";
  EXPECT_EQ(CallMethod(connection.AppServer(), "Caller").AsString(), "U001");
  // A large answer crosses in many TLS records.
  const std::string large(3 << 20, 'x');
  // A TLS record carries at most 16 KiB of data, so the 3 MiB text and its answer each cross in
  // many records, which must be joined back whole.
  EXPECT_EQ(CallMethod(connection.AppServer(), "Echo", {Variant(large)}).AsString(), large);
}

}  // namespace
}  // namespace socketserver
