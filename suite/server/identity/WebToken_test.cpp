/*
 * Tests signing and checking web-report addresses, each test on a database of its own. A test
 * signs with SignWebAddress, reads the signed address back as the site would through Keys, and
 * passes those keys to CheckWebAddress through Check. The cases cover where the signature goes,
 * which keys are signed, the expiry boundary, the token's form, how the secret is made and shared
 * across connections and databases, and how queries are decoded.
 */
#include "suite/server/identity/WebToken.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Seed.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/identity/Users.h"

namespace identity {
namespace {

// Its IsPageBreak value keeps its quotes, which are part of the signed value; Culture is carried
// but not signed.
constexpr char kAddress[] =
    "http://127.0.0.1:8080/VrkWebReport/Server/ReportView.aspx?UserID=DS&CompanyID=VRK&"
    "DbName=VRKDEMO&Culture=zh-CHS&ReportID=PVQR82&ExtName=A&"
    "MainTable=PVQR82000000012026121312000000000001A&IsPageBreak='N'&SendKey=20261213120000";
// Adding kWebAddressLifetime, 7200 seconds, gives the expiry 1800007200 used throughout.
constexpr int64_t kNow = 1800000000;

class WebTokenTest : public ::testing::Test {
 protected:
  // db_ can be built from target_ because temp_ and target_ are declared before db_ and so are
  // initialized first.
  WebTokenTest() : db_(Open(target_)) {}
  static suitedb::Database Open(const std::string& target) {
    suitedb::Database db = suitedb::Database::Open(target, true);
    suitedb::CreateSchema(db);
    return db;
  }
  // The keys the site reads from a signed address, as its HTTP library
  // gives them (the first of each key, decoded).
  static std::map<std::string, std::string> Keys(const std::string& url) {
    std::map<std::string, std::string> keys;
    for (const char* key : {"UserID", "CompanyID", "DbName", "Culture", "ReportID", "ExtName",
                            "MainTable", "IsPageBreak", "SendKey", "Page", "Expires", "Token"})
      if (const auto value = WebAddressValue(url, key)) keys[key] = *value;
    return keys;
  }
  // The c_str pointers handed out stay valid because keys outlives the CheckWebAddress call.
  WebAddressCheck Check(const std::map<std::string, std::string>& keys, int64_t now = kNow) {
    return CheckWebAddress(
        db_,
        [&](const char* key) -> const char* {
          const auto found = keys.find(key);
          return found == keys.end() ? nullptr : found->second.c_str();
        },
        now);
  }

