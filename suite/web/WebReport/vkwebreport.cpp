// vkwebreport: the company's web-report site (see SiteServer.h and the
// README). Serves until it receives SIGTERM or SIGINT.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "suite/db/Database.h"
#include "suite/web/HttpSite/HttpSite.h"
#include "suite/web/WebReport/ServerArguments.h"
#include "suite/web/WebReport/SiteRow.h"
#include "suite/web/WebReport/SiteServer.h"

// Runs the web-report site from the command line, with exit code 2 for bad arguments (message plus
// usage on stderr), 0 after help, and 1 when the database check, registration or server start
// fails. With the register option it opens the database, builds the address from the listen
// address, port, whether a certificate file is set and the base path, prints what RegisterSite
// returns and exits without serving. Otherwise it sends log lines to stderr and blocks the stop
// signals before the server starts. It then prints the address and connection limits, flushing
// stdout, and waits for a stop signal before stopping the server.
int main(int argc, char** argv) {
  using namespace webreport;
  Arguments arguments;
  try {
    arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "vkwebreport: %s\n%s", e.Message().c_str(), UsageText());
    return 2;
  }
  if (arguments.Help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  ServerOptions& options = arguments.Options;
  if (!httpsite::CheckDatabase("vkwebreport", options)) return 1;
  if (arguments.Register) {
    try {
      suitedb::Database db = suitedb::Database::Open(options.DatabaseFile);
      const std::string address = httpsite::HttpAddress(options.ListenAddress, options.Port,
                                                        !options.CertificateFile.empty()) +
                                  options.BasePath;
      std::printf("vkwebreport: %s\n", RegisterSite(db, address).c_str());
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vkwebreport: cannot use the database: %s\n", e.what());
      return 1;
    }
  }
  options.Log = [](const std::string& line) {
    std::fprintf(stderr, "vkwebreport: %s\n", line.c_str());
  };

  httpsite::BlockStopSignals();

  SiteServer server(options);
  try {
    server.Start();
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "vkwebreport: %s\n", e.Message().c_str());
    return 1;
  }
  std::printf("vkwebreport: serving %s\n", server.SiteAddress().c_str());
  std::printf(
      "vkwebreport: at most %u connections, %u from one address, %zu bytes of request "
      "headers, connections idle for %u s or without a whole request after %u s closed\n",
      options.MaxConnections, options.MaxPerAddress, options.ConnectionMemory,
      options.TimeoutSeconds, options.RequestSeconds);
  std::fflush(stdout);
  httpsite::WaitForStop();
  server.Stop();
  std::printf("vkwebreport: stopped\n");
  return 0;
}
