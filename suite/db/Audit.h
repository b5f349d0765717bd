#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suite/db/Database.h"

namespace suitedb {

/* One entry of the audit log (table audit_log): what happened to a user or
   a sign-in, when, from where, and how it ended. Texts are UTF-8 (or the
   bytes a client sent); no field ever holds a password. */
struct AuditEntry {
  int64_t At = 0;       // seconds since 1970 UTC
  std::string UserId;   // the user concerned, as typed at a sign-in
  std::string Address;  // a client's address, or "local:<login>" for an administrator here
  std::string Action;   // "sign-in", "user add", "user passwd", "user enable", ...
  std::string Outcome;  // "success", "failure", "throttled", "locked", "disabled", "refused"
  std::string Detail;
};

/* Appends the entry to the audit log (a write of its own, in the writer's
   turn). The user id and the address are cut to 128 bytes and the detail to
   512, so that a client cannot grow the log by sending long names. Raises
   DbError when the database cannot take it. */
void RecordAudit(Database& db, const AuditEntry& entry);

/* The most recent entries, newest last; of one user (any case) when userId
   is not empty. */
std::vector<AuditEntry> AuditTrail(Database& db, const std::string& userId = "", int limit = 100);

}  // namespace suitedb
