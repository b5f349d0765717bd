// The recipient list read into grid rows and written back, and the portal's
// request and answer.

#include "notify/VkNotify.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace VkNotify