  const platform::test::TTempFolder temp_{"vk-webtoken"};
  const std::string target_ = suitedb::TestInstallation::NewDatabase(temp_.Path(), "suite.db");
  suitedb::Database db_;
};

TEST_F(WebTokenTest, TheSignatureIsAppendedAfterTheWindowsKeys) {
  const std::string signed_ = SignWebAddress(db_, kAddress, kNow);
  // rfind at position 0 checks that the signed address starts with the unchanged original,
  // followed by the new Expires and Token.
  ASSERT_EQ(signed_.rfind(std::string(kAddress) +
                              "&Expires=" + std::to_string(kNow + kWebAddressLifetime) + "&Token=",
                          0),
            0u)
      << signed_;
  const std::string token = *WebAddressValue(signed_, "Token");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_EQ(Check(Keys(signed_)), WebAddressCheck::Ok);
  // Signed again: the earlier signature is replaced, not followed.
  const std::string again = SignWebAddress(db_, signed_, kNow + 60);
  // Equal first and last positions mean there is exactly one Token.
  EXPECT_EQ(again.find("Token="), again.rfind("Token=")) << again;
  // The new expiry is 1800000060 + 7200 = 1800007260, counted from the later now.
  EXPECT_EQ(*WebAddressValue(again, "Expires"), std::to_string(kNow + 60 + kWebAddressLifetime));
}

TEST_F(WebTokenTest, AChangedSignedKeyAnExpiryPassedOrAMissingTokenIsNotOk) {
  const std::map<std::string, std::string> good = Keys(SignWebAddress(db_, kAddress, kNow));
  // Sixty-four 'g's fail hex decoding, while sixty-four zeros have the right form and reach the
  // MAC comparison, which they fail.
  const std::string nonHex(64, 'g'), zeros(64, '0');
  // Culture and Page changes stay Ok because they are not signed; a later Expires is Forged
  // because it is signed; an expiry equal to now plus the lifetime is Ok, and one second later is
  // Expired.
  const struct Case {
    const char* What;
    const char* Key;
    const char* Value;  // nullptr: the key taken out
    int64_t Now;
    WebAddressCheck Expected;
  } cases[] = {
      {"as signed", nullptr, nullptr, kNow, WebAddressCheck::Ok},
      {"at the last moment", nullptr, nullptr, kNow + kWebAddressLifetime, WebAddressCheck::Ok},
      {"past the expiry", nullptr, nullptr, kNow + kWebAddressLifetime + 1,
       WebAddressCheck::Expired},
      {"another culture", "Culture", "en", kNow, WebAddressCheck::Ok},
      {"another page", "Page", "2", kNow, WebAddressCheck::Ok},
      {"another user", "UserID", "U002", kNow, WebAddressCheck::Forged},
      {"the user in another case", "UserID", "ds", kNow, WebAddressCheck::Forged},
      {"another company", "CompanyID", "OTHER", kNow, WebAddressCheck::Forged},
      {"another database", "DbName", "OTHERDB", kNow, WebAddressCheck::Forged},
      {"another report", "ReportID", "PVQR81", kNow, WebAddressCheck::Forged},
      {"another data type", "ExtName", "B", kNow, WebAddressCheck::Forged},
      {"another table", "MainTable", "PVQR82000000022026121312000000000002A", kNow,
       WebAddressCheck::Forged},
      {"page breaks", "IsPageBreak", "'Y'", kNow, WebAddressCheck::Forged},
      {"another send key", "SendKey", "20261213120001", kNow, WebAddressCheck::Forged},
      {"a later expiry", "Expires", "4000000000", kNow, WebAddressCheck::Forged},
      {"an expiry not a number", "Expires", "1e12", kNow, WebAddressCheck::Forged},
      {"the user taken out", "UserID", nullptr, kNow, WebAddressCheck::Forged},
      {"a token of garbage", "Token", "xyz", kNow, WebAddressCheck::Forged},
      {"a token of 64 non-hex", "Token", nonHex.c_str(), kNow, WebAddressCheck::Forged},
      {"a token of zeros", "Token", zeros.c_str(), kNow, WebAddressCheck::Forged},
      {"no token", "Token", nullptr, kNow, WebAddressCheck::Missing},
      {"no expiry", "Expires", nullptr, kNow, WebAddressCheck::Missing},
  };
  // Each case starts from the good keys and either replaces one value or, when Value is null,
  // erases the key; a null Key leaves the keys as signed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::map<std::string, std::string> keys = good;
    if (c.Key && c.Value) keys[c.Key] = c.Value;
    if (c.Key && !c.Value) keys.erase(c.Key);
    EXPECT_EQ(Check(keys, c.Now), c.Expected);
  }
}

TEST_F(WebTokenTest, TheSecretIsMadeOnceAndSharedAndAnotherDatabaseSignsOtherwise) {
  // A database made before the table gets it at the first signature.
  db_.ExecScript("DROP TABLE server_secret");
  // Signing after the drop makes the table again, through ServerSecret.
  const std::string signed_ = SignWebAddress(db_, kAddress, kNow);
  const std::string secret = ServerSecret(db_, kWebReportSecret);
  EXPECT_EQ(secret.size(), 32u);
  // A second connection (another process) reads the same secret.
  suitedb::Database other = suitedb::Database::Open(target_);
  EXPECT_EQ(ServerSecret(other, kWebReportSecret), secret);
  // A token signed through db_ verifies through the other connection because both read the one
  // stored secret.
  EXPECT_EQ(CheckWebAddress(
                other,
                [keys = Keys(signed_)](const char* key) -> const char* {
                  const auto found = keys.find(key);
                  return found == keys.end() ? nullptr : found->second.c_str();
                },
                kNow),
            WebAddressCheck::Ok);
  // Another server's database has a secret of its own: its token is forged here.
  suitedb::Database elsewhere =
      Open(suitedb::TestInstallation::NewDatabase(temp_.Path(), "elsewhere.db"));
  // A separate database file makes its own random secret, so its tokens fail here.
  EXPECT_NE(ServerSecret(elsewhere, kWebReportSecret), secret);
  EXPECT_EQ(Check(Keys(SignWebAddress(elsewhere, kAddress, kNow))), WebAddressCheck::Forged);
  // A secret of the wrong length is refused, not used.
  db_.Execute("UPDATE server_secret SET value = ? WHERE name = ?",
              {suitedb::Blob{"\x01\x02"}, kWebReportSecret});
  // The stored two-byte value fails the size check when read.
  EXPECT_THROW(ServerSecret(db_, kWebReportSecret), EIdentityError);
}

TEST_F(WebTokenTest, ValuesAreReadDecodedAndAControlCharacterIsNotSigned) {
  // A appears twice, B has no '=', C has an escape that is not hex, and a fragment follows.
  const std::string url = "http://h/p?A=x%41+y&B&A=second&C=%zz#frag";
  // Only the first A counts; %41 decodes to 'A' and '+' to a space.
  EXPECT_EQ(WebAddressValue(url, "A"), "xA y");
  EXPECT_EQ(WebAddressValue(url, "B"), "");
  EXPECT_EQ(WebAddressValue(url, "C"), "%zz");
  EXPECT_EQ(WebAddressValue(url, "D"), std::nullopt);
  EXPECT_EQ(WebAddressValue("http://h/p", "A"), std::nullopt);
  // The fragment stays last.
  const std::string signed_ = SignWebAddress(db_, url, kNow);
  EXPECT_EQ(signed_.substr(signed_.size() - 5), "#frag");
  EXPECT_EQ(SignWebAddress(db_, "http://h/p", kNow).rfind("http://h/p?Expires=", 0), 0u);
  // The appended %0A decodes to byte 0x0A at the end of SendKey's value, below 0x20, so signing
  // throws.
  EXPECT_THROW(SignWebAddress(db_, std::string(kAddress) + "%0A", kNow), EIdentityError);
}

}  // namespace
}  // namespace identity
