// The goods-receipt list's work library: conditions read and refused, the
// selection compared with independent queries of a seeded database, the
// HTML and PDF outputs, the pages, the prepared data and the controller.

#include <gtest/gtest.h>

#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/core/CodePage.h"
#include "platform/core/Dispatch.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/PVQR82S/ReceiptJob.h"
#include "suite/server/PVQR82S/ReceiptWorkbook.h"
#include "suite/server/PVQR82S/test/HtmlReport.h"
#include "suite/server/PVQR82S/test/Workbook.h"

namespace pvqr82s {
namespace {

using platform::VarArrayOf;
using platform::Variant;

// Converts a UTF-8 text to the GB code page and wraps it in a Variant. Every text condition goes
// through it, because the job reads the window's bytes in that code page and Prices reads
// condition 11 back through FromClient.
Variant Gb(const std::string& utf8) { return Variant(suitedb::Utf8ToGb(utf8)); }

// A range condition is three elements: a leading tag, then the begin and end texts. The refusal
// test gives the same tag with only one text and expects the reason "begin and an end".
Variant Range(const std::string& from, const std::string& to) {
  return VarArrayOf({Gb("\x04"), Gb(from), Gb(to)});
}

// A picked list is the leading tag followed by one (code, name) pair per code; the name is filler.
// With no codes the list holds only the tag, which the job refuses with "no rows".
Variant List(const std::vector<std::string>& codes) {
  std::vector<Variant> items = {Gb("\x05")};
  for (const std::string& code : codes) items.push_back(VarArrayOf({Gb(code), Gb("name")}));
  // The array is zero-based and holds items.size() elements. The tag makes that at least one, so
  // the upper bound is never below zero.
  Variant list = platform::VarArrayCreate({{0, static_cast<int32_t>(items.size()) - 1}});
  for (size_t i = 0; i < items.size(); ++i) list[static_cast<int32_t>(i)] = items[i];
  return list;
}

// A choice is the number the job decides by, plus the window's text for it. The
// conditions-language test shows that the report says the number's own words, not this text.
Variant Choice(int n, const std::string& text) {
  return VarArrayOf({Variant(int32_t{n}), Gb(text)});
}

// A text block is six elements: a caption, the every-page flag, an identifier and three lines. A
// block of five elements is refused with "six elements".
Variant Block(bool everyPage, const std::string& id, const std::string& l1, const std::string& l2,
              const std::string& l3) {
  return VarArrayOf({Gb(U8(u8"每页打印")), Variant(everyPage), Gb(id), Gb(l1), Gb(l2), Gb(l3)});
}

// The values of a job as the window sends them; the defaults of a new
// window with the first quarter of 2024.
struct TValues {
  // Both the type and the number are blank. The first case's independent query has no receipt
  // condition, so this default range restricts nothing.
  Variant Receipts = Range("    -           ", "    -           ");
  // 1 selects by document date and 2 by acceptance date. Make writes the matching text beside the
  // number, and Args derives the data type "A" or "B" from it.
  int DateKind = 1;
  // Both are yyyymmdd. When both are emptied, as in the supplier cases, the expected query has no
  // date condition at all.
  std::string From = "20240101", To = "20240331";
  // An empty begin and end: the default query has no supplier condition.
  Variant Suppliers = Range("", "");
  std::string Plant, Currency;
  // By the expected queries, approval 1 selects 'Y', 2 selects 'N', 3 selects 'V' and 4 adds no
  // condition. Closing 1 selects closing 'N', 3 adds none, and 2 is shown as closed. Approval 5
  // and closing 0 are refused.
  int Approval = 1, Closing = 3;
  // Each flag must be "Y" or "N", and any other text is refused. "Y" for payment held adds
  // payment_hold = 'Y', and "Y" for without order adds po_no = ''.
  std::string PaymentHeld = "N", WithoutOrder = "N", Prices = "Y";
  Variant SignOff = Block(false, "S01", U8(u8"制表："), U8(u8"审核："), U8(u8"核准："));
  Variant Footer = Block(true, "N01", U8(u8"本报表仅供内部使用"), "", "");
  // The DisplayDate type, 1..5. Types 4 and 5 show Minguo years.
  int DateType = 1;
  // Shown with date type 1 and "/" as 2024/02/15, which the PDF and workbook tests look for.
  std::string PrintDate = "20240215";

  // The array is one-based over 1..15, so v[n] is condition n. The refusal reason "condition 1"
  // numbers them the same way.
  Variant Make() const {
    Variant v = platform::VarArrayCreate({{1, 15}});
    v[1] = Receipts;
    // The text follows the kind, but only the number decides what the report shows.
    v[2] = Choice(DateKind, DateKind == 1 ? U8(u8"单据日") : U8(u8"验收日"));
    v[3] = Range(From, To);
    v[4] = Suppliers;
    v[5] = Gb(Plant);
    v[6] = Gb(Currency);
    v[7] = Choice(Approval, "a");
    v[8] = Choice(Closing, "c");
    v[9] = Gb(PaymentHeld);
    v[10] = Gb(WithoutOrder);
    v[11] = Gb(Prices);
    v[12] = SignOff;
    v[13] = Footer;
    v[14] = Choice(DateType, "d");
    v[15] = Gb(PrintDate);
    return v;
  }
};

// An empty JobId means no stored job, so the price right is that of the run's user. The prices
// test replaces it with the identifier of a job it inserts. JobKey "0001" and the user name the
// output files, e.g. PVQR82-0001-DS.html.
TJobArgs Args(const TValues& values, const std::string& user = "DS", int outputs = kHtml) {
  TJobArgs args;
  args.JobId = "";
  // The data type ends the prepared table's name: the preparing test's table name ends in "A" for
  // the default document-date run.
  args.DataType = values.DateKind == 1 ? "A" : "B";
  args.CompanyId = "VRK";
  args.UserId = user;
  args.DbName = "VRKDEMO";
  args.Values = values.Make();
  args.Kind = "R";
  args.JobKey = "0001";
  args.Outputs = outputs;
  return args;
}

// Reads the whole file as bytes. If the file cannot be opened, nothing is streamed and the result
// is an empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using test::Cells;
using test::Headers;
using test::ParseHtml;
using test::THtmlReport;

class ReceiptReportTest : public ::testing::Test {
 protected:
  // install_ is declared before db_, so the installation is built before its Open is called here.
  ReceiptReportTest() : db_(install_.Open()) {}

  // Carries a trailing slash, because the output paths are built by appending file names to it.
  std::string Folder() const { return install_.Folder() + "Reports/"; }

  // Runs the job and parses its HTML. The parser is told whether price columns are there: they are
  // not for U002, who lacks the price right, nor when condition 11 is "N".
  THtmlReport Html(const TJobArgs& args) {
    const TJobResult result = RunJob(args, db_, Folder());
    EXPECT_FALSE(result.HtmlFile.empty());
    return ParseHtml(ReadFile(result.HtmlFile), args.UserId != "U002" && Prices(args));
  }
  // Condition 11 is "print prices", read back from the client code page.
  static bool Prices(const TJobArgs& args) { return suitedb::FromClient(args.Values[11]) == "Y"; }

  // The same selection written independently: Where over receipt r and
  // line l, in the report's order by Date.
  std::pair<std::vector<std::string>, std::vector<std::string>> Expected(const std::string& where,
                                                                         const std::string& date,
                                                                         bool prices) {
    // Only the lines and totals of the independently built report are kept, for an exact
    // comparison with the job's output.
    const THtmlReport expected = test::ExpectedReport(db_, where, date, prices);
    return {expected.Lines, expected.Totals};
  }

