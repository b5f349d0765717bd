// Who is told of a run's end and how, and the sending of the notices:
// messages for the desktop host, mail to a local sink, short messages
// through the stand-in gateway.

#include "suite/server/JobRunner/Notices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/core/test/CoreTestSupport.h"
#include "runtime/JobRequest.h"
#include "runtime/SafeXml.h"
#include "suite/db/Deliveries.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/Seed.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/server/JobRunner/RunStore.h"
#include "suite/server/JobRunner/Runner.h"
#include "suite/server/identity/WebToken.h"
#include "test/Requests.h"

namespace jobrunner {
namespace {

using namespace jobrunner_test;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

std::string Lines(const std::vector<TNotice>& notices) {
  std::string text;
  for (const TNotice& n : notices) text += n.Recipient + " " + n.Channel + " " + n.Address + ";";
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class NoticesTest : public ::testing::Test {
 protected:
  NoticesTest() : db_(install_.Open()) { suitedb::EnsureRunTables(db_); }

  // A job of DS whose field 12 is Field12, with a run that ended; its
  // notices written as the runner writes them with the run's end.
  std::string JobWithRun(const Variant& field12, const char* status = "D") {
    Variant request = Request(0, Values({Variant("ok")}));
    Variant env = request[0];
    env[12] = field12;
    request[0] = env;
    const std::string id = "00000001" + std::to_string(20261213120000 + jobs_++);
    db_.Execute(
        "INSERT INTO job (seq, job_id, operation, user_id, program_code, status, created_at, "
        "updated_at, request_json) VALUES (?, ?, 'Request', 'DS', 'PVQR82', 'F', '', '', ?)",
        {int64_t{jobs_}, id, suitedb::VariantToJsonText(request)});
    db_.Execute(
        "INSERT INTO job_run (job_id, run_no, due_at, due_local, status, message, outputs, "
        "ended_at) VALUES (?, 1, 0, '', ?, 'made 3 pages', '/r/PVQR82-1.pdf\n/r/PVQR82-1.html', "
        "'2026-12-13 12:00:00')",
        {id, std::string(status)});
    // Kept by the database, as the runner keeps a run's outputs: a mail
    // whose outputs are gone altogether is not sent.
    const std::string kept = install_.Folder() + "kept";
    std::ofstream(kept, std::ios::binary | std::ios::trunc) << "made";
    for (const char* name : {"PVQR82-1.pdf", "PVQR82-1.html"})
      suitedb::StoreRunOutput(db_, id, 1, name, kept);
    return id;
  }
  void Set(const char* name, const std::string& value) {
    db_.Execute(
        "INSERT INTO VRKINTMA (MA001, MA002, MA003) VALUES (?, '', ?) ON CONFLICT (MA001) DO "
        "UPDATE SET MA003 = excluded.MA003",
        {std::string(name), value});
  }

  // Writes the run's notices for the list, as the run's end does.
  void Write(const std::string& job, const std::string& list, int64_t now) {
    suitedb::Transaction t(db_);
    WriteNotices(db_, job, 1, now, Variant(list), "DS");
    t.Commit();
  }
  // A mail sink on loopback with the given options, MailServer set to it.
  std::unique_ptr<suitedb::TServerProcess> Relay(const std::string& sink,
                                                 std::vector<std::string> options = {}) {
    std::filesystem::create_directories(sink);
    std::vector<std::string> command = {"/usr/bin/python3", VK_MAIL_SINK, sink};
    command.insert(command.end(), options.begin(), options.end());
    auto relay = std::make_unique<suitedb::TServerProcess>(command, std::vector<std::string>{},
                                                           "mail-sink: listening on ");
    Set("MailServer", "smtp://127.0.0.1:" + relay->Announced());
    Set("MailFrom", "reports@vrk.example");
    return relay;
  }
  // "RECIPIENT state attempts;" for each notice of the run.
  std::string Ledger(const std::string& job) {
    std::string text;
    for (const suitedb::Delivery& d : suitedb::RunDeliveries(db_, job, 1))
      text += d.Recipient + " " + suitedb::DeliveryStateWord(d.State) + " " +
              std::to_string(d.Attempts) + ";";
    return text;
  }

  suitedb::TestInstallation install_{VK_BIN_DIR};
  suitedb::Database db_;
  int64_t jobs_ = 1;
};

// The mails a sink kept, in order.
std::vector<std::string> Mails(const std::string& sink) {
  std::vector<std::string> mails;
  for (int i = 1;
       std::filesystem::exists(sink + (i < 10 ? "000" : "00") + std::to_string(i) + ".eml"); ++i)
    mails.push_back(ReadFile(sink + (i < 10 ? "000" : "00") + std::to_string(i) + ".eml"));
  return mails;
}

std::string Header(const std::string& mail, const std::string& name) {
  const size_t at = mail.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 4;
  return mail.substr(from, mail.find("\r\n", from) - from);
}

std::string MailList(int count, int from = 1) {
  std::string list = "<Root>";
  for (int i = from; i < from + count; ++i) {
    const std::string n = std::to_string(i);
    list +=
        "<R" + n + " ID=\"M" + n + "\" Name=\"\" Mail=\"m" + n + "@example.test\" Msg=\"NNY\"/>";
  }
  return list + "</Root>";
}

TEST_F(NoticesTest, TheJobsFieldNamesWhoIsToldAndHow) {
  const std::string list =
      std::string(kDeclaration) +
      "<Root><R1 ID=\"U001\" Name=\"\" Mob=\"13800000000\" Mail=\"u1@example.test\" Msg=\"YYY\"/>"
      "<R2 ID=\"U002\" Name=\"\" Msg=\"NNY\"/><R3 ID=\"P101\" Name=\"\" Type=\"5\" "
      "Msg=\"YNN\"/><R4 ID=\"\" Msg=\"YYY\"/></Root>";
  // U002's mail and U001's mobile from the user master when the list has none.
  const std::string u1Mobile =
      db_.QueryText("SELECT mobile FROM app_user WHERE user_id = 'DS'", {}).value_or("");
  const std::string u2Mail =
      db_.QueryText("SELECT mail FROM app_user WHERE user_id = 'U002'", {}).value_or("");
  struct Case {
    const char* what;
    Variant field;
    std::string notices;
  } cases[] = {
      {"a list", Variant(list),
       "U001 M ;U001 S 13800000000;U001 E u1@example.test;U002 E " + u2Mail + ";P101 M ;"},
      {"no list", Variant("N"), ""},
      {"nothing", Variant(""), ""},
      {"not XML", Variant("<Root><R1"), ""},
      {"method 1: nobody", Variant(int32_t{1}), ""},
      {"method 2: a message", Variant(int32_t{2}), "DS M ;"},
      {"method 3: a short message", Variant(int32_t{3}), "DS S " + u1Mobile + ";"},
      {"method 4: both", Variant(int32_t{4}), "DS M ;DS S " + u1Mobile + ";"},
      {"a list too long", Variant(std::string(list).append(1 << 20, ' ')), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(NoticesOf(db_, c.field, "DS")), c.notices) << c.what;
}

// A recipient list that could make the run's end slow or huge, or reach
// outside itself, tells nobody, says why, and leaves the outbox empty.
TEST_F(NoticesTest, AHostileRecipientListIsRefusedWithItsReason) {
  const std::string good =
      "<Root><R1 ID=\"U001\" Name=\"\" Mob=\"13800000000\" Mail=\"u1@example.test\" "
      "Msg=\"YYY\"/></Root>";
  std::string references, nested;
  for (int i = 0; i < 100; ++i) references += "&e;";
  for (int i = 0; i < 20; ++i) nested = "<a>" + nested + "</a>";
  const struct {
    const char* what;
    std::string list;
    const char* reason;  // part of the reason given
  } cases[] = {
      {"an entity referenced many times",
       std::string(kDeclaration) + "<!DOCTYPE Root [<!ENTITY e \"" + std::string(1000, 'a') +
           "\">]><Root><R1 ID=\"U001\" Msg=\"NNY\" Mail=\"" + references + "\"/></Root>",
       "DOCTYPE"},
      {"an external entity",
       "<!DOCTYPE Root [<!ENTITY f SYSTEM \"file:///etc/hostname\">]><Root><R1 ID=\"U001\" "
       "Msg=\"YNN\"/>&f;</Root>",
       "DOCTYPE"},
      {"an external document type",
       "<!DOCTYPE Root SYSTEM \"http://127.0.0.1:1/r.dtd\"><Root><R1 ID=\"U001\" "
       "Msg=\"YNN\"/></Root>",
       "DOCTYPE"},
      {"a mail address of 300 bytes",
       "<Root><R1 ID=\"U001\" Msg=\"YNY\" Mail=\"" + std::string(287, 'a') +
           "@example.test\"/></Root>",
       reinterpret_cast<const char*>(u8"邮箱地址超过 254 字节 (U001)")},
      {"a mobile number of 300 bytes",
       "<Root><R1 ID=\"U001\" Msg=\"YYN\" Mob=\"" + std::string(300, '1') + "\"/></Root>",
       reinterpret_cast<const char*>(u8"手机号码超过 254 字节 (U001)")},
      {"a list over the size cap", good + std::string(SafeXml::kMaxBytes, ' '),
       reinterpret_cast<const char*>(u8"超过 1048576 字节")},
      {"elements nested too deep", "<Root><R1 ID=\"U001\" Msg=\"YNN\"/>" + nested + "</Root>",
       reinterpret_cast<const char*>(u8"元素超过 16 层")},
  };
  int64_t now = 1797000000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_EQ(Lines(NoticesOf(db_, Variant(c.list), "DS", &why)), "");
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    const std::string job = JobWithRun(Variant(c.list));
    {
      suitedb::Transaction t(db_);
      EXPECT_EQ(WriteNotices(db_, job, 1, ++now, Variant(c.list), "DS"), why);
      t.Commit();
    }
    EXPECT_EQ(db_.QueryText("SELECT count(*) FROM notice_outbox", {}), "0");
  }
  // A list within the limits is read as before, and gives no reason.
  std::string why = "?";
  EXPECT_EQ(Lines(NoticesOf(db_, Variant(std::string(kDeclaration) + good), "DS", &why)),
            "U001 M ;U001 S 13800000000;U001 E u1@example.test;");
  EXPECT_EQ(why, "");
}

// How long a mail or short message whose sender died during an attempt
// waits after its lease before it is tried again: longer each time.
TEST(AbandonedNoticeTest, TheDelayGrowsWithTheAttempts) {
  const struct {
    int attempt;
    int64_t seconds;
  } cases[] = {{1, 30}, {2, 120}, {3, 600}, {4, 3600}};
  for (const auto& c : cases) EXPECT_EQ(AbandonedNoticeDelay(c.attempt), c.seconds) << c.attempt;
}

TEST(MailAddressTest, OnlyPlainAddressesGoIntoAHeader) {
  for (const char* good : {"u1@example.test", "first.last+tag@mail.vrk.example"})
    EXPECT_TRUE(IsPlainMailAddress(good)) << good;
  for (const char* bad : {"", "u1", "@example.test", "u1@", "a@b@c", "u1@example.test\r\nBcc: x@y",
                          "u1@example.test>", "\"u1\"@example.test", "u1 @example.test",
                          "u1@example.test,x@y", "\xD6\xD0@example.test"})
    EXPECT_FALSE(IsPlainMailAddress(bad)) << bad;
}

TEST_F(NoticesTest, EachNoticeIsSentOnceThroughItsChannel) {
  const std::string sink = install_.Folder() + "mail/";
  std::filesystem::create_directories(sink);
  const suitedb::TServerProcess mail({"/usr/bin/python3", VK_MAIL_SINK, sink}, {},
                                     "mail-sink: listening on ");
  const std::string sms = install_.Folder() + "sms.txt";
  Set("MailServer", "smtp://127.0.0.1:" + mail.Announced());
  Set("MailFrom", "reports@vrk.example");
  Set("SmsGateway", "file:" + sms);
  const std::string list =
      std::string(kDeclaration) +
      "<Root><R1 ID=\"U001\" Name=\"\" Mob=\"13800000000\" Mail=\"u1@example.test\" "
      "Msg=\"YYY\"/><R2 ID=\"P101\" Name=\"\" Msg=\"YNN\"/></Root>";
  const std::string job = JobWithRun(Variant(list));
  const int64_t now = 1797000000;
  {
    suitedb::Transaction t(db_);
    WriteNotices(db_, job, 1, now, Variant(list), "DS");
    WriteNotices(db_, job, 1, now, Variant(list), "DS");  // written once
    t.Commit();
  }
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM notice_outbox", {}), "4");
  EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 4);
  EXPECT_EQ(SendDueNotices(db_, "t", now + 60, (now + 60) * 1000), 0);  // nothing twice

  const std::string title =
      db_.QueryText("SELECT title FROM user_message WHERE user_id = 'U001' AND job_id = ?", {job})
          .value_or("");
  EXPECT_NE(title.find(reinterpret_cast<const char*>(u8"第 1 次执行完成")), std::string::npos)
      << title;
  EXPECT_EQ(db_.QueryText("SELECT link FROM user_message WHERE user_id = 'P101'", {}),
            "/r/PVQR82-1.pdf");
  const std::string texted = ReadFile(sms);
  EXPECT_NE(texted.find("\t13800000000\t"), std::string::npos) << texted;
  EXPECT_EQ(std::count(texted.begin(), texted.end(), '\n'), 1);

  const std::string mailed = ReadFile(sink + "0001.eml");
  EXPECT_NE(mailed.find("X-Envelope-To: u1@example.test"), std::string::npos) << mailed;
  EXPECT_NE(mailed.find("From: <reports@vrk.example>"), std::string::npos);
  EXPECT_NE(mailed.find("Subject: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(mailed.find("Message-ID: <" + job + ".1."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(sink + "0002.eml"));
}

TEST_F(NoticesTest, ANoticeThatCannotGoIsTriedAgainThenGivenUp) {
  Set("MailServer", "smtp://127.0.0.1:1");  // nobody listens
  const Variant list(std::string(kDeclaration) +
                     "<Root><R1 ID=\"U001\" Name=\"\" Mail=\"u1@example.test\" "
                     "Msg=\"NNY\"/><R2 ID=\"U002\" Name=\"\" Mail=\"x\" Msg=\"NNY\"/></Root>");
  const std::string job = JobWithRun(list, "F");
  int64_t now = 1797000000;
  {
    suitedb::Transaction t(db_);
    WriteNotices(db_, job, 1, now, list, "DS");
    t.Commit();
  }
  for (int attempt = 1; attempt <= kMaxNoticeAttempts; ++attempt) {
    EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 0);
    EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 0);  // not again before its time
    now += int64_t{10} << (attempt - 1);
  }
  suitedb::Statement q = db_.Prepare(
      "SELECT recipient, status, attempts, last_error FROM notice_outbox ORDER BY recipient");
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.ColumnText(1), "F");
  EXPECT_EQ(q.ColumnInt(2), kMaxNoticeAttempts);
  EXPECT_NE(q.ColumnText(3).find(reinterpret_cast<const char*>(u8"邮件未送出")), std::string::npos);
  ASSERT_TRUE(q.Step());
  EXPECT_NE(q.ColumnText(3).find(reinterpret_cast<const char*>(u8"邮箱地址不正确：x")),
            std::string::npos)
      << q.ColumnText(3);
}

// A relay that takes some recipients and refuses others: each notice is in
// the ledger as it went; a resend sends the refused one alone, the same
// mail, and the recipients who got theirs get no second one.
TEST_F(NoticesTest, ARelayThatRefusesSomeRecipientsLeavesThemToResend) {
  const std::string sink = install_.Folder() + "mail/";
  const std::string refused = install_.Folder() + "refused.txt";
  std::ofstream(refused) << "m2@example.test\n";
  const auto relay = Relay(sink, {"--refuse", refused});
  const std::string list = MailList(3);
  const std::string job = JobWithRun(Variant(list));
  int64_t now = 1797000000;
  Write(job, list, now);
  EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 2);
  EXPECT_EQ(Ledger(job), "M1 sent 1;M2 failed 1;M3 sent 1;");
  const std::vector<suitedb::Delivery> rows = suitedb::RunDeliveries(db_, job, 1);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[1].Reason.find("550"), std::string::npos) << rows[1].Reason;
  EXPECT_EQ(rows[1].Address, "m2@example.test");
  EXPECT_FALSE(rows[1].LastAt.empty());
  EXPECT_EQ(rows[0].Reason, "");
  EXPECT_EQ(suitedb::DeliverySummary(suitedb::CountDeliveries(db_, job, 1)),
            "2 of 3 delivered, 1 failed");
  const std::vector<std::string> first = Mails(sink);
  ASSERT_EQ(first.size(), 2u);

  // The recipient's mailbox is back; a resend sets only the failed notice
  // back, attempts counted afresh, and sends it at once.
  std::ofstream(refused, std::ios::trunc) << "";
  EXPECT_EQ(suitedb::ResendFailedDeliveries(db_, job, 1, "", now), 1);
  EXPECT_EQ(Ledger(job), "M1 sent 1;M2 waiting 0;M3 sent 1;");
  EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 1);
  EXPECT_EQ(Ledger(job), "M1 sent 1;M2 sent 1;M3 sent 1;");
  EXPECT_EQ(suitedb::DeliverySummary(suitedb::CountDeliveries(db_, job, 1)), "3 of 3 delivered");
  EXPECT_EQ(suitedb::ResendFailedDeliveries(db_, job, 1, "", now), 0);  // nothing sent again
  EXPECT_EQ(SendDueNotices(db_, "t", now + 3600, (now + 3600) * 1000), 0);
  const std::vector<std::string> all = Mails(sink);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].substr(0, all[2].find("\r\n")), "X-Envelope-To: m2@example.test");
  // The same mail as the one the others got, under the run's and the
  // recipient's Message-ID.
  EXPECT_EQ(Header(all[2], "Message-ID"), "<" + job + ".1.4d32@vkrunner>");
  EXPECT_EQ(Header(all[2], "Subject"), Header(first[0], "Subject"));
}

