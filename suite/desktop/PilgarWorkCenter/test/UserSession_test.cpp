// The user's sign-in in process (the client settings name 127.0.0.1): what
// each attempt is answered, which sign-in the process then acts for, and
// that the password is gone from the caller's string. The server's database
// is one of the test's own, its hashes cheap and its clock still, so that
// waiting after failures is seen without waiting. Through vksocketd: the
// installation's users with their demonstration password, the sign-in the
// one every socket connection of the process attaches to.

#include "suite/desktop/PilgarWorkCenter/UserSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/test/CoreTestSupport.h"
#include "platform/remote/RemoteSession.h"
#include "platform/remote/SocketConnection.h"
#include "suite/db/Seed.h"
#include "suite/desktop/PilgarWorkCenter/ServerLink.h"
#include "suite/desktop/PilgarWorkCenter/test/SuiteEnvironment.h"
#include "suite/server/identity/SignedInUser.h"

namespace pilgarwc::test {
namespace {

constexpr identity::HashCost kCheap{1, 8192};
constexpr int64_t kNow = 1'700'000'000;
constexpr char kBy[] = "local:test";

// Nobody signed in, in process or at the socket server, until the sign-in
// under test is; the test program's own sign-ins come back at the end.
class NobodySignedInTest : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    identity::SetProcessCaller(nullptr);
    previous_ = platform::remote::ProcessSession();
    platform::remote::SetProcessSession("");
  }
  void TearDown() override {
    identity::SetProcessCaller(nullptr);
    platform::remote::SetProcessSession(previous_);
    SuiteTest::TearDown();
  }

 private:
  std::string previous_;
};

class UserSessionTest : public NobodySignedInTest {
 protected:
  void SetUp() override {
    way_ = Way::InProcess;
    NobodySignedInTest::SetUp();
    suitedb::Database db = Open();
    suitedb::CreateSchema(db);
    identity::Users users(db, kCheap);
    for (const char* user : {"DS", "U001", "U002", "U003", "U004", "U005"})
      users.SetPassword(user, "right", kBy, 1);
    users.SetPassword("U006", "密码 一二三", kBy, 1);  // GB bytes
    users.Disable("U003", kBy, 1);
  }
  suitedb::Database Open() const {
    return suitedb::Database::Open(folder_.Path() + "suite.db", true);
  }
  UserSession::Seams Seams() const {
    return {[this] { return Open(); }, kCheap, [] { return kNow; }};
  }

  const platform::test::TTempFolder folder_{"vk-user-sign-in"};
};

