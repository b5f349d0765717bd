/*
 * Exposes a dispatch object whose named methods cover condition schemes stored in
 * condition_scheme, a user's rights, storing and counting jobs, listing jobs, runs and messages,
 * and signing web addresses and portal tickets. Each registered method first obtains the signed-in
 * caller through Caller, and most then require that the user, company or database named in the
 * arguments is the caller's own. The database connection is opened lazily by Db and kept for the
 * object's life; RunDb also makes sure the run tables exist, once per object. LoadTable stores
 * user_ and program_, which AS_GetRecords reads afterwards. lastError_ holds the last refusal text
 * that ErrorDescript returns.
 */
#include "suite/server/ReportCounterS/ReportCounter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "outside/ServerModule.h"
#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "runtime/JobRequest.h"
#include "suite/db/Deliveries.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/Seed.h"
#include "suite/db/SeriesPause.h"
#include "suite/db/ServerConfig.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"
#include "suite/server/ReportCounterS/JobRequest.h"
#include "suite/server/identity/PortalTicket.h"
#include "suite/server/identity/Rules.h"
#include "suite/server/identity/WebToken.h"

namespace reportcounter {

using platform::Variant;
using suitedb::Blob;
using suitedb::ClientBytes;
using suitedb::FromClient;
using suitedb::ToClient;

namespace {

// The only provider name GetRecords accepts, compared case-insensitively after trimming.
constexpr char kProvider[] = "pvdConSave";

// A non-array is treated as a single element, so callers that need a real array still check
// IsArray themselves.
std::vector<Variant> Elements(const Variant& value) {
  if (value.IsArray()) return value.Array().Items();
  return {value};
}

// Bounds run from low to low+n-1: three items at low 0 give 0..2, and no items give low..low-1, an
// empty array.
Variant ToArray(std::vector<Variant> items, int32_t low = 0) {
  platform::VarArray array({{low, low + static_cast<int32_t>(items.size()) - 1}});
  for (size_t i = 0; i < items.size(); ++i)
    array.At(low + static_cast<int32_t>(i)) = std::move(items[i]);
  return Variant(std::move(array));
}

// Local wall-clock text in the same 19-character layout that MomentSeconds parses.
std::string Moment(platform::DateTime value) {
  const platform::FormatSettings settings;
  return platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", value, settings);
}

// The instant (seconds since 1970 UTC) a moment of the server's zone stands
// for; nullopt for a text that is no moment.
std::optional<int64_t> MomentSeconds(const std::string& moment) {
  std::tm local{};
  int used = 0;
  // %n records how many characters were consumed. Requiring six conversions, a length of 19 and 19
  // characters consumed rejects both short fields and trailing text.
  if (moment.size() != 19 ||
      std::sscanf(moment.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &local.tm_year, &local.tm_mon,
                  &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec, &used) != 6 ||
      used != 19)
    return std::nullopt;
  // std::tm counts years from 1900 and months from 0, so the parsed values are shifted before
  // mktime.
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  // A negative tm_isdst lets mktime decide whether daylight saving applies in the server's zone.
  local.tm_isdst = -1;
  const std::time_t instant = std::mktime(&local);
  // mktime reports failure as -1, so that instant is also taken as no moment.
  if (instant == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(instant);
}

// A scheme's key: name, user and program, each as the exact bytes sent.
struct SchemeKey {
  // No trimming is applied, so keys compare and store exactly what the client sent.
  std::string Name, User, Program;
};

// The key must be a one-dimensional array with at least three items (name, user, program); further
// items are ignored.
std::optional<SchemeKey> ReadKey(const Variant& key) {
  if (!key.IsArray() || key.DimCount() != 1) return std::nullopt;
  const std::vector<Variant> parts = key.Array().Items();
  if (parts.size() < 3) return std::nullopt;
  return SchemeKey{ClientBytes(parts[0]), ClientBytes(parts[1]), ClientBytes(parts[2])};
}

bool SchemeExists(suitedb::Database& db, const SchemeKey& key) {
  return db
      .QueryText(
          "SELECT 1 FROM condition_scheme WHERE ncondition = ? AND creator = ? AND "
          "programme = ?",
          {Blob{key.Name}, Blob{key.User}, Blob{key.Program}})
      .has_value();
}

// The user a call is for; no user is a fault of the caller.
std::string UserOf(const Variant& value, const char* method) {
  // Trimmed before the blank test, so a user of only spaces is also refused by throwing.
  const std::string user = platform::Trim(FromClient(value));
  if (user.empty()) throw platform::Exception(std::string(method) + " needs a user");
  return user;
}

// How many rows a list asks for: Limit when not given or not a number,
// else 1..Limit.
int64_t RowCount(const Variant& value, int limit) {
  // With a limit of 100: missing or null gives 100, 0 gives 1, 500 gives 100, and a non-number
  // gives 100.
  if (value.IsEmpty() || value.IsNull()) return limit;
  int32_t asked = limit;
  try {
    asked = value.AsInteger();
  } catch (const platform::Exception&) {
    return limit;
  }
  return std::clamp<int64_t>(asked, 1, limit);
}

// The output files of a run, kept one a line.
Variant Outputs(const std::string& lines) {
  std::vector<Variant> files;
  for (size_t at = 0; at < lines.size();) {
    // When no newline remains, find returns npos and min turns it into the text's end. Empty lines
    // are skipped, so "a\n\nb\n" yields two files.
    const size_t end = std::min(lines.find('\n', at), lines.size());
    if (end > at) files.push_back(ToClient(lines.substr(at, end - at)));
    at = end + 1;
  }
  return ToArray(std::move(files));
}

// The outputs a client's own run of the job (Request1) wrote and left: the
// files of the installation's report folder named as a work library names
// them (program code, job key, user; the key is the job's number and run 1),
// one a line.
std::string ClientOutputs(suitedb::Database& db, const std::string& jobId) {
  // Only a Request1 job yields a program code; any other job, or an unknown id, gives no outputs.
  const std::optional<std::string> program = db.QueryText(
      "SELECT program_code FROM job WHERE job_id = ? AND operation = 'Request1'", {jobId});
  const std::optional<std::string> user =
      db.QueryText("SELECT user_id FROM job WHERE job_id = ?", {jobId});
  if (!program || !user) return "";
  const suitedb::ServerConfig config = suitedb::LoadServerConfig();
  if (config.InstallPath.empty()) return "";
  std::string files;
  for (const char* extension : {".pdf", ".html", ".xlsx"}) {
    // For job id "00000042…" the name is InstallPath + "Reports/PROG-000000420001-USER.pdf", and
    // likewise for the other two extensions.
    const std::string file = config.InstallPath + "Reports/" + *program + "-" + jobId.substr(0, 8) +
                             "0001-" + *user + extension;
    // Only files that exist are listed, joined by newlines: the layout Outputs splits.
    if (platform::FileExists(file)) files += (files.empty() ? "" : "\n") + file;
  }
  return files;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The job id of a prepared table's name: Report, the job's id (22
// characters: its 8-digit number and the time), the job key (the same
// number and a 4-digit run) and the data type; "" when the name is not so.
std::string PreparedJobId(const std::string& table, const std::string& report,
                          const std::string& dataType) {
  constexpr size_t kIdLength = 22, kKeyLength = 12;
  // For report "R1" and data type "X", the table name must be exactly 2+22+12+1 characters long,
  // start with the report and end with the data type.
  if (report.empty() || dataType.empty() ||
      table.size() != report.size() + kIdLength + kKeyLength + dataType.size() ||
      table.compare(0, report.size(), report) != 0 ||
      table.compare(table.size() - dataType.size(), dataType.size(), dataType) != 0)
    return "";
  const std::string id = table.substr(report.size(), kIdLength);
  const std::string key = table.substr(report.size() + kIdLength, kKeyLength);
  // Both the id and the key must be all digits, and the key's first eight digits must equal the
  // id's, so the key belongs to that job.
  if (!AllDigits(id) || !AllDigits(key) || key.compare(0, 8, id, 0, 8) != 0) return "";
  return id;
}

// A count for the client: Integer, Double beyond 32 bits.
Variant Count(int64_t value) {
  // Values up to INT32_MAX stay Integer; larger ones become Double so they are not truncated.
  if (value <= INT32_MAX) return Variant(static_cast<int32_t>(value));
  return Variant(static_cast<double>(value));
}

}  // namespace

ReportCounter::ReportCounter() : AutoObject(kClassName) {
  // Each registration gives the name, the fewest and most arguments, and a lambda. Lambdas read
  // optional arguments only when a.size() shows they were passed.
  AddMethod("LoadTable", 1, 1, [this](std::vector<Variant>& a) { return LoadTable(a[0]); });
  // The data set's fetch call; the arguments after the provider's name are not used.
  AddMethod("AS_GetRecords", 1, 7, [this](std::vector<Variant>& a) { return GetRecords(a[0]); });
  AddMethod("InsertConTable", 1, 1,
            [this](std::vector<Variant>& a) { return InsertConTable(a[0]); });
  AddMethod("DeleteConTable", 1, 1,
            [this](std::vector<Variant>& a) { return DeleteConTable(a[0]); });
  AddMethod("ChangeConName", 2, 2,
            [this](std::vector<Variant>& a) { return ChangeConName(a[0], a[1]); });
  AddMethod("GetPower", 1, 1, [this](std::vector<Variant>& a) { return GetPower(a[0]); });
  AddMethod("PauseSeries", 2, 2,
            [this](std::vector<Variant>& a) { return PauseSeries(a[0], a[1]); });
  AddMethod("ResumeSeries", 2, 2,
            [this](std::vector<Variant>& a) { return ResumeSeries(a[0], a[1]); });
  AddMethod("CountRows", 2, 2, [this](std::vector<Variant>& a) { return CountRows(a[0], a[1]); });
  AddMethod("SQLType", 0, 0, [this](std::vector<Variant>&) {
    Caller("SQLType");
    return Variant(kSqlType);
  });
  AddMethod(
      "Request", 1, 1, [this](std::vector<Variant>& a) { return Request(a[0], "Request", ""); },
      ArgumentPassing::ByValue);
  AddMethod(
      "Request1", 1, 2,
      [this](std::vector<Variant>& a) {
        // The optional second argument is the computer name stored with the job; without it an
        // empty name is stored.
        return Request(a[0], "Request1", a.size() > 1 ? FromClient(a[1]) : "");
      },
      ArgumentPassing::ByValue);
  AddMethod("UpdateStatus1", 1, 3, [this](std::vector<Variant>& a) {
    // Missing arguments become empty Variants, and UpdateStatus then uses the current time.
    return UpdateStatus(a[0], a.size() > 1 ? a[1] : Variant(), a.size() > 2 ? a[2] : Variant());
  });
  AddMethod("ErrorDescript", 0, 0, [this](std::vector<Variant>&) {
    Caller("ErrorDescript");
    // Returns the last text set by Refuse or CountRows' failure path; only some successful methods
    // clear it.
    return Variant(lastError_);
  });
  AddMethod("GetUserJobs", 1, 2, [this](std::vector<Variant>& a) {
    return UserJobs(a[0], a.size() > 1 ? a[1] : Variant());
  });
  AddMethod("GetUserMessages", 1, 2, [this](std::vector<Variant>& a) {
    return UserMessages(a[0], a.size() > 1 ? a[1] : Variant());
  });
  AddMethod("GetUnreadCount", 1, 1, [this](std::vector<Variant>& a) { return UnreadCount(a[0]); });
  AddMethod("MarkMessageRead", 2, 2,
            [this](std::vector<Variant>& a) { return MarkMessageRead(a[0], a[1]); });
  // The one optional argument is accepted but not passed on.
  AddMethod("GetRunnerSilence", 0, 1, [this](std::vector<Variant>&) { return RunnerSilence(); });
  AddMethod("SetUserCodePage", 2, 2,
            [this](std::vector<Variant>& a) { return SetUserCodePage(a[0], a[1]); });
  AddMethod("SignWebAddress", 1, 1,
            [this](std::vector<Variant>& a) { return SignWebAddress(a[0]); });
  AddMethod("PortalTicket", 0, 0, [this](std::vector<Variant>&) { return PortalTicket(); });
  AddMethod("GetRunOutput", 4, 4,
            [this](std::vector<Variant>& a) { return RunOutput(a[0], a[1], a[2], a[3]); });
  AddMethod("ResendFailed", 2, 2,
            [this](std::vector<Variant>& a) { return ResendFailed(a[0], a[1]); });
  AddMethod("GetRunDeliveries", 2, 2,
            [this](std::vector<Variant>& a) { return GetRunDeliveries(a[0], a[1]); });
}

ReportCounter::~ReportCounter() {
  // The connection exists only if some method opened it; it is then handed to KeepServerDatabase.
  if (db_) suitedb::KeepServerDatabase(std::move(*db_));
}

suitedb::Database& ReportCounter::Db() {
  // Opened on first use and reused for every later call on this object.
  if (!db_) db_.emplace(suitedb::OpenServerDatabase());
  return *db_;
}

suitedb::Database& ReportCounter::RunDb() {
  suitedb::Database& db = Db();
  // runTables_ is set only after EnsureRunTables returns, so a failure there is retried on the
  // next call.
  if (!runTables_) {
    suitedb::EnsureRunTables(db);
    runTables_ = true;
  }
  return db;
}

// Audit entries reach the database lazily through this; a database that will not open yields null
// instead of an exception.
suitedb::Database* ReportCounter::AuditDb() {
  try {
    return &Db();
  } catch (const std::exception&) {
    // A refusal stands without its audit entry when the database cannot
    // be opened; the refusal log has it.
    return nullptr;
  }
}

identity::AuditLog ReportCounter::Audit() {
  return identity::AuditLog([this] { return AuditDb(); });
}

std::shared_ptr<const identity::SignedInUser> ReportCounter::Caller(std::string_view member) {
  return identity::RequireCaller(Audit(), member);
}

void ReportCounter::RequireOwnUser(const identity::SignedInUser& caller, std::string_view user,
                                   std::string_view member) {
  identity::RequireOwnUser(Audit(), caller, user, member);
}

// The refusal text is both the answer and what ErrorDescript reports afterwards.
Variant ReportCounter::Refuse(std::string message) {
  lastError_ = std::move(message);
  return Variant(lastError_);
}

Variant ReportCounter::LoadTable(const Variant& keys) {
  const auto caller = Caller("LoadTable");
  const std::vector<Variant> parts = Elements(keys);
  // A scalar or a one-item array is refused; the named user must be the caller's own before it is
  // kept.
  if (!keys.IsArray() || parts.size() < 2) return Refuse("LoadTable 需要 [用户代号, 程序代号]");
  RequireOwnUser(*caller, FromClient(parts[0]), "LoadTable");
  // Kept as raw client bytes so GetRecords binds them exactly as condition_scheme stores them.
  user_ = ClientBytes(parts[0]);
  program_ = ClientBytes(parts[1]);
  return Variant("");
}

Variant ReportCounter::GetRecords(const Variant& provider) {
  const auto caller = Caller("AS_GetRecords");
  // The schemes of the user LoadTable named, who must still be the caller.
  if (!user_.empty()) RequireOwnUser(*caller, FromClient(Variant(user_)), "AS_GetRecords");
  // An unknown provider throws rather than refusing, so no result is returned.
  if (!platform::SameText(platform::Trim(FromClient(provider)), kProvider))
    throw platform::Exception("no provider named " + FromClient(provider));
  std::vector<Variant> fields;
  for (const char* name :
       {"NCONDITION", "CREATOR", "PROGRAMME", "CREATE_DATE", "SCONDITION", "VCONDITION"})
    fields.emplace_back(name);
  std::vector<Variant> rows;
  suitedb::Statement query = Db().Prepare(
      "SELECT ncondition, creator, programme, create_date, scondition, vcondition "
      "FROM condition_scheme WHERE creator = ? AND programme = ? ORDER BY ncondition");
  query.BindAll({Blob{user_}, Blob{program_}});
  while (query.Step()) {
    std::vector<Variant> row;
    for (int c = 0; c < 6; ++c)
      row.push_back(c == 3 ? ToClient(query.ColumnText(c)) : Variant(query.ColumnText(c)));
    rows.push_back(ToArray(std::move(row)));
  }
  // Built in place: the rows may hold large scheme texts, not to be copied.
  std::vector<Variant> answer;
  // The answer is a two-element array: the field names, then the rows, each row in field order.
  answer.push_back(ToArray(std::move(fields)));
  answer.push_back(ToArray(std::move(rows)));
  return ToArray(std::move(answer));
}

Variant ReportCounter::InsertConTable(const Variant& record) {
  const auto caller = Caller("InsertConTable");
  // Layout: 0 name, 1 user, 2 date, 3 program, 4 properties, 5 values, and an optional 6 replace
  // flag. Only 0..5 are required.
  if (!record.IsArray() || record.DimCount() != 1 || record.LowBound() != 0 ||
      record.HighBound() < 5)
    return Refuse("方案记录必须是 0..6 的数组");
  RequireOwnUser(*caller, FromClient(record[1]), "InsertConTable");
  const SchemeKey key{ClientBytes(record[0]), ClientBytes(record[1]), ClientBytes(record[3])};
  if (platform::Trim(key.Name).empty()) return Refuse("方案名不可空白!");
  std::string date = platform::Trim(FromClient(record[2]));
  // A blank date becomes today's date as yyyymmdd.
  if (date.empty()) {
    const platform::FormatSettings settings;
    date = platform::FormatDateTime("yyyymmdd", platform::Date(), settings);
  }
  // Replacing happens only when element 6 exists, is not null and is true.
  const bool replace = record.HighBound() >= 6 && !record[6].IsNull() && record[6].AsBoolean();
  const std::string properties = ClientBytes(record[4]);
  const std::string values = ClientBytes(record[5]);
  suitedb::Database& db = Db();
  suitedb::Transaction transaction(db);
  // The existence check and the upsert run in one transaction, so two inserts cannot both find no
  // row. With replace set, the upsert overwrites the date and texts of the existing row.
  if (SchemeExists(db, key) && !replace) return Refuse("此方案名称已经存在：" + key.Name);
  db.Execute(
      "INSERT INTO condition_scheme (ncondition, creator, programme, create_date, scondition, "
      "vcondition) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (ncondition, creator, programme) "
      "DO UPDATE SET create_date = excluded.create_date, scondition = excluded.scondition, "
      "vcondition = excluded.vcondition",
      {Blob{key.Name}, Blob{key.User}, Blob{key.Program}, date, Blob{properties}, Blob{values}});
  transaction.Commit();
  return Variant("");
}

Variant ReportCounter::DeleteConTable(const Variant& keyValue) {
  const auto caller = Caller("DeleteConTable");
  const std::optional<SchemeKey> key = ReadKey(keyValue);
  if (!key) return Refuse("方案键值必须是 [方案名, 用户代号, 程序代号]");
  RequireOwnUser(*caller, FromClient(Variant(key->User)), "DeleteConTable");
  const int deleted = Db().Execute(
      "DELETE FROM condition_scheme WHERE ncondition = ? AND creator = ? AND programme = ?",
      {Blob{key->Name}, Blob{key->User}, Blob{key->Program}});
  // Zero deleted rows means the key matched nothing; the answer is a refusal, not an error.
  if (deleted == 0) return Refuse("找不到要删除的方案：" + key->Name);
  return Variant("");
}

Variant ReportCounter::ChangeConName(const Variant& oldValue, const Variant& newValue) {
  const auto caller = Caller("ChangeConName");
  const std::optional<SchemeKey> from = ReadKey(oldValue);
  const std::optional<SchemeKey> to = ReadKey(newValue);
  if (!from || !to) return Refuse("方案键值必须是 [方案名, 用户代号, 程序代号]");
  // Neither another user's scheme renamed, nor one of the caller's given away.
  RequireOwnUser(*caller, FromClient(Variant(from->User)), "ChangeConName");
  RequireOwnUser(*caller, FromClient(Variant(to->User)), "ChangeConName");
  if (platform::Trim(to->Name).empty()) return Refuse("方案名不可空白!");
  suitedb::Database& db = Db();
  suitedb::Transaction transaction(db);
  if (!SchemeExists(db, *from)) return Refuse("找不到要更名的方案：" + from->Name);
  // Renaming a scheme to its own key succeeds without writing anything.
  if (from->Name == to->Name && from->User == to->User && from->Program == to->Program)
    return Variant("");
  // An existing target key is refused before the update, so the update cannot collide with another
  // scheme.
  if (SchemeExists(db, *to)) return Refuse("此方案名称已经存在：" + to->Name);
  db.Execute(
      "UPDATE condition_scheme SET ncondition = ?, creator = ?, programme = ? "
      "WHERE ncondition = ? AND creator = ? AND programme = ?",
      {Blob{to->Name}, Blob{to->User}, Blob{to->Program}, Blob{from->Name}, Blob{from->User},
       Blob{from->Program}});
  transaction.Commit();
  return Variant("");
}

Variant ReportCounter::GetPower(const Variant& request) {
  const auto caller = Caller("GetPower");
  const std::vector<Variant> parts = Elements(request);
  // The request is [database, user, program]; missing parts become empty texts, which the
  // ownership checks then judge.
  const std::string dbName = parts.empty() ? "" : platform::Trim(FromClient(parts[0]));
  const std::string user = parts.size() > 1 ? platform::Trim(FromClient(parts[1])) : "";
  identity::RequireOwnDatabase(Audit(), *caller, dbName, "GetPower");
  RequireOwnUser(*caller, user, "GetPower");
  const std::string program =
      parts.size() > 2 ? platform::UpperCase(platform::Trim(FromClient(parts[2]))) : "";
  suitedb::Database& db = Db();
  std::string name, group;
  {
    suitedb::Statement who = db.Prepare("SELECT name, group_id FROM app_user WHERE user_id = ?");
    who.Bind(1, user);
    if (who.Step()) {
      name = who.ColumnText(0);
      group = who.ColumnText(1);
    }
  }
  // A program-specific row sorts before the '*' row because the comparison is 0 for it. With
  // neither row present, the rights default to "NNNNNNNN".
  const std::string rights =
      db.QueryText(
            "SELECT rights FROM user_right WHERE user_id = ?1 AND program_code IN (?2, '*') "
            "ORDER BY program_code = '*' LIMIT 1",
            {user, program})
          .value_or("NNNNNNNN");
  const std::string programName =
      db.QueryText("SELECT name FROM program WHERE code = ?", {program}).value_or("");
  std::string limitGroup;
  // Slot 0 reserves room for the entry count, and limitGroup ends as the group of the last row
  // read.
  std::vector<Variant> limits = {Variant(int32_t{0})};
  suitedb::Statement entries =
      db.Prepare("SELECT limit_group, entry FROM user_limit WHERE user_id = ? ORDER BY seq");
  entries.Bind(1, user);
  while (entries.Step()) {
    limitGroup = entries.ColumnText(0);
    limits.push_back(ToClient(entries.ColumnText(1)));
  }
  // Two entries e1 and e2 give [2, e1, e2].
  limits[0] = Variant(static_cast<int32_t>(limits.size() - 1));
  // The answer is [user, "user,program,group,rights", user name, program name, limit group,
  // limits].
  return platform::VarArrayOf(
      {ToClient(user), ToClient(user + "," + program + "," + group + "," + rights), ToClient(name),
       ToClient(programName), ToClient(limitGroup), ToArray(std::move(limits))});
}

std::optional<std::string> ReportCounter::StoreJob(const std::string& stored, const JobFacts& facts,
                                                   const char* operation,
                                                   const std::string& computer) {
  // Request1 jobs are stored with status 'L', are not counted against the waiting limit and are
  // not announced; other jobs wait with status 'Q'.
  const bool waits = std::string_view(operation) != "Request1";
  const platform::DateTime now = platform::Now();
  const platform::FormatSettings settings;
  const std::string stamp = platform::FormatDateTime("yyyymmddhhnnss", now, settings);
  const std::string moment = Moment(now);
  suitedb::Database& db = Db();
  // One statement in a write transaction: the next number is read under
  // the write lock, and the job is committed before the answer, so a job
  // the client was told about is never lost.
  suitedb::Transaction transaction(db);
  // The user's waiting jobs are counted in the same statement, so that
  // jobs sent at once cannot pass the limit together. The number is
  // written with at least eight digits.
  // Made once for the connection: the same statement serves every request.
  suitedb::Statement& insert = db.Reuse(
      "INSERT INTO job (seq, job_id, operation, user_id, program_code, company_id, db_name, "
      "program_kind, gen_mode, status, created_at, run_at, updated_at, computer_name, "
      "request_json) SELECT next.seq, substr('0000000' || next.seq, CASE WHEN next.seq > "
      "9999999 THEN 8 ELSE length(CAST(next.seq AS TEXT)) END) || ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ? FROM (SELECT coalesce(max(seq), 0) + 1 AS seq FROM job) AS next WHERE ? = 0 "
      "OR (SELECT count(*) FROM job WHERE user_id = ?3 COLLATE NOCASE AND status = 'Q') < ? "
      "RETURNING seq");
  // Parameters bind in order, so ?3 in the limit test is the user. A waits of 0 makes the WHERE
  // true, skipping the count of the user's 'Q' jobs.
  insert.BindAll({stamp, std::string(operation), facts.UserID, facts.ProgramCode, facts.CompanyID,
                  facts.DbName, facts.ProgramKind,
                  facts.GenerationMode ? suitedb::SqlValue(int64_t{*facts.GenerationMode})
                                       : suitedb::SqlValue(nullptr),
                  std::string(waits ? "Q" : "L"), moment, facts.RunAt, moment, computer, stored,
                  int64_t{waits}, int64_t{kMaxWaitingJobs}});
  // No row means the WHERE failed because the user already has kMaxWaitingJobs waiting. Returning
  // leaves the transaction uncommitted.
  if (!insert.Step()) return std::nullopt;
  const int64_t seq = insert.ColumnInt(0);
  // The reused statement is stepped to its end before the commit.
  while (insert.Step()) {
  }
  // Told with the commit: the runners of every machine look at once.
  if (waits) db.Notify(suitedb::kNewJobChannel);
  transaction.Commit();
  lastError_.clear();
  // Matches the SQL's job_id. Seq 42 gives "00000042" in both: SQL takes '000000042' from position
  // 2, and %.8d pads to eight digits. Larger numbers keep all their digits.
  return platform::Format("%.8d", {seq}) + stamp;
}

Variant ReportCounter::Request(const Variant& request, const char* operation,
                               const std::string& computer) {
  const auto caller = Caller(operation);
  JobFacts facts;
  std::optional<std::string> problem;
  try {
    problem = CheckRequest(request, facts);
  } catch (const platform::Exception& e) {
    // A variant that cannot be read is reported like any other malformed request instead of
    // escaping.
    problem = "作业请求的内容无法读取：" + e.Message();
  }
  if (problem) {
    Refuse(*problem);
    // Failures answer "ERROR"; the reason is then read through ErrorDescript.
    return Variant("ERROR");
  }
  // A job runs for the user, company and database its environment names:
  // the caller's own.
  RequireOwnUser(*caller, facts.UserID, operation);
  identity::RequireOwnCompany(Audit(), *caller, facts.CompanyID, operation);
  identity::RequireOwnDatabase(Audit(), *caller, facts.DbName, operation);
  try {
    // What one user can make the server keep is bounded: the size of a
    // job, and how many of them wait.
    const std::string stored = suitedb::VariantToJsonText(request);
    // The limit applies to the JSON text that is stored, not to the variant.
    if (stored.size() > kMaxRequestBytes) {
      Refuse("作业请求太大：" + std::to_string(stored.size()) + " 字节，至多 " +
             std::to_string(kMaxRequestBytes) + " 字节（1 MiB），请减少条件的内容");
      return Variant("ERROR");
    }
    const std::optional<std::string> id = StoreJob(stored, facts, operation, computer);
    if (!id) {
      Refuse("用户 " + suitedb::Utf8ToGb(facts.UserID) + " 已有 " +
             std::to_string(kMaxWaitingJobs) + " 个作业等待执行，请等其中一些执行完再提交");
      return Variant("ERROR");
    }
    return ToClient(*id);
  } catch (const std::exception& e) {
    Refuse(std::string("作业无法保存：") + e.what());
    return Variant("ERROR");
  }
}

namespace {

// The work libraries loaded for counting, kept for the process's life (a
// library is never unloaded while a controller of it may be alive).
Outside::TServerModule* CountingModule(const std::string& path) {
  // The mutex guards both lookup and load. A failed load leaves a null entry, which the next call
  // for that path tries again.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Outside::TServerModule>> modules;
  const std::lock_guard lock(mutex);
  std::unique_ptr<Outside::TServerModule>& module = modules[path];
  if (!module) {
    module = Outside::TServerModule::Load(path);
    if (module) module->KeepLoaded();
  }
  return module.get();
}

}  // namespace

Variant ReportCounter::CountRows(const Variant& request, const Variant& limit) {
  const auto caller = Caller("CountRows");
  // The answer is [status, receipts, lines, elapsed ms, message]. The failure path uses status 2
  // with zero counts.
  const auto answer = [](int32_t status, const Variant& receipts, const Variant& lines, double ms,
                         const std::string& message) {
    return platform::VarArrayOf({Variant(status), receipts, lines, Variant(ms), Variant(message)});
  };
  const auto noCount = [&](const std::string& message) {
    lastError_ = message;
    return answer(2, Variant(0.0), Variant(0.0), 0, message);
  };
  JobFacts facts;
  std::optional<std::string> problem;
  try {
    problem = CheckRequest(request, facts);
  } catch (const platform::Exception& e) {
    problem = "作业请求的内容无法读取：" + e.Message();
  }
  if (problem) return noCount(*problem);
  // Counted for the caller's own user, company and database only, as a job
  // is stored.
  RequireOwnUser(*caller, facts.UserID, "CountRows");
  identity::RequireOwnCompany(Audit(), *caller, facts.CompanyID, "CountRows");
  identity::RequireOwnDatabase(Audit(), *caller, facts.DbName, "CountRows");
  // The code becomes part of a file name below, so only codes that pass IsNameField are used.
  if (!Outside::IsNameField(facts.ProgramCode)) return noCount("程序代号不正确");
  const suitedb::ServerConfig config = suitedb::LoadServerConfig();
  std::vector<std::string> folders = config.WorkFolders;
  folders.push_back(platform::IncludeTrailingPathDelimiter(platform::ProgramFolder()));
  std::string path;
  // The configured work folders are searched before the program's own folder, and the first
  // existing file is used.
  for (const std::string& folder : folders)
    if (path.empty() && platform::FileExists(folder + facts.ProgramCode + "S.DLL"))
      path = folder + facts.ProgramCode + "S.DLL";
  Outside::TServerModule* module = path.empty() ? nullptr : CountingModule(path);
  if (!module || !module->HasController())
    return noCount("找不到报表程序 " + facts.ProgramCode + "S.DLL");
  const int limitMs =
      std::clamp(limit.IsNumeric() ? limit.AsInteger() : kMaxCountMs, kMinCountMs, kMaxCountMs);
  const auto start = std::chrono::steady_clock::now();
  Variant counted;
  try {
    // A fresh controller counts only the request's values part, within the time limit.
    counted = platform::CallMethod(
        module->NewController(), "Count",
        {JobRequest::TStoredRequest(request).Part(JobRequest::kValues), Variant(int32_t{limitMs})});
  } catch (const std::exception& e) {
    return noCount(std::string("报表程序不能计数：") + e.what());
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // At least four elements are needed; they are read from the result's own low bound, whatever it
  // is.
  if (!counted.IsArray() || counted.HighBound() - counted.LowBound() < 3)
    return noCount("报表程序不能计数");
  const int32_t low = counted.LowBound();
  // A non-numeric status counts as failure 2; any non-zero status also stores the message as the
  // last error.
  const int32_t status = counted[low].IsNumeric() ? counted[low].AsInteger() : 2;
  const std::string message = platform::VarToStr(counted[low + 3]);
  if (status != 0) lastError_ = message;
  return answer(status, counted[low + 1], counted[low + 2], ms, message);
}

// The user argument must be the caller's own, and the job must belong to the caller. A missing job
// and another user's job get the same refusal text.
std::string ReportCounter::OwnJob(const Variant& user, const Variant& id, const char* member,
                                  const identity::SignedInUser& caller) {
  RequireOwnUser(caller, UserOf(user, member), member);
  const std::string jobId = platform::Trim(FromClient(id));
  suitedb::Database& db = RunDb();
  const std::optional<std::string> owner =
      db.QueryText("SELECT user_id FROM job WHERE job_id = ?", {jobId});
  if (!owner || !platform::SameText(*owner, caller.UserId))
    identity::Refuse(&db, &caller, "", member,
                     "No job " + jobId.substr(0, 64) + " of the signed-in user");
  return jobId;
}

Variant ReportCounter::PauseSeries(const Variant& user, const Variant& id) {
  const auto caller = Caller("PauseSeries");
  const std::string jobId = OwnJob(user, id, "PauseSeries", *caller);
  // Any outcome other than Done, such as a job that is not a running series, becomes a refusal.
  if (suitedb::PauseSeries(RunDb(), jobId, std::time(nullptr)) != suitedb::SeriesChange::Done)
    return Refuse("作业 " + suitedb::Utf8ToGb(jobId) + " 不是进行中的周期作业");
  return Variant("");
}

Variant ReportCounter::ResumeSeries(const Variant& user, const Variant& id) {
  const auto caller = Caller("ResumeSeries");
  const std::string jobId = OwnJob(user, id, "ResumeSeries", *caller);
  if (suitedb::ResumeSeries(RunDb(), jobId, std::time(nullptr)) != suitedb::SeriesChange::Done)
    return Refuse("作业 " + suitedb::Utf8ToGb(jobId) + " 没有暂停");
  return Variant("");
}

Variant ReportCounter::UpdateStatus(const Variant& id, const Variant& texts, const Variant& time) {
  const auto caller = Caller("UpdateStatus1");
  // Only a Date-typed time is used; anything else takes the current moment.
  const platform::DateTime when =
      time.Type() == platform::VarType::Date ? time.AsDate() : platform::Now();
  const std::string jobId = platform::Trim(FromClient(id));
  const std::string message = FromClient(texts);
  suitedb::Database& db = RunDb();
  // Only the caller's own job; another user's is refused as one that does
  // not exist is, so that the answer does not tell which jobs exist.
  const std::optional<std::string> owner =
      db.QueryText("SELECT user_id FROM job WHERE job_id = ?", {jobId});
  if (!owner || !platform::SameText(*owner, caller->UserId))
    identity::Refuse(&db, caller.get(), "", "UpdateStatus1",
                     "No job " + jobId.substr(0, 64) + " of the signed-in user");
  suitedb::Transaction transaction(db);
  // The status becomes 'F' with the client's text; the user test repeats ownership in the update
  // itself.
  const int changed = db.Execute(
      "UPDATE job SET status = 'F', status_text = ?, updated_at = ? WHERE job_id = ? AND "
      "user_id = ?",
      {message, Moment(when), jobId, *owner});
  if (changed == 0) return Refuse("找不到作业：" + suitedb::Utf8ToGb(jobId));
  // The client's own run, listed with the runs the server made. Its instant
  // is the creation's wall-clock time read in the server's zone, as the
  // job's moments are written; its outputs are the files the client wrote.
  const std::optional<std::string> created = db.QueryText(
      "SELECT created_at FROM job WHERE job_id = ? AND operation = 'Request1'", {jobId});
  // For a Request1 job this records or refreshes run 1 as done. Its due instant comes from
  // created_at through MomentSeconds (0 if unparsable), and its outputs are the files
  // ClientOutputs finds. Other jobs match no row, so nothing is written.
  db.Execute(
      "INSERT INTO job_run (job_id, run_no, due_at, due_local, status, started_at, ended_at, "
      "message, outputs) SELECT job_id, 1, ?5, created_at, 'D', created_at, ?1, ?2, ?4 FROM job "
      "WHERE job_id = ?3 AND operation = 'Request1' ON CONFLICT (job_id, run_no) DO UPDATE SET "
      "status = 'D', ended_at = ?1, message = ?2, outputs = ?4",
      {Moment(platform::Now()), message, jobId, ClientOutputs(db, jobId),
       MomentSeconds(created.value_or("")).value_or(0)});
  transaction.Commit();
  return Variant("");
}

Variant ReportCounter::UserJobs(const Variant& userValue, const Variant& count) {
  const auto caller = Caller("GetUserJobs");
  // Two reads follow: first the user's newest jobs, then for those jobs their latest runs with
  // counts of their notices.
  const std::string user = UserOf(userValue, "GetUserJobs");
  RequireOwnUser(*caller, user, "GetUserJobs");
  suitedb::Database& db = RunDb();
  std::vector<Variant> jobs;
  std::vector<std::vector<Variant>> runs;
  std::map<std::string, size_t> byId;
  {
    suitedb::Statement q = db.Prepare(
        "SELECT job.job_id, job.program_code, coalesce(program.name, ''), job.created_at, "
        "job.status FROM job LEFT JOIN program ON program.code = job.program_code "
        "WHERE job.user_id = ? COLLATE NOCASE ORDER BY job.seq DESC LIMIT ?");
    q.BindAll({user, RowCount(count, kMaxJobs)});
    while (q.Step()) {
      // Maps each job id to its position so the run rows can be attached to the right job.
      byId[q.ColumnText(0)] = jobs.size();
      // Job layout: [id, program code, program name, created, status, runs]; slot 5 is filled
      // after the runs are read.
      jobs.push_back(platform::VarArrayOf({ToClient(q.ColumnText(0)), ToClient(q.ColumnText(1)),
                                           ToClient(q.ColumnText(2)), ToClient(q.ColumnText(3)),
                                           ToClient(q.ColumnText(4)), Variant()}));
    }
  }
  runs.resize(jobs.size());
  if (!jobs.empty()) {
    suitedb::Statement q = db.Prepare(
        std::string(
            "SELECT job_id, run_no, due_local, status, started_at, ended_at, message, outputs, "
            "(SELECT count(*) FROM notice_outbox o WHERE o.job_id = latest.job_id AND o.run_no = "
            "latest.run_no), (SELECT count(*) FROM notice_outbox o WHERE o.job_id = "
            "latest.job_id AND o.run_no = latest.run_no AND o.status = 'S'), (SELECT count(*) "
            "FROM notice_outbox o WHERE o.job_id = latest.job_id AND o.run_no = latest.run_no "
            "AND ") +
        suitedb::kFailedDeliverySql +
        ") FROM (SELECT job_run.*, row_number() OVER (PARTITION BY job_id ORDER BY run_no DESC) "
        "AS n FROM job_run WHERE job_id IN (SELECT job_id FROM job WHERE user_id = ?1 COLLATE "
        "NOCASE ORDER BY seq DESC LIMIT ?2)) AS latest WHERE n <= ?3 ORDER BY job_id, run_no "
        "DESC");
    // Each job gets at most kMaxRunsPerJob runs, newest first. The three counts are all notices,
    // those with status 'S', and those kFailedDeliverySql marks as failed.
    q.BindAll({user, RowCount(count, kMaxJobs), int64_t{kMaxRunsPerJob}});
    while (q.Step()) {
      const auto job = byId.find(q.ColumnText(0));
      if (job == byId.end()) continue;  // a job stored between the two reads
      runs[job->second].push_back(platform::VarArrayOf(
          {Variant(static_cast<int32_t>(q.ColumnInt(1))), ToClient(q.ColumnText(2)),
           ToClient(q.ColumnText(3)), ToClient(q.ColumnText(4)), ToClient(q.ColumnText(5)),
           ToClient(q.ColumnText(6)), Outputs(q.ColumnText(7)),
           platform::VarArrayOf({Variant(static_cast<int32_t>(q.ColumnInt(8))),
                                 Variant(static_cast<int32_t>(q.ColumnInt(9))),
                                 Variant(static_cast<int32_t>(q.ColumnInt(10)))})}));
    }
  }
  // Jobs without runs get an empty array.
  for (size_t i = 0; i < jobs.size(); ++i) jobs[i][5] = ToArray(std::move(runs[i]));
  return ToArray(std::move(jobs));
}

Variant ReportCounter::UserMessages(const Variant& userValue, const Variant& count) {
  const auto caller = Caller("GetUserMessages");
  const std::string user = UserOf(userValue, "GetUserMessages");
  RequireOwnUser(*caller, user, "GetUserMessages");
  suitedb::Statement q = RunDb().Prepare(
      "SELECT seq, created_at, title, body, job_id, run_no, link, read_flag FROM user_message "
      "WHERE user_id = ? ORDER BY seq DESC LIMIT ?");
  q.BindAll({user, RowCount(count, kMaxMessages)});
  std::vector<Variant> messages;
  // Message layout: [seq, created, title, body, job id, run no, link, read], with read true only
  // for 'Y'.
  while (q.Step())
    messages.push_back(platform::VarArrayOf(
        {Variant(static_cast<int32_t>(q.ColumnInt(0))), ToClient(q.ColumnText(1)),
         ToClient(q.ColumnText(2)), ToClient(q.ColumnText(3)), ToClient(q.ColumnText(4)),
         Variant(static_cast<int32_t>(q.ColumnInt(5))), ToClient(q.ColumnText(6)),
         Variant(q.ColumnText(7) == "Y")}));
  return ToArray(std::move(messages));
}

Variant ReportCounter::UnreadCount(const Variant& userValue) {
  const auto caller = Caller("GetUnreadCount");
  const std::string user = UserOf(userValue, "GetUnreadCount");
  RequireOwnUser(*caller, user, "GetUnreadCount");
  // count(*) comes back as text and is parsed; a missing value counts as 0.
  return Variant(static_cast<int32_t>(std::stoll(
      RunDb()
          .QueryText("SELECT count(*) FROM user_message WHERE user_id = ? AND read_flag <> 'Y'",
                     {user})
          .value_or("0"))));
}

Variant ReportCounter::RunnerSilence() {
  Caller("GetRunnerSilence");
  // Beats are instants; the server's clock is its wall-clock time, read in
  // its zone as the runs' moments are. A runner whose clock is ahead counts
  // as seen now.
  const std::optional<std::string> seconds = RunDb().QueryText(
      "SELECT CASE WHEN ?1 < max(beat_at) THEN 0 ELSE ?1 - max(beat_at) END FROM runner_beat",
      {MomentSeconds(Moment(platform::Now())).value_or(0)});
  // Seconds since the newest beat, 0 when a beat lies ahead of the server's clock, and -1 when the
  // query yields no value, as when no runner has beaten.
  return Variant(static_cast<int32_t>(seconds && !seconds->empty() ? std::stoll(*seconds) : -1));
}

Variant ReportCounter::MarkMessageRead(const Variant& userValue, const Variant& seqValue) {
  const auto caller = Caller("MarkMessageRead");
  const std::string user = UserOf(userValue, "MarkMessageRead");
  RequireOwnUser(*caller, user, "MarkMessageRead");
  int64_t seq = 0;
  try {
    seq = seqValue.AsInteger();
  } catch (const platform::Exception&) {
    return Refuse("消息序号必须是数字");
  }
  // Matching on both seq and user makes another user's message look not found.
  const int found = RunDb().Execute(
      "UPDATE user_message SET read_flag = 'Y' WHERE seq = ? AND user_id = ?", {seq, user});
  if (found == 0) return Refuse("找不到此用户的消息：" + std::to_string(seq));
  lastError_.clear();
  return Variant("");
}

Variant ReportCounter::SetUserCodePage(const Variant& userValue, const Variant& codePageValue) {
  const auto caller = Caller("SetUserCodePage");
  const std::string user = UserOf(userValue, "SetUserCodePage");
  RequireOwnUser(*caller, user, "SetUserCodePage");
  const std::string codePage = platform::Trim(FromClient(codePageValue));
  // Only the code pages 936, 950 and 437 are accepted, compared after trimming.
  if (codePage != "936" && codePage != "950" && codePage != "437")
    return Refuse("界面代码页只能是 936、950 或 437：" + codePage);
  // The upsert keeps one row per user, replacing any earlier code page.
  RunDb().Execute(
      "INSERT INTO user_code_page (user_id, code_page) VALUES (?1, ?2) ON CONFLICT (user_id) DO "
      "UPDATE SET code_page = ?2",
      {user, codePage});
  lastError_.clear();
  return Variant("");
}

Variant ReportCounter::SignWebAddress(const Variant& urlValue) {
  const auto caller = Caller("SignWebAddress");
  // Signed as the bytes the window sends, which the browser sends on.
  const std::string url = ClientBytes(urlValue);
  const auto key = [&url](const char* name) {
    // A named value missing from the address reads as an empty text and is then judged by the
    // ownership checks.
    return FromClient(Variant(identity::WebAddressValue(url, name).value_or("")));
  };
  RequireOwnUser(*caller, key("UserID"), "SignWebAddress");
  identity::RequireOwnCompany(Audit(), *caller, key("CompanyID"), "SignWebAddress");
  identity::RequireOwnDatabase(Audit(), *caller, key("DbName"), "SignWebAddress");
  // The page shows the rows of that table: only those of the caller's own job.
  const std::string table = key("MainTable");
  const std::string report = key("ReportID");
  // The job id comes from the table's name. The job must also have the report as its program code
  // and belong to the caller, or the address is refused.
  const std::string jobId = PreparedJobId(table, report, key("ExtName"));
  suitedb::Database& db = Db();
  const std::optional<std::string> owner =
      jobId.empty() ? std::nullopt
                    : db.QueryText("SELECT user_id FROM job WHERE job_id = ? AND program_code = ?",
                                   {jobId, report});
  if (!owner || !platform::SameText(*owner, caller->UserId))
    identity::Refuse(
        &db, caller.get(), "", "SignWebAddress",
        "No prepared table " + table.substr(0, 100) + " of a job of the signed-in user");
  lastError_.clear();
  // The raw address is signed with the current instant.
  return Variant(identity::SignWebAddress(db, url, identity::NowSeconds()));
}

Variant ReportCounter::PortalTicket() {
  const auto caller = Caller("PortalTicket");
  // The portal answers the users of the company the ticket names: the
  // caller's own, never one the client names.
  const std::string ticket =
      identity::SignPortalTicket(Db(), caller->UserId, caller->CompanyId, identity::NowSeconds());
  lastError_.clear();
  return Variant(ticket);
}

// The answer is [part count, total bytes, part data]; both counts pass through Count so large
// values stay exact.
Variant ReportCounter::RunOutput(const Variant& jobValue, const Variant& runValue,
                                 const Variant& nameValue, const Variant& partValue) {
  const auto caller = Caller("GetRunOutput");
  const std::string jobId = FromClient(jobValue);
  const int64_t runNo = runValue.AsInteger();
  const int64_t part = partValue.AsInteger();
  const std::string name = FromClient(nameValue);
  suitedb::Database& db = RunDb();
  // Only an output of a run of the caller's own job, named as the run
  // recorded it: a made-up name or one with a folder reaches no other file.
  const std::optional<std::string> owner =
      db.QueryText("SELECT user_id FROM job WHERE job_id = ?", {jobId});
  const std::optional<std::string> outputs =
      db.QueryText("SELECT outputs FROM job_run WHERE job_id = ? AND run_no = ?", {jobId, runNo});
  // The name must be one the run recorded in its outputs. An unknown job, another user's job or an
  // unknown run gets the same refusal.
  if (!owner || !platform::SameText(*owner, caller->UserId) || !outputs ||
      !suitedb::IsOutputOfRun(name, *outputs))
    identity::Refuse(&db, caller.get(), "", "GetRunOutput",
                     "No output " + name.substr(0, 100) + " of run " + jobId.substr(0, 40) + " #" +
                         std::to_string(runNo) + " of a job of the signed-in user");
  const suitedb::RunOutputSize size = suitedb::RunOutputParts(db, jobId, runNo, name);
  // A run whose outputs the server does not keep answers no parts.
  std::string bytes;
  // With no stored parts, no read is attempted and the data is empty.
  if (size.Parts > 0) bytes = suitedb::ReadRunOutputPart(db, jobId, runNo, name, part);
  lastError_.clear();
  return platform::VarArrayOf({Count(size.Parts), Count(size.Bytes), Variant(std::move(bytes))});
}

// Passes only when the job is the caller's and the numbered run exists; both failures share one
// refusal text.
void ReportCounter::RequireOwnRun(const identity::SignedInUser& caller, const std::string& jobId,
                                  int64_t runNo, const char* operation) {
  suitedb::Database& db = RunDb();
  const std::optional<std::string> owner =
      db.QueryText("SELECT user_id FROM job WHERE job_id = ?", {jobId});
  if (!owner || !platform::SameText(*owner, caller.UserId) ||
      !db.QueryText("SELECT 1 FROM job_run WHERE job_id = ? AND run_no = ?", {jobId, runNo}))
    identity::Refuse(&db, &caller, "", operation,
                     "No run " + jobId.substr(0, 40) + " #" + std::to_string(runNo) +
                         " of a job of the signed-in user");
}

Variant ReportCounter::GetRunDeliveries(const Variant& jobValue, const Variant& runValue) {
  const auto caller = Caller("GetRunDeliveries");
  const std::string jobId = FromClient(jobValue);
  const int64_t runNo = runValue.AsInteger();
  RequireOwnRun(*caller, jobId, runNo, "GetRunDeliveries");
  std::vector<Variant> rows;
  // Delivery layout: [channel as a one-character text, recipient, address, state, attempts, last
  // time, reason].
  for (const suitedb::Delivery& d : suitedb::RunDeliveries(RunDb(), jobId, runNo))
    rows.push_back(platform::VarArrayOf(
        {Variant(std::string(1, d.Channel)), ToClient(d.Recipient), ToClient(d.Address),
         Variant(static_cast<int32_t>(d.State)), Variant(static_cast<int32_t>(d.Attempts)),
         ToClient(d.LastAt), ToClient(d.Reason)}));
  lastError_.clear();
  return ToArray(std::move(rows));
}

Variant ReportCounter::ResendFailed(const Variant& jobValue, const Variant& runValue) {
  const auto caller = Caller("ResendFailed");
  const std::string jobId = FromClient(jobValue);
  const int64_t runNo = runValue.AsInteger();
  suitedb::Database& db = RunDb();
  // Only the notices of a run of the caller's own job.
  RequireOwnRun(*caller, jobId, runNo, "ResendFailed");
  // Failed notices of that run are queued again at the current instant, and the number re-queued
  // is the answer.
  const int count = suitedb::ResendFailedDeliveries(
      db, jobId, runNo, "", MomentSeconds(Moment(platform::Now())).value_or(0));
  lastError_.clear();
  return Variant(static_cast<int32_t>(count));
}

}  // namespace reportcounter
