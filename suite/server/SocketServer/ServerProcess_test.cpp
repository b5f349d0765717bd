// The vksocketd program itself: its command line, the port of the server
// settings, and what clients see when the process stops, freezes or dies.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Registry.h"
#include "platform/remote/SocketConnection.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/SocketServer/ServerArguments.h"
#include "suite/server/SocketServer/test/ServerTestSupport.h"

// The test process's environment, copied into the child in ServerProcess.
extern char** environ;

namespace socketserver {
namespace {

using namespace test;
using platform::CallMethod;
using platform::Variant;
using platform::remote::TSocketConnection;

TEST(ServerArgumentsTest, ReadsTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int port;
    const char* listen;
    int workers;
    const char* registry;
    int stallSeconds;
  } cases[] = {
      {{}, 4321, "127.0.0.1", 8, "", 10},
      {{"--port", "0"}, 0, "127.0.0.1", 8, "", 10},
      {{"--port", "211", "--listen", "0.0.0.0"}, 211, "0.0.0.0", 8, "", 10},
      {{"--listen", "::1", "--workers", "2", "--registry", "/etc/vrk/suite.reg"},
       4321,
       "::1",
       2,
       "/etc/vrk/suite.reg",
       10},
      {{"--stall-timeout", "3", "--port", "65535"}, 65535, "127.0.0.1", 8, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Arguments a = ParseArguments(c.args, [] { return 4321; });
    EXPECT_EQ(a.Options.Port, c.port);
    EXPECT_EQ(a.Options.ListenAddress, c.listen);
    EXPECT_EQ(a.Options.Workers, c.workers);
    EXPECT_EQ(a.RegistryFile, c.registry);
    EXPECT_EQ(a.Options.StallTimeout, std::chrono::seconds(c.stallSeconds));
    EXPECT_FALSE(a.Help);
  }
  // Idle connections are closed after five minutes unless told otherwise; 0 keeps them.
  EXPECT_EQ(ParseArguments({}, [] { return 1; }).Options.IdleTimeout, std::chrono::minutes(5));
  EXPECT_EQ(ParseArguments({"--idle-timeout", "0"}, [] { return 1; }).Options.IdleTimeout,
            std::chrono::seconds(0));
  EXPECT_EQ(ParseArguments({"--idle-timeout", "90"}, [] { return 1; }).Options.IdleTimeout,
            std::chrono::seconds(90));
  // One address may have 64 connections holding 128 objects unless told
  // otherwise; 0 sets no limit.
  const ServerOptions defaults = ParseArguments({}, [] { return 1; }).Options;
  EXPECT_EQ(defaults.MaxConnectionsPerAddress, 64u);
  EXPECT_EQ(defaults.MaxObjectsPerAddress, 128u);
  const ServerOptions given =
      ParseArguments({"--per-address", "8", "--objects-per-address", "0"}, [] {
        return 1;
      }).Options;
  EXPECT_EQ(given.MaxConnectionsPerAddress, 8u);
  EXPECT_EQ(given.MaxObjectsPerAddress, 0u);
  // The settings are read only when no port is given.
  bool asked = false;
  // The flag shows that settingsPort is not called when --port is given.
  ParseArguments({"--port", "5"}, [&] {
    asked = true;
    return 1;
  });
  EXPECT_FALSE(asked);
  EXPECT_TRUE(ParseArguments({"--help"}, [] { return 1; }).Help);
  // The server's own classes unless --class names others.
  const std::vector<std::string> own{"ReportCounterS.dmReportCounter", "PilgarServerS.dmSystem"};
  const std::vector<std::string> named{"RemoteTest.Echo", "RemoteTest.Echo2"};
  EXPECT_EQ(ParseArguments({}, [] { return 1; }).Options.ServerClasses, own);
  // The --port between the two --class options does not undo the first one's clearing of the
  // defaults.
  EXPECT_EQ(
      ParseArguments({"--class", "RemoteTest.Echo", "--port", "1", "--class", "RemoteTest.Echo2"},
                     [] { return 1; })
          .Options.ServerClasses,
      named);
  // No TLS unless a certificate and its key are named.
  EXPECT_EQ(defaults.TlsCertificateFile, "");
  EXPECT_FALSE(defaults.TlsOnLoopback);
  // The key comes before the certificate: the pairing is checked only after all arguments are
  // read.
  const ServerOptions tls =
      ParseArguments({"--tls-key", "k.pem", "--tls-cert", "c.pem", "--tls-loopback"}, [] {
        return 1;
      }).Options;
  EXPECT_EQ(tls.TlsCertificateFile, "c.pem");
  EXPECT_EQ(tls.TlsKeyFile, "k.pem");
  EXPECT_TRUE(tls.TlsOnLoopback);
}

// Each message must match exactly; "211" fails as an unknown option because values are taken only
// right after an option, and --tls-loopback alone fails in the check after the loop.
TEST(ServerArgumentsTest, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "Unknown option '--bogus'"},
      {{"211"}, "Unknown option '211'"},
      {{"--port"}, "Missing value for --port"},
      {{"--port", "65536"}, "Invalid value '65536' for --port (0 to 65535)"},
      {{"--port", "-1"}, "Invalid value '-1' for --port (0 to 65535)"},
      {{"--port", "http"}, "Invalid value 'http' for --port (0 to 65535)"},
      {{"--workers", "0"}, "Invalid value '0' for --workers (1 to 256)"},
      {{"--listen", ""}, "Missing value for --listen"},
      {{"--class"}, "Missing value for --class"},
      {{"--class", ""}, "Missing value for --class"},
      {{"--idle-timeout", "-1"}, "Invalid value '-1' for --idle-timeout (0 to 86400)"},
      {{"--per-address", "-1"}, "Invalid value '-1' for --per-address (0 to 65536)"},
      {{"--objects-per-address"}, "Missing value for --objects-per-address"},
      {{"--tls-cert", "server.pem"}, "TLS needs both --tls-cert FILE and --tls-key FILE"},
      {{"--tls-key", "server.key"}, "TLS needs both --tls-cert FILE and --tls-key FILE"},
      {{"--tls-cert", ""}, "Missing value for --tls-cert"},
      {{"--tls-loopback"}, "--tls-loopback needs --tls-cert FILE and --tls-key FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      ParseArguments(c.args, [] { return 211; });
      ADD_FAILURE() << "accepted";
    } catch (const platform::EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

/* A server installation in the test folder: the suite's registry key points
   at it and its BrantorS.ini holds the given text. */
std::string InstallServerSettings(const TestClasses& classes, const std::string& settings) {
  // The settings go in a "server" folder beside the registry file, which names that folder as
  // ServerPath and then carries the test classes' own registry entries, so a child run with it
  // finds both.
  const fs::path install = classes.Folder() / "server";
  fs::create_directories(install);
  std::ofstream(install / "BrantorS.ini") << settings;
  const std::string registry = (classes.Folder() / "suite.reg").string();
  std::ofstream reg(registry);
  reg << "[HKEY_LOCAL_MACHINE\\Software\\VRK\\Brantor]\n\"ServerPath\"=\"" << install.string()
      << "\"\n\n";
  // The test classes, for the program run with this registry file.
  std::ifstream classesFile(classes.RegistryFile());
  reg << classesFile.rdbuf();
  return registry;
}

// A value that is not a number and a missing section both fall back to 211.
TEST(ServerArgumentsTest, PortComesFromTheServerSettings) {
  struct Case {
    const char* settings;
    int port;
  } cases[] = {
      {"[DBPasswordCtrl]\nComputerName=srv\nServerPort=2468\n", 2468},
      {"[DBPasswordCtrl]\nServerPort=port\n", 211},
      {"[DBE Setting]\nMainDBType=SQLITE\n", 211},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    TestClasses classes;
    platform::SetRegistryFile(InstallServerSettings(classes, c.settings));
    EXPECT_EQ(PortFromSettings(), c.port);
  }
  // Without the suite's registry key there are no settings to read.
  TestClasses classes;
  // The test classes' registry file has no ServerPath key, so there is no settings file to read.
  platform::SetRegistryFile(classes.RegistryFile());
  EXPECT_EQ(PortFromSettings(), 211);
  // Clears the registry file set above, which otherwise stays for the rest of the test process.
  platform::SetRegistryFile(std::nullopt);
}

// vksocketd run as a child process, its output (stdout and stderr) read
// through a pipe.
class ServerProcess {
 public:
  ServerProcess(const std::vector<std::string>& args, const std::string& registry) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; dup2 below gives it its own
    // copies as stdout and stderr, which do not inherit the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      // Any VRK_REGISTRY already set is dropped so the given one is the only one; tests that pass
      // "" give the child an empty VRK_REGISTRY and name the registry with --registry instead.
      if (std::string_view(*e).rfind("VRK_REGISTRY=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("VRK_REGISTRY=" + registry);
    std::vector<std::string> argv{std::string(VK_BIN_DIR) + "/vksocketd"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The argument and environment arrays are built before fork, so the child only calls dup2,
    // execve and _exit, all async-signal-safe in a forked copy of a threaded process; the char
    // pointers point into argv and env, which outlive execve.
    auto pointers = [](std::vector<std::string>& strings) {
      std::vector<char*> p;
      for (std::string& s : strings) p.push_back(s.data());
      p.push_back(nullptr);
      return p;
    };
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(env);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipeFds[1], 1);
      ::dup2(pipeFds[1], 2);
      ::execve(argp[0], argp.data(), envp.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
  }

  ~ServerProcess() {
    // Skipped once Wait has reaped the child (pid_ is then -1), so no signal goes to a process id
    // that may have been reused.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  /* The port from the line the server prints when it listens; 0 when it
     printed none within 20 s. */
  int Port() {
    const Clock::time_point deadline = Clock::now() + 20s;
    size_t end;
    // Only the first line is looked at; it is kept in output_ so Output() shows it on failure.
    while ((end = output_.find('\n')) == std::string::npos) {
      if (!ReadSome(deadline)) return 0;
    }
    const std::string line = output_.substr(0, end);
    if (line.rfind("vksocketd: listening on ", 0) != 0) return 0;
    // The port follows the last colon, so an IPv6 address works: "vksocketd: listening on
    // ::1:5000" gives 5000.
    return std::stoi(line.substr(line.rfind(':') + 1));
  }

  void Signal(int sig) { ::kill(pid_, sig); }
  /* Stops the server and returns once it is stopped (the signal alone lets
     its threads run on for a moment). */
  void Freeze() {
    ::kill(pid_, SIGSTOP);
    // WUNTRACED makes waitpid return once the child has actually stopped.
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
  }

  /* The exit status once the process ended within 20 s (all its output read),
     or -1. */
  int Wait() {
    const Clock::time_point deadline = Clock::now() + 20s;
    // The output is drained first, to end of file or the deadline, so Output() is complete and a
    // child writing into a full pipe is not left blocked before exiting.
    while (ReadSome(deadline)) {
    }
    int status = 0;
    while (Clock::now() < deadline) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Reaped: the destructor must not signal or wait for this id again.
        pid_ = -1;
        // A death by signal is reported as 128 plus the signal number, as shells do: SIGKILL gives
        // 128 + 9 = 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  const std::string& Output() const { return output_; }

 private:
  // False at the end of the output or at the deadline.
  bool ReadSome(Clock::time_point deadline) {
    // Rounded up so that less than a millisecond left is still polled rather than taken as the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{out_, POLLIN, 0};
    // poll gives 0 on timeout and a negative value on error; both end reading.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[1024];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    // 0 is end of file: every writer, child included, has closed the pipe.
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

class ServerProcessTest : public ::testing::Test {
 protected:
  std::unique_ptr<TSocketConnection> Connect(int port, std::chrono::milliseconds timeout,
                                             const platform::remote::TlsSettings& tls = {}) {
    auto connection = std::make_unique<TSocketConnection>();
    connection->SetAddress("127.0.0.1");
    connection->SetPort(port);
    // The test class served when the program runs with the WithClasses arguments.
    connection->SetServerName("RemoteTest.Echo");
    connection->SetCallTimeout(timeout);
    connection->SetTls(tls);
    connection->Open();
    return connection;
  }

  // The arguments, and those that have the program serve the test classes.
  static std::vector<std::string> WithClasses(std::vector<std::string> args) {
    const std::vector<std::string> classes = TestClasses::ClassArguments();
    args.insert(args.end(), classes.begin(), classes.end());
    return args;
  }

  // Only EOleError is caught; other exceptions propagate, and "(no error)" makes a call that
  // succeeded show up in the expectation's output.
  static std::string Failure(const std::function<void()>& call) {
    try {
      call();
    } catch (const platform::EOleError& e) {
      return e.Message();
    }
    return "(no error)";
  }

  TestClasses classes_;
};

TEST_F(ServerProcessTest, ServesOnTheSettingsPortAndStopsOnSigterm) {
  // A port that is free now, written to the settings.
  int port;
  {
    // Listening on port 0 takes a port from the system; leaving the block closes it so the child
    // can bind it.
    ServerOptions probe;
    probe.Port = 0;
    SocketServer free(probe);
    port = free.Listen();
  }
  const std::string registry = InstallServerSettings(
      classes_, "[DBPasswordCtrl]\nServerPort=" + std::to_string(port) + "\n");
  // No --port, so the child must take the port from the settings written above.
  ServerProcess server(WithClasses({}), registry);
  ASSERT_EQ(server.Port(), port) << server.Output();
  auto connection = Connect(port, 10s);
  const Variant app = connection->AppServer();
  const int pid = platform::GetProperty(app, "ProcessId").AsInteger();
  // The object reports another process id than the test's, so it lives in the child.
  EXPECT_NE(pid, ::getpid());

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Output();
  EXPECT_NE(server.Output().find("vksocketd: stopped"), std::string::npos);
  // The object still held after the server stopped fails with the connection's loss.
  EXPECT_EQ(Failure([&] { CallMethod(app, "Echo", {Variant(int32_t{1})}); }),
            "Socket connection lost");
}

TEST_F(ServerProcessTest, ServerKilledDuringACallGivesAnErrorWithinTheDeadline) {
  // The registry comes from --registry, while VRK_REGISTRY is passed empty.
  ServerProcess server(WithClasses({"--port", "0", "--registry", classes_.RegistryFile()}), "");
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  auto connection = Connect(port, 5s);
  // Joined however the test body is left: a thread left running when an
  // error unwinds past it would end the program.
  std::jthread killer([&] {
    // The pause lets the 10 s Sleep call reach the server before the kill.
    std::this_thread::sleep_for(300ms);
    server.Signal(SIGKILL);
  });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(
      Failure([&] { CallMethod(connection->AppServer(), "Sleep", {Variant(int32_t{10000})}); }),
      "Socket connection lost");
  // Less than the 5 s call timeout: the lost connection, not the deadline, ended the call.
  EXPECT_LT(Clock::now() - start, 5s);
  killer.join();
  EXPECT_FALSE(connection->Connected());
}

// Whether the server dies before the call is sent or while it is under way,
// the client hears "Socket connection lost" from every call, and its objects
// and connection are then dropped quietly, in either order.
TEST_F(ServerProcessTest, AClientOutlivesItsKilledServerEveryTime) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ServerProcess server(WithClasses({"--port", "0", "--registry", classes_.RegistryFile()}), "");
    const int port = server.Port();
    ASSERT_NE(port, 0) << server.Output();
    auto connection = Connect(port, 60s);
    Variant app = connection->AppServer();
    // Rounds cycle through four cases: 0 dead before the call, connection released first; 1 dead
    // before, object first; 2 under way, connection first; 3 under way, object first.
    const bool underWay = round % 4 >= 2;
    std::jthread killer;
    if (underWay) {
      // Killed once the server runs the call: a second client hears of it.
      killer = std::jthread([&] {
        auto watcher = Connect(port, 60s);
        CallMethod(watcher->AppServer(), "Holding", {Variant(int32_t{1})});
        server.Signal(SIGKILL);
      });
    } else {
      // Dead before the call is sent.
      server.Signal(SIGKILL);
      // Reaping here makes sure the kill has taken effect before the call is sent.
      EXPECT_EQ(server.Wait(), 128 + SIGKILL);
    }
    EXPECT_EQ(Failure([&] { CallMethod(app, "Hold", {Variant(int32_t{1})}); }),
              "Socket connection lost");
    // Joined before Connected is checked, so the kill has been sent by then.
    if (killer.joinable()) killer.join();
    EXPECT_FALSE(connection->Connected());
    EXPECT_EQ(Failure([&] { CallMethod(app, "Echo", {Variant(int32_t{1})}); }),
              "Socket connection lost");
    if (round % 2 == 0) {
      connection.reset();
      app = Variant();
    } else {
      app = Variant();
      connection.reset();
    }
  }
}

TEST_F(ServerProcessTest, FrozenServerMissesTheDeadline) {
  ServerProcess server(WithClasses({"--port", "0", "--registry", classes_.RegistryFile()}), "");
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  auto connection = Connect(port, 1s);
  // The stopped process keeps its socket open, so the client sees no loss, only its 1 s deadline:
  // the elapsed time lies between 1 s and 3 s.
  server.Freeze();
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(Failure([&] { CallMethod(connection->AppServer(), "Echo", {Variant(int32_t{1})}); }),
            "Server did not answer within 1 s");
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, 1s);
  EXPECT_LT(elapsed, 3s);
}

// The suite's classes read the database: one of another schema version
// stops the server before it listens.
TEST_F(ServerProcessTest, ADatabaseOfAnotherSchemaVersionEndsTheProgramAtStart) {
  const suitedb::TestInstallation install(VK_BIN_DIR);
  {
    suitedb::Database db = install.Open();
    if (db.Kind() == suitedb::Engine::PostgreSQL)
      db.Execute("UPDATE schema_info SET version = 3");
    else
      db.ExecScript("PRAGMA user_version = 3");
  }
  // Without --class the suite's classes are hosted, so main checks the schema before listening and
  // ends with status 1.
  ServerProcess server({"--port", "0"}, install.RegistryFile());
  EXPECT_EQ(server.Wait(), 1);
  EXPECT_NE(server.Output().find(
                "vksocketd: the database's schema is version 3; this program reads version 1"),
            std::string::npos)
      << server.Output();
  EXPECT_EQ(server.Output().find("listening"), std::string::npos);
}

TEST_F(ServerProcessTest, BadArgumentsEndTheProgramWithUsage) {
  ServerProcess server({"--bogus"}, "");
  // Status 2 is what main returns for arguments that cannot be parsed, with the usage printed
  // after the message.
  EXPECT_EQ(server.Wait(), 2);
  EXPECT_NE(server.Output().find("Unknown option '--bogus'"), std::string::npos);
  EXPECT_NE(server.Output().find("usage: vksocketd"), std::string::npos);
}

// Passwords cross the socket: never in clear beyond this machine.
TEST_F(ServerProcessTest, AnAddressBeyondThisMachineNeedsTls) {
  // Wildcard addresses for IPv4 and IPv6 and a plain non-loopback address are all refused before
  // listening.
  for (const char* address : {"0.0.0.0", "::", "192.0.2.7"}) {
    SCOPED_TRACE(address);
    ServerProcess server({"--listen", address, "--port", "0"}, "");
    EXPECT_EQ(server.Wait(), 2);
    EXPECT_NE(server.Output().find("vksocketd: listening on " + std::string(address) +
                                   ", beyond this machine, needs TLS: give --tls-cert FILE and "
                                   "--tls-key FILE"),
              std::string::npos)
        << server.Output();
  }
  // With a certificate it listens there, and speaks TLS on loopback too
  // when asked.
  const std::string data = VK_TEST_DATA_DIR "/";
  ServerProcess server(WithClasses({"--listen", "0.0.0.0", "--port", "0", "--registry",
                                    classes_.RegistryFile(), "--tls-cert", data + "server-cert.pem",
                                    "--tls-key", data + "server-key.pem", "--tls-loopback"}),
                       "");
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  auto connection = Connect(port, 60s, {true, data + "ca-cert.pem"});
  EXPECT_EQ(CallMethod(connection->AppServer(), "Echo", {Variant("收货单")}).AsString(), "收货单");
  // With --tls-loopback a plain client on this machine is cut off; its message need only begin
  // with "Socket connection lost".
  EXPECT_EQ(Failure([&] { Connect(port, 60s); }).rfind("Socket connection lost", 0), 0u);
  EXPECT_EQ(Failure([&] {
              // TLS without a trusted authority fails to verify the server's certificate.
              Connect(port, 60s, {true, ""});
            }),
            "The server 127.0.0.1 did not prove who it is: the certificate is not trusted");
  // After both refusals a trusting client is still served.
  auto again = Connect(port, 60s, {true, data + "ca-cert.pem"});
  EXPECT_EQ(CallMethod(again->AppServer(), "Echo", {Variant(int32_t{7})}).AsInteger(), 7);
}

// A certificate without a key fails in parsing (status 2); a mismatched or missing key passes
// parsing and fails when the server loads it (status 1).
TEST_F(ServerProcessTest, TlsCertificatesThatCannotBeUsedEndTheProgram) {
  const std::string data = VK_TEST_DATA_DIR "/";
  const struct {
    std::vector<std::string> Args;
    int Status;
    const char* Says;
  } cases[] = {
      {{"--tls-cert", data + "server-cert.pem"},
       2,
       "TLS needs both --tls-cert FILE and --tls-key FILE"},
      {{"--tls-cert", data + "server-cert.pem", "--tls-key", data + "other-key.pem"},
       1,
       "Cannot use the TLS certificate '"},
      {{"--tls-cert", data + "server-cert.pem", "--tls-key", data + "no-such-key.pem"},
       1,
       "Cannot read the TLS private key '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Says);
    std::vector<std::string> args{"--port", "0"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    ServerProcess server(args, "");
    EXPECT_EQ(server.Wait(), c.Status);
    EXPECT_NE(server.Output().find(c.Says), std::string::npos) << server.Output();
  }
}

TEST_F(ServerProcessTest, AnAddressInUseIsReported) {
  ServerOptions options;
  options.Port = 0;
  // The holder keeps the port bound, so the child's listen fails and it ends with status 1.
  SocketServer holder(options);
  const int port = holder.Listen();
  ServerProcess server({"--port", std::to_string(port)}, "");
  EXPECT_EQ(server.Wait(), 1);
  EXPECT_NE(server.Output().find("Cannot listen on 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << server.Output();
}

}  // namespace
}  // namespace socketserver
