#pragma once

#include <string>

#include "suite/db/Database.h"

namespace webreport {

/* Points the table web_site at the site at Address (as SiteServer's
   SiteAddress gives it): every active site on this machine (an address of
   http://127.0.0.1: or http://localhost:) gets Address; when no site is
   active at all, the site MAIN is added with it. Sites on other hosts are
   the operator's and stay as they are. Returns a line for the installer:
   what it did. Raises suitedb::DbError when the table cannot be written. */
std::string RegisterSite(suitedb::Database& db, const std::string& address);

}  // namespace webreport
