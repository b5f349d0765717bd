#pragma once

#include <cstdint>
#include <string>

#include "suite/db/Database.h"

namespace identity {

/* The server's ticket for the company portal: a short-lived proof that the
   application server's signed-in user of a company asks, so that the
   portal answers its users only to the suite's own users, each for the
   company it signed in to.

   A ticket is four parts joined by ".":

     <user id> . <company id> . <expires> . <signature>

   user and company as stored (base64url without padding, so that any
   bytes fit an HTTP header), Expires the last moment the ticket is good
   for (seconds since 1970 UTC, decimal), and the signature HMAC-SHA256 in
   64 lower-case hex digits of the lines

     "portal-ticket\nuser=<user id>\ncompany=<company id>\nexpires=<expires>\n"

   keyed with the server's secret "portal" (ServerSecret, WebToken.h): a
   secret of its own, and a text no web-report signature covers, so that a
   web-report token never passes as a ticket nor a ticket as a token. */

inline constexpr char kPortalSecret[] = "portal";
/* How long a ticket stays good. */
inline constexpr int64_t kPortalTicketLifetime = 10 * 60;

/* A ticket for User of Company, good until Now + Lifetime. Raises
   EIdentityError for an empty user or company, suitedb::DbError when the
   secret cannot be read or made. */
std::string SignPortalTicket(suitedb::Database& db, const std::string& user,
                             const std::string& company, int64_t now,
                             int64_t lifetime = kPortalTicketLifetime);

enum class PortalTicketCheck {
  Ok,       // signed by this server and not expired
  Missing,  // no ticket
  Expired,  // signed, but its Expires is past
  Forged,   // not a ticket of this server's (malformed, changed, another secret)
};

/* What a ticket names; filled only when it is Ok. */
struct PortalTicketHolder {
  std::string UserId;
  std::string CompanyId;
  int64_t Expires = 0;
};

/* Checks Ticket against the server's secret (the signature compared in
   constant time) and, when it is Ok, tells whom it names in Holder.
   Raises suitedb::DbError when the secret cannot be read. */
PortalTicketCheck CheckPortalTicket(suitedb::Database& db, const std::string& ticket, int64_t now,
                                    PortalTicketHolder* holder = nullptr);

/* "ok", "no ticket", "expired" or "forged", for logs. */
const char* PortalTicketCheckText(PortalTicketCheck check);

}  // namespace identity
