/*
 * Starts a program through a middle process that forks it and then exits, so the program no longer
 * has this process as its parent. The result becomes a message for the user. Two pipes carry the
 * news: one from the program to the middle process tells whether exec failed, and one from the
 * middle process back here carries a single TOutcome. The program's standard error goes to a
 * temporary file, read only when it ended badly. Separately, one process-wide address signer and
 * one ticket source are kept behind a single mutex.
 */
#include "platform/core/Launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// What the watching child tells: how the program fared in its first moment.
struct TOutcome {
  int Kind = 0;  // 0 runs or ended well, 1 not started (errno), 2 exit code, 3 signal
  int Value = 0;
};

// An unset, zero, negative or non-numeric value gives the one-second default; "60" gives 60000.
long SettleMilliseconds() {
  const char* set = std::getenv("VK_OPENER_SETTLE");
  const long seconds = set && std::atol(set) > 0 ? std::atol(set) : 1;
  return seconds * 1000;
}

// The monotonic clock keeps a change of the system time from shortening or stretching the settle
// wait.
int64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The last line with text in the file's first 64 KiB.
std::string LastLine(int fd) {
  std::string text(65536, '\0');
  // pread reads from offset 0 whatever the shared file offset is, which the program's writes
  // through its duplicate of the descriptor have moved to the end.
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  // Trailing blanks and line ends go first, so a final "\n" does not leave an empty last line;
  // with no newline left, the whole text is the line.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  const size_t start = text.find_last_of('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

bool WriteAll(int fd, const void* data, size_t size) {
  return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

}  // namespace

std::string StartDetached(const std::vector<std::string>& command) {
  if (command.empty() || command[0].empty()) return "no program is named";
  std::vector<char*> argv;
  // argv points into command's strings, which outlive both forks and the exec; it is built before
  // forking so both children use it as is.
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const long settleMs = SettleMilliseconds();
  // Its standard error goes to a file of its own, read when it ended at once.
  std::unique_ptr<FILE, int (*)(FILE*)> errors(std::tmpfile(), std::fclose);
  // report carries one TOutcome from the middle process back here; O_CLOEXEC keeps its ends out of
  // the executed program.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::string("fork: ") + std::strerror(error);
  }
  if (child == 0) {
    // The middle process: detaches the program from this one (setsid),
    // reports whether it started and how it ended within its first moments,
    // then exits, leaving the program to the system.
    ::close(report[0]);
    ::setsid();
    // started tells exec success from failure: on success exec closes the write end (O_CLOEXEC)
    // and the read sees end of file; on failure the child writes its errno.
    int started[2];
    TOutcome outcome;
    if (::pipe2(started, O_CLOEXEC) != 0) {
      outcome = {1, errno};
      WriteAll(report[1], &outcome, sizeof outcome);
      ::_exit(0);
    }
    const pid_t program = ::fork();
    if (program == 0) {
      ::close(started[0]);
      if (errors) ::dup2(::fileno(errors.get()), 2);
      ::signal(SIGPIPE, SIG_DFL);
      ::execvp(argv[0], argv.data());
      // Reached only when execvp failed; the middle process reaps this child.
      const int error = errno;
      WriteAll(started[1], &error, sizeof error);
      ::_exit(127);
    }
    ::close(started[1]);
    if (program < 0) {
      outcome = {1, errno};
    } else {
      int error = 0;
      ssize_t got;
      // Retries on EINTR; got is sizeof error after a failed exec and 0 after a successful one.
      while ((got = ::read(started[0], &error, sizeof error)) < 0 && errno == EINTR) {
      }
      if (got == static_cast<ssize_t>(sizeof error)) {
        outcome = {1, error};
        ::waitpid(program, nullptr, 0);
      } else {
        // The program runs; it is polled every 10 ms until the settle time is over, so one second
        // is about 100 polls.
        const int64_t until = MonotonicMs() + settleMs;
        for (;;) {
          int status = 0;
          const pid_t ended = ::waitpid(program, &status, WNOHANG);
          if (ended == program) {
            // Exit 0 leaves Kind 0, so a program that ends well in time counts as started, as does
            // one still running at the deadline.
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
              outcome = {2, WEXITSTATUS(status)};
            else if (WIFSIGNALED(status))
              outcome = {3, WTERMSIG(status)};
            break;
          }
          // Any waitpid error other than EINTR ends the watch with Kind 0.
          if (ended < 0 && errno != EINTR) break;
          if (MonotonicMs() >= until) break;
          const timespec pause{0, 10 * 1000 * 1000};
          ::nanosleep(&pause, nullptr);
        }
      }
    }
    WriteAll(report[1], &outcome, sizeof outcome);
    ::_exit(0);
  }
  ::close(report[1]);
  TOutcome outcome;
  ssize_t got;
  // A short or empty read, as when the middle process died before writing, gives "cannot watch"
  // below.
  while ((got = ::read(report[0], &outcome, sizeof outcome)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // Reaps only the middle process, which exits right after reporting; the program itself is never
  // waited for here.
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof outcome)) return "cannot watch " + command[0];
  std::string reason;
  switch (outcome.Kind) {
    case 1:
      return "cannot start " + command[0] + ": " + std::strerror(outcome.Value);
    case 2:
      reason = command[0] + " ended with exit code " + std::to_string(outcome.Value);
      break;
    case 3:
      reason = command[0] + " ended by signal " + std::to_string(outcome.Value);
      break;
    default:
      return "";
  }
  // Only exits and signals get here: exit 3 after writing "no display here" gives "/bin/sh ended
  // with exit code 3: no display here".
  const std::string said = errors ? LastLine(::fileno(errors.get())) : std::string();
  return said.empty() ? reason : reason + ": " + said;
}

namespace {

// One mutex, built on first use, covers both the signer and the ticket source.
std::mutex& SignerLock() {
  static std::mutex lock;
  return lock;
}

AddressSigner& Signer() {
  static AddressSigner signer;
  return signer;
}

PortalTicketSource& TicketSource() {
  static PortalTicketSource source;
  return source;
}

}  // namespace

void SetProcessAddressSigner(AddressSigner signer) {
  const std::lock_guard lock(SignerLock());
  Signer() = std::move(signer);
}

AddressSigner ProcessAddressSigner() {
  const std::lock_guard lock(SignerLock());
  // Returns a copy made under the lock, so the caller runs it without holding the mutex.
  return Signer();
}

void SetProcessPortalTicketSource(PortalTicketSource source) {
  const std::lock_guard lock(SignerLock());
  TicketSource() = std::move(source);
}

PortalTicketSource ProcessPortalTicketSource() {
  const std::lock_guard lock(SignerLock());
  return TicketSource();
}

}  // namespace platform
