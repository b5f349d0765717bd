#pragma once

#include <string>
#include <vector>

#include "suite/web/WebReport/SiteServer.h"

namespace webreport {

/* What the command line of vkwebreport asks for:

     vkwebreport [--db FILE] [--port PORT] [--listen ADDRESS] [--base PATH]
                 [--timeout SECONDS] [--per-address CONNECTIONS]
                 [--request-time SECONDS] [--register]

   Without --db, Options.DatabaseFile stays empty (the configured database
   is meant); the port defaults to kDefaultPort, the address to loopback
   and the base path to kDefaultBasePath. --register: point the table
   web_site at the site's address and end instead of serving. */
struct Arguments {
  ServerOptions Options;
  bool Help = false;
  bool Register = false;
};

/* Parses the arguments after the program name. Raises platform::EConvertError
   with a message for the user for an unknown option, a missing value, a
   number out of range or a malformed base path. */
Arguments ParseArguments(const std::vector<std::string>& args);

/* The usage text printed for --help and after a bad argument. */
const char* UsageText();

}  // namespace webreport
