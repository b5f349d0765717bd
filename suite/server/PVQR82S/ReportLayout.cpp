/*
 * Describes each report field (stored key, default width, numeric, summed and price flags) and its
 * caption, turns a layout to and from JSON, and keeps layouts in the report_layout table, one row
 * per program, company and user. LayoutFromJson checks every value it reads and throws EBadLayout
 * for any it rejects; SaveLayout runs it on its own output before writing, so a stored row always
 * reads back. Only SaveLayout creates the table; LoadLayout and RemoveLayout treat a missing table
 * as no layout. A user's row wins over the company's, which has user "".
 */
#include "suite/server/PVQR82S/ReportLayout.h"

#include <algorithm>

#include "platform/core/DateTime.h"
#include "suite/db/Json.h"
#include "suite/server/PVQR82S/ReceiptReport.h"

namespace pvqr82s {

const std::vector<TFieldInfo>& Fields() {
  // FieldInfo indexes this list by the enum's value, so the entries must stay in TField's order;
  // each gives field, stored key, default width in points, numeric, summed, price.
  static const std::vector<TFieldInfo> fields = {
      {TField::LineNo, "lineNo", 34, false, false, false},
      {TField::Item, "item", 90, false, false, false},
      {TField::ItemName, "itemName", 220, false, false, false},
      {TField::Quantity, "quantity", 80, true, true, false},
      {TField::Unit, "unit", 50, false, false, false},
      {TField::Price, "price", 80, true, false, true},
      {TField::Amount, "amount", 100, true, true, true},
      {TField::Order, "order", 120, false, false, false},
      {TField::Receipt, "receipt", 110, false, false, false},
      {TField::DocDate, "docDate", 70, false, false, false},
      {TField::AcceptDate, "acceptDate", 70, false, false, false},
      {TField::Supplier, "supplier", 70, false, false, false},
      {TField::SupplierName, "supplierName", 140, false, false, false},
      {TField::Plant, "plant", 50, false, false, false},
      {TField::Currency, "currency", 50, false, false, false},
  };
  return fields;
}

// Valid only for a value inside the enum; no range check is made.
const TFieldInfo& FieldInfo(TField field) { return Fields()[static_cast<size_t>(field)]; }

namespace {
// The captions of the receipt's heading carry their separators.
std::string Bare(std::string text) {
  static const std::string wide = U8(u8"　");
  // Repeats until a pass trims nothing, so wide and ASCII spaces mixed at the front all go: a wide
  // space, then an ASCII space, then "Receipt", then an ASCII space ends as "Receipt". At the back
  // only ASCII spaces are removed.
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    if (text.rfind(wide, 0) == 0) text.erase(0, wide.size()), trimmed = true;
    if (!text.empty() && text.front() == ' ') text.erase(0, 1), trimmed = true;
    if (!text.empty() && text.back() == ' ') text.pop_back(), trimmed = true;
  }
  return text;
}
}  // namespace

std::string FieldCaption(TField field, const TCaptions& c) {
  switch (field) {
    case TField::LineNo:
      return c.LineNo;
    case TField::Item:
      return c.Item;
    case TField::ItemName:
      return c.ItemName;
    case TField::Quantity:
      return c.Quantity;
    case TField::Unit:
      return c.Unit;
    case TField::Price:
      return c.Price;
    case TField::Amount:
      return c.Amount;
    case TField::Order:
      return c.Order;
    case TField::Receipt:
      // Only these heading captions go through Bare; the others are returned as they are.
      return Bare(c.Receipt);
    case TField::DocDate:
      return Bare(c.DocDate);
    case TField::AcceptDate:
      return Bare(c.AcceptDate);
    case TField::Supplier:
      return Bare(c.Supplier);
    case TField::SupplierName:
      return c.SupplierName;
    case TField::Plant:
      return Bare(c.Plant);
    case TField::Currency:
      return Bare(c.Currency);
  }
  // Reached only for a value outside the enum.
  return "";
}

TReportLayout TReportLayout::Standard() {
  TReportLayout layout;
  // Caption "" and width 0 mean the report's own caption and the field's own width; title,
  // grouping and the totals keep the struct's defaults.
  for (TField field : {TField::LineNo, TField::Item, TField::ItemName, TField::Quantity,
                       TField::Unit, TField::Price, TField::Amount, TField::Order})
    layout.Columns.push_back({field, "", 0});
  return layout;
}

