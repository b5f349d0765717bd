/*
 * Serves the report page. ReportView reads the query into a ReportRequest with ReadRequest. Render
 * then checks the company, user and table in the thread's database connection, builds the report's
 * info and writes its HTML through open_memstream into a string. Any failed check throws a Refusal
 * carrying an HTTP status and a word id, and ReportView turns it, or any other exception, into an
 * error page in the culture already read. The page's own words, the captions and the designed
 * texts in traditional Chinese are converted from the simplified ones through OpenCC's s2tw
 * configuration, and the words and captions are kept in function statics.
 */
#include "suite/WebReport/ReportPage.h"

#include <opencc/opencc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include "suite/PVQR82S/ReceiptJob.h"
#include "suite/db/Database.h"
#include "suite/db/Text.h"

namespace webreport {

namespace {

using suitedb::U8;

// Simplified to traditional forms, Taiwan's variants; a text stays as it is
// when OpenCC's configuration cannot be opened.
std::string ToTraditional(const std::string& utf8) {
  // The converter is opened once per process on first use and never closed; OpenCC reports a
  // failed open as the handle value -1, which the next line checks.
  static const opencc_t converter = opencc_open("s2tw.json");
  if (converter == reinterpret_cast<opencc_t>(-1) || utf8.empty()) return utf8;
  // The result is a C string owned by OpenCC, so it is copied into result before being released
  // with OpenCC's own free call; a null result leaves the text unchanged.
  char* mapped = opencc_convert_utf8(converter, utf8.data(), utf8.size());
  if (!mapped) return utf8;
  std::string result(mapped);
  opencc_convert_utf8_free(mapped);
  return result;
}

// The site's own words, by culture: simplified Chinese, then English; the
// traditional forms are mapped from the simplified ones once.
struct Words {
  const char8_t* Simplified;
  const char* English;
};
enum WordId { kMissingData, kBadRequest, kServerError, kErrorTitle, kWordCount };
// Rows follow the order of WordId, so kWords[id] is the row of that id.
const Words kWords[kWordCount] = {
    {u8"报表数据不存在或已过期", "The report data does not exist or has expired"},
    {u8"报表网址的参数有误", "The report address has a bad parameter"},
    {u8"报表暂时无法显示，请稍后再试", "The report cannot be shown now; please try again later"},
    {u8"网页报表", "Web report"},
};

const std::string& Word(Culture culture, WordId id) {
  // Built once as three blocks of kWordCount strings in the order of Culture (Simplified,
  // Traditional, English); the traditional block is converted from the simplified one.
  static const auto table = [] {
    auto words = std::make_unique<std::string[]>(3 * kWordCount);
    for (int i = 0; i < kWordCount; ++i) {
      words[i] = U8(kWords[i].Simplified);
      words[kWordCount + i] = ToTraditional(words[i]);
      words[2 * kWordCount + i] = kWords[i].English;
    }
    return words;
  }();
  // The index is the culture's block plus the id: Traditional (1) and kErrorTitle (3) give 1 * 4 +
  // 3 = 7.
  return table[static_cast<int>(culture) * kWordCount + id];
}

const pvqr82s::TCaptions& Captions(Culture culture) {
  static const pvqr82s::TCaptions simplified;
  // This initializer maps simplified, which is declared earlier in the same function and is
  // therefore already built.
  static const pvqr82s::TCaptions traditional = [] {
    pvqr82s::TCaptions c = simplified.Mapped(ToTraditional);
    c.Language = "zh-TW";
    return c;
  }();
  static const pvqr82s::TCaptions english = pvqr82s::TCaptions::English();
  return culture == Culture::English       ? english
         : culture == Culture::Traditional ? traditional
                                           : simplified;
}

pvqr82s::TLanguage RunLanguage(Culture culture) {
  return culture == Culture::English       ? pvqr82s::TLanguage::English
         : culture == Culture::Traditional ? pvqr82s::TLanguage::Traditional
                                           : pvqr82s::TLanguage::Simplified;
}

// The value of the page's html lang attribute.
const char* LanguageTag(Culture culture) {
  return culture == Culture::English ? "en" : culture == Culture::Traditional ? "zh-TW" : "zh-CN";
}

using pvqr82s::HtmlEscaped;

// A request the page refuses: its status, the page's words and, for the
// caller and the log, what exactly was wrong.
struct Refusal : std::runtime_error {
  // The detail becomes what(), which ReportView both logs and, for status 400, shows on the page.
  Refusal(unsigned status, WordId word, const std::string& detail)
      : std::runtime_error(detail), Status(status), Word(word) {}
  unsigned Status;
  WordId Word;
};

// Refuses with 400 when the key is absent or empty, longer than maxLength bytes, or holds a byte
// below 0x20 or DEL. Bytes from 0x80 up pass, so UTF-8 text is kept. The checks run in that order,
// so a missing key is reported before anything else.
std::string Required(const QueryLookup& query, const char* key, size_t maxLength) {
  const char* value = query(key);
  if (!value || !*value)
    throw Refusal(400, kBadRequest, std::string("the key ") + key + " is missing");
  const std::string text = value;
  if (text.size() > maxLength)
    throw Refusal(400, kBadRequest,
                  std::string("the key ") + key + " is longer than " + std::to_string(maxLength));
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F)
      throw Refusal(400, kBadRequest, std::string("the key ") + key + " holds a control character");
  return text;
}

// Returns true only for a non-empty text of ASCII digits; "" gives false.
bool AllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

// The programs the site can render, with their row source.
constexpr const char* kRenderers[] = {"PVQR82"};

// Sets culture first, through the caller's variable, so that every later refusal is worded in the
// culture asked for; when Culture itself is bad the caller's value stays. Keys are then read in a
// fixed order, and the first bad one is reported.
ReportRequest ReadRequest(const QueryLookup& query, Culture& culture) {
  ReportRequest r;
  const char* asked = query("Culture");
  const std::string name = asked ? asked : "";
  if (name == "zh-CHS")
    culture = Culture::Simplified;
  else if (name == "zh-CHT")
    culture = Culture::Traditional;
  else if (name == "en")
    culture = Culture::English;
  else
    throw Refusal(400, kBadRequest,
                  asked ? "the culture is not zh-CHS, zh-CHT or en" : "the key Culture is missing");
  r.Language = culture;
  r.UserId = Required(query, "UserID", 40);
  r.CompanyId = Required(query, "CompanyID", 40);
  r.DbName = Required(query, "DbName", 60);
  r.ReportId = Required(query, "ReportID", 20);
  r.ExtName = Required(query, "ExtName", 8);
  r.MainTable = Required(query, "MainTable", 200);
  r.SendKey = Required(query, "SendKey", 14);
  const std::string pageBreak = Required(query, "IsPageBreak", 3);
  // The value must be the three characters 'Y' or 'N', single quotes included.
  if (pageBreak != "'Y'" && pageBreak != "'N'")
    throw Refusal(400, kBadRequest, "IsPageBreak is not 'Y' or 'N' (with the quotes)");
  r.PageBreaks = pageBreak == "'Y'";
  // Required already caps SendKey at 14 bytes, so this demands exactly 14 ASCII digits.
  if (r.SendKey.size() != 14 || !AllDigits(r.SendKey))
    throw Refusal(400, kBadRequest, "SendKey is not a time stamp of 14 digits");
  bool known = false;
  // A report id must equal one entry of kRenderers exactly.
  for (const char* code : kRenderers) known = known || r.ReportId == code;
  if (!known) throw Refusal(400, kBadRequest, "no report " + r.ReportId + " is served here");
  // rfind from position 0 matches only at the start, so MainTable must begin with the report id.
  if (!pvqr82s::IsPreparedTableName(r.MainTable) || r.MainTable.rfind(r.ReportId, 0) != 0)
    throw Refusal(400, kBadRequest,
                  "MainTable is not a table of prepared data of " + r.ReportId +
                      " (letters and digits, starting with the report's code)");
  // The length test keeps the report id and ExtName from overlapping. With ReportId "PVQR82" and
  // ExtName "ABC", "PVQR82X1ABC" (11 ≥ 9) passes; "PVQR82" with ExtName "82" (6 < 8) is refused.
  if (!pvqr82s::IsPreparedTableName(r.ExtName) ||
      r.MainTable.size() < r.ReportId.size() + r.ExtName.size() ||
      r.MainTable.compare(r.MainTable.size() - r.ExtName.size(), r.ExtName.size(), r.ExtName) != 0)
    throw Refusal(400, kBadRequest, "MainTable does not end with the data type ExtName");
  return r;
}

// An unknown company or user is a 400 with the name shown. A table absent from sqlite_schema is a
// 404, and its name reaches only the log.
std::string Render(const ReportRequest& r, suitedb::Database& db) {
  if (!db.QueryText("SELECT 1 FROM company WHERE company_id = ?1", {r.CompanyId}))
    throw Refusal(400, kBadRequest, "no company " + r.CompanyId);
  if (!db.QueryText("SELECT 1 FROM app_user WHERE user_id = ?1", {r.UserId}))
    throw Refusal(400, kBadRequest, "no user " + r.UserId);
  if (!db.QueryText("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                    {r.MainTable}))
    throw Refusal(404, kMissingData, "no table " + r.MainTable);
  // Only the first 8 of SendKey's 14 digits are passed on.
  pvqr82s::TReportInfo info =
      pvqr82s::ReportInfo(r.CompanyId, r.UserId, r.SendKey.substr(0, 8), db);
  info.Captions = Captions(r.Language);
  // The conditions the job was run with, as the report file shows them,
  // prices only when they asked for them too.
  if (const std::optional<pvqr82s::TReceiptConditions> conditions =
          pvqr82s::PreparedConditions(db, r.MainTable)) {
    pvqr82s::TReceiptConditions shown = *conditions;
    // Prices stay shown only when both the report info and the stored conditions allow them (true
    // and false give false), and the conditions text is written with that same value.
    info.Prices = info.Prices && shown.PrintPrices;
    shown.PrintPrices = info.Prices;
    info.Conditions = pvqr82s::ConditionWords(shown, info.Separator, RunLanguage(r.Language));
  }
  if (r.Language == Culture::Traditional) {
    // The company's name and the designed texts, like the report's own words.
    info.Company = ToTraditional(info.Company);
    if (!info.Layout.Title.empty()) info.Title = ToTraditional(info.Title);
    for (pvqr82s::TLayoutColumn& column : info.Layout.Columns)
      column.Caption = ToTraditional(column.Caption);
  }
  // The last argument is true when the layout groups rows by supplier.
  pvqr82s::TPreparedCursor rows(db, r.MainTable,
                                info.Layout.Grouping == pvqr82s::TGrouping::Supplier);
  // The writer writes to a FILE: one in memory, its buffer freed here.
  char* buffer = nullptr;
  size_t size = 0;
  // open_memstream sets buffer and size when the stream is closed, and the buffer then belongs to
  // this code, hence release.
  std::FILE* out = open_memstream(&buffer, &size);
  if (!out) throw std::runtime_error("no memory for the page");
  // Closes the stream, which finalizes buffer and size, then copies size bytes into a string while
  // owner frees the buffer on return. It must run exactly once on each path, which the catch and
  // the final return ensure.
  const auto release = [&] {
    std::fclose(out);
    std::unique_ptr<char, decltype(&std::free)> owner(buffer, &std::free);
    return std::string(buffer ? buffer : "", size);
  };
  try {
    pvqr82s::RenderHtml(out, info, rows, r.PageBreaks);
  } catch (...) {
    release();
    throw;
  }
  return release();
}

// Each serving thread keeps its connection (opening one costs more than a
// page); a connection that failed is opened anew for the next page.
suitedb::Database& ThreadDatabase(const std::string& file) {
  // db is emptied before Open, so if Open throws it stays empty and the next call on this thread
  // opens again; asking for a different file also drops the old connection first.
  thread_local std::optional<suitedb::Database> db;
  thread_local std::string opened;
  if (!db || opened != file) {
    db.reset();
    db.emplace(suitedb::Database::Open(file));
    opened = file;
  }
  return *db;
}

}  // namespace

std::string MissingDataText(Culture culture) { return Word(culture, kMissingData); }

// Puts the title and status in <title>, the message as heading, and a detail paragraph only when
// detail is not empty; every text passes through HtmlEscaped.
std::string ErrorPage(Culture culture, unsigned status, const std::string& message,
                      const std::string& detail) {
  const std::string title = Word(culture, kErrorTitle);
  return "<!DOCTYPE html>\n<html lang=\"" + std::string(LanguageTag(culture)) +
         "\"><head><meta charset=\"utf-8\"><title>" + HtmlEscaped(title) + " " +
         std::to_string(status) +
         "</title>\n<style>body{font-family:sans-serif;font-size:14px}</style></head>\n<body>\n"
         "<h1 class=\"error\">" +
         HtmlEscaped(message) + "</h1>\n" +
         (detail.empty() ? "" : "<p class=\"detail\">" + HtmlEscaped(detail) + "</p>\n") +
         "</body></html>\n";
}

Page ReportView(const QueryLookup& query, const std::string& databaseFile) {
  // Simplified until ReadRequest updates it through the reference, so the catches below use
  // whatever culture was read before the failure.
  Culture culture = Culture::Simplified;
  try {
    const ReportRequest request = ReadRequest(query, culture);
    return {200, Render(request, ThreadDatabase(databaseFile)), {}};
  } catch (const Refusal& refusal) {
    // What was wrong with the address is shown to its caller; a missing
    // table's name is the operator's business.
    return {refusal.Status,
            ErrorPage(culture, refusal.Status, Word(culture, refusal.Word),
                      refusal.Status == 400 ? refusal.what() : ""),
            refusal.what()};
  } catch (const std::exception& e) {
    // Any other exception, a failed database open included, gives a 500 page without detail; the
    // exception's text goes only to Why.
    return {500, ErrorPage(culture, 500, Word(culture, kServerError), ""), e.what()};
  }
}

}  // namespace webreport
