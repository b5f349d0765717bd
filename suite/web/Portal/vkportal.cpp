// vkportal: the company portal's web service (see PortalServer.h and the
// README). Serves until it receives SIGTERM or SIGINT.

#include <libxml/parser.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "suite/web/HttpSite/HttpSite.h"
#include "suite/web/Portal/PortalServer.h"
#include "suite/web/Portal/ServerArguments.h"

int main(int argc, char** argv) {
  using namespace portal;
  Arguments arguments;
  try {
    // Starting at argv + 1 leaves out the program name.
    arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "vkportal: %s\n%s", e.Message().c_str(), UsageText());
    // Exit code 2 marks a bad command line, apart from 1 for database or start failures.
    return 2;
  }
  // Help is checked only after the whole list has parsed, so "-h --bogus" still fails.
  if (arguments.Help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  ServerOptions& options = arguments.Options;
  if (!httpsite::CheckDatabase("vkportal", options)) return 1;
  // The log sink is attached only once the database check has passed.
  options.Log = [](const std::string& line) {
    std::fprintf(stderr, "vkportal: %s\n", line.c_str());
  };

  // Parsing on many threads needs the parser set up once, before them.
  xmlInitParser();
  // Blocked before the server starts, so that WaitForStop below can wait for SIGTERM or SIGINT.
  httpsite::BlockStopSignals();

  PortalServer server(options);
  try {
    server.Start();
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "vkportal: %s\n", e.Message().c_str());
    return 1;
  }
  std::printf("vkportal: serving %s\n", server.Endpoint().c_str());
  std::printf(
      "vkportal: at most %u connections, %u from one address, bodies of %zu bytes, "
      "connections idle for %u s or without a whole request after %u s closed\n",
      options.MaxConnections, options.MaxPerAddress, options.MaxBody, options.TimeoutSeconds,
      options.RequestSeconds);
  // Flushed before blocking, so the endpoint lines come out even when stdout is a buffered pipe.
  std::fflush(stdout);
  httpsite::WaitForStop();
  // Stop runs only once WaitForStop has returned after a stop signal.
  server.Stop();
  std::printf("vkportal: stopped\n");
  return 0;
}
