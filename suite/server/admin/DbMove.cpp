/*
 * Copies every table of a SQLite database into a PostgreSQL database inside one target
 * transaction. MoveDatabase checks both engines and the source's schema version, holds a read
 * transaction on the source and builds the target's empty schema. It then walks the source tables
 * with parents first, pairs their columns with the target's by lower-case name, copies rows in
 * batched multi-row inserts and moves each self-numbering column past its highest value. Tables
 * the target lacks are reported as skipped unless they are prepared report tables, which are
 * created with column types inferred from their stored values. Text that is not UTF-8 stops the
 * move with an error before the commit.
 */
#include "suite/server/admin/DbMove.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "platform/core/Exception.h"
#include "suite/db/Seed.h"
#include "suite/server/PVQR82S/ReceiptQuery.h"
#include "suite/server/admin/Admin.h"

namespace suiteadmin {

namespace {

using suitedb::Database;
using suitedb::DbError;
using suitedb::SqlValue;
using suitedb::Statement;

// The most values one insert binds (PostgreSQL takes at most 65535).
constexpr size_t kValuesPerInsert = 30000;
// Each batch takes the smaller of these two limits. With 80 columns, 30000 / 80 = 375 rows per
// insert; with 10 columns, the 500-row cap applies.
constexpr size_t kRowsPerInsert = 500;

// A name that may stand in SQL text as it is.
bool IsPlainName(const std::string& name) {
  // An empty name, or one starting with a digit, cannot stand bare. PostgreSQL folds a bare name
  // with capitals to lower case, which is why target lookups compare with lower(?).
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string Quoted(const std::string& name) {
  if (IsPlainName(name)) return name;
  std::string quoted = "\"";
  // An embedded double quote is doubled, so a"b becomes "a""b".
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

struct Column {
  std::string Name;
  std::string TargetType;  // information_schema's data_type: bigint, text, bytea, ...
};

struct Table {
  std::string Name;
  // Read only to say which row holds text that cannot be stored.
  std::vector<std::string> Key;  // the primary key's columns, or rowid
  std::vector<std::string> References;
  bool Prepared = false;
};

// Returns the first column of each result row as text.
std::vector<std::string> Texts(Database& db, const std::string& sql,
                               const std::vector<SqlValue>& values = {}) {
  Statement statement = db.Prepare(sql);
  statement.BindAll(values);
  std::vector<std::string> texts;
  while (statement.Step()) texts.push_back(statement.ColumnText(0));
  return texts;
}

// The source's tables, parents before the tables that refer to them.
std::vector<Table> SourceTables(Database& source) {
  std::vector<Table> tables;
  for (const std::string& name :
       Texts(source,
             "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
             "ESCAPE '\\' ORDER BY name")) {
    Table table;
    table.Name = name;
    Statement columns =
        source.Prepare("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
    columns.Bind(1, name);
    while (columns.Step()) table.Key.push_back(columns.ColumnText(0));
    // A table with no declared primary key is identified by its rowid.
    if (table.Key.empty()) table.Key.push_back("rowid");
    for (const std::string& parent :
         Texts(source, "SELECT DISTINCT \"table\" FROM pragma_foreign_key_list(?)", {name}))
      if (parent != name) table.References.push_back(parent);
    tables.push_back(std::move(table));
  }
  std::vector<Table> ordered;
  std::set<std::string> placed;
  while (!tables.empty()) {
    // A table is ready when each parent is already placed or is not among the remaining tables.
    // With tables a and b, where a refers to b, b is placed first and then a.
    auto ready = std::find_if(tables.begin(), tables.end(), [&](const Table& t) {
      return std::all_of(t.References.begin(), t.References.end(), [&](const std::string& parent) {
        return placed.count(parent) > 0 ||
               std::none_of(tables.begin(), tables.end(),
                            [&](const Table& other) { return other.Name == parent; });
      });
    });
    // When no table is ready, the first remaining one is taken, in the name order the query gave.
    if (ready == tables.end()) ready = tables.begin();  // a cycle: the order as it comes
    placed.insert(ready->Name);
    ordered.push_back(std::move(*ready));
    tables.erase(ready);
  }
  return ordered;
}

// The target's columns of a table, by lower-case name.
std::map<std::string, std::string> TargetColumns(Database& target, const std::string& table) {
  std::map<std::string, std::string> columns;
  Statement statement = target.Prepare(
      "SELECT column_name::text, data_type::text FROM information_schema.columns WHERE "
      "table_schema = current_schema() AND table_name::text = lower(?)");
  statement.Bind(1, table);
  while (statement.Step()) columns[statement.ColumnText(0)] = statement.ColumnText(1);
  return columns;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The type a prepared table's column gets: the one its values need.
std::string PreparedColumnType(Database& source, const std::string& table,
                               const std::string& column) {
  // Null values say nothing about the type and are ignored.
  std::set<std::string> kinds;
  for (const std::string& kind :
       Texts(source, "SELECT DISTINCT typeof(" + Quoted(column) + ") FROM " + Quoted(table)))
    if (kind != "null") kinds.insert(kind);
  // Any blob makes the column bytea. Any text, or no non-null value at all, makes it text.
  // Otherwise real wins over integer, so {integer, real} gives double precision.
  if (kinds.count("blob")) return "bytea";
  if (kinds.count("text") || kinds.empty()) return "text";
  return kinds.count("real") ? "double precision" : "bigint";
}

// Makes a prepared report table in the target with the source's columns.
void MakePreparedTable(Database& source, Database& target, const std::string& table) {
  std::string sql = "CREATE TABLE " + Quoted(table) + " (";
  const std::vector<std::string> names =
      Texts(source, "SELECT name FROM pragma_table_info(?) ORDER BY cid", {table});
  for (size_t i = 0; i < names.size(); ++i)
    sql += (i ? ", " : "") + Quoted(names[i]) + " " + PreparedColumnType(source, table, names[i]);
  target.ExecScript(sql + ")");
}

// Copies one table's rows; returns their number.
int64_t CopyRows(Database& source, Database& target, const Table& table,
                 const std::vector<Column>& columns) {
  std::string list;
  // The key columns follow the copied ones, so their values sit at indexes perRow and beyond and
  // are read only for the error message.
  for (const Column& c : columns) list += (list.empty() ? "" : ", ") + Quoted(c.Name);
  std::string key;
  for (const std::string& k : table.Key) key += ", " + Quoted(k);
  Statement rows =
      source.Prepare("SELECT " + list + key + " FROM " + Quoted(table.Name) + " ORDER BY rowid");
  const size_t perRow = columns.size();
  // The caller never passes an empty column list, so perRow is never zero here.
  const size_t batch = std::max<size_t>(1, std::min(kRowsPerInsert, kValuesPerInsert / perRow));
  auto insertText = [&](size_t count) {
    std::string one = "(";
    for (size_t i = 0; i < perRow; ++i) one += i ? ", ?" : "?";
    one += ")";
    std::string sql = "INSERT INTO " + Quoted(table.Name) + " (" + list + ") VALUES ";
    for (size_t r = 0; r < count; ++r) sql += (r ? ", " : "") + one;
    return sql;
  };
  // The statement for a full batch is prepared once and reused. A shorter batch can only be the
  // final one, so its statement is prepared when it is flushed.
  std::optional<Statement> full;
  // A deque keeps references to earlier strings valid as more are pushed. The strings are cleared
  // only after the insert has run.
  std::deque<std::string> bytes;  // what the blobs of the batch point into
  std::vector<SqlValue> values;
  size_t pending = 0;
  int64_t moved = 0;
  auto flush = [&] {
    if (pending == 0) return;
    // Full batches share one statement; the last, shorter one has its own.
    std::optional<Statement> last;
    if (pending == batch && !full) full.emplace(target.Prepare(insertText(batch)));
    if (pending != batch) last.emplace(target.Prepare(insertText(pending)));
    Statement& insert = pending == batch ? *full : *last;
    insert.BindAll(values);
    insert.Run();
    insert.Reset();
    moved += static_cast<int64_t>(pending);
    pending = 0;
    values.clear();
    bytes.clear();
  };
  while (rows.Step()) {
    for (size_t i = 0; i < perRow; ++i) {
      const int c = static_cast<int>(i);
      const int kind = rows.ColumnType(c);
      const std::string& type = columns[i].TargetType;
      // Null stays null. A bytea column takes the raw bytes whatever their stored kind. Numbers go
      // as numbers unless the target column is text. Everything else goes as text.
      if (kind == suitedb::kNullColumn) {
        values.emplace_back(nullptr);
      } else if (type == "bytea") {
        bytes.push_back(rows.ColumnText(c));
        values.emplace_back(suitedb::Blob{bytes.back()});
      } else if (kind == suitedb::kIntegerColumn && type != "text") {
        values.emplace_back(rows.ColumnInt(c));
      } else if (kind == suitedb::kFloatColumn && type != "text") {
        values.emplace_back(rows.ColumnDouble(c));
      } else {
        std::string text = rows.ColumnText(c);
        // A number rendered as text is plain ASCII, so only stored text and blobs need the UTF-8
        // check.
        if ((kind == suitedb::kTextColumn || kind == suitedb::kBlobColumn) &&
            !IsStorableText(text)) {
          std::string where;
          // This builds a row locator such as "id = 7" for the error message.
          for (size_t k = 0; k < table.Key.size(); ++k)
            where += (k ? ", " : "") + table.Key[k] + " = " +
                     Printable(rows.ColumnText(static_cast<int>(perRow + k)));
          throw DbError("the table " + table.Name + ", column " + columns[i].Name + ", row " +
                            where +
                            " holds a text that is not UTF-8 (PostgreSQL keeps UTF-8 only); "
                            "nothing was moved",
                        SQLITE_MISMATCH);
        }
        values.emplace_back(std::move(text));
      }
    }
    // Each full batch is sent at once; the final flush sends the remainder.
    if (++pending == batch) flush();
  }
  flush();
  return moved;
}

// Lets each column of the table that numbers itself go on past its highest
// value.
void ContinueNumbering(Database& target, const std::string& table) {
  // Only identity columns and columns defaulting to nextval are picked.
  for (const std::string& column :
       Texts(target,
             "SELECT column_name::text FROM information_schema.columns WHERE table_schema = "
             "current_schema() AND table_name::text = lower(?) AND (is_identity = 'YES' OR "
             "column_default LIKE 'nextval(%')",
             {table})) {
    // Passing false makes the next nextval return exactly max + 1. A column whose highest value is
    // 41 continues at 42, and an empty table starts at 1.
    Statement set =
        target.Prepare("SELECT setval(pg_get_serial_sequence(?, ?), (SELECT coalesce(max(" +
                       Quoted(column) + "), 0) + 1 FROM " + Quoted(table) + "), false)");
    // The table name is lowered to match how an unquoted name is stored in PostgreSQL.
    set.BindAll({Lower(table), column});
    set.Step();
  }
}

// A read transaction of the source, so that every table is read as of one
// moment.
class Snapshot {
 public:
  explicit Snapshot(Database& db) : db_(db) { db_.ExecScript("BEGIN"); }
  // Errors are swallowed because this destructor may run while an exception unwinds, and a second
  // throw would end the program.
  ~Snapshot() {
    try {
      db_.ExecScript("ROLLBACK");
    } catch (...) {
      // Only read: nothing to keep or lose.
    }
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

 private:
  Database& db_;
};

}  // namespace

// Rejects a zero byte and any byte sequence that is not well-formed UTF-8. Lead bytes 0x80–0xC1
// are either continuation bytes or over-long two-byte forms, so they get length 0 and fail.
bool IsStorableText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    // The bounds check comes before reading the second byte, so text[i + 1] always exists here.
    // For example, é is C3 A9: length 2, and A9 & 0xC0 is 0x80.
    if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    // No over-long form, no surrogate, nothing beyond U+10FFFF.
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
      return false;
    // Every byte after the lead must have the form 10xxxxxx.
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

std::vector<MovedTable> MoveDatabase(Database& source, Database& target,
                                     std::vector<std::string>* skipped) {
  if (source.Kind() != suitedb::Engine::SQLite)
    throw platform::Exception("the database to move must be a SQLite file, not " +
                              Database::Shown(source.Path()));
  if (target.Kind() != suitedb::Engine::PostgreSQL)
    throw platform::Exception("the database to move to must be PostgreSQL, not " +
                              Database::Shown(target.Path()));
  // Every check comes before anything is read or written. The snapshot is opened before any table
  // is listed, so all reads see one state.
  suitedb::CheckSchemaVersion(source);
  Snapshot snapshot(source);
  std::vector<MovedTable> moved;
  suitedb::Transaction transaction(target);
  suitedb::CreateEmptySchema(target);
  for (const Table& table : SourceTables(source)) {
    std::map<std::string, std::string> targetColumns = TargetColumns(target, table.Name);
    // No columns means the target has no such table.
    if (targetColumns.empty()) {
      if (!pvqr82s::IsPreparedTableName(table.Name)) {
        if (skipped) skipped->push_back(table.Name);
        continue;
      }
      MakePreparedTable(source, target, table.Name);
      // The columns are read again so the new table's columns can be matched.
      targetColumns = TargetColumns(target, table.Name);
    }
    std::vector<Column> columns;
    // Source columns the target lacks are left out. The rest keep their source spelling, which
    // resolves to the same columns in PostgreSQL.
    for (const std::string& name :
         Texts(source, "SELECT name FROM pragma_table_info(?) ORDER BY cid", {table.Name})) {
      const auto found = targetColumns.find(Lower(name));
      if (found != targetColumns.end()) columns.push_back({name, found->second});
    }
    // A table with no shared columns is recorded with 0 rows, but its numbering is still advanced.
    const int64_t rows = columns.empty() ? 0 : CopyRows(source, target, table, columns);
    ContinueNumbering(target, table.Name);
    moved.push_back({table.Name, rows});
  }
  // ANALYZE runs only after the commit, outside the move's transaction.
  transaction.Commit();
  // The server plans its queries by what it knows of the tables: what was
  // just moved in, at once rather than when it next looks by itself.
  target.ExecScript("ANALYZE");
  return moved;
}

}  // namespace suiteadmin
