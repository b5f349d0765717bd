#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Variant.h"

namespace pilgarwc {
class ServerLink;
}

/* What the desktop host shows of the report server for the user logged
   in: the jobs with their runs, the messages and their read marks. Texts are
   GB byte strings, as the server answers them. */
namespace DesktopHost {

/* One run of a job (GetUserJobs). Moments are "yyyy-mm-dd hh:nn:ss", ""
   when not yet; Status W waiting, R running, D done, F failed, C cancelled,
   H held (its series paused). Notices: how many notices of its end were
   written, how many of them were delivered and how many failed (to be
   tried again or given up). */
struct TRunInfo {
  int RunNo = 0;
  std::string DueAt, Status, StartedAt, EndedAt, Message;
  std::vector<std::string> Outputs;  // absolute paths
  int Notices = 0, Delivered = 0, FailedNotices = 0;
};

/* One job (Status Q queued, L run by the client, F finished, C cancelled,
   S series stopped, P series paused) and its runs, newest first. */
struct TJobInfo {
  std::string JobId, ProgramCode, ProgramName, CreatedAt, Status;
  std::vector<TRunInfo> Runs;
};

/* One message of the user (GetUserMessages). */
struct TMessageInfo {
  int Seq = 0;
  std::string CreatedAt, Title, Body, JobId;
  int RunNo = 0;
  std::string Link;  // an output file of the run, or ""
  bool Read = false;
};

/* The status of a run, and of a job that has no run yet, in words
   (等待, 执行中, 完成, 失败, 取消, 停止); an unknown letter as it is. */
std::string RunStatusWord(const std::string& status);
std::string JobStatusWord(const std::string& status);

/* The first output of a run whose name ends in Extension (".pdf", ".html";
   any letter case; ".html" also takes ".htm"), or nullopt. */
std::optional<std::string> OutputWithExtension(const TRunInfo& run, const std::string& extension);

/* The report server "ReportCounterS.dmReportCounter" for the user User()
   names at each call. Each call raises platform::Exception (EOleError when
   the server cannot be reached) with a text for the user. */
class TReportLink {
 public:
  /* A server method called by name; changed arguments come back in Args. */
  using Caller =
      std::function<platform::Variant(const char* name, std::vector<platform::Variant>& args)>;
  /* Reaches the server as the host object reaches its own (ServerLink). */
  explicit TReportLink(std::function<std::string()> user);
  /* Calls the server through Call (tests). */
  TReportLink(std::function<std::string()> user, Caller call);
  ~TReportLink();
  TReportLink(const TReportLink&) = delete;
  TReportLink& operator=(const TReportLink&) = delete;

  std::vector<TJobInfo> Jobs();
  std::vector<TMessageInfo> Messages();
  int UnreadCount();
  /* How many seconds ago a job runner was last seen working; -1 when none
     has ever been seen. */
  int RunnerSilence();
  /* "" when marked, else the server's reason. */
  std::string MarkRead(int seq);
  /* Records the interface code page the user's desktop runs with, in which
     the server makes the user's runs; "" when recorded, else the reason. */
  std::string SetCodePage(const std::string& codePage);
  /* Pauses the series of the user's periodic job, or lets it go on
     (PauseSeries, ResumeSeries): "" when done, else the server's reason
     (GB). */
  std::string PauseSeries(const std::string& jobId);
  std::string ResumeSeries(const std::string& jobId);
  /* Writes the copy the server keeps of the output Name (a file name
     without folder) of a run of the user's job into the file Path, part by
     part (GetRunOutput), replacing what was there; the file appears only
     whole. False, and nothing written, when the server keeps no copy. */
  bool FetchOutput(const std::string& jobId, int runNo, const std::string& name,
                   const std::string& path);
  /* The file a run's output Recorded (its path as the server sends it, GB)
     opens from on this machine: that file when it is here, else the
     server's copy fetched into a folder of this system user's own under
     the temporary folder. nullopt when neither is to be had, Why then
     saying so for the user. */
  std::optional<std::string> OutputHere(const std::string& jobId, int runNo,
                                        const std::string& recorded, std::string& why);
  /* Sends the failed notices of a run of the user's job again
     (ResendFailed); returns how many go again. */
  int ResendFailed(const std::string& jobId, int runNo);
  /* The notices of a run of the user's job, one line each as the window
     shows them: channel, recipient, address, state, attempts, last time
     and reason (GetRunDeliveries). */
  std::vector<std::string> Deliveries(const std::string& jobId, int runNo);

 private:
  platform::Variant Call(const char* name, std::vector<platform::Variant> args);
  std::function<std::string()> user_;
  Caller call_;
  std::unique_ptr<pilgarwc::ServerLink> link_;
};

}  // namespace DesktopHost
