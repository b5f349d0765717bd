// The recipient list read into grid rows and written back, and the portal's
// request and answer.

#include "notify/VkNotify.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/core/test/CoreTestSupport.h"

namespace VkNotify {
namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

class VkNotifyTest : public ::testing::Test {
 protected:
  platform::test::ScopedEnv codePage_{"VRK_CODEPAGE", "936"};
};

TEST_F(VkNotifyTest, AListWithAnEmptyRowBetweenRecipientsLosesNoneOfThem) {
  const std::vector<TRecipientRow> rows = {
      {"U001", "张三", "", "", kSystemUserType, "Y", "N", "Y"},
      {},  // an empty row between them
      {"U003", "李 \"四\"", "13800000000", "li@example.com", "", "", "Y", ""},
  };
  const std::string list = BuildRecipients(rows);
  // Numbered in order; Mob and Mail only when there; the type's first
  // character; the three flags always.
  EXPECT_EQ(list, kDeclaration +
                      "<Root><R1 ID=\"U001\" Name=\"张三\" Type=\"1\" Msg=\"YNY\"/>"
                      "<R2 ID=\"U003\" Name=\"李 &quot;四&quot;\" Mob=\"13800000000\" "
                      "Mail=\"li@example.com\" Msg=\"NYN\"/></Root>");
  const std::vector<TRecipientRow> loaded = LoadRecipients(list, kSystemUserType);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], (TRecipientRow{"U001", "张三", "", "", kSystemUserType, "Y", "", "Y"}));
  EXPECT_EQ(loaded[1],
            (TRecipientRow{"U003", "李 \"四\"", "13800000000", "li@example.com", "", "", "Y", ""}));
  // A list numbered by grid row, with a gap, is read whole too.
  const std::vector<TRecipientRow> gapped =
      LoadRecipients("<Root><R1 ID=\"A\" Name=\"a\"/><R3 ID=\"C\" Name=\"c\"/></Root>", "");
  ASSERT_EQ(gapped.size(), 2u);
  EXPECT_EQ(gapped[1][0], "C");
}

TEST_F(VkNotifyTest, TypesAreShownOnlyWhenTheKeptTypeLineIsTheirs) {
  const std::string list =
      kDeclaration + "<Root><R1 ID=\"P1\" Name=\"p\" Type=\"5\" Msg=\"Y\"/></Root>";
  EXPECT_EQ(LoadRecipients(list, kSystemUserType)[0][4], "");  // without the portal
  EXPECT_EQ(LoadRecipients(list, kPortalUserType)[0][4], kPortalUserType);
  // A short flag text sets what it has.
  EXPECT_EQ(LoadRecipients(list, kPortalUserType)[0][5], "Y");
  EXPECT_EQ(LoadRecipients(list, kPortalUserType)[0][6], "");
}

TEST_F(VkNotifyTest, NoListGivesOneEmptyRowAndNoRecipientGivesN) {
  for (const std::string text : {"N", "", "not a list", "<Root/>"}) {
    const std::vector<TRecipientRow> rows = LoadRecipients(text, kSystemUserType);
    ASSERT_EQ(rows.size(), 1u) << text;
    EXPECT_EQ(rows[0], TRecipientRow{}) << text;
  }
  EXPECT_EQ(BuildRecipients({{}, {"", "name only"}}), "N");
}

