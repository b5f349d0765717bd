/*
 * Runs the vkadmin command line: Parse turns the arguments into Options, or into nothing, and
 * RunAdmin then sends each command to its helper. Usage errors exit with 2, a failed lookup or a
 * thrown exception exits with 1, and success exits with 0. The database is the --db file or the
 * one the server configuration names. Commands that change jobs, runs or settings pass their exit
 * code through Audited. Text taken from the database or from the user goes through Printable
 * before it is printed, so each value stays on one output line.
 */
#include "suite/server/admin/Admin.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <optional>

#include "platform/core/SysUtils.h"
#include "suite/db/Audit.h"
#include "suite/db/Database.h"
#include "suite/db/Deliveries.h"
#include "suite/db/Seed.h"
#include "suite/db/SeriesPause.h"
#include "suite/db/ServerConfig.h"
#include "suite/db/TaggedJson.h"
#include "suite/desktop/VKDownLoad/Archive.h"
#include "suite/desktop/VKDownLoad/Transfer.h"
#include "suite/server/JobRunner/RunStore.h"
#include "suite/server/JobRunner/Runner.h"
#include "suite/server/admin/DbMove.h"
#include "suite/server/identity/Users.h"

namespace suiteadmin {

namespace {

// Printed to err, with exit code 2, whenever Parse gives nothing. Parse, not this text, decides
// what is accepted.
constexpr char kUsage[] =
    "usage: vkadmin [--db FILE] jobs [--user U] [--program P]\n"
    "       vkadmin [--db FILE] job ID\n"
    "       vkadmin [--db FILE] init [--factor F] [--seed N]\n"
    "       vkadmin [--db FILE] setting NAME [VALUE]\n"
    "       vkadmin [--db FILE] runs [JOB]\n"
    "       vkadmin [--db FILE] cancel JOB | stop JOB | pause JOB | resume JOB | run\n"
    "       vkadmin [--db FILE] deliveries RUN | resend RUN [--recipient R]\n"
    "                           (RUN: JOB for its last run, or JOB/RUNNO)\n"
    "       vkadmin [--db FILE] user add ID NAME | passwd ID [--if-none] | disable ID |\n"
    "                           enable ID | roles ID ROLES | list\n"
    "       vkadmin publish FILE\n"
    "       vkadmin db create TARGET [--factor F] [--seed N]\n"
    "       vkadmin [--db FILE] db move --to TARGET\n";

// Filled by Parse. An empty string means the option or word was not given, and each field matters
// only to its own command.
struct Options {
  std::string Db;
  std::string Command;
  std::string JobId;
  std::string User;
  std::string Program;
  std::string Recipient;               // resend --recipient
  std::string File;                    // publish
  std::vector<std::string> Setting;    // setting: the name, and the value when one is set
  std::vector<std::string> UserWords;  // user: the subcommand and its arguments
  bool IfNone = false;                 // user passwd --if-none
  std::vector<std::string> DbWords;    // db: create TARGET, or move
  std::string To;                      // db move --to
  // Set by --factor and --seed, which are taken only after init or "db create"; otherwise it keeps
  // SeedOptions' defaults.
  suitedb::SeedOptions Seed;
};

// Reads the arguments; nullopt when they do not fit the usage.
std::optional<Options> Parse(const std::vector<std::string>& args) {
  Options o;
  // Shared with the value lambda, which moves it onto the argument it consumes.
  size_t i = 0;
  // Takes the next argument as the option's value. It fails when the option comes last: for
  // ["jobs", "--user"], i + 1 = 2 >= 2, so Parse gives nullopt.
  auto value = [&](std::string& target) {
    if (i + 1 >= args.size()) return false;
    target = args[++i];
    return true;
  };
  // A single pass in which order counts: --user, --program, --recipient and the others are taken
  // only after their command word, so "--user U jobs" is refused because Command is still empty
  // when --user is read.
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Accepted anywhere; when it is repeated, the last value wins.
    if (a == "--db") {
      if (!value(o.Db)) return std::nullopt;
    } else if (a == "--user" && o.Command == "jobs") {
      if (!value(o.User)) return std::nullopt;
    } else if (a == "--program" && o.Command == "jobs") {
      if (!value(o.Program)) return std::nullopt;
    } else if (a == "--recipient" && o.Command == "resend" && o.Recipient.empty()) {
      if (!value(o.Recipient) || o.Recipient.empty()) return std::nullopt;
    } else if ((a == "--factor" || a == "--seed") &&
               (o.Command == "init" ||
                (o.Command == "db" && !o.DbWords.empty() && o.DbWords[0] == "create"))) {
      std::string text;
      if (!value(text)) return std::nullopt;
      char* end = nullptr;
      if (a == "--factor")
        o.Seed.Factor = std::strtod(text.c_str(), &end);
      else
        o.Seed.Seed = std::strtoull(text.c_str(), &end, 10);
      // The whole text must be a number: for "2x", end stops at 'x' and the arguments are refused.
      // Any value already stored is lost with the nullopt.
      if (text.empty() || *end) return std::nullopt;
    } else if (o.Command.empty() &&
               (a == "jobs" || a == "job" || a == "init" || a == "publish" || a == "setting" ||
                a == "runs" || a == "cancel" || a == "stop" || a == "pause" || a == "resume" ||
                a == "run" || a == "user" || a == "db" || a == "deliveries" || a == "resend")) {
      // Only the first command word counts. Later words such as "jobs" fall to the branches below,
      // where user, setting and db take them as arguments and the others refuse them.
      o.Command = a;
    } else if (o.Command == "db" && a == "--to" && o.DbWords.size() == 1 &&
               o.DbWords[0] == "move" && o.To.empty()) {
      // Taken once, only after "db move", and never empty.
      if (!value(o.To) || o.To.empty()) return std::nullopt;
    } else if (o.Command == "db" && o.DbWords.size() < 2 && !a.empty() && a[0] != '-') {
      // At most two plain words; a word starting with '-' is refused here.
      o.DbWords.push_back(a);  // the subcommand, then create's target
    } else if (o.Command == "user" && a == "--if-none" && !o.UserWords.empty() &&
               o.UserWords[0] == "passwd" && !o.IfNone) {
      // Allowed once, only after "user passwd".
      o.IfNone = true;
    } else if (o.Command == "user" && !(o.UserWords.size() < 2 && (a.empty() || a[0] == '-'))) {
      // The subcommand and the id must be non-empty and must not start with '-'. From the third
      // word on, anything is taken, such as "-" for roles or a name starting with '-'. The word
      // count is checked after the loop.
      o.UserWords.push_back(a);  // the subcommand, the id, the name (which may be anything)
    } else if (o.Command == "setting" && o.Setting.size() < 2 &&
               !(o.Setting.empty() && (a.empty() || a[0] == '-'))) {
      // The name must not start with '-'; the value may start with '-' or be empty.
      o.Setting.push_back(a);  // the name, then the value (which may be empty)
    } else if ((o.Command == "job" || o.Command == "runs" || o.Command == "cancel" ||
                o.Command == "stop" || o.Command == "pause" || o.Command == "resume" ||
                o.Command == "deliveries" || o.Command == "resend") &&
               o.JobId.empty() && !a.empty() && a[0] != '-') {
      // "runs" is in this list although its job is optional; "run" takes no job.
      o.JobId = a;
    } else if (o.Command == "publish" && o.File.empty() && !a.empty() && a[0] != '-') {
      o.File = a;
    } else {
      // An unknown option, an option outside its command, or a surplus word.
      return std::nullopt;
    }
  }
  // "runs" is left out because it lists every run when it has no job.
  const bool needsJob = o.Command == "job" || o.Command == "cancel" || o.Command == "stop" ||
                        o.Command == "pause" || o.Command == "resume" ||
                        o.Command == "deliveries" || o.Command == "resend";
  if (o.Command.empty() || (needsJob && o.JobId.empty()) ||
      (o.Command == "setting" && o.Setting.empty()))
    return std::nullopt;
  // publish does not touch the suite database, so --db is refused with it.
  if (o.Command == "publish" && (o.File.empty() || !o.Db.empty())) return std::nullopt;
  if (o.Command == "db") {
    // create takes its PostgreSQL target as a word and refuses --db. move needs --to and exactly
    // one word, so "db move extra" fails.
    const bool create = o.DbWords.size() == 2 && o.DbWords[0] == "create" && o.Db.empty();
    const bool move = o.DbWords.size() == 1 && o.DbWords[0] == "move" && !o.To.empty();
    if (!create && !move) return std::nullopt;
  }
  if (o.Command == "user") {
    // The words each subcommand takes, itself included: no password among them.
    static const struct {
      const char* Name;
      size_t Words;
    } kUserCommands[] = {{"add", 3},    {"passwd", 2}, {"disable", 2},
                         {"enable", 2}, {"roles", 3},  {"list", 1}};
    // The command fits when an entry matches both its name and its word count; "user passwd bob
    // extra" has 3 words where passwd wants 2, so it is refused.
    bool fits = false;
    for (const auto& c : kUserCommands)
      fits = fits ||
             (!o.UserWords.empty() && o.UserWords[0] == c.Name && o.UserWords.size() == c.Words);
    if (!fits) return std::nullopt;
  }
  return o;
}

// --db wins. Otherwise a configuration error is thrown, which RunAdmin turns into exit code 1.
std::string DatabaseFile(const Options& o) {
  if (!o.Db.empty()) return o.Db;
  const suitedb::ServerConfig config = suitedb::LoadServerConfig();
  if (!config.Error.empty()) throw platform::Exception(config.Error);
  return config.DatabaseFile;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  auto escape = [&out](unsigned int code, bool wide) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, wide ? "\\u%04X" : "\\x%02X", code);
    out += buffer;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The backslash is doubled so that an escape in the output cannot be mistaken for a literal
    // backslash in the input.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      escape(c, false);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A UTF-8 sequence is kept when it is well-formed and no C1 control;
      // any other byte is shown by its value.
      const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      // Lead bytes above F4, and sequences cut short by the end of the text, are not kept.
      bool whole = length > 0 && c <= 0xF4 && i + length <= text.size();
      for (size_t k = 1; whole && k < length; ++k)
        whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (whole && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        escape(static_cast<unsigned char>(text[i + 1]), true);
        ++i;
      } else if (whole && c >= 0xC2) {
        out.append(text.substr(i, length));
        // Together with the loop's ++i, this moves past the whole sequence.
        i += length - 1;
      } else {
        // Only this byte is escaped. Any continuation bytes after it have length 0 on later turns
        // and are escaped one by one.
        escape(c, false);
      }
    }
  }
  return out;
}

