/*
 * Turns the vksocketd command line into an Arguments value and answers the other questions main
 * asks about the program's setup: the port from the server settings, whether the hosted classes
 * are the suite's own, and the usage text. ParseArguments starts from a default ServerOptions and
 * reads the arguments in one pass, each option overwriting what its default or an earlier copy
 * set. The TLS options are checked against each other only after the loop, so their order does not
 * matter. The settings port is asked for last, and only when no --port and no --help was given.
 */
#include "suite/server/SocketServer/ServerArguments.h"

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "runtime/BrantorINI.h"

namespace socketserver {

Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::function<int()>& settingsPort) {
  Arguments result;
  // Decides whether settingsPort is called at the end; "--port 0" counts as given, so a port
  // chosen by the system never falls back to the settings.
  bool portGiven = false;
  // The first --class clears the default class list so that named classes replace the server's
  // own; each later --class appends.
  bool classGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Parsing goes on after --help, so a bad option anywhere still raises rather than printing the
    // usage.
    if (option == "--help" || option == "-h") {
      result.Help = true;
      continue;
    }
    // The options without a value are handled before the value check below.
    if (option == "--tls-loopback") {
      result.Options.TlsOnLoopback = true;
      continue;
    }
    // Every other accepted option takes a value; anything else, including a bare value such as
    // "211", is refused here.
    if (option != "--port" && option != "--listen" && option != "--workers" &&
        option != "--registry" && option != "--class" && option != "--stall-timeout" &&
        option != "--idle-timeout" && option != "--per-address" &&
        option != "--objects-per-address" && option != "--tls-cert" && option != "--tls-key") {
      throw platform::EConvertError("Unknown option '" + option + "'");
    }
    if (i + 1 >= args.size()) throw platform::EConvertError("Missing value for " + option);
    // The ++i consumes the value so the loop does not read it as an option; whatever follows is
    // taken, even text beginning with "--".
    const std::string& value = args[++i];
    if (option == "--port") {
      result.Options.Port = platform::OptionNumber(option, value, 0, 65535);
      portGiven = true;
    } else if (option == "--listen") {
      if (value.empty()) throw platform::EConvertError("Missing value for " + option);
      result.Options.ListenAddress = value;
    } else if (option == "--workers") {
      result.Options.Workers = platform::OptionNumber(option, value, 1, 256);
    } else if (option == "--registry") {
      result.RegistryFile = value;
    } else if (option == "--class") {
      if (value.empty()) throw platform::EConvertError("Missing value for " + option);
      // Example: "--class A --port 1 --class B" gives [A, B], not the defaults plus A and B.
      if (!classGiven) result.Options.ServerClasses.clear();
      classGiven = true;
      result.Options.ServerClasses.push_back(value);
    } else if (option == "--stall-timeout") {
      result.Options.StallTimeout =
          std::chrono::seconds(platform::OptionNumber(option, value, 1, 3600));
    } else if (option == "--idle-timeout") {
      // Unlike --stall-timeout, 0 is allowed here: per the usage text, idle connections are then
      // never closed.
      result.Options.IdleTimeout =
          std::chrono::seconds(platform::OptionNumber(option, value, 0, 86400));
    } else if (option == "--tls-cert" || option == "--tls-key") {
      if (value.empty()) throw platform::EConvertError("Missing value for " + option);
      (option == "--tls-cert" ? result.Options.TlsCertificateFile : result.Options.TlsKeyFile) =
          value;
    } else if (option == "--per-address") {
      result.Options.MaxConnectionsPerAddress =
          static_cast<size_t>(platform::OptionNumber(option, value, 0, 65536));
    } else {
      // Only --objects-per-address is left to reach this branch after the filter above.
      result.Options.MaxObjectsPerAddress =
          static_cast<size_t>(platform::OptionNumber(option, value, 0, 262144));
    }
  }
  const ServerOptions& o = result.Options;
  // Both set or both empty: a certificate without its key, or a key alone, is refused.
  if (o.TlsCertificateFile.empty() != o.TlsKeyFile.empty())
    throw platform::EConvertError("TLS needs both --tls-cert FILE and --tls-key FILE");
  if (o.TlsOnLoopback && o.TlsCertificateFile.empty())
    throw platform::EConvertError("--tls-loopback needs --tls-cert FILE and --tls-key FILE");
  // With --help the settings are never read, so help works even when they cannot be.
  if (!portGiven && !result.Help) result.Options.Port = settingsPort();
  return result;
}

int PortFromSettings() {
  const BrantorINI::TBrantorIniS settings;
  const platform::Variant& db = settings.DBSettings;
  // DBSettings must be two-dimensional and large enough to hold (2, 1) before At reads it.
  if (db.DimCount() == 2 && db.HighBound(1) >= 2 && db.HighBound(2) >= 1) {
    const platform::Variant& port = db.At(2, 1);
    if (port.IsNumeric()) return port.AsInteger();
  }
  // Also reached when the value at (2, 1) is not a number, such as the text "port".
  return 211;
}

bool HostsSuiteClasses(const ServerOptions& options) {
  // A default ServerOptions carries the suite's own class list; one case-insensitive match is
  // enough.
  const ServerOptions suite;
  for (const std::string& hosted : options.ServerClasses)
    for (const std::string& own : suite.ServerClasses)
      if (platform::SameText(hosted, own)) return true;
  return false;
}

const char* UsageText() {
  return "usage: vksocketd [--port PORT] [--listen ADDRESS] [--workers N]\n"
         "                 [--registry FILE] [--class NAME]... [--stall-timeout SECONDS]\n"
         "                 [--idle-timeout SECONDS] [--per-address N]\n"
         "                 [--objects-per-address N]\n"
         "                 [--tls-cert FILE --tls-key FILE [--tls-loopback]]\n"
         "Hosts the suite's server objects for socket connections. Without --port\n"
         "the port is ServerPort of [DBPasswordCtrl] in BrantorS.ini (211 when\n"
         "unset); the address is 127.0.0.1 unless --listen names another. A\n"
         "connection idle for --idle-timeout seconds (300; 0 never) is closed.\n"
         "One client address (loopback is one) has at most --per-address\n"
         "connections (64) holding --objects-per-address server objects (128)\n"
         "together; 0 sets no limit.\n"
         "With --tls-cert and --tls-key (PEM) clients beyond this machine speak TLS,\n"
         "and --listen may name an address beyond loopback (refused without them);\n"
         "clients on this machine may speak either, or TLS only with --tls-loopback.\n"
         "Clients may create only the server's classes: ReportCounterS.dmReportCounter\n"
         "and PilgarServerS.dmSystem, or the classes --class names instead.\n";
}

}  // namespace socketserver
