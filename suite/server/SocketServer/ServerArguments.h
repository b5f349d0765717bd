#pragma once

#include <functional>
#include <string>
#include <vector>

#include "suite/server/SocketServer/SocketServer.h"

namespace socketserver {

/* What the command line of vksocketd asks for:

     vksocketd [--port PORT] [--listen ADDRESS] [--workers N]
               [--registry FILE] [--class NAME]... [--stall-timeout SECONDS]
               [--idle-timeout SECONDS] [--per-address N]
               [--objects-per-address N]
               [--tls-cert FILE --tls-key FILE [--tls-loopback]]

   Without --port the port is the server settings' (settingsPort is asked
   only then). The address defaults to loopback; --registry names the
   registry file the server objects' classes are looked up in; --class, once
   or more, names the classes clients may create in place of the server's
   own (ServerOptions::ServerClasses); --per-address and
   --objects-per-address set what one client address may hold
   (ServerOptions::MaxConnectionsPerAddress, MaxObjectsPerAddress);
   --tls-cert and --tls-key, both or neither, name the TLS certificate and
   key (ServerOptions::TlsCertificateFile, TlsKeyFile), and --tls-loopback,
   only with them, has clients on this machine speak TLS too. */
struct Arguments {
  ServerOptions Options;
  std::string RegistryFile;  // empty: the platform's default
  bool Help = false;
};

/* Parses the arguments after the program name. Raises platform::EConvertError
   with a message for the user for an unknown option, a missing value or a
   number out of range. */
Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::function<int()>& settingsPort);

/* The port of the server settings: "BrantorS.ini", section "DBPasswordCtrl",
   key "ServerPort", as the runtime's server reader gives it; 211 when the
   settings cannot be read. */
int PortFromSettings();

/* True when the options let clients create one of the suite's own server
   classes ("ReportCounterS.dmReportCounter", "PilgarServerS.dmSystem"):
   such a server signs its users in; one of the tests' own classes only
   (--class) needs no sign-in. */
bool HostsSuiteClasses(const ServerOptions& options);

/* The usage text printed for --help and after a bad argument. */
const char* UsageText();

}  // namespace socketserver
