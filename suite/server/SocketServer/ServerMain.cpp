// vksocketd: the socket server. Hosts the suite's server objects for the
// socket connections of the client programs (see SocketServer.h) until it
// receives SIGTERM or SIGINT.

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/Registry.h"
#include "platform/core/SysUtils.h"
#include "suite/db/Seed.h"
#include "suite/db/ServerConfig.h"
#include "suite/server/SocketServer/ServerArguments.h"
#include "suite/server/SocketServer/SocketServer.h"
#include "suite/server/identity/Rules.h"

namespace {

std::atomic<socketserver::SocketServer*> running{nullptr};

extern "C" void OnStopSignal(int) {
  if (socketserver::SocketServer* server = running.load()) server->Stop();
}

// Each connection takes descriptors: raise the soft limit as far as the hard
// limit allows, so that the connection cap, not the limit, decides where it
// can (the server lowers its cap to what the limit allows).
void AllowDescriptors(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace socketserver;
  Arguments arguments;
  try {
    arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), PortFromSettings);
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "vksocketd: %s\n%s", e.Message().c_str(), UsageText());
    return 2;
  }
  if (arguments.Help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  const bool tls = !arguments.Options.TlsCertificateFile.empty();
  if (!tls && !platform::IsLoopbackAddress(arguments.Options.ListenAddress)) {
    // Passwords and every user's data cross this socket: never in clear
    // beyond this machine.
    std::fprintf(stderr,
                 "vksocketd: listening on %s, beyond this machine, needs TLS: give --tls-cert "
                 "FILE and --tls-key FILE\n",
                 arguments.Options.ListenAddress.c_str());
    return 2;
  }
  if (!arguments.RegistryFile.empty()) platform::SetRegistryFile(arguments.RegistryFile);
  // Large answers are built and freed by many threads: memory of a megabyte
  // or more is given back to the system when freed, not kept in the
  // threads' heaps for the life of the process.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  AllowDescriptors(arguments.Options.MaxConnections *
                       SocketServer::DescriptorsPerConnection(arguments.Options) +
                   SocketServer::kReservedDescriptors);
  arguments.Options.Log = [](const std::string& line) {
    std::fprintf(stderr, "vksocketd: %s\n", line.c_str());
  };

  // The suite's classes act for signed-in users only: the sign-ins of this
  // process, the passwords in the server database.
  identity::SessionTable signIns;
  if (HostsSuiteClasses(arguments.Options)) {
    arguments.Options.SignIns = &signIns;
    arguments.Options.OpenDatabase = [] { return suitedb::OpenServerDatabase(); };
    // A database of another schema version stops the server now, not at
    // each sign-in; one that cannot be reached yet is tried again by each.
    const suitedb::ServerConfig config = suitedb::LoadServerConfig();
    std::optional<suitedb::Database> db;
    try {
      if (config.Error.empty()) db.emplace(suitedb::Database::Open(config.DatabaseFile));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vksocketd: the database cannot be used yet: %s\n", e.what());
    }
    try {
      if (db) suitedb::CheckSchemaVersion(*db);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vksocketd: %s\n", e.what());
      return 1;
    }
  }
  identity::SetRefusalLog(
      [](const std::string& line) { std::fprintf(stderr, "vksocketd: %s\n", line.c_str()); });

  try {
    SocketServer server(arguments.Options);
    const int port = server.Listen();
    std::signal(SIGPIPE, SIG_IGN);
    running.store(&server);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::printf("vksocketd: listening on %s:%d\n", arguments.Options.ListenAddress.c_str(), port);
    const size_t perAddress = arguments.Options.MaxConnectionsPerAddress;
    std::printf(
        "vksocketd: at most %zu connections, %s from one address, idle ones closed after "
        "%lld s\n",
        server.ConnectionCap(), perAddress > 0 ? std::to_string(perAddress).c_str() : "any number",
        static_cast<long long>(arguments.Options.IdleTimeout.count() / 1000));
    if (tls)
      std::printf("vksocketd: TLS with the certificate %s for %s\n",
                  arguments.Options.TlsCertificateFile.c_str(),
                  arguments.Options.TlsOnLoopback ? "every client"
                                                  : "clients beyond this machine (those on it "
                                                    "may speak TLS or not)");
    if (arguments.Options.SignIns)
      std::printf("vksocketd: clients sign in; a sign-in ends after %lld s without a call\n",
                  static_cast<long long>(signIns.IdleSeconds()));
    else
      std::printf("vksocketd: the tests' own classes: no sign-in\n");
    std::fflush(stdout);
    server.Run();
    running.store(nullptr);
    std::printf("vksocketd: stopped\n");
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "vksocketd: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
