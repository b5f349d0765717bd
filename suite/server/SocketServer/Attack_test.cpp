// vksocketd serving the suite's own modules over a seeded installation,
// attacked as a program on the same machine could: frames built to break the
// decoder, lookup SQL built to take memory or time, and more connections
// than the process has descriptors for. Each attack gets an error, and the
// server goes on serving everyone else.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/remote/RemoteSession.h"
#include "platform/remote/SocketConnection.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/server/SocketServer/test/ServerTestSupport.h"
#include "suite/server/identity/test/SignedIn.h"

namespace socketserver {
namespace {

using namespace test;
using platform::CallMethod;
using platform::VarArrayOf;
using platform::Variant;
using platform::remote::Reply;
using platform::remote::TSocketConnection;

// Peak resident memory of a process, from /proc; 0 when it cannot be read.
size_t PeakResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

class AttackTest : public ::testing::Test {
 protected:
  void StartServer(const std::vector<std::string>& arguments = {}, int descriptorLimit = 0) {
    server_ = std::make_unique<suitedb::TSocketDaemon>(std::string(VK_BIN_DIR) + "/vksocketd",
                                                       install_.RegistryFile(), arguments,
                                                       descriptorLimit);
    identity::test::SignedIn::GivePassword(install_.DatabaseFile(), "DS");
    signedIn_ = std::make_unique<identity::test::SignedIn>(server_->Port());
  }

  std::unique_ptr<TSocketConnection> Connect(const char* serverClass = "PilgarServerS.dmSystem",
                                             std::chrono::milliseconds timeout = 15s) {
    auto connection = std::make_unique<TSocketConnection>();
    connection->SetAddress("127.0.0.1");
    connection->SetPort(server_->Port());
    connection->SetServerName(serverClass);
    connection->SetCallTimeout(timeout);
    connection->Open();
    return connection;
  }

  static Variant LookupSql(TSocketConnection& connection, const std::string& sql) {
    return CallMethod(connection.AppServer(), "GetCounter",
                      {Variant("SimpleSQL"), VarArrayOf({Variant(sql), Variant("")}), Variant()});
  }

  // A plain call of another client is answered: the server is up and serving.
  void ExpectServing() {
    ASSERT_TRUE(server_->Running());
    auto connection = Connect();
    const Variant text =
        CallMethod(connection->AppServer(), "GetMessage", {Variant("E"), Variant("000001")});
    EXPECT_FALSE(text.AsString().empty());
  }

