// The goods-receipt list's count before submitting: the receipts and lines
// a job's conditions select, against independent counts of the seeded
// database, through the query and through the library's controller, and a
// count stopped by its time limit.

#include <gtest/gtest.h>

#include <string>

#include "outside/ServerModule.h"
#include "platform/core/Dispatch.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/PVQR82S/ReceiptQuery.h"

namespace pvqr82s {
namespace {

using platform::VarArrayOf;
using platform::Variant;

Variant Gb(const std::string& utf8) { return Variant(suitedb::Utf8ToGb(utf8)); }

Variant Range(const std::string& from, const std::string& to) {
  return VarArrayOf({Gb("\x04"), Gb(from), Gb(to)});
}

Variant Choice(int n) { return VarArrayOf({Variant(int32_t{n}), Gb("c")}); }

Variant Block() { return VarArrayOf({Gb(""), Variant(false), Gb(""), Gb(""), Gb(""), Gb("")}); }

// The values of a job as the window sends them.
struct TValues {
  // The defaults select the first quarter of 2024 by document date, with every approval and
  // closing status: the first case's where clause has no status filter for them.
  int DateKind = 1;
  std::string From = "20240101", To = "20240331";
  std::string SuppliersFrom, SuppliersTo;
  std::string Plant, Currency;
  int Approval = 4, Closing = 3;
  std::string PaymentHeld = "N";

  // The slots are positional and 1-based, from 1 to 15, in the order ReadConditions reads them.
  Variant Make() const {
    Variant v = platform::VarArrayCreate({{1, 15}});
    v[1] = Range("    -           ", "    -           ");
    v[2] = Choice(DateKind);
    v[3] = Range(From, To);
    v[4] = Range(SuppliersFrom, SuppliersTo);
    v[5] = Gb(Plant);
    v[6] = Gb(Currency);
    v[7] = Choice(Approval);
    v[8] = Choice(Closing);
    v[9] = Gb(PaymentHeld);
    v[10] = Gb("N");
    v[11] = Gb("Y");
    v[12] = Block();
    v[13] = Block();
    v[14] = Choice(1);
    v[15] = Gb("");
    return v;
  }
};

class ReceiptCountTest : public ::testing::Test {
 protected:
  // db_ is opened from install_ in the initializer list; this relies on install_ being declared
  // before db_, because members are built in declaration order.
  ReceiptCountTest() : db_(install_.Open()) {}

  // The same count written independently: receipts and lines over receipt
  // r and line l where Where holds.
  std::pair<int64_t, int64_t> Expected(const std::string& where) {
    // Receipts are counted by distinct doc_type/doc_no pairs, lines by COUNT(*). Because of the
    // inner join, a receipt with no lines counts as neither.
    suitedb::Statement s = db_.Prepare(
        "SELECT COUNT(DISTINCT r.doc_type || '/' || r.doc_no), COUNT(*) FROM receipt r JOIN "
        "receipt_line l ON l.doc_type = r.doc_type AND l.doc_no = r.doc_no WHERE " +
        where);
    // An aggregate query without GROUP BY always returns exactly one row, so a single Step is
    // enough.
    EXPECT_TRUE(s.Step());
    return {s.ColumnInt(0), s.ColumnInt(1)};
  }

  suitedb::TestInstallation install_{VK_BIN_DIR};
  suitedb::Database db_;
};

TEST_F(ReceiptCountTest, TheCountIsThatOfAnIndependentQuery) {
  struct Case {
    const char* what;
    TValues values;
    std::string where;
  };
  std::vector<Case> cases;
  cases.push_back({"the first quarter, every status", TValues{},
                   "r.doc_date BETWEEN '20240101' AND '20240331'"});
  {
    Case c{"approved and open, one plant", TValues{},
           "r.doc_date BETWEEN '20240101' AND '20240331' AND r.approval = 'Y' AND "
           "r.closing = 'N' AND r.plant = 'P01'"};
    // Choice 1 for both stands for approval 'Y' and closing 'N', as this case's where clause
    // states.
    c.values.Approval = 1;
    c.values.Closing = 1;
    c.values.Plant = "P01";
    cases.push_back(c);
  }
  {
    Case c{"acceptance dates of 2024, payment held", TValues{},
           "r.accept_date BETWEEN '20240101' AND '20241231' AND r.payment_hold = 'Y'"};
    // Kind 2 switches the range from r.doc_date to r.accept_date.
    c.values.DateKind = 2;
    c.values.To = "20241231";
    c.values.PaymentHeld = "Y";
    cases.push_back(c);
  }
  {
    // Both sides must report zero receipts and zero lines here.
    Case c{"nothing selected", TValues{}, "r.doc_date BETWEEN '19000101' AND '19000102'"};
    c.values.From = "19000101";
    c.values.To = "19000102";
    cases.push_back(c);
  }
  // Without this flag, every case could pass against an empty database where all counts are zero.
  bool someCounted = false;
  for (const Case& c : cases) {
    const std::pair<int64_t, int64_t> expected = Expected(c.where);
    someCounted = someCounted || expected.second > 0;
    // A 60000 ms limit is meant to let the count finish, so only its numbers are checked.
    const TReceiptCount count = CountReceipts(db_, ReadConditions(c.values.Make()), 60000);
    EXPECT_EQ(count.Receipts, expected.first) << c.what;
    EXPECT_EQ(count.Lines, expected.second) << c.what;
  }
  EXPECT_TRUE(someCounted);  // the seeded database has receipts to count
}

// A range from 1900 to 2999 takes in every receipt, so the count has work left when a zero limit
// stops it.
TEST_F(ReceiptCountTest, ACountOverItsTimeLimitIsInterrupted) {
  TValues every;
  every.From = "19000101";
  every.To = "29991231";
  EXPECT_THROW(CountReceipts(db_, ReadConditions(every.Make()), 0), ECountTimeLimit);
  // The connection is itself again afterwards.
  EXPECT_GT(CountReceipts(db_, ReadConditions(every.Make()), 60000).Lines, 0);
}

TEST_F(ReceiptCountTest, TheLibrarysControllerCountsOrSaysWhyNot) {
  // The built library is loaded from the binary folder and reached only through its exported
  // controller.
  const std::unique_ptr<Outside::TServerModule> module =
      Outside::TServerModule::Load(std::string(VK_BIN_DIR) + "/PVQR82S.DLL");
  ASSERT_TRUE(module && module->HasController());
  const Variant controller = module->NewController();
  TValues quarter;
  const std::pair<int64_t, int64_t> expected =
      Expected("r.doc_date BETWEEN '20240101' AND '20240331'");
  // The reply is [status, receipts, lines, message], with both counts carried as doubles.
  const Variant counted =
      platform::CallMethod(controller, "Count", {quarter.Make(), Variant(int32_t{60000})});
  EXPECT_EQ(counted[0].AsInteger(), 0);
  EXPECT_EQ(static_cast<int64_t>(counted[1].AsDouble()), expected.first);
  EXPECT_EQ(static_cast<int64_t>(counted[2].AsDouble()), expected.second);

  // A plain text in place of the 15-value array cannot be read as conditions. That is status 2,
  // with a message saying why.
  const Variant refused = platform::CallMethod(
      controller, "Count", {Variant("not the values"), Variant(int32_t{60000})});
  EXPECT_EQ(refused[0].AsInteger(), 2);
  EXPECT_FALSE(platform::VarToStr(refused[3]).empty());
}

}  // namespace
}  // namespace pvqr82s