// A relay that cuts the connection before it answers the mail: a failure
// with its reason in the ledger, tried again later.
TEST_F(NoticesTest, AConnectionCutMidMailIsAFailureTriedAgain) {
  const std::string sink = install_.Folder() + "mail/";
  const auto relay = Relay(sink, {"--drop", "1"});
  const std::string list = MailList(1);
  const std::string job = JobWithRun(Variant(list));
  int64_t now = 1797000000;
  Write(job, list, now);
  EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 0);
  EXPECT_EQ(Ledger(job), "M1 failed 1;");
  const std::vector<suitedb::Delivery> rows = suitedb::RunDeliveries(db_, job, 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].Reason.find(reinterpret_cast<const char*>(u8"邮件未送出")), std::string::npos)
      << rows[0].Reason;
  EXPECT_EQ(suitedb::DeliverySummary(suitedb::CountDeliveries(db_, job, 1)),
            "0 of 1 delivered, 1 failed");
  EXPECT_TRUE(Mails(sink).empty());
  now += 10;
  EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 1);
  EXPECT_EQ(Ledger(job), "M1 sent 2;");
  EXPECT_EQ(Mails(sink).size(), 1u);
}

// A run that tells a thousand recipients has a ledger row for each.
TEST_F(NoticesTest, AThousandRecipientsEachHaveTheirLedgerRow) {
  const std::string list = MailList(1000);
  const std::string job = JobWithRun(Variant(list));
  Write(job, list, 1797000000);
  const std::vector<suitedb::Delivery> rows = suitedb::RunDeliveries(db_, job, 1);
  ASSERT_EQ(rows.size(), 1000u);
  std::set<std::string> addresses;
  for (const suitedb::Delivery& d : rows) {
    EXPECT_EQ(d.Channel, 'E');
    EXPECT_EQ(d.State, suitedb::DeliveryState::Waiting);
    addresses.insert(d.Address);
  }
  EXPECT_EQ(addresses.size(), 1000u);
  EXPECT_EQ(addresses.count("m1000@example.test"), 1u);
  EXPECT_EQ(suitedb::DeliverySummary(suitedb::CountDeliveries(db_, job, 1)), "0 of 1000 delivered");
  // No relay is set: each fails at once with the reason, and each goes again.
  Set("MailServer", "");
  EXPECT_EQ(SendDueNotices(db_, "t", 1797000000, int64_t{1797000000} * 1000), 0);
  size_t said = 0;
  for (const suitedb::Delivery& d : suitedb::RunDeliveries(db_, job, 1))
    said += d.State == suitedb::DeliveryState::Failed &&
            d.Reason.find("MailServer") != std::string::npos;
  EXPECT_EQ(said, 1000u);
  EXPECT_EQ(suitedb::DeliverySummary(suitedb::CountDeliveries(db_, job, 1)),
            "0 of 1000 delivered, 1000 failed");
  EXPECT_EQ(suitedb::ResendFailedDeliveries(db_, job, 1, "", 1797000001), 1000);
}

