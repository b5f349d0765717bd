#pragma once

// The goods-receipt list's layout as a user designs it: which columns in
// which order, their captions and widths, the title, how lines are grouped
// and which totals are shown. A company keeps one layout of a program, a
// user may keep an own one; every writer of the report follows it.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "suite/db/Database.h"

namespace pvqr82s {

struct TCaptions;

/* What a column of the line table shows. */
enum class TField {
  LineNo,
  Item,
  ItemName,
  Quantity,
  Unit,
  Price,
  Amount,
  Order,
  Receipt,
  DocDate,
  AcceptDate,
  Supplier,
  SupplierName,
  Plant,
  Currency
};

/* Which lines go under one heading, with a subtotal after them. */
enum class TGrouping { Receipt, Supplier, None };

struct TFieldInfo {
  TField Field;
  const char* Key;  // the field's name in a stored layout
  double Width;     // points, when the layout gives none
  bool Numeric;     // right-aligned
  bool Summed;      // added up in subtotals and totals
  bool Price;       // shown only to a user who may see prices
};

/* Every field, in the order the designer offers them. */
const std::vector<TFieldInfo>& Fields();
const TFieldInfo& FieldInfo(TField field);
/* The report's own caption of a field, in the captions' language. */
std::string FieldCaption(TField field, const TCaptions& captions);

struct TLayoutColumn {
  TField Field = TField::LineNo;
  std::string Caption;  // UTF-8; "" = the report's own, in the page's language
  int Width = 0;        // points; 0 = the field's own
  bool operator==(const TLayoutColumn&) const = default;
};

struct TReportLayout {
  std::vector<TLayoutColumn> Columns;  // left to right, each field at most once
  std::string Title;                   // UTF-8; "" = the program's name
  TGrouping Grouping = TGrouping::Receipt;
  bool Subtotals = true;  // a subtotal after each group
  bool Totals = true;     // the totals by currency at the end
  bool Workbook = false;  // every run writes the workbook (.xlsx) beside its other outputs
  bool operator==(const TReportLayout&) const = default;

  /* The report as it is without a saved layout. */
  static TReportLayout Standard();
};

inline constexpr int kMaxColumnWidth = 600;
inline constexpr size_t kMaxCaptionBytes = 160, kMaxTitleBytes = 240;
/* What the designer lets be typed: at most four bytes a character. */
inline constexpr int kMaxCaptionChars = 40, kMaxTitleChars = 60;

/* A layout that cannot be read; the text says what is wrong with it. */
struct EBadLayout : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/* The stored form (JSON, UTF-8). */
std::string LayoutToJson(const TReportLayout& layout);
/* Reads the stored form. Raises EBadLayout for text that is not such a
   layout: not JSON, an unknown field or grouping, a field twice, no
   column, a width outside 0..kMaxColumnWidth, a caption or title too long. */
TReportLayout LayoutFromJson(const std::string& json);

/* Whose layout: the user's own (User set) or the company's (User ""). */
struct TLayoutOwner {
  std::string Program, Company, User;
};

/* The layout a run for Owner uses: the user's own, else the company's;
   nullopt when neither was saved. Raises EBadLayout when the one found
   cannot be read; From tells whose it is ("user" or "company"). */
std::optional<TReportLayout> LoadLayout(suitedb::Database& db, const TLayoutOwner& owner,
                                        std::string* from = nullptr);
/* Saves Layout for exactly Owner (User "" = the company's), by SavedBy.
   Raises EBadLayout for a layout that could not be read back. */
void SaveLayout(suitedb::Database& db, const TLayoutOwner& owner, const TReportLayout& layout,
                const std::string& savedBy);
/* Removes the layout saved for exactly Owner; false when there was none. */
bool RemoveLayout(suitedb::Database& db, const TLayoutOwner& owner);

}  // namespace pvqr82s
