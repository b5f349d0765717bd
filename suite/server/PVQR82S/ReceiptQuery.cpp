/*
 * Reads a job's fifteen condition values into TReceiptConditions and refuses each malformed
 * element with an EBadCondition whose text names it. From those conditions it builds one
 * parameterised SQL selection for SQLite or PostgreSQL. ReadConditions hands each element to a
 * small reader (Text, Flag, Choice, Codes, Block, Ymd). Selection appends one filter, with its
 * numbered parameter, for each condition that is not open. CountReceipts wraps the key selection
 * in a count held to a time limit by TCountLimit. TReceiptCursor and TPreparedCursor step a
 * statement and fill TReceiptRow through ReadKeys and ReadLine, which rely on the full selection's
 * column order.
 */
#include "suite/server/PVQR82S/ReceiptQuery.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "platform/core/SysUtils.h"
#include "runtime/JobRequest.h"
#include "suite/db/Text.h"

namespace pvqr82s {

using platform::Variant;

namespace {

// Builds the prefix of every refusal text; for example, Element(3, "dates") gives "condition 3
// (dates)".
std::string Element(int index, const std::string& what) {
  return "condition " + std::to_string(index) + " (" + what + ")";
}

// Checks against the array's own bounds, so an element outside them is refused rather than read.
const Variant& At(const Variant& values, int index) {
  if (index < values.LowBound() || index > values.HighBound())
    throw EBadCondition("the job has no " + Element(index, "missing"));
  return values[index];
}

// A nested array is refused here, so every reader that goes through Text also refuses arrays; a
// scalar is turned into UTF-8 text by FromClient.
std::string Text(const Variant& value, int index, const std::string& what) {
  if (value.IsArray()) throw EBadCondition(Element(index, what) + " is an array, not a text");
  return suitedb::FromClient(value);
}

std::string Trimmed(const Variant& value, int index, const std::string& what) {
  return platform::Trim(Text(value, index, what));
}

// The text is trimmed before the comparison, which is case-sensitive: " Y " reads as true, while
// "y" is refused.
bool Flag(const Variant& value, int index, const std::string& what) {
  const std::string text = Trimmed(value, index, what);
  if (text != "Y" && text != "N")
    throw EBadCondition(Element(index, what) + " must be \"Y\" or \"N\", not \"" + text + "\"");
  return text == "Y";
}

// [choice, text] with choice 1..count.
int Choice(const Variant& value, int index, const std::string& what, int count, std::string& text) {
  // At least two elements are needed; any element after the second is ignored.
  if (!value.IsArray() || value.HighBound() - value.LowBound() < 1)
    throw EBadCondition(Element(index, what) + " must be [choice, text]");
  const Variant& n = value[value.LowBound()];
  int choice = 0;
  // A number is taken as it is, and a text is trimmed and parsed. A text that cannot be parsed
  // becomes 0 and so fails the range check: " 2 " gives 2, while "two" gives 0, which is an
  // unknown choice.
  if (n.IsNumeric()) {
    choice = n.AsInteger();
  } else {
    const auto parsed = platform::TryStrToInt(platform::Trim(suitedb::FromClient(n)));
    choice = parsed ? *parsed : 0;
  }
  if (choice < 1 || choice > count)
    throw EBadCondition(Element(index, what) + ": unknown choice " + platform::VarToStr(n) +
                        " (1 to " + std::to_string(count) + ")");
  // The second element is kept untrimmed, as the text the user saw for the report's conditions
  // block.
  text = Text(value[value.LowBound() + 1], index, what);
  return choice;
}

// A receipt number or supplier code as the report compares it: the mask's
// blanks and separator are kept only between the parts.
std::string Code(std::string text, bool receipt) {
  // Supplier codes are only trimmed; receipt numbers are split at their first dash.
  text = platform::Trim(text);
  if (!receipt) return text;
  // "TYPE-NUMBER" with the parts padded: compare the parts trimmed.
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return text;
  const std::string type = platform::Trim(text.substr(0, dash));
  const std::string number = platform::Trim(text.substr(dash + 1));
  // " 34 - 0012 " becomes "34-0012", while " - " becomes "". An empty code is dropped from a list
  // and leaves its side of a range open.
  if (type.empty() && number.empty()) return "";
  return type + "-" + number;
}

TCodeCondition Codes(const Variant& value, int index, const std::string& what, bool receipt) {
  if (!value.IsArray() || value.HighBound() < value.LowBound())
    throw EBadCondition(Element(index, what) + " must be a range or a list");
  TCodeCondition condition;
  const int32_t low = value.LowBound();
  // A first element that is an array cannot be the range mark, so the value is read as a list.
  const std::string marker = value[low].IsArray() ? "" : suitedb::FromClient(value[low]);
  if (marker == JobRequest::kRangeMark) {
    if (value.HighBound() - low != 2)
      throw EBadCondition(Element(index, what) + ": a range must have a begin and an end");
    condition.From = Code(Text(value[low + 1], index, what), receipt);
    condition.To = Code(Text(value[low + 2], index, what), receipt);
    return condition;
  }
  condition.IsList = true;
  // In a list the first element is skipped, whatever it holds. Each row is either a scalar or an
  // array whose first element is the code; an empty array row reaches Text itself and is refused
  // as an array.
  for (int32_t i = low + 1; i <= value.HighBound(); ++i) {
    const Variant& row = value[i];
    const Variant& first =
        row.IsArray() && row.HighBound() >= row.LowBound() ? row[row.LowBound()] : row;
    const std::string code = Code(Text(first, index, what), receipt);
    if (!code.empty()) condition.Picks.push_back(code);
  }
  // A list whose codes all trim to empty is refused, so a list condition always carries at least
  // one pick.
  if (condition.Picks.empty()) throw EBadCondition(Element(index, what) + ": the list has no rows");
  return condition;
}

TTextBlock Block(const Variant& value, int index, const std::string& what) {
  // The six elements are, in order: the caption, the every-page flag, the id and the three lines.
  if (!value.IsArray() || value.HighBound() - value.LowBound() != 5)
    throw EBadCondition(Element(index, what) + " must have six elements");
  const int32_t low = value.LowBound();
  TTextBlock block;
  block.Caption = Text(value[low], index, what);
  const Variant& every = value[low + 1];
  // A text counts as true only when it is "True" (any case, after trimming); any other value goes
  // through AsBoolean.
  block.EveryPage = every.IsString()
                        ? platform::SameText(platform::Trim(suitedb::FromClient(every)), "True")
                        : every.AsBoolean();
  block.Id = Trimmed(value[low + 2], index, what);
  for (int i = 0; i < 3; ++i)
    block.Lines[i] = platform::TrimRight(Text(value[low + 3 + i], index, what));
  return block;
}

// Checks only for eight digits, not for a real calendar date: "99999999" passes.
bool IsYmd(const std::string& text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Ymd(const Variant& value, int index, const std::string& what) {
  const std::string text = Trimmed(value, index, what);
  if (!text.empty() && !IsYmd(text))
    throw EBadCondition(Element(index, what) + ": \"" + text + "\" is not a date (yyyymmdd)");
  return text;
}

}  // namespace

TReceiptConditions ReadConditions(const Variant& values) {
  // The array must have exactly one dimension and the bounds 1..15; no other shape or count is
  // accepted.
  if (!values.IsArray() || values.DimCount() != 1)
    throw EBadCondition("the job's condition values are not an array");
  if (values.LowBound() != 1 || values.HighBound() != 15)
    throw EBadCondition("the job must carry 15 condition values, it carries " +
                        std::to_string(values.HighBound() - values.LowBound() + 1));
  TReceiptConditions c;
  c.Receipts = Codes(At(values, 1), 1, "receipt numbers", true);
  // There are two date kinds, and choice 2 selects the acceptance date.
  c.AcceptanceDate = Choice(At(values, 2), 2, "date kind", 2, c.DateKindText) == 2;
  const Variant& dates = At(values, 3);
  // The dates are accepted only as a three-element range that starts with the range mark; a list
  // of dates is refused.
  if (!dates.IsArray() || dates.HighBound() - dates.LowBound() != 2 ||
      suitedb::FromClient(dates[dates.LowBound()]) != JobRequest::kRangeMark)
    throw EBadCondition(Element(3, "dates") + " must be a range");
  c.DateFrom = Ymd(dates[dates.LowBound() + 1], 3, "dates");
  c.DateTo = Ymd(dates[dates.LowBound() + 2], 3, "dates");
  // Eight-digit texts compare lexically in date order, so reversed bounds are swapped rather than
  // refused.
  if (!c.DateFrom.empty() && !c.DateTo.empty() && c.DateFrom > c.DateTo)
    std::swap(c.DateFrom, c.DateTo);
  c.Suppliers = Codes(At(values, 4), 4, "suppliers", false);
  c.Plant = Trimmed(At(values, 5), 5, "plant");
  c.Currency = Trimmed(At(values, 6), 6, "currency");
  // The choice ranges (approval 1..4, closing 1..3) keep the kApproval and kClosing lookups in
  // Selection within their bounds.
  c.Approval = Choice(At(values, 7), 7, "approval status", 4, c.ApprovalText);
  c.Closing = Choice(At(values, 8), 8, "closing status", 3, c.ClosingText);
  c.OnlyPaymentHeld = Flag(At(values, 9), 9, "payment held");
  c.OnlyWithoutOrder = Flag(At(values, 10), 10, "without purchase order");
  c.PrintPrices = Flag(At(values, 11), 11, "print prices");
  c.SignOff = Block(At(values, 12), 12, "sign-off");
  c.Footer = Block(At(values, 13), 13, "footer");
  c.DateType = Choice(At(values, 14), 14, "date type", 5, c.DateTypeText);
  c.PrintDate = Ymd(At(values, 15), 15, "print date");
  return c;
}

namespace {

// Adds "AND expression" for a code condition on Key (an SQL expression of
// the row) with its parameters.
void CodeFilter(const TCodeCondition& condition, const std::string& key, suitedb::Engine engine,
                TSelection& s) {
  if (condition.IsList) {
    std::string json = "[";
    for (size_t i = 0; i < condition.Picks.size(); ++i) {
      // Picks are written as JSON strings: quotes and backslashes get a backslash in front, and
      // control characters are dropped.
      json += i ? ",\"" : "\"";
      for (char c : condition.Picks[i]) {
        if (c == '"' || c == '\\') json += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        json += c;
      }
      json += '"';
    }
    json += ']';
    // Placeholders are numbered by their position, so the size just after emplace_back is this
    // parameter's number.
    s.Parameters.emplace_back(json);
    // The picks travel as one JSON array, whatever their number.
    s.Sql +=
        " AND " + key + " IN (SELECT value FROM " +
        (engine == suitedb::Engine::PostgreSQL ? "json_array_elements_text(?" : "json_each(?") +
        std::to_string(s.Parameters.size()) + ") AS pick)";
    return;
  }
  // A From value is an inclusive lower bound compared against the whole key.
  if (!condition.From.empty()) {
    s.Parameters.emplace_back(condition.From);
    s.Sql += " AND " + key + " >= ?" + std::to_string(s.Parameters.size());
  }
  if (!condition.To.empty()) {
    // An end compares as a prefix: "3401" takes every number of type 3401.
    s.Parameters.emplace_back(condition.To);
    const std::string p = "?" + std::to_string(s.Parameters.size());
    // The same numbered placeholder is used twice and bound once. The key's prefix is cut to the
    // length of To: with To "3401", key "3402-0001" gives "3402", which is above "3401", so that
    // receipt is dropped.
    s.Sql += " AND substr(" + key + ", 1, length(" + p + ")) <= " + p;
  }
}

// An empty value sets no filter, which is how "any" is expressed for plant, currency and the "all"
// choices.
void Equals(const std::string& value, const std::string& column, TSelection& s) {
  if (value.empty()) return;
  s.Parameters.emplace_back(value);
  s.Sql += " AND " + column + " = ?" + std::to_string(s.Parameters.size());
}

}  // namespace

namespace {
TSelection Selection(const TReceiptConditions& c, suitedb::Engine engine, bool keysOnly,
                     bool bySupplier) {
  TSelection s;
  // The chosen date column is used both by the date filters and by the order.
  const std::string date = c.AcceptanceDate ? "r.accept_date" : "r.doc_date";
  // SQLite's planner would read every line and sort them all; receipts kept
  // the outer loop (CROSS JOIN) are read through the index of the order's
  // first column, and their lines come in order but for a sort among each
  // date's (or supplier's) own. The keys alone get that plan unasked.
  const std::string lines = engine == suitedb::Engine::SQLite ? " CROSS JOIN " : " JOIN ";
  // The key selection returns four columns and the full selection returns twenty-one; both put
  // type, number and currency first, which ReadKeys relies on.
  s.Sql = keysOnly
              ? "SELECT r.doc_type, r.doc_no, r.currency, r.supplier FROM receipt r JOIN "
                "receipt_line l ON "
                "l.doc_type = r.doc_type AND l.doc_no = r.doc_no WHERE 1 = 1"
              : "SELECT r.doc_type, r.doc_no, r.currency, r.doc_date, r.accept_date, r.supplier, "
                "s.short_name, r.plant, r.approval, r.closing, r.payment_hold, r.po_type, r.po_no, "
                "l.line_no, l.item_code, i.name, i.unit, l.quantity, l.unit_price, l.amount, "
                "l.po_line FROM receipt r" +
                    lines +
                    "receipt_line l ON l.doc_type = r.doc_type AND l.doc_no = r.doc_no JOIN "
                    "supplier s ON s.code = r.supplier JOIN item i ON i.code = l.item_code WHERE "
                    "1 = 1";
  // Receipts are compared as type, dash and number, the form that Code gives the conditions.
  CodeFilter(c.Receipts, "(r.doc_type || '-' || r.doc_no)", engine, s);
  if (!c.DateFrom.empty()) {
    s.Parameters.emplace_back(c.DateFrom);
    s.Sql += " AND " + date + " >= ?" + std::to_string(s.Parameters.size());
  }
  if (!c.DateTo.empty()) {
    s.Parameters.emplace_back(c.DateTo);
    s.Sql += " AND " + date + " <= ?" + std::to_string(s.Parameters.size());
  }
  CodeFilter(c.Suppliers, "r.supplier", engine, s);
  Equals(c.Plant, "r.plant", s);
  Equals(c.Currency, "r.currency", s);
  // Both tables are indexed by the 1-based choice. Index 0 and the last entry ("all") are empty,
  // so those choices add no filter: for example, Approval 3 gives 'V', while Closing 3 adds
  // nothing.
  static const char* const kApproval[] = {"", "Y", "N", "V", ""};
  static const char* const kClosing[] = {"", "N", "Y", ""};
  Equals(kApproval[c.Approval], "r.approval", s);
  Equals(kClosing[c.Closing], "r.closing", s);
  if (c.OnlyPaymentHeld) s.Sql += " AND r.payment_hold = 'Y'";
  if (c.OnlyWithoutOrder) s.Sql += " AND r.po_no = ''";
  // Rows are ordered by supplier (when asked), then date, receipt type, receipt number and line.
  s.Sql += std::string(" ORDER BY ") + (bySupplier ? "r.supplier, " : "") + date +
           ", r.doc_type, r.doc_no, l.line_no";
  return s;
}
}  // namespace

TSelection BuildSelection(const TReceiptConditions& c, suitedb::Engine engine, bool bySupplier) {
  return Selection(c, engine, false, bySupplier);
}
TSelection BuildKeySelection(const TReceiptConditions& c, suitedb::Engine engine, bool bySupplier) {
  return Selection(c, engine, true, bySupplier);
}

namespace {

// TCountClock is shared with the SQLite progress handler through its void pointer.
struct TCountClock {
  std::chrono::steady_clock::time_point Deadline;
  bool Expired = false;
};

int StopLongCount(void* data) {
  auto* clock = static_cast<TCountClock*>(data);
  // Once Expired is set it stays set; a nonzero return makes SQLite interrupt the running
  // statement.
  clock->Expired = clock->Expired || std::chrono::steady_clock::now() >= clock->Deadline;
  return clock->Expired ? 1 : 0;
}

// The connection's time limit for one count, taken off afterwards.
class TCountLimit {
 public:
  TCountLimit(suitedb::Database& db, int timeLimitMs) : db_(db) {
    clock_.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    if (sqlite3* handle = db_.Handle()) {
      // The handler is called about every 100 virtual machine instructions, which is how often the
      // deadline is checked.
      sqlite3_progress_handler(handle, 100, StopLongCount, &clock_);
    } else {
      // SET LOCAL ends with the transaction, so the timeout does not outlive the count. The
      // minimum of 1 ms matters because a PostgreSQL statement_timeout of 0 turns the limit off.
      db_.ExecScript("BEGIN READ ONLY; SET LOCAL statement_timeout = " +
                     std::to_string(std::max(timeLimitMs, 1)));
      pgOpen_ = true;
    }
  }
  // The handler is removed so that SQLite does not keep a pointer into this object's clock; the
  // read-only transaction is then rolled back.
  ~TCountLimit() {
    if (sqlite3* handle = db_.Handle()) sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    if (!pgOpen_) return;
    try {
      db_.ExecScript("ROLLBACK");
    } catch (const suitedb::DbError&) {
      // A lost connection took the transaction with it.
    }
  }
  TCountLimit(const TCountLimit&) = delete;
  TCountLimit& operator=(const TCountLimit&) = delete;