  suitedb::TestInstallation install_{VK_BIN_DIR};
  suitedb::Database db_;
};

// Each case states its conditions twice: as the window's values, and as a WHERE clause over
// receipt r and line l. The job's HTML must list exactly the lines and currency totals that the
// clause selects.
TEST_F(ReceiptReportTest, TheLinesAndTotalsAreThoseOfAnIndependentQuery) {
  // Returns the first column of the first n rows of sql. The loop steps one row past the nth
  // before it stops.
  const auto picks = [&](const std::string& sql, int n) {
    std::vector<std::string> codes;
    suitedb::Statement s = db_.Prepare(sql);
    while (s.Step() && static_cast<int>(codes.size()) < n) codes.push_back(s.ColumnText(0));
    return codes;
  };
  // Three receipts accepted in 2024, highest numbers first, for the picked-receipts case. That
  // case pads them with spaces to show that padding does not change the selection.
  const std::vector<std::string> receipts = picks(
      "SELECT doc_type || '-' || doc_no FROM receipt WHERE accept_date LIKE '2024%' "
      "ORDER BY doc_no DESC",
      3);
  // Up to four suppliers that have void RMB receipts without an order, so the picked-suppliers
  // case is sure to select something.
  const std::vector<std::string> suppliers = picks(
      "SELECT DISTINCT supplier FROM receipt WHERE approval = 'V' AND po_no = '' AND "
      "currency = 'RMB' ORDER BY 1",
      4);
  ASSERT_EQ(receipts.size(), 3u);
  ASSERT_FALSE(suppliers.empty());
  // The default From and To as a clause on the document date.
  const std::string quarter = " AND r.doc_date BETWEEN '20240101' AND '20240331'";

  struct Case {
    const char* name;
    TValues values;
    std::string where;
    // The column the expected report orders its lines by, matching DateKind.
    std::string date = "doc_date";
  };
  std::vector<Case> cases;
  {
    // Defaults plus a plant: approval 1 becomes approval = 'Y', and closing 3 adds nothing.
    Case c{"approved, document dates, one plant", TValues{},
           "r.approval = 'Y' AND r.plant = 'P01'" + quarter};
    c.values.Plant = "P01";
    cases.push_back(c);
  }
  {
    Case c{"picked receipts, acceptance dates, every status", TValues{}, "", "accept_date"};
    // The codes carry trailing and leading spaces, yet the expected clause uses the bare codes, so
    // the job trims what it is given.
    c.values.Receipts = List({receipts[0], receipts[1] + "   ", "  " + receipts[2]});
    c.values.DateKind = 2;
    c.values.From = "20240101";
    c.values.To = "20241231";
    c.values.Approval = 4;
    c.values.Closing = 1;
    // Closing 1 becomes closing = 'N'; approval 4 adds no approval condition.
    c.where = "r.doc_type || '-' || r.doc_no IN ('" + receipts[0] + "','" + receipts[1] + "','" +
              receipts[2] +
              "') AND r.closing = 'N' AND r.accept_date BETWEEN '20240101' AND '20241231'";
    cases.push_back(c);
  }
  {
    Case c{"supplier range ended by a prefix, not approved, payment held", TValues{}, ""};
    // The end "S0001" is one character shorter than the codes, so it is compared as a prefix:
    // substr(supplier, 1, 5) <= 'S0001' still admits e.g. S00019.
    c.values.Suppliers = Range("S00002", "S0001");
    c.values.From = "";
    c.values.To = "";
    c.values.Approval = 2;
    c.values.PaymentHeld = "Y";
    c.where =
        "r.supplier >= 'S00002' AND substr(r.supplier, 1, 5) <= 'S0001' AND r.approval = 'N' "
        "AND r.payment_hold = 'Y'";
    cases.push_back(c);
  }
  {
    Case c{"picked suppliers, void, without order, one currency", TValues{}, ""};
    c.values.Suppliers = List(suppliers);
    c.values.From = "";
    c.values.To = "";
    c.values.Approval = 3;
    c.values.WithoutOrder = "Y";
    c.values.Currency = "RMB";
    std::string in;
    // Builds 'a','b',... from the picked suppliers: a quote before the first one, a comma and a
    // quote before each later one.
    for (const std::string& s : suppliers) in += (in.empty() ? "'" : ",'") + s + "'";
    c.where = "r.supplier IN (" + in +
              ") AND r.approval = 'V' AND r.po_no = '' AND "
              "r.currency = 'RMB'";
    cases.push_back(c);
  }
  {
    Case c{"receipts of one type by range, prices off", TValues{}, ""};
    // A range from type 3401 with a blank number to the same selects every receipt of that type.
    c.values.Receipts = Range("3401-           ", "3401-           ");
    c.values.Prices = "N";
    c.values.Approval = 4;
    c.where = "r.doc_type = '3401'" + quarter;
    cases.push_back(c);
  }
  {
    // From after To selects the same dates as the range put in order.
    Case c{"a range entered end first", TValues{}, "r.approval = 'Y'" + quarter};
    c.values.From = "20240331";
    c.values.To = "20240101";
    cases.push_back(c);
  }

  // Each case must select at least one line; otherwise equal empty outputs would prove nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TJobArgs args = Args(c.values);
    const THtmlReport report = Html(args);
    const auto [lines, totals] = Expected(c.where, c.date, Prices(args));
    EXPECT_FALSE(lines.empty()) << "the case selects nothing: " << c.where;
    EXPECT_EQ(report.Lines, lines);
    EXPECT_EQ(report.Totals, totals);
  }
}

// The run asks for prices, but U002 has no price right, so the price and amount columns are gone
// and the conditions say "no" for printing prices.
TEST_F(ReceiptReportTest, WithoutThePriceRightNoPriceOrAmountAppears) {
  // U002 may not see prices in this program, whatever the job asks.
  const TJobArgs args = Args(TValues{}, "U002");
  const THtmlReport report = Html(args);
  ASSERT_FALSE(report.Lines.empty());
  EXPECT_EQ(report.Text.find(U8(u8"<th>单价")), std::string::npos);
  EXPECT_EQ(report.Text.find(U8(u8"<th>金额")), std::string::npos);
  EXPECT_NE(report.Text.find(U8(u8"<tr><th>打印单价金额<td>否")), std::string::npos);
  for (const std::string& line : report.Lines) EXPECT_EQ(Cells("<td>" + line).size(), 1u);
  // The line cells: number, item, name, quantity, unit, order; no amounts.
  const size_t row = report.Text.find("<tr><td>");
  const std::string first = report.Text.substr(row, report.Text.find('\n', row) - row);
  EXPECT_EQ(Cells(first).size(), 6u) << first;
}

// The price right is that of the user who stored the job: a run whose arguments name another user
// (or a window that sends "print prices" for a user without the right) shows none.
TEST_F(ReceiptReportTest, PricesFollowTheRightOfTheUserWhoStoredTheJob) {
  struct Case {
    const char* What;
    const char* StoredBy;  // "": no stored job
    const char* Company;
    const char* Database;
    const char* RunFor;
    bool Prices;
  } cases[] = {
      {"the job's own user with the right", "DS", "VRK", "VRKDEMO", "DS", true},
      {"a job of U002 run in DS's name", "U002", "VRK", "VRKDEMO", "DS", false},
      {"a job of DS run in U002's name", "DS", "VRK", "VRKDEMO", "U002", true},
      {"no stored job: the run's user", "", "VRK", "VRKDEMO", "U002", false},
  };
  // Numbers the inserted jobs so that each case stores its own identifier.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TJobArgs args = Args(TValues{}, c.RunFor);
    if (*c.StoredBy) {
      // The identifier is a seven-digit prefix ending in n, then a timestamp. The job table row
      // carries the storing user, the company and the database the run names.
      args.JobId = "0000090" + std::to_string(++n) + "20240305120000";
      db_.Execute(
          "INSERT INTO job (job_id, operation, user_id, program_code, company_id, db_name, "
          "status, created_at, updated_at, request_json) VALUES (?, 'Request1', ?, 'PVQR82', ?, "
          "?, 'L', '2024-03-05 12:00:00', '2024-03-05 12:00:00', '[]')",
          {args.JobId, std::string(c.StoredBy), std::string(c.Company), std::string(c.Database)});
    }
    const std::string html = ReadFile(RunJob(args, db_, Folder()).HtmlFile);
    EXPECT_EQ(html.find(U8(u8"<th>单价")) != std::string::npos, c.Prices);
    EXPECT_EQ(html.find(U8(u8"<th>金额")) != std::string::npos, c.Prices);
    EXPECT_EQ(html.find(U8(u8"<tr><th>打印单价金额<td>是")) != std::string::npos, c.Prices);
  }
}