namespace {

void ListJobs(suitedb::Database& db, const Options& o, std::ostream& out) {
  // An empty filter binds '' and matches every row; a given user or program matches without regard
  // to case. Rows come in seq order.
  suitedb::Statement jobs = db.Prepare(
      "SELECT job_id, user_id, program_code, status, created_at, updated_at, run_at, "
      "operation FROM job WHERE (?1 = '' OR user_id = ?1 COLLATE NOCASE) "
      "AND (?2 = '' OR program_code = ?2 COLLATE NOCASE) ORDER BY seq");
  jobs.BindAll({o.User, o.Program});
  // Each cell is padded to its width. A cell as wide or wider gets one space instead, so "STATUS"
  // (6 chars, width 7) gets one space, and a 30-char job id pushes the later columns right. The
  // last width, 0, leaves OPERATION unpadded.
  const int widths[] = {24, 10, 9, 7, 20, 20, 20, 0};
  const char* titles[] = {"JOB",     "USER",    "PROGRAM", "STATUS",
                          "CREATED", "UPDATED", "RUN AT",  "OPERATION"};
  // Takes any callable from column to text, so the header and the rows share one layout.
  auto line = [&](auto cell) {
    for (int c = 0; c < 8; ++c) {
      const std::string text = cell(c);
      out << text;
      if (widths[c] > static_cast<int>(text.size()))
        out << std::string(static_cast<size_t>(widths[c]) - text.size(), ' ');
      else if (c < 7)
        out << ' ';
    }
    out << '\n';
  };
  line([&](int c) { return std::string(titles[c]); });
  int count = 0;
  while (jobs.Step()) {
    // Every column goes through Printable, since stored text may hold line breaks.
    line([&](int c) { return Printable(jobs.ColumnText(c)); });
    ++count;
  }
  out << count << (count == 1 ? " job\n" : " jobs\n");
}

int ShowJob(suitedb::Database& db, const Options& o, std::ostream& out, std::ostream& err) {
  // Prints the stored request as pretty JSON; an unknown job id gives exit code 1.
  const std::optional<std::string> stored =
      db.QueryText("SELECT request_json FROM job WHERE job_id = ?", {o.JobId});
  if (!stored) {
    err << "vkadmin: no job " << Printable(o.JobId) << "\n";
    return 1;
  }
  out << suitedb::Json::Parse(*stored).Pretty() << "\n";
  return 0;
}

// Prints an integration setting's value, or sets it.
int Setting(suitedb::Database& db, const Options& o, std::ostream& out, std::ostream& err) {
  const std::string& name = o.Setting[0];
  const std::optional<std::string> value =
      db.QueryText("SELECT MA003 FROM VRKINTMA WHERE MA001 = ?", {name});
  // With no value for the name, all names are listed in byte order to show what exists.
  if (!value) {
    suitedb::Statement rows =
        db.Prepare("SELECT MA001 FROM VRKINTMA ORDER BY MA001 COLLATE BINARY");
    std::string names;
    while (rows.Step()) names += (names.empty() ? "" : ", ") + rows.ColumnText(0);
    err << "vkadmin: no setting " << Printable(name) << " (there are " << Printable(names) << ")\n";
    return 1;
  }
  // One word only reads; a second word sets.
  if (o.Setting.size() == 1) {
    out << Printable(*value) << "\n";
    return 0;
  }
  {
    suitedb::WriterTurn turn(db);
    db.Execute("UPDATE VRKINTMA SET MA003 = ? WHERE MA001 = ?", {o.Setting[1], name});
  }
  // Echoes the value as given; the row's existence was checked by the query above.
  out << Printable(name) << "=" << Printable(o.Setting[1]) << "\n";
  return 0;
}

// The runs of one job or of all, with their outputs.
void ListRuns(suitedb::Database& db, const Options& o, std::ostream& out) {
  // o.JobId is empty when "runs" was given no job.
  jobrunner::TRunStore store(db);
  const std::vector<jobrunner::TRunInfo> runs = store.Runs(o.JobId);
  out << "JOB                     RUN  DUE                  STATUS  TRIES  STARTED              "
         "ENDED                MESSAGE\n";
  for (const jobrunner::TRunInfo& r : runs) {
    char head[160];
    // A field longer than its width pushes the later columns right, and snprintf cuts the head at
    // 159 bytes.
    std::snprintf(head, sizeof head, "%-24s%-5d%-21s%-8s%-7d%-21s%-21s", Printable(r.JobId).c_str(),
                  r.RunNo, r.DueLocal.c_str(), r.Status.c_str(), r.Attempts, r.StartedAt.c_str(),
                  r.EndedAt.c_str());
    out << head << Printable(r.Message) << "\n";
    for (const std::string& file : r.Outputs) out << "    output " << Printable(file) << "\n";
    // Done is not the whole story when a notice of the run did not arrive.
    const std::string told =
        suitedb::DeliverySummary(suitedb::CountDeliveries(db, r.JobId, r.RunNo));
    // The notices line appears only when the run has a non-empty delivery summary.
    if (!told.empty()) out << "    notices " << told << "\n";
  }
  out << runs.size() << (runs.size() == 1 ? " run\n" : " runs\n");
}

// The run RUN names: JOB/RUNNO, or JOB for its last run; nullopt when there
// is no such run.
std::optional<std::pair<std::string, int64_t>> NamedRun(suitedb::Database& db,
                                                        const std::string& run) {
  // Called before the queries on job_run below.
  suitedb::EnsureRunTables(db);
  // The last slash splits the text, so "a/b/3" is job "a/b", run 3. "a/b" is read as job "a" with
  // run "b" and gives nothing.
  const size_t slash = run.rfind('/');
  if (slash == std::string::npos) {
    const std::optional<std::string> last =
        db.QueryText("SELECT max(run_no) FROM job_run WHERE job_id = ?", {run});
    // max() over no rows yields no text, or empty text, and both mean no run.
    if (!last || last->empty()) return std::nullopt;
    return std::make_pair(run, std::stoll(*last));
  }
  const std::string job = run.substr(0, slash), number = run.substr(slash + 1);
  // Only 1 to 9 plain digits, so "+3", "-1" and oversized numbers are refused before stoll.
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int64_t runNo = std::stoll(number);
  if (!db.QueryText("SELECT 1 FROM job_run WHERE job_id = ? AND run_no = ?", {job, runNo}))
    return std::nullopt;
  return std::make_pair(job, runNo);
}

// The notices of a run: one line each, with its state and why it failed.
int ListDeliveries(suitedb::Database& db, const Options& o, std::ostream& out, std::ostream& err) {
  const auto run = NamedRun(db, o.JobId);
  if (!run) {
    err << "vkadmin: no run " << Printable(o.JobId) << "\n";
    return 1;
  }
  const std::vector<suitedb::Delivery> rows = suitedb::RunDeliveries(db, run->first, run->second);
  out << "CHANNEL  RECIPIENT   ADDRESS                         STATUS    TRIES  LAST "
         "TIME            REASON\n";
  for (const suitedb::Delivery& d : rows) {
    // 'E' is shown as mail, 'S' as sms, and any other channel as message.
    const char* channel = d.Channel == 'E' ? "mail" : d.Channel == 'S' ? "sms" : "message";
    char line[400];
    std::snprintf(line, sizeof line, "%-9s%-12s%-32s%-10s%-7d%-21s", channel,
                  Printable(d.Recipient).c_str(), Printable(d.Address).c_str(),
                  suitedb::DeliveryStateWord(d.State), d.Attempts,
                  d.LastAt.empty() ? "-" : d.LastAt.c_str());
    out << line << Printable(d.Reason) << "\n";
  }
  const std::string summary =
      suitedb::DeliverySummary(suitedb::CountDeliveries(db, run->first, run->second));
  out << Printable(run->first) << "/" << run->second << ": "
      << (summary.empty() ? "no notices" : summary) << "\n";
  return 0;
}

// Wall-clock milliseconds since the epoch; callers divide by 1000 to get seconds.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Sets a run's failed notices back to be sent again.
int Resend(suitedb::Database& db, const Options& o, std::ostream& out, std::ostream& err) {
  const auto run = NamedRun(db, o.JobId);
  if (!run) {
    err << "vkadmin: no run " << Printable(o.JobId) << "\n";
    return 1;
  }
  // o.Recipient is passed as given, empty when --recipient was not used.
  const int count =
      suitedb::ResendFailedDeliveries(db, run->first, run->second, o.Recipient, NowMs() / 1000);
  out << Printable(run->first) << "/" << run->second << ": " << count
      << (count == 1 ? " notice" : " notices") << " to send again\n";
  return 0;
}

// Cancels a job, or stops its series.
int EndJob(suitedb::Database& db, const Options& o, std::ostream& out, std::ostream& err) {
  jobrunner::TRunStore store(db);
  // cancel takes the current time; stopping a series does not.
  const bool found =
      o.Command == "cancel" ? store.Cancel(o.JobId, NowMs() / 1000) : store.StopSeries(o.JobId);
  if (!found) {
    err << "vkadmin: no job " << Printable(o.JobId) << "\n";
    return 1;
  }
  out << Printable(o.JobId) << (o.Command == "cancel" ? " cancelled\n" : " series stopped\n");
  return 0;
}

// Pauses a job's series, or lets a paused one go on.
int PauseOrResume(suitedb::Database& db, const Options& o, std::ostream& out, std::ostream& err) {
  const bool pause = o.Command == "pause";
  const int64_t now = NowMs() / 1000;
  const suitedb::SeriesChange change =
      pause ? suitedb::PauseSeries(db, o.JobId, now) : suitedb::ResumeSeries(db, o.JobId, now);
  // Every result other than Done is reported with the same message for its command.
  if (change != suitedb::SeriesChange::Done) {
    err << "vkadmin: " << Printable(o.JobId)
        << (pause ? " is no periodic job whose series goes on\n" : " is not paused\n");
    return 1;
  }
  out << Printable(o.JobId) << (pause ? " paused\n" : " goes on\n");
  return 0;
}

// Runs one due run here, as the runner would.
int RunOne(const std::string& file, std::ostream& out) {
  // One worker, at most one run, until idle. The host program is vkrunner beside this program,
  // whose folder is also the last work folder.
  const suitedb::ServerConfig config = suitedb::LoadServerConfig();
  jobrunner::TRunnerOptions options;
  options.Database = file;
  options.HostProgram = platform::ProgramFolder() + "vkrunner";
  options.WorkFolders = config.WorkFolders;
  options.WorkFolders.push_back(platform::ProgramFolder());
  options.OutputFolder = config.InstallPath + "Reports/";
  options.Workers = 1;
  options.MaxRuns = 1;
  options.UntilIdle = true;
  options.Name = "vkadmin";
  const int ended = jobrunner::TRunner(options).Run();
  // The exit code is 0 whether a run was due or not.
  out << (ended ? "ran 1 run\n" : "no run is due\n");
  return 0;
}

// Writes the file into the configured update share as its zip.
void Publish(const Options& o, std::ostream& out) {
  const suitedb::ServerConfig config = suitedb::LoadServerConfig();
  // Without a share, the configuration's error is shown if there is one, else "no update share".
  if (config.UpdateShare.empty())
    throw platform::Exception(config.Error.empty() ? "no update share" : config.Error);
  if (!platform::ForceDirectories(config.UpdateShare))
    throw platform::Exception("cannot make the update share " + config.UpdateShare);
  // Prints the zip written, the source file's name, and the zip's modify stamp.
  const std::string zip = vkdownload::PublishFile(o.File, config.UpdateShare);
  out << zip << ": " << Printable(platform::ExtractFileName(o.File)) << " of "
      << platform::FileModifyStamp(zip) << "\n";
}

// The password for a user command: VK_PASSWORD, else a line of in (on a
// terminal asked for twice, not echoed). At most one byte beyond the
// longest password is read, so that a longer one is refused without
// reading it all.
std::string ReadPassword(const std::string& user, std::istream& in, bool terminal,
                         std::ostream& err) {
  // The environment wins, even on a terminal, and is not confirmed.
  if (const char* given = std::getenv("VK_PASSWORD")) return given;
  auto line = [&in] {
    std::string text;
    // Stops once the text holds kMaxPasswordBytes + 1 bytes, so an overlong password can be told
    // by its size; the rest of the line stays unread.
    for (int c; text.size() <= identity::kMaxPasswordBytes && (c = in.get()) != EOF && c != '\n';)
      text.push_back(static_cast<char>(c));
    // Drops the CR of a CRLF line ending.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
  };
  // Input that is not a terminal gives one line, with no confirmation.
  if (!terminal) return line();
  termios before{};
  // When tcgetattr fails, echo is left as it is and nothing is restored.
  const bool quiet = tcgetattr(STDIN_FILENO, &before) == 0;
  if (quiet) {
    termios silent = before;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops any input typed before the prompt.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  err << "Password for " << Printable(user) << ": " << std::flush;
  std::string first = line();
  err << "\nAgain: " << std::flush;
  std::string second = line();
  err << "\n";
  if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
  const bool same = first == second;
  // The second copy is always wiped. The first is wiped only on a mismatch, because it is
  // returned.
  identity::Wipe(second);
  if (!same) {
    identity::Wipe(first);
    throw platform::Exception("the two passwords differ");
  }
  return first;
}

// Who runs the user commands, for the audit log.
std::string Administrator() { return "local:" + platform::UserName(); }

std::string UtcTime(int64_t seconds) {
  // Zero means never and prints "-". For example, 86400 gives "1970-01-02 00:00:00".
  if (seconds == 0) return "-";
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

void ListUsers(identity::Users& users, std::ostream& out) {
  const std::vector<identity::UserInfo> all = users.List();
  out << "ID          ENABLED  LOCKED  FAILURES  PASSWORD  LAST SIGN-IN (UTC)   FROM"
         "              ROLES         NAME\n";
  for (const identity::UserInfo& u : all) {
    char line[200];
    std::snprintf(line, sizeof line, "%-12s%-9s%-8s%-10d%-10s%-21s%-18s", Printable(u.Id).c_str(),
                  u.Enabled ? "yes" : "no", u.LockedAt ? "yes" : "no", u.Failures,
                  u.HasPassword ? "set" : "none", UtcTime(u.LastSignInAt).c_str(),
                  u.LastSignInFrom.empty() ? "-" : Printable(u.LastSignInFrom).c_str());
    char roles[40];
    // The roles column is 14 wide; a longer list is cut at 39 bytes by the buffer.
    std::snprintf(roles, sizeof roles, "%-14s", u.Roles.empty() ? "-" : Printable(u.Roles).c_str());
    out << line << roles << Printable(u.Name) << "\n";
  }
  out << all.size() << (all.size() == 1 ? " user\n" : " users\n");
}

// An administrator's change of the jobs or the settings, in the audit log
// as the users' changes are; the command's exit code passes through.
int Audited(suitedb::Database& db, const std::string& action, const std::string& detail,
            int exitCode) {
  // The outcome comes from the exit code. If the command threw instead, this is never reached and
  // nothing is logged.
  suitedb::RecordAudit(db, {NowMs() / 1000, "", Administrator(), action,
                            exitCode == 0 ? "success" : "failure", detail});
  return exitCode;
}

// The user commands; the password is wiped when done with.
int UserCommand(suitedb::Database& db, const Options& o, std::istream& in, bool terminal,
                std::ostream& out, std::ostream& err) {
  identity::Users users(db);
  const std::string& command = o.UserWords[0];
  if (command == "list") {
    ListUsers(users, out);
    return 0;
  }
  // Every subcommand other than list has at least two words, as Parse checked.
  const std::string& id = o.UserWords[1];
  const int64_t now = NowMs() / 1000;
  bool found = true;
  if (command == "add" || command == "passwd") {
    // With --if-none and an existing password, nothing is read and the exit code is 0.
    if (command == "passwd" && o.IfNone && users.HasPassword(id)) {
      out << Printable(id) << " has a password, kept\n";
      return 0;
    }
    std::string password = ReadPassword(id, in, terminal, err);
    // On any exception the password is wiped before it is rethrown.
    try {
      if (command == "add")
        users.Add(id, o.UserWords[2], password, Administrator(), now);
      else
        found = users.SetPassword(id, password, Administrator(), now);
    } catch (...) {
      identity::Wipe(password);
      throw;
    }
    identity::Wipe(password);
    // add leaves found true, so only passwd, roles, disable and enable can report no user.
    if (found) out << Printable(id) << (command == "add" ? " added\n" : " password set\n");
  } else if (command == "roles") {
    // "-" gives no role.
    const std::string roles = o.UserWords[2] == "-" ? "" : o.UserWords[2];
    found = users.SetRoles(id, roles, Administrator(), now);
    if (found) out << Printable(id) << " roles: " << (roles.empty() ? "none" : roles) << "\n";
  } else if (command == "disable") {
    found = users.Disable(id, Administrator(), now);
    if (found) out << Printable(id) << " disabled\n";
  } else {
    // The only subcommand left here is enable, since Parse allows just six.
    found = users.Enable(id, Administrator(), now);
    if (found) out << Printable(id) << " enabled\n";
  }
  if (!found) {
    err << "vkadmin: no user " << Printable(id) << "\n";
    return 1;
  }
  return 0;
}

// The password the demonstration users get in a new database (README,
// "Users and passwords"), as the installation gives them.
constexpr char kDemoPassword[] = "demo";

// Fills an empty PostgreSQL database as init fills a new file, the
// demonstration users' passwords included.
int CreateSharedDatabase(const Options& o, std::ostream& out, std::ostream& err) {
  const std::string& target = o.DbWords[1];
  // Only a PostgreSQL target is accepted; a SQLite file is made by init.
  if (!suitedb::Database::IsPostgresTarget(target)) {
    err << "vkadmin: " << Printable(target)
        << " is no PostgreSQL connection string (postgresql://... or host=... dbname=...); "
           "a SQLite file is made by init\n";
    return 1;
  }
  // The target is filled, then reopened so that each user without a password gets the
  // demonstration password. Users who already have one keep it.
  const suitedb::SeedCounts counts = suitedb::CreateDatabase(target, o.Seed);
  suitedb::Database db = suitedb::Database::Open(target);
  identity::Users users(db);
  int given = 0;
  for (const identity::UserInfo& user : users.List()) {
    if (user.HasPassword) continue;
    users.SetPassword(user.Id, kDemoPassword, Administrator(), NowMs() / 1000);
    ++given;
  }
  out << suitedb::Database::Shown(target) << ": " << counts.Plants << " plants, "
      << counts.Currencies << " currencies, " << counts.Suppliers << " suppliers, " << counts.Items
      << " items, " << counts.Receipts << " receipts, " << counts.ReceiptLines << " receipt lines; "
      << given << " users with the demonstration password\n";
  return 0;
}

// Copies the SQLite database into an empty PostgreSQL database.
int MoveToShared(const std::string& file, const Options& o, std::ostream& out, std::ostream& err) {
  // The source is the SQLite file from --db or from the configuration.
  if (!suitedb::Database::IsPostgresTarget(o.To)) {
    err << "vkadmin: " << Printable(o.To)
        << " is no PostgreSQL connection string (postgresql://... or host=... dbname=...)\n";
    return 1;
  }
  suitedb::Database source = suitedb::Database::Open(file);
  suitedb::Database target = suitedb::Database::Open(o.To);
  std::vector<std::string> skipped;
  // Tables not of the suite's schema are collected in skipped and listed after the moved ones.
  const std::vector<MovedTable> moved = MoveDatabase(source, target, &skipped);
  int64_t rows = 0;
  for (const MovedTable& table : moved) {
    char line[160];
    // Name padded to 32, row count right-aligned in 12.
    std::snprintf(line, sizeof line, "%-32s %12lld\n", Printable(table.Name).c_str(),
                  static_cast<long long>(table.Rows));
    out << line;
    rows += table.Rows;
  }
  for (const std::string& table : skipped)
    out << "skipped " << Printable(table) << " (not of the suite's schema)\n";
  out << moved.size() << " tables, " << rows << " rows moved to " << suitedb::Database::Shown(o.To)
      << "\n";
  return 0;
}

}  // namespace

int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Reads any password from standard input.
  return RunAdmin(args, std::cin, out, err);
}

int RunAdmin(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err) {
  const std::optional<Options> options = Parse(args);
  if (!options) {
    err << kUsage;
    // Usage errors get exit code 2, distinct from the 1 of a failed command.
    return 2;
  }
  try {
    // publish and "db create" run before DatabaseFile, so they need no configured database.
    if (options->Command == "publish") {
      Publish(*options, out);
      return 0;
    }
    // DbWords[0] exists, because Parse accepts db only with create or move.
    if (options->Command == "db" && options->DbWords[0] == "create")
      return CreateSharedDatabase(*options, out, err);
    const std::string file = DatabaseFile(*options);
    if (options->Command == "db") return MoveToShared(file, *options, out, err);
    // init comes before Open and CheckSchemaVersion because it makes the database itself.
    if (options->Command == "init") {
      const suitedb::SeedCounts counts = suitedb::CreateDatabase(file, options->Seed);
      out << file << ": " << counts.Plants << " plants, " << counts.Currencies << " currencies, "
          << counts.Suppliers << " suppliers, " << counts.Items << " items, " << counts.Receipts
          << " receipts, " << counts.ReceiptLines << " receipt lines\n";
      return 0;
    }
    suitedb::Database db = suitedb::Database::Open(file);
    // Every command below first needs a schema of the expected version.
    suitedb::CheckSchemaVersion(db);
    if (options->Command == "jobs") {
      ListJobs(db, *options, out);
      return 0;
    }
    if (options->Command == "setting") {
      const int done = Setting(db, *options, out, err);
      // Reading a setting is not audited; setting one logs the name and the new value.
      if (options->Setting.size() < 2) return done;  // only read
      return Audited(db, "setting", options->Setting[0] + " = " + options->Setting[1], done);
    }
    if (options->Command == "runs") {
      ListRuns(db, *options, out);
      return 0;
    }
    if (options->Command == "cancel" || options->Command == "stop")
      return Audited(db, options->Command, "job " + options->JobId, EndJob(db, *options, out, err));
    if (options->Command == "pause" || options->Command == "resume")
      return Audited(db, options->Command, "job " + options->JobId,
                     PauseOrResume(db, *options, out, err));
    // Listing deliveries changes nothing and is not audited.
    if (options->Command == "deliveries") return ListDeliveries(db, *options, out, err);
    if (options->Command == "resend")
      return Audited(db, "resend",
                     "run " + options->JobId +
                         (options->Recipient.empty() ? "" : " recipient " + options->Recipient),
                     Resend(db, *options, out, err));
    if (options->Command == "run") return Audited(db, "run", "", RunOne(file, out));
    if (options->Command == "user")
      return UserCommand(db, *options, in, &in == &std::cin && isatty(STDIN_FILENO), out, err);
    // Parse leaves only "job" at this point.
    return ShowJob(db, *options, out, err);
  } catch (const std::exception& e) {
    // Any std::exception gives its message and exit code 1.
    err << "vkadmin: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace suiteadmin
