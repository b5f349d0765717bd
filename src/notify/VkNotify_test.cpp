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
#include <functional>
#include <thread>

#include "framework/BaseGene.h"
#include "notify/PortalUser.h"
#include "platform/core/test/CoreTestSupport.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Simulate.h"
#include "runtime/SafeXml.h"

namespace VkNotify {
namespace {

// BuildRecipients starts every list with this declaration, so the expected lists below are this
// text followed by the Root element.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

class VkNotifyTest : public ::testing::Test {
 protected:
  // Every test of this fixture, and of the fixtures built on it, runs with VRK_CODEPAGE set to
  // "936"; ScopedEnv holds that setting for the fixture's lifetime.
  platform::test::ScopedEnv codePage_{"VRK_CODEPAGE", "936"};
};

// The third row becomes R2, not R3, because BuildRecipients numbers only the rows that have a
// code. Its empty type line writes no Type, and its flags "", "Y", "" are written as Msg="NYN".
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
  // On reading back, an "N" flag becomes "" (row 0, column 6), and Type="1" matches the first
  // character of the kept line "1.系统用户", so the whole line is shown again.
  const std::vector<TRecipientRow> loaded = LoadRecipients(list, kSystemUserType);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], (TRecipientRow{"U001", "张三", "", "", kSystemUserType, "Y", "", "Y"}));
  EXPECT_EQ(loaded[1],
            (TRecipientRow{"U003", "李 \"四\"", "13800000000", "li@example.com", "", "", "Y", ""}));
  // A list numbered by grid row, with a gap, is read whole too.
  const std::vector<TRecipientRow> gapped =
      LoadRecipients("<Root><R1 ID=\"A\" Name=\"a\"/><R3 ID=\"C\" Name=\"c\"/></Root>", "");
  // R1 and R3 give two rows, not three: the missing R2 leaves no empty row, and C is the second
  // row.
  ASSERT_EQ(gapped.size(), 2u);
  EXPECT_EQ(gapped[1][0], "C");
}

// A recipient list is read strictly: a document type (so no entity of any
// kind), a text too large or too deep gives one empty row.
TEST_F(VkNotifyTest, AHostileRecipientListGivesOneEmptyRow) {
  // references names the entity e a hundred times, so an expanded attribute would hold 100 × 1000
  // characters; nested wraps twenty <a> levels inside one another.
  std::string references, nested;
  for (int i = 0; i < 100; ++i) references += "&e;";
  for (int i = 0; i < 20; ++i) nested = "<a>" + nested + "</a>";
  // The opening tag is left unfinished: each case closes its Mail attribute and its element in its
  // own way.
  const std::string row = "<R1 ID=\"U001\" Name=\"a\" Msg=\"NNY\" Mail=\"";
  const struct {
    const char* what;
    std::string list;
  } cases[] = {
      {"a plain entity referenced many times", kDeclaration + "<!DOCTYPE Root [<!ENTITY e \"" +
                                                   std::string(1000, 'a') + "\">]><Root>" + row +
                                                   references + "\"/></Root>"},
      {"an external entity", "<!DOCTYPE Root [<!ENTITY f SYSTEM \"file:///etc/hostname\">]><Root>" +
                                 row + "x@y\"/>&f;</Root>"},
      {"too large", "<Root>" + row + "x@y\"/>" + std::string(SafeXml::kMaxBytes, ' ') + "</Root>"},
      {"too deep", "<Root>" + row + "x@y\"/>" + nested + "</Root>"},
  };
  // Each refused text is treated like "N": one default row, never an empty vector.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadRecipients(c.list, kSystemUserType), std::vector<TRecipientRow>(1));
  }
}

// A recipient's type is shown only when its one character matches the first character of the kept
// type line. Type="5" against the system line gives "", and against the portal line it gives the
// whole line.
TEST_F(VkNotifyTest, TypesAreShownOnlyWhenTheKeptTypeLineIsTheirs) {
  const std::string list =
      kDeclaration + "<Root><R1 ID=\"P1\" Name=\"p\" Type=\"5\" Msg=\"Y\"/></Root>";
  EXPECT_EQ(LoadRecipients(list, kSystemUserType)[0][4], "");  // without the portal
  EXPECT_EQ(LoadRecipients(list, kPortalUserType)[0][4], kPortalUserType);
  // A short flag text sets what it has.
  EXPECT_EQ(LoadRecipients(list, kPortalUserType)[0][5], "Y");
  // Msg="Y" has one character, so only the message flag (column 5) is set; the short-message and
  // mail flags stay "", not "N".
  EXPECT_EQ(LoadRecipients(list, kPortalUserType)[0][6], "");
}