// Asked for the set without prices (the runner's kNoPriceCopy, read from the
// argument array), a run whose outputs show prices writes each of them again
// without, beside them; a run that shows no prices anyway writes nothing more.
TEST_F(ReceiptReportTest, TheSetWithoutPricesIsWrittenOnlyBesideOutputsThatShowPrices) {
  // Each case asks with kNoPriceCopy or not, and expects the copies only when the run's own
  // outputs show prices.
  const struct {
    const char* What;
    const char* User;
    const char* Prices;  // the condition "print prices"
    bool Asked;
    bool Written;
  } cases[] = {
      {"prices shown, asked for", "DS", "Y", true, true},
      {"prices shown, not asked for", "DS", "Y", false, false},
      {"a user without the right", "U002", "Y", true, false},
      {"prices not asked for by the job", "DS", "N", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Empties the folder so that the existence checks see only this case's files.
    std::filesystem::remove_all(Folder());
    TValues values;
    values.Prices = c.Prices;
    TJobArgs call = Args(values, c.User, kReportFile | kHtml | kExcel);
    JobRequest::TWorkCall work;
    work.JobId = Variant(call.JobId);
    work.DataType = Variant(call.DataType);
    work.CompanyId = Variant(call.CompanyId);
    work.UserId = Variant(call.UserId);
    work.DbName = Variant(call.DbName);
    work.Values = call.Values;
    work.Kind = Variant(call.Kind);
    work.JobKey = Variant(call.JobKey);
    // kNoPriceCopy travels in the call's outputs word.
    work.Outputs = call.Outputs | (c.Asked ? JobRequest::kNoPriceCopy : 0);
    work.UICodePage = Variant("936");
    const TJobArgs args = ReadJobArgs(work.ToVariant());
    // ReadJobArgs keeps it out of args.Outputs, yet the run below still writes the copies. It is
    // read from the argument array by another route.
    EXPECT_EQ(args.Outputs, kReportFile | kHtml | kExcel);
    const TJobResult result = RunJob(args, db_, Folder());
    // The output base name is program, job key and user. The copies add "-noprice" before each
    // extension.
    const std::string base = Folder() + "PVQR82-0001-" + c.User;
    for (const char* ext : {".pdf", ".html", ".xlsx"})
      EXPECT_EQ(std::filesystem::exists(base + "-noprice" + ext), c.Written) << ext;
    EXPECT_EQ(result.NoPriceHtml.empty(), !c.Written);
    if (!c.Written) continue;
    EXPECT_EQ(result.NoPricePdf, base + "-noprice.pdf");
    EXPECT_EQ(result.NoPriceXlsx, base + "-noprice.xlsx");
    // The same lines, without the price and amount columns.
    const std::string priced = ReadFile(base + ".html"), bare = ReadFile(base + "-noprice.html");
    EXPECT_NE(priced.find(U8(u8"<th>单价")), std::string::npos);
    EXPECT_EQ(bare.find(U8(u8"<th>单价")), std::string::npos);
    EXPECT_EQ(bare.find(U8(u8"<th>金额")), std::string::npos);
    EXPECT_NE(bare.find(U8(u8"<tr><th>打印单价金额<td>否")), std::string::npos);
    // The copy holds as many lines as the priced output.
    EXPECT_EQ(ParseHtml(bare, false).Lines.size(), ParseHtml(priced, true).Lines.size());
  }
}

// Each case spoils one condition of a good job. The run must throw EBadCondition with a message
// containing that case's reason, and must not go through.
TEST_F(ReceiptReportTest, ConditionsOfTheWrongShapeAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::function<void(Variant&)> spoil;
    const char* reason;
  } cases[] = {
      {"receipts not an array", [](Variant& v) { v[1] = Gb("3401"); }, "condition 1"},
      {"a list with no rows", [](Variant& v) { v[4] = VarArrayOf({Gb("\x05")}); }, "no rows"},
      {"an unknown approval", [](Variant& v) { v[7] = Choice(5, "x"); }, "unknown choice 5"},
      {"an unknown closing", [](Variant& v) { v[8] = Choice(0, "x"); }, "unknown choice 0"},
      {"a date that is not yyyymmdd", [](Variant& v) { v[3] = Range("2024-01-01", ""); },
       "is not a date"},
      {"a flag other than Y or N", [](Variant& v) { v[9] = Gb("X"); }, "must be \"Y\" or \"N\""},
      {"a range of two elements",
       [](Variant& v) {
         v[1] = VarArrayOf({Gb("\x04"), Gb("")});
       },
       "begin and an end"},
      {"a footer of five elements",
       [](Variant& v) {
         v[13] = VarArrayOf({Gb(""), Variant(true), Gb(""), Gb(""), Gb("")});
       },
       "six elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJobArgs args = Args(TValues{});
    c.spoil(args.Values);
    try {
      RunJob(args, db_, Folder());
      ADD_FAILURE() << "accepted";
    } catch (const EBadCondition& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // Fourteen values, or no array at all.
  TJobArgs args = Args(TValues{});
  // A single text where the array of conditions belongs.
  args.Values = Gb("x");
  EXPECT_THROW(RunJob(args, db_, Folder()), EBadCondition);
  // The refused run left no HTML behind.
  EXPECT_FALSE(std::filesystem::exists(Folder() + "PVQR82-0001-DS.html"));
}

// The user and the job key name the output files: one that is no plain name
// is refused before anything is written, even where the folders a path of
// it passes through exist.
TEST_F(ReceiptReportTest, AUserOrKeyThatIsNoPlainNameWritesNothing) {
  namespace fs = std::filesystem;
  // Every HTML and PDF file anywhere under the installation, so that a file written through a path
  // outside Reports is caught as well.
  const auto outputs = [this] {
    std::set<std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(install_.Folder()))
      if (f.path().extension() == ".html" || f.path().extension() == ".pdf")
        files.insert(f.path().string());
    return files;
  };
  // The folder exists before the first snapshot, so the comparison sees only files, not the folder
  // itself.
  fs::create_directories(Folder());
  const std::set<std::string> before = outputs();
  const std::vector<std::string> hostile = install_.HostileNames();
  for (const std::string& bad : hostile) {
    // Each name from HostileNames is tried once as the user and once as the job key.
    for (const bool key : {false, true}) {
      SCOPED_TRACE((key ? "key \"" : "user \"") + bad + "\"");
      TJobArgs args = Args(TValues{}, "DS", kReportFile | kHtml);
      (key ? args.JobKey : args.UserId) = bad;
      // The folders the unchecked name would have gone through.
      std::error_code ignored;
      // Creates the folders such a name would lead through, so that a refusal cannot come from a
      // folder that does not exist. Errors are ignored, since some names give no folder that can
      // be made.
      fs::create_directories(
          fs::path(Folder() + "PVQR82-" + args.JobKey + "-" + args.UserId).parent_path(), ignored);
      try {
        RunJob(args, db_, Folder());
        ADD_FAILURE() << "accepted";
      } catch (const std::exception& e) {
        // The message must name the field it refused: "job key" or "user".
        EXPECT_NE(std::string(e.what()).find(key ? "job key" : "user"), std::string::npos)
            << e.what();
      }
      // No HTML or PDF appeared or went away.
      EXPECT_EQ(outputs(), before);
    }
  }
  // A plain name still makes its files.
  const TJobResult result = RunJob(Args(TValues{}, "u-01_A", kHtml), db_, Folder());
  EXPECT_EQ(result.HtmlFile, Folder() + "PVQR82-0001-u-01_A.html");
  EXPECT_TRUE(fs::exists(result.HtmlFile));
}

TEST_F(ReceiptReportTest, TextsInConditionsAreParametersNeverSql) {
  TValues values;
  // A quote inside the plant. If it were taken as SQL it would widen the selection; as a parameter
  // it matches no plant.
  values.Plant = "P01' OR '1'='1";
  values.Suppliers = List({"S00001') OR 1=1 --"});
  const THtmlReport report = Html(Args(values));
  // No lines and no totals: both texts were compared as values.
  EXPECT_TRUE(report.Lines.empty());
  EXPECT_TRUE(report.Totals.empty());
  // The texts are shown as typed.
  EXPECT_NE(report.Text.find(U8(u8"<tr><th>选择进货工厂<td>P01' OR '1'='1")), std::string::npos);
  // The receipt table is still there to count.
  EXPECT_TRUE(db_.QueryText("SELECT count(*) FROM receipt", {}).has_value());
}

// On SQLite the selection reads the receipts through the index of its
// order's first column and sorts only the lines among each date's or
// supplier's own, never all the lines it selects.
TEST_F(ReceiptReportTest, TheSelectionReadsReceiptsThroughTheIndexOfItsOrder) {
  // The plan text is SQLite's own, so other engines skip the test.
  if (db_.Kind() != suitedb::Engine::SQLite) GTEST_SKIP() << "a plan of SQLite's";
  const struct {
    bool acceptance, bySupplier;
    const char* index;
  } cases[] = {{false, false, "receipt_by_doc_date"},
               {true, false, "receipt_by_accept_date"},
               {false, true, "receipt_by_supplier"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    TReceiptConditions conditions;
    conditions.Approval = 4;
    conditions.Closing = 3;
    conditions.AcceptanceDate = c.acceptance;
    // Approval 4 and closing 3 add no status conditions, leaving only the order to shape the plan.
    // bySupplier chooses the supplier order.
    const TSelection selection = BuildSelection(conditions, db_.Kind(), c.bySupplier);
    suitedb::Statement explain = db_.Prepare("EXPLAIN QUERY PLAN " + selection.Sql);
    explain.BindAll(selection.Parameters);
    std::string plan;
    while (explain.Step()) plan += explain.ColumnText(3) + "\n";
    EXPECT_NE(plan.find(c.index), std::string::npos) << plan;
    // A sort of every selected line shows "USE TEMP B-TREE FOR ORDER BY". A sort of only the later
    // columns shows "... FOR RIGHT PART OF ORDER BY", which does not contain this text and so
    // passes.
    EXPECT_EQ(plan.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;
  }
}

TEST_F(ReceiptReportTest, NumbersAndDatesAsTheReportShowsThem) {
  // Amounts have two decimals and thousands commas, rounded: 999.999 shows as 1,000.00 and 0.001
  // as 0.00.
  EXPECT_EQ(TReportFormat::Amount(1234567.891), "1,234,567.89");
  EXPECT_EQ(TReportFormat::Amount(-1000), "-1,000.00");
  EXPECT_EQ(TReportFormat::Amount(0.001), "0.00");
  EXPECT_EQ(TReportFormat::Amount(999.999), "1,000.00");
  // Quantities keep only the decimals they need. Prices have at least two decimals and at most
  // four: 1.23456 shows as 1.2346.
  EXPECT_EQ(TReportFormat::Quantity(12.5), "12.5");
  EXPECT_EQ(TReportFormat::Quantity(3), "3");
  EXPECT_EQ(TReportFormat::Price(2.5), "2.50");
  EXPECT_EQ(TReportFormat::Price(1.23456), "1.2346");
  const struct {
    int type;
    const char* shown;
  } dates[] = {
      {1, "2024/03/05"}, {2, "03/05/2024"}, {3, "05/03/2024"}, {4, "113/03/05"}, {5, "113/03/05"}};
  for (const auto& d : dates) EXPECT_EQ(DisplayDate("20240305", d.type, "/"), d.shown) << d.type;
  // 1920 - 1911 = 9, shown as two digits, "09". The separator is the one passed in.
  EXPECT_EQ(DisplayDate("19200101", 4, "-"), "09-01-01");
  EXPECT_EQ(DisplayDate("", 1, "/"), "");
}

TEST_F(ReceiptReportTest, PagesKeepAReceiptsHeadWithItsFirstLineAndReserveTheFooter) {
  TReportInfo info;
  // Eleven conditions, laid out in two columns.
  info.Conditions.resize(11);
  const int rows = 20;
  TPager pager(info, rows);
  EXPECT_TRUE(pager.Place(0));
  const int firstHeader = pager.HeaderRows(1);
  // The eleven conditions take ceil(11 / 2) = 6 rows, on top of four rows for the title and the
  // column headers.
  EXPECT_EQ(firstHeader, 4 + 6);  // title, column headers and the conditions in two columns
  EXPECT_EQ(pager.HeaderRows(2), 4);
  // Fill page 1 to its last row but one: a head then goes to page 2.
  for (int r = firstHeader; r < rows - 1; ++r) EXPECT_FALSE(pager.Place(1));
  // A head with keep 1 needs two rows. Only one is left, so the head goes to page 2 with its first
  // line.
  EXPECT_TRUE(pager.Place(1, 1));
  EXPECT_EQ(pager.Page(), 2);
  // On page 2 the head follows that page's header.
  EXPECT_EQ(pager.Row(), pager.HeaderRows(2) + 1);

  // A footer printed on every page keeps its rows free on each.
  info.Footer.EveryPage = true;
  info.Footer.Lines[0] = "a";
  info.Footer.Lines[2] = "c";
  TPager footed(info, rows);
  footed.Place(0);
  int placed = 0;
  while (!footed.Place(1)) ++placed;
  EXPECT_EQ(placed, rows - firstHeader - 2);
  // A footer on every page leaves nothing for the end.
  EXPECT_EQ(footed.EndRows(), 0);
  // Printed once: its rows come at the end.
  info.Footer.EveryPage = false;
  // Printed once, the footer's two rows come at the end instead.
  EXPECT_EQ(TPager(info, rows).EndRows(), 2);
}

TEST_F(ReceiptReportTest, TheReportFileHasItsPagesNumberedAndTheCompanyAndConditions) {
  TValues values;
  values.Approval = 4;
  values.From = "20240101";
  values.To = "20241231";
  // A whole year of every status, enough for more than one page.
  const TJobResult result = RunJob(Args(values, "DS", kReportFile | kHtml), db_, Folder());
  ASSERT_TRUE(std::filesystem::exists(result.PdfFile));
  // No temporary ".part" file is left beside the finished PDF.
  EXPECT_FALSE(std::filesystem::exists(result.PdfFile + ".part"));
  EXPECT_GT(result.Pages, 1);
  EXPECT_GT(result.Lines, 0);
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(QString::fromStdString(result.PdfFile)), QPdfDocument::Error::None);
  // The page count the run reports must be the PDF's own.
  EXPECT_EQ(pdf.pageCount(), result.Pages);
  const QString first = pdf.getAllText(0).text();
  EXPECT_TRUE(first.contains(QStringLiteral("维瑞克示范股份有限公司"))) << first.toStdString();
  EXPECT_TRUE(first.contains(QStringLiteral("进货单明细表")));
  EXPECT_TRUE(first.contains(QStringLiteral("第 1 页，共 %1 页").arg(result.Pages)));
  EXPECT_TRUE(first.contains(QStringLiteral("打印日期：2024/02/15")));
  EXPECT_TRUE(first.contains(QStringLiteral("选择日期：2024/01/01 ～ 2024/12/31")));
  // The footer is printed on every page, so it is on the first.
  EXPECT_TRUE(first.contains(QStringLiteral("本报表仅供内部使用")));  // the footer, every page
  const QString last = pdf.getAllText(result.Pages - 1).text();
  EXPECT_TRUE(last.contains(QStringLiteral("合计 RMB")));
  // The default sign-off is not every-page, so it is on the last page and not on the first.
  EXPECT_TRUE(last.contains(QStringLiteral("核准：")));  // the sign-off, on the last page only
  EXPECT_FALSE(first.contains(QStringLiteral("核准：")));
  // The message names each file written.
  EXPECT_NE(result.Message.find(result.PdfFile), std::string::npos);
  EXPECT_NE(result.Message.find(result.HtmlFile), std::string::npos);
}

// The text of a page of the report file, its lines run together.
QString PageText(QPdfDocument& pdf, int page) {
  QString text = pdf.getAllText(page).text();
  text.remove(QLatin1Char('\r'));
  text.remove(QLatin1Char('\n'));
  return text;
}

// Dates in 2030 select nothing. Each interface code page must put its own "no data" words on the
// single PDF page and in the HTML.
TEST_F(ReceiptReportTest, AnEmptySelectionSaysNoDataInTheRunsLanguage) {
  const struct Case {
    const char* codePage;
    QString word;
  } cases[] = {
      {"936", QStringLiteral("无资料")},
      {"950", QStringLiteral("無資料")},
      {"437", QStringLiteral("No data")},
  };
  TValues values;
  values.From = "20300101";
  values.To = "20301231";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    TJobArgs args = Args(values, "DS", kReportFile | kHtml);
    args.UICodePage = c.codePage;
    const TJobResult result = RunJob(args, db_, Folder());
    EXPECT_EQ(result.Lines, 0);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(QString::fromStdString(result.PdfFile)), QPdfDocument::Error::None);
    // An empty report still makes exactly one page.
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(PageText(pdf, 0).contains(c.word)) << PageText(pdf, 0).toStdString();
    const std::string html = ReadFile(result.HtmlFile);
    // The no-data row spans the standard layout's eight columns.
    EXPECT_NE(html.find("<tr class=\"n\"><td colspan=\"8\">" + c.word.toStdString()),
              std::string::npos)
        << html;
  }
  // A report with lines says no such thing.
  const TJobResult full = RunJob(Args(TValues{}, "DS", kHtml), db_, Folder());
  ASSERT_GT(full.Lines, 0);
  EXPECT_EQ(ReadFile(full.HtmlFile).find(U8(u8"无资料")), std::string::npos);
}

TEST_F(ReceiptReportTest, TheConditionsAreSaidInTheRunsLanguageWhateverTheWindowSent) {
  // The window's texts beside its choices arrive in whatever code page its
  // interface used (here Big5, read as GB); the report says the choices.
  const auto big5 = [](const std::string& utf8) {
    // Encodes the text in code page 950, as a window with a Big5 interface would send it. The job
    // reads those bytes as GB.
    return Variant(platform::WideToBytes(platform::Utf8ToWide(utf8), 950));
  };
  const struct Case {
    const char* codePage;
    std::vector<QString> lines;
  } cases[] = {
      {"936",
       {QStringLiteral("日期选择：验收日"), QStringLiteral("选择审核状态：全部"),
        QStringLiteral("选择结账状态：已结账"),
        QStringLiteral("选择日期：2024/01/01 ～ 2024/03/31"), QStringLiteral("打印单价金额：是")}},
      {"950",
       {QStringLiteral("日期選擇：驗收日"), QStringLiteral("選擇審核狀態：全部"),
        QStringLiteral("選擇結賬狀態：已結賬"),
        QStringLiteral("選擇日期：2024/01/01 ～ 2024/03/31"), QStringLiteral("打印單價金額：是")}},
      {"437",
       {QStringLiteral("Date kind: Acceptance date"), QStringLiteral("Approval status: All"),
        QStringLiteral("Closing status: Closed"), QStringLiteral("Dates: 2024/01/01 to 2024/03/31"),
        QStringLiteral("Print unit prices and amounts: Yes")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    TValues values;
    values.DateKind = 2;
    values.Approval = 4;
    // Closing 2 is the closed status, shown in each language's words.
    values.Closing = 2;
    TJobArgs args = Args(values, "DS", kReportFile);
    // The window's texts beside choices 2, 4 and 2 are replaced by Big5 ones. The expected lines
    // hold the report's own words for those numbers.
    args.Values[2] = VarArrayOf({Variant(int32_t{2}), big5(U8(u8"驗收日"))});
    args.Values[7] = VarArrayOf({Variant(int32_t{4}), big5(U8(u8"全部"))});
    args.Values[8] = VarArrayOf({Variant(int32_t{2}), big5(U8(u8"已結賬"))});
    args.UICodePage = c.codePage;
    const TJobResult result = RunJob(args, db_, Folder());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(QString::fromStdString(result.PdfFile)), QPdfDocument::Error::None);
    const QString first = PageText(pdf, 0);
    for (const QString& line : c.lines)
      EXPECT_TRUE(first.contains(line)) << line.toStdString() << "\n" << first.toStdString();
  }
}

// Each case lists the words of one interface code page and the words of the other languages that
// must not appear. The report file and the HTML are both checked.
TEST_F(ReceiptReportTest, TheReportsOwnWordsAreInTheRunsLanguage) {
  // Headings, group heads, subtotals, totals, the page line and the print
  // date's caption, in the report file and the HTML; the company's and the
  // suppliers' names stay as the database holds them, as does the report's
  // name but for the English one the program carries beside it.
  const struct Case {
    const char* codePage;
    const char* lang;
    QString title;
    std::vector<QString> headings;
    QString groupHead, supplierHead, subtotal, total, printDate, pageLine;
    std::vector<QString> absent;  // words of the other languages
  } cases[] = {
      {"936",
       "zh-CN",
       QStringLiteral("进货单明细表"),
       {QStringLiteral("序号"), QStringLiteral("品号"), QStringLiteral("品名"),
        QStringLiteral("数量"), QStringLiteral("单位"), QStringLiteral("单价"),
        QStringLiteral("金额"), QStringLiteral("采购单")},
       QStringLiteral("进货单号 "),
       QStringLiteral("供应商 "),
       QStringLiteral("小计"),
       QStringLiteral("合计 RMB"),
       QStringLiteral("打印日期：2024/02/15"),
       QStringLiteral("第 %1 页，共 %2 页"),
       {QStringLiteral("數量"), QStringLiteral("頁"), QStringLiteral("Quantity")}},
      {"950",
       "zh-TW",
       QStringLiteral("进货单明细表"),
       {QStringLiteral("序號"), QStringLiteral("品號"), QStringLiteral("品名"),
        QStringLiteral("數量"), QStringLiteral("單位"), QStringLiteral("單價"),
        QStringLiteral("金額"), QStringLiteral("採購單")},
       QStringLiteral("進貨單號 "),
       QStringLiteral("供應商 "),
       QStringLiteral("小計"),
       QStringLiteral("合計 RMB"),
       QStringLiteral("打印日期：2024/02/15"),
       QStringLiteral("第 %1 頁，共 %2 頁"),
       {QStringLiteral("数量"), QStringLiteral("合计"), QStringLiteral("页"),
        QStringLiteral("Quantity")}},
      {"437",
       "en",
       QStringLiteral("Goods Receipt List"),
       {QStringLiteral("No."), QStringLiteral("Item"), QStringLiteral("Description"),
        QStringLiteral("Quantity"), QStringLiteral("Unit"), QStringLiteral("Unit price"),
        QStringLiteral("Amount"), QStringLiteral("Purchase order")},
       QStringLiteral("Receipt "),
       QStringLiteral("Supplier "),
       QStringLiteral("Subtotal"),
       QStringLiteral("Total RMB"),
       QStringLiteral("Printed on: 2024/02/15"),
       QStringLiteral("Page %1 of %2"),
       {QStringLiteral("数量"), QStringLiteral("合计"), QStringLiteral("页"),
        QStringLiteral("打印日期"), QStringLiteral("进货单号")}},
  };
  TValues values;
  values.Approval = 4;
  // Through the end of the year, so the report runs to more than one page.
  values.To = "20241231";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    TJobArgs args = Args(values, "DS", kReportFile | kHtml);
    args.UICodePage = c.codePage;
    const TJobResult result = RunJob(args, db_, Folder());
    ASSERT_GT(result.Pages, 1);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(QString::fromStdString(result.PdfFile)), QPdfDocument::Error::None);
    const QString first = PageText(pdf, 0), last = PageText(pdf, result.Pages - 1);
    std::vector<QString> firstWords = c.headings;
    // The first page must carry the title, the company, a receipt head, a subtotal, the print date
    // and the page line "1 of N".
    for (const QString& word : {c.title, QStringLiteral("维瑞克示范股份有限公司"), c.groupHead,
                                c.subtotal, c.printDate, c.pageLine.arg(1).arg(result.Pages)})
      firstWords.push_back(word);
    for (const QString& word : firstWords)
      EXPECT_TRUE(first.contains(word)) << word.toStdString() << "\n" << first.toStdString();
    EXPECT_TRUE(last.contains(c.total)) << last.toStdString();
    // The last page carries the page line "N of N".
    EXPECT_TRUE(last.contains(c.pageLine.arg(result.Pages).arg(result.Pages)))
        << last.toStdString();
    // The other languages' words appear on no page.
    for (const QString& word : c.absent)
      for (int page = 0; page < result.Pages; ++page)
        EXPECT_FALSE(PageText(pdf, page).contains(word)) << word.toStdString() << " page " << page;

    const std::string html = ReadFile(result.HtmlFile);
    const auto u = [](const QString& text) { return text.toStdString(); };
    std::vector<std::string> htmlParts = {
        std::string("<html lang=\"") + c.lang + "\">", "<h2>" + u(c.title) + "</h2>",
        "<tr class=\"h\"><td colspan=\"8\">" + u(c.groupHead), "<td>" + u(c.subtotal) + "<td>",
        "<td>" + u(c.total) + "<td>"};
    std::string headRow = "<thead><tr>";
    for (const QString& heading : c.headings) headRow += "<th>" + u(heading);
    htmlParts.push_back(headRow + "</thead>");
    // The print date stands among the conditions, its caption a heading.
    QString caption = c.printDate;
    caption.truncate(caption.indexOf(QStringLiteral("2024")));
    caption.remove(QStringLiteral(": ")).remove(QStringLiteral("："));
    htmlParts.push_back("<tr><th>" + u(caption) + "<td>2024/02/15");
    for (const std::string& part : htmlParts) EXPECT_NE(html.find(part), std::string::npos) << part;
    for (const QString& word : c.absent)
      EXPECT_EQ(html.find(u(word)), std::string::npos) << u(word);
  }
  // Grouped by supplier, the supplier's head too.
  TReportLayout layout = TReportLayout::Standard();
  // Saved as the company's layout (no user), so every later run in this test groups by supplier.
  layout.Grouping = TGrouping::Supplier;
  SaveLayout(db_, {"PVQR82", "VRK", ""}, layout, "DS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    TJobArgs args = Args(values, "DS", kHtml);
    args.UICodePage = c.codePage;
    const std::string html = ReadFile(RunJob(args, db_, Folder()).HtmlFile);
    // Each language's supplier head starts a group row.
    const std::string head = "<tr class=\"h\"><td colspan=\"8\">" + c.supplierHead.toStdString();
    EXPECT_NE(html.find(head), std::string::npos) << head;
  }
}

