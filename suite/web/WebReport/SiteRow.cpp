/*
 * Records the site's address in web_site inside one transaction and returns a line saying which of
 * three outcomes happened.
 */
#include "suite/web/WebReport/SiteRow.h"

#include "suite/db/Text.h"

namespace webreport {

std::string RegisterSite(suitedb::Database& db, const std::string& address) {
  suitedb::Transaction transaction(db);
  const int changed = db.Execute(
      "UPDATE web_site SET url = ?1 WHERE active = 'Y' AND url <> ?1 AND "
      "(url LIKE 'http://127.0.0.1:%' OR url LIKE 'http://localhost:%')",
      {address});
  std::string done;
  // Only rows whose url differs are counted, so a second run with the same address changes nothing
  // here and goes on to the next checks.
  if (changed > 0) {
    done = "pointed " + std::to_string(changed) + " site(s) at " + address;
  } else if (!db.QueryText("SELECT 1 FROM web_site WHERE active = 'Y'", {})) {
    // With no active site, MAIN is inserted, or an existing MAIN row is rewritten and made active
    // rather than failing on its key.
    db.Execute(
        "INSERT INTO web_site (site_id, url, description, active) VALUES ('MAIN', ?1, ?2, 'Y') "
        "ON CONFLICT (site_id) DO UPDATE SET url = excluded.url, description = "
        "excluded.description, active = excluded.active",
        {address, suitedb::U8(u8"网页报表主站点")});
    done = "added the site MAIN at " + address;
  } else {
    done = "kept the sites of web_site";
  }
  transaction.Commit();
  return done;
}

}  // namespace webreport
