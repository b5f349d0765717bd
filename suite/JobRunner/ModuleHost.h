#pragma once

// Work libraries run in a process of their own: the runner keeps one host
// process per worker (its own program started with --host), hands it a run
// at a time and waits for the answer within a time limit. A library that
// crashes, or hangs, takes only the host with it; the run fails with the
// reason and the next run gets a new host.

#include <sys/types.h>

#include <string>

#include "platform/core/Variant.h"

namespace jobrunner {

struct TRunResult {
  bool Done = false;
  std::string Message;  // UTF-8: the library's message, or why the run failed
};

class TModuleHost {
 public:
  /* Program: the runner's own program, which serves as the host with the
     argument --host. */
  explicit TModuleHost(std::string program);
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
  pid_t pid_ = -1;
  int toHost_ = -1, fromHost_ = -1;
  std::string pending_;
};

/* The host's side: reads runs from In (a line each), runs them and answers
   on Out (descriptor 3 in a host the runner started), until In ends. Work libraries stay loaded.
   Returns the exit code. */
int ServeHost(int in, int out);

}  // namespace jobrunner
