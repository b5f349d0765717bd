#pragma once

// The job runner: workers that claim due runs from the shared database, run
// them through the report's work library in a host process, and record how
// they ended.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jobrunner {

/* A host's memory limit when neither --memory-limit nor VK_HOST_MEMORY_MB
   sets one. */
constexpr int64_t kDefaultHostMemoryMb = 4096;

struct TRunnerOptions {
  std::string Database;                  // the suite's database file
  std::string HostProgram;               // the runner's program (started with --host)
  std::vector<std::string> WorkFolders;  // where the work libraries are, each ending in "/"
  std::string OutputFolder;              // where the work libraries write (ending in "/")
  int Workers = 2;
  int64_t LeaseMs = 30000;  // a claim's lease, renewed every third of it
  /* A notice's lease: longer than sending one may take (a mail waits 40 s
     at most), as a notice is not renewed while it is sent. */
  int64_t NoticeLeaseMs = 60000;
  int PollMs = 200;            // how often an idle worker looks again
  int TimeLimitSeconds = 600;  // for one run
  /* The address space a host process may take, in MiB (0: no limit): a
     work library that wants more gets std::bad_alloc and its run fails. */
  int64_t HostMemoryMb = kDefaultHostMemoryMb;
  bool UntilIdle = false;       // stop when no run is due
  int MaxRuns = 0;              // stop after that many runs ended (0: no limit)
  std::string Name = "runner";  // part of every claim, for the operator
  /* The clock (milliseconds since 1970 UTC); the system's when empty. */
  std::function<int64_t()> NowMs;
  /* A line for the operator's log. */
  std::function<void(const std::string&)> Log;
};

/* The work library of a program: ProgramCode + "S.DLL" in the first work
   folder that has it; "" when none has. */
std::string FindWorkLibrary(const std::vector<std::string>& folders,
                            const std::string& programCode);

class TRunner {
 public:
  explicit TRunner(TRunnerOptions options);
  /* Runs the workers until Stop (or, UntilIdle, until nothing is due);
     returns the number of runs ended. */
  int Run();
  /* Asks the workers to stop after their current runs. */
  void Stop() { stop_ = true; }

 private:
  void Work(int index);
  int64_t NowMs() const;

  TRunnerOptions options_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ended_{0};
};

}  // namespace jobrunner