TEST_F(ReceiptReportTest, HeadingsStandOverTheirColumnsInTheHtml) {
  // The number columns (quantity, price, amount) to the right, headings and
  // cells alike; the other headings to the left.
  const struct Case {
    const char* user;
    std::set<int> numbers;
  } cases[] = {{"DS", {4, 6, 7}}, {"U002", {4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string html = Html(Args(TValues{}, c.user)).Text;
    // The rule that right-aligns the number columns. Its selector list runs back to the end of the
    // previous rule.
    const size_t rule = html.find("{text-align:right}");
    ASSERT_NE(rule, std::string::npos);
    const size_t start = html.rfind('}', rule) + 1;
    std::set<std::string> selectors, expected;
    std::istringstream list(html.substr(start, rule - start));
    // The selectors are separated by commas with no spaces.
    for (std::string selector; std::getline(list, selector, ',');) selectors.insert(selector);
    for (const int column : c.numbers)
      for (const char* cell : {"td", "th"})
        expected.insert(std::string("table.lines ") + cell + ":nth-child(" +
                        std::to_string(column) + ")");
    EXPECT_EQ(selectors, expected);
    EXPECT_NE(html.find("table.lines th{text-align:left}"), std::string::npos);
    // The left rule for all headings must come before the number columns' rule.
    EXPECT_LT(html.find("table.lines th{text-align:left}"), start);  // the numbers' rule wins
  }
}

TEST_F(ReceiptReportTest, ALongFooterIsWrappedWithinThePage) {
  // 255 characters without a space, then with spaces between words.
  std::string cjk;
  while (cjk.size() < 255 * 3) cjk += U8(u8"本报表仅供内部使用");
  // 765 is a multiple of three, so the cut falls between characters.
  cjk.resize(255 * 3);
  std::string words;
  while (words.size() + 8 < 255) words += "footer, ";
  words.resize(255, 'x');
  for (const std::string& footer : {cjk, words}) {
    SCOPED_TRACE(footer.substr(0, 30));
    TValues values;
    values.Footer = Block(true, "N01", footer, "", "");
    const TJobResult result = RunJob(Args(values, "DS", kReportFile), db_, Folder());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(QString::fromStdString(result.PdfFile)), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), result.Pages);
    const QSizeF size = pdf.pagePointSize(0);
    for (int page = 0; page < pdf.pageCount(); ++page) {
      // Every text stays within the margins, and the footer is there whole.
      const QRectF box = pdf.getAllText(page).boundingRectangle();
      // 29 points is the page's 30-point margin less one point of slack.
      EXPECT_LE(box.right(), size.width() - 29) << "page " << page;
      EXPECT_LE(box.bottom(), size.height() - 29) << "page " << page;
      QString text = PageText(pdf, page);
      // Spaces are removed from both sides before comparing, because wrapping at a space may drop
      // it or move it.
      text.remove(QLatin1Char(' '));
      EXPECT_TRUE(text.contains(QString::fromStdString(footer).remove(QLatin1Char(' '))))
          << "page " << page;
    }
    // Wrapped rows each fit the line table's width.
    const std::vector<std::string> rows = FooterRows(footer);
    // A 255-character line needs more than one row at the line table's width.
    EXPECT_GT(rows.size(), 1u);
  }
}

