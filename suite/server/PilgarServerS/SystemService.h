#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Dispatch.h"
#include "suite/db/Database.h"
#include "suite/server/identity/Rules.h"
#include "suite/server/identity/SignedInUser.h"

namespace pilgar {

/* The automation object "PilgarServerS.dmSystem": the server side of the
   host's counter, validation and lookup services. One object serves one
   client connection and opens its own connection to the configured
   database at the first call that needs it. Texts go out as GB byte
   strings; texts coming in may be GB byte strings or wide strings.

   Every member and the property act for the caller (identity::
   CurrentCaller): without one they raise identity::EAccessDenied, and so
   does a call that names another company or database than the caller's
   (GetSysInfo's company; GetCounter's [CompanyID, DbName], a named counter
   always being the caller's company's; the DbName of CheckValue, QueryData
   and LookupRows) or, for the condition schemes ("GENES"), another user
   in its key. Each refusal leaves one "refused" entry in the audit log.

   Members (a failure of the database or the configuration raises an error
   from the call, unless stated otherwise):
   - GetSysInfo(CompanyID) -> [0..1, 0..N-1]: row 0 setting names, row 1
     their values; the company's own values over the defaults of every company.
   - GetCounter(Name, Value, [CompanyID, DbName]) -> for Name "SimpleSQL"
     (any case) and Value [SQL text, column names]: an array of rows, each an
     array of the named columns (comma-separated names; all columns when
     empty). Only one read-only SELECT (or WITH ... SELECT) without
     parameters runs, reading only the integration settings (VRKINTMA) and
     the master data of plants, currencies, suppliers and items, with the
     functions of plain lookups; anything else, an unknown column, more than
     10000 rows, an answer of more than 2 MiB, a query text of more than
     2048 bytes, a text or value inside the query of more than 4096 bytes, a
     like or glob pattern of more than 256 bytes or a query running longer
     than 2 s answers the text "ERROR: <reason>". For any other Name: a
     named counter of the company, moved by Value (an integer, 1 when
     empty), answering its new value.
   - CheckValue and QueryData(Table, Kind, DbName, Key, out Row) -> Boolean;
     Row receives the answer row, or unassigned when the key names nothing,
     the property BaseLimited hides it, or table and kind are unknown. The
     two answer alike.
   - property BaseLimited: the base-data limit text the next checks honour.
   - GetMessage(Type, Number) -> the message text ("%s" marks arguments); an
     unknown code answers a text naming the type and number.
   - LookupRows(Table, Kind, DbName, Key, SearchText, BaseLimited) ->
     [column captions, rows] (see Catalog).
   - GetFileList([file name N]) -> the file information of the master of a
     work library: when the update share (ServerConfig::UpdateShare) holds
     the zip lower-case(N) + ".zip" (the folder part of N ignored),
     "<Modify>yyyy/mm/dd hh:nn:ss</Modify><Path>share + N</Path>" with the
     zip's modification time (local time); "" otherwise: no update is
     known, and the client uses its local file. */
class SystemService : public platform::AutoObject {
 public:
  static constexpr char kClassName[] = "PilgarServerS.dmSystem";
  SystemService();
  ~SystemService() override;

 private:
  suitedb::Database& Db();
  /* The database for the audit entry of a refusal; nullptr when it cannot
     be opened. */
  suitedb::Database* AuditDb();
  /* AuditDb, opened only when a call is refused. */
  identity::AuditLog Audit();
  /* The caller of the call of Member (identity::RequireCaller). */
  std::shared_ptr<const identity::SignedInUser> Caller(std::string_view member);
  /* Refuses a place [company, database] (trimmed; the database only when
     given) that is not the caller's; no company is not the caller's. */
  void RequireOwnPlace(const identity::SignedInUser& caller,
                       const std::vector<platform::Variant>& place, std::string_view member);
  /* Refuses a check or lookup of the condition schemes ("GENES") whose key
     names another user than the caller (or none). */
  void RequireOwnSchemes(const identity::SignedInUser& caller, const platform::Variant& table,
                         const platform::Variant& key, std::string_view member);
  platform::Variant GetSysInfo(const platform::Variant& company);
  platform::Variant GetCounter(const platform::Variant& name, const platform::Variant& value,
                               const platform::Variant& place);
  platform::Variant SimpleSql(const platform::Variant& value);
  /* CheckValue and QueryData, Member naming the one called. */
  platform::Variant CheckValue(std::vector<platform::Variant>& args, std::string_view member);
  platform::Variant GetMessage(const platform::Variant& type, const platform::Variant& number);
  platform::Variant LookupRows(std::vector<platform::Variant>& args);
  platform::Variant GetFileList(const platform::Variant& names);

  std::optional<suitedb::Database> db_;
  std::string baseLimited_;  // UTF-8
};

}  // namespace pilgar