  /* True when the limit has passed: SQLite was interrupted by it, and on
     PostgreSQL a failure after it is the statement's timeout. */
  bool Passed() const {
    // The clock is read as well, because the PostgreSQL path never sets Expired.
    return clock_.Expired || std::chrono::steady_clock::now() >= clock_.Deadline;
  }

 private:
  suitedb::Database& db_;
  TCountClock clock_;
  bool pgOpen_ = false;
};

}  // namespace

TReceiptCount CountReceipts(suitedb::Database& db, const TReceiptConditions& conditions,
                            int timeLimitMs) {
  TSelection selection = BuildKeySelection(conditions, db.Kind());
  // The order does not change a count.
  if (const size_t order = selection.Sql.rfind(" ORDER BY "); order != std::string::npos)
    selection.Sql.erase(order);
  // The inner query groups lines by receipt, and the outer query counts receipts and sums their
  // lines: receipts with 3 and 1 lines give (2, 4). COALESCE turns the sum over no receipts into
  // 0.
  const std::string sql =
      "SELECT COUNT(*), COALESCE(SUM(n), 0) FROM (SELECT doc_type, doc_no, COUNT(*) AS n FROM (" +
      selection.Sql + ") AS line GROUP BY doc_type, doc_no) AS receipt";
  // The limit is set before Prepare, so the transaction and the handler cover both prepare and
  // step; they are undone when the function returns or throws.
  TCountLimit limit(db, timeLimitMs);
  try {
    suitedb::Statement statement = db.Prepare(sql);
    statement.BindAll(selection.Parameters);
    TReceiptCount count;
    // When no row comes back, the count stays at zero.
    if (statement.Step()) {
      count.Receipts = statement.ColumnInt(0);
      count.Lines = statement.ColumnInt(1);
    }
    // A count that ended only after its limit is not one within it.
    if (limit.Passed())
      throw ECountTimeLimit("the count did not end within " + std::to_string(timeLimitMs) + " ms");
    return count;
  } catch (const suitedb::DbError& e) {
    // A database error after the deadline is reported as the time limit; any other error is
    // rethrown unchanged.
    if (limit.Passed())
      throw ECountTimeLimit("the count did not end within " + std::to_string(timeLimitMs) +
                            " ms: " + e.what());
    throw;
  }
}

TReceiptCursor::TReceiptCursor(suitedb::Database& db, const TReceiptConditions& conditions,
                               bool keysOnly, bool bySupplier)
    : statement_([&] {
        const TSelection selection = keysOnly ? BuildKeySelection(conditions, db.Kind(), bySupplier)
                                              : BuildSelection(conditions, db.Kind(), bySupplier);
        suitedb::Statement statement = db.Prepare(selection.Sql);
        statement.BindAll(selection.Parameters).ReadInParts();
        return statement;
      }()),
      keysOnly_(keysOnly) {}

namespace {

// The columns of the full selection from the fourth on, in its order.
void ReadLine(const suitedb::Statement& s, TReceiptRow& row) {
  // Columns 3 to 20 follow the full selection's list, which is also the column list of the
  // prepared-table query.
  row.DocDate = s.ColumnText(3);
  row.AcceptDate = s.ColumnText(4);
  row.Supplier = s.ColumnText(5);
  row.SupplierName = s.ColumnText(6);
  row.Plant = s.ColumnText(7);
  // Status flags keep only their first character, and an empty text gives a blank.
  auto first = [&](int column) {
    const std::string text = s.ColumnText(column);
    return text.empty() ? ' ' : text[0];
  };
  row.Approval = first(8);
  row.Closing = first(9);
  row.PaymentHold = first(10);
  row.PoType = s.ColumnText(11);
  row.PoNo = s.ColumnText(12);
  row.LineNo = static_cast<int>(s.ColumnInt(13));
  row.ItemCode = s.ColumnText(14);
  row.ItemName = s.ColumnText(15);
  row.Unit = s.ColumnText(16);
  row.Quantity = s.ColumnDouble(17);
  row.UnitPrice = s.ColumnDouble(18);
  row.Amount = s.ColumnDouble(19);
  if (s.IsNull(20))
    row.PoLine.reset();
  else
    row.PoLine = static_cast<int>(s.ColumnInt(20));
}

void ReadKeys(const suitedb::Statement& s, TReceiptRow& row) {
  row.DocType = s.ColumnText(0);
  row.DocNo = s.ColumnText(1);
  row.Currency = s.ColumnText(2);
}

}  // namespace

bool TReceiptCursor::Next(TReceiptRow& row) {
  if (!statement_.Step()) return false;
  // The keys come first in both selections.
  ReadKeys(statement_, row);
  // Column 3 is the supplier in the key selection only; in the full selection that index holds the
  // document date.
  if (keysOnly_)
    row.Supplier = statement_.ColumnText(3);
  else
    ReadLine(statement_, row);
  return true;
}

bool IsPreparedTableName(const std::string& name) {
  // Only 1 to 96 ASCII letters and digits are accepted, so a quote cannot end the quoted name that
  // PreparedRows builds.
  if (name.empty() || name.size() > 96) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

namespace {
suitedb::Statement PreparedRows(suitedb::Database& db, const std::string& table, bool bySupplier) {
  if (!IsPreparedTableName(table))
    throw EBadCondition("\"" + table + "\" cannot name a table of prepared data");
  // CREATE TABLE ... AS names the columns after the selection's; the rows
  // went in in the selection's order.
  const std::string order = db.InsertionOrder();
  return db.Prepare(
      "SELECT doc_type, doc_no, currency, doc_date, accept_date, supplier, short_name, plant, "
      "approval, closing, payment_hold, po_type, po_no, line_no, item_code, name, unit, "
      "quantity, unit_price, amount, po_line FROM \"" +
      table + (bySupplier ? "\" ORDER BY supplier, " : "\" ORDER BY ") + order);
}
}  // namespace

TPreparedCursor::TPreparedCursor(suitedb::Database& db, const std::string& table, bool bySupplier)
    : statement_(PreparedRows(db, table, bySupplier)) {}

// A prepared table always has the full columns, so each row is read in full.
bool TPreparedCursor::Next(TReceiptRow& row) {
  if (!statement_.Step()) return false;
  ReadKeys(statement_, row);
  ReadLine(statement_, row);
  return true;
}

}  // namespace pvqr82s
