/*
 * Builds service addresses, reads the command-line options the web services share into
 * TServiceOptions, and checks the database before serving. ReadServiceOption takes the options
 * IsServiceOption accepts. CheckDatabase may fill in the database file from the server
 * configuration, so it runs after the options are read.
 */
#include "suite/web/HttpSite/ServiceOptions.h"

#include <cstdio>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "suite/db/Database.h"
#include "suite/db/Seed.h"
#include "suite/db/ServerConfig.h"

namespace httpsite {

std::string HttpAddress(const std::string& address, int port, bool tls) {
  const bool v6 = address.find(':') != std::string::npos;
  return std::string(tls ? "https://" : "http://") + (v6 ? "[" + address + "]" : address) + ":" +
         std::to_string(port);
}

bool IsServiceOption(std::string_view option) {
  return option == "--db" || option == "--port" || option == "--listen" || option == "--timeout" ||
         option == "--per-address" || option == "--request-time" || option == "--tls-cert" ||
         option == "--tls-key";
}

void ReadServiceOption(const std::string& option, const std::string& value,
                       TServiceOptions& options) {
  // An option outside this list leaves Options unchanged. Port 0 is accepted and leaves the choice
  // of port to the system.
  if (option == "--db")
    options.DatabaseFile = value;
  else if (option == "--port")
    options.Port = platform::OptionNumber(option, value, 0, 65535);
  else if (option == "--listen")
    options.ListenAddress = value;
  else if (option == "--timeout")
    options.TimeoutSeconds = static_cast<unsigned>(platform::OptionNumber(option, value, 1, 3600));
  else if (option == "--per-address")
    options.MaxPerAddress = static_cast<unsigned>(platform::OptionNumber(option, value, 1, 1000));
  else if (option == "--tls-cert")
    options.CertificateFile = value;
  else if (option == "--tls-key")
    options.KeyFile = value;
  else if (option == "--request-time")
    options.RequestSeconds = static_cast<unsigned>(platform::OptionNumber(option, value, 1, 3600));
}

bool CheckDatabase(const char* program, TServiceOptions& options) {
  if (options.DatabaseFile.empty()) {
    // Only used when no --db was given. The configured file is written back into Options, so
    // serving uses the same one.
    const suitedb::ServerConfig config = suitedb::LoadServerConfig();
    if (!config.Error.empty()) {
      std::fprintf(stderr, "%s: no database: %s\n", program, config.Error.c_str());
      return false;
    }
    options.DatabaseFile = config.DatabaseFile;
  }
  try {
    // The database is opened once and closed at the end of the try block. Any std::exception, from
    // opening or from the version check, becomes the message.
    suitedb::Database db = suitedb::Database::Open(options.DatabaseFile);
    suitedb::CheckSchemaVersion(db);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: cannot use the database: %s\n", program, e.what());
    return false;
  }
  return true;
}

}  // namespace httpsite
