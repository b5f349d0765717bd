/*
 * Tests portal tickets against a fresh SQLite database with the suite's schema, made in a
 * temporary folder for each test. The fixture's Check helper calls CheckPortalTicket at the fixed
 * time kNow. Replaced swaps one dot-separated part of a good ticket to build tampered cases. The
 * tests cover a ticket's content and alphabet, a table of changed, foreign and malformed tickets
 * that must not be Ok, and a secret that differs from the web-report one yet is shared by a second
 * connection.
 */
#include "suite/server/identity/PortalTicket.h"

#include <gtest/gtest.h>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Seed.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/identity/Users.h"
#include "suite/server/identity/WebToken.h"

namespace identity {
namespace {

constexpr int64_t kNow = 1800000000;

class PortalTicketTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so temp_ and target_ exist before db_ is opened
  // on target_.
  PortalTicketTest() : db_(Open(target_)) {}
  static suitedb::Database Open(const std::string& target) {
    // Every database opened through this helper gets the suite's schema before use.
    suitedb::Database db = suitedb::Database::Open(target, true);
    suitedb::CreateSchema(db);
    return db;
  }
  PortalTicketCheck Check(const std::string& ticket, int64_t now = kNow,
                          PortalTicketHolder* holder = nullptr) {
    return CheckPortalTicket(db_, ticket, now, holder);
  }

