// CallWebService.dll as the recipients dialog loads it: the request it
// posts carries the process's portal ticket when a source is set, none
// without one, and a source that has no ticket stops the call with a
// failure answer that says why.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "outside/Automation.h"
#include "platform/core/Exception.h"
#include "platform/core/test/CoreTestSupport.h"

namespace {

using platform::test::TOneRequestServer;

constexpr char kPortalAnswer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status code=\"0\" "
    "Description=\"\"/><Records/></Response>";
constexpr char kRefusal[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status code=\"4\" "
    "Description=\"Not signed in\"/></Response>";

class CallWebServiceTest : public ::testing::Test {
 protected:
  CallWebServiceTest() {
    library_ = dlopen(VK_BIN_DIR "/CallWebService.dll", RTLD_NOW | RTLD_LOCAL);
    if (library_) call_ = reinterpret_cast<TCall>(dlsym(library_, "CallWebServiceFx"));
  }
  ~CallWebServiceTest() override {
    Outside::SetPortalTicketSource({});
    if (library_) dlclose(library_);
  }
  // The answer the library writes for a call of the portal's method.
  std::string Call(const std::string& endpoint) {
    const std::string file = temp_.Path() + "answer.xml";
    call_(endpoint.c_str(), "PORTAL.getAllUser", "<Request/>", file.c_str());
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  using TCall = void (*)(const char*, const char*, const char*, const char*);
  void* library_ = nullptr;
  TCall call_ = nullptr;
  platform::test::TTempFolder temp_{"callwebservice"};
};

TEST_F(CallWebServiceTest, TheRequestCarriesTheTicketOfTheProcesssSource) {
  ASSERT_NE(call_, nullptr) << dlerror();
  const struct Case {
    const char* What;
    Outside::PortalTicketSource Source;
    std::string Status;  // the server's
    std::string Body;
    const char* Header;  // the ticket's header line sent, nullptr: none
    const char* Answer;  // words of the answer written
  } cases[] = {
      {"without a source", {}, "200 OK", kPortalAnswer, nullptr, "code=\"0\""},
      {"with a source", [] { return std::string("RFM.VlJL.1800000000.0a1b"); }, "200 OK",
       kPortalAnswer, "Authorization: Bearer RFM.VlJL.1800000000.0a1b\r\n", "code=\"0\""},
      {"refused by the portal, which says why",
       [] { return std::string("RFM.VlJL.1800000000.0a1b"); }, "403 Forbidden", kRefusal,
       "Authorization: Bearer RFM.VlJL.1800000000.0a1b\r\n",
       "code=\"4\" Description=\"Not signed in\""},
      {"refused by another server, not of the portal's form",
       [] { return std::string("RFM.VlJL.1800000000.0a1b"); }, "403 Forbidden", "Forbidden",
       "Authorization: Bearer RFM.VlJL.1800000000.0a1b\r\n", "returned error: 403"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Outside::SetPortalTicketSource(c.Source);
    TOneRequestServer server(c.Status, c.Body);
    const std::string answer = Call(server.Url());
    EXPECT_NE(answer.find(c.Answer), std::string::npos) << answer;
    const std::string received = server.Received();
    EXPECT_NE(received.find("SOAPAction: \"PORTAL.getAllUser\"\r\n"), std::string::npos)
        << received;
    if (c.Header) {
      EXPECT_NE(received.find(std::string("\r\n") + c.Header), std::string::npos) << received;
    } else {
      EXPECT_EQ(received.find("Authorization"), std::string::npos) << received;
    }
  }
}

TEST_F(CallWebServiceTest, ASourceWithoutATicketStopsTheCallAndSaysWhy) {
  ASSERT_NE(call_, nullptr) << dlerror();
  const struct Case {
    const char* What;
    Outside::PortalTicketSource Source;
    const char* Said;  // words of the failure's description
  } cases[] = {
      {"the server refuses",
       []() -> std::string {
         throw platform::EOleError("Sign in first: this call needs a signed-in user");
       },
       "Sign in first"},
      {"a ticket that would add a header", [] { return std::string("t\r\nX-Other: 1"); },
       "\xE9\x97\xA8\xE6\x88\xB7\xE7\xA5\xA8\xE6\x8D\xAE"},  // "门户票据" in UTF-8
      {"an empty ticket", [] { return std::string(); },
       "\xE9\x97\xA8\xE6\x88\xB7\xE7\xA5\xA8\xE6\x8D\xAE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Outside::SetPortalTicketSource(c.Source);
    TOneRequestServer server("200 OK", kPortalAnswer);
    const std::string answer = Call(server.Url());
    EXPECT_NE(answer.find("code=\"-1\""), std::string::npos) << answer;
    EXPECT_NE(answer.find(c.Said), std::string::npos) << answer;
    EXPECT_EQ(server.Received(), "") << "nothing is posted";
  }
}

}  // namespace