TEST_F(UserSessionTest, AnswersEachAttemptAsTheServerDoes) {
  const std::string refused = identity::SignInResult{identity::SignInOutcome::Refused}.Message();
  const std::string disabled = identity::SignInResult{identity::SignInOutcome::Disabled}.Message();
  const std::string throttled =
      identity::SignInResult{identity::SignInOutcome::Throttled}.Message();
  struct Case {
    const char* What;
    std::string User, Password, Company, Database;
    int FailuresBefore;             // wrong passwords given just before, at the same second
    std::string Answer;             // "" when signed in
    std::string UserId, CompanyId;  // as stored, when signed in
  } cases[] = {
      {"right", "U001", "right", "VRK", "VRKDEMO", 0, "", "U001", "VRK"},
      {"names in another case", "u001", "right", "vrk", "vrkdemo", 0, "", "U001", "VRK"},
      {"wrong password", "U002", "wrong", "VRK", "VRKDEMO", 0, refused},
      {"unknown user", "NOBODY", "right", "VRK", "VRKDEMO", 0, refused},
      {"disabled", "U003", "right", "VRK", "VRKDEMO", 0, disabled},
      {"throttled after five failures", "U004", "right", "VRK", "VRKDEMO", 5, throttled},
      {"another company", "U005", "right", "VRK2", "VRKSZ", 0, "", "U005", "VRK2"},
      {"another company's database", "U005", "right", "VRK", "VRKSZ", 0, refused},
      {"unknown company", "U005", "right", "XYZ", "VRKDEMO", 0, refused},
      {"a password of GB bytes", "U006", "密码 一二三", "VRK", "VRKDEMO", 0, "", "U006", "VRK"},
      {"a password of 1 MB", "DS", std::string(size_t{1} << 20, 'r'), "VRK", "VRKDEMO", 0, refused},
      {"an empty password", "DS", "", "VRK", "VRKDEMO", 0, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    UserSession signIn(Seams());
    for (int i = 0; i < c.FailuresBefore; ++i) {
      std::string wrong = "wrong";
      ASSERT_EQ(signIn.SignIn(c.User, wrong, c.Company, c.Database), refused);
    }
    std::string password = c.Password;
    const std::string answer = signIn.SignIn(c.User, password, c.Company, c.Database);
    EXPECT_EQ(answer, c.Answer);
    EXPECT_EQ(password, "");  // wiped
    EXPECT_EQ(signIn.SignedIn(), c.Answer.empty());
    const std::shared_ptr<const identity::SignedInUser> caller = identity::CurrentCaller();
    if (!c.Answer.empty()) {
      EXPECT_EQ(caller, nullptr);
      continue;
    }
    EXPECT_FALSE(signIn.Remote());
    EXPECT_EQ(signIn.Id().size(), 64u);
    EXPECT_EQ(signIn.UserId(), c.UserId);
    EXPECT_EQ(signIn.CompanyId(), c.CompanyId);
    // The server objects made in this process act for this sign-in.
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(caller->Id, signIn.Id());
    EXPECT_EQ(caller->UserId, c.UserId);
    signIn.SignOut();
    EXPECT_FALSE(signIn.SignedIn());
    EXPECT_EQ(identity::CurrentCaller(), nullptr);
  }
}

TEST_F(UserSessionTest, ARefusalKeepsTheSessionHeldAndASignInReplacesIt) {
  UserSession signIn(Seams());
  std::string password = "right";
  ASSERT_EQ(signIn.SignIn("U001", password, "VRK", "VRKDEMO"), "");
  const std::string first = signIn.Id();

  password = "wrong";
  EXPECT_NE(signIn.SignIn("U002", password, "VRK", "VRKDEMO"), "");
  EXPECT_EQ(signIn.Id(), first);
  EXPECT_EQ(identity::CurrentCaller()->Id, first);

  password = "right";
  ASSERT_EQ(signIn.SignIn("U002", password, "VRK", "VRKDEMO"), "");
  EXPECT_NE(signIn.Id(), first);
  EXPECT_EQ(signIn.UserId(), "U002");
  EXPECT_EQ(identity::CurrentCaller()->UserId, "U002");
  // Nothing of it went the socket's way.
  EXPECT_EQ(platform::remote::ProcessSession(), "");
}

TEST_F(UserSessionTest, GoingAwaySignsOut) {
  {
    UserSession signIn(Seams());
    std::string password = "right";
    ASSERT_EQ(signIn.SignIn("DS", password, "VRK", "VRKDEMO"), "");
    EXPECT_NE(identity::CurrentCaller(), nullptr);
  }
  EXPECT_EQ(identity::CurrentCaller(), nullptr);
}

class UserSessionSocketTest : public NobodySignedInTest {
 protected:
  void SetUp() override {
    way_ = Way::Socket;
    NobodySignedInTest::SetUp();
  }
};

TEST_F(UserSessionSocketTest, SignsInAtTheServerForEverySocketConnectionOfTheProcess) {
  const std::string refused = identity::SignInResult{identity::SignInOutcome::Refused}.Message();
  UserSession signIn;
  std::string password = "wrong";
  EXPECT_EQ(signIn.SignIn("U001", password, "VRK", "VRKDEMO"), refused);
  EXPECT_EQ(password, "");
  EXPECT_FALSE(signIn.SignedIn());
  EXPECT_EQ(platform::remote::ProcessSession(), "");

  password = "demo";
  ASSERT_EQ(signIn.SignIn("u001", password, "VRK", "VRKDEMO"), "");
  EXPECT_EQ(password, "");
  EXPECT_TRUE(signIn.Remote());
  EXPECT_EQ(signIn.UserId(), "U001");
  EXPECT_EQ(signIn.CompanyId(), "VRK");
  EXPECT_EQ(signIn.Id().size(), 64u);
  EXPECT_EQ(platform::remote::ProcessSession(), signIn.Id());
  // Nothing of it went this process's way.
  EXPECT_EQ(identity::CurrentCaller(), nullptr);

  signIn.SignOut();
  EXPECT_FALSE(signIn.SignedIn());
  EXPECT_EQ(platform::remote::ProcessSession(), "");
}

// Tls=1 in the client settings: the sign-in speaks TLS even to a server on
// this machine, and a server that cannot prove who it is (here one that
// speaks no TLS at all) is refused, never spoken to in clear.
TEST_F(UserSessionSocketTest, SpeaksTlsWhenTheClientSettingsAsk) {
  const std::string ini = Suite::Get().ClientFolder(Way::Socket) + "BrantorC.ini";
  std::string settings;
  {
    std::ifstream in(ini, std::ios::binary);
    settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  struct Restore {
    const std::string& File;
    const std::string& Text;
    ~Restore() {
      std::ofstream(File, std::ios::binary | std::ios::trunc) << Text;
      platform::remote::SetProcessTls({});
    }
  } restore{ini, settings};
  const std::string section = "[Server Information]\n";
  ASSERT_NE(settings.find(section), std::string::npos);
  std::string withTls = settings;
  withTls.insert(settings.find(section) + section.size(), "Tls=1\n");
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << withTls;

  UserSession signIn;
  std::string password = "demo";
  try {
    signIn.SignIn("U001", password, "VRK", "VRKDEMO");
    ADD_FAILURE() << "signed in";
  } catch (const platform::EOleError& e) {
    EXPECT_EQ(e.Message().rfind("The server localhost did not prove who it is: ", 0), 0u)
        << e.Message();
  }
  EXPECT_EQ(password, "");
  EXPECT_FALSE(signIn.SignedIn());
  EXPECT_EQ(platform::remote::ProcessSession(), "");
  // The host's links to the server read the same keys.
  platform::remote::SetProcessTls({});
  ServerLink link;
  try {
    link.Server();
    ADD_FAILURE() << "linked";
  } catch (const platform::EOleError& e) {
    EXPECT_EQ(e.Message().rfind("The server localhost did not prove who it is: ", 0), 0u)
        << e.Message();
  }
}

}  // namespace
}  // namespace pilgarwc::test
