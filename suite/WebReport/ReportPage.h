#pragma once

// One page of the web-report site: the query of a ReportView request read
// and checked, and the report's rows of a prepared table rendered by the
// report's own HTML writer, in the culture asked for.

#include <functional>
#include <string>

namespace webreport {

/* The path of the report page below the site's base path. */
inline constexpr char kReportViewPath[] = "/Server/ReportView.aspx";

/* The languages a page is written in. */
enum class Culture { Simplified, Traditional, English };

/* A request's query keys checked (see ReadRequest). */
struct ReportRequest {
  std::string UserId, CompanyId, DbName, ReportId, ExtName, MainTable, SendKey;
  Culture Language = Culture::Simplified;
  bool PageBreaks = false;
};

/* An answer: the HTTP status and the page (UTF-8 HTML). Why says, for the
   operator's log, why a page is not the report (empty for 200). */
struct Page {
  unsigned Status = 200;
  std::string Html;
  std::string Why;
};

/* The query's value of a key, or nullptr when the request has none. */
using QueryLookup = std::function<const char*(const char* key)>;

/* Answers a ReportView request from the suite's database at DatabaseFile
   (opened for the call): 200 with the report's page; 400 for a missing or
   malformed key, an unknown report, company or user, a main table outside
   the prepared-table alphabet or not of the report; 404 when the main
   table does not exist; 500 when the database cannot be read. Every page
   but the report's is an error page in the culture asked for (simplified
   Chinese when the culture itself is bad). */
Page ReportView(const QueryLookup& query, const std::string& databaseFile);

/* The error page for Status: Message as its heading and Detail (when not
   empty) below it, both UTF-8 and escaped. */
std::string ErrorPage(Culture culture, unsigned status, const std::string& message,
                      const std::string& detail);

/* The page's text for "the report's data does not exist or has expired". */
std::string MissingDataText(Culture culture);

}  // namespace webreport