  suitedb::TestInstallation install_{VK_BIN_DIR};
  std::unique_ptr<suitedb::TSocketDaemon> server_;
  std::unique_ptr<identity::test::SignedIn> signedIn_;
};

// The installation's registry file lists the client programs' classes (the
// desktop host, the queue manager, the browser) beside the server's: a client
// asking the server for one of them gets an error and nothing is made.
TEST(AttackOnTheInstallationTest, ClientClassesAreNotCreatedInTheServer) {
  const suitedb::TDefaultInstallation install(VK_BIN_DIR, "vk-socketd-classes");
  const suitedb::TSocketDaemon server(std::string(VK_BIN_DIR) + "/vksocketd",
                                      install.RegistryFile());
  const identity::test::SignedIn signedIn(server.Port());
  struct Case {
    const char* className;
    bool created;
  } cases[] = {
      // clang-format off
      {"PilgarWorkCenter.Manager", false},
      {"QueueManagerC.Class1", false},
      {"InternetExplorer.Application", false},
      {"ReportCounterS.dmReportCounter", true},
      {"PilgarServerS.dmSystem", true},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    TSocketConnection connection;
    connection.SetAddress("127.0.0.1");
    connection.SetPort(server.Port());
    connection.SetServerName(c.className);
    connection.SetCallTimeout(60s);
    try {
      // Only asks for the object to exist.
      connection.Open();
      EXPECT_TRUE(c.created) << "created";
    } catch (const platform::EOleError& e) {
      EXPECT_FALSE(c.created) << e.Message();
      EXPECT_EQ(e.Message(), "The server does not create objects of class '" +
                                 std::string(c.className) +
                                 "'; it hosts only its own server classes");
    }
  }
}

TEST_F(AttackTest, BoundsWhoseElementCountWrapsGetAnError) {
  StartServer();
  // Two dimensions of [-2^31, 2^31-1] and no items: 2^32 x 2^32 elements.
  const std::string frame =
      Hex("00000022 95 01 a0 a0 00 91 93 cd 200c 92 92 d2 80000000 ce 7fffffff 92 d2 80000000 ce "
          "7fffffff 90");
  ASSERT_EQ(frame.size(), 38u);
  for (int round = 0; round < 3; ++round) {
    RawClient client(server_->Port());
    ASSERT_TRUE(client.Send(frame));
    const std::optional<Reply> reply = client.ReadReply(10s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->CallId, 1u);
    EXPECT_TRUE(reply->Failed);
    EXPECT_EQ(reply->ErrorClass, "EBadArgument");
    EXPECT_NE(reply->ErrorMessage.find("more than 1048576 values"), std::string::npos)
        << reply->ErrorMessage;
  }
  ExpectServing();
}

TEST_F(AttackTest, LookupSqlCannotTakeTheServersMemory) {
  StartServer();
  auto connection = Connect();
  struct Case {
    const char* what;
    std::string sql;
    const char* reason;
  } cases[] = {
      // 3,500 rows of a megabyte each: gigabytes if the answer were built.
      {"zero blobs",
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 3500) "
       "SELECT zeroblob(1000000) FROM c",
       "not authorized"},
      // A text doubled until it passes what one value may hold.
      {"a doubled text",
       "WITH RECURSIVE d(t, n) AS (SELECT 'xxxxxxxx', 0 UNION ALL SELECT t || t, n + 1 FROM d "
       "WHERE n < 30) SELECT max(length(t)) FROM d",
       "too big"},
      // Rows of 2 KiB each, allowed one by one, too many together.
      {"many large rows",
       "WITH RECURSIVE d(t, n) AS (SELECT 'xxxxxxxx', 0 UNION ALL SELECT t || t, n + 1 FROM d "
       "WHERE n < 8), c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 9000) "
       "SELECT (SELECT t FROM d WHERE n = 8) FROM c",
       "the answer is larger than 2097152 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer = LookupSql(*connection, c.sql).AsString();
    EXPECT_EQ(answer.rfind("ERROR: ", 0), 0u) << answer;
    EXPECT_NE(answer.find(c.reason), std::string::npos) << answer;
  }
  EXPECT_LT(PeakResidentBytes(server_->Pid()), size_t{256} << 20);
  ExpectServing();
}

TEST_F(AttackTest, LongLookupQueriesLeaveOtherCallsServed) {
  StartServer();  // eight workers, four of them for lookups
  // Eight clients that would keep every worker busy: megabyte blobs by the
  // thousand, a query that never ends, or one step of the query that takes
  // seconds (instr of a 1 MiB text with a 512 KiB pattern), where the
  // deadline is never looked at.
  const std::string a16 = "'aaaaaaaaaaaaaaaa'";
  std::string mebi = a16;
  for (int i = 0; i < 4; ++i) mebi = "replace(" + mebi + ",'a'," + a16 + ")";
  mebi = "substr(" + mebi + ", 2)";
  const struct Attack {
    std::string sql;
    const char* reason;
  } kinds[] = {
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 2000) "
       "SELECT hex(randomblob(1000000)) FROM c",
       "not authorized"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c",
       "ran too long"},
      {"SELECT instr(" + mebi + ", substr(" + mebi + ", 1, 524287) || 'b')", "too big"},
  };
  std::vector<std::unique_ptr<TSocketConnection>> attackers;
  for (int i = 0; i < 8; ++i) attackers.push_back(Connect("PilgarServerS.dmSystem", 60s));
  std::vector<std::string> answers(attackers.size());
  // Joined however the test is left: ExpectServing may raise while they run.
  std::vector<std::jthread> threads;
  for (size_t i = 0; i < attackers.size(); ++i) {
    threads.emplace_back([&, i] {
      try {
        answers[i] = LookupSql(*attackers[i], kinds[i % 3].sql).AsString();
      } catch (const platform::Exception& e) {
        answers[i] = "raised: " + e.Message();
      }
    });
  }
  // Answered within the client's time (15 s); without a time limit on the
  // queries the call waited more than half a minute.
  std::this_thread::sleep_for(200ms);
  ExpectServing();
  for (std::jthread& t : threads) t.join();
  // Each is refused for what it does, or, beyond the lookups that may run
  // at once, for their number.
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    const bool refused =
        answers[i].find(kinds[i % 3].reason) != std::string::npos ||
        answers[i] == "raised: Too many lookups running (4 at once); try again later";
    EXPECT_TRUE(refused) << answers[i];
  }
}