// Where Piece's characters stand in the text of a page, white space
// between them disregarded: the first character's index and the count
// up to the last; -1 when the piece is not there.
std::pair<int, int> Find(const QString& text, QString piece) {
  // Whitespace in the piece is ignored, just as it is in the page text.
  piece.remove(QRegularExpression(QStringLiteral("\\s")));
  QString bare;
  // at[k] is the index in Text of Bare's k-th character. It maps a match in Bare back to Text.
  std::vector<int> at;  // index in Text of each character of Bare
  for (int i = 0; i < text.size(); ++i)
    if (!text[i].isSpace()) {
      bare += text[i];
      at.push_back(i);
    }
  // An empty piece is treated as absent, because indexOf would otherwise find it at 0.
  const int found = piece.isEmpty() ? -1 : bare.indexOf(piece);
  if (found < 0) return {-1, 0};
  // The count runs from the first matched character to the last, so it includes the whitespace
  // between them: piece "ab" in text "a b" gives {0, 3}.
  return {at[found], at[found + piece.size() - 1] - at[found] + 1};
}

TEST_F(ReceiptReportTest, ALongSignOffLineIsWrappedWithinItsThird) {
  // A line without spaces in the first third, one of words in the second,
  // a short one in the third; no piece of a line repeats, so that each row
  // is found where it stands.
  const std::string cjk =
      U8(u8"制表：一二三四五六七八九十百千万甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥"
         u8"东南西北春夏秋冬金木水火土日月星山川河海天地");
  std::string words = "Checked:";
  // Words of the form " clerk0", " clerk1", ..., added until the line reaches 160 bytes.
  for (int i = 0; words.size() < 160; ++i) words += " clerk" + std::to_string(i);
  const std::string lines[3] = {cjk, words, U8(u8"核准：")};
  for (const bool everyPage : {false, true}) {
    SCOPED_TRACE(everyPage ? "every page" : "last page");
    TValues values;
    values.SignOff = Block(everyPage, "S01", lines[0], lines[1], lines[2]);
    const TJobResult result = RunJob(Args(values, "DS", kReportFile), db_, Folder());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(QString::fromStdString(result.PdfFile)), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), result.Pages);
    const QSizeF size = pdf.pagePointSize(0);
    // Each sign-off line is placed in its third of the width between the 30-point margins.
    const double margin = 30, third = (size.width() - 2 * margin) / 3;
    // The last page carries the sign-off in both cases.
    const int page = result.Pages - 1;
    const QString text = pdf.getAllText(page).text();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const std::vector<std::string> pieces = SignOffRows(lines[i]);
      QString joined, whole = QString::fromStdString(lines[i]);
      for (const std::string& piece : pieces) joined += QString::fromStdString(piece);
      EXPECT_EQ(joined.remove(QLatin1Char(' ')), whole.remove(QLatin1Char(' ')));
      // The first two lines wrap; the short third one stays a single row.
      EXPECT_EQ(pieces.size() > 1, i < 2);
      // Each row of the line is printed, inside its third.
      for (const std::string& piece : pieces) {
        const auto [start, length] = Find(text, QString::fromStdString(piece));
        ASSERT_GE(start, 0) << piece << "\n" << text.toStdString();
        // The box of the matched characters on the page.
        const QRectF box = pdf.getSelectionAtIndex(page, start, length).boundingRectangle();
        // Each row starts within its own third, with one point of slack, and ends before the next
        // third begins.
        EXPECT_GE(box.left(), margin + i * third - 1) << piece;
        EXPECT_LE(box.right(), margin + (i + 1) * third) << piece;
        EXPECT_LE(box.bottom(), size.height() - margin + 1) << piece;
      }
    }
    // No text leaves the page's margins, and rows that did not fit the
    // sign-off's room went to the next page rather than under it.
    for (int p = 0; p < pdf.pageCount(); ++p) {
      const QRectF box = pdf.getAllText(p).boundingRectangle();
      EXPECT_LE(box.right(), size.width() - 29) << "page " << p;
      EXPECT_LE(box.bottom(), size.height() - 29) << "page " << p;
    }
  }
}

TEST_F(ReceiptReportTest, PrintingWithoutAPrinterIsSaidInTheMessage) {
  // Runs only where no default printer is set, so that the test prints nothing.
  if (!QPrinterInfo::defaultPrinter().isNull())
    GTEST_SKIP() << "this machine has a default printer; the test would print";
  const TJobResult result = RunJob(Args(TValues{}, "DS", kPrint), db_, Folder());
  // With no printer, no printer is named and no PDF is made, but the lines are still read and
  // counted.
  EXPECT_TRUE(result.Printer.empty());
  EXPECT_TRUE(result.PdfFile.empty());
  EXPECT_GT(result.Lines, 0);
  EXPECT_NE(result.Message.find(U8(u8"没有设定打印机，未直接打印")), std::string::npos)
      << result.Message;
}

TEST_F(ReceiptReportTest, AnOutputFolderThatCannotBeWrittenFailsTheRunWithItsReason) {
  // A file where the folder should be: no output can go there.
  std::ofstream(install_.Folder() + "Reports") << "not a folder";
  try {
    RunJob(Args(TValues{}, "DS", kReportFile | kHtml), db_, Folder());
    ADD_FAILURE() << "the run went through";
  } catch (const std::exception& e) {
    // The message names the folder that could not be created.
    EXPECT_NE(std::string(e.what()).find("cannot create the report folder " + Folder()),
              std::string::npos)
        << e.what();
  }
}

TEST_F(ReceiptReportTest, PreparingWritesTheRowsIntoTheJobsTableAndNoOutput) {
  TJobArgs args = Args(TValues{});
  // Generate false prepares the rows only.
  args.Generate = false;
  args.JobId = "0000004220240305120000";
  args.JobKey = "000000420001";
  const TJobResult result = RunJob(args, db_, Folder());
  // The table name is the program, the job identifier, the job key and the data type run together:
  // "PVQR82" + "0000004220240305120000" + "000000420001" + "A".
  EXPECT_EQ(result.PreparedTable, "PVQR820000004220240305120000000000420001A");
  EXPECT_GT(result.Lines, 0);
  // The prepared table holds one row per line.
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM \"" + result.PreparedTable + "\"", {}),
            std::to_string(result.Lines));
  // Preparing writes no output, not even the folder.
  EXPECT_FALSE(std::filesystem::exists(Folder()));
  // A job identifier that cannot name a table is refused.
  args.JobId = "1; DROP TABLE receipt";
  EXPECT_THROW(RunJob(args, db_, Folder()), EBadCondition);
  // The receipt table is still there to count.
  EXPECT_TRUE(db_.QueryText("SELECT count(*) FROM receipt", {}).has_value());
}

// ---------------------------------------------------------------------------
// Designed layouts.

TEST(ReportLayoutTest, LayoutsReadBackAndBadOnesAreRefusedWithTheirReason) {
  TReportLayout layout;
  // A caption with a quote, '<' and '&' must come back unchanged from JSON.
  layout.Columns = {{TField::Receipt, U8(u8"单号\"<&"), 0},
                    {TField::ItemName, "", 200},
                    {TField::Amount, U8(u8"总额"), 90}};
  layout.Title = U8(u8"进货明细（设计）");
  layout.Grouping = TGrouping::Supplier;
  layout.Subtotals = false;
  layout.Workbook = true;
  EXPECT_EQ(LayoutFromJson(LayoutToJson(layout)), layout);
  EXPECT_EQ(LayoutFromJson(LayoutToJson(TReportLayout::Standard())), TReportLayout::Standard());
  // A layout saved before the workbook's choice asks for none.
  EXPECT_FALSE(LayoutFromJson(R"({"columns":[{"field":"item"}]})").Workbook);

  const struct {
    std::string json, reason;
  } bad[] = {
      {"{", "not JSON"},
      {"[]", "not an object"},
      {R"({"columns":[]})", "no columns"},
      {R"({"title":"t"})", "no columns"},
      {R"({"columns":[{"field":"colour"}]})", "no field \"colour\""},
      {R"({"columns":[{"field":"item"},{"field":"item"}]})", "\"item\" is there twice"},
      {R"({"columns":[{"field":"item","width":-5}]})", "width of \"item\""},
      {R"({"columns":[{"field":"item","width":601}]})", "width of \"item\""},
      {R"({"columns":[{"field":"item","width":"9"}]})", "width of \"item\""},
      {R"({"columns":[{"field":"item","width":1.5}]})", "width of \"item\""},
      {R"({"grouping":"day","columns":[{"field":"item"}]})", "no grouping \"day\""},
      {R"({"totals":"yes","columns":[{"field":"item"}]})", "\"totals\" is not true or false"},
      {R"({"workbook":1,"columns":[{"field":"item"}]})", "\"workbook\" is not true or false"},
      {R"({"title":7,"columns":[{"field":"item"}]})", "the title is not a text"},
      {R"({"title":")" + std::string(241, 'x') + R"(","columns":[{"field":"item"}]})",
       "longer than 240"},
  };
  // Each bad JSON must throw EBadLayout with a message containing its reason.
  for (const auto& c : bad) {
    try {
      LayoutFromJson(c.json);
      ADD_FAILURE() << c.json << " was read";
    } catch (const EBadLayout& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << c.json << ": " << e.what();
    }
  }
}

// The rows of the line table of one class ("" = lines).
std::vector<std::vector<std::string>> Rows(const std::string& html, const std::string& rowClass) {
  // Reading starts at the first tbody, so heading rows are passed over. An empty class selects
  // plain line rows, which start "<tr><td>".
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(html.substr(html.find("<tbody>")));
  const std::string start = rowClass.empty() ? "<tr><td>" : "<tr class=\"" + rowClass + "\">";
  for (std::string row; std::getline(in, row);)
    if (row.rfind(start, 0) == 0) rows.push_back(Cells(row));
  return rows;
}