// A resend takes the failed and the given-up notices of the run (of one
// recipient when named) back to waiting, never a sent one or another run's.
TEST_F(NoticesTest, AResendTakesBackOnlyTheFailedNotices) {
  const std::string list = MailList(4);
  const std::string job = JobWithRun(Variant(list));
  const std::string other = JobWithRun(Variant(list));
  const int64_t now = 1797000000;
  Write(job, list, now);
  Write(other, list, now);
  for (const std::string& j : {job, other}) {
    db_.Execute(
        "UPDATE notice_outbox SET status = 'S', attempts = 1 WHERE job_id = ? AND "
        "recipient = 'M1'",
        {j});
    db_.Execute(
        "UPDATE notice_outbox SET attempts = 2, last_error = 'x' WHERE job_id = ? AND "
        "recipient = 'M2'",
        {j});
    db_.Execute(
        "UPDATE notice_outbox SET status = 'F', attempts = 5, last_error = 'y' WHERE "
        "job_id = ? AND recipient IN ('M3', 'M4')",
        {j});
  }
  EXPECT_EQ(Ledger(job), "M1 sent 1;M2 failed 2;M3 given up 5;M4 given up 5;");
  EXPECT_EQ(suitedb::DeliverySummary(suitedb::CountDeliveries(db_, job, 1)),
            "1 of 4 delivered, 3 failed");
  EXPECT_EQ(suitedb::ResendFailedDeliveries(db_, job, 1, "M3", now + 5), 1);
  EXPECT_EQ(Ledger(job), "M1 sent 1;M2 failed 2;M3 waiting 0;M4 given up 5;");
  EXPECT_EQ(suitedb::ResendFailedDeliveries(db_, job, 1, "", now + 5), 2);
  EXPECT_EQ(Ledger(job), "M1 sent 1;M2 waiting 0;M3 waiting 0;M4 waiting 0;");
  // Due at once, with no error of before.
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM notice_outbox WHERE job_id = ? AND recipient <> "
                          "'M1' AND next_try = ? AND status = 'P' AND last_error = ''",
                          {job, now + 5}),
            "3");
  EXPECT_EQ(Ledger(other), "M1 sent 1;M2 failed 2;M3 given up 5;M4 given up 5;");
}

