#pragma once

// The goods-receipt list's selection: the job's condition values read into
// a structure (refused with a clear text when a value has the wrong shape),
// and the one parameterised query that returns the matching receipt lines in
// the report's order.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "suite/db/Database.h"
#include "suite/db/Text.h"

namespace pvqr82s {

/* A UTF-8 literal as a text (the report's texts are UTF-8, like the
   database's). */
using suitedb::U8;

/* A condition value the report cannot use; the text says which and why. */
struct EBadCondition : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/* A code condition: a range (either side may be open) or a list of picks. */
struct TCodeCondition {
  bool IsList = false;
  std::string From, To;            // range; "" = open
  std::vector<std::string> Picks;  // list; at least one
  bool Any() const { return !IsList && From.empty() && To.empty(); }
};

/* A footer or sign-off block. */
struct TTextBlock {
  std::string Caption;  // of the "every page" box
  bool EveryPage = false;
  std::string Id;
  std::string Lines[3];
  bool Empty() const { return Lines[0].empty() && Lines[1].empty() && Lines[2].empty(); }
};

/* The fifteen condition values of a goods-receipt job, texts in UTF-8. */
struct TReceiptConditions {
  TCodeCondition Receipts;        // 1: "TYPE-NUMBER" texts, blanks trimmed
  bool AcceptanceDate = false;    // 2: false document date, true acceptance date
  std::string DateFrom, DateTo;   // 3: yyyymmdd, "" = open
  TCodeCondition Suppliers;       // 4
  std::string Plant, Currency;    // 5, 6: "" = any
  int Approval = 1;               // 7: 1 approved, 2 not yet, 3 void, 4 all
  int Closing = 1;                // 8: 1 open, 2 closed, 3 all
  bool OnlyPaymentHeld = false;   // 9
  bool OnlyWithoutOrder = false;  // 10
  bool PrintPrices = true;        // 11
  TTextBlock SignOff, Footer;     // 12, 13
  int DateType = 1;               // 14: 1..5
  std::string PrintDate;          // 15: yyyymmdd or ""
  // The texts the user saw, for the conditions block of the report.
  std::string DateKindText, ApprovalText, ClosingText, DateTypeText;
};

/* Reads the values element of a job (bounds 1..15). Texts arrive as GB byte
   strings or wide strings. Raises EBadCondition naming the element. */
TReceiptConditions ReadConditions(const platform::Variant& values);

/* One receipt line as the report shows it, with its receipt's fields. */
struct TReceiptRow {
  std::string DocType, DocNo, DocDate, AcceptDate, Supplier, SupplierName, Plant, Currency;
  char Approval = 'Y', Closing = 'N', PaymentHold = 'N';
  std::string PoType, PoNo;
  int LineNo = 0;
  std::string ItemCode, ItemName, Unit;
  double Quantity = 0, UnitPrice = 0, Amount = 0;
  std::optional<int> PoLine;
};

/* The selection as SQL with its parameters, in the report's order (the
   chosen date, receipt type and number, line). Every text of the conditions
   is a parameter. */
struct TSelection {
  std::string Sql;
  std::vector<suitedb::SqlValue> Parameters;
};
/* For the database engine that runs it. BySupplier: the supplier's code
   first (lines grouped by supplier). */
TSelection BuildSelection(const TReceiptConditions& conditions, suitedb::Engine engine,
                          bool bySupplier = false);
/* The same rows with only the receipt's type, number, currency and
   supplier (for counting pages). */
TSelection BuildKeySelection(const TReceiptConditions& conditions, suitedb::Engine engine,
                             bool bySupplier = false);

/* How many receipts and receipt lines the conditions select. */
struct TReceiptCount {
  int64_t Receipts = 0, Lines = 0;
};

/* A count that did not end within its time limit (the query was
   interrupted). */
struct ECountTimeLimit : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/* Counts the selection's receipts and lines with one query, interrupted
   when it runs longer than TimeLimitMs (SQLite: a progress handler;
   PostgreSQL: the statement's timeout, in a read-only transaction of its
   own). Raises ECountTimeLimit then, DbError for any other failure. */
TReceiptCount CountReceipts(suitedb::Database& db, const TReceiptConditions& conditions,
                            int timeLimitMs);

/* Where the report's rows come from, in the report's order. */
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  /* The next row into Row; false at the end. */
  virtual bool Next(TReceiptRow& row) = 0;
};

/* A forward-only cursor over the selection. */
class TReceiptCursor : public TRowSource {
 public:
  /* KeysOnly: the rows of BuildKeySelection, filling DocType, DocNo,
     Currency and Supplier only. BySupplier: in the supplier's order. */
  TReceiptCursor(suitedb::Database& db, const TReceiptConditions& conditions, bool keysOnly = false,
                 bool bySupplier = false);
  bool Next(TReceiptRow& row) override;

 private:
  suitedb::Statement statement_;
  bool keysOnly_;
};

/* True when Name can be the name of a table of prepared data: 1 to 96
   letters and digits (it is quoted into SQL, never bound). */
bool IsPreparedTableName(const std::string& name);

/* The rows of a table of prepared data (its columns are the selection's,
   its rows in the selection's order), for the web report. Raises
   EBadCondition for a name that IsPreparedTableName refuses and DbError
   when the table is missing or lacks one of the selection's columns.
   BySupplier: the supplier's lines together, otherwise in their order. */
class TPreparedCursor : public TRowSource {
 public:
  TPreparedCursor(suitedb::Database& db, const std::string& table, bool bySupplier = false);
  bool Next(TReceiptRow& row) override;

 private:
  suitedb::Statement statement_;
};

}  // namespace pvqr82s
