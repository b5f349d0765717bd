/*
 * Turns the command-line words after the program name into an Arguments value. It recognises only
 * the help flag itself and passes every other option, with the word after it as its value, to
 * httpsite's service-option reader, which fills ServerOptions. UsageText gives the matching text
 * for users.
 */
#include "suite/web/Portal/ServerArguments.h"

#include "platform/core/Exception.h"

namespace portal {

Arguments ParseArguments(const std::vector<std::string>& args) {
  Arguments result;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Help does not stop parsing, so a later bad option still throws.
    if (option == "--help" || option == "-h") {
      result.Help = true;
      continue;
    }
    if (!httpsite::IsServiceOption(option))
      throw platform::EConvertError("Unknown option '" + option + "'");
    // An option that comes last, or is followed by an empty word, has no value; for {"--port"}
    // this throws "Missing value for --port".
    if (i + 1 >= args.size() || args[i + 1].empty())
      throw platform::EConvertError("Missing value for " + option);
    // The pre-increment uses up the value word. For {"--port", "8213"}, i goes from 0 to 1 here
    // and to 2 in the loop, so the loop ends.
    httpsite::ReadServiceOption(option, args[++i], result.Options);
  }
  return result;
}

const char* UsageText() {
  return "usage: vkportal [--db FILE] [--port PORT] [--listen ADDRESS] [--timeout SECONDS]\n"
         "                [--per-address CONNECTIONS] [--request-time SECONDS]\n"
         "Serves the company portal's users (POST /PortalWS, method PORTAL.getAllUser)\n"
         "from the suite's database: FILE, else the configured one (ServerPath,\n"
         "BrantorS.ini). PORT is 8213 unless given (0: a free port); ADDRESS is\n"
         "127.0.0.1 unless given. A connection without traffic for --timeout\n"
         "SECONDS (10) is closed, and one whose request (headers and body) is not\n"
         "whole --request-time SECONDS (10) after it opened; one client address has\n"
         "at most --per-address CONNECTIONS (16) at once.\n";
}

}  // namespace portal