// What a mail client reads of a mail (test/read_mail.py, Python's email
// package): "structure: ...", "subject: ...", "to: ...", "message-id: ...",
// "text: ...", "html: ...", "attachment: NAME SIZE HEX", a line each.
std::vector<std::string> ReadMail(const std::string& file) {
  const suitedb::TRun read = suitedb::Run("/usr/bin/python3", {VK_MAIL_READER, file}, {});
  EXPECT_EQ(read.ExitCode, 0) << read.Errors;
  return read.Lines();
}

std::string Item(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines)
    if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
  return "";
}

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

std::string U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A mail is text and HTML with the run's outputs attached: the database's
// copy of one, the recorded file of another; names and subject in Chinese
// as a mail client decodes them.
TEST_F(NoticesTest, AMailCarriesTheOutputsAsAttachments) {
  const std::string sink = install_.Folder() + "mail/";
  const auto relay = Relay(sink);
  const std::string list =
      "<Root><R1 ID=\"U001\" Name=\"\" Mail=\"u1@example.test\" Msg=\"NNY\"/></Root>";
  const std::string job = JobWithRun(Variant(list));
  std::filesystem::create_directories(install_.Folder() + "Reports");
  const std::string pdfName = U(u8"进货单明细表 3月.pdf");
  const std::string pdf = install_.Folder() + "Reports/" + pdfName;
  const std::string html = install_.Folder() + "Reports/PVQR82-1.html";
  std::string pdfBytes;
  for (int i = 0; i < 3 * 256; ++i) pdfBytes += static_cast<char>(i & 0xFF);
  const std::string htmlBytes = U(u8"<p>进货单</p>\n");
  std::ofstream(pdf, std::ios::binary) << pdfBytes;
  std::ofstream(html, std::ios::binary) << htmlBytes;
  db_.Execute("DELETE FROM run_output WHERE job_id = ?", {job});  // the HTML from its file
  suitedb::StoreRunOutput(db_, job, 1, pdfName, pdf);
  std::filesystem::remove(pdf);  // on another machine: the database's copy goes
  db_.Execute("UPDATE job_run SET outputs = ?, run_date = '20261201' WHERE job_id = ?",
              {pdf + "\n" + html + "\n" + install_.Folder() + "Reports/gone.pdf", job});
  const int64_t now = 1797000000;
  Write(job, list, now);
  EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 1);
  const std::vector<std::string> mails = Mails(sink);
  ASSERT_EQ(mails.size(), 1u);
  const std::vector<std::string> mail = ReadMail(sink + "0001.eml");
  EXPECT_EQ(Item(mail, "structure"),
            "multipart/mixed[multipart/alternative[text/plain,text/html],application/pdf,"
            "text/html]");
  EXPECT_EQ(Item(mail, "subject"), U(u8"进货单明细表（2026-12-01） 第 1 次执行完成"));
  EXPECT_EQ(Item(mail, "to"), U(u8"张伟 <u1@example.test>"));
  EXPECT_EQ(Item(mail, "message-id"), "<" + job + ".1.55303031@vkrunner>");
  EXPECT_NE(Item(mail, "text").find("made 3 pages"), std::string::npos);
  EXPECT_NE(Item(mail, "html").find("made 3 pages"), std::string::npos);
  std::vector<std::string> attachments;
  for (const std::string& line : mail)
    if (line.rfind("attachment: ", 0) == 0) attachments.push_back(line.substr(12));
  EXPECT_EQ(attachments,
            (std::vector<std::string>{
                pdfName + " 768 " + HexOf(pdfBytes),
                "PVQR82-1.html " + std::to_string(htmlBytes.size()) + " " + HexOf(htmlBytes)}));
}

