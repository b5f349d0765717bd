// The window as built and as it comes to life: its components and what is
// published, the order of its virtual operations, creation, the module
// file name (stand-alone mode included), Initialize with its failures, the
// identity check, registration, show and close.

#include <gtest/gtest.h>

#include <cstring>

#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "framework/BaseGene.h"
#include "framework/test/Support.h"
#include "platform/remote/ClientDataSet.h"
#include "platform/remote/SocketConnection.h"
#include "platform/vcl/TypInfo.h"

namespace framework_test {
namespace {

using BaseGene::TfrmBaseGene;

// ---------------------------------------------------------------------------
// The order of the virtual operations.

// The vtable slot of a virtual member function (Itanium C++ ABI: the
// pointer's first word is 1 + the byte offset of the slot).
template <class M>
std::ptrdiff_t SlotOf(M member) {
  // Under the Itanium ABI a pointer to member function is two words, so a different size stops the
  // build instead of reading a wrong layout.
  static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t));
  std::ptrdiff_t words[2];
  // The pointer's bytes are copied out with memcpy because a member function pointer cannot be
  // cast to integers directly.
  std::memcpy(words, &member, sizeof words);
  // A set low bit marks a virtual member; for a non-virtual member the first word holds a function
  // address instead, and the slot computed below would mean nothing.
  EXPECT_EQ(words[0] & 1, 1) << "not virtual";
  // Subtracting the marker bit leaves the byte offset, and dividing by the pointer size gives the
  // slot index. For example, on a 64-bit build a first word of 25 gives (25 - 1) / 8 = slot 3.
  return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Only adjacency is checked, so inserting, removing or reordering any virtual declaration between
// two listed operations shifts the later slots and fails here. In the VK_COMPAT_BUILD
// configuration PrepareDataSets is absent, so ConnectServices must directly follow
// GenerateLocally.
TEST(SlotOrderTest, VirtualOperationsFollowTheBaseWindowsInTheirOrder) {
  const std::vector<std::pair<const char*, std::ptrdiff_t>> slots = {
    {"ApplyLanguageBelowBase", SlotOf(&VKForm::TVKForm::ApplyLanguageBelowBase)},
    {"ArrangeSystemPage", SlotOf(&TfrmBaseGene::ArrangeSystemPage)},
    {"BuildRequest", SlotOf(&TfrmBaseGene::BuildRequest)},
    {"RegisterFields", SlotOf(&TfrmBaseGene::RegisterFields)},
    {"SetRequired", SlotOf(&TfrmBaseGene::SetRequired)},
    {"GenerateLocally", SlotOf(&TfrmBaseGene::GenerateLocally)},
#if !VK_COMPAT_BUILD
    {"PrepareDataSets", SlotOf(&TfrmBaseGene::PrepareDataSets)},
#endif
    {"ConnectServices", SlotOf(&TfrmBaseGene::ConnectServices)},
    {"Initialize", SlotOf(&TfrmBaseGene::Initialize)},
    {"FillConditionValues", SlotOf(&TfrmBaseGene::FillConditionValues)},
    {"ApplyPreset", SlotOf(&TfrmBaseGene::ApplyPreset)},
    {"FillEnvironment", SlotOf(&TfrmBaseGene::FillEnvironment)},
    {"FillConditionCaptions", SlotOf(&TfrmBaseGene::FillConditionCaptions)},
    {"AfterRights", SlotOf(&TfrmBaseGene::AfterRights)},
    {"OpenLookup", SlotOf(&TfrmBaseGene::OpenLookup)},
    {"PrepareConnection", SlotOf(&TfrmBaseGene::PrepareConnection)},
    {"SaveScheme", SlotOf(&TfrmBaseGene::SaveScheme)},
    {"RestoreScheme", SlotOf(&TfrmBaseGene::RestoreScheme)},
    {"RefreshSchemeList", SlotOf(&TfrmBaseGene::RefreshSchemeList)},
    {"SchemeOpened", SlotOf(&TfrmBaseGene::SchemeOpened)},
    {"RunHostMode", SlotOf(&TfrmBaseGene::RunHostMode)},
    {"BeforeRestoreValue", SlotOf(&TfrmBaseGene::BeforeRestoreValue)},
    {"AfterRestoreValue", SlotOf(&TfrmBaseGene::AfterRestoreValue)},
    // The dynamic operations come after the slot table.
    {"LookupKey", SlotOf(&TfrmBaseGene::LookupKey)},
    {"CreateHostServices", SlotOf(&TfrmBaseGene::CreateHostServices)},
    {"CreateLookupWindow", SlotOf(&TfrmBaseGene::CreateLookupWindow)},
    // Our own, after the platform's.
    {"OutputBits", SlotOf(&TfrmBaseGene::OutputBits)},
  };
  // The loop starts at the second entry and compares each slot with its predecessor. The first
  // entry only anchors the sequence, and no absolute slot number is asserted.
  for (size_t i = 1; i < slots.size(); ++i)
    EXPECT_EQ(slots[i].second, slots[i - 1].second + 1)
        << slots[i].first << " should follow " << slots[i - 1].first;
}

// ---------------------------------------------------------------------------

class CreationTest : public SandboxTest {};

// NewWindow gives a window that has not been initialised, so everything here is the state as
// built.
TEST_F(CreationTest, LayoutAsTheWindowResourceDescribesIt) {
  TTestWindow* w = NewWindow();
  EXPECT_EQ(w->Caption(), "frmBaseGene");
  EXPECT_EQ(w->Width(), 509);
  EXPECT_EQ(w->Height(), 355);
  EXPECT_EQ(w->BorderIcons(), vcl::BorderIcon(vcl::biMaximize));
  EXPECT_EQ(w->Font()->Name(), "宋体");
  EXPECT_EQ(w->Font()->Height(), -13);
  EXPECT_TRUE(w->KeyPreview());
  EXPECT_EQ(w->Position(), vcl::poScreenCenter);

  // Components by name: class, caption or hint, and the settings that matter.
  struct Part {
    const char* name;
    const char* className;
    const char* caption;
    const char* hint;
  } parts[] = {
      {"pnlCondition", "TPanel", "", ""},
      {"lblCondition", "TLabel", " 条件方案", ""},
      {"ToolBar1", "TToolBar", "", ""},
      {"btnInsert", "TToolButton", "保存(&S)", "保存"},
      {"btnOpen", "TToolButton", "开启(&O)", "开启"},
      {"btnDelete", "TToolButton", "删除(&D)", "删除"},
      {"ToolButton1", "TToolButton", "ViewIcon", ""},
      {"lstCondition", "TListView", "", ""},
      {"Splitter1", "TSplitter", "", ""},
      {"pgOption", "TExtPageControl", "", "请输入选项条件"},
      {"tsOption1", "TTabSheet", "基本选项", ""},
      {"tsOption2", "TTabSheet", "系统选项", ""},
      {"lblToday", "TDBLabel", "制表日期", ""},
      {"edPrintDate", "TMaskEdit", "", "[F2]日期快手"},
      {"btnPrintDate", "TF2Button", "", "日期快手"},
      {"Panel1", "TPanel", "", ""},
      {"btnOk", "TBitBtn", "确定", "确定"},
      {"btnCancel", "TBitBtn", "取消", "取消"},
  };
  // ASSERT_NE ends the test on a missing component, because the pointer is dereferenced right
  // after.
  for (const Part& p : parts) {
    // FindComponent plus dynamic_cast also fails if the name exists but is not a control, which
    // the assertion reports under that name.
    auto* c = dynamic_cast<vcl::TControl*>(w->FindComponent(p.name));
    ASSERT_NE(c, nullptr) << p.name;
    EXPECT_EQ(c->ClassName(), p.className) << p.name;
    EXPECT_EQ(c->Caption(), p.caption) << p.name;
    EXPECT_EQ(c->Hint(), p.hint) << p.name;
  }
  // Each menu item's click handler is checked by name: MethodName maps the handler's code pointer
  // back to the published method name.
  struct Item {
    const char* name;
    const char* caption;
    const char* handler;
  } items[] = {
      {"N2", "开启(&O)", "btnOpenClick"},        {"N3", "删除(&D)", "btnDeleteClick"},
      {"N7", "大型图标(&G)", "ViewIconExecute"}, {"N8", "小型图标(&M)", "ViewSmallIconExecute"},
      {"N9", "清单(&L)", "ViewListExecute"},     {"N10", "详细信息(&D)", "ViewReportExecute"},
  };
  for (const Item& i : items) {
    auto* item = dynamic_cast<vcl::TMenuItem*>(w->FindComponent(i.name));
    ASSERT_NE(item, nullptr) << i.name;
    EXPECT_EQ(item->Caption(), i.caption);
    // The handler is compared through the code pointer only, so two items sharing one published
    // handler would both pass.
    EXPECT_EQ(w->MethodName(item->OnClick.Method().Code), i.handler) << i.name;
  }
  EXPECT_TRUE(w->N7->Checked());
  EXPECT_TRUE(w->N10->RadioItem());

  EXPECT_EQ(w->pnlCondition->Align(), vcl::alLeft);
  EXPECT_EQ(w->pnlCondition->Width(), 151);
  EXPECT_EQ(w->lblCondition->Height(), 21);
  // The scheme panel stacks its caption, the tool bar right below it and the
  // list in the rest, each across the panel's inner width.
  vcl::TRect inner = w->pnlCondition->ClientRect();
  // AdjustClientRect shrinks the client rectangle to the area left for aligned children. The
  // expected bounds are derived from it, so panel border settings do not change the arithmetic.
  w->pnlCondition->AdjustClientRect(inner);
  // For example, with inner.Top at 1 and the 21-pixel caption, the tool bar starts at 22 and the
  // list at 22 plus the tool bar's height.
  const int toolBarTop = inner.Top + w->lblCondition->Height();
  const int listTop = toolBarTop + w->ToolBar1->Height();
  EXPECT_EQ(w->lblCondition->BoundsRect(),
            (vcl::TRect{inner.Left, inner.Top, inner.Right, toolBarTop}));
  EXPECT_EQ(w->ToolBar1->BoundsRect(), (vcl::TRect{inner.Left, toolBarTop, inner.Right, listTop}));
  EXPECT_EQ(w->lstCondition->BoundsRect(),
            (vcl::TRect{inner.Left, listTop, inner.Right, inner.Bottom}));
  EXPECT_EQ(w->Panel1->Align(), vcl::alBottom);
  EXPECT_EQ(w->Panel1->Height(), 43);
  EXPECT_EQ(w->pgOption->Align(), vcl::alClient);
  EXPECT_EQ(w->pgOption->PageCount(), 2);
  EXPECT_EQ(w->Splitter1->Width(), 3);
  EXPECT_TRUE(w->ToolBar1->Flat());
  EXPECT_EQ(w->ToolBar1->ButtonWidth(), 25);
  EXPECT_EQ(w->ToolBar1->ButtonHeight(), 24);
  // The tool bar uses the 18-wide ImageList1. The list view uses ImageList2 (24 wide) for large
  // icons and ImageList1 for small ones.
  EXPECT_EQ(w->ToolBar1->Images(), w->ImageList1);
  EXPECT_EQ(w->ImageList1->Width(), 18);
  EXPECT_EQ(w->ImageList2->Width(), 24);
  EXPECT_EQ(w->btnInsert->ImageIndex(), 1);
  EXPECT_EQ(w->btnOpen->ImageIndex(), 2);
  EXPECT_EQ(w->btnDelete->ImageIndex(), 3);
  EXPECT_EQ(w->ToolButton1->ImageIndex(), 4);
  EXPECT_EQ(w->ToolButton1->Style(), vcl::tbsDropDown);
  EXPECT_EQ(w->ToolButton1->DropdownMenu(), w->mnList);
  EXPECT_FALSE(w->lstCondition->ColumnClick());
  EXPECT_EQ(w->lstCondition->LargeImages(), w->ImageList2);
  EXPECT_EQ(w->lstCondition->SmallImages(), w->ImageList1);
  EXPECT_EQ(w->lstCondition->SortType(), vcl::stText);
  EXPECT_EQ(w->lstCondition->PopupMenu(), w->muOperation);
  // Double-clicking a scheme runs the same handler as the Open button and the N2 menu item.
  EXPECT_EQ(w->MethodName(w->lstCondition->OnDblClick.Method().Code), "btnOpenClick");
  EXPECT_EQ(w->MethodName(w->lstCondition->OnEdited.Method().Code), "lstConditionEdited");
  EXPECT_EQ(w->MethodName(w->pgOption->OnChange.Method().Code), "pgOptionChange");
  EXPECT_EQ(w->MethodName(w->pgOption->OnChanging.Method().Code), "pgOptionChanging");
  EXPECT_EQ(w->MethodName(w->tsOption2->OnShow.Method().Code), "tsOption2Show");
  EXPECT_EQ(w->MethodName(w->btnCancel->OnClick.Method().Code), "btnCancelClick");
  EXPECT_TRUE(w->btnCancel->Cancel());
  EXPECT_EQ(w->btnCancel->ModalResult(), vcl::mrCancel);
  // The F2 button is bound to the print date edit, and the label focuses that edit, so both
  // operate on the same date field.
  EXPECT_EQ(w->btnPrintDate->F2Control(), w->edPrintDate);
  EXPECT_EQ(w->btnPrintDate->GlyphIndex(), 9);
  EXPECT_EQ(w->btnPrintDate->Gap(), 2);
  EXPECT_EQ(w->lblToday->FocusControl(), w->edPrintDate);
  EXPECT_EQ(w->lblToday->Gap(), 4);
  EXPECT_EQ(w->edPrintDate->Width(), 85);

  // The data set reaches the server through MainMidas, sorted by the Index1 fields listed below.
  EXPECT_EQ(w->ClientDataSet1->ProviderName(), "pvdConSave");
  EXPECT_EQ(w->ClientDataSet1->RemoteServer(), w->MainMidas.get());
  EXPECT_EQ(w->ClientDataSet1->IndexName(), "Index1");
  EXPECT_EQ(w->ClientDataSet1->ActiveIndexFields(), "NCONDITION;CREATOR;PROGRAMME");
  // As built, the connection goes through ObjBroker. After an in-process Initialize the broker is
  // cleared, as the Initialize test asserts.
  EXPECT_EQ(w->MainMidas->ObjectBroker(), w->ObjBroker.get());
}

TEST_F(CreationTest, PublishedPropertiesAndHandlers) {
  // InitializedWindow is used because the date-field events only exist once RegisterFields has
  // run.
  TTestWindow* w = InitializedWindow();
  // The three events are read only and are the window's own handlers, as
  // the registered date field carries them.
  for (const char* name : {"OnDateFieldEnter", "OnDateFieldExit", "OnRequiredExit"}) {
    // GetPropInfo looks the property up through published RTTI; a null result means the name is
    // not published.
    const vcl::TPropInfo* p = vcl::GetPropInfo(w, name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->Kind, vcl::TTypeKind::tkMethod);
    EXPECT_FALSE(p->Writable()) << name;
    // Writing a read-only method property through RTTI must raise EPropertyError rather than
    // silently replace the handler.
    EXPECT_THROW(vcl::SetMethodProp(w, name, vcl::TMethod{}), vcl::EPropertyError);
  }
  // The getters must return the exact method records attached to edPrintDate, so a date field
  // registered later gets the same handlers.
  EXPECT_EQ(vcl::GetMethodProp(w, "OnDateFieldEnter"), w->edPrintDate->OnEnter.Method());
  EXPECT_EQ(vcl::GetMethodProp(w, "OnDateFieldExit"), w->edPrintDate->OnExit.Method());
  // WantLog is both writable and readable through RTTI, and the value round-trips as a boolean
  // Variant.
  vcl::SetPropValue(w, "WantLog", platform::Variant(true));
  EXPECT_TRUE(w->WantLog());
  EXPECT_EQ(vcl::GetPropValue(w, "WantLog"), platform::Variant(true));

  // MethodAddress finds a method only if it is published, so a handler that is renamed or made
  // non-published breaks the form resource binding and fails here.
  for (const char* handler : {"FormCreate",
                              "FormShow",
                              "FormClose",
                              "FormDestroy",
                              "FormKeyDown",
                              "FormKeyPress",
                              "FormResize",
                              "btnOkClick",
                              "btnCancelClick",
                              "btnInsertClick",
                              "btnOpenClick",
                              "btnDeleteClick",
                              "lstConditionEdited",
                              "lstConditionKeyDown",
                              "pgOptionChange",
                              "pgOptionChanging",
                              "tsOption2Show",
                              "ViewIconExecute",
                              "ViewSmallIconExecute",
                              "ViewListExecute",
                              "ViewReportExecute",
                              "ToolButton1Click"})
    EXPECT_NE(w->MethodAddress(handler), nullptr) << handler;
  // The form's own events are its published handlers.
  EXPECT_EQ(w->MethodName(w->OnCreate.Method().Code), "FormCreate");
  EXPECT_EQ(w->MethodName(w->OnKeyPress.Method().Code), "FormKeyPress");
  EXPECT_EQ(w->MethodName(w->OnClose.Method().Code), "FormClose");
}

TEST_F(CreationTest, CreationStep) {
  // The hint pause is set to a different value first, so the later check proves creation
  // overwrites it rather than leaving it unchanged.
  vcl::Application->SetHintHidePause(2500);
  TTestWindow* w = NewWindow();
  EXPECT_EQ(w->VersionText, "870401-0.00.00");
  EXPECT_EQ(vcl::Application->HintHidePause(), 500000);
  // FocusBack starts out pointing at the window itself.
  EXPECT_EQ(w->FocusBack, w);
  EXPECT_TRUE(w->Interactive);
  EXPECT_FALSE(w->InputError);
  EXPECT_FALSE(w->QuietMessages);
  EXPECT_FALSE(w->SystemPageArranged);
  EXPECT_TRUE(w->CompanyID.empty());
  EXPECT_TRUE(w->btnPrintDate->Flat());
  EXPECT_EQ(w->edPrintDate->ImeName(), "");
  // The creation step ran through the virtual slot of the most derived class.
#if VK_COMPAT_BUILD
  EXPECT_EQ(w->Calls, std::vector<std::string>{});
#else
  // Calls records which overridden virtual operations ran. In the normal build, creation
  // dispatches PrepareDataSets through its slot, so the test window's override is the one that
  // runs.
  EXPECT_EQ(w->Calls, std::vector<std::string>{"PrepareDataSets"});
#endif
  // WndParent is preset to a non-null value so the check proves CreateParams clears it. The window
  // is created without a parent window.
  vcl::TCreateParams params;
  params.WndParent = w;
  w->CreateParams(params);
  EXPECT_EQ(params.WndParent, nullptr);
}

// From these cases: when ConditionCount is at most ReservedConditions, the result is
// ReservedConditions + N, otherwise it is N. For example, reserved 4 and count 4 with N = 11 give
// 15, while count 15 with N = 3 gives 3.
TEST_F(CreationTest, SetConditionCount) {
  TTestWindow* w = NewWindow();
  struct Case {
    int reserved, count, n, expected;
  } cases[] = {
      {1, 0, 0, 1},    // the base registration: the print date only
      {4, 4, 11, 15},  // reserved raised to 4, SetConditionCount(0) gave 4
      {4, 15, 3, 3},   // more than reserved already: N alone
      {1, 1, 11, 12}, {0, 0, 5, 5},
  };
  for (const Case& c : cases) {
    // Both inputs are overwritten for each case, so one window serves all cases without
    // carry-over.
    w->ReservedConditions = c.reserved;
    w->ConditionCount = c.count;
    w->SetConditionCount(c.n);
    EXPECT_EQ(w->ConditionCount, c.expected) << c.reserved << "/" << c.count << "/" << c.n;
  }
}

// ---------------------------------------------------------------------------
// Initialize.

TEST_F(CreationTest, InitializeRunsItsStepsInOrderAndConnectsInProcess) {
  TTestWindow* w = NewWindow();
  // Clearing Calls drops the PrepareDataSets entry from creation, so only Initialize's own
  // sequence is compared.
  w->Calls.clear();
  ASSERT_TRUE(w->Initialize(HostParams()));
  // This is the required order: services and host services before field registration, and the
  // lookup window before the connection is prepared.
  EXPECT_EQ(w->Calls, (std::vector<std::string>{"Initialize", "ConnectServices",
                                                "CreateHostServices", "RegisterFields",
                                                "CreateLookupWindow", "PrepareConnection"}));
  EXPECT_EQ(w->UserID, "U001");
  EXPECT_EQ(w->CompanyID, "VRK");
  EXPECT_EQ(w->DbName, "VRKDEMO");
  EXPECT_EQ(w->HostWindow, 0);
  EXPECT_EQ(w->HostExtra, platform::Variant("extra"));
  EXPECT_FALSE(w->Visible());
  // One reserved condition and a count of one match the base registration, which contains the
  // print date alone.
  EXPECT_EQ(w->ReservedConditions, 1);
  EXPECT_EQ(w->ConditionCount, 1);
  EXPECT_EQ(w->EnvCount, 9);
  EXPECT_EQ(w->ProgramKind, "R");
  EXPECT_EQ(w->ServiceFlags, 0);
  EXPECT_EQ(w->ProgramCode, "PVQR82");
  EXPECT_EQ(w->ServerClass, "PVQR82S.Class1");
  EXPECT_EQ(w->DateFields, "edPrintDate");
  EXPECT_TRUE(w->HostRequest.IsNull());
  EXPECT_TRUE(w->PresetChecked);
  EXPECT_FALSE(w->PresetApplied);
  EXPECT_EQ(w->CaptionNote, "测试公司");
  // In process: the server object made here and handed to the connection.
  EXPECT_TRUE(w->LocalServer);
  // gServersMade counts the server objects made in process; exactly one proves Initialize made its
  // own server and no other.
  EXPECT_EQ(gServersMade, 1);
  EXPECT_EQ(platform::CallMethod(w->AppServer, "SQLType").AsInteger(), 5);
  // The connection is handed the same AppServer the window holds, with the address and port from
  // the client settings.
  EXPECT_EQ(w->MainMidas->AppServer(), w->AppServer);
  EXPECT_EQ(w->MainMidas->Address(), "127.0.0.1");
  EXPECT_EQ(w->MainMidas->Port(), 211);
  // The broker set at build time is removed for the in-process connection.
  EXPECT_EQ(w->MainMidas->ObjectBroker(), nullptr);
  EXPECT_TRUE(DialogTexts().empty());
  EXPECT_EQ(w->MessageCodes, "");

  // A second Initialize changes nothing.
  w->Calls.clear();
  // The repeated call returns false and runs no further steps. UserID keeps the first call's
  // value, and no second server is made.
  EXPECT_FALSE(w->Initialize(platform::VarArrayOf(
      {platform::Variant("U999"), platform::Variant("X"), platform::Variant("Y")})));
  EXPECT_EQ(w->Calls, std::vector<std::string>{"Initialize"});
  EXPECT_EQ(w->UserID, "U001");
  EXPECT_EQ(gServersMade, 1);
}

// The window's connection takes TLS from the client settings, beside the
// server's address.
TEST_F(CreationTest, TheConnectionTakesTlsFromTheClientSettings) {
  // The settings use INI sections with CRLF line ends. Tls=1 turns on Tls().Always, and TlsTrust
  // is passed through unchanged as TrustFile.
  WriteClientSettings(
      "[Server Information]\r\nComputerName=127.0.0.1\r\nServerPort=211\r\nTls=1\r\n"
      "TlsTrust=/etc/vrk/ca.pem\r\n");
  TTestWindow* w = NewWindow();
  ASSERT_TRUE(w->Initialize(HostParams()));
  EXPECT_TRUE(w->MainMidas->Tls().Always);
  EXPECT_EQ(w->MainMidas->Tls().TrustFile, "/etc/vrk/ca.pem");
}

TEST_F(CreationTest, HostWindowFromParameterThree) {
  TTestWindow* w = NewWindow();
  platform::Variant params = HostParams();
  // Element three is given as a double; Initialize must convert it to the integer handle rather
  // than reject it.
  params[3] = platform::Variant(123456789.0);  // a handle beyond 32 bits arrives as a number
  ASSERT_TRUE(w->Initialize(params));
  EXPECT_EQ(w->HostWindow, 123456789);
}

TEST_F(CreationTest, FewerThanFiveParametersCloseTheWindowAfterInitialising) {
  host_.Messages["E;000038"] = "参数不完整。%s";
  host_.Messages["E;000006"] = "无法连接应用服务器。%s";
  // Both three and four parameters fall below the five required, and each count gets a fresh
  // window and dialog list.
  for (int count : {3, 4}) {
    vcl::ClearShownDialogs();
    TTestWindow* w = NewWindow();
    EXPECT_FALSE(w->Initialize(HostParams(count))) << count;
    // The window still read its parameters and services; the message trail
    // made the connection step refuse, which reports E;000006 too.
    EXPECT_EQ(w->CompanyID, "VRK");
    EXPECT_EQ(w->ProgramCode, "PVQR82");
    // The dialog trail is E000038 twice (the second text ending in a space), then E000006 from the
    // refused connection step.
    EXPECT_EQ(DialogTexts(),
              (std::vector<std::string>{"E000038:参数不完整。", "E000038:参数不完整。 ",
                                        "E000006:无法连接应用服务器。"}))
        << count;
    EXPECT_EQ(gServersMade, 0);
    // The posted close request frees the window once messages run.
    EXPECT_TRUE(Alive(w));
    vcl::Application->ProcessMessages();
    EXPECT_FALSE(Alive(w)) << count;
  }
}

TEST_F(CreationTest, IdentityCheckRefusesAWindowOfAnotherProgram) {
  host_.Messages["E;000036"] = "程序模块与窗口不符。%s";
  TTestWindow* w = NewWindow();
  // The module name gives program code PURR01, whose letters do not match the window's name, so
  // the identity check refuses.
  w->SetModuleFileName(Path("PURR01C.dll"));
  w->Calls.clear();
  // Initialize still returns true on refusal. The refusal shows as the E000036 dialog and a posted
  // close.
  EXPECT_TRUE(w->Initialize(HostParams()));
  EXPECT_EQ(w->ProgramCode, "PURR01");
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E000036:程序模块与窗口不符。"});
  // No connection was tried.
  EXPECT_EQ(gServersMade, 0);
  // No PrepareConnection call shows the identity check comes before the connection step.
  EXPECT_EQ(std::count(w->Calls.begin(), w->Calls.end(), "PrepareConnection"), 0);
  vcl::Application->ProcessMessages();
  EXPECT_FALSE(Alive(w));
}

TEST_F(CreationTest, IdentityComparesLettersFourToSixIgnoringCase) {
  struct Case {
    const char* windowName;
    const char* module;
    bool accepted;
  } cases[] = {
      {"frmPvqTest", "PVQR82C.dll", true},  {"frmPVQ", "pvqr82c.dll", true},
      {"frmPvqTest", "PVXR82C.dll", false}, {"frmPv", "PVQR82C.dll", false},
      {"xxxPvqTest", "PVQR82C.dll", true},  // only letters 4 to 6 count
  };
  for (const Case& c : cases) {
    vcl::ClearShownDialogs();
    TTestWindow* w = NewWindow();
    w->SetName(c.windowName);
    w->SetModuleFileName(Path(c.module));
    // Initialize returns true in every case, so acceptance is observed only as an empty dialog
    // list and LocalServer being set.
    EXPECT_TRUE(w->Initialize(HostParams()));
    EXPECT_EQ(DialogTexts().empty(), c.accepted) << c.windowName << " " << c.module;
    EXPECT_EQ(w->LocalServer, c.accepted) << c.windowName;
  }
  // Running messages lets the refused windows act on their posted close requests before the test
  // ends.
  vcl::Application->ProcessMessages();
}

TEST_F(CreationTest, NoServerNameOrUnreadableSettingsGiveE000006) {
  host_.Messages["E;000006"] = "无法连接应用服务器。%s";
  // No server name from PrepareConnection.
  TTestWindow* w = NewWindow();
  // An empty server name makes the connection step fail and report E000006 alone, with nothing
  // recorded first.
  w->ServerName = "";
  EXPECT_FALSE(w->Initialize(HostParams()));
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E000006:无法连接应用服务器。"});
  // A server class nobody can make: the failure is recorded, then reported.
  vcl::ClearShownDialogs();
  TTestWindow* w2 = NewWindow();
  // An unmakeable class name first records code E;-1 with the error text, then reports E000006.
  w2->ServerName = "No.SuchServer";
  EXPECT_FALSE(w2->Initialize(HostParams()));
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E000006:无法连接应用服务器。"});
  EXPECT_NE(w2->MessageCodes.find("E;-1; "), std::string::npos);
  EXPECT_NE(w2->MessageTexts.find("Invalid class string"), std::string::npos) << w2->MessageTexts;
  vcl::Application->ProcessMessages();
  // Both failures post a close, so both windows are gone after messages run.
  EXPECT_FALSE(Alive(w));
  EXPECT_FALSE(Alive(w2));
}

TEST_F(CreationTest, AnExceptionWhileInitialisingIsRecordedAndFails) {
  TTestWindow* w = NewWindow();
  // A non-array parameter makes Initialize fail while reading it. The failure is recorded as E;-1
  // with the error text, and no dialog is shown.
  EXPECT_FALSE(w->Initialize(platform::Variant("not an array")));
  EXPECT_EQ(w->MessageCodes, "E;-1; ");
  EXPECT_NE(w->MessageTexts.find("Variant"), std::string::npos) << w->MessageTexts;
  EXPECT_TRUE(DialogTexts().empty());
}

// ---------------------------------------------------------------------------
// Module file name and stand-alone mode.

TEST_F(CreationTest, AModuleOtherThanDllRunsStandAlone) {
  // Setting a module file name runs the stand-alone check. A name not ending in .dll makes the
  // window call Initialize by itself with built-in parameters such as the user DS.
  TTestWindow* w = vcl::Create<TTestWindow>(nullptr);
  w->Calls.clear();
  w->SetModuleFileName(Path("PVQR82C.exe"));
  EXPECT_TRUE(w->StandAlone());
  EXPECT_EQ(w->ModuleFileName, Path("PVQR82C.exe"));
  EXPECT_EQ(w->Calls.front(), "Initialize");
  EXPECT_EQ(w->UserID, "DS");
  EXPECT_EQ(w->CompanyID, "VRK");
  EXPECT_EQ(w->DbName, "VRKDEMO");
  EXPECT_EQ(w->ProgramCode, "PVQR82");
  // The host object was made by class name (the test's registered host).
  EXPECT_EQ(w->HostObject, host_.Object());
  // A Com_Counter call shows the host object made by class name was actually used.
  EXPECT_FALSE(host_.CallsOf("Com_Counter").empty());
  // Three parameters are fewer than five: E;000038 (before the host object
  // exists, so with the text of a missing host) and a posted close.
  ASSERT_FALSE(DialogTexts().empty());
  // The first message is raised before the host object exists, so its text is the fallback that
  // names the type and ID instead of the message text.
  EXPECT_EQ(DialogTexts().front(), "Can not Get Message\rType= E, ID= 000038 ");
  // The window is freed directly, then pending messages are run so its posted close request is
  // drained.
  w->Free();
  vcl::Application->ProcessMessages();
}

TEST_F(CreationTest, DllInAnyCaseDoesNotInitialise) {
  // The .dll check ignores case. For every spelling the window stays embedded, no virtual
  // operation runs, and CompanyID stays empty.
  for (const char* name : {"PVQR82C.dll", "PVQR82C.DLL", "PVQR82C.Dll"}) {
    TTestWindow* w = vcl::Create<TTestWindow>(nullptr);
    w->Calls.clear();
    w->SetModuleFileName(Path(name));
    EXPECT_FALSE(w->StandAlone()) << name;
    EXPECT_TRUE(w->Calls.empty()) << name;
    EXPECT_TRUE(w->CompanyID.empty());
    w->Free();
  }
}

// ---------------------------------------------------------------------------
// Program name, show and close.

TEST_F(CreationTest, ProgramNameFromTheProgramMaster) {
  // The ADMMB answer is a found flag and a row. Element 0 becomes the program name, and element 4
  // being Y turns WantLog on.
  host_.Rows["ADMMB"] = {
      true,
      platform::VarArrayOf({platform::Variant("进货单明细表"), platform::Variant("R"),
                            platform::Variant(""), platform::Variant(""), platform::Variant("Y")})};
  TTestWindow* w = InitializedWindow();
  EXPECT_EQ(w->ProgramName, "进货单明细表");
  EXPECT_EQ(w->CaptionTitle, "进货单明细表");
  EXPECT_TRUE(w->WantLog());
  // The program master is looked up by table, the code '01', the database name and the program
  // code as key.
  EXPECT_EQ(host_.CallsOf("CheckValue").front(),
            "CheckValue('ADMMB','01','VRKDEMO',['PVQR82'],<empty>)");
  ShowWindow(w);
  // The caption is the program name followed by the company note in brackets.
  EXPECT_EQ(w->Caption(), "进货单明细表[测试公司]");
}

TEST_F(CreationTest, ProgramNameCasesOfTheAnswer) {
  struct Case {
    bool found;
    platform::Variant row;
    const char* ui;
    const char* name;
    bool log;
  } cases[] = {
      // An English interface takes element 7 when there is one.
      {true,
       platform::VarArrayOf({platform::Variant("进货单明细表"), platform::Variant(""),
                             platform::Variant(""), platform::Variant(""), platform::Variant("N"),
                             platform::Variant(""), platform::Variant(""),
                             platform::Variant("Goods Receipt List")}),
       "437", "Goods Receipt List", false},
      {true,
       platform::VarArrayOf({platform::Variant("进货单明细表"), platform::Variant(""),
                             platform::Variant(""), platform::Variant(""), platform::Variant("N"),
                             platform::Variant(""), platform::Variant(""),
                             platform::Variant("Goods Receipt List")}),
       "936", "进货单明细表", false},
      // An answer that cannot be read gives the program code.
      {true, platform::Variant("not a row"), "936", "PVQR82", false},
      {true, platform::VarArrayOf({platform::Variant("short")}), "936", "PVQR82", false},
      // No such program: no name.
      {false, platform::Variant(), "936", "", false},
  };
  for (const Case& c : cases) {
    // The second argument sets the interface code page the program name lookup reads.
    WriteClientSettings("", c.ui);
    host_.Rows["ADMMB"] = {c.found, c.row};
    TTestWindow* w = InitializedWindow();
    EXPECT_EQ(w->ProgramName, c.name) << c.name;
    EXPECT_EQ(w->CaptionTitle, c.name);
    EXPECT_EQ(w->WantLog(), c.log);
  }
}

TEST_F(CreationTest, ShowSetsTheCaptionFocusesTheFirstPageAndConvertsOnce) {
  TTestWindow* w = InitializedWindow();
  // The edit is placed on the first page while the second page is active, so showing must switch
  // pages and focus the first control there.
  auto* edit = w->Add<vcl::TEdit>("edFirst", w->tsOption1);
  w->pgOption->SetActivePage(w->tsOption2);
  EXPECT_FALSE(w->Converted);
  ShowWindow(w);
  EXPECT_EQ(w->Caption(), "[测试公司]");  // no program name from the fake master
  EXPECT_EQ(w->pgOption->ActivePage(), w->tsOption1);
  EXPECT_EQ(w->ActiveControl(), edit);
  // Converted turns true on the first show, when the two list columns are added. Showing again
  // must not add a second set.
  EXPECT_TRUE(w->Converted);
  ASSERT_EQ(w->lstCondition->Columns()->Count(), 2);
  EXPECT_EQ(w->lstCondition->Columns()->Items(0)->Caption(), "方案名称");
  EXPECT_EQ(w->lstCondition->Columns()->Items(0)->Alignment(), vcl::taRightJustify);
  EXPECT_EQ(w->lstCondition->Columns()->Items(1)->Caption(), "创建时间");
  EXPECT_EQ(w->lstCondition->Columns()->Items(1)->Alignment(), vcl::taLeftJustify);
  // Each column must be at least as wide as its caption's text width.
  EXPECT_GT(w->lstCondition->Columns()->Items(0)->Width(),
            w->lstCondition->Canvas()->TextWidth("方案名称") - 1);
  // Shown again: still two columns.
  w->Hide();
  ShowWindow(w);
  EXPECT_EQ(w->lstCondition->Columns()->Count(), 2);
}

TEST_F(CreationTest, SystemPageIsArrangedTheFirstTimeItIsShown) {
  TTestWindow* w = InitializedWindow();
  // The window is made small first so the check shows that arranging the system page resizes it to
  // 315 by 110.
  w->SetBounds(0, 0, 200, 90);
  ShowWindow(w);
  w->Calls.clear();
  w->pgOption->SetActivePage(w->tsOption2);
  w->pgOption->SetActivePage(w->tsOption1);
  w->pgOption->SetActivePage(w->tsOption2);
  // Three page switches produce one ArrangeSystemPage call, because SystemPageArranged blocks
  // later calls.
  EXPECT_EQ(w->Calls, std::vector<std::string>{"ArrangeSystemPage"});
  EXPECT_TRUE(w->SystemPageArranged);
  EXPECT_EQ(w->Width(), 315);
  EXPECT_EQ(w->Height(), 110);
  EXPECT_EQ(w->tsOption2->Font()->Size(), 9);
  EXPECT_EQ(w->lblToday->Left(), 8);
  EXPECT_EQ(w->lblToday->Top(), 12);
  EXPECT_EQ(w->edPrintDate->Left(), 60);
  EXPECT_EQ(w->edPrintDate->Top(), 8);
  EXPECT_EQ(w->edPrintDate->Width(), 85);
  // The button sits two pixels right of the edit, matching its Gap of 2, and shares the edit's
  // top.
  EXPECT_EQ(w->btnPrintDate->Left(), w->edPrintDate->Left() + w->edPrintDate->Width() + 2);
  EXPECT_EQ(w->btnPrintDate->Top(), w->edPrintDate->Top());
}

TEST_F(CreationTest, ClosingFreesTheWindowAndReleasesTheServices) {
  TTestWindow* w = InitializedWindow();
  ShowWindow(w);
  // A weak pointer observes the server without keeping it alive. Expiry after the window is freed
  // shows no owner is left once the window is gone.
  std::weak_ptr<platform::Dispatch> server = w->AppServer.AsDispatch();
  // Cancel closes; the window frees itself once the event loop runs.
  w->btnCancel->Click();
  EXPECT_TRUE(Alive(w));
  vcl::Application->ProcessMessages();
  EXPECT_FALSE(Alive(w));
  EXPECT_TRUE(server.expired());
}

}  // namespace
}  // namespace framework_test
