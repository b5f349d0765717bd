#include "suite/db/Deliveries.h"

namespace suitedb {

namespace {

// The token is cleared when an attempt ends.
constexpr const char* kFailed = kFailedDeliverySql;

DeliveryState StateOf(const std::string& status, const std::string& error,
                      const std::string& token) {
  if (status == "S") return DeliveryState::Sent;
  if (status == "F") return DeliveryState::GivenUp;
  if (!token.empty()) return DeliveryState::Sending;
  return error.empty() ? DeliveryState::Waiting : DeliveryState::Failed;
}

}  // namespace

std::vector<Delivery> RunDeliveries(Database& db, const std::string& jobId, int64_t runNo) {
  Statement q = db.Prepare(
      "SELECT recipient, channel, address, status, attempts, sent_at, tried_at, last_error, token "
      "FROM notice_outbox WHERE job_id = ? AND run_no = ? ORDER BY channel, recipient");
  q.BindAll({jobId, runNo});
  std::vector<Delivery> rows;
  while (q.Step()) {
    Delivery d;
    d.Recipient = q.ColumnText(0);
    d.Channel = q.ColumnText(1).c_str()[0];
    d.Address = q.ColumnText(2);
    d.State = StateOf(q.ColumnText(3), q.ColumnText(7), q.ColumnText(8));
    d.Attempts = static_cast<int>(q.ColumnInt(4));
    d.LastAt = d.State == DeliveryState::Sent ? q.ColumnText(5) : q.ColumnText(6);
    d.Reason = d.State == DeliveryState::Sent ? "" : q.ColumnText(7);
    rows.push_back(std::move(d));
  }
  return rows;
}

DeliveryCount CountDeliveries(Database& db, const std::string& jobId, int64_t runNo) {
  Statement q = db.Prepare(
      std::string("SELECT count(*), coalesce(sum(CASE WHEN status = 'S' THEN 1 ELSE 0 END), 0), "
                  "coalesce(sum(CASE WHEN ") +
      kFailed + " THEN 1 ELSE 0 END), 0) FROM notice_outbox WHERE job_id = ? AND run_no = ?");
  q.BindAll({jobId, runNo});
  DeliveryCount count;
  if (q.Step()) {
    count.Total = static_cast<int>(q.ColumnInt(0));
    count.Sent = static_cast<int>(q.ColumnInt(1));
    count.Failed = static_cast<int>(q.ColumnInt(2));
  }
  return count;
}

std::string DeliverySummary(const DeliveryCount& count) {
  if (count.Total == 0) return "";
  std::string text =
      std::to_string(count.Sent) + " of " + std::to_string(count.Total) + " delivered";
  if (count.Failed > 0) text += ", " + std::to_string(count.Failed) + " failed";
  return text;
}

const char* DeliveryStateWord(DeliveryState state) {
  switch (state) {
    case DeliveryState::Waiting:
      return "waiting";
    case DeliveryState::Sending:
      return "sending";
    case DeliveryState::Sent:
      return "sent";
    case DeliveryState::Failed:
      return "failed";
    case DeliveryState::GivenUp:
      return "given up";
  }
  return "";
}

int ResendFailedDeliveries(Database& db, const std::string& jobId, int64_t runNo,
                           const std::string& recipient, int64_t now) {
  WriterTurn turn(db);
  return db.Execute(
      std::string("UPDATE notice_outbox SET status = 'P', attempts = 0, next_try = ?, "
                  "lease_until = 0, last_error = '' WHERE job_id = ? AND run_no = ? "
                  "AND (? = '' OR recipient = ?) AND ") +
          kFailed,
      {now, jobId, runNo, recipient, recipient});
}

}  // namespace suitedb