// Removes the thousands commas before parsing: "1,234.50" gives 1234.5.
double Number(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ',') digits += c;
  return std::stod(digits);
}

TEST_F(ReceiptReportTest, ASavedLayoutShapesTheNextRunsHtmlAndReportFile) {
  TValues values;
  values.Approval = 4;
  const TJobResult standard = RunJob(Args(values, "DS", kHtml), db_, Folder());
  const THtmlReport before = ParseHtml(ReadFile(standard.HtmlFile), true);
  // More than five lines, so the line-by-line comparison covers several receipts.
  ASSERT_GT(standard.Lines, 5);

  TReportLayout layout;
  layout.Columns = {{TField::Receipt, U8(u8"单号"), 0},
                    {TField::ItemName, U8(u8"品名称"), 200},
                    {TField::Quantity, "", 0},
                    {TField::Amount, U8(u8"总额"), 0}};
  layout.Title = U8(u8"进货明细（设计）");
  layout.Grouping = TGrouping::None;
  // Saved for the company with no user, so the next run of any user takes it.
  SaveLayout(db_, {"PVQR82", "VRK", ""}, layout, "DS");

  const TJobResult result = RunJob(Args(values, "DS", kReportFile | kHtml), db_, Folder());
  const std::string html = ReadFile(result.HtmlFile);
  // Headers the layout names keep its captions; the one left empty gets the report's own.
  EXPECT_EQ(Headers(html),
            (std::vector<std::string>{U8(u8"单号"), U8(u8"品名称"), U8(u8"数量"), U8(u8"总额")}));
  EXPECT_NE(html.find(U8(u8"<h2>进货明细（设计）</h2>")), std::string::npos);
  EXPECT_NE(html.find("<colgroup>"), std::string::npos);
  // A width of 200 is written as a column of 200px. The columns without a width have none in the
  // colgroup.
  EXPECT_NE(html.find("<col style=\"width:200px\">"), std::string::npos);
  // No grouping: no heads and no subtotals, every line with its receipt.
  EXPECT_TRUE(Rows(html, "h").empty());
  EXPECT_TRUE(Rows(html, "s").empty());
  const auto lines = Rows(html, "");
  // Without grouping there are only line rows, as many as the lines the run counted.
  ASSERT_EQ(static_cast<int64_t>(lines.size()), result.Lines);
  EXPECT_EQ(result.Lines, standard.Lines);
  EXPECT_EQ(result.Receipts, standard.Receipts);
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 4u);
    // The standard run's line i, "receipt|line|quantity|amount".
    const std::string& was = before.Lines[i];
    // The lines come in the standard run's order. Its receipt (the text before the first '|') and
    // its amount (the text after the last '|') must be the designed line's first and fourth cells.
    EXPECT_EQ(was.substr(0, was.find('|')), lines[i][0]);
    EXPECT_EQ(was.substr(was.rfind('|') + 1), lines[i][3]);
  }
  // The totals: currency and lines left of the summed columns.
  const auto totals = Rows(html, "t");
  ASSERT_EQ(totals.size(), before.Totals.size());
  for (size_t i = 0; i < totals.size(); ++i)
    EXPECT_EQ(totals[i][0] + "|" + totals[i][1] + "|" + totals[i][2] + "|" + totals[i][3],
              before.Totals[i]);

  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(QString::fromStdString(result.PdfFile)), QPdfDocument::Error::None);
  // The page's text without the breaks the extraction puts between glyphs.
  const QString first =
      pdf.getAllText(0).text().remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
  EXPECT_TRUE(first.contains(QStringLiteral("进货明细（设计）"))) << first.toStdString();
  EXPECT_TRUE(first.contains(QStringLiteral("品名称")));
  EXPECT_TRUE(first.contains(QStringLiteral("总额")));
  EXPECT_FALSE(first.contains(QStringLiteral("品号")));       // a column left out
  EXPECT_FALSE(first.contains(QStringLiteral("进货单号 ")));  // no receipt heads
  // The designed title also becomes the PDF's title.
  EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(),
            QStringLiteral("进货明细（设计）"));
}

TEST_F(ReceiptReportTest, AUsersOwnLayoutIsTheirsAndPricesStayWithThePriceRight) {
  TReportLayout company;
  company.Columns = {{TField::Item, "", 0}, {TField::Price, "", 0}, {TField::Amount, "", 0}};
  SaveLayout(db_, {"PVQR82", "VRK", ""}, company, "DS");
  TReportLayout own = company;
  // The user's own layout puts a supplier column before the company's.
  own.Columns.insert(own.Columns.begin(), {TField::Supplier, U8(u8"厂商"), 0});
  SaveLayout(db_, {"PVQR82", "VRK", "DS"}, own, "DS");

  std::string from;
  // from says which stored layout was found: "user" or "company".
  EXPECT_EQ(LoadLayout(db_, {"PVQR82", "VRK", "DS"}, &from), own);
  EXPECT_EQ(from, "user");
  // U002 has no layout of their own, so the company's is used.
  EXPECT_EQ(LoadLayout(db_, {"PVQR82", "VRK", "U002"}, &from), company);
  EXPECT_EQ(from, "company");
  // There is no layout for another company or another program.
  EXPECT_FALSE(LoadLayout(db_, {"PVQR82", "OTHER", "DS"}));
  EXPECT_FALSE(LoadLayout(db_, {"PVQR81", "VRK", "DS"}));

  TValues values;
  EXPECT_EQ(Headers(ReadFile(RunJob(Args(values, "DS"), db_, Folder()).HtmlFile)),
            (std::vector<std::string>{U8(u8"厂商"), U8(u8"品号"), U8(u8"单价"), U8(u8"金额")}));
  // U002 may not see prices: the company's layout without them.
  EXPECT_EQ(Headers(ReadFile(RunJob(Args(values, "U002"), db_, Folder()).HtmlFile)),
            (std::vector<std::string>{U8(u8"品号")}));

  EXPECT_TRUE(RemoveLayout(db_, {"PVQR82", "VRK", "DS"}));
  // A second removal finds nothing.
  EXPECT_FALSE(RemoveLayout(db_, {"PVQR82", "VRK", "DS"}));
  // With the user's layout gone, the company's applies again.
  EXPECT_EQ(LoadLayout(db_, {"PVQR82", "VRK", "DS"}), company);
  // What could not be read back is not stored.
  TReportLayout tooLong = company;
  tooLong.Columns[0].Caption = std::string(kMaxCaptionBytes + 1, 'x');
  // A caption longer than kMaxCaptionBytes is refused, and the stored company layout stays as it
  // was.
  EXPECT_THROW(SaveLayout(db_, {"PVQR82", "VRK", ""}, tooLong, "DS"), EBadLayout);
  EXPECT_EQ(LoadLayout(db_, {"PVQR82", "VRK", "U002"}), company);
}

TEST_F(ReceiptReportTest, GroupingBySupplierGivesOneHeadPerSupplierWithItsSubtotal) {
  TReportLayout layout = TReportLayout::Standard();
  layout.Grouping = TGrouping::Supplier;
  // The receipt column is added as a ninth column, so each line still names its receipt.
  layout.Columns.push_back({TField::Receipt, "", 0});
  SaveLayout(db_, {"PVQR82", "VRK", ""}, layout, "DS");
  TValues values;
  values.Approval = 4;
  values.Currency = "RMB";
  const TJobResult result = RunJob(Args(values), db_, Folder());
  const std::string html = ReadFile(result.HtmlFile);
  const auto heads = Rows(html, "h");
  const auto subtotals = Rows(html, "s");
  std::set<std::string> suppliers;
  for (const auto& head : heads) {
    EXPECT_EQ(head[0].rfind(U8(u8"供应商 "), 0), 0u) << head[0];
    suppliers.insert(head[0]);
  }
  // Each head names a different supplier, so no supplier's lines were split across groups.
  EXPECT_EQ(suppliers.size(), heads.size()) << "a supplier's lines were split";
  // Counts the suppliers with lines among RMB receipts of the quarter. Approval 4 and closing 3
  // add no status condition.
  const std::optional<std::string> expected = db_.QueryText(
      "SELECT count(DISTINCT r.supplier) FROM receipt r JOIN receipt_line l ON l.doc_type = "
      "r.doc_type AND l.doc_no = r.doc_no WHERE r.currency = 'RMB' AND r.doc_date BETWEEN "
      "'20240101' AND '20240331'",
      {});
  EXPECT_EQ(std::to_string(heads.size()), expected.value_or("?"));
  ASSERT_EQ(subtotals.size(), heads.size());
  double quantity = 0, amount = 0;
  for (const auto& s : subtotals) {
    // The subtotal's word is in the third cell, its quantity in the fourth and its amount in the
    // seventh.
    EXPECT_EQ(s[2], U8(u8"小计"));
    quantity += Number(s[3]);
    amount += Number(s[6]);
  }
  const auto totals = Rows(html, "t");
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_NEAR(quantity, Number(totals[0][3]), 1e-6);
  // Each subtotal is shown rounded to cents, so their sum may differ from the total by up to about
  // a cent per group.
  EXPECT_NEAR(amount, Number(totals[0][6]), 0.011 * heads.size());
  // Receipts are still counted as receipts.
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM receipt WHERE currency = 'RMB' AND doc_date "
                          "BETWEEN '20240101' AND '20240331' AND EXISTS (SELECT 1 FROM "
                          "receipt_line l WHERE l.doc_type = receipt.doc_type AND l.doc_no = "
                          "receipt.doc_no)",
                          {}),
            std::to_string(result.Receipts));
}

TEST_F(ReceiptReportTest, AStoredLayoutThatCannotBeReadLeavesTheStandardOneAndIsSaid) {
  SaveLayout(db_, {"PVQR82", "VRK", ""}, TReportLayout::Standard(), "DS");
  // Replaces every stored layout's JSON with one that names an unknown field.
  db_.Execute("UPDATE report_layout SET layout = '{\"columns\":[{\"field\":\"colour\"}]}'");
  const TJobResult result = RunJob(Args(TValues{}), db_, Folder());
  // The run falls back to the standard layout's eight headers, and its message quotes the refusal
  // reason.
  EXPECT_EQ(Headers(ReadFile(result.HtmlFile)).size(), 8u);
  EXPECT_NE(result.Message.find(U8(u8"保存的版面无法使用（no field \"colour\"），已用标准版面")),
            std::string::npos)
      << result.Message;
}

// ---------------------------------------------------------------------------
// The workbook.

using test::ReadWorkbook;
using test::TCell;
using test::TSheet;

// The cell at Row and Column (from 1), or an empty one.
TCell At(const TSheet& sheet, int row, int column) {
  // A missing row or a missing column both give an empty cell.
  const auto r = sheet.Rows.find(row);
  if (r == sheet.Rows.end()) return {};
  const auto c = r->second.find(column);
  return c == r->second.end() ? TCell{} : c->second;
}

