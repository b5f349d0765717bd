// vkrunner: the application server's job runner. It runs the jobs the
// report server stored when they are due, each through the report's work
// library in a host process of its own, and keeps every run's end in the
// suite's database. See README.md.

#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "suite/db/Database.h"
#include "suite/db/Seed.h"
#include "suite/db/ServerConfig.h"
#include "suite/server/JobRunner/ModuleHost.h"
#include "suite/server/JobRunner/Runner.h"
#include "suite/server/JobRunner/ServerArguments.h"

namespace {

jobrunner::TRunner* g_runner = nullptr;

void OnSignal(int) {
  if (g_runner) g_runner->Stop();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--host") == 0) {
    // Work libraries draw their report files with Qt, which wants its GUI
    // application; a server has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return jobrunner::ServeHost(0, 3);
  }
  const suitedb::ServerConfig config = suitedb::LoadServerConfig();
  jobrunner::Arguments arguments;
  try {
    jobrunner::TRunnerOptions defaults;
    defaults.Database = config.DatabaseFile;
    if (const char* memory = std::getenv("VK_HOST_MEMORY_MB"); memory && *memory)
      defaults.HostMemoryMb = platform::OptionNumber("VK_HOST_MEMORY_MB", memory, 0, 1 << 20);
    arguments = jobrunner::ParseArguments(std::vector<std::string>(argv + 1, argv + argc),
                                          std::move(defaults));
  } catch (const std::exception& e) {
    std::cerr << "vkrunner: " << e.what() << "\n" << jobrunner::UsageText();
    return 2;
  }
  if (arguments.Help) {
    std::cout << jobrunner::UsageText();
    return 0;
  }
  jobrunner::TRunnerOptions& options = arguments.Options;
  if (options.Database.empty()) {
    std::cerr << "vkrunner: no database (" << config.Error << ")\n";
    return 1;
  }
  // A database of another schema version stops the runner now; one that
  // cannot be reached yet is waited for by the workers.
  try {
    std::optional<suitedb::Database> db;
    try {
      db.emplace(suitedb::Database::Open(options.Database));
    } catch (const std::exception& e) {
      std::cerr << "vkrunner: the database cannot be used yet: " << e.what() << "\n";
    }
    if (db) suitedb::CheckSchemaVersion(*db);
  } catch (const std::exception& e) {
    std::cerr << "vkrunner: " << e.what() << "\n";
    return 1;
  }
  options.HostProgram = platform::ProgramFolder() + "vkrunner";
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
    std::cout << "vkrunner: running " << options.Workers << " workers on "
              << suitedb::Database::Shown(options.Database) << std::endl;
    const int ended = runner.Run();
    g_runner = nullptr;
    std::cout << "vkrunner: stopped after " << ended << " runs" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "vkrunner: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
