/*
 * Makes and checks the portal's signed tickets. SignPortalTicket writes the user and company in
 * base64url, the expiry in decimal and an HMAC-SHA256 over the signed lines in hex, joined by
 * dots. CheckPortalTicket splits a ticket at the dots, checks each part's form and rebuilds the
 * same lines through Signed. It verifies the MAC with the portal secret before looking at the
 * expiry, so a changed ticket is reported as Forged, never as merely Expired. Both functions read
 * the secret through ServerSecret on each call.
 */
#include "suite/server/identity/PortalTicket.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

#include "suite/server/identity/Users.h"
#include "suite/server/identity/WebToken.h"

namespace identity {

namespace {

// Longer than any ticket this server makes for ids the users table takes.
constexpr size_t kMaxTicketBytes = 2048;
// The URL-safe alphabet without '=' padding means a ticket holds only letters, digits, '-', '_'
// and the dots between parts.
constexpr int kBase64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string Signed(const std::string& user, const std::string& company,
                   const std::string& expires) {
  // The MAC covers these lines, built the same way when signing and when checking, so both sides
  // must produce them byte for byte.
  return "portal-ticket\nuser=" + user + "\ncompany=" + company + "\nexpires=" + expires + "\n";
}

std::string Base64(const std::string& bytes) {
  // ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes. Base64 text never
  // contains a NUL, so cutting at the first NUL leaves exactly the encoded text.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kBase64), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), kBase64);
  text.resize(text.find('\0'));
  return text;
}

// The bytes of a base64url text without padding, or false when it is not
// one (its whole text must decode).
bool FromBase64(const std::string& text, std::string& bytes) {
  // Decoded bytes are never longer than the text, so the text's length gives enough room.
  bytes.assign(text.size(), '\0');
  size_t length = 0;
  const char* end = nullptr;
  // When it is given end, sodium_base642bin stops at the first character outside the alphabet
  // without failing. Requiring end at the text's end makes "D S" fail instead of decoding only
  // "D".
  if (text.empty() ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, kBase64) != 0 ||
      end != text.data() + text.size())
    return false;
  bytes.resize(length);
  // An empty decoded id is refused, matching SignPortalTicket's refusal of empty ids.
  return !bytes.empty();
}

bool AllDigits(const std::string& text) {
  // At most 18 digits keeps the value below 10^18, inside int64_t, so the strtoll call later
  // cannot overflow. Signs and spaces are refused.
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Splits at every dot and keeps empty parts, so "a..b" gives three parts and a trailing dot gives
// an empty last part. Any input gives at least one part.
std::vector<std::string> Parts(const std::string& ticket) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t dot = ticket.find('.', at);
    parts.push_back(ticket.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
    if (dot == std::string::npos) return parts;
    at = dot + 1;
  }
}

}  // namespace

std::string SignPortalTicket(suitedb::Database& db, const std::string& user,
                             const std::string& company, int64_t now, int64_t lifetime) {
  if (user.empty() || company.empty())
    throw EIdentityError("a portal ticket names a user and a company");
  // For example, now 1800000000 with the default lifetime of 600 gives "1800000600".
  const std::string expires = std::to_string(now + lifetime);
  const std::string text = Signed(user, company, expires);
  const std::string secret = ServerSecret(db, kPortalSecret);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  // The key is read as crypto_auth_hmacsha256_KEYBYTES bytes from the secret's data.
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         reinterpret_cast<const unsigned char*>(secret.data()));
  char hex[2 * sizeof mac + 1];
  // hex holds 64 lower-case digits plus the NUL that sodium_bin2hex writes.
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return Base64(user) + "." + Base64(company) + "." + expires + "." + hex;
}

PortalTicketCheck CheckPortalTicket(suitedb::Database& db, const std::string& ticket, int64_t now,
                                    PortalTicketHolder* holder) {
  if (ticket.empty()) return PortalTicketCheck::Missing;
  // An overlong input is refused before Parts copies it or any decoding starts.
  if (ticket.size() > kMaxTicketBytes) return PortalTicketCheck::Forged;
  const std::vector<std::string> parts = Parts(ticket);
  std::string user, company;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  size_t length = 0;
  // A fault in the form ends as Forged before the secret is read. That means anything other than
  // four parts, either id not nonempty base64url, an expiry that is not digits only, or a
  // signature that is not exactly 64 hex digits giving 32 bytes.
  if (parts.size() != 4 || !FromBase64(parts[0], user) || !FromBase64(parts[1], company) ||
      !AllDigits(parts[2]) || parts[3].size() != 2 * sizeof mac ||
      sodium_hex2bin(mac, sizeof mac, parts[3].data(), parts[3].size(), nullptr, &length,
                     nullptr) != 0 ||
      length != sizeof mac)
    return PortalTicketCheck::Forged;
  const std::string text = Signed(user, company, parts[2]);
  const std::string secret = ServerSecret(db, kPortalSecret);
  // The verify call compares in constant time, and it runs before the expiry test, so an altered
  // expiry fails here.
  if (crypto_auth_hmacsha256_verify(mac, reinterpret_cast<const unsigned char*>(text.data()),
                                    text.size(),
                                    reinterpret_cast<const unsigned char*>(secret.data())) != 0)
    return PortalTicketCheck::Forged;
  // The expiry is digits only and at most 18 long, so strtoll gives its exact value.
  const int64_t expires = std::strtoll(parts[2].c_str(), nullptr, 10);
  // A ticket is still good in the second equal to its expiry; one second later it is Expired.
  if (expires < now) return PortalTicketCheck::Expired;
  // Holder is written only on Ok, so a failed check leaves it as the caller gave it.
  if (holder) *holder = {user, company, expires};
  return PortalTicketCheck::Ok;
}

const char* PortalTicketCheckText(PortalTicketCheck check) {
  switch (check) {
    case PortalTicketCheck::Ok:
      return "ok";
    case PortalTicketCheck::Missing:
      return "no ticket";
    case PortalTicketCheck::Expired:
      return "expired";
    case PortalTicketCheck::Forged:
      return "forged";
  }
  // Reached only for a value outside the four named ones, which is then reported as forged.
  return "forged";
}

}  // namespace identity
