// vkwebreport as the report window's browser meets it: a child process on
// loopback over a seeded installation whose tables of prepared data are
// made by the report's work library, called with libcurl and raw sockets,
// with the operator's log read back.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/server/PVQR82S/ReceiptJob.h"
#include "suite/server/PVQR82S/test/HtmlReport.h"
#include "suite/server/PVQR82S/test/JobValues.h"
#include "suite/server/identity/SignedInUser.h"
#include "suite/server/identity/WebToken.h"
#include "suite/web/HttpSite/test/HttpClient.h"
#include "suite/web/WebReport/PageCache.h"
#include "suite/web/WebReport/ReportPage.h"
#include "suite/web/WebReport/ServerArguments.h"
#include "suite/web/WebReport/SiteRow.h"

namespace webreport {
namespace {

using platform::VarArrayOf;
using platform::Variant;
using suitedb::U8;

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, so LogLines
// then returns no lines and ResidentKb returns 0.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts every match, overlapping ones included, because each search resumes one byte after the
// last match. For example, Count("aaaa", "aa") is 3. An empty Part matches at every position from
// 0 to the end, so Count("ab", "") is 3.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// A job of the goods-receipt list as the window sends it: all receipts of
// the dates, every status.

pvqr82s::TJobArgs Job(const std::string& user, const std::string& from, const std::string& to,
                      const std::string& jobKey) {
  // The third argument is the date that opens the send key WindowQuery sends (20261213120000). The
  // page tests expect that date in the header as 2026/12/13.
  const Variant v = pvqr82s::test::AllReceiptsValues(from, to, "20261213");
  pvqr82s::TJobArgs args;
  // Every job built here carries this same JobId. The tests tell jobs apart by JobKey, and they
  // store run outputs under this JobId.
  args.JobId = "00000120261213120000";
  args.DataType = "A";
  args.CompanyId = "VRK";
  args.UserId = user;
  args.DbName = "VRKDEMO";
  args.Values = v;
  args.Kind = "CR";
  args.JobKey = jobKey;
  // Asks RunJob for the HTML output, so ReportHtml can read the report's own file back through
  // HtmlFile.
  args.Outputs = pvqr82s::kHtml;
  return args;
}

// ---------------------------------------------------------------------------
// HTTP.

using Reply = httpsite::test::THttpReply;

// Wraps the shared test client. It defaults to a GET with no extra headers and no body, and
// callers read Status, Headers and Body from the reply.
Reply Http(const std::string& url, const std::string& verb = "GET",
           const std::vector<std::string>& headers = {}, const std::string& body = {}) {
  return httpsite::test::Call(url, verb, headers, body);
}

// Percent-encodes through libcurl with the length passed explicitly. Bytes past an embedded NUL
// are therefore encoded too (a NUL becomes %00), as are the UTF-8 bytes of Chinese names. The
// buffer libcurl returns is copied and then released with curl_free.
std::string Escape(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

using Query = std::map<std::string, std::string>;

// The query the report window sends, for Table.
Query WindowQuery(const std::string& table, const std::string& culture = "zh-CHS",
                  const std::string& pageBreak = "'N'") {
  // Because Query is a std::map, UnsignedUrl emits these keys in sorted order. IsPageBreak carries
  // its value in single quotes as the window sends it; the bad-request test expects an unquoted Y
  // to be refused with 400. SendKey has fourteen digits, and a ten-digit one is refused.
  return {{"UserID", "DS"},     {"CompanyID", "VRK"},       {"DbName", "VRKDEMO"},
          {"Culture", culture}, {"ReportID", "PVQR82"},     {"ExtName", "A"},
          {"MainTable", table}, {"IsPageBreak", pageBreak}, {"SendKey", "20261213120000"}};
}

/* vkwebreport --port 0 --db DATABASE with Extra arguments; its standard
   error, the operator's log, goes to LogFile. */
class SiteProcess {
 public:
  // process_ is initialised after database_ and logFile_ because the members are declared in that
  // order. The third argument to TServerProcess is the start of the line the site writes to its
  // log once it serves, and Address reads the announced address back through Announced.
  SiteProcess(const std::string& database, const std::string& logFile,
              const std::vector<std::string>& extra = {})
      : database_(database),
        logFile_(logFile),
        process_(Arguments(database, extra), {}, "vkwebreport: serving ", logFile) {}

  const std::string& Address() const { return process_.Announced(); }
  int Port() const {
    const std::string rest = Address().substr(Address().rfind(':') + 1);
    return std::stoi(rest);
  }
  /* The address of the query signed as the report server signs it (with
     the test database's secret), good for two hours from Now. */
  std::string Url(const Query& query, int64_t now = identity::NowSeconds()) const {
    suitedb::Database db = suitedb::Database::Open(database_);
    return identity::SignWebAddress(db, UnsignedUrl(query), now);
  }
  std::string UnsignedUrl(const Query& query) const {
    // Builds the address from the announced site address and the view path, adding '?' before the
    // first key and '&' before the rest. Only values are escaped; keys go in as given, which lets
    // the NUL test add a raw %00 inside a key. For example, {{"A", "x y"}} appends ?A=x%20y, and
    // an empty query adds nothing.
    std::string url = Address() + kReportViewPath;
    char separator = '?';
    for (const auto& [key, value] : query) {
      url += separator + key + "=" + Escape(value);
      separator = '&';
    }
    return url;
  }
  std::vector<std::string> LogLines() const {
    // Rereads the whole log on each call. The tests compare its line count before and after a
    // request to prove that each refusal wrote a line.
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(logFile_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Running() const { return process_.Running(); }
  /* The site's resident memory in kB (0 when it cannot be read). */
  long ResidentKb() const {
    // Reads the Linux /proc status file of the child. std::stol skips the whitespace after
    // "VmRSS:" and stops at " kB", so "VmRSS:\t  12345 kB" gives 12345.
    std::istringstream in(ReadFile("/proc/" + std::to_string(process_.Pid()) + "/status"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
  }

 private:
  static std::vector<std::string> Arguments(const std::string& database,
                                            const std::vector<std::string>& extra) {
    // Port 0 lets the system choose a free port, which the tests learn from the announced address.
    // Extra arguments come after these.
    std::vector<std::string> args = {VK_BIN_DIR "/vkwebreport", "--port", "0", "--db", database};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  std::string database_;
  std::string logFile_;
  suitedb::TServerProcess process_;
};

using RawClient = httpsite::test::TRawClient;

class WebReportTest : public ::testing::Test {
 protected:
  // install_ is declared before db_, so it is already built when its Open is called here. gtest
  // builds a new fixture for each test, so each test has its own installation and database.
  WebReportTest() : db_(install_.Open()) {}

  void Start(const std::vector<std::string>& extra = {}) {
    // The site's standard error goes to site.log in the installation folder, and LogLines reads
    // that file. Tests that serve call this once before their first request, with any command-line
    // options in Extra.
    site_ = std::make_unique<SiteProcess>(install_.DatabaseFile(), install_.Folder() + "site.log",
                                          extra);
  }
  // The table of prepared data of a job, as the window has the work library
  // make it before it opens the browser.
  std::string Prepare(const pvqr82s::TJobArgs& job) {
    pvqr82s::TJobArgs args = job;
    // With Generate off, RunJob only fills the prepared table. The EXPECT_GT makes a job without
    // lines fail here, which is why the empty-table test calls RunJob itself.
    args.Generate = false;
    const pvqr82s::TJobResult result = pvqr82s::RunJob(args, db_, install_.Folder() + "Reports/");
    EXPECT_GT(result.Lines, 0);
    return result.PreparedTable;
  }
  // The report's own HTML file for the same job.
  std::string ReportHtml(const pvqr82s::TJobArgs& job) {
    // Runs the job as Job built it, with the HTML output, and returns the text of the HTML file it
    // wrote, for comparison with the served page.
    return ReadFile(pvqr82s::RunJob(job, db_, install_.Folder() + "Reports/").HtmlFile);
  }

  suitedb::TestInstallation install_{VK_BIN_DIR};
  suitedb::Database db_;
  std::unique_ptr<SiteProcess> site_;
};

TEST_F(WebReportTest, ThePageHoldsTheRowsOfTheReportsOwnHtml) {
  // Each case prepares the job for that user and sends the same user in UserID. The signed address
  // covers UserID, so the page is shown for the job's own user.
  Start();
  // DS sees prices; U002 has no price right for the report.
  const struct Case {
    const char* User;
    bool Prices;
  } cases[] = {{"DS", true}, {"U002", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.User);
    const pvqr82s::TJobArgs job = Job(c.User, "20240101", "20240630", "000000010001");
    const std::string table = Prepare(job);
    Query query = WindowQuery(table);
    query["UserID"] = c.User;
    const Reply reply = Http(site_->Url(query));
    ASSERT_EQ(reply.Status, 200) << reply.Body;
    EXPECT_NE(reply.Headers.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    // The Prices flag tells ParseHtml whether the rows carry the price columns. It matches the
    // user's price right in both the page and the report file.
    const auto page = pvqr82s::test::ParseHtml(reply.Body, c.Prices);
    const auto report = pvqr82s::test::ParseHtml(ReportHtml(job), c.Prices);
    ASSERT_FALSE(report.Lines.empty());
    EXPECT_EQ(page.Lines, report.Lines);
    EXPECT_EQ(page.Totals, report.Totals);
    // The unit-price heading appears exactly once for DS and never for U002. This shows that the
    // page hides prices by the same right the report file uses.
    EXPECT_EQ(Count(reply.Body, U8(u8"<th>单价")), c.Prices ? 1u : 0u);
    // The header: the company's and report's names, the send key's date.
    EXPECT_NE(reply.Body.find(U8(u8"<h1>维瑞克示范股份有限公司</h1>")), std::string::npos)
        << reply.Body.substr(0, 600);
    // The send key 20261213120000 is shown in the header as this date.
    EXPECT_NE(reply.Body.find("2026/12/13"), std::string::npos);
    // HEAD: the headers alone.
    EXPECT_EQ(Http(site_->Url(query), "HEAD").Status, 200);
  }
  // Every answer in this test was 200, and only answers that are not 200 are logged, so the log
  // stays empty.
  EXPECT_TRUE(site_->LogLines().empty());
}

TEST_F(WebReportTest, HeadingsAreInTheCultureAsked) {
  Start();
  // One prepared table serves all three cultures. Only the Culture value of the signed query
  // changes between requests.
  const std::string table = Prepare(Job("DS", "20240101", "20240331", "000000020001"));
  const struct Case {
    const char* Culture;
    std::string Lang;
    std::vector<std::string> Present, Absent;
  } cases[] = {
      {"zh-CHS",
       "zh-CN",
       {U8(u8"<th>数量"), U8(u8"<th>采购单"), U8(u8"进货单号 "), U8(u8"小计")},
       {}},
      {"zh-CHT",
       "zh-TW",
       {U8(u8"<th>數量"), U8(u8"<th>採購單"), U8(u8"進貨單號 "), U8(u8"小計"), U8(u8"<th>單價")},
       {U8(u8"数量"), U8(u8"进货单号"), U8(u8"小计")}},
      {"en",
       "en",
       {"<th>Quantity", "<th>Unit price", "<th>Purchase order", ">Receipt ", ">Subtotal",
        ">Total "},
       {U8(u8"数量"), U8(u8"进货单号"), U8(u8"小计"), U8(u8"打印日期")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Culture);
    const Reply reply = Http(site_->Url(WindowQuery(table, c.Culture)));
    ASSERT_EQ(reply.Status, 200);
    // Each culture maps to its own lang attribute: zh-CHS to zh-CN, zh-CHT to zh-TW, and en to en.
    EXPECT_NE(reply.Body.find("<html lang=\"" + c.Lang + "\">"), std::string::npos);
    for (const std::string& text : c.Present)
      EXPECT_NE(reply.Body.find(text), std::string::npos) << text;
    // The Absent lists catch Simplified text leaking into the Traditional or English page. The
    // zh-CHS case has none to check.
    for (const std::string& text : c.Absent)
      EXPECT_EQ(reply.Body.find(text), std::string::npos) << text;
  }
}

TEST_F(WebReportTest, TheConditionsAndTheCompanyAreShownInTheCultureAsked) {
  Start();
  const std::string table = Prepare(Job("DS", "20240101", "20240331", "000000080001"));
  const struct Case {
    const char* Culture;
    std::vector<std::string> Present, Absent;
  } cases[] = {
      {"zh-CHS",
       {U8(u8"<h1>维瑞克示范股份有限公司</h1>"),
        U8(u8"<tr><th>选择日期<td>2024/01/01 ～ 2024/03/31"), U8(u8"<tr><th>日期选择<td>单据日"),
        U8(u8"<tr><th>选择审核状态<td>全部"), U8(u8"<tr><th>选择结账状态<td>全部"),
        U8(u8"<tr><th>打印单价金额<td>是")},
       {}},
      {"zh-CHT",
       {U8(u8"<h1>維瑞克示範股份有限公司</h1>"),
        U8(u8"<tr><th>選擇日期<td>2024/01/01 ～ 2024/03/31"), U8(u8"<tr><th>日期選擇<td>單據日"),
        U8(u8"<tr><th>選擇審核狀態<td>全部"), U8(u8"<tr><th>選擇結賬狀態<td>全部")},
       {U8(u8"维瑞克示范"), U8(u8"选择"), U8(u8"单据日")}},
      {"en",
       {"<tr><th>Dates<td>2024/01/01 to 2024/03/31", "<tr><th>Date kind<td>Document date",
        "<tr><th>Approval status<td>All", "<tr><th>Closing status<td>All",
        "<tr><th>Print unit prices and amounts<td>Yes"},
       {U8(u8"选择"), U8(u8"单据日")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Culture);
    const Reply reply = Http(site_->Url(WindowQuery(table, c.Culture)));
    ASSERT_EQ(reply.Status, 200);
    // The conditions must come before the lines table. If that table were missing, find would
    // return npos and every position found would pass the EXPECT_LT, so the check relies on the
    // table being present.
    const size_t lines = reply.Body.find("<table class=\"lines");
    for (const std::string& text : c.Present) {
      const size_t at = reply.Body.find(text);
      EXPECT_NE(at, std::string::npos) << text;
      EXPECT_LT(at, lines) << text;  // above the table
    }
    for (const std::string& text : c.Absent)
      EXPECT_EQ(reply.Body.find(text), std::string::npos) << text;
  }
}

TEST_F(WebReportTest, AnEmptyTableSaysNoDataAndHeadingsStandOverTheirColumns) {
  Start();
  // Dates in 2030 give a table without rows. RunJob is called directly because Prepare expects at
  // least one line.
  pvqr82s::TJobArgs job = Job("DS", "20300101", "20300131", "000000090001");
  job.Generate = false;
  const std::string table = pvqr82s::RunJob(job, db_, install_.Folder() + "Reports/").PreparedTable;
  const struct Case {
    const char* Culture;
    std::string Word;
  } cases[] = {{"zh-CHS", U8(u8"无资料")}, {"zh-CHT", U8(u8"無資料")}, {"en", "No data"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Culture);
    const Reply reply = Http(site_->Url(WindowQuery(table, c.Culture)));
    ASSERT_EQ(reply.Status, 200);
    // The no-data row is a single cell of class n spanning eight columns, in the word of each
    // culture.
    EXPECT_NE(reply.Body.find("<tr class=\"n\"><td colspan=\"8\">" + c.Word), std::string::npos)
        << reply.Body;
    // Quantity, unit price and amount right, headings and figures alike.
    EXPECT_NE(reply.Body.find("table.lines th{text-align:left}table.lines td:nth-child(4),"
                              "table.lines th:nth-child(4),table.lines td:nth-child(6),"
                              "table.lines th:nth-child(6),table.lines td:nth-child(7),"
                              "table.lines th:nth-child(7){text-align:right}"),
              std::string::npos);
  }
}

TEST_F(WebReportTest, ASavedLayoutShapesThePageAsItShapesTheReport) {
  Start();
  pvqr82s::TReportLayout layout;
  // An empty heading leaves the field's own heading in place: the page expects the item-name and
  // quantity headings of each culture beside the two headings given here.
  layout.Columns = {{pvqr82s::TField::Supplier, U8(u8"厂商"), 0},
                    {pvqr82s::TField::ItemName, "", 0},
                    {pvqr82s::TField::Quantity, "", 0},
                    {pvqr82s::TField::Amount, U8(u8"总额"), 0}};
  layout.Title = U8(u8"进货明细（设计）");
  layout.Grouping = pvqr82s::TGrouping::Supplier;
  // The layout is saved for report PVQR82 of company VRK. Both the page and ReportHtml then use
  // it, and the test checks each against the same headings.
  pvqr82s::SaveLayout(db_, {"PVQR82", "VRK", ""}, layout, "DS");
  const pvqr82s::TJobArgs job = Job("DS", "20240101", "20240331", "000000050001");
  const std::string table = Prepare(job);
  const std::string report = ReportHtml(job);
  const struct Case {
    const char* Culture;
    std::vector<std::string> Present;
  } cases[] = {
      {"zh-CHS",
       {U8(u8"<h2>进货明细（设计）</h2>"), U8(u8"<th>厂商<th>品名<th>数量<th>总额"),
        U8(u8"<td colspan=\"4\">供应商 ")}},
      {"zh-CHT",
       {U8(u8"<h2>進貨明細（設計）</h2>"), U8(u8"<th>廠商<th>品名<th>數量<th>總額"),
        U8(u8"<td colspan=\"4\">供應商 ")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Culture);
    const Reply reply = Http(site_->Url(WindowQuery(table, c.Culture)));
    ASSERT_EQ(reply.Status, 200);
    for (const std::string& text : c.Present)
      EXPECT_NE(reply.Body.find(text), std::string::npos) << text;
    // The same rows as the report's own HTML, group for group.
    EXPECT_EQ(Count(reply.Body, "<tr><td>"), Count(report, "<tr><td>"));
    EXPECT_EQ(Count(reply.Body, "<tr class=\"h\">"), Count(report, "<tr class=\"h\">"));
    EXPECT_EQ(Count(reply.Body, "<tr class=\"s\">"), Count(report, "<tr class=\"s\">"));
  }
  // These checks prove that the report file itself took the layout and has more than one group.
  // Otherwise the equal counts above could hold vacuously.
  EXPECT_NE(report.find(U8(u8"<th>厂商<th>品名<th>数量<th>总额")), std::string::npos);
  EXPECT_GT(Count(report, "<tr class=\"h\">"), 1u);
}

TEST_F(WebReportTest, PageBreaksFallWhereTheReportFilePaginates) {
  Start();
  const std::string table = Prepare(Job("DS", "20240101", "20241231", "000000030001"));
  // The same table is requested without and with page breaks. Only the quoted IsPageBreak value
  // differs, and it is part of the signed query.
  const Reply unbroken = Http(site_->Url(WindowQuery(table, "zh-CHS", "'N'")));
  const Reply broken = Http(site_->Url(WindowQuery(table, "zh-CHS", "'Y'")));
  ASSERT_EQ(unbroken.Status, 200);
  ASSERT_EQ(broken.Status, 200);
  // The pages of the report file for the page's header, with the job's
  // conditions.
  pvqr82s::TReportInfo info = pvqr82s::ReportInfo("VRK", "DS", "20261213", db_);
  // Rebuilds the report file's header with the job's conditions. TPageCounter can then count pages
  // exactly as the report file would paginate this table.
  const auto conditions = pvqr82s::PreparedConditions(db_, table);
  ASSERT_TRUE(conditions.has_value());
  info.Conditions = pvqr82s::ConditionWords(*conditions, info.Separator);
  pvqr82s::TPageCounter counter(info, pvqr82s::TPageWriter::RowsPerPage());
  pvqr82s::TPreparedCursor rows(db_, table);
  pvqr82s::RunReport(rows, counter);
  // More than two pages guarantee at least one page that lies between two breaks, which the room
  // check below needs.
  ASSERT_GT(counter.Pages(), 2);
  // The first page has no break before it, so a table of N pages has N-1 page bodies. For example,
  // 4 pages give 3.
  EXPECT_EQ(Count(broken.Body, "<tbody class=\"page\">"), static_cast<size_t>(counter.Pages() - 1));
  EXPECT_NE(broken.Body.find("tbody.page{break-before:page}"), std::string::npos);
  EXPECT_EQ(Count(unbroken.Body, "class=\"page\""), 0u);
  EXPECT_EQ(Count(unbroken.Body, "break-before"), 0u);
  // A page between two breaks is full: its rows and header fill the sheet,
  // but for a receipt's heading kept with its first line.
  const size_t room = static_cast<size_t>(pvqr82s::TPageWriter::RowsPerPage() -
                                          pvqr82s::TPager(info, 1).HeaderRows(2));
  const std::string fromSecond = broken.Body.substr(broken.Body.find("<tbody class=\"page\">"));
  // The search starts at 1, which skips the page body at position 0 and finds the next one. With
  // more than two pages, that next one exists.
  const std::string secondPage = fromSecond.substr(0, fromSecond.find("<tbody class=\"page\">", 1));
  EXPECT_LE(Count(secondPage, "<tr"), room);
  // One row less is allowed because a receipt's heading moves to the next page with its first line
  // rather than ending a page alone.
  EXPECT_GE(Count(secondPage, "<tr"), room - 1);
  // The same rows either way.
  EXPECT_EQ(pvqr82s::test::ParseHtml(broken.Body, true).Lines,
            pvqr82s::test::ParseHtml(unbroken.Body, true).Lines);
}

TEST_F(WebReportTest, AMissingTableSaysSoInEachCulture) {
  Start();
  const struct Case {
    const char* Culture;
    std::string Text;
  } cases[] = {
      {"zh-CHS", U8(u8"报表数据不存在或已过期")},
      {"zh-CHT", U8(u8"報表數據不存在或已過期")},
      {"en", "The report data does not exist or has expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Culture);
    // A table name of the report's form that no job prepared. The page answers 404 in the asked
    // culture.
    const Reply reply = Http(site_->Url(WindowQuery("PVQR82000000999A", c.Culture)));
    EXPECT_EQ(reply.Status, 404);
    EXPECT_NE(reply.Body.find(c.Text), std::string::npos) << reply.Body;
    // MissingDataText must give the same words the page shows, for the culture each case names.
    EXPECT_EQ(MissingDataText(c.Culture == std::string("en")       ? Culture::English
                              : c.Culture == std::string("zh-CHT") ? Culture::Traditional
                                                                   : Culture::Simplified),
              c.Text);
  }
  // The table of a job dropped after its page was shown: expired.
  const std::string table = Prepare(Job("DS", "20240101", "20240131", "000000040001"));
  ASSERT_EQ(Http(site_->Url(WindowQuery(table))).Status, 200);
  // The table is dropped through the test's own connection after a 200. The next request for the
  // same signed address must then answer 404 rather than an earlier page.
  db_.Execute("DROP TABLE \"" + table + "\"");
  EXPECT_EQ(Http(site_->Url(WindowQuery(table))).Status, 404);
}

TEST_F(WebReportTest, RefusesBadRequestsWithAStatusAndALogLineAndGoesOnServing) {
  Start();
  const std::string table = Prepare(Job("DS", "20240101", "20240131", "000000050001"));
  const std::string good = site_->Url(WindowQuery(table));
  // Builds a signed address with one key changed, or removed when Value is "-". Every case is
  // therefore signed, and its refusal comes from what it asks for rather than from its signature.
  const auto with = [&](const std::string& key, const std::string& value) {
    Query query = WindowQuery(table);
    if (value == "-")
      query.erase(key);
    else
      query[key] = value;
    return site_->Url(query);
  };
  const std::string base = site_->Address();
  // 1 << 20 bytes, one MiB of 'x', used to overrun the size of a header line and of a request
  // address.
  const std::string megabyte(1 << 20, 'x');
  const struct Case {
    const char* Name;
    std::string Url;
    std::string Verb;
    std::vector<std::string> Headers;
    std::string Body;
    long Status;
  } cases[] = {
      {"an unknown table", with("MainTable", "PVQR82000000999A"), "GET", {}, "", 404},
      {"quotes", with("MainTable", "PVQR82\"x\"A"), "GET", {}, "", 400},
      {"a semicolon", with("MainTable", "PVQR82;DROP TABLE receipt;A"), "GET", {}, "", 400},
      {"a space", with("MainTable", "PVQR82 0001A"), "GET", {}, "", 400},
      {"another report's table", with("MainTable", "receipt"), "GET", {}, "", 400},
      {"a table of another report",
       with("MainTable", "PVQR81" + table.substr(6)),
       "GET",
       {},
       "",
       400},
      {"over 96 characters",
       with("MainTable", "PVQR82" + std::string(96, '0') + "A"),
       "GET",
       {},
       "",
       400},
      {"another data type", with("ExtName", "B"), "GET", {}, "", 400},
      {"no user", with("UserID", "-"), "GET", {}, "", 400},
      {"no culture", with("Culture", "-"), "GET", {}, "", 400},
      {"no send key", with("SendKey", "-"), "GET", {}, "", 400},
      {"an unknown culture", with("Culture", "fr"), "GET", {}, "", 400},
      {"a page break without quotes", with("IsPageBreak", "Y"), "GET", {}, "", 400},
      {"a short send key", with("SendKey", "2026121312"), "GET", {}, "", 400},
      {"an unknown report", with("ReportID", "PVQR81"), "GET", {}, "", 400},
      {"an unknown user", with("UserID", "NOBODY"), "GET", {}, "", 400},
      {"an unknown company", with("CompanyID", "NONE"), "GET", {}, "", 400},
      {"POST", good, "POST", {}, "a=b", 405},
      {"DELETE", good, "DELETE", {}, "", 405},
      {"another path", base + "/Server/Other.aspx", "GET", {}, "", 404},
      {"outside the base path", base + "x" + kReportViewPath, "GET", {}, "", 404},
      {"a body", good, "GET", {"Content-Type: text/plain"}, "body", 413},
  };
  // The log has grown by at least one line per refusal. Logged keeps the count reached so far, so
  // each case must add to it.
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Reply reply = Http(c.Url, c.Verb, c.Headers, c.Body);
    EXPECT_EQ(reply.Status, c.Status) << reply.Body;
    if (c.Status == 405) {
      // Each 405 also names the verbs that are allowed.
      EXPECT_NE(reply.Headers.find("Allow: GET, HEAD\r\n"), std::string::npos) << reply.Headers;
    }
    const std::vector<std::string> log = site_->LogLines();
    ASSERT_GT(log.size(), logged) << "one line per refusal";
    logged = log.size();
    // After each refusal a good request must still get 200, so no refusal stops the site.
    EXPECT_EQ(Http(good).Status, 200) << "still serving";
  }
  // Requests beyond a connection's memory, refused by the library itself.
  const std::string target = good.substr(good.find('/', std::string("http://").size()));
  const struct Raw {
    const char* Name;
    std::string Request;
    const char* Status;
  } raw[] = {
      {"a megabyte header line",
       "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + megabyte + "\r\n\r\n",
       "HTTP/1.1 431 "},
      {"a megabyte address",
       "GET " + target + "&x=" + megabyte + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 414 "},
  };
  for (const Raw& r : raw) {
    SCOPED_TRACE(r.Name);
    RawClient client(site_->Port());
    client.Send(r.Request);  // the site may close before the end
    // rfind at position 0 only matches at the start, so the answer must begin with the expected
    // status line.
    EXPECT_EQ(client.Receive(15).rfind(r.Status, 0), 0u);
    const std::vector<std::string> log = site_->LogLines();
    ASSERT_GT(log.size(), logged) << "one line per refusal";
    logged = log.size();
    EXPECT_EQ(Http(good).Status, 200) << "still serving";
  }
  // The tables named by the refused requests are all still there.
  EXPECT_TRUE(db_.QueryText("SELECT count(*) FROM receipt", {}).has_value());
  EXPECT_TRUE(site_->Running());
}

// A page is shown only for an address the server signed, as it stands and
// before its expiry; the language and the page number are not signed. Each
// refusal is a 403 page and one log line that names the client and why,
// never the token.
TEST_F(WebReportTest, OnlyAnAddressTheServerSignedShowsItsPage) {
  Start();
  const std::string table = Prepare(Job("DS", "20240101", "20240131", "000000160001"));
  const std::string other = Prepare(Job("DS", "20240201", "20240229", "000000170001"));
  const Query window = WindowQuery(table);
  const std::string good = site_->Url(window);
  // The keys of Query with the signature of Signed.
  const auto signedAs = [&](Query query, const std::string& signedUrl) {
    query["Expires"] = identity::WebAddressValue(signedUrl, "Expires").value();
    query["Token"] = identity::WebAddressValue(signedUrl, "Token").value();
    return query;
  };
  // The signed address with one key changed.
  const auto changed = [&](const std::string& key, const std::string& value) {
    Query query = signedAs(window, good);
    query[key] = value;
    return site_->UnsignedUrl(query);
  };
  Query otherCompany = window;
  otherCompany["CompanyID"] = "VRK2";
  const struct Case {
    const char* Name;
    std::string Url;
    long Status;
    const char* Why;  // in the log line of a refusal
  } cases[] = {
      {"as signed", good, 200, ""},
      {"in another culture", changed("Culture", "en"), 200, ""},
      {"a page of it", changed("Page", "1"), 200, ""},
      {"another user", changed("UserID", "U002"), 403, "address forged"},
      {"another job's table", changed("MainTable", other), 403, "address forged"},
      {"another company", changed("CompanyID", "VRK2"), 403, "address forged"},
      {"page breaks", changed("IsPageBreak", "'Y'"), 403, "address forged"},
      {"another send key", changed("SendKey", "20261213120001"), 403, "address forged"},
      {"a later expiry", changed("Expires", "4000000000"), 403, "address forged"},
      {"an expired token replayed",
       site_->Url(window, identity::NowSeconds() - identity::kWebAddressLifetime - 60), 403,
       "address expired"},
      {"the token of another company's address",
       site_->UnsignedUrl(signedAs(window, site_->Url(otherCompany))), 403, "address forged"},
      {"no token", site_->UnsignedUrl(window), 403, "address no token"},
      {"a token of garbage", changed("Token", "garbage"), 403, "address forged"},
  };
  // The first 16 characters of the good token. No refusal's log line may hold them.
  const std::string token = identity::WebAddressValue(good, "Token").value();
  size_t logged = site_->LogLines().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Reply reply = Http(c.Url);
    EXPECT_EQ(reply.Status, c.Status) << reply.Body;
    const std::vector<std::string> log = site_->LogLines();
    if (c.Status == 200) {
      EXPECT_EQ(log.size(), logged);
      continue;
    }
    EXPECT_NE(reply.Body.find(U8(u8"报表网址无效或已过期")), std::string::npos) << reply.Body;
    // A refusal must not echo the table name in its page.
    EXPECT_EQ(reply.Body.find(table), std::string::npos) << reply.Body;
    ASSERT_EQ(log.size(), logged + 1) << "one line per refusal";
    logged = log.size();
    // The line begins with the client's address and port.
    EXPECT_EQ(log.back().rfind("vkwebreport: 127.0.0.1:", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(": 403 " + std::string(c.Why)), std::string::npos) << log.back();
    EXPECT_EQ(log.back().find(token.substr(0, 16)), std::string::npos) << log.back();
    const std::optional<std::string> sent = identity::WebAddressValue(c.Url, "Token");
    // Checked only when the sent token has 16 characters or more. A token of "garbage" is shorter
    // and is skipped.
    if (sent && sent->size() >= 16) {
      EXPECT_EQ(log.back().find(sent->substr(0, 16)), std::string::npos) << log.back();
    }
  }
}

// A run's output, which a run's mail links to, is sent from the server's
// copy only to an address the server signed for that output of that run
// of that user's job.
TEST_F(WebReportTest, ARunsOutputIsSentOnlyToTheAddressSignedForIt) {
  Start();
  const std::string job = "0000009920261213120000";
  // 2.5 MiB with every byte value, and an output the server keeps no copy of.
  std::string bytes(5 << 19, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  const std::string name = U8(u8"进货单明细表 3月.pdf");
  const std::string file = install_.Folder() + "Reports/" + name;
  std::filesystem::create_directories(install_.Folder() + "Reports");
  std::ofstream(file, std::ios::binary) << bytes;
  // A finished job of user DS for PVQR82. Its JobId is used by the address below and by
  // StoreRunOutput.
  db_.Execute(
      "INSERT INTO job (seq, job_id, operation, user_id, program_code, status, created_at, "
      "updated_at, request_json) VALUES (99, ?, 'Request', 'DS', 'PVQR82', 'F', '', '', '[]')",
      {job});
  // Runs 1 and 2 both record the PDF and an HTML path among their outputs, separated by a newline.
  // Only run 1 gets the server's copy below, so run 2 answers 404.
  for (int64_t run : {1, 2})
    db_.Execute(
        "INSERT INTO job_run (job_id, run_no, due_at, due_local, status, outputs) VALUES (?, ?, "
        "?, '', 'D', ?)",
        {job, run, run, file + "\n" + install_.Folder() + "Reports/PVQR82-x.html"});
  // Stores run 1's copy of the PDF under its UTF-8 name. The 200 case expects exactly these bytes
  // back.
  suitedb::StoreRunOutput(db_, job, 1, name, file);
  const auto address = [&](const std::string& user, const std::string& report,
                           const std::string& run, const std::string& output) {
    return site_->Address() + suitedb::kRunOutputWebPath + "?UserID=" + Escape(user) +
           "&ReportID=" + report + "&MainTable=" + job + "&SendKey=" + run +
           "&ExtName=" + Escape(output);
  };
  const auto sign = [&](const std::string& url, int64_t now = identity::NowSeconds()) {
    // Signs with a lifetime of seven days, 604,800 seconds. The expired case signs as if it were
    // eight days ago, so its address lapsed one day before the request.
    return identity::SignWebAddress(db_, url, now, 7 * 24 * 3600);
  };
  const std::string good = sign(address("DS", "PVQR82", "1", name));
  // The signed address with one key's value changed.
  const auto changed = [&](const std::string& key, const std::string& value) {
    std::string url = good;
    const std::string old = key + "=" + Escape(*identity::WebAddressValue(good, key));
    size_t at = url.find("&" + old);
    if (at == std::string::npos) at = url.find("?" + old);
    EXPECT_NE(at, std::string::npos) << key;
    return url.replace(at + 1, old.size(), key + "=" + Escape(value));
  };
  const struct Case {
    const char* Name;
    std::string Url;
    long Status;
    const char* Why;  // in the log line of a refusal
  } cases[] = {
      {"as signed", good, 200, ""},
      {"another output of the run", changed("ExtName", "PVQR82-x.html"), 403, "address forged"},
      {"another run", changed("SendKey", "2"), 403, "address forged"},
      {"another user", changed("UserID", "U002"), 403, "address forged"},
      {"no token", address("DS", "PVQR82", "1", name), 403, "address no token"},
      {"expired", sign(address("DS", "PVQR82", "1", name), identity::NowSeconds() - 8 * 86400), 403,
       "address expired"},
      {"signed, of another user's job", sign(address("U002", "PVQR82", "1", name)), 404,
       "No output"},
      {"signed, of another program", sign(address("DS", "PVQR81", "1", name)), 404, "No output"},
      {"signed, a run without the copy", sign(address("DS", "PVQR82", "2", name)), 404,
       "No output"},
      {"signed, an output not kept", sign(address("DS", "PVQR82", "1", "PVQR82-x.html")), 404,
       "No output"},
      {"signed, climbing out", sign(address("DS", "PVQR82", "1", "../" + name)), 404, "No output"},
  };
  size_t logged = site_->LogLines().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Reply reply = Http(c.Url);
    EXPECT_EQ(reply.Status, c.Status) << reply.Body;
    const std::vector<std::string> log = site_->LogLines();
    if (c.Status == 200) {
      // The whole 2.5 MiB must come back byte for byte.
      EXPECT_TRUE(reply.Body == bytes) << reply.Body.size();
      EXPECT_NE(reply.Headers.find("Content-Type: application/pdf"), std::string::npos)
          << reply.Headers;
      // The extended filename form carries the UTF-8 name percent-encoded, so this prefix must
      // match the start of the name's encoding.
      EXPECT_NE(reply.Headers.find("filename*=UTF-8''%E8%BF%9B"), std::string::npos)
          << reply.Headers;
      EXPECT_EQ(log.size(), logged);
      continue;
    }
    // No refusal may send even the first 64 bytes of the output.
    EXPECT_EQ(reply.Body.find(bytes.substr(0, 64)), std::string::npos);
    ASSERT_EQ(log.size(), logged + 1) << "one line per refusal";
    logged = log.size();
    EXPECT_NE(log.back().find(": " + std::to_string(c.Status) + " " + c.Why), std::string::npos)
        << log.back();
  }
  EXPECT_EQ(Http(good, "HEAD").Status, 200);
}

// The page links to its job's workbook when the server keeps one, and the
// link serves the latest run's workbook as an attachment, to an address the
// server signed only.
TEST_F(WebReportTest, AJobsWorkbookIsLinkedAndServedToASignedAddressOnly) {
  Start();
  const pvqr82s::TJobArgs job = Job("DS", "20240101", "20240131", "000000180001");
  const std::string table = Prepare(job);
  const Query window = WindowQuery(table);
  Query download = window;
  // A download request is the window's query with Download=xlsx added, signed like a page request.
  download["Download"] = "xlsx";
  const std::string link = U8(u8"下载 Excel");

  // No workbook yet: no link, and asking for it is told there is none.
  EXPECT_EQ(Http(site_->Url(window)).Body.find(link), std::string::npos);
  Reply none = Http(site_->Url(download));
  EXPECT_EQ(none.Status, 404);
  EXPECT_NE(none.Body.find(U8(u8"这份报表没有 Excel 工作簿")), std::string::npos) << none.Body;

  // Two runs kept a workbook; the later one, of two parts, is served, not
  // the later run's set without prices.
  std::string bytes(3 << 19, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  const std::string name = "PVQR82-000000180001-DS.xlsx";
  const std::string older = install_.Folder() + "older.xlsx", later = install_.Folder() + name;
  std::ofstream(older, std::ios::binary) << "an older run's workbook";
  std::ofstream(later, std::ios::binary) << bytes;
  // Run 2 is later than run 1, so its copy of the same name is the one served. The PDF and the
  // copy without prices from run 2 all hold the older file's text, so serving any of them would
  // fail the byte comparison.
  suitedb::StoreRunOutput(db_, job.JobId, 1, name, older);
  suitedb::StoreRunOutput(db_, job.JobId, 2, name, later);
  suitedb::StoreRunOutput(db_, job.JobId, 2, "PVQR82-000000180001-DS.pdf", older);
  // Beside it the one written without prices for the mail's recipients.
  suitedb::StoreRunOutput(db_, job.JobId, 2, "PVQR82-000000180001-DS-noprice.xlsx", older);

  const Reply page = Http(site_->Url(window));
  ASSERT_EQ(page.Status, 200);
  // The link ends in the download attribute before its text. The address is cut from just after
  // href=" up to that point.
  const size_t at = page.Body.find("\" download>" + link + "</a>");
  ASSERT_NE(at, std::string::npos) << page.Body.substr(0, 2000);
  const size_t href = page.Body.rfind("href=\"", at) + 6;
  std::string address = page.Body.substr(href, at - href);
  // The address in the HTML has &amp; between its keys, and it is turned back into & as a browser
  // would do before requesting it.
  for (size_t amp = address.find("&amp;"); amp != std::string::npos; amp = address.find("&amp;"))
    address.replace(amp, 5, "&");
  // The link is a query starting with '?', which is appended to the view's path on the site's
  // address.
  const Reply served = Http(site_->Address() + kReportViewPath + address);
  ASSERT_EQ(served.Status, 200) << served.Body.substr(0, 500);
  EXPECT_TRUE(served.Body == bytes) << served.Body.size();
  EXPECT_NE(served.Headers.find("Content-Type: " + std::string(kWorkbookType)), std::string::npos)
      << served.Headers;
  EXPECT_NE(served.Headers.find("Content-Disposition: attachment; filename=\"" + name + "\""),
            std::string::npos)
      << served.Headers;
  // In English the link says so in English.
  Query english = window;
  english["Culture"] = "en";
  EXPECT_NE(Http(site_->Url(english)).Body.find("download>Download Excel</a>"), std::string::npos);

  // The same check as the page's: an address the server did not sign gets
  // nothing of the workbook.
  Query forged = download;
  forged["UserID"] = "U002";
  // Takes a real signature for the download and places it under another user, so the signature no
  // longer matches.
  forged["Expires"] = identity::WebAddressValue(site_->Url(download), "Expires").value();
  forged["Token"] = identity::WebAddressValue(site_->Url(download), "Token").value();
  const struct {
    const char* Name;
    std::string Url;
    long Status;
  } refused[] = {
      {"another user under the signature", site_->UnsignedUrl(forged), 403},
      {"no signature", site_->UnsignedUrl(download), 403},
      {"another kind of download",
       [&] {
         Query other = window;
         other["Download"] = "pdf";
         // Properly signed, so the refusal with 400 comes from the unknown kind of download, not
         // from the signature.
         return site_->Url(other);
       }(),
       400},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Name);
    const Reply reply = Http(c.Url);
    EXPECT_EQ(reply.Status, c.Status);
    // No refusal may name the workbook type in its headers or send any of its bytes.
    EXPECT_EQ(reply.Headers.find(kWorkbookType), std::string::npos) << reply.Headers;
    EXPECT_EQ(reply.Body.find(bytes.substr(0, 64)), std::string::npos);
  }
}

TEST_F(WebReportTest, ASlowClientHoldsUpNoOneAndIsAnswered) {
  // However slowly the machine runs the trickle, the request time never
  // ends it.
  Start({"--request-time", "3600"});
  const std::string table = Prepare(Job("DS", "20240101", "20240131", "000000060001"));
  const std::string url = site_->Url(WindowQuery(table));
  const std::string target = url.substr(url.find('/', std::string("http://").size()));
  // A complete request that closes the connection after its answer, so Receive can read until the
  // site closes.
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  RawClient slow(site_->Port());
  // Two and a half seconds of one byte per 100 ms, the site serving others
  // meanwhile.
  for (size_t i = 0; i < 25; ++i) {
    ASSERT_TRUE(slow.Send(request.substr(i, 1)));
    if (i % 5 == 0) {
      EXPECT_EQ(Http(url).Status, 200);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(slow.Send(request.substr(25)));
  const std::string answer = slow.Receive(15);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find(U8(u8"进货单号 ")), std::string::npos);
}

TEST_F(WebReportTest, AFloodOfConnectionsAndAGigabyteBodyLeaveItServingInBoundedMemory) {
  // With a one-second timeout, silent connections of the flood can be closed by the site during
  // the two-second wait.
  Start({"--timeout", "1"});
  const std::string table = Prepare(Job("DS", "20240101", "20240131", "000000070001"));
  const std::string good = site_->Url(WindowQuery(table));
  ASSERT_EQ(Http(good).Status, 200);
  const long before = site_->ResidentKb();
  ASSERT_GT(before, 0);

  // A body announced as a gigabyte is refused from its headers.
  {
    const std::string target = good.substr(good.find('/', std::string("http://").size()));
    RawClient client(site_->Port());
    // The Content-Length of 2^30 bytes is refused with 413 from the headers alone, even though
    // only 64 KiB of the body is sent.
    client.Send("GET " + target +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1073741824\r\n\r\n" +
                std::string(65536, 'x'));
    EXPECT_EQ(client.Receive(15).rfind("HTTP/1.1 413 ", 0), 0u);
  }

  // 10,000 connections opened at once and left silent.
  std::vector<int> flood;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(site_->Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Non-blocking connects return at once. Opening stops early if the process runs out of sockets,
  // and at least 5,000 are required for the test to count.
  for (int i = 0; i < 10000; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    flood.push_back(fd);
  }
  EXPECT_GE(flood.size(), 5000u) << "the test could not open the connections";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long during = site_->ResidentKb();
  EXPECT_TRUE(site_->Running());
  // The resident memory may grow by under 10,240 kB, i.e. 10 MiB, while the connections are held.
  EXPECT_LT(during - before, 10 * 1024) << before << " kB before, " << during << " kB during";
  for (const int fd : flood) ::close(fd);
  // Serving again once the flood is gone.
  long status = 0;
  // Retries up to 120 times, 500 ms apart (about a minute), while the site sees the flood close.
  for (int i = 0; i < 120 && status != 200; ++i) {
    status = Http(good).Status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(status, 200);
}

TEST_F(WebReportTest, AStalledClientIsClosedAfterTheTimeout) {
  Start({"--timeout", "1"});
  RawClient stalled(site_->Port());
  // Ends inside the Host header, so the request is never whole. With a one-second timeout, the
  // site must close without answering.
  ASSERT_TRUE(
      stalled.Send("GET /VrkWebReport/Server/ReportView.aspx?UserID=DS HTTP/1.1\r\nHost: 127"));
  // Closed without an answer well before the test's own limit.
  EXPECT_EQ(stalled.Receive(15), "");
}

// The path and query of Url, for requests sent by hand.
std::string Target(const std::string& url) {
  return url.substr(url.find('/', std::string("http://").size()));
}

TEST_F(WebReportTest, ConnectionsFromOneAddressPastItsLimitAreRefusedWhileOthersAreServed) {
  // Neither time limit closes the connections held during the test.
  Start({"--per-address", "4", "--timeout", "3600", "--request-time", "3600"});
  const std::string table = Prepare(Job("DS", "20240101", "20240131", "000000110001"));
  // The request line and Host header without the blank line that ends the headers, so a connection
  // sending it stays open awaiting the rest.
  const std::string start =
      "GET " + Target(site_->Url(WindowQuery(table))) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // Five connections of 127.0.0.1 with half a request each: one of them,
  // whichever the site took last, is closed unanswered.
  std::vector<std::unique_ptr<RawClient>> clients;
  std::vector<RawClient*> open;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<RawClient>(site_->Port()));
    clients.back()->Send(start);  // the site may have closed it already
    open.push_back(clients.back().get());
  }
  // With four allowed per address, one of the five must be closed. Whichever it is, it must have
  // received nothing.
  RawClient* refused = RawClient::FirstClosed(open, 60);
  ASSERT_NE(refused, nullptr) << "no connection refused";
  EXPECT_EQ(refused->Receive(60).substr(0, 200), "");
  open.erase(std::find(open.begin(), open.end(), refused));
  // Another address is served meanwhile.
  RawClient other(site_->Port(), "127.0.0.2");
  ASSERT_TRUE(other.Send(start + "Connection: close\r\n\r\n"));
  const std::string answer = other.Receive(60);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find(U8(u8"进货单号 ")), std::string::npos);
  // The four held are served as they finish their requests.
  for (RawClient* client : open) {
    EXPECT_FALSE(client->Closed());
    ASSERT_TRUE(client->Send("Connection: close\r\n\r\n"));
    EXPECT_EQ(client->Receive(60).rfind("HTTP/1.1 200 ", 0), 0u);
  }
  // The address has room again (once the site has seen them close).
  std::string again;
  // Tries up to 1000 new connections, because the site may not yet have seen the four closes when
  // the first attempts arrive.
  for (int i = 0; i < 1000 && again.rfind("HTTP/1.1 200 ", 0) != 0; ++i) {
    RawClient next(site_->Port());
    next.Send(start + "Connection: close\r\n\r\n");
    again = next.Receive(60);
  }
  EXPECT_EQ(again.rfind("HTTP/1.1 200 ", 0), 0u);
  EXPECT_TRUE(site_->Running());
}

TEST_F(WebReportTest, AClientStillSendingItsHeadersIsClosedAtTheRequestTime) {
  // The idle timeout (10 s) never ends a client that sends a byte a second.
  Start({"--request-time", "2"});
  const std::string table = Prepare(Job("DS", "20240101", "20240131", "000000120001"));
  const std::string good = site_->Url(WindowQuery(table));
  RawClient slow(site_->Port());
  ASSERT_TRUE(slow.Send("GET " + Target(good) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  const std::string filler = "X-Filler: a\r\n";
  std::string received;
  // Sends one byte of a repeated filler header per loop, up to 60 bytes. It waits up to a second
  // after each, and checks a good request on even rounds.
  for (size_t i = 0; i < 60 && !slow.Closed(); ++i) {
    // A failed send means the site has reset the connection, so whatever it sent is read before
    // leaving the loop.
    if (!slow.Send(filler.substr(i % filler.size(), 1))) {  // reset by the site
      received += slow.Receive(60);
      break;
    }
    received += slow.Receive(1);  // a second, or until the site closes
    if (i % 2 == 0) {
      EXPECT_EQ(Http(good).Status, 200) << "serving others meanwhile";
    }
  }
  EXPECT_TRUE(slow.Closed()) << "closed while it was still sending";
  // The site closes such a client without sending any answer.
  EXPECT_EQ(received.substr(0, 200), "");
  bool logged = false;
  for (const std::string& line : site_->LogLines())
    logged =
        logged || line.find(": closed, its request was not whole within 2 s") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(Http(good).Status, 200);
}

// A prepared table of Lines lines: the report's lines of 2024 over and over.
std::string LongTable(suitedb::Database& db, const std::string& seed, int lines) {
  // A fixed name of the report's table form. Each test has its own database, so the create
  // statement meets no existing table.
  const std::string table = "PVQR82000001202612131200000000000900A";
  // Crosses the seed table with the numbers 1 to 2000, ordered by repetition and then by the
  // seed's insertion order, and keeps the first Lines rows. For example, a 40-row seed and 12,345
  // lines give 308 full copies plus 25 rows.
  db.Execute("CREATE TABLE \"" + table + "\" AS SELECT s.* FROM \"" + seed +
             "\" s, (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
             "2000) SELECT i FROM n) AS n ORDER BY i, s." +
             db.InsertionOrder() + " LIMIT " + std::to_string(lines));
  return table;
}

// The whole report of Table, as the report's own HTML writes it.
pvqr82s::test::THtmlReport WholeReport(suitedb::Database& db, const std::string& table) {
  // Renders the report's HTML into memory. open_memstream sets buffer and size only at fclose, and
  // the copied text is then freed.
  const pvqr82s::TReportInfo info = pvqr82s::ReportInfo("VRK", "DS", "20261213", db);
  pvqr82s::TPreparedCursor rows(db, table);
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  pvqr82s::RenderHtml(out, info, rows);
  std::fclose(out);
  const std::string html(buffer, size);
  std::free(buffer);
  return pvqr82s::test::ParseHtml(html, true);
}

// The pages a page links to, each with how often.
std::map<int, int> PageLinks(const std::string& html) {
  std::map<int, int> links;
  // Scans each href that starts with '?', up to its closing quote. It reads the number after the
  // last &amp;Page= and ignores any link without one. For example, href="?A=1&amp;Page=3" adds one
  // to page 3.
  for (size_t at = html.find("href=\"?"); at != std::string::npos;
       at = html.find("href=\"?", at + 1)) {
    const std::string href = html.substr(at, html.find('"', at + 6) - at);
    const size_t page = href.rfind("&amp;Page=");
    if (page != std::string::npos) ++links[std::stoi(href.substr(page + 10))];
  }
  return links;
}

TEST_F(WebReportTest, ALongReportIsShownInPagesOfFiveThousandLinesLinkedToEachOther) {
  Start();
  const std::string seed = Prepare(Job("DS", "20240101", "20241231", "000000130001"));
  // 12,345 lines give three pages of up to 5,000 lines: 5,000, 5,000 and 2,345.
  const std::string table = LongTable(db_, seed, 12345);
  const pvqr82s::test::THtmlReport whole = WholeReport(db_, table);
  ASSERT_EQ(whole.Lines.size(), 12345u);
  const struct Case {
    // The first case sends no Page key at all, which must show page 1.
    const char* Page;  // the key Page, or none
    size_t Lines;
    std::map<int, int> Links;  // above and below the lines
    bool Totals;
  } cases[] = {
      {nullptr, 5000, {{2, 2}, {3, 2}}, false},
      {"2", 5000, {{1, 4}, {3, 4}}, false},
      {"3", 2345, {{1, 2}, {2, 2}}, true},
  };
  std::vector<std::string> lines;
  std::string nextOfFirst;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Page ? c.Page : "none");
    Query query = WindowQuery(table);
    if (c.Page) query["Page"] = c.Page;
    const Reply reply = Http(site_->Url(query));
    ASSERT_EQ(reply.Status, 200);
    const auto page = pvqr82s::test::ParseHtml(reply.Body, true);
    EXPECT_EQ(page.Lines.size(), c.Lines);
    lines.insert(lines.end(), page.Lines.begin(), page.Lines.end());
    // Only the last page carries the report's totals, and they must equal those of the whole
    // report.
    EXPECT_EQ(page.Totals, c.Totals ? whole.Totals : std::vector<std::string>{});
    EXPECT_EQ(PageLinks(reply.Body), c.Links);
    const std::string number = c.Page ? c.Page : "1";
    EXPECT_NE(reply.Body.find(U8(u8"第 ") + number + U8(u8" 页，共 3 页")), std::string::npos);
    if (!c.Page) {
      const size_t next = reply.Body.find(U8(u8"\">下一页</a>"));
      ASSERT_NE(next, std::string::npos);
      // The address of the first page's next link, taken from just after href=" up to the quote
      // that closes it.
      const size_t href = reply.Body.rfind("href=\"", next) + 6;
      nextOfFirst = reply.Body.substr(href, next - href);
    }
  }
  // The three pages in order give exactly the whole report's lines.
  EXPECT_EQ(lines, whole.Lines);
  // The first page's link to the next, followed as the browser does.
  std::string address = nextOfFirst;
  for (size_t at = address.find("&amp;"); at != std::string::npos; at = address.find("&amp;"))
    address.replace(at, 5, "&");
  const Reply second = Http(site_->Address() + kReportViewPath + address);
  EXPECT_EQ(second.Status, 200);
  EXPECT_EQ(pvqr82s::test::ParseHtml(second.Body, true).Lines,
            std::vector<std::string>(whole.Lines.begin() + 5000, whole.Lines.begin() + 10000));
  // A report of one page has no links.
  const Reply shortReport = Http(site_->Url(WindowQuery(seed)));
  ASSERT_EQ(shortReport.Status, 200);
  EXPECT_EQ(shortReport.Body.find("class=\"pages\""), std::string::npos);
  // Pages that are not there.
  for (const char* page : {"0", "4", "x", "", "-1", "99999999999"}) {
    SCOPED_TRACE(page);
    Query query = WindowQuery(table);
    query["Page"] = page;
    const Reply reply = Http(site_->Url(query));
    EXPECT_EQ(reply.Status, 400);
    EXPECT_NE(reply.Body.find("Page"), std::string::npos) << reply.Body;
  }
}

TEST_F(WebReportTest, APageIsSentAsItIsWrittenInBoundedMemory) {
  Start();
  const std::string seed = Prepare(Job("DS", "20240101", "20241231", "000000140001"));
  const std::string table = LongTable(db_, seed, 12345);
  // Sent in chunks as it is written: its length is not known beforehand.
  const std::string url = site_->Url(WindowQuery(table));
  const Reply reply = Http(url);
  ASSERT_EQ(reply.Status, 200);
  // Chunked transfer coding and no Content-Length show that the page's length is not computed
  // before it is sent.
  EXPECT_NE(reply.Headers.find("Transfer-Encoding: chunked\r\n"), std::string::npos)
      << reply.Headers;
  EXPECT_EQ(reply.Headers.find("Content-Length:"), std::string::npos) << reply.Headers;
  // Read a piece at a time, the page holds a few pieces at most, never the
  // five thousand lines' 700 kB.
  // The same keys, with the signature its page links carry on.
  Query query = WindowQuery(table);
  for (const char* key : {"Expires", "Token"})
    query[key] = identity::WebAddressValue(url, key).value();
  // Calls the view in this process with a lookup that returns null for an absent key. The pointers
  // stay valid because Query outlives the page.
  Page page = ReportView(
      [&](const char* key) -> const char* {
        const auto found = query.find(key);
        return found == query.end() ? nullptr : found->second.c_str();
      },
      install_.DatabaseFile());
  ASSERT_EQ(page.Status, 200u) << page.Why;
  ASSERT_NE(page.Report, nullptr);
  std::string read;
  char piece[16 * 1024];
  // Reads in 16 KiB pieces until Read returns 0, and the text must equal the body the site sent.
  for (size_t n; (n = page.Report->Read(piece, sizeof piece)) > 0;) read.append(piece, n);
  EXPECT_EQ(read, reply.Body);
  EXPECT_GT(read.size(), 500u * 1024);
  // Over 500 KiB passes through, yet the page held at most 64 KiB at any time.
  EXPECT_LE(page.Report->PeakHeld(), 64u * 1024);
}

// The site keeps a short page for the next request of its address, never
// past a change of what the page shows: each change below is made by
// another connection between two requests of one address, and the second
// page shows it.
TEST_F(WebReportTest, AKeptPageIsGivenOutOnlyUntilWhatItShowsChanges) {
  Start();
  const pvqr82s::TJobArgs january = Job("DS", "20240101", "20240131", "000000190001");
  const std::string table = Prepare(january);
  // A signed address for DS; other is U002's address of the same table.
  const std::string url = site_->Url(WindowQuery(table));
  Query other = WindowQuery(table);
  other["UserID"] = "U002";
  const std::string price = U8(u8"<th>单价");
  const struct Case {
    // Cases run in order and the changes add up. The company stays renamed, which is why the
    // price-right case expects the new name.
    const char* Name;
    std::function<void()> Change;
    std::string Url;
    std::string Present, Absent;  // on the page after the change
  } cases[] = {
      {"nothing changed", [] {}, url, price, U8(u8"下载 Excel")},
      {"another user's address of the same table (no price right)", [] {}, site_->Url(other),
       U8(u8"<h1>维瑞克示范股份有限公司</h1>"), price},
      {"a workbook kept for the job",
       [&] {
         const std::string file = install_.Folder() + "kept.xlsx";
         std::ofstream(file, std::ios::binary) << "a workbook";
         suitedb::StoreRunOutput(db_, january.JobId, 1, "PVQR82-000000190001-DS.xlsx", file);
       },
       url, U8(u8"下载 Excel"), ""},
      {"the company renamed",
       [&] { db_.Execute("UPDATE company SET name = 'Renamed Ltd' WHERE company_id = 'VRK'"); },
       url, "<h1>Renamed Ltd</h1>", U8(u8"维瑞克示范")},
      {"the user's price right withdrawn",
       [&] {
         db_.Execute(
             "INSERT INTO user_right (user_id, program_code, rights) VALUES ('DS', 'PVQR82', "
             "'YYYYYYYN')");
       },
       url, "<h1>Renamed Ltd</h1>", price},
      {"the job prepared again for other dates",
       [&] { Prepare(Job("DS", "20240201", "20240229", "000000190001")); }, url, "2024/02/01",
       "2024/01/01"},
      {"its rows deleted", [&] { db_.Execute("DELETE FROM \"" + table + "\""); }, url,
       U8(u8"无资料"), U8(u8"进货单号 ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Reply before = Http(c.Url);
    ASSERT_EQ(before.Status, 200);
    // The second request must give the same page, and it may be the one kept from the first.
    EXPECT_EQ(Http(c.Url).Body, before.Body) << "the same page again";
    // Changes are made through the test's own database connection, not through the site.
    c.Change();
    const Reply after = Http(c.Url);
    ASSERT_EQ(after.Status, 200);
    EXPECT_NE(after.Body.find(c.Present), std::string::npos) << after.Body.substr(0, 1500);
    if (!c.Absent.empty()) {
      EXPECT_EQ(after.Body.find(c.Absent), std::string::npos) << after.Body.substr(0, 1500);
    }
  }
  // Every answer in this test was 200, so no line was logged.
  EXPECT_TRUE(site_->LogLines().empty());
}

// A client's requests are answered on one connection, kept between them
// until the client asks for its end: four requests sent at once on one
// connection get their four answers in order.
TEST_F(WebReportTest, AConnectionIsKeptForTheClientsNextRequest) {
  Start();
  const std::string table = Prepare(Job("DS", "20240101", "20240131", "000000200001"));
  const std::string target = Target(site_->Url(WindowQuery(table)));
  // A minimal HTTP/1.1 request. More adds headers before the blank line that ends them.
  const auto request = [](const std::string& verb, const std::string& path,
                          const std::string& more = "") {
    return verb + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more + "\r\n";
  };
  RawClient client(site_->Port());
  // All four requests go out in one send. The site must answer them in order, the 404 and the HEAD
  // leaving the connection open.
  ASSERT_TRUE(client.Send(request("GET", target) + request("HEAD", target) +
                          request("GET", "/VrkWebReport/Other.aspx") +
                          request("GET", target, "Connection: close\r\n")));
  const std::string answers = client.Receive(60);
  std::vector<std::string> statuses;
  // Takes the three digits after each status line prefix. A HEAD answer has no body, so the next
  // answer follows its headers directly.
  for (size_t at = answers.find("HTTP/1.1 "); at != std::string::npos;
       at = answers.find("HTTP/1.1 ", at + 1))
    statuses.push_back(answers.substr(at + 9, 3));
  EXPECT_EQ(statuses, (std::vector<std::string>{"200", "200", "404", "200"}))
      << answers.substr(0, 300);
  // The last request asked to close, so the site closed the connection after answering it.
  EXPECT_TRUE(client.Closed());
}

TEST_F(WebReportTest, AQueryKeyOrValueWithANulByteIsRefused) {
  Start();
  const std::string table = Prepare(Job("DS", "20240101", "20240131", "000000150001"));
  const std::string good = site_->Url(WindowQuery(table));
  const std::string nul(1, '\0');
  // Refused before the signature is looked at: no signature can hold a NUL.
  const auto with = [&](const std::string& key, const std::string& value) {
    Query query = WindowQuery(table);
    query[key] = value;
    return site_->UnsignedUrl(query);
  };
  const struct Case {
    const char* Name;
    std::string Url;
  } cases[] = {
      {"in the user", with("UserID", "DS" + nul + "x")},
      {"at the end of the culture", with("Culture", "zh-CHS" + nul)},
      {"in the table's name", with("MainTable", table + nul + "x")},
      {"in the page number", with("Page", "1" + nul)},
      {"alone, in a key the page does not read", with("Other", nul)},
      {"in a key", good + "&Use%00rID=DS"},
  };
  size_t logged = site_->LogLines().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Reply reply = Http(c.Url);
    EXPECT_EQ(reply.Status, 400);
    EXPECT_NE(reply.Body.find("<h1 class=\"error\">"), std::string::npos) << reply.Body;
    EXPECT_NE(reply.Body.find("holds a NUL byte"), std::string::npos) << reply.Body;
    const std::vector<std::string> log = site_->LogLines();
    ASSERT_GT(log.size(), logged) << "one line per refusal";
    // The log line names the key that held the NUL.
    EXPECT_NE(log.back().find(": 400 the key '"), std::string::npos) << log.back();
    logged = log.size();
    EXPECT_EQ(Http(good).Status, 200) << "still serving";
  }
}

TEST_F(WebReportTest, RegisteringPointsTheLocalSitesAtThePort) {
  const std::string address = "http://127.0.0.1:8123/VrkWebReport";
  // Runs the binary once with --register at port 8123, which writes the MAIN site's address into
  // web_site and exits with 0.
  const suitedb::TRun run =
      suitedb::Run(VK_BIN_DIR "/vkwebreport",
                   {"--db", install_.DatabaseFile(), "--port", "8123", "--register"}, {});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(db_.QueryText("SELECT url FROM web_site WHERE site_id = 'MAIN'", {}), address);
  // Another host's site is the operator's; a second run changes nothing.
  db_.Execute("UPDATE web_site SET url = 'http://reports.example/Site'");
  EXPECT_EQ(RegisterSite(db_, address), "kept the sites of web_site");
  EXPECT_EQ(db_.QueryText("SELECT url FROM web_site", {}), "http://reports.example/Site");
  // No active site at all: MAIN comes back.
  db_.Execute("UPDATE web_site SET active = 'N'");
  RegisterSite(db_, address);
  EXPECT_EQ(db_.QueryText("SELECT url FROM web_site WHERE active = 'Y'", {}), address);
}

// The kept pages stay within their bytes, the least recently given out
// going first, and a request of a later generation of the database drops
// every page of the ones before; a page of an earlier one is not kept.
TEST(PageCacheTest, KeepsItsBytesAndOnlyTheLatestGenerationsPages) {
  // 400 bytes hold four pages of 100 bytes, and a page over 100 bytes is never kept.
  PageCache cache(400);  // pages of 100 bytes at most
  const auto page = [](char c, size_t size = 100) {
    return std::make_shared<const std::string>(size, c);
  };
  for (const char key : {'a', 'b', 'c', 'd'}) cache.Keep(std::string(1, key), 1, page(key));
  ASSERT_NE(cache.Find("a", 1), nullptr);  // now the most recently given out
  // The cache is full, so keeping e evicts the least recently given out page: b, since a was just
  // found.
  cache.Keep("e", 1, page('e'));
  cache.Keep("f", 1, page('f', 101));  // too large to keep
  // Generation 1 has been seen, so a page of generation 0 is not kept and does not replace a.
  cache.Keep("a", 0, page('x'));       // written before the last change
  const struct Case {
    const char* Key;
    uint64_t Generation;
    const char* Page;  // nullptr: none
  } cases[] = {
      {"b", 1, nullptr}, {"f", 1, nullptr}, {"a", 1, "a"},     {"c", 1, "c"},
      {"d", 1, "d"},     {"e", 1, "e"},     {"a", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " in generation " + std::to_string(c.Generation));
    const std::shared_ptr<const std::string> found = cache.Find(c.Key, c.Generation);
    if (!c.Page) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, std::string(100, *c.Page));
    }
  }
  // a, c, d and e remain, 100 bytes each.
  EXPECT_EQ(cache.Bytes(), 400u);
  // Asking in generation 2 drops every page of generation 1 and leaves zero bytes.
  EXPECT_EQ(cache.Find("a", 2), nullptr);
  EXPECT_EQ(cache.Bytes(), 0u);
  // Generation 2 has been seen, so a page of generation 1 is not kept.
  cache.Keep("a", 1, page('a'));
  EXPECT_EQ(cache.Bytes(), 0u);
}

TEST(WebReportArgumentsTest, ReadsTheCommandLineAndRefusesTheRest) {
  // With no arguments, the defaults give the seeded site's port and base path on loopback, with 16
  // connections per address and 10 seconds per request.
  const Arguments defaults = ParseArguments({});
  EXPECT_EQ(defaults.Options.Port, 8080);
  EXPECT_EQ(defaults.Options.ListenAddress, "127.0.0.1");
  EXPECT_EQ(defaults.Options.BasePath, "/VrkWebReport");
  EXPECT_EQ(defaults.Options.MaxPerAddress, 16u);
  EXPECT_EQ(defaults.Options.RequestSeconds, 10u);
  const Arguments given =
      ParseArguments({"--db", "x.db", "--port", "0", "--listen", "::1", "--base", "/a/b",
                      "--timeout", "3", "--per-address", "2", "--request-time", "5"});
  EXPECT_EQ(given.Options.DatabaseFile, "x.db");
  EXPECT_EQ(given.Options.Port, 0);
  EXPECT_EQ(given.Options.ListenAddress, "::1");
  EXPECT_EQ(given.Options.BasePath, "/a/b");
  EXPECT_EQ(given.Options.TimeoutSeconds, 3u);
  EXPECT_EQ(given.Options.MaxPerAddress, 2u);
  EXPECT_EQ(given.Options.RequestSeconds, 5u);
  // An empty base path is accepted, so the site serves at the root.
  EXPECT_EQ(ParseArguments({"--base", ""}).Options.BasePath, "");
  // Refused: a missing value, a port past 65535 or not a number, zero limits, a per-address limit
  // over 1000, a request time over 3600, a malformed base path, an empty database and an unknown
  // option.
  const std::vector<std::vector<std::string>> refused = {
      {"--port"},
      {"--port", "65536"},
      {"--port", "x"},
      {"--timeout", "0"},
      {"--base", "x"},
      {"--base", "/a/"},
      {"--base", "/a b"},
      {"--base", "/a//b"},
      {"--base", "/../x%"},
      {"--db", ""},
      {"--nope"},
      {"--per-address", "0"},
      {"--per-address", "1001"},
      {"--request-time", "0"},
      {"--request-time", "3601"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
    EXPECT_THROW(ParseArguments(args), platform::Exception);
  }
}

}  // namespace
}  // namespace webreport