// The decimals a number format shows.
int FormatDecimals(const std::string& format) {
  // Counts the characters after the dot: "#,##0.00" gives 2 and "0" gives 0.
  const size_t dot = format.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(format.size() - dot - 1);
}

// Counts the decimals of a shown number the same way: "12.5" gives 1.
int Decimals(const std::string& shown) { return FormatDecimals(shown); }

// The standard layout's lines and currency totals of the lines' sheets as
// the HTML reader gives them, each number checked to be a number shown with
// the report's decimals.
THtmlReport WorkbookLines(const std::vector<TSheet>& sheets, bool prices) {
  THtmlReport report;
  const std::string head = U8(u8"进货单号 ");
  std::string receipt;
  const auto number = [](const TCell& cell, const std::string& shown, const char* what) {
    EXPECT_EQ(cell.Type, 'n') << what << " " << cell.Text;
    EXPECT_EQ(FormatDecimals(cell.Format), Decimals(shown)) << what << " " << cell.Format;
    return shown;
  };
  // Sheet 0 holds the conditions, so reading starts at sheet 1.
  for (size_t s = 1; s < sheets.size(); ++s) {
    for (const auto& [row, cells] : sheets[s].Rows) {
      // Rows 1 to 3 are the company, the title and the headings.
      if (row <= 3) continue;
      const TCell first = At(sheets[s], row, 1), item = At(sheets[s], row, 2);
      if (first.Type == 's' && first.Text.rfind(head, 0) == 0) {
        EXPECT_TRUE(first.Bold) << first.Text;
        const size_t at = head.size();
        // The receipt number runs from after the head's caption up to the first ideographic space.
        receipt = first.Text.substr(at, first.Text.find(U8(u8"　"), at) - at);
      } else if (first.Type == 'n') {
        const TCell quantity = At(sheets[s], row, 4), amount = At(sheets[s], row, 7);
        EXPECT_EQ(first.Format, "0");
        EXPECT_EQ(first.Number, std::floor(first.Number));
        std::string line = receipt + "|" + std::to_string(static_cast<int>(first.Number)) + "|" +
                           number(quantity, TReportFormat::Quantity(quantity.Number), "quantity");
        if (prices) {
          const TCell price = At(sheets[s], row, 6);
          number(price, TReportFormat::Price(price.Number), "price");
          EXPECT_EQ(amount.Format, "#,##0.00");
          line += "|" + number(amount, TReportFormat::Amount(amount.Number), "amount");
        } else {
          line += "|-";
        }
        report.Lines.push_back(line);
      } else if (item.Type == 's' && item.Text.rfind(U8(u8"合计 "), 0) == 0) {
        EXPECT_TRUE(item.Bold);
        const TCell quantity = At(sheets[s], row, 4), amount = At(sheets[s], row, 7);
        report.Totals.push_back(
            item.Text + "|" + At(sheets[s], row, 3).Text + "|" +
            number(quantity, TReportFormat::Quantity(quantity.Number), "total quantity") + "|" +
            (prices ? number(amount, TReportFormat::Amount(amount.Number), "total amount") : "-"));
      }
    }
  }
  return report;
}

