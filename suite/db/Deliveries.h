#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suite/db/Database.h"

namespace suitedb {

/* The delivery ledger of the runs' notices: the rows of notice_outbox, one
   per run, recipient and channel, as a user or an operator reads them. */
enum class DeliveryState {
  Waiting,  // not tried yet, or set back to be tried afresh
  Sending,  // an attempt under way
  Sent,
  Failed,   // the last attempt failed; it is tried again
  GivenUp,  // failed for good
};

struct Delivery {
  std::string Recipient;
  char Channel = 'M';  // M message, S short message, E mail
  std::string Address;
  DeliveryState State = DeliveryState::Waiting;
  int Attempts = 0;
  std::string LastAt;  // when it was sent, else when it was last tried ("" never)
  std::string Reason;  // why the last attempt failed ("" when none did)
};

/* The notices of one run, by channel and recipient. */
std::vector<Delivery> RunDeliveries(Database& db, const std::string& jobId, int64_t runNo);

struct DeliveryCount {
  int Total = 0;
  int Sent = 0;
  int Failed = 0;  // failed or given up
};

/* The condition (on a row of notice_outbox) of a notice that failed: its
   last attempt ended with an error and none is under way, or it was given
   up. */
inline constexpr char kFailedDeliverySql[] =
    "(status = 'F' OR (status = 'P' AND last_error <> '' AND token = ''))";

/* How many notices a run has, and how many of them were sent or failed. */
DeliveryCount CountDeliveries(Database& db, const std::string& jobId, int64_t runNo);

/* "2 of 3 delivered, 1 failed" ("" for a run that tells nobody). */
std::string DeliverySummary(const DeliveryCount& count);

/* The word for a state: "waiting", "sending", "sent", "failed", "given up". */
const char* DeliveryStateWord(DeliveryState state);

/* Sets the run's failed and given-up notices (those of Recipient alone when
   it is not empty) back to waiting, due at Now, their attempts counted
   afresh; a notice sent or being sent stays as it is. The mail is the same
   one (its Message-ID is made from the run and the recipient), sent to a
   recipient who did not get it. Returns how many were set back. */
int ResendFailedDeliveries(Database& db, const std::string& jobId, int64_t runNo,
                           const std::string& recipient, int64_t now);

}  // namespace suitedb
