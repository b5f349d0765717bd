/*
 * Starts child processes with fork and execve, using an environment built from this process's own.
 * Run pipes standard input, output and error, drains both until the deadline, kills the child on
 * timeout and decodes its status. TServerProcess waits for the server's first standard-output line
 * to start with the ready text and keeps the rest as Announced. Stop sends SIGTERM, then SIGKILL
 * about ten seconds later. TSocketDaemon and TDefaultInstallation build on these for vksocketd and
 * the install script.
 */
#include "suite/db/test/TestProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

// The inherited environment is read through this.
extern char** environ;

namespace suitedb {

namespace {

// The name of an entry "NAME=VALUE" (or of a bare "NAME").
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with Overrides put in place of the variables
// of the same names; a bare "NAME" among them leaves the variable out.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
  // Entries with "=" come first, then inherited entries that no override names. For overrides
  // {"A=1","B"} and an environment A=0, B=2, C=3, the result is {"A=1","C=3"}.
  std::vector<std::string> env;
  for (const std::string& o : overrides)
    if (o.find('=') != std::string::npos) env.push_back(o);
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = NameOf(entry);
    bool replaced = false;
    for (const std::string& o : overrides) replaced = replaced || NameOf(o) == name;
    if (!replaced) env.push_back(entry);
  }
  return env;
}

// The pointers point into Texts, which must outlive them unchanged. The trailing nullptr ends the
// list, as execve needs.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both pipes until the child closes them or the deadline passes;
// false when the deadline passed first.
bool Drain(int out, int err, std::string& output, std::string& errors,
           std::chrono::steady_clock::time_point deadline) {
  // Both pipes are read together so a child blocked on a full standard-error pipe cannot stall the
  // read of standard output.
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The 100 ms poll timeout lets the deadline be checked even when the child prints nothing.
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[8192];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // A read of 0 (end of file) or an error retires that pipe; poll ignores its negative
      // descriptor from then on.
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? output : errors).append(buffer, static_cast<size_t>(n));
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> TRun::Lines() const {
  std::vector<std::string> lines;
  std::istringstream in(Output);
  // The text is split at "\n", and a final newline adds no empty last line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TRun Run(const std::string& program, const std::vector<std::string>& arguments,
         const std::vector<std::string>& environment, const std::string& input,
         int timeoutSeconds) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the exec'd child; dup2's copies on 0, 1 and 2 do
  // not carry the flag and survive.
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  // execve does no PATH search, so program must be a path.
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = ChildEnvironment(environment);
  // Everything is built before fork, so the child only calls dup2, execve and _exit.
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // A failed execve leaves the child to exit with 127, which shows up as ExitCode 127 rather than
  // an exception.
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Scenarios are small: the pipe takes them whole before the child reads.
  if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
    // The child is gone already; its exit code tells why.
  }
  ::close(in[1]);
  TRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  run.TimedOut = !Drain(out[0], err[0], run.Output, run.Errors, deadline);
  ::close(out[0]);
  ::close(err[0]);
  // SIGKILL is sent only after a timeout; waitpid then reaps the child either way.
  if (run.TimedOut) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by SIGKILL, for example, reports 128 + 9 = 137.
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TServerProcess::TServerProcess(std::vector<std::string> arguments,
                               const std::vector<std::string>& environment,
                               const std::string& ready, const std::string& logFile,
                               int descriptorLimit) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> env = ChildEnvironment(environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(env);
  // The log is truncated and opened with mode 0600. If it cannot be opened, the child keeps the
  // inherited standard error.
  const int log = logFile.empty()
                      ? -1
                      : ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    if (log >= 0) ::dup2(log, 2);
    // The limit is set in the child before execve, so it applies to the server alone.
    if (descriptorLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(descriptorLimit),
                         static_cast<rlim_t>(descriptorLimit)};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (log >= 0) ::close(log);
  ::close(out[1]);
  std::string line;
  char c;
  pollfd fd = {out[0], POLLIN, 0};
  // One byte at a time, so nothing past the first newline is consumed. Each byte may wait up to 10
  // seconds.
  while (line.find('\n') == std::string::npos && ::poll(&fd, 1, 10000) > 0 &&
         ::read(out[0], &c, 1) == 1)
    line += c;
  ::close(out[0]);
  // The line must start with Ready and end in a newline; a child that exits or stays silent first
  // is killed and reaped.
  if (line.rfind(ready, 0) != 0 || line.empty() || line.back() != '\n') {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error(arguments[0] + " did not start: " + line);
  }
  announced_ = line.substr(ready.size(), line.size() - ready.size() - 1);
}

TServerProcess::~TServerProcess() { Stop(); }

bool TServerProcess::Running() const {
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child runs; once it has ended, this call reaps it.
  return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
}

int TServerProcess::Stop() {
  // Later calls return the exit code recorded by the first.
  if (pid_ <= 0) return exitCode_;
  ::kill(pid_, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  // The loop runs 1000 times at 10 ms, about ten seconds of grace before SIGKILL.
  for (int i = 0; i < 1000 && (ended = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exitCode_;
}

TSocketDaemon::TSocketDaemon(const std::string& program, const std::string& registryFile,
                             const std::vector<std::string>& extraArguments, int descriptorLimit)
    : process_(
          [&] {
            // Port 0 lets vksocketd choose its port, and the registry file is passed both as an
            // argument and as VRK_REGISTRY. No log file is given, so its standard error is
            // inherited.
            std::vector<std::string> args = {program, "--port", "0", "--registry", registryFile};
            args.insert(args.end(), extraArguments.begin(), extraArguments.end());
            return args;
          }(),
          {"VRK_REGISTRY=" + registryFile}, "vksocketd: listening on ", {}, descriptorLimit) {
  // "HOST:PORT"
  const std::string& address = process_.Announced();
  // The last ":" is used, so a host containing colons still yields the port. std::stoi raises
  // std::invalid_argument when no number follows.
  port_ = std::stoi(address.substr(address.rfind(':') + 1));
}

TDefaultInstallation::TDefaultInstallation(const std::string& binFolder,
                                           const std::string& prefix) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  home_ = root_ + "/vrk/";
  // The script runs with the default 60-second timeout, and VRK_HOME tells it where to install.
  const TRun run = Run("/bin/bash", {VK_INSTALL_SCRIPT, binFolder}, {"VRK_HOME=" + home_});
  if (run.ExitCode != 0) {
    std::error_code ignored;
    // The folder is removed here because the destructor does not run for a constructor that
    // throws.
    std::filesystem::remove_all(root_, ignored);
    throw std::runtime_error("install.sh failed: " + run.Errors);
  }
}

TDefaultInstallation::~TDefaultInstallation() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace suitedb
