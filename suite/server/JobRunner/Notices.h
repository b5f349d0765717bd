#pragma once

// The notices of a run's end. A job names who is told and how in its
// environment's notify field: a recipient list (XML: each recipient's code,
// mobile, mail and three flags: message, short message, mail) in the
// current generation, a method number (1 none, 2 message, 3 short message,
// 4 both, for the job's user) in the earlier one. The notices are written
// into an outbox with the run's end, one per run, recipient and channel,
// and sent after it, each claimed by one sender with a lease as runs are:
// messages into the user's messages of the desktop host, mail through the
// installation's SMTP relay, short messages through its gateway. A notice
// that cannot be sent is tried again later, a few times.
//
// A notice is marked as being sent, its attempt counted, in a transaction
// of its own before it is handed on, so a sender that dies leaves it marked.
// A mail or short message whose sender died may have gone out already:
// whichever sender sees it first tries it again only after its lease and a
// delay that grows with its attempts, and gives it up after the last one,
// so that a sender dying again and again repeats it a few times at most. A
// message is stored once per run and user however often it is tried, so it
// is tried again as soon as its lease runs out.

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

/* Who is told of a run of a job of JobUser, and how, from Notify (the
   request's notify field: the recipient list or the method number).
   Addresses missing from the list are taken from the user master
   (app_user); a notice without an address is kept (it fails when sent,
   saying why). A text that is no recipient
   list (or "N", or empty) tells nobody. The list is read by
   SafeXml::Parse; a list it refuses, or one with an address over
   kMaxAddressBytes, tells nobody either, and Refused (when given) says why
   ("" otherwise). */
std::vector<TNotice> NoticesOf(suitedb::Database& db, const platform::Variant& notify,
                               const std::string& jobUser, std::string* refused = nullptr);

/* Whether Recipient of a notice of a run of Program may be given the
   prices and amounts: a user of the suite (app_user) with the price right
   on the program (identity::MaySeePrices). Anybody else, a bare mail
   address among them, gets the view of the least right: no prices. */
bool RecipientMaySeePrices(suitedb::Database& db, const std::string& recipient,
                           const std::string& program);

/* Whether a run of a job of JobUser and Program whose notify field is
   Notify mails somebody who may not see prices (RecipientMaySeePrices):
   the runner then asks the work library for the outputs without prices
   too (JobRequest::kNoPriceCopy). */
bool MailsSomebodyWithoutPrices(suitedb::Database& db, const platform::Variant& notify,
                                const std::string& jobUser, const std::string& program);

/* Whether an output file is of the set without prices (its name ends in
   JobRequest::kNoPriceSuffix before the extension). */
bool IsNoPriceOutput(const std::string& file);

/* The outputs of a run that a recipient is given: with a set without
   prices among them, that set for a recipient who may not see prices
   (MayPrices false) and the others for one who may; all of them
   otherwise. */
std::vector<std::string> OutputsFor(const std::vector<std::string>& outputs, bool mayPrices);

/* Writes the notices of a run's end into the outbox (once: a notice already
   there stays as it is), for a job of User whose notify field is Notify.
   Inside the caller's transaction. Returns why the recipient list was
   refused ("" when it was not), for the run's message. */
std::string WriteNotices(suitedb::Database& db, const std::string& jobId, int runNo, int64_t now,
                         const platform::Variant& notify, const std::string& user);

inline constexpr int kMaxNoticeAttempts = 5;

/* How long the link of a mail to a run's output on the web-report site
   (suitedb::kRunOutputWebPath, signed by identity::SignWebAddress) is good
   for. */
inline constexpr int64_t kMailLinkLifetime = 7 * 24 * 60 * 60;

/* How long after its lease ran out a mail or short message whose sender
   died during its attempt number Attempts (1 to kMaxNoticeAttempts - 1)
   waits before it is tried again, in seconds: 30 s, 2 min, 10 min, 1 h. */
int64_t AbandonedNoticeDelay(int attempts);

/* Sends the notices due by Now, each claimed for Owner with a lease and
   marked as being sent before it goes, until none is left; a failure is
   tried again later (after 10 s, 20 s, 40 s, ...) and given up after
   kMaxNoticeAttempts, and so is a notice whose sender died (see above;
   given up once its lease ran out after the last attempt, saying so).
   Returns how many were sent.

   A mail is multipart/mixed: a multipart/alternative text and HTML part,
   then the run's outputs attached (base64, file names as RFC 2231
   parameters), from the database's copies, else the recorded files. Its
   subject names the report and the day the run is for, the subject and the
   recipient's name (from the user master) as RFC 2047 encoded-words. A
   recipient who may not see prices (RecipientMaySeePrices) is given the
   outputs without them when the run wrote such a set (OutputsFor), in
   attachments, links and texts alike. A mail whose run recorded outputs of
   which none is left (neither the database's copy nor the file) is not
   sent: the notice fails saying the outputs are gone. When
   the outputs together are larger than the configured limit
   (suitedb::ServerConfig::MailAttachmentLimit), or the relay refuses the
   mail for its size (552), the mail (sent again at once in the second
   case) carries links to the outputs on the web-report site instead
   (suitedb::kRunOutputWebPath) and says why. Its Message-ID is the run's and the
   recipient's, whatever is sent and however often. */
int SendDueNotices(suitedb::Database& db, const std::string& owner, int64_t now, int64_t nowMs,
                   int64_t leaseMs = 60000);

/* A mail address that can go into a mail's header as it is: one address,
   no blanks, line breaks, quotes, angle brackets, commas or semicolons. */
bool IsPlainMailAddress(const std::string& address);

}  // namespace jobrunner
