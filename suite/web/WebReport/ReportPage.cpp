#include "suite/web/WebReport/ReportPage.h"

#include <opencc/opencc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/core/SysUtils.h"
#include "suite/db/Database.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/Text.h"
#include "suite/server/PVQR82S/ReceiptJob.h"

namespace webreport {

namespace {

using suitedb::U8;

// Simplified to traditional forms, Taiwan's variants; a text stays as it is
// when OpenCC's configuration cannot be opened.
std::string ToTraditional(const std::string& utf8) {
  static const opencc_t converter = opencc_open("s2tw.json");
  if (converter == reinterpret_cast<opencc_t>(-1) || utf8.empty()) return utf8;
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
enum WordId {
  kMissingData,
  kBadRequest,
  kServerError,
  kErrorTitle,
  kFirstPage,
  kPreviousPage,
  kNextPage,
  kLastPage,
  kForbidden,
  kDownloadWorkbook,
  kNoWorkbook,
  kWordCount
};
const Words kWords[kWordCount] = {
    {u8"报表数据不存在或已过期", "The report data does not exist or has expired"},
    {u8"报表网址的参数有误", "The report address has a bad parameter"},
    {u8"报表暂时无法显示，请稍后再试", "The report cannot be shown now; please try again later"},
    {u8"网页报表", "Web report"},
    {u8"首页", "First"},
    {u8"上一页", "Previous"},
    {u8"下一页", "Next"},
    {u8"末页", "Last"},
    {u8"报表网址无效或已过期，请从报表窗口重新打开",
     "The report address is not valid or has expired; open it again from the report window"},
    {u8"下载 Excel", "Download Excel"},
    {u8"这份报表没有 Excel 工作簿", "This report has no Excel workbook"},
};

const std::string& Word(Culture culture, WordId id) {
  static const auto table = [] {
    auto words = std::make_unique<std::string[]>(3 * kWordCount);
    for (int i = 0; i < kWordCount; ++i) {
      words[i] = U8(kWords[i].Simplified);
      words[kWordCount + i] = ToTraditional(words[i]);
      words[2 * kWordCount + i] = kWords[i].English;
    }
    return words;
  }();
  return table[static_cast<int>(culture) * kWordCount + id];
}

const pvqr82s::TCaptions& Captions(Culture culture) {
  static const pvqr82s::TCaptions simplified;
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

const char* LanguageTag(Culture culture) {
  return culture == Culture::English ? "en" : culture == Culture::Traditional ? "zh-TW" : "zh-CN";
}

using platform::HtmlEscaped;

// A request the page refuses: its status, the page's words and, for the
// caller and the log, what exactly was wrong.
struct Refusal : std::runtime_error {
  Refusal(unsigned status, WordId word, const std::string& detail)
      : std::runtime_error(detail), Status(status), Word(word) {}
  unsigned Status;
  WordId Word;
};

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

bool AllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

// The programs the site can render, with their row source.
constexpr const char* kRenderers[] = {"PVQR82"};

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
  r.CultureName = name;
  r.UserId = Required(query, "UserID", 40);
  r.CompanyId = Required(query, "CompanyID", 40);
  r.DbName = Required(query, "DbName", 60);
  r.ReportId = Required(query, "ReportID", 20);
  r.ExtName = Required(query, "ExtName", 8);
  r.MainTable = Required(query, "MainTable", 200);
  r.SendKey = Required(query, "SendKey", 14);
  // Checked by the site before the page is asked for.
  const char* expires = query("Expires");
  const char* token = query("Token");
  r.Expires = expires ? expires : "";
  r.Token = token ? token : "";
  const std::string pageBreak = Required(query, "IsPageBreak", 3);
  if (pageBreak != "'Y'" && pageBreak != "'N'")
    throw Refusal(400, kBadRequest, "IsPageBreak is not 'Y' or 'N' (with the quotes)");
  r.PageBreaks = pageBreak == "'Y'";
  if (r.SendKey.size() != 14 || !AllDigits(r.SendKey))
    throw Refusal(400, kBadRequest, "SendKey is not a time stamp of 14 digits");
  // The first page unless another is asked for.
  if (const char* page = query("Page")) {
    const std::string number = page;
    if (number.size() > 9 || !AllDigits(number) || std::atol(number.c_str()) < 1)
      throw Refusal(400, kBadRequest, "Page is not a page number (1, 2, ...)");
    r.PageNo = std::atol(number.c_str());
  }
  if (const char* download = query("Download")) {
    if (std::strcmp(download, "xlsx") != 0) throw Refusal(400, kBadRequest, "Download is not xlsx");
    r.Workbook = true;
  }
  bool known = false;
  for (const char* code : kRenderers) known = known || r.ReportId == code;
  if (!known) throw Refusal(400, kBadRequest, "no report " + r.ReportId + " is served here");
  if (!pvqr82s::IsPreparedTableName(r.MainTable) || r.MainTable.rfind(r.ReportId, 0) != 0)
    throw Refusal(400, kBadRequest,
                  "MainTable is not a table of prepared data of " + r.ReportId +
                      " (letters and digits, starting with the report's code)");
  if (!pvqr82s::IsPreparedTableName(r.ExtName) ||
      r.MainTable.size() < r.ReportId.size() + r.ExtName.size() ||
      r.MainTable.compare(r.MainTable.size() - r.ExtName.size(), r.ExtName.size(), r.ExtName) != 0)
    throw Refusal(400, kBadRequest, "MainTable does not end with the data type ExtName");
  return r;
}

// Query text: every byte but letters, digits and "-._~" as %XX.
std::string QueryEscaped(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

// The address of page Page of the same report, relative to the page, with
// the same signature (the page is not signed).
std::string PageAddress(const ReportRequest& r, int64_t page) {
  const std::pair<const char*, std::string> keys[] = {
      {"UserID", r.UserId},       {"CompanyID", r.CompanyId},
      {"DbName", r.DbName},       {"Culture", r.CultureName},
      {"ReportID", r.ReportId},   {"ExtName", r.ExtName},
      {"MainTable", r.MainTable}, {"IsPageBreak", r.PageBreaks ? "'Y'" : "'N'"},
      {"SendKey", r.SendKey},     {"Expires", r.Expires},
      {"Token", r.Token},         {"Page", std::to_string(page)},
  };
  std::string address;
  for (const auto& [key, value] : keys)
    address += (address.empty() ? "?" : "&") + std::string(key) + "=" + QueryEscaped(value);
  return address;
}

// The address of the job's workbook, relative to the page.
std::string WorkbookAddress(const ReportRequest& r) {
  return PageAddress(r, r.PageNo) + "&Download=xlsx";
}

// The links of a page of a report of Pages pages to the others: first,
// previous, where it stands, next and last; a link to the page itself is
// its word alone.
std::string Navigation(const ReportRequest& r, int64_t pages) {
  const auto link = [&](WordId word, int64_t page) {
    const std::string text = HtmlEscaped(Word(r.Language, word));
    if (page < 1 || page > pages || page == r.PageNo) return "<span>" + text + "</span>";
    return "<a href=\"" + HtmlEscaped(PageAddress(r, page)) + "\">" + text + "</a>";
  };
  return "<p class=\"pages\">" + link(kFirstPage, 1) + " " + link(kPreviousPage, r.PageNo - 1) +
         " <span>" +
         HtmlEscaped(pvqr82s::PageLine(Captions(r.Language), static_cast<int>(r.PageNo),
                                       static_cast<int>(pages))) +
         "</span> " + link(kNextPage, r.PageNo + 1) + " " + link(kLastPage, pages) + "</p>\n";
}

// Hands the page's writer the events of its own lines only, First to
// Last - 1 counted from 0: each with its group's head (a group begun on an
// earlier page gets its head again), the subtotals of the groups that end
// among them, and the totals, which come after the last line of all. Past
// once a line after them has come: the page can end there.
class PageLines : public pvqr82s::TReportWriter {
 public:
  PageLines(pvqr82s::TReportWriter& page, int64_t first, int64_t last)
      : page_(page), first_(first), last_(last) {}
  void Begin() override { page_.Begin(); }
  void GroupHead(const pvqr82s::TReceiptRow& row) override {
    head_ = row;
    headPending_ = true;
  }
  void Line(const pvqr82s::TReceiptRow& row) override {
    const int64_t line = seen_++;
    shown_ = line >= first_ && line < last_;
    past_ = line >= last_;
    if (!shown_) return;
    if (headPending_) page_.GroupHead(head_);
    headPending_ = false;
    page_.Line(row);
  }
  void Subtotal(double quantity, double amount) override {
    if (shown_) page_.Subtotal(quantity, amount);
  }
  void Totals(const std::vector<pvqr82s::TCurrencyTotal>& totals) override { page_.Totals(totals); }
  void NoData() override { page_.NoData(); }
  void End() override { page_.End(); }
  bool Past() const { return past_; }

 private:
  pvqr82s::TReportWriter& page_;
  const int64_t first_, last_;
  int64_t seen_ = 0;
  pvqr82s::TReceiptRow head_;
  bool headPending_ = false, shown_ = false, past_ = false;
};

// The report's writer writes to a FILE: here one whose bytes wait in
// memory for the reader, the rows read only while it wants more.
class ReportStream final : public PageStream {
 public:
  ReportStream(ConnectionPool::Lease lease, pvqr82s::TReportInfo info, const ReportRequest& r,
               int64_t pages, bool workbook)
      : lease_(std::move(lease)),
        db_(lease_.Db()),
        info_(std::move(info)),
        format_(info_),
        rows_(db_, r.MainTable, info_.Layout.Grouping == pvqr82s::TGrouping::Supplier),
        out_(fopencookie(this, "w", cookie_io_functions_t{nullptr, &Write, nullptr, nullptr})) {
    if (!out_) throw std::runtime_error("no memory for the page");
    // The rows are read once, in order: a small page cache is enough, and
    // it bounds what each page being sent keeps of the database.
    db_.ExecScript("PRAGMA cache_size=-256");
    std::setvbuf(out_, nullptr, _IONBF, 0);
    html_ = std::make_unique<pvqr82s::THtmlWriter>(format_, out_, r.PageBreaks);
    std::string navigation = pages > 1 ? Navigation(r, pages) : "";
    if (workbook)
      navigation += "<p class=\"download\"><a href=\"" + HtmlEscaped(WorkbookAddress(r)) +
                    "\" download>" + HtmlEscaped(Word(r.Language, kDownloadWorkbook)) +
                    "</a></p>\n";
    html_->SetNavigation(navigation);
    lines_ =
        std::make_unique<PageLines>(*html_, (r.PageNo - 1) * kPageLines, r.PageNo * kPageLines);
    run_ = std::make_unique<pvqr82s::TReportRun>(rows_, *lines_, info_.Layout);
  }
  ~ReportStream() override {
    run_.reset();
    lines_.reset();
    html_.reset();
    std::fclose(out_);
  }

  size_t Read(char* buffer, size_t max) override {
    while (pending_.size() < max && !ended_) Step();
    const size_t n = std::min(max, pending_.size());
    std::memcpy(buffer, pending_.data(), n);
    pending_.erase(0, n);
    return n;
  }
  size_t PeakHeld() const override { return peak_; }

  /* The rest of the page at once, for a page short enough to be kept. */
  std::string Rest() {
    while (!ended_) Step();
    return std::move(pending_);
  }

 private:
  void Step() {
    if (lines_->Past()) {
      html_->End();  // the totals belong to the last page
      ended_ = true;
    } else {
      ended_ = !run_->Step();
    }
  }

  static ssize_t Write(void* self, const char* data, size_t size) {
    auto* stream = static_cast<ReportStream*>(self);
    stream->pending_.append(data, size);
    stream->peak_ = std::max(stream->peak_, stream->pending_.size());
    return static_cast<ssize_t>(size);
  }

  ConnectionPool::Lease lease_;
  suitedb::Database& db_;
  pvqr82s::TReportInfo info_;
  pvqr82s::TReportFormat format_;
  pvqr82s::TPreparedCursor rows_;
  std::FILE* out_;
  std::unique_ptr<pvqr82s::THtmlWriter> html_;
  std::unique_ptr<PageLines> lines_;
  std::unique_ptr<pvqr82s::TReportRun> run_;
  std::string pending_;
  size_t peak_ = 0;
  bool ended_ = false;
};

// A workbook the server keeps: its job, run and file name.
struct KeptWorkbook {
  std::string JobId, Name;
  int64_t RunNo = 0;
};

// The workbook of the job whose data Table holds (REPORT, the job's
// identifier, its key of twelve and the data type): the latest run's, not
// the one a run wrote without prices for the mail recipients who may not see
// them.
std::optional<KeptWorkbook> JobWorkbook(suitedb::Database& db, const ReportRequest& r) {
  constexpr size_t kJobKeyLength = 12;
  const size_t middle = r.MainTable.size() - r.ReportId.size() - r.ExtName.size();
  if (middle <= kJobKeyLength || !db.HasTable("run_output")) return std::nullopt;
  KeptWorkbook book;
  book.JobId = r.MainTable.substr(r.ReportId.size(), middle - kJobKeyLength);
  suitedb::Statement s = db.Prepare(
      "SELECT run_no, name FROM run_output WHERE job_id = ?1 AND part = 0 AND name LIKE "
      "'%.xlsx' AND name NOT LIKE '%-noprice.xlsx' ORDER BY run_no DESC, name LIMIT 1");
  s.BindAll({book.JobId});
  if (!s.Step()) return std::nullopt;
  book.RunNo = s.ColumnInt(0);
  book.Name = s.ColumnText(1);
  return book;
}

// A kept workbook read part by part as the connection takes it.
class WorkbookStream final : public PageStream {
 public:
  WorkbookStream(ConnectionPool::Lease lease, KeptWorkbook book)
      : lease_(std::move(lease)),
        db_(lease_.Db()),
        book_(std::move(book)),
        parts_(suitedb::RunOutputParts(db_, book_.JobId, book_.RunNo, book_.Name).Parts) {}

  size_t Read(char* buffer, size_t max) override {
    while (at_ == pending_.size() && next_ < parts_) {
      pending_ = suitedb::ReadRunOutputPart(db_, book_.JobId, book_.RunNo, book_.Name, next_++);
      at_ = 0;
      peak_ = std::max(peak_, pending_.size());
    }
    const size_t n = std::min(max, pending_.size() - at_);
    std::memcpy(buffer, pending_.data() + at_, n);
    at_ += n;
    return n;
  }
  size_t PeakHeld() const override { return peak_; }

 private:
  ConnectionPool::Lease lease_;
  suitedb::Database& db_;
  KeptWorkbook book_;
  int64_t parts_, next_ = 0;
  std::string pending_;
  size_t at_ = 0, peak_ = 0;
};

// The report's page into Answer: whole in Kept when Pages is given and
// the page is short enough to be kept (then kept there by Key too), else
// ready to be read from Report, which takes the connection with it as the
// rows are read while the page is sent. For a workbook asked for, the
// workbook, its name in Download.
void Render(const ReportRequest& r, ConnectionPool::Lease& lease, PageCache* pages,
            const std::string& key, Page& answer) {
  suitedb::Database& db = lease.Db();
  if (!db.QueryText("SELECT 1 FROM company WHERE company_id = ?1", {r.CompanyId}))
    throw Refusal(400, kBadRequest, "no company " + r.CompanyId);
  if (!db.QueryText("SELECT 1 FROM app_user WHERE user_id = ?1", {r.UserId}))
    throw Refusal(400, kBadRequest, "no user " + r.UserId);
  if (!db.HasTable(r.MainTable)) throw Refusal(404, kMissingData, "no table " + r.MainTable);
  const std::optional<KeptWorkbook> workbook = JobWorkbook(db, r);
  if (r.Workbook) {
    if (!workbook) throw Refusal(404, kNoWorkbook, "no workbook of " + r.MainTable);
    answer.Download = workbook->Name;
    answer.Report = std::make_unique<WorkbookStream>(std::move(lease), *workbook);
    return;
  }
  // The name is of the prepared-table alphabet (ReadRequest): quoted, not bound.
  const int64_t lines =
      std::stoll(db.QueryText("SELECT count(*) FROM \"" + r.MainTable + "\"", {}).value_or("0"));
  const int64_t count = std::max<int64_t>(1, (lines + kPageLines - 1) / kPageLines);
  if (r.PageNo > count)
    throw Refusal(400, kBadRequest,
                  "Page " + std::to_string(r.PageNo) + " is past the report's last page " +
                      std::to_string(count));
  pvqr82s::TReportInfo info =
      pvqr82s::ReportInfo(r.CompanyId, r.UserId, r.SendKey.substr(0, 8), db);
  info.Captions = Captions(r.Language);
  // The conditions the job was run with, as the report file shows them,
  // prices only when they asked for them too.
  if (const std::optional<pvqr82s::TReceiptConditions> conditions =
          pvqr82s::PreparedConditions(db, r.MainTable)) {
    pvqr82s::TReceiptConditions shown = *conditions;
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
  const std::optional<uint64_t> generation = lease.Generation();
  auto stream = std::make_unique<ReportStream>(std::move(lease), std::move(info), r, count,
                                               workbook.has_value());
  if (!pages || !generation ||
      std::min(kPageLines, lines - (r.PageNo - 1) * kPageLines) > kKeptLines) {
    answer.Report = std::move(stream);
    return;
  }
  answer.Kept = std::make_shared<const std::string>(stream->Rest());
  pages->Keep(key, *generation, answer.Kept);
}

Culture CultureOf(const QueryLookup& query) {
  const char* asked = query("Culture");
  const std::string name = asked ? asked : "";
  return name == "zh-CHT" ? Culture::Traditional
         : name == "en"   ? Culture::English
                          : Culture::Simplified;
}

}  // namespace

std::string MissingDataText(Culture culture) { return Word(culture, kMissingData); }

void PrepareWords() {
  for (const Culture culture : {Culture::Simplified, Culture::Traditional, Culture::English}) {
    Word(culture, kMissingData);
    Captions(culture);
  }
}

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
  try {
    ConnectionPool connections(databaseFile, 0);
    ConnectionPool::Lease lease = connections.Take();
    return ReportView(query, lease, nullptr);
  } catch (const std::exception& e) {
    const Culture culture = CultureOf(query);
    return {500, ErrorPage(culture, 500, Word(culture, kServerError), ""), e.what(), nullptr, {},
            {}};
  }
}

Page ReportView(const QueryLookup& query, ConnectionPool::Lease& lease, PageCache* pages) {
  Culture culture = Culture::Simplified;
  try {
    const ReportRequest request = ReadRequest(query, culture);
    Page page;
    // The address as its page links name it: every key that decides what
    // the page shows, with its signature and page number.
    const std::optional<uint64_t> generation = lease.Generation();
    const bool keep = pages && generation && !request.Workbook;
    const std::string key = keep ? PageAddress(request, request.PageNo) : "";
    if (keep) page.Kept = pages->Find(key, *generation);
    if (!page.Kept) Render(request, lease, keep ? pages : nullptr, key, page);
    return page;
  } catch (const Refusal& refusal) {
    // What was wrong with the address is shown to its caller; a missing
    // table's name is the operator's business.
    return {refusal.Status,
            ErrorPage(culture, refusal.Status, Word(culture, refusal.Word),
                      refusal.Status == 400 ? refusal.what() : ""),
            refusal.what(),
            nullptr,
            {},
            {}};
  } catch (const std::exception& e) {
    lease.Discard();
    return {500, ErrorPage(culture, 500, Word(culture, kServerError), ""), e.what(), nullptr, {},
            {}};
  }
}

Page ForbiddenPage(const QueryLookup& query, const std::string& why) {
  const Culture culture = CultureOf(query);
  return {403, ErrorPage(culture, 403, Word(culture, kForbidden), ""), why, nullptr, {}, {}};
}

Page RefusedPage(const QueryLookup& query, const std::string& why) {
  const Culture culture = CultureOf(query);
  return {400, ErrorPage(culture, 400, Word(culture, kBadRequest), why), why, nullptr, {}, {}};
}

}  // namespace webreport
