#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "suite/db/Database.h"

namespace identity {

/* The server's signature on a web-report address, so that the site shows a
   page only for an address the application server issued to its own user.

   The secret is 32 random bytes kept in the suite's database (table
   server_secret, by name), made by the first process that needs it; every
   process that reads the database signs and checks with the same one.

   The signature is HMAC-SHA256 with the secret "web-report" over the
   address's keys that decide what a page shows, each as "key=value\n" in
   this order, with the value as it stands in the address, decoded (a key
   the address lacks counts as empty): UserID, CompanyID, DbName, ReportID,
   ExtName, MainTable, IsPageBreak, SendKey and Expires (the last moment the
   address is good for, seconds since 1970 UTC). Culture (the language) and
   Page (the pages of one report share a token) are not signed. The address
   carries it as Expires=<seconds>&Token=<64 lower-case hex digits>. */

inline constexpr char kWebReportSecret[] = "web-report";
/* How long a signed address stays good. */
inline constexpr int64_t kWebAddressLifetime = 2 * 60 * 60;

/* The secret of that name (32 bytes), made first when the database has
   none: the table is added to a database made before it, 32 random bytes
   are inserted unless another process was first, then the stored ones are
   read back. Raises suitedb::DbError, or EIdentityError when the stored
   secret is not 32 bytes. */
std::string ServerSecret(suitedb::Database& db, const std::string& name);

/* The decoded value of the first Key of the address's query ("+" read as
   a space, %XX as its byte), as the site reads it; nullopt when there is
   none. */
std::optional<std::string> WebAddressValue(const std::string& url, const std::string& key);

/* Url with any Expires and Token keys it had taken out and
   "&Expires=<Now + Lifetime>&Token=<signature>" appended (the query kept
   as it is, "?" put first when it had none). Raises EIdentityError when a
   signed value holds a control character (no site page takes one). */
std::string SignWebAddress(suitedb::Database& db, const std::string& url, int64_t now,
                           int64_t lifetime = kWebAddressLifetime);

/* A value of the request's query by key, or nullptr when there is none. */
using WebAddressKeys = std::function<const char*(const char* key)>;

enum class WebAddressCheck {
  Ok,       // signed by this server and not expired
  Missing,  // no Token or no Expires
  Expired,  // signed, but its Expires is past
  Forged,   // a token that is not this server's signature of these keys
};

/* Checks a request's keys against their token (the comparison in constant
   time). Raises suitedb::DbError when the secret cannot be read. */
WebAddressCheck CheckWebAddress(suitedb::Database& db, const WebAddressKeys& keys, int64_t now);
/* The same check with the secret from Secret (the secret "web-report" as
   ServerSecret reads it, e.g. kept by a site while its database has not
   changed), asked for only when the token and expiry have their form. */
WebAddressCheck CheckWebAddress(const std::function<std::string()>& secret,
                                const WebAddressKeys& keys, int64_t now);

/* "ok", "no token", "expired" or "forged", for logs. */
const char* WebAddressCheckText(WebAddressCheck check);

}  // namespace identity