TEST_F(AttackTest, LookupSqlReadsOnlyWhatThePortalSettingsNeed) {
  StartServer();
  auto connection = Connect();
  const char* refused[] = {
      "SELECT sql FROM sqlite_master",
      "SELECT name FROM sqlite_schema",
      "SELECT user_id, rights FROM user_right",
      "SELECT count(*) FROM app_user",
      "SELECT request_json FROM job",
      "SELECT vcondition FROM condition_scheme",
      "SELECT * FROM pragma_table_info('job')",
      "SELECT * FROM json_each('[1,2]')",
      "SELECT fts3_tokenizer('simple')",
      "SELECT load_extension('/tmp/x.so')",
      "SELECT printf('%.*c', 100000000, 'x')",
      "SELECT MA003 FROM VRKINTMA WHERE MA001 IN (SELECT user_id FROM app_user)",
  };
  for (const char* sql : refused) {
    const Variant answer = LookupSql(*connection, sql);
    ASSERT_FALSE(answer.IsArray()) << sql << " was answered";
    EXPECT_EQ(answer.AsString().rfind("ERROR: ", 0), 0u) << sql << " -> " << answer.AsString();
  }
  // What the job window reads still comes.
  const Variant portal =
      LookupSql(*connection, "SELECT MA003 FROM VRKINTMA WHERE MA001='StartupPortal' ");
  ASSERT_TRUE(portal.IsArray());
  EXPECT_EQ(portal[0][0].AsString(), "N");
}

TEST_F(AttackTest, ConnectionsBeyondTheDescriptorBudgetAreRefusedNotBroken) {
  // 160 descriptors: room for seven connections beside the server's reserve.
  StartServer({}, 160);
  std::vector<std::unique_ptr<TSocketConnection>> held;
  int served = 0;
  for (int i = 0; i < 40; ++i) {
    try {
      auto connection = Connect("PilgarServerS.dmSystem", 5s);
      // The first database call opens the object's database files.
      CallMethod(connection->AppServer(), "GetMessage", {Variant("E"), Variant("000001")});
      held.push_back(std::move(connection));
      ++served;
    } catch (const platform::EOleError& e) {
      // Refused at the door with the reason, never half served.
      EXPECT_EQ(e.Message(),
                "The server is serving as many connections as it may (7); try again later")
          << "connection " << i;
    }
  }
  EXPECT_EQ(served, 7);
  // Those held go on working, and room is made as they leave.
  for (auto& connection : held) {
    EXPECT_FALSE(CallMethod(connection->AppServer(), "GetMessage", {Variant("E"), Variant("1")})
                     .AsString()
                     .empty());
  }
  held.pop_back();
  const Clock::time_point deadline = Clock::now() + 60s;
  bool again = false;
  while (!again && Clock::now() < deadline) {
    try {
      ExpectServing();
      again = true;
    } catch (const platform::EOleError&) {
      std::this_thread::sleep_for(50ms);
    }
  }
  EXPECT_TRUE(again);
}

TEST_F(AttackTest, ValueBombsAreRefusedBeforeTheyAreDecoded) {
  StartServer();
  // 2^19 one-item arrays as arguments: a frame of 5.8 MB whose values would
  // take more than 100 MiB decoded; eight at once took the server past 800 MB.
  std::string body =
      Hex("95 07 b6") + "PilgarServerS.dmSystem" + Hex("aa") + "GetMessage" + Hex("00 dd 00080000");
  const std::string oneItemArray = Hex("93 cd 200c 91 92 00 00 91 91 00");
  for (int i = 0; i < (1 << 19); ++i) body += oneItemArray;
  const std::string frame = Frame(body);
  std::vector<std::unique_ptr<RawClient>> attackers;
  for (int i = 0; i < 8; ++i) {
    attackers.push_back(std::make_unique<RawClient>(server_->Port()));
    ASSERT_TRUE(attackers.back()->Send(frame));
  }
  for (auto& attacker : attackers) {
    const std::optional<Reply> reply = attacker->ReadReply(60s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->CallId, 7u);
    EXPECT_EQ(reply->ErrorMessage,
              "The request was not run: its values would pass the server's memory limits");
  }
  // The frames themselves (46 MB) were held, their values never made.
  EXPECT_LT(PeakResidentBytes(server_->Pid()), size_t{256} << 20);
  ExpectServing();
}