// Plain text, an empty string, "N" and a Root with no recipient element all give the same single
// default row.
TEST_F(VkNotifyTest, NoListGivesOneEmptyRowAndNoRecipientGivesN) {
  for (const std::string text : {"N", "", "not a list", "<Root/>"}) {
    const std::vector<TRecipientRow> rows = LoadRecipients(text, kSystemUserType);
    ASSERT_EQ(rows.size(), 1u) << text;
    EXPECT_EQ(rows[0], TRecipientRow{}) << text;
  }
  // The second row has a name but no code, so it counts as empty and the result is "N".
  EXPECT_EQ(BuildRecipients({{}, {"", "name only"}}), "N");
}

TEST_F(VkNotifyTest, ThePortalRequestSpeaksTheSystemsLanguage) {
  // The password and source are always empty. The user and company go into Authentication and
  // Organization, and 936 selects zh_CN.
  EXPECT_EQ(PortalRequest("DS", "VRK", "936"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     "
            "<Authentication user=\"DS\" password=\"\"/>     <Connection application=\"MUBAO\" "
            "source=\"\"/>     <Organization name=\"VRK\"/>     <Locale language=\"zh_CN\"/>   "
            "</Access>   <RequestContent/> </Request>");
  EXPECT_NE(PortalRequest("DS", "VRK", "950").find("language=\"zh_TW\""), std::string::npos);
  // Any code page other than 936 and 950 falls to "ch_US"; 437 stands in for all of them here.
  EXPECT_NE(PortalRequest("DS", "VRK", "437").find("language=\"ch_US\""), std::string::npos);
}

// Each record lists Name before Id, yet every pair comes out as [Id, Name], in record order. 3000
// records check that there is no cap on the count.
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

  // The Failure expected for each answer: the Status Description when one is there, "" when there
  // is no Status at all, and a fixed sentence when the text is not XML.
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

using platform::test::TOneRequestServer;

// The library is taken from the build's bin folder for each test; the destructor sets it back to
// "" so later tests use the usual search.
class WebServiceTest : public VkNotifyTest {
 protected:
  WebServiceTest() { SetWebServiceLibrary(std::string(VK_BIN_DIR) + "/CallWebService.dll"); }
  ~WebServiceTest() override { SetWebServiceLibrary(""); }
  // The temporary files go to a folder of the test's own, which must be
  // left empty.
  bool TemporaryFilesLeft() const { return !std::filesystem::is_empty(temp_.Path()); }
  // temp_ is declared before tmpdir_ because members are built in declaration order and tmpdir_
  // reads temp_.Path(). In reverse order TMPDIR is restored before the folder goes away.
  platform::test::TTempFolder temp_{"webservice"};
  platform::test::ScopedEnv tmpdir_{"TMPDIR", temp_.Path().c_str()};
};

TEST_F(WebServiceTest, ThePortalsUsersComeBackThroughTheLibrary) {
  // The portal answers in UTF-8: "用户一" as its UTF-8 bytes.
  const std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status code=\"0\"/><Record>"
      "<Field name=\"Id\" value=\"P001\"/><Field name=\"Name\" "
      "value=\"\xE7\x94\xA8\xE6\x88\xB7\xE4\xB8\x80\"/></Record></Response>";
  // TOneRequestServer answers a single request with the given status line and body, and records
  // what it received.
  TOneRequestServer server("200 OK", answer);
  const std::string request = PortalRequest("DS", "VRK", "936");
  // The answer declares UTF-8; InvokeWebService returns it in the system code page, and
  // ReadPortalUsers must still yield the name the test expects.
  const std::string response = InvokeWebService(server.Url(), "PORTAL.getAllUser", request);
  const TPortalUsers users = ReadPortalUsers(response);
  ASSERT_TRUE(users.Ok) << response;
  ASSERT_EQ(users.Users.size(), 1u);
  EXPECT_EQ(users.Users[0], (std::pair<std::string, std::string>{"P001", "用户一"}));
  // The method travels as the SOAPAction header, and the request text appears unchanged in what
  // the server received.
  EXPECT_NE(server.Received().find("SOAPAction: \"PORTAL.getAllUser\""), std::string::npos);
  EXPECT_NE(server.Received().find(request), std::string::npos);
  EXPECT_FALSE(TemporaryFilesLeft());
}

// When the service fails, InvokeWebService does not return ""; the library answers with a failure
// status whose description ReadPortalUsers passes on as Failure.
TEST_F(WebServiceTest, AServiceThatDoesNotAnswerGivesAFailureThatSaysWhy) {
  // The library answers for the service: a failure status with the reason.
  const auto failure = [](const std::string& url) {
    const TPortalUsers users =
        ReadPortalUsers(InvokeWebService(url, "PORTAL.getAllUser", "<Request/>"));
    EXPECT_FALSE(users.Ok);
    return users.Failure;
  };
  {
    TOneRequestServer failing("500 Internal Server Error", "<Response/>");
    const std::string why = failure(failing.Url());
    EXPECT_NE(why.find("网页服务 " + failing.Url() + " 没有回应："), std::string::npos) << why;
    EXPECT_NE(why.find("500"), std::string::npos) << why;
  }
  // closed keeps the URL of a server that has already been destroyed, so nothing listens at that
  // address.
  std::string closed;
  {
    TOneRequestServer gone("200 OK", "");
    closed = gone.Url();
  }
  EXPECT_NE(failure(closed).find("connect"), std::string::npos);  // unreachable
  {
    // VK_WEBSERVICE_TIMEOUT is set to "1" only inside this block, so the silent server's call
    // times out quickly.
    platform::test::ScopedEnv timeout("VK_WEBSERVICE_TIMEOUT", "1");
    TOneRequestServer silent("200 OK", "", true);
    EXPECT_NE(failure(silent.Url()).find("timed out"), std::string::npos);
  }
  // An address with quotes and angle brackets stays inside the attribute.
  EXPECT_NE(failure("http://127.0.0.1:1/\"><x").find("\"><x"), std::string::npos);
  EXPECT_FALSE(TemporaryFilesLeft());
}

// Both cases give "": a path with no file, and a real library (PgResD5.dll) that lacks the export.
TEST_F(WebServiceTest, WithoutTheLibraryOrItsExportThereIsNoAnswer) {
  // Without the library, or without its export.
  TOneRequestServer server("200 OK", "<Response/>");
  SetWebServiceLibrary("/nonexistent/CallWebService.dll");
  EXPECT_EQ(InvokeWebService(server.Url(), "PORTAL.getAllUser", "<Request/>"), "");
  SetWebServiceLibrary(std::string(VK_BIN_DIR) + "/PgResD5.dll");
  EXPECT_EQ(InvokeWebService(server.Url(), "PORTAL.getAllUser", "<Request/>"), "");
  // No temporary file is left behind even when the call never starts.
  EXPECT_FALSE(TemporaryFilesLeft());
}

// ---------------------------------------------------------------------------
// The recipients dialog.

using platform::VarArrayOf;
using platform::Variant;

// The job window that owns the dialog: its user, company and user lookup.
class TJobWindow : public BaseGene::TfrmBaseGene {
 public:
  using TfrmBaseGene::TfrmBaseGene;
  // The override records each lookup as "table kind single|multi" and returns LookupAnswer, so
  // tests can check what was asked for and choose what comes back.
  void OpenLookup(const std::string& table, const std::string& kind, Variant& result, bool multi,
                  const std::string&, const Variant&) override {
    Lookups.push_back(table + " " + kind + (multi ? " multi" : " single"));
    result = LookupAnswer;
  }
  std::vector<std::string> Lookups;
  Variant LookupAnswer;
};

// The dialog tests build on WebServiceTest, so the portal calls go through the build's library and
// the test's own temporary folder.
class NotifyDialogTest : public WebServiceTest {
 protected:
  NotifyDialogTest() {
    // The owner supplies the user "DS" and company "VRK" that appear in the portal request.
    owner_ = vcl::Create<TJobWindow>(nullptr);
    owner_->UserID = "DS";
    owner_->CompanyID = "VRK";
    vcl::ClearShownDialogs();
    // Message boxes are answered with OK; other windows as the test says.
    vcl::Application->SetModalHook([this](vcl::TCustomForm& form) {
      if (dynamic_cast<vcl::TMessageForm*>(&form))
        form.SetModalResult(vcl::mrOk);
      else if (Answer)
        Answer(form);
      else
        form.SetModalResult(vcl::mrCancel);
    });
  }
  ~NotifyDialogTest() override {
    // The hook is removed first so that freeing the windows cannot trigger it. The dialog is freed
    // before its owner.
    vcl::Application->SetModalHook(nullptr);
    if (dialog_) dialog_->Free();
    owner_->Free();
  }
  TfrmNotify* Dialog(const std::string& portalStarted = "N", const std::string& address = "",
                     const std::string& list = "") {
    // Each call creates a new dialog, loads list into it (one empty row when list is "") and shows
    // it without making it modal.
    dialog_ = vcl::Create<TfrmNotify>(owner_, portalStarted, address);
    dialog_->LoadRecipients(list);
    dialog_->Show();
    return dialog_;
  }
  std::vector<std::string> Row(int row) const {
    std::vector<std::string> cells;
    for (int col = 0; col < 8; ++col) cells.push_back(dialog_->grReceive->Cells(col, row));
    return cells;
  }
  std::vector<std::string> DialogTexts() const {
    std::vector<std::string> texts;
    for (const auto& shown : vcl::ShownDialogs()) texts.push_back(shown.Text);
    return texts;
  }

  std::function<void(vcl::TCustomForm&)> Answer;
  TJobWindow* owner_ = nullptr;
  TfrmNotify* dialog_ = nullptr;
};

// The portal line is kept only when portalStarted is "Y" and the address is not empty; in every
// case me01 holds exactly one line.
TEST_F(NotifyDialogTest, TheDialogKeepsOneTypeLineAndSetsUpItsColumns) {
  struct Case {
    const char* started;
    const char* address;
    const char* kept;
  };
  const Case cases[] = {
      {"Y", "http://portal/ws", kPortalUserType},
      {"Y", "", kSystemUserType},  // a portal without an address is not in use
      {"N", "http://portal/ws", kSystemUserType},
      {"", "", kSystemUserType},
  };
  for (const Case& c : cases) {
    TfrmNotify* d = vcl::Create<TfrmNotify>(owner_, c.started, c.address);
    EXPECT_EQ(d->me01->Lines()->Count(), 1) << c.started << c.address;
    EXPECT_EQ(d->TypeLine(), c.kept) << c.started << c.address;
    // The type column's pick list offers only the kept line.
    EXPECT_EQ(d->grReceive->PickList(4)->Text(), std::string(c.kept) + "\r\n");
    d->Free();
  }
  TfrmNotify* d = Dialog();
  EXPECT_EQ(d->Caption(), "被通知人");
  vcl::TStringAlignGrid* grid = d->grReceive;
  const std::vector<std::string> headers = {"收件人", "姓名", "手机号码", "邮箱地址",
                                            "类型",   "消息", "短信",     "邮件"};
  const int widths[] = {47, 50, 80, 133, 68, 33, 32, 32};
  const vcl::TCellEditor editors[] = {vcl::ceEditButton, vcl::ceText,     vcl::ceText,
                                      vcl::ceText,       vcl::cePickList, vcl::ceCheckBox,
                                      vcl::ceCheckBox,   vcl::ceCheckBox};
  for (int col = 0; col < 8; ++col) {
    EXPECT_EQ(grid->Cells(col, 0), headers[col]);
    EXPECT_EQ(grid->ColWidths(col), widths[col]);
    EXPECT_EQ(grid->ColEditor(col), editors[col]) << col;
  }
  // Checkbox cells store "Y" when checked and "N" when cleared, which is what BuildRecipients
  // writes into Msg.
  EXPECT_EQ(grid->CheckedValue(6), "Y");
  EXPECT_EQ(grid->UncheckedValue(6), "N");
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->FixedCols(), 0);
  // The header row plus the single empty row that LoadRecipients("") gives.
  EXPECT_EQ(grid->RowCount(), 2);  // one empty row
  EXPECT_EQ(grid->DefaultRowHeight(), 18);
}

