#pragma once

// Work libraries run in a process of their own: the runner keeps one host
// process per worker (its own program started with --host), hands it a run
// at a time and waits for the answer within a time limit. A library that
// crashes, or hangs, takes only the host with it; the run fails with the
// reason and the next run gets a new host. A host may take no more address
// space than its memory limit: a library that wants more gets
// std::bad_alloc, and a host that ran out of memory (or was killed, as the
// kernel kills a process when the machine runs out) is replaced.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/core/Variant.h"

namespace jobrunner {

struct TRunResult {
  bool Done = false;
  std::string Message;  // UTF-8: the library's message, or why the run failed
};

/* Whether a host's memory limit applies in this build (not under a
   sanitizer, which reserves far more address space than it uses). */
bool HostMemoryLimitApplies();

class TModuleHost {
 public:
  /* Program: the runner's own program, which serves as the host with the
     argument --host; MemoryLimitMb: the host's address space in MiB (0: no
     limit). */
  explicit TModuleHost(std::string program, int64_t memoryLimitMb = 0);
  ~TModuleHost();
  TModuleHost(const TModuleHost&) = delete;
  TModuleHost& operator=(const TModuleHost&) = delete;

  /* Runs Args through the controller of the work library at Path; a run
     that has not answered within TimeLimitSeconds is ended. */
  TRunResult Run(const std::string& path, const platform::Variant& args, int timeLimitSeconds);

 private:
  void Start();
  /* Ends the host (killed when Kill, else when it does not end by itself
     once its input is closed); the text of how it ended. */
  std::string Stop(bool kill);

  std::string program_;
  int64_t memoryLimitMb_ = 0;
  pid_t pid_ = -1;
  bool killedBySystem_ = false;  // the last host ended by a SIGKILL not ours
  int toHost_ = -1, fromHost_ = -1;
  std::string pending_;
};

/* The host's side: reads runs from In (a line each), runs them and answers
   on Out (descriptor 3 in a host the runner started), until In ends. Work libraries stay loaded.
   A run that ran out of memory is answered as failed, marked for the runner
   to replace the host. Returns the exit code. */
int ServeHost(int in, int out);

}  // namespace jobrunner