TEST_F(VkNotifyTest, ThePortalRequestSpeaksTheSystemsLanguage) {
  EXPECT_EQ(PortalRequest("DS", "VRK", "936"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     "
            "<Authentication user=\"DS\" password=\"\"/>     <Connection application=\"MUBAO\" "
            "source=\"\"/>     <Organization name=\"VRK\"/>     <Locale language=\"zh_CN\"/>   "
            "</Access>   <RequestContent/> </Request>");
  EXPECT_NE(PortalRequest("DS", "VRK", "950").find("language=\"zh_TW\""), std::string::npos);
  EXPECT_NE(PortalRequest("DS", "VRK", "437").find("language=\"ch_US\""), std::string::npos);
}

TEST_F(VkNotifyTest, ThePortalsAnswerGivesItsUsersOrWhyNot) {
  std::string many = "<Response><Status code=\"0\"/>";
  for (int i = 0; i < 3000; ++i)
    many += "<Record><Field name=\"Name\" value=\"用户" + std::to_string(i) +
            "\"/><Field name=\"Id\" value=\"P" + std::to_string(i) + "\"/></Record>";
  many += "</Response>";
  const TPortalUsers found = ReadPortalUsers(many);
  ASSERT_TRUE(found.Ok);
  ASSERT_EQ(found.Users.size(), 3000u);
  EXPECT_EQ(found.Users[2], (std::pair<std::string, std::string>{"P2", "用户2"}));

  const struct {
    const char* response;
    const char* failure;
  } refusals[] = {
      {"<Response><Status code=\"7\" Description=\"没有权限\"/></Response>", "没有权限"},
      {"<Response><Record/></Response>", ""},  // no status at all
      {"<Response><Status Description=\"x\"/></Response>", "x"},
      {"Service Unavailable", "the portal's answer is not XML"},
  };
  for (const auto& r : refusals) {
    const TPortalUsers answer = ReadPortalUsers(r.response);
    EXPECT_FALSE(answer.Ok) << r.response;
    EXPECT_TRUE(answer.Users.empty());
    EXPECT_EQ(answer.Failure, r.failure) << r.response;
  }
}

// An HTTP server on 127.0.0.1 for one request: it keeps what it received
// and answers with Status and Body, or, when Silent, not at all.
class TOneRequestServer {
 public:
  TOneRequestServer(std::string status, std::string body, bool silent = false)
      : status_(std::move(status)), body_(std::move(body)), silent_(silent) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TOneRequestServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/portal"; }
  const std::string& Received() const { return received_; }

 private:
  void Serve() {
    pollfd wait{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&wait, 1, 50) == 0) {
    }
    if (stop_) return;
    const int client = ::accept(listener_, nullptr, nullptr);
    char chunk[4096];
    for (;;) {
      const size_t end = received_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const size_t at = received_.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : std::stoul(received_.substr(at + 16));
        if (received_.size() >= end + 4 + length) break;
      }
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      received_.append(chunk, static_cast<size_t>(n));
    }
    if (!silent_) {
      const std::string answer = "HTTP/1.1 " + status_ +
                                 "\r\nContent-Length: " + std::to_string(body_.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body_;
      ::send(client, answer.data(), answer.size(), 0);
    }
    while (silent_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(client);
  }

  std::string status_, body_;
  bool silent_;
  int listener_ = -1;
  int port_ = 0;
  std::string received_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class WebServiceTest : public VkNotifyTest {
 protected:
  WebServiceTest() { SetWebServiceLibrary(std::string(VK_BIN_DIR) + "/CallWebService.dll"); }
  ~WebServiceTest() override { SetWebServiceLibrary(""); }
  // The temporary files go to a folder of the test's own, which must be
  // left empty.
  bool TemporaryFilesLeft() const { return !std::filesystem::is_empty(temp_.Path()); }
  platform::test::TTempFolder temp_{"webservice"};
  platform::test::ScopedEnv tmpdir_{"TMPDIR", temp_.Path().c_str()};
};

TEST_F(WebServiceTest, ThePortalsUsersComeBackThroughTheLibrary) {
  // The portal answers in UTF-8: "用户一" as its UTF-8 bytes.
  const std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status code=\"0\"/><Record>"
      "<Field name=\"Id\" value=\"P001\"/><Field name=\"Name\" "
      "value=\"\xE7\x94\xA8\xE6\x88\xB7\xE4\xB8\x80\"/></Record></Response>";
  TOneRequestServer server("200 OK", answer);
  const std::string request = PortalRequest("DS", "VRK", "936");
  const std::string response = InvokeWebService(server.Url(), "PORTAL.getAllUser", request);
  const TPortalUsers users = ReadPortalUsers(response);
  ASSERT_TRUE(users.Ok) << response;
  ASSERT_EQ(users.Users.size(), 1u);
  EXPECT_EQ(users.Users[0], (std::pair<std::string, std::string>{"P001", "用户一"}));
  EXPECT_NE(server.Received().find("SOAPAction: \"PORTAL.getAllUser\""), std::string::npos);
  EXPECT_NE(server.Received().find(request), std::string::npos);
  EXPECT_FALSE(TemporaryFilesLeft());
}

TEST_F(WebServiceTest, NoAnswerGivesNothing) {
  {
    TOneRequestServer failing("500 Internal Server Error", "<Response/>");
    EXPECT_EQ(InvokeWebService(failing.Url(), "PORTAL.getAllUser", "<Request/>"), "");
  }
  std::string closed;
  {
    TOneRequestServer gone("200 OK", "");
    closed = gone.Url();
  }
  EXPECT_EQ(InvokeWebService(closed, "PORTAL.getAllUser", "<Request/>"), "");  // unreachable
  {
    platform::test::ScopedEnv timeout("VK_WEBSERVICE_TIMEOUT", "1");
    TOneRequestServer silent("200 OK", "", true);
    EXPECT_EQ(InvokeWebService(silent.Url(), "PORTAL.getAllUser", "<Request/>"), "");
  }
  // Without the library, or without its export.
  TOneRequestServer server("200 OK", "<Response/>");
  SetWebServiceLibrary("/nonexistent/CallWebService.dll");
  EXPECT_EQ(InvokeWebService(server.Url(), "PORTAL.getAllUser", "<Request/>"), "");
  SetWebServiceLibrary(std::string(VK_BIN_DIR) + "/PgResD5.dll");
  EXPECT_EQ(InvokeWebService(server.Url(), "PORTAL.getAllUser", "<Request/>"), "");
  EXPECT_FALSE(TemporaryFilesLeft());
}

}  // namespace
}  // namespace VkNotify