namespace {

// Position must match TGrouping: LayoutToJson indexes this by the enum's value and LayoutFromJson
// turns the found position back into it.
constexpr const char* kGroupings[] = {"receipt", "supplier", "none"};

// An absent member gives "", which the layout reads as the default; Limit counts bytes, not
// characters.
std::string Text(const suitedb::Json& object, const char* name, size_t limit, const char* what) {
  const suitedb::Json* value = object.Find(name);
  if (!value) return "";
  if (value->Type() != suitedb::Json::Kind::String)
    throw EBadLayout(std::string(what) + " is not a text");
  if (value->AsString().size() > limit)
    throw EBadLayout(std::string(what) + " is longer than " + std::to_string(limit) + " bytes");
  return value->AsString();
}

// An absent member gives Missing, so the defaults here must agree with TReportLayout's.
bool Flag(const suitedb::Json& object, const char* name, bool missing = true) {
  const suitedb::Json* value = object.Find(name);
  if (!value) return missing;
  if (value->Type() != suitedb::Json::Kind::Boolean)
    throw EBadLayout(std::string("\"") + name + "\" is not true or false");
  return value->AsBool();
}

}  // namespace

std::string LayoutToJson(const TReportLayout& layout) {
  suitedb::Json columns = suitedb::Json::Array();
  for (const TLayoutColumn& c : layout.Columns)
    columns.Items().push_back(
        suitedb::Json::Object({{"field", suitedb::Json::String(FieldInfo(c.Field).Key)},
                               {"caption", suitedb::Json::String(c.Caption)},
                               {"width", suitedb::Json::Number(int64_t{c.Width})}}));
  return suitedb::Json::Object(
             {{"title", suitedb::Json::String(layout.Title)},
              {"grouping", suitedb::Json::String(kGroupings[static_cast<int>(layout.Grouping)])},
              {"subtotals", suitedb::Json::Boolean(layout.Subtotals)},
              {"totals", suitedb::Json::Boolean(layout.Totals)},
              {"workbook", suitedb::Json::Boolean(layout.Workbook)},
              {"columns", std::move(columns)}})
      .Dump();
}

TReportLayout LayoutFromJson(const std::string& json) {
  suitedb::Json root;
  try {
    // Any parse error is rethrown as EBadLayout, so callers catch one type for every unreadable
    // layout.
    root = suitedb::Json::Parse(json);
  } catch (const std::exception& e) {
    throw EBadLayout(std::string("the layout is not JSON: ") + e.what());
  }
  if (root.Type() != suitedb::Json::Kind::Object) throw EBadLayout("the layout is not an object");
  TReportLayout layout;
  layout.Title = Text(root, "title", kMaxTitleBytes, "the title");
  const std::string grouping = Text(root, "grouping", 20, "the grouping");
  // An absent or empty grouping keeps the default, Receipt.
  if (!grouping.empty()) {
    const auto* found = std::find(std::begin(kGroupings), std::end(kGroupings), grouping);
    if (found == std::end(kGroupings)) throw EBadLayout("no grouping \"" + grouping + "\"");
    layout.Grouping = static_cast<TGrouping>(found - std::begin(kGroupings));
  }
  layout.Subtotals = Flag(root, "subtotals");
  layout.Totals = Flag(root, "totals");
  layout.Workbook = Flag(root, "workbook", false);
  const suitedb::Json* columns = root.Find("columns");
  // An empty array is rejected just like a missing one; a layout always has at least one column.
  if (!columns || columns->Type() != suitedb::Json::Kind::Array || columns->Items().empty())
    throw EBadLayout("the layout has no columns");
  for (const suitedb::Json& column : columns->Items()) {
    if (column.Type() != suitedb::Json::Kind::Object) throw EBadLayout("a column is not an object");
    const std::string key = Text(column, "field", 40, "a column's field");
    const auto field = std::find_if(Fields().begin(), Fields().end(),
                                    [&](const TFieldInfo& f) { return key == f.Key; });
    if (field == Fields().end()) throw EBadLayout("no field \"" + key + "\"");
    TLayoutColumn c;
    c.Field = field->Field;
    // Checked against the columns read so far, so the second occurrence is the one reported.
    if (std::any_of(layout.Columns.begin(), layout.Columns.end(),
                    [&](const TLayoutColumn& other) { return other.Field == c.Field; }))
      throw EBadLayout("the field \"" + key + "\" is there twice");
    c.Caption = Text(column, "caption", kMaxCaptionBytes, "a column's caption");
    if (const suitedb::Json* width = column.Find("width")) {
      // Only the number's own text is checked: "120" gives 120; "12.5", "-3", "1e2", "01000" or a
      // non-number give -1 and are rejected. 0 is kept and means the field's own width; 601 fails
      // the range test.
      const std::string text =
          width->Type() == suitedb::Json::Kind::Number ? width->NumberText() : "x";
      const bool digits =
          !text.empty() && text.size() <= 4 && std::all_of(text.begin(), text.end(), ::isdigit);
      c.Width = digits ? std::stoi(text) : -1;
      if (c.Width < 0 || c.Width > kMaxColumnWidth)
        throw EBadLayout("the width of \"" + key + "\" is not a number of points from 0 to " +
                         std::to_string(kMaxColumnWidth));
    }
    layout.Columns.push_back(std::move(c));
  }
  return layout;
}