TEST_F(AttackTest, OneAddressCannotTakeEveryConnection) {
  StartServer();
  // Loopback is one address: 64 connections with their objects are served...
  std::vector<std::unique_ptr<TSocketConnection>> held;
  for (int i = 0; i < 64; ++i) held.push_back(Connect());
  // ...and the next is told why.
  try {
    Connect();
    ADD_FAILURE() << "a 65th connection from one address was served";
  } catch (const platform::EOleError& e) {
    EXPECT_EQ(e.Message(),
              "The server is serving as many connections from this address as it may (64); try "
              "again later");
  }
  // A client from another address is served all the same.
  RawClient other(server_->Port(), "127.0.0.2");
  ASSERT_TRUE(other.Connected());
  platform::remote::Request attach;
  attach.CallId = 1;
  attach.ServerClass = platform::remote::kSessionClass;
  attach.Operation = "Attach";
  attach.Args = {Variant(signedIn_->SignedInUser().Id)};
  ASSERT_TRUE(other.Send(platform::remote::EncodeRequestFrame(attach)));
  const std::optional<Reply> attached = other.ReadReply(60s);
  ASSERT_TRUE(attached.has_value());
  EXPECT_FALSE(attached->Failed) << attached->ErrorMessage;
  platform::remote::Request request;
  request.CallId = 2;
  request.ServerClass = "PilgarServerS.dmSystem";
  request.Operation = "GetMessage";
  request.Args = {Variant("E"), Variant("000001")};
  ASSERT_TRUE(other.Send(platform::remote::EncodeRequestFrame(request)));
  const std::optional<Reply> reply = other.ReadReply(60s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->Failed) << reply->ErrorMessage;
  EXPECT_FALSE(reply->Result.AsString().empty());
}

// Over TLS the suite's server signs in a client that trusts its
// certificate and serves its calls; clients that cannot speak TLS with it
// are refused, and the server goes on serving.
TEST_F(AttackTest, OverTlsASignedInClientIsServedAndOthersRefused) {
  const std::string data = VK_TEST_DATA_DIR "/";
  struct ProcessTls {
    ~ProcessTls() { platform::remote::SetProcessTls({}); }
  } restore;
  platform::remote::SetProcessTls({true, data + "ca-cert.pem"});
  StartServer({"--tls-cert", data + "server-cert.pem", "--tls-key", data + "server-key.pem",
               "--tls-loopback"});
  ExpectServing();
  const struct {
    const char* What;
    platform::remote::TlsSettings Tls;
    const char* Says;
  } refused[] = {
      {"a client that does not trust the certificate",
       {true, ""},
       "The server 127.0.0.1 did not prove who it is: the certificate is not trusted"},
      {"a plain client", {false, ""}, "Socket connection lost"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.What);
    TSocketConnection connection;
    connection.SetAddress("127.0.0.1");
    connection.SetPort(server_->Port());
    connection.SetServerName("PilgarServerS.dmSystem");
    connection.SetCallTimeout(60s);
    connection.SetTls(c.Tls);
    try {
      connection.Open();
      ADD_FAILURE() << "served";
    } catch (const platform::EOleError& e) {
      EXPECT_EQ(e.Message().rfind(c.Says, 0), 0u) << e.Message();
    }
    ExpectServing();
  }
  // Bytes that are no TLS handshake lose their connection.
  RawClient garbage(server_->Port());
  ASSERT_TRUE(garbage.Send(Frame(Hex("95 01 a0 a0 00 90"))));
  EXPECT_TRUE(garbage.ClosedWithin(60s));
  ExpectServing();
  signedIn_.reset();  // signs out over TLS too
}

}  // namespace
}  // namespace socketserver
