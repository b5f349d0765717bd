#pragma once

// One page of the web-report site: the query of a ReportView request read
// and checked, and the report's rows of a prepared table rendered by the
// report's own HTML writer, in the culture asked for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "suite/web/WebReport/ConnectionPool.h"
#include "suite/web/WebReport/PageCache.h"

namespace webreport {

/* The path of the report page below the site's base path. */
inline constexpr char kReportViewPath[] = "/Server/ReportView.aspx";

/* Lines of the report on one page of the site: a longer report is shown
   in pages of this many lines, each linked to the first, previous, next
   and last (the key Page of the query, from 1). */
inline constexpr int64_t kPageLines = 5000;

/* A page of at most this many lines (some 150 kB) is written whole and
   kept for the next request of its address; a longer one is written as it
   is sent. */
inline constexpr int64_t kKeptLines = 1000;

/* The languages a page is written in. */
enum class Culture { Simplified, Traditional, English };

/* A request's query keys checked (see ReadRequest). */
struct ReportRequest {
  std::string UserId, CompanyId, DbName, ReportId, ExtName, MainTable, SendKey;
  std::string Expires, Token;  // the server's signature, carried on by the page links
  std::string CultureName;     // as asked: zh-CHS, zh-CHT or en
  Culture Language = Culture::Simplified;
  bool PageBreaks = false;
  int64_t PageNo = 1;
  bool Workbook = false;  // Download=xlsx: the job's workbook instead of the page
};

/* The report's page written while it is read: rows are taken from the
   prepared table only as the reader asks for bytes, so what a page holds
   in memory stays bounded however long the report is. */
class PageStream {
 public:
  virtual ~PageStream() = default;
  /* Up to Max bytes of the page into Buffer; 0 once it has all been read.
     Raises suitedb::DbError when the table cannot be read on. */
  virtual size_t Read(char* buffer, size_t max) = 0;
  /* The most bytes written and not yet read there have been at once. */
  virtual size_t PeakHeld() const = 0;
};

/* The media type of a workbook. */
inline constexpr char kWorkbookType[] =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

/* An answer: the HTTP status and the page (UTF-8 HTML): for 200 the
   report's page whole in Kept, or to be read from Report, else the error
   page in Html. Why says, for the operator's log, why a page is not the
   report (empty for 200). For a workbook asked for, Report reads the
   workbook and Download is its file name (to be sent as an attachment of
   type kWorkbookType). */
struct Page {
  unsigned Status = 200;
  std::string Html;
  std::string Why;
  std::unique_ptr<PageStream> Report;
  std::string Download;
  std::shared_ptr<const std::string> Kept;
};

/* The query's value of a key, or nullptr when the request has none. */
using QueryLookup = std::function<const char*(const char* key)>;

/* Answers a ReportView request from the suite's database at DatabaseFile
   (opened for the call): 200 with the report's page, which links to the
   job's workbook when the server keeps one (the latest run's .xlsx output
   in run_output of the job whose data MainTable holds); with Download=xlsx
   200 with that workbook itself, 404 when there is none; 400 for a missing or
   malformed key, an unknown report, company or user, a main table outside
   the prepared-table alphabet or not of the report, a page past the
   report's last; 404 when the main table does not exist; 500 when the
   database cannot be read. Every page but the report's is an error page in
   the culture asked for (simplified Chinese when the culture itself is
   bad). */
Page ReportView(const QueryLookup& query, const std::string& databaseFile);

/* ReportView on the connection of Lease (the site's, taken for the
   request). With Pages, a page of at most kKeptLines lines comes whole in
   Kept: the one kept there for the same address in the lease's generation,
   else written now and kept; Report then holds the connection no more. A
   longer page, a workbook, or any page on a database without generations
   is read from Report, which takes the connection with it. The lease is
   discarded when the database fails. */
Page ReportView(const QueryLookup& query, ConnectionPool::Lease& lease, PageCache* pages);

/* The 400 page for a request refused before its keys are read (Why, e.g.
   a key holding a NUL byte), in the culture the query asks for. */
Page RefusedPage(const QueryLookup& query, const std::string& why);

/* The 403 page for a request whose address the server did not sign, or
   signed with an expiry that has passed (Why says which, for the log), in
   the culture the query asks for. */
Page ForbiddenPage(const QueryLookup& query, const std::string& why);

/* Makes the page's words in every culture, the traditional ones through
   OpenCC's converter (slow to make, made once), before a request needs
   them. */
void PrepareWords();

/* The error page for Status: Message as its heading and Detail (when not
   empty) below it, both UTF-8 and escaped. */
std::string ErrorPage(Culture culture, unsigned status, const std::string& message,
                      const std::string& detail);

/* The page's text for "the report's data does not exist or has expired". */
std::string MissingDataText(Culture culture);

}  // namespace webreport
