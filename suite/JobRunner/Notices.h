#pragma once

// The notices of a run's end. A job names who is told and how in its
// environment field 12: a recipient list (XML: each recipient's code,
// mobile, mail and three flags: message, short message, mail) in the
// current generation, a method number (1 none, 2 message, 3 short message,
// 4 both, for the job's user) in the earlier one. The notices are written
// into an outbox with the run's end, one per run, recipient and channel,
// and sent after it, each claimed by one sender with a lease as runs are:
// messages into the user's messages of the desktop host, mail through the
// installation's SMTP relay, short messages through its gateway. A notice
// that cannot be sent is tried again later, a few times.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "suite/db/Database.h"

namespace jobrunner {

struct TNotice {
  std::string Recipient;
  char Channel = 'M';   // M message, S short message, E mail
  std::string Address;  // mobile number or mail address ("" for a message)
};

/* The longest mail address or mobile number a notice is sent to. */
inline constexpr size_t kMaxAddressBytes = 254;

/* Who is told of a run of a job of JobUser, and how, from Field12 (the
   recipient list or the method number). Addresses missing from the list
   are taken from the user master (app_user); a notice without an address
   is kept (it fails when sent, saying why). A text that is no recipient
   list (or "N", or empty) tells nobody. The list is read by
   SafeXml::Parse; a list it refuses, or one with an address over
   kMaxAddressBytes, tells nobody either, and Refused (when given) says why
   ("" otherwise). */
std::vector<TNotice> NoticesOf(suitedb::Database& db, const platform::Variant& field12,
                               const std::string& jobUser, std::string* refused = nullptr);

/* Writes the notices of a run's end into the outbox (once: a notice already
   there stays as it is), for a job of User whose field 12 is Field12.
   Inside the caller's transaction. Returns why the recipient list was
   refused ("" when it was not), for the run's message. */
std::string WriteNotices(suitedb::Database& db, const std::string& jobId, int runNo, int64_t now,
                         const platform::Variant& field12, const std::string& user);

inline constexpr int kMaxNoticeAttempts = 5;

/* Sends the notices due by Now, each claimed for Owner with a lease, until
   none is left; a failure is tried again later (after 10 s, 20 s, 40 s,
   ...) and given up after kMaxNoticeAttempts. Returns how many were sent. */
int SendDueNotices(suitedb::Database& db, const std::string& owner, int64_t now, int64_t nowMs,
                   int64_t leaseMs = 60000);

/* A mail address that can go into a mail's header as it is: one address,
   no blanks, line breaks, quotes, angle brackets, commas or semicolons. */
bool IsPlainMailAddress(const std::string& address);

}  // namespace jobrunner
