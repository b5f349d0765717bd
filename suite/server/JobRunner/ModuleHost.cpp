#include "suite/server/JobRunner/ModuleHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "outside/ServerModule.h"
#include "runtime/JobRequest.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"
#include "suite/server/identity/SignedInUser.h"

namespace jobrunner {

using platform::Variant;
using suitedb::U8;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The answer to a run that ran out of memory (GB): what the library said,
// and the host's limit.
std::string OutOfMemory(const char* what) {
  std::string text = suitedb::Utf8ToGb(U8(u8"内存不足：")) + what;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    text += suitedb::Utf8ToGb(U8(u8"（执行报表程序的进程限用内存 ") +
                              std::to_string(limit.rlim_cur >> 20) + " MiB" + U8(u8"）"));
  return text;
}

// The caller a work library's run acts for: the user, company and database
// of its work call; none when the call cannot be read (the library says
// what is wrong with it).
std::shared_ptr<const identity::SignedInUser> CallerOfRun(const Variant& work) {
  try {
    const JobRequest::TWorkCall call = JobRequest::TWorkCall::FromVariant(work);
    auto caller = std::make_shared<identity::SignedInUser>();
    caller->UserId = platform::VarToStr(call.UserId);
    caller->CompanyId = platform::VarToStr(call.CompanyId);
    caller->DbName = platform::VarToStr(call.DbName);
    caller->Address = "runner";
    return caller;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One line from Fd into Line (without its end); false at the input's end.
bool ReadLine(int fd, std::string& pending, std::string& line) {
  for (;;) {
    const size_t end = pending.find('\n');
    if (end != std::string::npos) {
      line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return true;
    }
    char chunk[65536];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

bool HostMemoryLimitApplies() { return !kSanitized; }

TModuleHost::TModuleHost(std::string program, int64_t memoryLimitMb)
    : program_(std::move(program)), memoryLimitMb_(memoryLimitMb) {}

TModuleHost::~TModuleHost() {
  if (pid_ > 0) Stop(false);
}

void TModuleHost::Start() {
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) throw platform::Exception("pipe failed");
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    throw platform::Exception("pipe failed");
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw platform::Exception("fork failed");
  if (pid == 0) {
    // The answers go on descriptor 3; what a library prints goes to the
    // runner's log (standard error), never into the answers.
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 3);
    ::dup2(2, 1);
    // A host whose runner died (killed) goes with it instead of finishing a
    // run nobody records.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // A library that wants more memory than the host may have gets
    // std::bad_alloc instead of taking the machine's memory from the
    // runner and everything else on it.
    if (memoryLimitMb_ > 0 && !kSanitized) {
      const rlim_t bytes = static_cast<rlim_t>(memoryLimitMb_) << 20;
      const rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    const char* argv[] = {program_.c_str(), "--host", nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  pid_ = pid;
  toHost_ = toChild[1];
  fromHost_ = fromChild[0];
  pending_.clear();
}

std::string TModuleHost::Stop(bool kill) {
  if (toHost_ >= 0) ::close(toHost_);
  if (fromHost_ >= 0) ::close(fromHost_);
  toHost_ = fromHost_ = -1;
  int status = 0;
  bool killed = kill;
  if (kill) ::kill(pid_, SIGKILL);
  for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  if (::waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    killed = true;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  killedBySystem_ = !killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFSIGNALED(status))
    return U8(u8"信号 ") + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) +
           ")";
  return U8(u8"结束码 ") + std::to_string(WEXITSTATUS(status));
}

TRunResult TModuleHost::Run(const std::string& path, const Variant& args, int timeLimitSeconds) {
  if (pid_ <= 0) Start();
  const std::string order =
      suitedb::VariantToJsonText(platform::VarArrayOf({Variant(path), args})) + "\n";
  if (!WriteAll(toHost_, order)) {
    const std::string how = Stop(true);
    return {false, U8(u8"执行报表程序的进程无法接收作业（") + how + U8(u8"）")};
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, timeLimitSeconds));
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      try {
        const Variant answer = suitedb::JsonTextToVariant(line);
        TRunResult result{answer[0].AsBoolean(), suitedb::FromClient(answer[1])};
        // A host that ran out of memory may hold what the library never
        // gave back: the next run gets a new one.
        if (answer.HighBound() >= 2 && answer[2].AsBoolean()) Stop(false);
        return result;
      } catch (const std::exception& e) {
        Stop(true);
        return {false, U8(u8"执行报表程序的进程回答有误：") + e.what()};
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      Stop(true);
      return {false, U8(u8"报表程序超过时间限制 ") + std::to_string(timeLimitSeconds) +
                         U8(u8" 秒，已中止")};
    }
    pollfd wait{fromHost_, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, 1000))) <= 0) continue;
    char chunk[65536];
    const ssize_t n = ::read(fromHost_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string how = Stop(false);
      // SIGKILL from nobody here: the kernel's, when the machine ran out of
      // memory, or an operator's.
      if (killedBySystem_)
        return {false,
                U8(u8"执行报表程序的进程被系统强行终止（") + how + U8(u8"），多半是内存不足")};
      return {false, U8(u8"报表程序使执行它的进程结束（") + how + U8(u8"）")};
    }
    pending_.append(chunk, static_cast<size_t>(n));
  }
}

int ServeHost(int in, int out) {
  std::map<std::string, std::unique_ptr<Outside::TServerModule>> modules;
  // Made beforehand: with no memory left there may be none for an answer.
  const std::string outOfMemory =
      suitedb::VariantToJsonText(platform::VarArrayOf(
          {Variant(false), Variant(OutOfMemory("std::bad_alloc")), Variant(true)})) +
      "\n";
  std::string pending, line;
  while (ReadLine(in, pending, line)) {
    bool done = false, spent = false;
    Variant message("");
    try {
      const Variant order = suitedb::JsonTextToVariant(line);
      const std::string path = platform::VarToStr(order[0]);
      auto& module = modules[path];
      if (!module) module = Outside::TServerModule::Load(path);
      if (!module || !module->HasController())
        throw platform::Exception(suitedb::Utf8ToGb(
            (module ? U8(u8"报表程序没有 GetSvrController：") : U8(u8"无法载入报表程序 ")) + path));
      Variant controller = module->NewController();
      // The run acts for the user who stored its job (the job's request as
      // the server kept it after checking that user's sign-in).
      const identity::CallerScope caller(CallerOfRun(order[1]));
      try {
        Outside::RunServerController(controller, order[1]);
        done = true;
      } catch (const std::bad_alloc& e) {
        spent = true;
        message = Variant(OutOfMemory(e.what()));
      } catch (const std::exception& e) {
        message = Variant(std::string(e.what()));
      }
      if (!spent) {
        const std::string said = Outside::ServerControllerMessage(controller);
        if (!said.empty()) message = Variant(said);
      }
    } catch (const std::bad_alloc& e) {
      done = false;
      spent = true;
      message = Variant(OutOfMemory(e.what()));
    } catch (const std::exception& e) {
      message = Variant(std::string(e.what()));
    }
    std::string answer;
    try {
      answer = suitedb::VariantToJsonText(
                   platform::VarArrayOf({Variant(done), message, Variant(spent)})) +
               "\n";
    } catch (const std::bad_alloc&) {
      WriteAll(out, outOfMemory);
      return 1;
    }
    if (!WriteAll(out, answer)) return 1;
    if (spent) break;  // the runner starts a new host
  }
  for (auto& [path, module] : modules) module->KeepLoaded();  // its objects may outlive us
  return 0;
}

}  // namespace jobrunner