TEST_F(NotifyDialogTest, ConfirmedRowsAreWrittenWithoutLosingAny) {
  // R1 and R3, the second one a portal user (not shown without the portal)
  // with message and mail on.
  TfrmNotify* d = Dialog("N", "",
                         kDeclaration +
                             "<Root><R1 ID=\"U001\" Name=\"张伟\" Mob=\"139\" Type=\"1\" "
                             "Msg=\"NNN\"/><R3 ID=\"P101\" Name=\"\" Type=\"5\" "
                             "Msg=\"YNY\"/></Root>");
  // R1 and R3 fill rows 1 and 2. The type "5" of P101 stays blank under the system line, and
  // Msg="NNN" loads as three empty flags.
  ASSERT_EQ(d->grReceive->RowCount(), 3);
  EXPECT_EQ(Row(1),
            (std::vector<std::string>{"U001", "张伟", "139", "", kSystemUserType, "", "", ""}));
  EXPECT_EQ(Row(2), (std::vector<std::string>{"P101", "", "", "", "", "Y", "", "Y"}));
  // An empty row between them, and a mail address typed in.
  d->grReceive->SetRowCount(4);
  for (int col = 0; col < 8; ++col) d->grReceive->SetCells(col, 3, d->grReceive->Cells(col, 2));
  for (int col = 0; col < 8; ++col) d->grReceive->SetCells(col, 2, "");
  d->grReceive->SetCells(3, 3, "p101@vrk.example");
  d->BitBtn1Click(d->BitBtn1);
  EXPECT_EQ(d->ModalResult(), vcl::mrOk);
  // P101 is renumbered R2. It loses its Type because its type cell is blank, keeps Msg="YNY", and
  // gains the typed Mail.
  EXPECT_EQ(d->ResultXml,
            kDeclaration +
                "<Root><R1 ID=\"U001\" Name=\"张伟\" Mob=\"139\" Type=\"1\" Msg=\"NNN\"/>"
                "<R2 ID=\"P101\" Name=\"\" Mail=\"p101@vrk.example\" Msg=\"YNY\"/></Root>");
}