// A column's letters (1 = A).
std::string Letters(int column) {
  std::string letters;
  // Letters are counted from 1 in base 26, so 26 is Z and 27 is AA. For 28: (28 - 1) % 26 = 1
  // gives 'B', then (28 - 1) / 26 = 1 gives 'A', so the result is "AB".
  for (; column > 0; column = (column - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  return letters;
}

TEST_F(ReceiptReportTest, TheWorkbookHoldsTheLinesAndTotalsOfAnIndependentQueryAsNumbers) {
  const std::string quarter = " AND r.doc_date BETWEEN '20240101' AND '20240331'";
  struct Case {
    const char* name;
    TValues values;
    std::string where;
    std::string date = "doc_date";
  };
  std::vector<Case> cases;
  {
    Case c{"approved, one plant", TValues{}, "r.approval = 'Y' AND r.plant = 'P01'" + quarter};
    c.values.Plant = "P01";
    cases.push_back(c);
  }
  {
    Case c{"one receipt type, prices off", TValues{}, "r.doc_type = '3401'" + quarter};
    c.values.Receipts = Range("3401-           ", "3401-           ");
    c.values.Prices = "N";
    c.values.Approval = 4;
    cases.push_back(c);
  }
  {
    Case c{"acceptance dates of a year, every status", TValues{},
           "r.accept_date BETWEEN '20240101' AND '20241231'", "accept_date"};
    c.values.DateKind = 2;
    c.values.To = "20241231";
    c.values.Approval = 4;
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The HTML is written as well, so the workbook's headings can be compared with it.
    const TJobArgs args = Args(c.values, "DS", kExcel | kHtml);
    const TJobResult result = RunJob(args, db_, Folder());
    ASSERT_FALSE(result.XlsxFile.empty());
    std::vector<TSheet> sheets;
    ASSERT_NO_THROW(sheets = ReadWorkbook(result.XlsxFile));
    ASSERT_EQ(sheets.size(), 2u);
    // The two sheets, conditions and lines, carry their fixed names.
    EXPECT_EQ(sheets[0].Name, U8(kConditionSheet));
    EXPECT_EQ(sheets[1].Name, U8(kLineSheet));
    const THtmlReport report = WorkbookLines(sheets, Prices(args));
    const auto [lines, totals] = Expected(c.where, c.date, Prices(args));
    EXPECT_FALSE(lines.empty()) << "the case selects nothing: " << c.where;
    EXPECT_EQ(report.Lines, lines);
    EXPECT_EQ(report.Totals, totals);
    EXPECT_EQ(result.Lines, static_cast<int64_t>(lines.size()));

    // The headings and title as the HTML's, frozen, filtered over every line.
    const TSheet& sheet = sheets[1];
    const std::vector<std::string> headers = Headers(ReadFile(result.HtmlFile));
    std::vector<std::string> shown;
    for (const auto& [column, cell] : sheet.Rows.at(3)) {
      EXPECT_TRUE(cell.Bold);
      shown.push_back(cell.Text);
    }
    EXPECT_EQ(shown, headers);
    EXPECT_EQ(At(sheet, 1, 1).Text, U8(u8"维瑞克示范股份有限公司"));
    EXPECT_EQ(At(sheet, 2, 1).Text, U8(u8"进货单明细表"));
    // Frozen at A4, so the three rows above stay in view.
    EXPECT_EQ(sheet.Frozen, "A4");
    // Printed across, one page wide, the headings on every page.
    EXPECT_EQ(
        sheet.Orientation + " " + sheet.FitWidth + "x" + sheet.FitHeight + " " + sheet.TitleRows,
        "landscape 1x0 $3:$3");
    EXPECT_EQ(sheet.Filter,
              "A3:" + Letters(static_cast<int>(headers.size())) + std::to_string(sheet.LastRow()));
    // The layout's widths in the same proportions as on the page.
    ASSERT_EQ(sheet.Widths.size(), headers.size());
    // Column C, the item's name, is more than three times as wide as A, the line number.
    EXPECT_GT(sheet.Widths.at("C"), sheet.Widths.at("A") * 3);
    // Each group's subtotal, bold totals at the end.
    int heads = 0, subtotals = 0;
    for (const auto& [row, cells] : sheet.Rows) {
      const TCell label = At(sheet, row, 3);
      if (label.Text == U8(u8"小计")) {
        ++subtotals;
        EXPECT_EQ(At(sheet, row, 4).Type, 'n');
      }
      if (At(sheet, row, 1).Text.rfind(U8(u8"进货单号 "), 0) == 0) ++heads;
    }
    // Each receipt has one head and one subtotal.
    EXPECT_EQ(heads, result.Receipts);
    EXPECT_EQ(subtotals, heads);
  }
}

TEST_F(ReceiptReportTest, TheWorkbooksFirstSheetHoldsTheConditionsFooterAndSignOff) {
  TValues values;
  values.To = "20241231";
  const TJobResult result = RunJob(Args(values, "DS", kExcel), db_, Folder());
  EXPECT_EQ(result.XlsxFile, Folder() + "PVQR82-0001-DS.xlsx");
  EXPECT_FALSE(std::filesystem::exists(result.XlsxFile + ".part"));
  EXPECT_NE(result.Message.find(result.XlsxFile), std::string::npos) << result.Message;
  // Only the workbook was asked for, so no PDF is made.
  EXPECT_TRUE(result.PdfFile.empty());
  const std::vector<TSheet> sheets = ReadWorkbook(result.XlsxFile);
  ASSERT_FALSE(sheets.empty());
  const TSheet& conditions = sheets[0];
  std::map<std::string, std::string> said;
  std::set<std::string> texts;
  for (const auto& [row, cells] : conditions.Rows) {
    // Maps each row's caption in column 1 to the value in column 2. texts collects every cell, so
    // the footer and sign-off can be found wherever they stand.
    said[At(conditions, row, 1).Text] = At(conditions, row, 2).Text;
    for (const auto& [column, cell] : cells) texts.insert(cell.Text);
  }
  EXPECT_EQ(At(conditions, 1, 1).Text, U8(u8"维瑞克示范股份有限公司"));
  EXPECT_EQ(said[U8(u8"打印日期")], "2024/02/15");
  EXPECT_EQ(said[U8(u8"选择日期")], U8(u8"2024/01/01 ～ 2024/12/31"));
  EXPECT_EQ(said[U8(u8"打印单价金额")], U8(u8"是"));
  EXPECT_TRUE(texts.count(U8(u8"本报表仅供内部使用")));
  for (const char8_t* signOff : {u8"制表：", u8"审核：", u8"核准："})
    EXPECT_TRUE(texts.count(U8(signOff))) << U8(signOff);
}

// Rows given by the test, in order.
class TListedRows : public TRowSource {
 public:
  explicit TListedRows(std::vector<TReceiptRow> rows) : rows_(std::move(rows)) {}
  bool Next(TReceiptRow& row) override {
    // At the end it returns false and leaves row untouched.
    if (at_ == rows_.size()) return false;
    row = rows_[at_++];
    return true;
  }

 private:
  std::vector<TReceiptRow> rows_;
  size_t at_ = 0;
};

// All lines share one type, the dates, the supplier and the currency, so only docNo separates
// receipts. The item code is "I" plus the line number.
TReceiptRow Line(const std::string& docNo, int lineNo, double quantity = 1, double price = 1,
                 double amount = 1) {
  TReceiptRow row;
  row.DocType = "3401";
  row.DocNo = docNo;
  row.DocDate = "20240305";
  row.AcceptDate = "20240306";
  row.Supplier = "S00001";
  row.Currency = "RMB";
  row.ItemCode = "I" + std::to_string(lineNo);
  row.LineNo = lineNo;
  row.Quantity = quantity;
  row.UnitPrice = price;
  row.Amount = amount;
  return row;
}

// Writes Rows with Info as a workbook in Folder and reads it back.
std::vector<TSheet> Workbook(const std::string& folder, const TReportInfo& info,
                             std::vector<TReceiptRow> rows, int64_t sheetRows = kSheetRows) {
  const std::string path = folder + "listed.xlsx";
  std::filesystem::create_directories(folder);
  {
    const TReportFormat format(info);
    TWorkbookWriter writer(format, path, sheetRows);
    TListedRows source(std::move(rows));
    RunReport(source, writer, info.Layout);
  }
  return ReadWorkbook(path);
}

TEST_F(ReceiptReportTest, WorkbookDatesAreDatesInTheDateTypeAndMinguoYearsText) {
  const struct Case {
    int type;
    const char* separator;
    char kind;
    const char* doc;     // the document date's cell: a date's yyyy-mm-dd or the text
    const char* format;  // its number format ("" for text)
  } cases[] = {
      {1, "/", 'd', "2024-03-05", "yyyy\"/\"mm\"/\"dd"},
      {2, "/", 'd', "2024-03-05", "mm\"/\"dd\"/\"yyyy"},
      {3, "-", 'd', "2024-03-05", "dd\"-\"mm\"-\"yyyy"},
      {4, "/", 's', "113/03/05", "General"},
      {5, ".", 's', "113.03.05", "General"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TReportInfo info;
    info.DateType = c.type;
    info.Separator = c.separator;
    info.Layout.Columns = {{TField::Receipt, "", 0},
                           {TField::DocDate, "", 0},
                           {TField::AcceptDate, "", 0},
                           {TField::Quantity, "", 0}};
    info.Layout.Grouping = TGrouping::None;
    // Without grouping the single line stands in row 4, right below the headings.
    const std::vector<TSheet> sheets = Workbook(Folder(), info, {Line("1", 1)});
    ASSERT_EQ(sheets.size(), 2u);
    const TCell doc = At(sheets[1], 4, 2), accept = At(sheets[1], 4, 3);
    EXPECT_EQ(doc.Type, c.kind);
    EXPECT_EQ(doc.Text, c.doc);
    EXPECT_EQ(accept.Type, c.kind);
    // Date types 1 to 3 are date cells whose format spells the separator. Types 4 and 5 are texts
    // with the Minguo year.
    EXPECT_EQ(doc.Format, c.format);
    EXPECT_EQ(At(sheets[1], 4, 1).Text, "3401-1");
  }
}

TEST_F(ReceiptReportTest, WorkbookNumbersShowTheReportsDecimals) {
  const struct Case {
    const char* name;
    double quantity, price, amount;
    const char *quantityFormat, *priceFormat;
  } cases[] = {
      {"whole", 3, 2.5, 7.5, "0", "0.00"},
      {"one decimal", 12.5, 1.23456, 15.432, "0.0", "0.0000"},
      {"three decimals", 1.234, 0.125, 0.154, "0.000", "0.000"},
      {"a large amount", 1000, 1234.5678, 1234567.891, "0", "0.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReportInfo info;
    const std::vector<TSheet> sheets =
        Workbook(Folder(), info, {Line("1", 1, c.quantity, c.price, c.amount)});
    ASSERT_EQ(sheets.size(), 2u);
    const TSheet& sheet = sheets[1];
    // Head, line, subtotal, total.
    const TCell quantity = At(sheet, 5, 4), price = At(sheet, 5, 6), amount = At(sheet, 5, 7);
    EXPECT_EQ(quantity.Type, 'n');
    EXPECT_EQ(quantity.Number, c.quantity);
    // The number format shows the decimals the report would: 12.5 gets "0.0", and a price of
    // 1234.5678 gets four.
    EXPECT_EQ(quantity.Format, c.quantityFormat);
    EXPECT_EQ(price.Type, 'n');
    EXPECT_EQ(price.Number, c.price);
    EXPECT_EQ(price.Format, c.priceFormat);
    EXPECT_EQ(amount.Type, 'n');
    EXPECT_EQ(amount.Number, c.amount);
    EXPECT_EQ(amount.Format, "#,##0.00");
    EXPECT_EQ(At(sheet, 6, 3).Text, U8(u8"小计"));
    EXPECT_EQ(At(sheet, 6, 4).Number, c.quantity);
    EXPECT_EQ(At(sheet, 6, 7).Number, c.amount);
    EXPECT_EQ(At(sheet, 7, 2).Text, U8(u8"合计 RMB"));
    EXPECT_TRUE(At(sheet, 7, 7).Bold);
    EXPECT_EQ(At(sheet, 7, 7).Number, c.amount);
  }
}

TEST_F(ReceiptReportTest, PastASheetsRowsTheLinesGoOnInANewSheetUnderTheSameHeadings) {
  TReportInfo info;
  info.Company = "C";
  info.Title = "T";
  std::vector<TReceiptRow> rows;
  int line = 0;
  // Four receipts of five lines each. Each line's quantity is its line number, so the total is 1 +
  // ... + 20 = 210.
  for (const char* receipt : {"1", "2", "3", "4"})
    for (int i = 0; i < 5; ++i) {
      ++line;
      rows.push_back(Line(receipt, line, line));
    }
  // With 10 rows a sheet and 3 heading rows, each sheet takes 7 rows of groups. Twenty-nine rows
  // need at least five line sheets, or six sheets counting the conditions.
  constexpr int kRows = 10;
  const std::vector<TSheet> sheets = Workbook(Folder(), info, rows, kRows);
  // 20 lines, 4 heads, 4 subtotals and a total over sheets of 7 rows below
  // the headings.
  ASSERT_GE(sheets.size(), 6u);
  std::vector<int> lines;
  for (size_t s = 1; s < sheets.size(); ++s) {
    const TSheet& sheet = sheets[s];
    SCOPED_TRACE(sheet.Name);
    // The second and later line sheets add " (n)" to the name.
    EXPECT_EQ(sheet.Name, U8(kLineSheet) + (s == 1 ? "" : " (" + std::to_string(s) + ")"));
    EXPECT_LE(sheet.LastRow(), kRows);
    EXPECT_EQ(At(sheet, 1, 1).Text, "C");
    EXPECT_EQ(At(sheet, 2, 1).Text, "T");
    EXPECT_EQ(At(sheet, 3, 1).Text, U8(u8"序号"));
    EXPECT_EQ(At(sheet, 3, 8).Text, U8(u8"采购单"));
    EXPECT_EQ(sheet.Frozen, "A4");
    EXPECT_EQ(sheet.Filter, "A3:H" + std::to_string(sheet.LastRow()));
    // A group's head is followed by its first line on its own sheet.
    EXPECT_EQ(At(sheet, sheet.LastRow(), 1).Text.rfind(U8(u8"进货单号 "), 0), std::string::npos);
    for (const auto& [row, cells] : sheet.Rows)
      if (row > 3 && At(sheet, row, 1).Type == 'n')
        lines.push_back(static_cast<int>(At(sheet, row, 1).Number));
  }
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[i] = i + 1;
  // Every line appears once and in order across the sheets.
  EXPECT_EQ(lines, expected);
  const TSheet& last = sheets.back();
  EXPECT_EQ(At(last, last.LastRow(), 2).Text, U8(u8"合计 RMB"));
  EXPECT_EQ(At(last, last.LastRow(), 4).Number, 210);
}

TEST_F(ReceiptReportTest, AWorkbookThatCannotBeWrittenFailsTheRunWithItsReason) {
  // A folder where the workbook's temporary file would go.
  const std::string path = Folder() + "PVQR82-0001-DS.xlsx";
  // A folder named like the workbook's temporary file blocks writing it.
  std::filesystem::create_directories(path + ".part");
  try {
    RunJob(Args(TValues{}, "DS", kExcel), db_, Folder());
    ADD_FAILURE() << "the run went through";
  } catch (const platform::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("cannot write the workbook " + path + ".part"),
              std::string::npos)
        << e.what();
  }
  // The finished workbook is not made either.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The web report's preparation with the workbook's bit also writes the
// workbook of the prepared rows, for the site to offer.
TEST_F(ReceiptReportTest, PreparingWithTheWorkbooksBitWritesTheWorkbookOfThePreparedRows) {
  TValues values;
  values.Plant = "P01";
  TJobArgs args = Args(values, "DS", kExcel);
  args.Generate = false;
  args.JobId = "0000004320240305120000";
  args.JobKey = "000000430001";
  const TJobResult result = RunJob(args, db_, Folder());
  EXPECT_FALSE(result.PreparedTable.empty());
  // The workbook is named with the job key, like the other outputs.
  ASSERT_EQ(result.XlsxFile, Folder() + "PVQR82-000000430001-DS.xlsx");
  const THtmlReport report = WorkbookLines(ReadWorkbook(result.XlsxFile), true);
  // The default plant, approval and quarter as an independent clause.
  const auto [lines, totals] = Expected(
      "r.plant = 'P01' AND r.approval = 'Y' AND r.doc_date BETWEEN '20240101' AND "
      "'20240331'",
      "doc_date", true);
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(report.Lines, lines);
  EXPECT_EQ(report.Totals, totals);
  EXPECT_EQ(static_cast<int64_t>(lines.size()), result.Lines);
}

// A layout that asks for the workbook has one written by every run, its
// own bit or not; a run of another layout writes none unless asked.
TEST_F(ReceiptReportTest, ALayoutThatAsksForTheWorkbookHasOneWithEveryRun) {
  // Without the bit and without a layout asking for it, no workbook is written.
  const TJobResult plain = RunJob(Args(TValues{}, "DS", kReportFile), db_, Folder());
  EXPECT_TRUE(plain.XlsxFile.empty());
  EXPECT_FALSE(std::filesystem::exists(Folder() + "PVQR82-0001-DS.xlsx"));
  TReportLayout layout = TReportLayout::Standard();
  layout.Workbook = true;
  SaveLayout(db_, {"PVQR82", "VRK", ""}, layout, "DS");
  // Each output kind alone, under the layout that asks for the workbook, still writes one.
  for (const int outputs : {kReportFile, kHtml, kPrint}) {
    SCOPED_TRACE(outputs);
    const std::string path = Folder() + "PVQR82-0001-DS.xlsx";
    std::filesystem::remove(path);
    const TJobResult result = RunJob(Args(TValues{}, "DS", outputs), db_, Folder());
    EXPECT_EQ(result.XlsxFile, path);
    const std::vector<TSheet> sheets = ReadWorkbook(path);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(static_cast<int64_t>(WorkbookLines(sheets, true).Lines.size()), result.Lines);
    EXPECT_GT(result.Lines, 0);
  }
}

TEST(ReceiptJobArgsTest, TheWorkbooksBitIsKeptWithTheOthers) {
  // Each mix of output bits must survive ToVariant and ReadJobArgs unchanged.
  for (const int outputs : {kExcel, kExcel | kHtml, kReportFile | kPrint | kExcel}) {
    JobRequest::TWorkCall call;
    call.JobId = Variant("J1");
    call.DataType = Variant("A");
    call.CompanyId = Variant("VRK");
    call.UserId = Variant("DS");
    call.DbName = Variant("D");
    call.Values = TValues{}.Make();
    call.Kind = Variant("R");
    call.JobKey = Variant("0001");
    call.Outputs = outputs;
    call.UICodePage = Variant("936");
    EXPECT_EQ(ReadJobArgs(call.ToVariant()).Outputs, outputs) << outputs;
  }
}

}  // namespace
}  // namespace pvqr82s
