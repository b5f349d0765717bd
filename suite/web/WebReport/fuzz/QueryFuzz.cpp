// Fuzz target for the web-report site's query (libFuzzer): the input is a
// request's query string, split and unescaped as the HTTP library does,
// whose keys the report page reads from a seeded database holding one
// table of prepared data (PVQR8200000120261213120000FUZZA). Besides the
// sanitizers' checks, every query gets a page: the report (read to its end
// as the site streams it), or a refusal that says why; never a server error,
// since the database is sound. Each
// value is also written as the log writes a client's text, which must come
// out printable.

#include <microhttpd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "suite/web/HttpSite/HttpSite.h"
#include "suite/server/PVQR82S/ReceiptJob.h"
#include "suite/server/PVQR82S/test/JobValues.h"
#include "suite/web/WebReport/ReportPage.h"
#include "suite/db/Database.h"
#include "suite/db/fuzz/FuzzDatabase.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

const std::string& Database() {
  static const std::string file = [] {
    suitedb::Database db = suitedb::Database::Open(fuzzdb::File());
    pvqr82s::TJobArgs args;
    args.JobId = "00000120261213120000";
    args.JobKey = "FUZZ";
    args.DataType = "A";
    args.CompanyId = "VRK";
    args.UserId = "DS";
    args.DbName = "VRKDEMO";
    args.Kind = "CR";
    args.Values = pvqr82s::test::AllReceiptsValues("20240101", "20240131", "20261213");
    args.Generate = false;
    pvqr82s::RunJob(args, db, fuzzdb::Folder());
    return fuzzdb::File();
  }();
  return file;
}

std::string Unescaped(std::string_view text) {
  std::string value(text);
  value.resize(MHD_http_unescape(value.data()));
  return value;
}

// Key and value pairs as the HTTP library reads a query: "&" between them,
// the first "=" in each, the first of a key wins.
std::map<std::string, std::string> Split(std::string_view query) {
  std::map<std::string, std::string> keys;
  while (!query.empty()) {
    const size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    const size_t equals = pair.find('=');
    keys.emplace(Unescaped(pair.substr(0, equals)), equals == std::string_view::npos
                                                        ? std::string()
                                                        : Unescaped(pair.substr(equals + 1)));
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  if (query.find('\0') != std::string_view::npos) return -1;  // no such request line
  const std::map<std::string, std::string> keys = Split(query);
  const webreport::Page page = webreport::ReportView(
      [&](const char* key) -> const char* {
        const auto found = keys.find(key);
        return found == keys.end() ? nullptr : found->second.c_str();
      },
      Database());
  Require(page.Status == 200 || page.Status == 400 || page.Status == 404);
  Require((page.Status == 200) == page.Why.empty());
  if (page.Status == 200) {
    // The report's page is read as the site sends it, in pieces, and is
    // never held whole.
    Require(page.Report != nullptr);
    char piece[16384];
    size_t total = 0;
    while (const size_t n = page.Report->Read(piece, sizeof piece)) total += n;
    Require(total > 0 && page.Report->PeakHeld() <= 4 * sizeof piece);
  } else {
    Require(!page.Html.empty());
  }
  for (const auto& [key, value] : keys) {
    const std::string logged = httpsite::Loggable(value);
    Require(logged.size() <= 4 * 100 + 3);
    for (unsigned char c : logged) Require(c >= 0x20 && c < 0x7F);
  }
  return 0;
}