TEST_F(NotifyDialogTest, EditRecipientsChangesTheListOnlyWhenConfirmed) {
  const std::string list =
      kDeclaration + "<Root><R1 ID=\"DS\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>";
  std::string seen;
  // The first Escape may only close the cell editor; a second one is sent only if the dialog is
  // still open (ModalResult mrNone).
  Answer = [&](vcl::TCustomForm& form) {
    auto& d = dynamic_cast<TfrmNotify&>(form);
    seen = d.grReceive->Cells(0, 1);
    // Escape leaves the cell editor, then cancels.
    SimulateKey(d.grReceive, vcl::VK_ESCAPE);
    if (d.ModalResult() == vcl::mrNone) SimulateKey(d.grReceive, vcl::VK_ESCAPE);
  };
  // A cancelled dialog returns the list exactly as given, even though it was loaded into the grid.
  EXPECT_EQ(EditRecipients(owner_, list, "N", ""), list);
  EXPECT_EQ(seen, "DS");
  Answer = [](vcl::TCustomForm& form) {
    auto& d = dynamic_cast<TfrmNotify&>(form);
    SimulateKey(d.grReceive, vcl::VK_DELETE, vcl::ssCtrl);  // the only row emptied
    d.BitBtn1->Click();
  };
  // Ctrl+Delete on the only row empties it instead of removing it, so confirming yields "N".
  EXPECT_EQ(EditRecipients(owner_, list, "N", ""), "N");
}

