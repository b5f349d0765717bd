/*
 * Builds the runner's options from its command-line words on top of the defaults the caller passes
 * in, and supplies the usage text. ParseArguments reads the words once, left to right. The flags
 * need no value; every other option takes the next word as its value. Numbers are range-checked by
 * platform::OptionNumber. A repeated option keeps its last value, except --work-folder, which adds
 * one folder each time. Any bad word throws platform::EConvertError and stops the parse.
 */
#include "suite/server/JobRunner/ServerArguments.h"

#include <optional>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "suite/server/JobRunner/LocalTime.h"

namespace jobrunner {

Arguments ParseArguments(const std::vector<std::string>& args, TRunnerOptions defaults) {
  Arguments result{std::move(defaults)};
  TRunnerOptions& options = result.Options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") {
      result.Help = true;
      continue;
    }
    if (option == "--once") {
      options.UntilIdle = true;
      continue;
    }
    // Takes the word after the option and moves i past it, so the loop does not read that value as
    // an option. A missing or empty next word is refused, so "--db" followed by "" cannot clear
    // the configured database.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size() || args[i + 1].empty())
        throw platform::EConvertError("Missing value for " + option);
      return args[++i];
    };
    if (option == "--db") {
      options.Database = value();
    } else if (option == "--workers") {
      options.Workers = platform::OptionNumber(option, value(), 1, 64);
    } else if (option == "--lease") {
      // The value is given in seconds and stored in milliseconds, widened to int64_t before the
      // multiply: "--lease 7" becomes 7000.
      options.LeaseMs = int64_t{platform::OptionNumber(option, value(), 1, 3600)} * 1000;
    } else if (option == "--notice-lease") {
      options.NoticeLeaseMs = int64_t{platform::OptionNumber(option, value(), 1, 3600)} * 1000;
    } else if (option == "--time-limit") {
      options.TimeLimitSeconds = platform::OptionNumber(option, value(), 1, 86400);
    } else if (option == "--memory-limit") {
      // Zero is allowed here, unlike the other numbers. The upper bound 1 << 20 is 1048576 MB.
      options.HostMemoryMb = platform::OptionNumber(option, value(), 0, 1 << 20);
    } else if (option == "--poll") {
      options.PollMs = platform::OptionNumber(option, value(), 1, 60000);
    } else if (option == "--work-folder") {
      // "/a" is stored as "/a/", and "b/" stays as it is.
      options.WorkFolders.push_back(platform::IncludeTrailingPathDelimiter(value()));
    } else if (option == "--now") {
      // A clock that stands still at a wall-clock time (for tests and for
      // catching up by hand).
      const std::string& text = value();
      const std::optional<TLocalTime> local = ParseLocalText(text);
      // If the text does not parse, or the local time does not convert to an instant, this gives
      // nothing and the next line throws.
      const std::optional<int64_t> instant = local ? LocalToInstant(*local) : std::nullopt;
      if (!instant) throw platform::EConvertError("Invalid time '" + text + "' for --now");
      const int64_t ms = *instant * 1000;
      // The lambda captures ms by value, so every call returns the same instant and the clock
      // stands still.
      options.NowMs = [ms] { return ms; };
    } else {
      throw platform::EConvertError("Unknown option '" + option + "'");
    }
  }
  return result;
}

const char* UsageText() {
  return "usage: vkrunner [--db FILE] [--workers N] [--lease SECONDS] [--time-limit SECONDS]\n"
         "                [--notice-lease SECONDS] [--poll MS] [--memory-limit MB]\n"
         "                [--work-folder DIR]... [--now \"yyyy-mm-dd hh:nn:ss\"] [--once]\n"
         "Runs the stored jobs of the suite's database (FILE, else the configured one)\n"
         "when they are due, N at a time (2), each through its work library (found in the\n"
         "DIRs, the configured work folders and the program's folder) in a host process\n"
         "limited to MB of memory (VK_HOST_MEMORY_MB, else 4096; 0: no limit). --now\n"
         "stops the clock at that local time; --once ends when no run is due.\n";
}

}  // namespace jobrunner