// Outputs over the limit (10 MB unless BrantorS.ini sets another), or a
// mail the relay refuses for its size, go as signed links to the
// web-report site, with the reason; the mail is never empty.
TEST_F(NoticesTest, OutputsTooLargeToMailGoAsALink) {
  const struct {
    const char* What;
    int64_t Bytes;
    const char* Settings;  // appended to BrantorS.ini
    std::vector<std::string> RelayOptions;
    const char8_t* Reason;
  } cases[] = {
      {"15 MB over the default limit", 15 << 20, "", {}, u8"超过邮件附件上限 10.0 MB"},
      {"2 MB over a limit of 1 MB",
       2 << 20,
       "[Mail]\r\nMaxAttachmentMB=1\r\n",
       {},
       u8"输出文件共 2.0 MB，超过邮件附件上限 1.0 MB"},
      {"refused by the relay for its size",
       200 << 10,
       "",
       {"--max-size", "100000"},
       u8"邮件服务器因邮件过大拒收"},
  };
  const std::string ini = install_.Folder() + "BrantorS.ini";
  const std::string settings = ReadFile(ini);
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << settings << c.Settings;
    const std::string sink = install_.Folder() + "mail" + std::to_string(++round) + "/";
    const auto relay = Relay(sink, c.RelayOptions);
    const std::string list =
        "<Root><R1 ID=\"U001\" Name=\"\" Mail=\"u1@example.test\" Msg=\"NNY\"/></Root>";
    const std::string job = JobWithRun(Variant(list));
    const std::string file = install_.Folder() + "Reports/PVQR82-big.pdf";
    std::filesystem::create_directories(install_.Folder() + "Reports");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(c.Bytes, 'x');
    db_.Execute("UPDATE job_run SET outputs = ? WHERE job_id = ?", {file, job});
    const int64_t now = 1797000000;
    Write(job, list, now);
    EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 1);
    EXPECT_EQ(Ledger(job), "U001 sent 1;");
    const std::vector<std::string> mails = Mails(sink);
    ASSERT_EQ(mails.size(), 1u);  // the one with the link
    const std::vector<std::string> mail = ReadMail(sink + "0001.eml");
    EXPECT_EQ(Item(mail, "structure"),
              "multipart/mixed[multipart/alternative[text/plain,text/html]]");
    EXPECT_EQ(Item(mail, "message-id"), "<" + job + ".1.55303031@vkrunner>");
    const std::string text = Item(mail, "text");
    EXPECT_NE(text.find("made 3 pages"), std::string::npos) << text;
    EXPECT_NE(text.find(U(c.Reason)), std::string::npos) << text;
    const std::string site = "http://127.0.0.1:8080/VrkWebReport/Server/RunOutput.aspx?";
    const size_t at = text.find(site);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string link = text.substr(at, text.find("\\n", at) - at);
    EXPECT_EQ(link.rfind(site + "UserID=DS&ReportID=PVQR82&MainTable=" + job +
                             "&SendKey=1&ExtName=PVQR82-big.pdf&Expires=",
                         0),
              0u)
        << link;
    EXPECT_NE(Item(mail, "html").find("href=\"" + link.substr(0, link.find('&')) + "&amp;"),
              std::string::npos);
    // Signed by the server, good for a week.
    std::map<std::string, std::string> values;
    const identity::WebAddressKeys keys = [&](const char* key) -> const char* {
      const std::optional<std::string> found = identity::WebAddressValue(link, key);
      return found ? values.insert_or_assign(key, *found).first->second.c_str() : nullptr;
    };
    EXPECT_EQ(identity::CheckWebAddress(db_, keys, now + kMailLinkLifetime),
              identity::WebAddressCheck::Ok);
    EXPECT_EQ(identity::CheckWebAddress(db_, keys, now + kMailLinkLifetime + 1),
              identity::WebAddressCheck::Expired);
  }
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << settings;
}

