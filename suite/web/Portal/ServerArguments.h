#pragma once

#include <string>
#include <vector>

#include "suite/web/Portal/PortalServer.h"

namespace portal {

/* What the command line of vkportal asks for:

     vkportal [--db FILE] [--port PORT] [--listen ADDRESS] [--timeout SECONDS]
              [--per-address CONNECTIONS] [--request-time SECONDS]

   Without --db, Options.DatabaseFile stays empty (the configured database
   is meant); the port defaults to kDefaultPort and the address to
   loopback. */
struct Arguments {
  ServerOptions Options;
  bool Help = false;
};

/* Parses the arguments after the program name. Raises platform::EConvertError
   with a message for the user for an unknown option, a missing value or a
   number out of range. */
Arguments ParseArguments(const std::vector<std::string>& args);

/* The usage text printed for --help and after a bad argument. */
const char* UsageText();

}  // namespace portal
