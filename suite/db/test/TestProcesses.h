#pragma once

// Child processes for the tests and measurements of the suite's programs: a
// program run to its end with its output captured, a server program (such as
// vksocketd) kept running for a while, and the default installation
// scripts/install.sh writes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace suitedb {

/* How a child process ended and what it printed. */
struct TRun {
  int ExitCode = -1;   // 128 + signal when it was killed
  std::string Output;  // standard output
  std::string Errors;  // standard error
  bool TimedOut = false;
  std::vector<std::string> Lines() const;
};

/* Runs Program with Arguments and standard input Input, with Environment
   (entries "NAME=VALUE") in place of the variables of the same names of this
   process; an entry "NAME" without "=" leaves that variable out. The child
   is killed after TimeoutSeconds. Raises std::runtime_error when the child
   cannot be started. */
TRun Run(const std::string& program, const std::vector<std::string>& arguments,
         const std::vector<std::string>& environment, const std::string& input = {},
         int timeoutSeconds = 60);

/* A server program kept running from construction to Stop or destruction
   (SIGTERM, waited for; killed after 10 s). Arguments[0] is the program,
   Environment as for Run. It must announce itself with a first line of
   standard output that starts with Ready; the rest of that line is
   Announced(). Its standard error goes to LogFile when one is named, else
   to this process's. When DescriptorLimit is not 0 it gets that many file
   descriptors at most (soft and hard limit). Raises std::runtime_error
   (with the line it printed) when it does not announce itself within 10 s. */
class TServerProcess {
 public:
  TServerProcess(std::vector<std::string> arguments, const std::vector<std::string>& environment,
                 const std::string& ready, const std::string& logFile = {},
                 int descriptorLimit = 0);
  ~TServerProcess();
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  const std::string& Announced() const { return announced_; }
  pid_t Pid() const { return pid_; }
  /* Whether the process is still running (it has not ended or been killed). */
  bool Running() const;
  /* Ends it (SIGTERM) and gives its exit code (128 + signal when killed);
     later calls give the same code. */
  int Stop();

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::string announced_;
};

/* vksocketd on a port of its own choosing (--port 0), serving the classes of
   RegistryFile, from construction to destruction (SIGTERM, then waited for),
   with ExtraArguments after its own and, when DescriptorLimit is not 0, that
   many file descriptors at most (soft and hard limit). Raises
   std::runtime_error when it does not say where it listens. */
class TSocketDaemon {
 public:
  TSocketDaemon(const std::string& program, const std::string& registryFile,
                const std::vector<std::string>& extraArguments = {}, int descriptorLimit = 0);

  int Port() const { return port_; }
  pid_t Pid() const { return process_.Pid(); }
  /* Whether the process is still running (it has not ended or been killed). */
  bool Running() const { return process_.Running(); }

 private:
  TServerProcess process_;
  int port_ = 0;
};

/* The suite's default installation, written by scripts/install.sh for the
   programs of BinFolder into a new temporary folder named after Prefix
   ("/tmp/<prefix>-XXXXXX"): client and server on this machine, the server
   object made in process. The folder is removed on destruction. Raises
   std::runtime_error, with what the script printed on standard error, when
   the script fails. */
class TDefaultInstallation {
 public:
  TDefaultInstallation(const std::string& binFolder, const std::string& prefix);
  ~TDefaultInstallation();
  TDefaultInstallation(const TDefaultInstallation&) = delete;
  TDefaultInstallation& operator=(const TDefaultInstallation&) = delete;

  const std::string& Root() const { return root_; }  // the temporary folder
  const std::string& Home() const { return home_; }  // Root() + "/vrk/"
  std::string RegistryFile() const { return home_ + "registry.reg"; }

 private:
  std::string root_;
  std::string home_;
};

}  // namespace suitedb
