// vkrunner: the application server's job runner. It runs the jobs the
// report server stored when they are due, each through the report's work
// library in a host process of its own, and keeps every run's end in the
// suite's database. See README.md.

#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "platform/core/SysUtils.h"
#include "suite/JobRunner/LocalTime.h"
#include "suite/JobRunner/ModuleHost.h"
#include "suite/JobRunner/Runner.h"
#include "suite/db/ServerConfig.h"

namespace {

// This points at the runner only while Run is active, so a signal outside that window does
// nothing.
jobrunner::TRunner* g_runner = nullptr;

void OnSignal(int) {
  // The handler only asks the runner to stop; Run then returns normally, so the closing line is
  // still printed.
  if (g_runner) g_runner->Stop();
}

int Usage() {
  std::cerr << "usage: vkrunner [--db FILE] [--workers N] [--lease SECONDS] [--time-limit "
               "SECONDS] [--notice-lease SECONDS] [--poll MS] [--memory-limit MB] "
               "[--work-folder DIR]... [--now \"yyyy-mm-dd hh:nn:ss\"] [--once]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, --host, turns this process into a module host. It reads runs from
  // standard input and answers on descriptor 3.
  if (argc == 2 && std::strcmp(argv[1], "--host") == 0) {
    // Work libraries draw their report files with Qt, which wants its GUI
    // application; a server has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return jobrunner::ServeHost(0, 3);
  }
  jobrunner::TRunnerOptions options;
  const suitedb::ServerConfig config = suitedb::LoadServerConfig();
  options.Database = config.DatabaseFile;
  std::vector<std::string> extraFolders;
  try {
    // The environment's memory limit is read before the arguments, so --memory-limit overrides it.
    if (const char* memory = std::getenv("VK_HOST_MEMORY_MB"); memory && *memory)
      options.HostMemoryMb = platform::OptionNumber("VK_HOST_MEMORY_MB", memory, 0, 1 << 20);
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      // value consumes the next argument by advancing i, and raises when the option is the last
      // one.
      const auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw platform::EConvertError("no value for " + a);
        return argv[++i];
      };
      if (a == "--db") {
        options.Database = value();
      } else if (a == "--workers") {
        options.Workers = platform::OptionNumber(a, value(), 1, 64);
      } else if (a == "--lease") {
        // Seconds are widened to 64 bits before becoming milliseconds: 3600 gives 3600000.
        options.LeaseMs = int64_t{platform::OptionNumber(a, value(), 1, 3600)} * 1000;
      } else if (a == "--notice-lease") {
        options.NoticeLeaseMs = int64_t{platform::OptionNumber(a, value(), 1, 3600)} * 1000;
      } else if (a == "--time-limit") {
        options.TimeLimitSeconds = platform::OptionNumber(a, value(), 1, 86400);
      } else if (a == "--memory-limit") {
        options.HostMemoryMb = platform::OptionNumber(a, value(), 0, 1 << 20);
      } else if (a == "--poll") {
        options.PollMs = platform::OptionNumber(a, value(), 1, 60000);
      } else if (a == "--work-folder") {
        // A trailing delimiter is added because FindWorkLibrary appends the file name directly.
        extraFolders.push_back(platform::IncludeTrailingPathDelimiter(value()));
      } else if (a == "--now") {
        // A clock that stands still at a wall-clock time (for tests and
        // for catching up by hand).
        const std::string text = value();
        const std::optional<jobrunner::TLocalTime> local = jobrunner::ParseLocalText(text);
        const std::optional<int64_t> instant =
            local ? jobrunner::LocalToInstant(*local) : std::nullopt;
        if (!instant) throw platform::EConvertError("Invalid time '" + text + "' for --now");
        // Every call to NowMs returns this same instant.
        const int64_t ms = *instant * 1000;
        options.NowMs = [ms] { return ms; };
      } else if (a == "--once") {
        options.UntilIdle = true;
      } else {
        // An unknown option prints the usage text and exits with 2.
        return Usage();
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "vkrunner: " << e.what() << "\n";
    // A bad value or a missing value also ends with the usage text and exit code 2.
    return Usage();
  }
  if (options.Database.empty()) {
    // With neither --db nor a configured file, the program exits with 1 and gives the
    // configuration's reason.
    std::cerr << "vkrunner: no database (" << config.Error << ")\n";
    return 1;
  }
  // The host program is this same executable, taken from the program folder.
  options.HostProgram = platform::ProgramFolder() + "vkrunner";
  // Search order: the --work-folder folders first, then the configured folders, then the program
  // folder. FindWorkLibrary takes the first match.
  options.WorkFolders = extraFolders;
  options.WorkFolders.insert(options.WorkFolders.end(), config.WorkFolders.begin(),
                             config.WorkFolders.end());
  options.WorkFolders.push_back(platform::IncludeTrailingPathDelimiter(platform::ProgramFolder()));
  options.OutputFolder = config.InstallPath + "Reports/";
  options.Name = "vkrunner";
  options.Log = [](const std::string& line) { std::cerr << "vkrunner: " << line << std::endl; };
  try {
    jobrunner::TRunner runner(options);
    g_runner = &runner;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    std::cout << "vkrunner: running " << options.Workers << " workers on " << options.Database
              << std::endl;
    const int ended = runner.Run();
    // The pointer is cleared before the runner is destroyed, so a late signal cannot reach it.
    g_runner = nullptr;
    std::cout << "vkrunner: stopped after " << ended << " runs" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "vkrunner: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