namespace {

// user_id '' is the company's row; the primary key allows one row per owner, which the upsert in
// SaveLayout relies on.
constexpr char kTable[] =
    "CREATE TABLE IF NOT EXISTS report_layout ("
    " program_code TEXT NOT NULL,"
    " company_id   TEXT NOT NULL,"
    " user_id      TEXT NOT NULL DEFAULT '',"  // '' the company's
    " layout       TEXT NOT NULL,"
    " saved_by     TEXT NOT NULL,"
    " saved_at     TEXT NOT NULL,"
    " PRIMARY KEY (program_code, company_id, user_id))";

bool TableThere(suitedb::Database& db) { return db.HasTable("report_layout"); }

}  // namespace

std::optional<TReportLayout> LoadLayout(suitedb::Database& db, const TLayoutOwner& owner,
                                        std::string* from) {
  if (!TableThere(db)) return std::nullopt;
  // user_id = '' is false (0) for the user's row and true (1) for the company's, so the user's
  // sorts first and LIMIT 1 takes it when both exist. With User "" both parameters match the same
  // row.
  suitedb::Statement& q = db.Reuse(
      "SELECT layout, user_id FROM report_layout WHERE program_code = ?1 AND company_id = ?2 AND "
      "user_id IN (?3, '') ORDER BY user_id = '' LIMIT 1");
  q.BindAll({owner.Program, owner.Company, owner.User});
  if (!q.Step()) {
    // The reused statement is reset on both paths so its next use starts clean.
    q.Reset();
    return std::nullopt;
  }
  const std::string json = q.ColumnText(0);
  // Whose row it was comes from the returned user_id, not from Owner.
  const bool users = !q.ColumnText(1).empty();
  // Reset before parsing, so the statement is released even when LayoutFromJson throws.
  q.Reset();
  if (from) *from = users ? "user" : "company";
  return LayoutFromJson(json);
}

void SaveLayout(suitedb::Database& db, const TLayoutOwner& owner, const TReportLayout& layout,
                const std::string& savedBy) {
  const std::string json = LayoutToJson(layout);
  // Throws EBadLayout before anything is written.
  LayoutFromJson(json);  // what cannot be read back is not stored
  // Held until the function returns, covering both statements.
  suitedb::WriterTurn turn(db);
  // The table is first created by a save.
  db.Execute(kTable);
  db.Execute(
      "INSERT INTO report_layout (program_code, company_id, user_id, layout, saved_by, saved_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (program_code, company_id, user_id) DO UPDATE "
      "SET layout = ?4, saved_by = ?5, saved_at = ?6",
      {owner.Program, owner.Company, owner.User, json, savedBy,
       platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", platform::Now())});
}

bool RemoveLayout(suitedb::Database& db, const TLayoutOwner& owner) {
  if (!TableThere(db)) return false;
  suitedb::WriterTurn turn(db);
  // True when Execute reports more than zero rows deleted; an owner never saved gives false.
  return db.Execute(
             "DELETE FROM report_layout WHERE program_code = ?1 AND company_id = ?2 AND "
             "user_id = ?3",
             {owner.Program, owner.Company, owner.User}) > 0;
}

}  // namespace pvqr82s
