/*
 * Signs and checks web-report addresses with HMAC-SHA256 under a secret kept per database.
 * QueryParts splits an address's query into decoded key/value parts. SignWebAddress drops any
 * earlier Expires and Token, builds the Canonical text from the first value of each signed key,
 * and appends the new expiry and hex token. CheckWebAddress rebuilds the same Canonical text from
 * the request's keys and verifies the token, so signer and checker agree only while both decode
 * values alike and walk kSignedKeys in the same order. Both paths get the secret through
 * ServerSecret, which makes it on first need.
 */
#include "suite/server/identity/WebToken.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

#include "suite/db/Seed.h"
#include "suite/server/identity/Users.h"

namespace identity {

namespace {

// The keys that decide what a page shows, in the order they are signed;
// Expires comes last.
constexpr const char* kSignedKeys[] = {"UserID",    "CompanyID",   "DbName",  "ReportID", "ExtName",
                                       "MainTable", "IsPageBreak", "SendKey", "Expires"};

// Nullopt when no row has that name.
std::optional<std::string> ReadSecret(suitedb::Database& db, const std::string& name) {
  return db.QueryText("SELECT value FROM server_secret WHERE name = ?", {name});
}

// The value 0 to 15 of a hex digit of either case, or -1, which callers test with >= 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query text decoded as the site's HTTP library decodes it.
std::string Decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      // Only a '%' followed by two hex digits is decoded, so "%zz", or a '%' with fewer than two
      // characters after it, is kept as written; i then skips the two digits.
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Key and Value are decoded for comparing and signing, while Text keeps the raw part so that a
// signed address repeats the query as it was written.
struct QueryPart {
  std::string Key, Value;  // decoded
  std::string Text;        // as written
};

// The url's query split at "&" (without the fragment); Start is where the
// query begins (after "?"), npos when there is none.
std::vector<QueryPart> QueryParts(const std::string& url, size_t& start, size_t& end) {
  // The query ends at the fragment, so a '&' after '#' is ignored, and a '?' found only after '#'
  // means there is no query.
  end = url.find('#');
  if (end == std::string::npos) end = url.size();
  start = url.find('?');
  std::vector<QueryPart> parts;
  if (start == std::string::npos || start > end) {
    start = std::string::npos;
    return parts;
  }
  // Start moves past the '?', so the head that SignWebAddress keeps ends with it.
  ++start;
  for (size_t at = start; at < end;) {
    size_t next = url.find('&', at);
    if (next == std::string::npos || next > end) next = end;
    const std::string text = url.substr(at, next - at);
    // Empty parts, as from "&&" or a trailing "&", are skipped; a part without '=' gets an empty
    // value.
    if (!text.empty()) {
      const size_t equals = text.find('=');
      parts.push_back({Decoded(text.substr(0, equals)),
                       equals == std::string::npos ? "" : Decoded(text.substr(equals + 1)), text});
    }
    at = next + 1;
  }
  return parts;
}

// The text signed: each signed key and its value (as Value gives it), one a
// line, in the fixed order.
std::string Canonical(const std::function<std::string(const char*)>& value) {
  // Every key gets a line even when the lookup gives an empty value, so an absent key and an empty
  // one sign alike.
  std::string text;
  for (const char* key : kSignedKeys) text += std::string(key) + "=" + value(key) + "\n";
  return text;
}

void Hmac(const std::string& secret, const std::string& text,
          unsigned char (&mac)[crypto_auth_hmacsha256_BYTES]) {
  // The HMAC reads crypto_auth_hmacsha256_KEYBYTES bytes of the secret; ServerSecret's size check
  // makes sure it holds that many.
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         reinterpret_cast<const unsigned char*>(secret.data()));
}

bool AllDigits(const char* text) {
  // Null or empty text is not a number, nor is any sign, dot or exponent, so "1e12" fails.
  if (!text || !*text) return false;
  for (const char* c = text; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

}  // namespace

std::string ServerSecret(suitedb::Database& db, const std::string& name) {
  // sodium_init must succeed before randombytes_buf and the other libsodium calls below.
  if (sodium_init() < 0) throw EIdentityError("the random source cannot start");
  if (!db.HasTable("server_secret")) suitedb::EnsureUserTables(db);
  std::optional<std::string> secret = ReadSecret(db, name);
  if (!secret) {
    // Another process may be making it at the same moment: the first
    // insert wins and both read the one kept.
    unsigned char bytes[crypto_auth_hmacsha256_KEYBYTES];
    randombytes_buf(bytes, sizeof bytes);
    // When several processes race, INSERT OR IGNORE keeps the first row, and the second ReadSecret
    // returns that row to each of them.
    db.Execute("INSERT OR IGNORE INTO server_secret (name, value) VALUES (?, ?)",
               {name, suitedb::Blob{
                          std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)}});
    // The random bytes are wiped from the stack once they are written.
    sodium_memzero(bytes, sizeof bytes);
    secret = ReadSecret(db, name);
  }
  // An existing row of the wrong length is refused as well, not used as a key.
  if (!secret || secret->size() != crypto_auth_hmacsha256_KEYBYTES)
    throw EIdentityError("the server's secret '" + name + "' is not " +
                         std::to_string(crypto_auth_hmacsha256_KEYBYTES) + " bytes");
  return *secret;
}

std::optional<std::string> WebAddressValue(const std::string& url, const std::string& key) {
  size_t start = 0, end = 0;
  // Only the first part with the key counts; later duplicates are ignored.
  for (const QueryPart& part : QueryParts(url, start, end))
    if (part.Key == key) return part.Value;
  return std::nullopt;
}

std::string SignWebAddress(suitedb::Database& db, const std::string& url, int64_t now,
                           int64_t lifetime) {
  size_t start = 0, end = 0;
  const std::vector<QueryPart> parts = QueryParts(url, start, end);
  // The address without an earlier signature: the site reads the first of
  // a key, which must be the new one.
  std::string query;
  // Each kept part's raw Text is joined again with '&'.
  for (const QueryPart& part : parts)
    if (part.Key != "Expires" && part.Key != "Token")
      query += (query.empty() ? "" : "&") + part.Text;
  // For example now 1800000000 with the default lifetime of 7200 gives Expires=1800007200.
  const std::string expires = std::to_string(now + lifetime);
  const std::string text = Canonical([&](const char* key) -> std::string {
    if (std::string(key) == "Expires") return expires;
    for (const QueryPart& part : parts)
      if (part.Key == key) {
        // A control character, such as a decoded newline, could make one value read as further
        // "key=value" lines of the canonical text, so signing refuses it.
        for (const unsigned char c : part.Value)
          if (c < 0x20 || c == 0x7F)
            throw EIdentityError(std::string("the address's ") + key +
                                 " holds a control character");
        return part.Value;
      }
    return "";
  });
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  Hmac(ServerSecret(db, kWebReportSecret), text, mac);
  char hex[2 * sizeof mac + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  const std::string head =
      start == std::string::npos ? url.substr(0, end) + "?" : url.substr(0, start);
  // Any fragment comes last, after the token.
  return head + query + (query.empty() ? "" : "&") + "Expires=" + expires + "&Token=" + hex +
         url.substr(end);
}

WebAddressCheck CheckWebAddress(suitedb::Database& db, const WebAddressKeys& keys, int64_t now) {
  return CheckWebAddress([&db] { return ServerSecret(db, kWebReportSecret); }, keys, now);
}

WebAddressCheck CheckWebAddress(const std::function<std::string()>& secret,
                                const WebAddressKeys& keys, int64_t now) {
  const char* token = keys("Token");
  const char* expires = keys("Expires");
  // An empty Token or Expires counts as absent: Missing, not Forged.
  if (!token || !*token || !expires || !*expires) return WebAddressCheck::Missing;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  size_t length = 0;
  const std::string hex = token;
  // The token must be exactly 64 hex characters that decode to 32 bytes, and the expiry at most 18
  // digits, which keeps it below 10^18 and so within strtoll's int64 range; any other form is
  // Forged before the secret is read.
  if (hex.size() != 2 * sizeof mac ||
      sodium_hex2bin(mac, sizeof mac, hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != sizeof mac || !AllDigits(expires) || std::string(expires).size() > 18)
    return WebAddressCheck::Forged;
  // The keys must give values already decoded, as WebAddressValue gives them, for this text to
  // match the one signed.
  const std::string text = Canonical([&](const char* key) -> std::string {
    const char* value = keys(key);
    return value ? value : "";
  });
  const std::string key = secret();
  if (key.size() != crypto_auth_hmacsha256_KEYBYTES)
    throw EIdentityError("the server's secret is not " +
                         std::to_string(crypto_auth_hmacsha256_KEYBYTES) + " bytes");
  // The signature is checked before the expiry, so a changed Expires gives Forged, not Expired.
  if (crypto_auth_hmacsha256_verify(mac, reinterpret_cast<const unsigned char*>(text.data()),
                                    text.size(),
                                    reinterpret_cast<const unsigned char*>(key.data())) != 0)
    return WebAddressCheck::Forged;
  // An expiry equal to now is still Ok.
  if (std::strtoll(expires, nullptr, 10) < now) return WebAddressCheck::Expired;
  return WebAddressCheck::Ok;
}

const char* WebAddressCheckText(WebAddressCheck check) {
  switch (check) {
    case WebAddressCheck::Ok:
      return "ok";
    case WebAddressCheck::Missing:
      return "no token";
    case WebAddressCheck::Expired:
      return "expired";
    case WebAddressCheck::Forged:
      return "forged";
  }
  // A value outside the enumerators also reads as forged.
  return "forged";
}

}  // namespace identity