TEST_F(NotifyDialogTest, TheUserLookupFillsTheCurrentRow) {
  TfrmNotify* d = Dialog();
  vcl::TStringAlignGrid* grid = d->grReceive;
  // The lookup returns one row with code, name, mobile, mail and a fifth value that the grid does
  // not show.
  owner_->LookupAnswer =
      VarArrayOf({VarArrayOf({Variant("U001"), Variant("张伟"), Variant("13900000001"),
                              Variant("zhangwei@vrk.example"), Variant("G1")})});
  grid->SetFocus();
  grid->SetCells(6, 1, "Y");
  d->grReceiveEditButtonClick(grid);
  EXPECT_EQ(owner_->Lookups, std::vector<std::string>{"VRKMA 04 single"});
  // The pick sets the kept type line and the message flag. The short-message flag set just before
  // it stays "Y", and the mail flag stays "".
  EXPECT_EQ(Row(1), (std::vector<std::string>{"U001", "张伟", "13900000001", "zhangwei@vrk.example",
                                              kSystemUserType, "Y", "Y", ""}));
  // F2 in column 0 does the same; elsewhere and with nothing chosen nothing
  // changes.
  SimulateKey(grid, vcl::VK_DOWN);  // appends row 2
  ASSERT_EQ(grid->RowCount(), 3);
  ASSERT_EQ(grid->Row(), 2);
  // An empty Variant means nothing was chosen: the lookup is still recorded, but row 2 stays
  // empty.
  owner_->LookupAnswer = Variant();
  SimulateKey(grid, vcl::VK_F2);
  EXPECT_EQ(owner_->Lookups.size(), 2u);
  EXPECT_EQ(Row(2), std::vector<std::string>(8));
  grid->SetCol(1);
  // F2 outside column 0 asks for no lookup.
  SimulateKey(grid, vcl::VK_F2);
  EXPECT_EQ(owner_->Lookups.size(), 2u);
  // Not while the grid is not editable.
  grid->SetCol(0);
  // With goEditing cleared, the edit button does nothing even in column 0.
  grid->SetOptions(grid->Options() & ~vcl::GridOption(vcl::goEditing));
  d->grReceiveEditButtonClick(grid);
  EXPECT_EQ(owner_->Lookups.size(), 2u);
}

