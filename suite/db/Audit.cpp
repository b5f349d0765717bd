/*
 * Writes and reads the audit_log table. RecordAudit inserts one row in the writer's turn with its
 * long fields cut, and AuditTrail returns the latest rows oldest first.
 */
#include "suite/db/Audit.h"

namespace suitedb {

namespace {

// Cuts by bytes, not by characters.
std::string Cut(const std::string& text, size_t bytes) {
  return text.size() <= bytes ? text : text.substr(0, bytes);
}

}  // namespace

void RecordAudit(Database& db, const AuditEntry& entry) {
  WriterTurn turn(db);
  db.Execute(
      "INSERT INTO audit_log (at, user_id, address, action, outcome, detail) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {entry.At, Cut(entry.UserId, 128), Cut(entry.Address, 128), entry.Action, entry.Outcome,
       Cut(entry.Detail, 512)});
}

std::vector<AuditEntry> AuditTrail(Database& db, const std::string& userId, int limit) {
  // The inner query takes the limit newest rows by seq, and the outer one puts them back in
  // ascending order. An empty userId matches every row; otherwise user ids compare without case.
  Statement rows = db.Prepare(
      "SELECT at, user_id, address, action, outcome, detail FROM (SELECT * FROM audit_log "
      "WHERE ?1 = '' OR user_id = ?1 COLLATE NOCASE ORDER BY seq DESC LIMIT ?2) AS latest ORDER BY "
      "seq");
  rows.BindAll({userId, int64_t{limit}});
  std::vector<AuditEntry> entries;
  while (rows.Step())
    entries.push_back({rows.ColumnInt(0), rows.ColumnText(1), rows.ColumnText(2),
                       rows.ColumnText(3), rows.ColumnText(4), rows.ColumnText(5)});
  return entries;
}

}  // namespace suitedb
