#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Dispatch.h"
#include "suite/db/Database.h"
#include "suite/server/ReportCounterS/JobRequest.h"
#include "suite/server/identity/Rules.h"
#include "suite/server/identity/SignedInUser.h"

namespace reportcounter {

/* The automation object "ReportCounterS.dmReportCounter": the application
   server's report module. One object serves one client connection; it keeps
   the user and program given to LoadTable and the text of its last failure,
   and opens its own connection to the configured database at the first call
   that needs it. Answers that are texts go out as GB byte strings; an empty
   text means success and any other text is a message for the user.

   Every member acts for the caller (identity::CurrentCaller): without one
   it raises identity::EAccessDenied, and so does a call that names another
   user, company or database than the caller's (the user of LoadTable,
   GetPower and the lists below, a scheme's creator, the environment of a
   job request, GetPower's database, the keys of a web address to sign),
   and UpdateStatus1 of a job that is not the caller's, told as one that
   does not exist. Each refusal leaves one
   "refused" entry in the audit log (identity::Refuse).

   - LoadTable([UserID, ProgramCode]) -> "": the provider "pvdConSave" now
     serves that user's schemes of that program.
   - AS_GetRecords(ProviderName, ...) -> for "pvdConSave": [field names, rows]
     with the fields NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, SCONDITION,
     VCONDITION, rows ordered by name; scheme texts come back as the exact
     bytes stored. Another provider raises an error.
   - InsertConTable(record 0..6) -> "" or a message: stores [name, user, date
     yyyymmdd (today when empty), program, property list, value text,
     replace]; an existing scheme of that name is replaced only when replace
     is true. Names, users, programs and both texts are kept byte for byte.
   - DeleteConTable([name, user, program]) -> "" or a message (no such scheme).
   - ChangeConName(old key, new key) -> "" or a message (no such scheme, the
     new name is empty or already used).
   - GetPower([DbName, UserID, ProgramCode, ""]) -> [0..5]: 0 user code,
     1 "user,program,group,rights" (the rights text: Y/N flags, 7th export,
     8th prices and amounts; the program's own row, else the user's row for
     every program, else all "N"), 2 user name, 3 program name, 4 the
     base-data limit group, 5 the limits counted: [n, entry 1 .. entry n].
   - SQLType() -> kSqlType (the SQLite database kind of this server).
   - Request(request) and Request1(request, computer name) -> the new job's
     identifier (8-digit number followed by the time yyyymmddhhnnss), stored
     with the whole request before it is answered, or "ERROR" with the reason
     left for ErrorDescript. A request whose stored form (tagged JSON) is
     over kMaxRequestBytes is refused, and so is a Request of a user who
     has kMaxWaitingJobs jobs waiting for the runner (status Q) already.
   - UpdateStatus1(id, texts, time) -> "" or a message (no such job): marks
     the job finished with the given texts; a job stored by Request1 (run by
     the client itself) gets it as its run 1 in job_run: done, the texts as
     its message, started at the job's creation and ended now.
   - ErrorDescript() -> the reason of the last "ERROR" (or other failure).
   - SignWebAddress(Url) -> Url signed for the web-report site
     (identity::SignWebAddress: "&Expires=..&Token=.." appended, good for
     identity::kWebAddressLifetime). Its UserID, CompanyID and DbName must
     be the caller's, and its MainTable must name a prepared table of a job
     of the caller: ReportID, the 22-character job id of a job of that
     program whose user is the caller, the job key (the job's 8-digit
     number and a 4-digit run) and ExtName; else refused.
   - PortalTicket() -> a ticket for the company portal naming the caller's
     own user and company (identity::SignPortalTicket, good for
     identity::kPortalTicketLifetime), which the portal's caller sends with
     its request; it names no one else, whatever the client asks.
   - GetRunOutput(JobID, RunNo, Name, Part) -> [PartCount, TotalBytes,
     Bytes]: part Part (0 first) of the copy the database keeps of a run's
     output file (suitedb::StoreRunOutput, parts of at most
     suitedb::kRunOutputPartBytes), Bytes as a byte string; [0, 0, ""] when
     the server keeps no copy. Name is the file's name without folder and
     must be one of the run's recorded outputs, and the job must be the
     caller's; else refused (a name with a folder or ".." never is one).
     A part beyond the last raises an error.
   - ResendFailed(JobID, RunNo) -> how many notices of the run are sent
     again: its failed and given-up notices go back to waiting, their
     attempts counted afresh (suitedb::ResendFailedDeliveries); sent ones
     stay as they are. The job must be the caller's; else refused.
   - GetRunDeliveries(JobID, RunNo) -> the run's notices, each [channel
     ("M" message, "S" short message, "E" mail), recipient, address, state
     (suitedb::DeliveryState: 0 waiting, 1 sending, 2 sent, 3 failed and
     tried again, 4 given up), attempts, last time, reason]. The job must be
     the caller's; else refused.

   - CountRows(request, time limit in ms) -> [0 status, 1 receipts, 2 lines,
     3 milliseconds taken, 4 message]: how many documents and lines the
     request's conditions select, counted by the program's own work library
     (ProgramCode + "S.DLL" in the configured work folders, else the
     server's own folder; its controller's Count) without storing or
     running anything. The request is checked as Request checks it, for the
     caller's own user, company and database. Status 0 counted; 1 not within
     the time limit (kMinCountMs..kMaxCountMs), the query interrupted; 2 no
     count (a request that cannot be read, no work library or one that
     cannot count, a failure), the message (GB) saying why.

   - PauseSeries(UserID, JobID) -> "" or a message: the caller's own
     periodic job whose series goes on (status Q) is paused (status P): its
     waiting run is held (job_run status H), no runner takes it, and a run
     that is running when it ends makes no next run. Another user's job is
     refused as one that does not exist.
   - ResumeSeries(UserID, JobID) -> "" or a message: the caller's own paused series
     goes on (status Q): its held run waits again (due at once when its time
     has passed; the series then follows its choice for missed runs); when a
     run ended while it was paused, the run after it is made now as the
     runner makes it (PeriodSeries::NextRun), or the job ends when there is
     none.

   What the desktop host shows a user (the user's code in any letter case;
   an empty one raises an error to the caller; the run tables are made
   first in a database made before them):
   - GetUserJobs(UserID[, MaxJobs]) -> the user's last MaxJobs jobs (1..200,
     200 when not given), newest first, as an array 0..n-1 of [0 job id,
     1 program code, 2 program name, 3 created, 4 job status (Q L F C S),
     5 runs]; runs are the job's last 100, newest first, an array 0..m-1 of
     [0 run number, 1 due (server's wall-clock time), 2 status (W R D F C),
     3 started, 4 ended, 5 message, 6 output files (array 0..k-1 of paths),
     7 deliveries: [0 notices written, 1 sent, 2 failed (to be tried again
     or given up)]].
     Moments are "yyyy-mm-dd hh:nn:ss" ("" when not yet).
   - GetUserMessages(UserID[, MaxMessages]) -> the user's last messages
     (1..200, 200 when not given), newest first: an array 0..n-1 of [0 seq,
     1 created, 2 title, 3 body, 4 job id, 5 run number, 6 link (an output
     file), 7 read (Boolean)].
   - GetUnreadCount(UserID) -> how many of the user's messages are unread.
   - MarkMessageRead(UserID, Seq) -> "" or a message (no such message of
     this user); reading a message again is no failure.
   - GetRunnerSilence([UserID]) -> how many seconds ago (by the server's
     clock) a job runner was last seen working (the table runner_beat), -1
     when none has ever been seen; the same for every user.
   - SetUserCodePage(UserID, CodePage) -> "" or a message (a code page
     other than "936", "950" and "437"): the interface code page the user's
     desktop runs with, in which the runner makes the user's runs. */
class ReportCounter : public platform::AutoObject {
 public:
  static constexpr char kClassName[] = "ReportCounterS.dmReportCounter";
  static constexpr int32_t kSqlType = 5;
  static constexpr int kMaxJobs = 200;
  static constexpr int kMaxRunsPerJob = 100;
  static constexpr int kMaxMessages = 200;
  static constexpr size_t kMaxRequestBytes = size_t{1} << 20;
  static constexpr int kMaxWaitingJobs = 100;
  static constexpr int kMinCountMs = 0;
  static constexpr int kMaxCountMs = 60000;
  ReportCounter();
  ~ReportCounter() override;

