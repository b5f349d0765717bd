/*
 * Turns the portal server's command-line arguments into Arguments. --help or -h sets Help, and
 * parsing continues. The four value options each take the next argument, and a repeated option
 * overrides the earlier one. Anything else raises EConvertError.
 */
#include "suite/Portal/ServerArguments.h"

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"

namespace portal {

Arguments ParseArguments(const std::vector<std::string>& args) {
  Arguments result;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") {
      result.Help = true;
      continue;
    }
    if (option != "--db" && option != "--port" && option != "--listen" && option != "--timeout")
      throw platform::EConvertError("Unknown option '" + option + "'");
    // An empty value counts as missing, so --db "" is refused.
    if (i + 1 >= args.size() || args[i + 1].empty())
      throw platform::EConvertError("Missing value for " + option);
    const std::string& value = args[++i];
    if (option == "--db") {
      result.Options.DatabaseFile = value;
    } else if (option == "--port") {
      result.Options.Port = platform::OptionNumber(option, value, 0, 65535);
    } else if (option == "--listen") {
      result.Options.ListenAddress = value;
    } else {
      // The only case left is --timeout, which takes 1 to 3600 seconds.
      result.Options.TimeoutSeconds =
          static_cast<unsigned>(platform::OptionNumber(option, value, 1, 3600));
    }
  }
  return result;
}

const char* UsageText() {
  return "usage: vkportal [--db FILE] [--port PORT] [--listen ADDRESS] [--timeout SECONDS]\n"
         "Serves the company portal's users (POST /PortalWS, method PORTAL.getAllUser)\n"
         "from the suite's database: FILE, else the configured one (ServerPath,\n"
         "BrantorS.ini). PORT is 8213 unless given (0: a free port); ADDRESS is\n"
         "127.0.0.1 unless given. A connection without traffic for SECONDS (10)\n"
         "is closed.\n";
}

}  // namespace portal