TEST_F(NotifyDialogTest, RowsAreAddedAndDeletedFromTheKeyboard) {
  TfrmNotify* d =
      Dialog("N", "",
             kDeclaration +
                 "<Root><R1 ID=\"A\" Name=\"a\" Msg=\"YNN\"/><R2 ID=\"B\" "
                 "Name=\"b\" Msg=\"NYN\"/><R3 ID=\"C\" Name=\"c\" Msg=\"NNY\"/></Root>");
  vcl::TStringAlignGrid* grid = d->grReceive;
  grid->SetFocus();
  // Row 1 is not the last of the three data rows, so Down only moves the cursor.
  SimulateKey(grid, vcl::VK_DOWN);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->RowCount(), 4);  // not the last row: only moves
  // Deleting row 2 (B) moves C up into row 2.
  SimulateKey(grid, vcl::VK_DELETE, vcl::ssCtrl);
  ASSERT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(Row(2), (std::vector<std::string>{"C", "c", "", "", "", "", "", "Y"}));
  SimulateKey(grid, vcl::VK_DOWN);  // on the last row: a new one
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_EQ(Row(1)[0], "A");
  // Typing into the new row's code and confirming keeps it.
  SimulateText(grid, "D1");
  d->BitBtn1Click(d->BitBtn1);
  EXPECT_NE(d->ResultXml.find("<R3 ID=\"D1\" Name=\"\" Msg=\"NNN\"/>"), std::string::npos)
      << d->ResultXml;
}

TEST_F(NotifyDialogTest, TheCodeColumnHintsTheLookupKey) {
  TfrmNotify* d = Dialog();
  // The hint comes from me04 and appears only on column 0 of a data row.
  EXPECT_EQ(d->grReceive->CellHintShown(0, 1), "[F2]系统用户开窗");
  EXPECT_EQ(d->grReceive->CellHintShown(3, 1), "");
  d->grReceive->SetOptions(d->grReceive->Options() & ~vcl::GridOption(vcl::goEditing));
  EXPECT_EQ(d->grReceive->CellHintShown(0, 1), "");
}