// Which outputs a recipient is given: with a set without prices, that set
// to whoever may not see prices and the others to whoever may; everything
// when the run wrote no such set.
TEST(NoPriceOutputTest, EachRecipientIsGivenTheSetTheirRightsAllow) {
  const std::vector<std::string> both = {"/r/PVQR82-K-DS.pdf", "/r/PVQR82-K-DS.html",
                                         "/r/PVQR82-K-DS-noprice.pdf",
                                         "/r/PVQR82-K-DS-noprice.html"};
  const std::vector<std::string> priced = {"/r/PVQR82-K-DS.pdf", "/r/PVQR82-K-DS.html"};
  const struct {
    const char* What;
    std::vector<std::string> Outputs;
    bool MayPrices;
    std::vector<std::string> Given;
  } cases[] = {
      {"both sets, a recipient with the right", both, true, priced},
      {"both sets, one without",
       both,
       false,
       {"/r/PVQR82-K-DS-noprice.pdf", "/r/PVQR82-K-DS-noprice.html"}},
      {"no set without prices, one without the right", priced, false, priced},
      {"a user named like the suffix",
       {"/r/PVQR82-K-noprice-x.pdf"},
       false,
       {"/r/PVQR82-K-noprice-x.pdf"}},
      {"nothing", {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(OutputsFor(c.Outputs, c.MayPrices), c.Given);
  }
  EXPECT_TRUE(IsNoPriceOutput("/a.b/PVQR82-00000001-DS-noprice.xlsx"));
  EXPECT_FALSE(IsNoPriceOutput("/a-noprice/PVQR82-00000001-DS.xlsx"));
  EXPECT_FALSE(IsNoPriceOutput("-noprice.pdf"));
}

// Prices go to the suite's users with the price right on the program;
// anybody else, a bare mail address among them, gets none.
TEST_F(NoticesTest, OnlyUsersWithThePriceRightMayBeGivenPrices) {
  const struct {
    const char* Recipient;
    const char* Program;
    bool May;
  } cases[] = {
      {"DS", "PVQR82", true},
      {"U001", "PVQR82", true},
      {"U002", "PVQR82", false},
      {"U002", "PURR01", false},
      {"U004", "PVQR82", true},   // a short rights text
      {"U007", "PVQR82", false},  // no rights at all
      {"P102", "PVQR82", false},  // on the portal only
      {"someone@example.test", "PVQR82", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RecipientMaySeePrices(db_, c.Recipient, c.Program), c.May)
        << c.Recipient << " " << c.Program;
  const auto list = [](const std::string& flags) {
    return Variant(
        "<Root><R1 ID=\"DS\" Msg=\"NNY\"/><R2 ID=\"U002\" Mail=\"u2@example.test\" "
        "Msg=\"" +
        flags + "\"/></Root>");
  };
  EXPECT_TRUE(MailsSomebodyWithoutPrices(db_, list("NNY"), "DS", "PVQR82"));
  EXPECT_FALSE(MailsSomebodyWithoutPrices(db_, list("YYN"), "DS", "PVQR82"));  // no mail
  EXPECT_FALSE(MailsSomebodyWithoutPrices(db_, Variant(int32_t{4}), "U002", "PVQR82"));
}

// A mail the relay refused, sent again after the run's output file was
// removed: the database's copy goes; with neither, the notice fails saying
// the outputs are gone and no mail without them goes out.
TEST_F(NoticesTest, AResendWhoseOutputFileIsGoneTakesTheCopyOrFailsSayingSo) {
  const struct {
    const char* What;
    bool Kept;  // the database keeps a copy
    const char* Ledger;
    size_t Mails;
  } cases[] = {
      {"the database's copy", true, "U001 sent 1;", 1},
      {"neither copy nor file", false, "U001 failed 1;", 0},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string sink = install_.Folder() + "gone" + std::to_string(++round) + "/";
    const std::string refused = install_.Folder() + "refused" + std::to_string(round);
    std::ofstream(refused) << "u1@example.test\n";
    const auto relay = Relay(sink, {"--refuse", refused});
    const std::string list =
        "<Root><R1 ID=\"U001\" Name=\"\" Mail=\"u1@example.test\" Msg=\"NNY\"/></Root>";
    const std::string job = JobWithRun(Variant(list));
    std::filesystem::create_directories(install_.Folder() + "Reports");
    const std::string file =
        install_.Folder() + "Reports/PVQR82-gone" + std::to_string(round) + ".html";
    const std::string bytes = "<p>receipts</p>\n";
    std::ofstream(file, std::ios::binary) << bytes;
    if (c.Kept) suitedb::StoreRunOutput(db_, job, 1, platform::ExtractFileName(file), file);
    db_.Execute("UPDATE job_run SET outputs = ? WHERE job_id = ?", {file, job});
    const int64_t now = 1797000000;
    Write(job, list, now);
    EXPECT_EQ(SendDueNotices(db_, "t", now, now * 1000), 0);
    EXPECT_EQ(Ledger(job), "U001 failed 1;");
    std::filesystem::remove(file);
    std::filesystem::remove(refused);
    ASSERT_EQ(suitedb::ResendFailedDeliveries(db_, job, 1, "", now + 5), 1);
    SendDueNotices(db_, "t", now + 5, (now + 5) * 1000);
    EXPECT_EQ(Ledger(job), c.Ledger);
    const std::vector<std::string> mails = Mails(sink);
    ASSERT_EQ(mails.size(), c.Mails);
    if (c.Kept) {
      const std::vector<std::string> mail = ReadMail(sink + "0001.eml");
      EXPECT_EQ(Item(mail, "attachment"), platform::ExtractFileName(file) + " " +
                                              std::to_string(bytes.size()) + " " + HexOf(bytes));
    } else {
      const std::string why =
          db_.QueryText("SELECT last_error FROM notice_outbox WHERE job_id = ?", {job})
              .value_or("");
      EXPECT_NE(why.find(U(u8"输出文件已不存在")), std::string::npos) << why;
      EXPECT_NE(why.find(platform::ExtractFileName(file)), std::string::npos) << why;
    }
  }
}

// The goods-receipt list's work library run by the runner for a job that
// mails its outputs: each recipient gets what their rights allow.
class DeliveryTest : public NoticesTest {
 protected:
  DeliveryTest() { std::filesystem::create_directories(install_.Folder() + "Reports"); }

  // A daily job of DS of the goods-receipt list, one run due at Due: the
  // report file, HTML and workbook of January 2024 with prices, told to
  // List.
  std::string ReceiptJob(const std::string& list) {
    const auto gb = [](const std::string& utf8) { return Variant(suitedb::Utf8ToGb(utf8)); };
    const auto range = [&](const char* from, const char* to) {
      return VarArrayOf({gb("\x04"), gb(from), gb(to)});
    };
    const auto choice = [&](int n) { return VarArrayOf({Variant(int32_t{n}), gb("c")}); };
    const Variant block = VarArrayOf({gb(""), Variant(false), gb(""), gb(""), gb(""), gb("")});
    const Variant values = Values({range("", ""), choice(1), range("20240101", "20240131"),
                                   range("", ""), gb(""), gb(""), choice(4), choice(3), gb("N"),
                                   gb("N"), gb("Y"), block, block, choice(1), gb("20261218")});
    Variant request = Periodic(values, Schedule("09:30", Daily("1"), Times("20261218", "1")));
    Variant env = request[0];
    env[1] = Variant("PVQR82");
    env[8] = Variant("PVQR82S.Class1");
    env[12] = Variant(list);
    env[13] = Variant(JobRequest::kReportFile | JobRequest::kHtml | JobRequest::kExcel);
    request[0] = env;
    const std::string id = "00000077" + std::to_string(20261213120000 + jobs_++);
    db_.Execute(
        "INSERT INTO job (seq, job_id, operation, user_id, program_code, company_id, db_name, "
        "program_kind, gen_mode, status, created_at, run_at, updated_at, request_json) VALUES "
        "(?, ?, 'Request', 'DS', 'PVQR82', 'VRK', 'VRKDEMO', 'R', 2, 'Q', '2026-12-13 12:00:00', "
        "'2026-12-18 09:30:00', '2026-12-13 12:00:00', ?)",
        {int64_t{jobs_}, id, suitedb::VariantToJsonText(request)});
    return id;
  }
  // Runs what is due at Due, notices and all, until nothing is left.
  void RunDue() {
    TRunnerOptions options;
    options.Database = install_.DatabaseFile();
    options.HostProgram = VK_BIN_DIR "/vkrunner";
    options.WorkFolders = {std::string(VK_BIN_DIR) + "/"};
    options.OutputFolder = install_.Folder() + "Reports/";
    options.Workers = 1;
    options.TimeLimitSeconds = 600;
    options.UntilIdle = true;
    options.PollMs = 10;
    options.NowMs = [] { return (kDue + 5) * 1000; };
    EXPECT_EQ(TRunner(options).Run(), 1);
  }
  // The mail of the sink to Address, read back.
  std::vector<std::string> MailTo(const std::string& sink, const std::string& address) {
    std::vector<std::string> found;
    const std::vector<std::string> mails = Mails(sink);
    for (size_t i = 0; i < mails.size(); ++i) {
      if (mails[i].rfind("X-Envelope-To: " + address + "\r\n", 0) != 0) continue;
      EXPECT_TRUE(found.empty()) << "a second mail to " << address;
      char name[32];
      std::snprintf(name, sizeof name, "%04zu.eml", i + 1);
      found = ReadMail(sink + name);
    }
    return found;
  }

  static constexpr int64_t kDue = 1797586200;  // 2026-12-18 09:30:00 UTC
  ScopedZone zone_{"UTC"};
  platform::test::ScopedEnv registry_{"VRK_REGISTRY", install_.RegistryFile().c_str()};
};

// The attachments of a mail read back: name -> bytes.
std::map<std::string, std::string> Attachments(const std::vector<std::string>& mail) {
  std::map<std::string, std::string> files;
  for (const std::string& line : mail) {
    if (line.rfind("attachment: ", 0) != 0) continue;
    std::istringstream fields(line.substr(12));
    std::string name, size, hex;
    fields >> name >> size >> hex;
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    files[name] = bytes;
  }
  return files;
}

// The texts of a workbook's sheets and shared strings, as its XML holds
// them.
std::string WorkbookTexts(const std::string& bytes, const std::string& folder) {
  const std::string file = folder + "read.xlsx";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  const suitedb::TRun read = suitedb::Run("/usr/bin/python3",
                                          {"-c",
                                           "import sys, zipfile\n"
                                           "z = zipfile.ZipFile(sys.argv[1])\n"
                                           "for n in z.namelist():\n"
                                           "    if n.startswith('xl/') and n.endswith('.xml'):\n"
                                           "        sys.stdout.write(z.read(n).decode('utf-8'))\n",
                                           file},
                                          {});
  EXPECT_EQ(read.ExitCode, 0) << read.Errors;
  return read.Output;
}

// A periodic job mails DS (prices), U002 (no price right on the list) and a
// portal user's bare address the relay refuses at first: PDF, HTML and
// workbook go to DS with the price and amount columns, to the others
// without; the ledger shows two sent and one failed, a resend sends that
// one alone; with a limit the outputs exceed, the mails carry links, each
// to the recipient's own files.
TEST_F(DeliveryTest, EachRecipientGetsTheOutputsTheirRightsAllow) {
  const std::string sink = install_.Folder() + "mail/";
  const std::string refused = install_.Folder() + "refused";
  std::ofstream(refused) << "sunhao@vrk.example\n";
  const auto relay = Relay(sink, {"--refuse", refused});
  const std::string list =
      "<Root><R1 ID=\"DS\" Name=\"\" Msg=\"NNY\"/><R2 ID=\"U002\" Name=\"\" Msg=\"NNY\"/>"
      "<R3 ID=\"P102\" Name=\"\" Mail=\"sunhao@vrk.example\" Msg=\"NNY\"/></Root>";
  const std::string job = ReceiptJob(list);
  RunDue();
  ASSERT_EQ(db_.QueryText("SELECT status FROM job_run WHERE job_id = ? AND run_no = 1", {job}),
            "D");
  // Both sets are the run's outputs, recorded and kept.
  const std::string base = "PVQR82-" + job.substr(0, 8) + "0001-DS";
  std::vector<std::string> names;
  for (const char* suffix :
       {".pdf", ".html", ".xlsx", "-noprice.pdf", "-noprice.html", "-noprice.xlsx"})
    names.push_back(base + suffix);
  std::string recorded;
  for (const std::string& name : names)
    recorded += (recorded.empty() ? "" : "\n") + install_.Folder() + "Reports/" + name;
  EXPECT_EQ(db_.QueryText("SELECT outputs FROM job_run WHERE job_id = ?", {job}), recorded);
  for (const std::string& name : names)
    EXPECT_GT(suitedb::RunOutputParts(db_, job, 1, name).Parts, 0) << name;
  EXPECT_EQ(Ledger(job), "DS sent 1;P102 failed 1;U002 sent 1;");
  EXPECT_EQ(Mails(sink).size(), 2u);

  const std::string price = U(u8"单价"), amount = U(u8"金额");
  const auto check = [&](const std::vector<std::string>& mail, bool prices) {
    const std::string suffix = prices ? "" : "-noprice";
    const std::map<std::string, std::string> files = Attachments(mail);
    ASSERT_EQ(files.size(), 3u);
    ASSERT_EQ(files.count(base + suffix + ".html"), 1u);
    ASSERT_EQ(files.count(base + suffix + ".xlsx"), 1u);
    EXPECT_EQ(files.count(base + suffix + ".pdf"), 1u);
    // The line table's heads.
    const std::string& html = files.at(base + suffix + ".html");
    const size_t head = html.find("<thead>");
    ASSERT_NE(head, std::string::npos);
    const std::string heads = html.substr(head, html.find("</thead>", head) - head);
    EXPECT_EQ(heads.find(price) != std::string::npos, prices) << heads;
    EXPECT_EQ(heads.find(amount) != std::string::npos, prices) << heads;
    EXPECT_EQ(html.find("<table class=\"lines prices\">") != std::string::npos, prices);
    // The workbook's cells, the heads among them.
    const std::string sheet = WorkbookTexts(files.at(base + suffix + ".xlsx"), install_.Folder());
    EXPECT_EQ(sheet.find(">" + price + "<") != std::string::npos, prices);
    EXPECT_EQ(sheet.find(">" + amount + "<") != std::string::npos, prices);
    // The text names the recipient's own files only, after the run's
    // message.
    const std::string text = Item(mail, "text");
    std::vector<std::string> lines;
    for (size_t at = 0; at <= text.size();) {
      const size_t next = std::min(text.find("\\n", at), text.size());
      lines.push_back(text.substr(at, next - at));
      at = next + 2;
    }
    ASSERT_EQ(lines.size(), 5u) << text;
    const char* const extensions[] = {".pdf", ".html", ".xlsx"};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(lines[2 + i], install_.Folder() + "Reports/" + base + suffix + extensions[i]);
  };
  {
    SCOPED_TRACE("DS");
    check(MailTo(sink, "admin@vrk.example"), true);
  }
  {
    SCOPED_TRACE("U002");
    check(MailTo(sink, "wangfang@vrk.example"), false);
  }
  // The refused one alone goes again.
  std::filesystem::remove(refused);
  EXPECT_EQ(suitedb::ResendFailedDeliveries(db_, job, 1, "", kDue + 10), 1);
  EXPECT_EQ(SendDueNotices(db_, "t", kDue + 10, (kDue + 10) * 1000), 1);
  EXPECT_EQ(Ledger(job), "DS sent 1;P102 sent 1;U002 sent 1;");
  ASSERT_EQ(Mails(sink).size(), 3u);
  {
    SCOPED_TRACE("a bare address");
    check(MailTo(sink, "sunhao@vrk.example"), false);
  }

  // Over the limit: links, each to the recipient's files.
  std::ofstream(install_.Folder() + "BrantorS.ini", std::ios::app)
      << "[Mail]\r\nMaxAttachmentMB=0\r\n";
  const std::string linkSink = install_.Folder() + "links/";
  const auto linkRelay = Relay(linkSink);
  // The same mails once more (given up, then resent), now over the limit.
  db_.Execute("UPDATE notice_outbox SET status = 'F' WHERE job_id = ?", {job});
  EXPECT_EQ(suitedb::ResendFailedDeliveries(db_, job, 1, "", kDue + 20), 3);
  EXPECT_EQ(SendDueNotices(db_, "t", kDue + 20, (kDue + 20) * 1000), 3);
  for (const auto& [address, prices] :
       {std::pair<std::string, bool>{"admin@vrk.example", true}, {"wangfang@vrk.example", false}}) {
    SCOPED_TRACE(address);
    const std::vector<std::string> mail = MailTo(linkSink, address);
    EXPECT_TRUE(Attachments(mail).empty());
    const std::string text = Item(mail, "text");
    for (const char* ext : {".pdf", ".html", ".xlsx"}) {
      const std::string own = base + (prices ? "" : "-noprice") + ext;
      const std::string other = base + (prices ? "-noprice" : "") + ext;
      EXPECT_NE(text.find("&ExtName=" + own + "&"), std::string::npos) << text;
      EXPECT_EQ(text.find("&ExtName=" + other + "&"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace jobrunner
