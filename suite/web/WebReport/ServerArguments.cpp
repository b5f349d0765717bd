/*
 * Turns the command line of vkwebreport into Arguments: --help (or -h) and --register only set
 * flags, while --base and every option httpsite accepts as a service option take the next argument
 * as their value. Any other option, or one left without its value, raises platform::EConvertError
 * with a message for the user.
 */
#include "suite/web/WebReport/ServerArguments.h"

#include "platform/core/Exception.h"

namespace webreport {

Arguments ParseArguments(const std::vector<std::string>& args) {
  Arguments result;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") {
      result.Help = true;
      continue;
    }
    if (option == "--register") {
      result.Register = true;
      continue;
    }
    // The option is checked by name before its value, so a mistyped option is reported as unknown
    // rather than as missing a value.
    if (!httpsite::IsServiceOption(option) && option != "--base")
      throw platform::EConvertError("Unknown option '" + option + "'");
    // The base path may be empty (the site at the server's root).
    if (i + 1 >= args.size() || (args[i + 1].empty() && option != "--base"))
      throw platform::EConvertError("Missing value for " + option);
    // The pre-increment consumes the value so the loop resumes after it: {"--base", ""} puts the
    // site at the root, while {"--port", ""} raises Missing value.
    const std::string& value = args[++i];
    if (option == "--base") {
      if (!IsBasePath(value))
        throw platform::EConvertError("'" + value + "' is not a base path such as " +
                                      kDefaultBasePath);
      result.Options.BasePath = value;
    } else {
      httpsite::ReadServiceOption(option, value, result.Options);
    }
  }
  return result;
}

const char* UsageText() {
  return "usage: vkwebreport [--db FILE] [--port PORT] [--listen ADDRESS] [--base PATH]\n"
         "                   [--timeout SECONDS] [--per-address CONNECTIONS]\n"
         "                   [--request-time SECONDS] [--register]\n"
         "Serves the web reports (GET PATH/Server/ReportView.aspx) from the tables of\n"
         "prepared data of the suite's database: FILE, else the configured one\n"
         "(ServerPath, BrantorS.ini). PORT is 8080 unless given (0: a free port);\n"
         "ADDRESS is 127.0.0.1 and PATH /VrkWebReport unless given. A connection\n"
         "without traffic for --timeout SECONDS (10) is closed, and one whose request\n"
         "is not whole --request-time SECONDS (10) after it opened; one client\n"
         "address has at most --per-address CONNECTIONS (16) at once. --register\n"
         "points the table web_site at http://ADDRESS:PORT/PATH and ends.\n";
}

}  // namespace webreport