TEST_F(NotifyDialogTest, PortalUsersArePickedFromThePortalsList) {
  // "门户一" as UTF-8.
  const std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status code=\"0\"/>"
      "<Record><Field name=\"Id\" value=\"P101\"/><Field name=\"Name\" "
      "value=\"\xE9\x97\xA8\xE6\x88\xB7\xE4\xB8\x80\"/></Record>"
      "<Record><Field name=\"Id\" value=\"P102\"/><Field name=\"Name\" value=\"two\"/></Record>"
      "</Response>";
  TOneRequestServer server("200 OK", answer);
  // With portal "Y" and an address, the edit button calls the portal instead of the owner's
  // lookup.
  TfrmNotify* d = Dialog("Y", server.Url());
  std::vector<std::string> offered;
  Answer = [&](vcl::TCustomForm& form) {
    auto& picker = dynamic_cast<PortalUser::TfrmPortalUser&>(form);
    for (int row = 1; row < picker.grUser->RowCount(); ++row)
      offered.push_back(picker.grUser->Cells(0, row) + "=" + picker.grUser->Cells(1, row));
    // Row 2 of the picker is the second user, P102.
    picker.grUser->SetRow(2);
    picker.BitBtn1->Click();
  };
  d->grReceive->SetCells(2, 1, "138");
  d->grReceiveEditButtonClick(d->grReceive);
  EXPECT_EQ(offered, (std::vector<std::string>{"P101=门户一", "P102=two"}));
  // The mobile typed before the pick is kept; code and name come from the portal, and the type is
  // the portal line.
  EXPECT_EQ(Row(1),
            (std::vector<std::string>{"P102", "two", "138", "", kPortalUserType, "Y", "", ""}));
  EXPECT_TRUE(owner_->Lookups.empty());
  // The request sent to the portal carries the owner's user and company.
  EXPECT_NE(server.Received().find("<Authentication user=\"DS\" password=\"\"/>"),
            std::string::npos);
  EXPECT_NE(server.Received().find("<Organization name=\"VRK\"/>"), std::string::npos);
  EXPECT_TRUE(DialogTexts().empty());
}

TEST_F(NotifyDialogTest, APortalFailureIsShownAndTheRowStays) {
  struct Case {
    const char* status;
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"200 OK", "<Response><Status code=\"7\" Description=\"no such company\"/></Response>",
       "Call portal webservice error! \n\rno such company"},
      {"200 OK", "<Response><Record/></Response>", "Call portal webservice error! \n\r"},
      {"200 OK", "Service Unavailable",
       "Call portal webservice error! \n\rthe portal's answer is not XML"},
  };
  for (const Case& c : cases) {
    vcl::ClearShownDialogs();
    TOneRequestServer server(c.status, c.body);
    TfrmNotify* d = vcl::Create<TfrmNotify>(owner_, "Y", server.Url());
    d->LoadRecipients("");
    d->grReceiveEditButtonClick(d->grReceive);
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{c.message}) << c.body;
    // After a failure the row is left as it was: its code stays empty.
    EXPECT_EQ(d->grReceive->Cells(0, 1), "");
    d->Free();
  }
  // An unreachable portal is told as the library's failure answer.
  std::string closed;
  {
    TOneRequestServer gone("200 OK", "");
    closed = gone.Url();
  }
  vcl::ClearShownDialogs();
  TfrmNotify* d = Dialog("Y", closed);
  d->grReceiveEditButtonClick(d->grReceive);
  ASSERT_EQ(DialogTexts().size(), 1u);
  // The library's failure text, which names the unreachable address, follows the prefix.
  EXPECT_EQ(DialogTexts()[0].rfind("Call portal webservice error! \n\r网页服务 " + closed, 0), 0u)
      << DialogTexts()[0];
  dialog_->Free();
  // Resetting dialog_ after Free stops the fixture's destructor from freeing the dialog a second
  // time.
  dialog_ = nullptr;
  // The portal in use without an address: nothing is asked, nothing shown.
  vcl::ClearShownDialogs();
  TfrmNotify* quiet = vcl::Create<TfrmNotify>(owner_, "Y", "");
  quiet->LoadRecipients("");
  quiet->grReceiveEditButtonClick(quiet->grReceive);
  EXPECT_TRUE(DialogTexts().empty());
  // It does not fall back to the owner's lookup either, although the kept type line is the system
  // one.
  EXPECT_TRUE(owner_->Lookups.empty());
  quiet->Free();
}

}  // namespace
}  // namespace VkNotify