  const platform::test::TTempFolder temp_{"vk-portalticket"};
  const std::string target_ = suitedb::TestInstallation::NewDatabase(temp_.Path(), "suite.db");
  suitedb::Database db_;
};

TEST_F(PortalTicketTest, ATicketNamesItsUserCompanyAndExpiry) {
  // Every character must be a base64url letter, digit, '-' or '_', or a separating dot.
  const std::string ticket = SignPortalTicket(db_, "DS", "VRK", kNow);
  EXPECT_EQ(
      ticket.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_."),
      std::string::npos)
      << ticket;
  PortalTicketHolder holder;
  EXPECT_EQ(Check(ticket, kNow, &holder), PortalTicketCheck::Ok);
  EXPECT_EQ(holder.UserId, "DS");
  EXPECT_EQ(holder.CompanyId, "VRK");
  EXPECT_EQ(holder.Expires, kNow + kPortalTicketLifetime);
  // Any bytes of an id travel in a header's characters.
  const std::string odd = "\xD5\xC5 a.b:c\n";
  EXPECT_EQ(Check(SignPortalTicket(db_, odd, "V.R", kNow), kNow, &holder), PortalTicketCheck::Ok);
  EXPECT_EQ(holder.UserId, odd);
  EXPECT_EQ(holder.CompanyId, "V.R");
  EXPECT_THROW(SignPortalTicket(db_, "", "VRK", kNow), EIdentityError);
  EXPECT_THROW(SignPortalTicket(db_, "DS", "", kNow), EIdentityError);
}

// A ticket built from its parts with one part replaced.
std::string Replaced(const std::string& ticket, size_t part, const std::string& by) {
  // For part 0, start stays 0. Otherwise it moves just past the part-th dot, and the rest from the
  // next dot on is kept; the last part has none.
  size_t start = 0;
  for (size_t i = 0; i < part; ++i) start = ticket.find('.', start) + 1;
  const size_t end = ticket.find('.', start);
  return ticket.substr(0, start) + by +
         (end == std::string::npos ? std::string() : ticket.substr(end));
}

TEST_F(PortalTicketTest, AChangedTicketAnotherSecretOrAPastExpiryIsNotOk) {
  const std::string good = SignPortalTicket(db_, "DS", "VRK", kNow);
  // A second good ticket, whose signature fits only its own lines.
  const std::string other = SignPortalTicket(db_, "U001", "VRK2", kNow);
  // The web-report signature of an address, over the same keys.
  const std::string signed_ = SignWebAddress(
      db_, "http://h/Server/ReportView.aspx?UserID=DS&CompanyID=VRK", kNow, kPortalTicketLifetime);
  const std::string webToken = *WebAddressValue(signed_, "Token");
  const std::string expires = *WebAddressValue(signed_, "Expires");
  const std::string signature = good.substr(good.rfind('.') + 1);
  std::string flipped = signature;
  // Changes one hex digit but keeps it hex, so only the MAC check can catch it.
  flipped[0] = flipped[0] == '0' ? '1' : '0';
  // A second database has a portal secret of its own, so its tickets are Forged here.
  suitedb::Database elsewhere =
      Open(suitedb::TestInstallation::NewDatabase(temp_.Path(), "elsewhere.db"));
  const struct Case {
    const char* What;
    std::string Ticket;
    int64_t Now;
    PortalTicketCheck Expected;
  } cases[] = {
      {"as signed", good, kNow, PortalTicketCheck::Ok},
      {"at the last moment", good, kNow + kPortalTicketLifetime, PortalTicketCheck::Ok},
      {"past the expiry", good, kNow + kPortalTicketLifetime + 1, PortalTicketCheck::Expired},
      {"none", "", kNow, PortalTicketCheck::Missing},
      {"another user", Replaced(good, 0, "VTAwMQ"), kNow, PortalTicketCheck::Forged},
      {"the user in another case", Replaced(good, 0, "ZHM"), kNow, PortalTicketCheck::Forged},
      {"another company", Replaced(good, 1, "VlJLMg"), kNow, PortalTicketCheck::Forged},
      {"a later expiry", Replaced(good, 2, "4000000000"), kNow, PortalTicketCheck::Forged},
      {"another ticket's signature", Replaced(good, 3, other.substr(other.rfind('.') + 1)), kNow,
       PortalTicketCheck::Forged},
      {"one digit of the signature changed", Replaced(good, 3, flipped), kNow,
       PortalTicketCheck::Forged},
      {"the web-report token of the same user and company",
       Replaced(Replaced(good, 2, expires), 3, webToken), kNow, PortalTicketCheck::Forged},
      {"the web-report token alone", webToken, kNow, PortalTicketCheck::Forged},
      {"another server's ticket", SignPortalTicket(elsewhere, "DS", "VRK", kNow), kNow,
       PortalTicketCheck::Forged},
      {"a part more", good + ".x", kNow, PortalTicketCheck::Forged},
      {"a part less", good.substr(0, good.rfind('.')), kNow, PortalTicketCheck::Forged},
      {"an empty user", Replaced(good, 0, ""), kNow, PortalTicketCheck::Forged},
      {"a user not base64", Replaced(good, 0, "D S"), kNow, PortalTicketCheck::Forged},
      {"an expiry not a number", Replaced(good, 2, "1e12"), kNow, PortalTicketCheck::Forged},
      {"a signature not hex", Replaced(good, 3, std::string(64, 'g')), kNow,
       PortalTicketCheck::Forged},
      {"a signature cut short", Replaced(good, 3, signature.substr(2)), kNow,
       PortalTicketCheck::Forged},
      {"garbage", "Bearer", kNow, PortalTicketCheck::Forged},
      {"very long", good + std::string(4096, 'A'), kNow, PortalTicketCheck::Forged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    PortalTicketHolder holder;
    EXPECT_EQ(Check(c.Ticket, c.Now, &holder), c.Expected) << c.Ticket;
    // Every outcome other than Ok leaves the holder's user empty, so a failed check never reports
    // an identity.
    if (c.Expected != PortalTicketCheck::Ok) {
      EXPECT_EQ(holder.UserId, "");
    }
  }
}

TEST_F(PortalTicketTest, TheSecretIsItsOwnAndSharedByEveryConnection) {
  const std::string ticket = SignPortalTicket(db_, "DS", "VRK", kNow);
  // The two named secrets differ, so a value signed with one cannot pass a check with the other.
  EXPECT_NE(ServerSecret(db_, kPortalSecret), ServerSecret(db_, kWebReportSecret));
  // A second connection opened on the same file accepts the ticket made on the first.
  suitedb::Database other = suitedb::Database::Open(target_);
  EXPECT_EQ(CheckPortalTicket(other, ticket, kNow), PortalTicketCheck::Ok);
  EXPECT_STREQ(PortalTicketCheckText(PortalTicketCheck::Forged), "forged");
  EXPECT_STREQ(PortalTicketCheckText(PortalTicketCheck::Missing), "no ticket");
}

}  // namespace
}  // namespace identity