 private:
  suitedb::Database& Db();
  platform::Variant LoadTable(const platform::Variant& keys);
  platform::Variant GetRecords(const platform::Variant& provider);
  platform::Variant InsertConTable(const platform::Variant& record);
  platform::Variant DeleteConTable(const platform::Variant& key);
  platform::Variant ChangeConName(const platform::Variant& oldKey, const platform::Variant& newKey);
  platform::Variant GetPower(const platform::Variant& request);
  platform::Variant Request(const platform::Variant& request, const char* operation,
                            const std::string& computer);
  /* Stores the job (Stored: the request as kept) in one transaction and
     returns its identifier; nullopt when its user has kMaxWaitingJobs
     waiting already. */
  std::optional<std::string> StoreJob(const std::string& stored, const JobFacts& facts,
                                      const char* operation, const std::string& computer);
  platform::Variant CountRows(const platform::Variant& request, const platform::Variant& limit);
  platform::Variant PauseSeries(const platform::Variant& user, const platform::Variant& id);
  platform::Variant ResumeSeries(const platform::Variant& user, const platform::Variant& id);
  /* The caller's own job, User being the caller (Member's refusal
     otherwise; another's job as one that does not exist). */
  std::string OwnJob(const platform::Variant& user, const platform::Variant& id, const char* member,
                     const identity::SignedInUser& caller);
  platform::Variant UpdateStatus(const platform::Variant& id, const platform::Variant& texts,
                                 const platform::Variant& time);
  platform::Variant UserJobs(const platform::Variant& user, const platform::Variant& count);
  platform::Variant UserMessages(const platform::Variant& user, const platform::Variant& count);
  platform::Variant UnreadCount(const platform::Variant& user);
  platform::Variant RunnerSilence();
  platform::Variant MarkMessageRead(const platform::Variant& user, const platform::Variant& seq);
  platform::Variant SetUserCodePage(const platform::Variant& user,
                                    const platform::Variant& codePage);
  platform::Variant SignWebAddress(const platform::Variant& url);
  platform::Variant PortalTicket();
  platform::Variant RunOutput(const platform::Variant& jobId, const platform::Variant& runNo,
                              const platform::Variant& name, const platform::Variant& part);
  platform::Variant ResendFailed(const platform::Variant& jobId, const platform::Variant& runNo);
  platform::Variant GetRunDeliveries(const platform::Variant& jobId,
                                     const platform::Variant& runNo);
  /* Refuses (identity::Refuse, for Operation) a run that does not exist or
     is not of a job of Caller's. */
  void RequireOwnRun(const identity::SignedInUser& caller, const std::string& jobId, int64_t runNo,
                     const char* operation);
  /* Db() with the run tables made when they are missing. */
  suitedb::Database& RunDb();
  /* The database for the audit entry of a refusal; nullptr when it cannot
     be opened. */
  suitedb::Database* AuditDb();
  /* AuditDb, opened only when a call is refused. */
  identity::AuditLog Audit();
  /* The caller of the call of Member (identity::RequireCaller). */
  std::shared_ptr<const identity::SignedInUser> Caller(std::string_view member);
  /* identity::RequireOwnUser with the audit entry in this server's database. */
  void RequireOwnUser(const identity::SignedInUser& caller, std::string_view user,
                      std::string_view member);
  /* Records the failure for ErrorDescript and returns it as the answer. */
  platform::Variant Refuse(std::string message);

  std::optional<suitedb::Database> db_;
  bool runTables_ = false;  // EnsureRunTables ran on db_
  std::string user_;        // bytes as sent to LoadTable
  std::string program_;     // bytes as sent to LoadTable
  std::string lastError_;   // GB
};

}  // namespace reportcounter
