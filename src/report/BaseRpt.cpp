// The report window: its system-page components and layout, registration,
// report defaults, footer and sign-off blocks, output flags, the report's
// request parts and the enabling of its three report buttons.

#include "report/BaseRpt.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "outside/AppServer.h"
#include "outside/Automation.h"
#include "outside/ReportViewer.h"
#include "outside/ServerModule.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/WindowTable.h"
#include "report/RunningWinCF.h"
#include "runtime/BrantorINI.h"
#include "runtime/JobRequest.h"
#include "runtime/LibStrs.h"
#include "runtime/VkMsg.h"

namespace BaseRpt {

using platform::Variant;

namespace {

// The longest data type SetDataType keeps; characters past the tenth are cut.
constexpr int kDataTypeLength = 10;
// The longest text of each footer and sign-off line; RegisterFields applies it to all six line
// edits.
constexpr int kLineLength = 255;

// A row's column as text; "" outside the row or for a null.
std::string Column(const Variant& row, int index) {
  // A value that is not an array, or an index outside its bounds, gives "". With bounds 0..5,
  // index 6 yields "" rather than raising.
  if (!row.IsArray() || index < row.LowBound() || index > row.HighBound()) return "";
  return platform::VarToStr(row[index]);
}

// The report buttons' font.
constexpr std::array<const char*, 8> kReportButton = {"ParentFont=False", "Font.Name=宋体",
                                                      "Font.Height=-13"};

}  // namespace

// ---------------------------------------------------------------------------
// Class information.

const vcl::TClassInfo* TfrmBaseRpt::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmBaseRpt>;
  // Publishes the form's handlers by name. The web report handler is published only in the current
  // build, the one where btnWebDesign is made.
  static const vcl::TClassInfo info("TfrmBaseRpt", BaseOpt::TfrmBaseOpt::StaticClassInfo(), {}, {
    P::PublishedMethod<&TfrmBaseRpt::FormCreate>("FormCreate"),
        P::PublishedMethod<&TfrmBaseRpt::FormShow>("FormShow"),
        P::PublishedMethod<&TfrmBaseRpt::chkViewClick>("chkViewClick"),
        P::PublishedMethod<&TfrmBaseRpt::edNoteIDEnter>("edNoteIDEnter"),
        P::PublishedMethod<&TfrmBaseRpt::edNoteIDExit>("edNoteIDExit"),
        P::PublishedMethod<&TfrmBaseRpt::edSignInIDExit>("edSignInIDExit"),
        P::PublishedMethod<&TfrmBaseRpt::btnQueryClick>("btnQueryClick"),
        P::PublishedMethod<&TfrmBaseRpt::btnDesignClick>("btnDesignClick"),
#if !VK_COMPAT_BUILD
        P::PublishedMethod<&TfrmBaseRpt::btnWebDesignClick>("btnWebDesignClick"),
#endif
        P::PublishedMethod<&TfrmBaseRpt::btnPeriodClick>("btnPeriodClick"),
  });
  return &info;
}

// ---------------------------------------------------------------------------
// Construction.

TfrmBaseRpt::TfrmBaseRpt(vcl::TComponent* owner) : BaseOpt::TfrmBaseOpt(owner) {
  SetName("frmBaseRpt");
  // The components exist before OnCreate and OnShow are bound, so FormCreate and FormShow can
  // reach them.
  BuildComponents();
  OnCreate = vcl::MakeEvent<&TfrmBaseRpt::FormCreate>(this);
  OnShow = vcl::MakeEvent<&TfrmBaseRpt::FormShow>(this);
}

TfrmBaseRpt::~TfrmBaseRpt() = default;

namespace {

using F = TfrmBaseRpt;
using WindowTable::Builds;
constexpr int K = WindowTable::kKeep;

// Tables read as rows, one component per row.
// clang-format off

// The system page's own parts: the outputs, the printed date format, the
// footer and sign-off blocks. They take their places when the page is
// arranged (kSystemSpots).
const WindowTable::Part<F> kSystemPage[] = {
    // part, parent, caption, place, hint, settings, handlers
    {VK_PART(F, grpGenType), "tsOption2", "报表生成选项", {}, "信息生成的类型"},
    {VK_PART(F, chkView), "grpGenType", "生成报表", {K, K, 130}, "生成报表档", {"Checked=True"},
     {VK_ON(F, OnClick, chkViewClick)}},
    {VK_PART(F, chkHTML), "grpGenType", "可供网页浏览", {K, K, 130}, "直接生成HTML", {},
     {VK_ON(F, OnClick, chkViewClick)}},
    {VK_PART(F, chkDirectPrint), "grpGenType", "直接打印", {K, K, 130}, "", {"Enabled=False"},
     {VK_ON(F, OnClick, chkViewClick)}},
    {VK_PART(F, cboDateType), "tsOption2", nullptr, {}, nullptr,
     // The date formats in the order of the company setting "Sys001" (1 to 5).
     {"Style=csDropDownList",
      "Items=公历 YYYYMMDD|公历 MMDDYYYY|公历 DDMMYYYY|民国年 YYMMDD|民国年 YYYMMDD",
      "ItemIndex=0"}},
    {VK_PART(F, lblDateType), "tsOption2", "日期类型", {}, nullptr,
     {"Pos=psLeft", "FocusControl=cboDateType"}},

    {VK_PART(F, grpNote), "tsOption2", "页脚"},
    {VK_PART(F, lblNoteID), "grpNote", "编号"},
    {VK_PART(F, edNoteID), "grpNote", nullptr, {}, "[F2]页脚信息查询", {"Text=", "MaxLength=6"},
     {VK_ON(F, OnEnter, edNoteIDEnter), VK_ON(F, OnExit, edNoteIDExit)}},
    {VK_PART(F, btnNote), "grpNote", nullptr, {}, "页脚信息查询"},
    {VK_PART(F, lblNote1), "grpNote", "页脚一"},
    {VK_PART(F, lblNote2), "grpNote", "页脚二"},
    {VK_PART(F, lblNote3), "grpNote", "页脚三"},
    {VK_PART(F, edNote1), "grpNote", nullptr, {}, "", {"Text=", "MaxLength=255"}},
    {VK_PART(F, edNote2), "grpNote", nullptr, {}, "", {"Text=", "MaxLength=255"}},
    {VK_PART(F, edNote3), "grpNote", nullptr, {}, "", {"Text=", "MaxLength=255"}},
    {VK_PART(F, chkNoteEPPrint), "grpNote", "每页打印页脚", {}, ""},

    {VK_PART(F, grpSignIn), "tsOption2", "签核"},
    {VK_PART(F, lblSignInID), "grpSignIn", "编号"},
    {VK_PART(F, edSignInID), "grpSignIn", nullptr, {}, "[F2]签核信息查询", {"Text=", "MaxLength=6"},
     {VK_ON(F, OnEnter, edNoteIDEnter), VK_ON(F, OnExit, edSignInIDExit)}},
    {VK_PART(F, btnSignIn), "grpSignIn", nullptr, {}, "签核信息查询"},
    {VK_PART(F, lblSignIn1), "grpSignIn", "签核一"},
    {VK_PART(F, lblSignIn2), "grpSignIn", "签核二"},
    {VK_PART(F, lblSignIn3), "grpSignIn", "签核三"},
    {VK_PART(F, edSignIn1), "grpSignIn", nullptr, {}, "", {"Text=", "MaxLength=255"}},
    {VK_PART(F, edSignIn2), "grpSignIn", nullptr, {}, "", {"Text=", "MaxLength=255"}},
    {VK_PART(F, edSignIn3), "grpSignIn", nullptr, {}, "", {"Text=", "MaxLength=255"}},
    {VK_PART(F, chkSignInEPPrint), "grpSignIn", "每页打印签核", {}, ""},
};

// The report buttons on the bottom panel; the compatibility build has no
// web report.
const WindowTable::Part<F> kBottomPanel[] = {
    {VK_PART(F, btnQuery), "Panel1", "直接查询", {8, 9, 88, 25}, "直接查询", kReportButton,
     {VK_ON(F, OnClick, btnQueryClick)}},
    {VK_PART(F, btnDesign), "Panel1", "设计报表", {101, 9, 88, 25}, "设计报表", kReportButton,
     {VK_ON(F, OnClick, btnDesignClick)}},
    {VK_PART(F, btnWebDesign), "Panel1", "web报表", {194, 9, 88, 25}, "web报表", kReportButton,
     {VK_ON(F, OnClick, btnWebDesignClick)}, -1, Builds::Current},
};

// The system page as the report window arranges it, its own parts and
// those it inherits; the blocks' lines are 20 pixels apart.
const WindowTable::Spot kSystemSpots[] = {
    // control, place, tab order, builds, place in the compatibility build
    {"edPrintDate", {70, 5, 75, K}, 0},
    {"lblToday", {8, 9}},
    {"cboDateType", {280, 5}, 1},
    {"lblDateType", {224, 9}},
    {"grpGenTime", {K, 31, 225, K}, 2},
    {"grpGenType", {242, 31, 146, 62}, 3},
    {"chkView", {8, 13}},
    {"chkHTML", {8, 28}},
    {"chkDirectPrint", {8, 43}},
    {"grpAlarm", {242, 96, 146, K}, 4, Builds::Compat},
    {"chkNotify", {241, 120}, 4, Builds::Current},
    {"btnNotify", {350, 116}, -1, Builds::Current},
    {"grpNote", {8, 152, 420, 99}, 5},
    {"lblNoteID", {22, 16}},
    {"edNoteID", {53, 12, 65, K}},
    {"lblNote1", {10, 39}},
    {"lblNote2", {10, 59}},
    {"lblNote3", {10, 79}},
    {"edNote1", {53, 34, 365, K}},
    {"edNote2", {53, 54, 365, K}},
    {"edNote3", {53, 74, 365, K}},
    {"chkNoteEPPrint", {148, 15, 261, K}},
    {"grpSignIn", {8, 256, 420, 99}, 6},
    {"lblSignInID", {22, 16}},
    {"edSignInID", {53, 12, 65, K}},
    {"lblSignIn1", {9, 38}},
    {"lblSignIn2", {9, 58}},
    {"lblSignIn3", {9, 78}},
    {"edSignIn1", {53, 34, 365, K}},
    {"edSignIn2", {53, 54, 365, K}},
    {"edSignIn3", {53, 74, 365, K}},
    {"chkSignInEPPrint", {148, 16}},
};

// clang-format on

}  // namespace

void TfrmBaseRpt::BuildComponents() {
  btnOk->SetCaption("后台处理");
  btnOk->SetHint("后台处理");
  // The system page is built before the bottom panel. Within each table a parent row (grpGenType,
  // grpNote, grpSignIn) comes before its children, and tsOption2 and Panel1 must already be on the
  // form. The system rows get no places here; ArrangeSystemPage gives them theirs.
  WindowTable::Build(*this, kSystemPage);
  WindowTable::Build(*this, kBottomPanel);
  // The periodic switch moves right of the report buttons; the report's
  // own handler calls the job window's first.
  btnPeriod->SetLeft(194);
  btnPeriod->OnClick = vcl::MakeEvent<&TfrmBaseRpt::btnPeriodClick>(this);
}

// ---------------------------------------------------------------------------
// Creation and show.

void TfrmBaseRpt::FormCreate(vcl::TObject* sender) {
  BaseOpt::TfrmBaseOpt::FormCreate(sender);
  // The data type and the remembered id start empty on every creation, after the base window's own
  // set-up.
  DataType.clear();
  EnteredID.clear();
#if !VK_COMPAT_BUILD
  // Places the web button 15 pixels right of the periodic switch: with the switch at left 194 and
  // a width of 88, the web button goes to 297.
  btnWebDesign->SetLeft(btnPeriod->Left() + btnPeriod->Width() + 15);
#endif
}

void TfrmBaseRpt::FormShow(vcl::TObject* sender) {
  BaseOpt::TfrmBaseOpt::FormShow(sender);
  // These pairs are bound again on each show; ArrangeSystemPage binds the same pairs.
  btnNote->SetF2Control(edNoteID);
  btnSignIn->SetF2Control(edSignInID);
#if !VK_COMPAT_BUILD
  // Only an explicit "N" hides the web report button; any other value, an empty one included,
  // shows it.
  btnWebDesign->SetVisible(GetSysSetting("SYS181") != "N");
#endif
}

// ---------------------------------------------------------------------------
// Registration and initialisation.

void TfrmBaseRpt::RegisterFields() {
  BaseOpt::TfrmBaseOpt::RegisterFields();
  EnvCount = JobRequest::kReportFields;
  ReservedConditions = 4;
  SetConditionCount(0);
  ProgramKind = "R";
  // Only the report file at first, which matches chkView starting checked and the other two boxes
  // not.
  OutputFlags = JobRequest::kReportFile;
  // Format kinds run from 1 to 5 and list indexes from 0, so kind 3 selects the third item, index
  // 2.
  cboDateType->SetItemIndex(DateFormatKind() - 1);
  for (vcl::TEdit* line : {edNote1, edNote2, edNote3, edSignIn1, edSignIn2, edSignIn3})
    line->SetMaxLength(kLineLength);
#if !VK_COMPAT_BUILD
  // Wider by 80 pixels, with the buttons of the bottom panel's right end
  // keeping their distance from the right edge.
  SetWidth(Width() + 80);
  for (vcl::TControl* button :
       std::initializer_list<vcl::TControl*>{btnOk, btnSpd, btnCancel, btnOK01, btnOK02})
    button->SetLeft(button->Left() + 80);
#endif
}

bool TfrmBaseRpt::Initialize(const Variant& params) {
  // A false from the base window stops here, before any report default is read.
  if (!BaseOpt::TfrmBaseOpt::Initialize(params)) return false;
  try {
    LoadReportDefaults();
    if (GetSysSetting("SYS026") == "2") {
      // Gregorian years only: the two Minguo formats go.
      cboDateType->Items()->Delete(4);
      cboDateType->Items()->Delete(3);
    }
    // Runs after the defaults are loaded. Any exception from these steps is recorded and turns
    // into false.
    EnableReportButtons();
    return true;
  } catch (const std::exception& e) {
    RecordError(e.what());
    return false;
  }
}

bool TfrmBaseRpt::DirectQueryRefused() {
#if VK_COMPAT_BUILD
  // The compatibility build never refuses a direct query.
  return false;
#else
  Variant answer;
  // A failed query counts as not refused. Only a non-empty answer whose column 3 reads "Y"
  // refuses.
  if (!QueryTable("ADMMB", "11", false, answer,
                  platform::VarArrayOf({Variant(platform::UpperCase(ProgramCode))})))
    return false;
  return !LibStrs::IsEmptyOrNull(answer) && Column(answer, 3) == "Y";
#endif
}

void TfrmBaseRpt::EnableReportButtons() {
  // Both buttons follow LocalServer first; the refusal can then only turn the query button off,
  // never on.
  btnQuery->SetEnabled(LocalServer);
  btnDesign->SetEnabled(LocalServer);
  if (DirectQueryRefused()) btnQuery->SetEnabled(false);
}

void TfrmBaseRpt::btnPeriodClick(vcl::TObject* sender) {
  BaseOpt::TfrmBaseOpt::btnPeriodClick(sender);
  // While the periodic switch is down, every report button is off. Raising it turns the web button
  // back on and lets EnableReportButtons decide the other two again.
  if (btnPeriod->Down()) {
    btnQuery->SetEnabled(false);
    btnDesign->SetEnabled(false);
#if !VK_COMPAT_BUILD
    btnWebDesign->SetEnabled(false);
#endif
    return;
  }
#if !VK_COMPAT_BUILD
  btnWebDesign->SetEnabled(true);
#endif
  EnableReportButtons();
}

// ---------------------------------------------------------------------------
// System page.

void TfrmBaseRpt::ArrangeSystemPage() {
  BaseOpt::TfrmBaseOpt::ArrangeSystemPage();
  // Grows the window to at least 585 by 460, but never shrinks it.
  SetWidth(std::max(Width(), 585));
  SetHeight(std::max(Height(), 460));
  // The spots are applied before the F2 buttons are aligned, so each button follows its edit's new
  // place.
  WindowTable::ArrangeSpots(*this, kSystemSpots);
  btnPrintDate->SetF2Control(edPrintDate);
  btnPrintDate->AlignToControl();
  btnNote->SetF2Control(edNoteID);
  btnNote->AlignToControl();
  btnSignIn->SetF2Control(edSignInID);
  btnSignIn->AlignToControl();
  // The blocks' full width on the page, whatever the borders take.
  HoldPage(tsOption2);
}

// ---------------------------------------------------------------------------
// Request parts.

bool TfrmBaseRpt::FillEnvironment(Variant& env, int count) {
  if (!BaseOpt::TfrmBaseOpt::FillEnvironment(env, count)) return false;
  // The window's own three boxes: the workbook is asked for by the designed
  // layout, as the output group has no room for a fourth box.
  constexpr int32_t kWindowOutputs =
      JobRequest::kReportFile | JobRequest::kHtml | JobRequest::kPrint;
  // Any bit in OutputFlags other than these three is not sent from here.
  env[JobRequest::kOutputs] = Variant(static_cast<int32_t>(OutputFlags & kWindowOutputs));
  env[JobRequest::kDataType] = Variant(DataType);
  return true;
}

bool TfrmBaseRpt::FillConditionCaptions(Variant& captions, int own) {
  if (!BaseOpt::TfrmBaseOpt::FillConditionCaptions(captions, own)) return false;
  try {
    // Each of the three slots after own holds the caption shown to the user and the name of the
    // control it comes from. The order is sign-off, footer, date type, and FillConditionValues
    // fills the same slots in the same order.
    captions[own + 1] = platform::VarArrayOf({Variant(grpSignIn->Caption()), Variant("grpSignIn")});
    captions[own + 2] = platform::VarArrayOf({Variant(grpNote->Caption()), Variant("grpNote")});
    captions[own + 3] =
        platform::VarArrayOf({Variant(lblDateType->Caption()), Variant("cboDateType")});
    return true;
  } catch (const std::exception& e) {
    // A failure is shown to the user and the request stops with false.
    ShowStepFailure(e, "E;000030;" + GetMessageText("I", "000011"));
    return false;
  }
}

bool TfrmBaseRpt::FillConditionValues(Variant& values, int own) {
  if (!BaseOpt::TfrmBaseOpt::FillConditionValues(values, own)) return false;
  try {
    // Each block gives six values: the every-page box's caption and state, the id, then the three
    // lines in order.
    auto block = [](BtChkBox::TBitCheckBox* everyPage, vcl::TEdit* id, vcl::TEdit* const* lines) {
      return platform::VarArrayOf({Variant(everyPage->Caption()), Variant(everyPage->Checked()),
                                   Variant(id->Text()), Variant(lines[0]->Text()),
                                   Variant(lines[1]->Text()), Variant(lines[2]->Text())});
    };
    vcl::TEdit* const signInLines[] = {edSignIn1, edSignIn2, edSignIn3};
    vcl::TEdit* const noteLines[] = {edNote1, edNote2, edNote3};
    values[own + 1] = block(chkSignInEPPrint, edSignInID, signInLines);
    values[own + 2] = block(chkNoteEPPrint, edNoteID, noteLines);
    const int index = cboDateType->ItemIndex();
    // The kind sent is the index plus one: index 2 sends 3 with the third item's text, and no
    // selection (-1) sends 0 with an empty text.
    values[own + 3] =
        platform::VarArrayOf({Variant(static_cast<int32_t>(index + 1)),
                              Variant(index >= 0 ? cboDateType->Items()->Get(index) : "")});
    return true;
  } catch (const std::exception& e) {
    ShowStepFailure(e, "E;000030");
    return false;
  }
}

void TfrmBaseRpt::ComposeSchemeProperties() {
  BaseOpt::TfrmBaseOpt::ComposeSchemeProperties();
  // Only the edits and bit check boxes of the two blocks are named, as in "edNoteID.text;" and
  // "chkNoteEPPrint.checked;"; labels and buttons add nothing.
  for (vcl::TGroupBox* group : {grpNote, grpSignIn})
    for (int i = 0; i < group->ControlCount(); ++i) {
      vcl::TControl* control = group->Controls(i);
      if (dynamic_cast<vcl::TCustomEdit*>(control))
        SchemeProperties += control->Name() + ".text;";
      else if (dynamic_cast<BtChkBox::TBitCheckBox*>(control))
        SchemeProperties += control->Name() + ".checked;";
    }
}

// ---------------------------------------------------------------------------
// Outputs and data type.

void TfrmBaseRpt::chkViewClick(vcl::TObject*) {
  // With all three boxes unchecked, the user is told and OutputFlags keeps its previous value.
  if (!chkView->Checked() && !chkHTML->Checked() && !chkDirectPrint->Checked()) {
    ShowMessageCode("I;000005;");
    return;
  }
  // For example, chkView and chkHTML checked give kReportFile | kHtml.
  OutputFlags = static_cast<uint8_t>((chkView->Checked() ? JobRequest::kReportFile : 0) |
                                     (chkHTML->Checked() ? JobRequest::kHtml : 0) |
                                     (chkDirectPrint->Checked() ? JobRequest::kPrint : 0));
}

void TfrmBaseRpt::SetDataType(const std::string& code) {
  // The code is upper-cased, trimmed, then cut to ten characters from the first: " abc " becomes
  // "ABC".
  DataType = platform::Copy(platform::Trim(platform::UpperCase(code)), 1, kDataTypeLength);
}

// ---------------------------------------------------------------------------
// Footer and sign-off blocks.

bool TfrmBaseRpt::LoadBlock(const std::string& blockKind, const std::string& id, bool warn) {
  // Kind "1" is the footer; any other kind fills the sign-off block.
  const bool footer = blockKind == "1";
  vcl::TEdit* idEdit = footer ? edNoteID : edSignInID;
  vcl::TEdit* lines[] = {footer ? edNote1 : edSignIn1, footer ? edNote2 : edSignIn2,
                         footer ? edNote3 : edSignIn3};
  // The block is emptied first, so an empty id, or an id the table does not know, leaves it blank.
  idEdit->SetText("");
  for (vcl::TEdit* line : lines) line->SetText("");
  if (id.empty()) return true;

  Variant row;
  if (QueryTable("CMSMS", "01", false, row,
                 platform::VarArrayOf({Variant(blockKind), Variant(id)})) &&
      !LibStrs::IsEmptyOrNull(row)) {
    idEdit->SetText(id);
    // Columns 1 to 3 of the row are the three lines, and the id edit takes the id as entered.
    for (int i = 0; i < 3; ++i) lines[i]->SetText(Column(row, i + 1));
    return true;
  }
  // Without warn, a missing id is not a failure. With warn, the user is told, and false lets the
  // exit handler put the focus back.
  if (!warn) return true;
  ShowMessageCode("W;000004;" + GetMessageText("R", footer ? "100235" : "100236"));
  return false;
}

bool TfrmBaseRpt::LoadFooter(const std::string& id, bool warn) { return LoadBlock("1", id, warn); }

bool TfrmBaseRpt::LoadSignOff(const std::string& id, bool warn) { return LoadBlock("2", id, warn); }

void TfrmBaseRpt::LoadReportDefaults() {
  // Both lookup buttons start enabled, and they stay so when the program has no defaults row.
  btnNote->SetEnabled(true);
  btnSignIn->SetEnabled(true);
  Variant row;
  if (QueryTable("CMSMT", "01", false, row, platform::VarArrayOf({Variant(ProgramCode)})) &&
      !LibStrs::IsEmptyOrNull(row)) {
    // The row is converted for display before any column is read. Columns 0 and 3 to 5 are the
    // footer's id and lines, columns 6 and 9 to 11 the sign-off's, and "Y" in column 1 or 7
    // enables that block's button.
    row = VkConverter()->DataToUI(row);
    edNoteID->SetText(Column(row, 0));
    edNote1->SetText(Column(row, 3));
    edNote2->SetText(Column(row, 4));
    edNote3->SetText(Column(row, 5));
    btnNote->SetEnabled(Column(row, 1) == "Y");
    edSignInID->SetText(Column(row, 6));
    edSignIn1->SetText(Column(row, 9));
    edSignIn2->SetText(Column(row, 10));
    edSignIn3->SetText(Column(row, 11));
    btnSignIn->SetEnabled(Column(row, 7) == "Y");
  }
  // A block whose button is disabled becomes read-only: "N" in column 1 locks the footer id and
  // its three lines.
  for (vcl::TEdit* e : {edNoteID, edNote1, edNote2, edNote3}) e->SetReadOnly(!btnNote->Enabled());
  for (vcl::TEdit* e : {edSignInID, edSignIn1, edSignIn2, edSignIn3})
    e->SetReadOnly(!btnSignIn->Enabled());
}

void TfrmBaseRpt::edNoteIDEnter(vcl::TObject* sender) {
  // Both id edits share this handler, so EnteredID is whichever id was showing when the focus came
  // in.
  if (auto* e = dynamic_cast<vcl::TCustomEdit*>(sender)) EnteredID = e->Text();
}

void TfrmBaseRpt::edNoteIDExit(vcl::TObject*) {
  const std::string text = edNoteID->Text();
  // Leaving without a change queries nothing. A changed id that is not found leaves the block
  // empty and takes the focus back.
  if (text == EnteredID) return;
  if (!LoadFooter(text, true) && edNoteID->CanFocus()) edNoteID->SetFocus();
}

void TfrmBaseRpt::edSignInIDExit(vcl::TObject*) {
  const std::string text = edSignInID->Text();
  if (text == EnteredID) return;
  if (!LoadSignOff(text, true) && edSignInID->CanFocus()) edSignInID->SetFocus();
}

void TfrmBaseRpt::LookupKey(vcl::Word key, vcl::TWinControl* control) {
  BaseOpt::TfrmBaseOpt::LookupKey(key, control);
  // Only the two id edits open the block lookup; any other control gets just the base window's
  // handling.
  if (control != edNoteID && control != edSignInID) return;
  const bool footer = control == edNoteID;
  Variant rows;
  OpenLookup("CMSMS", "01", rows, false, "", platform::VarArrayOf({Variant(footer ? "1" : "2")}));
  // Nothing chosen (no answer, or an answer without rows): the block stays.
  if (!rows.IsArray() || rows.HighBound() < rows.LowBound()) return;
  const Variant row = rows[rows.LowBound()];
  vcl::TEdit* lines[] = {footer ? edNote1 : edSignIn1, footer ? edNote2 : edSignIn2,
                         footer ? edNote3 : edSignIn3};
  // EnteredID takes the chosen id, so the exit that follows sees no change and does not query
  // again. Columns 2 to 4 of the chosen row fill the lines.
  EnteredID = Column(row, 0);
  static_cast<vcl::TEdit*>(control)->SetText(EnteredID);
  for (int i = 0; i < 3; ++i) lines[i]->SetText(Column(row, i + 2));
}

// ---------------------------------------------------------------------------
// The report buttons' actions.

namespace {
// The job key of a job identifier: its first 8 characters and "0001".
std::string JobKey(const std::string& id) { return id.substr(0, 8) + "0001"; }

// The message trail ("text; text; ") as the user reads it: one entry a line.
std::string TrailLines(const std::string& trail) {
  std::string lines;
  size_t at = 0;
  while (at < trail.size()) {
    // Entries end at "; ". The trail "a; b; " gives "a" and "b" as two lines, and blank entries or
    // a lone ";" are dropped.
    size_t end = trail.find("; ", at);
    if (end == std::string::npos) end = trail.size();
    const std::string entry = platform::Trim(trail.substr(at, end - at));
    if (!entry.empty() && entry != ";") lines += (lines.empty() ? "" : "\n") + entry;
    // Steps past the two separator characters; once past the end, this ends the loop.
    at = end + 2;
  }
  return lines;
}

// A system's text (UTF-8: a file name, why a program did not start) in GB.
std::string GbText(const std::string& utf8) {
  // The UTF-8 text goes through wide characters into the GBK code page.
  return platform::WideToBytes(platform::Utf8ToWide(utf8), platform::CP_GBK);
}
}  // namespace

void TfrmBaseRpt::btnQueryClick(vcl::TObject*) {
  // running lives until the click returns, across every exit below.
  const TActionScope running(*this);
  // The current generation keeps the button off while its action runs; the
  // earlier one leaves it as it is.
  const auto enable = [this](bool on) {
    if (!VK_COMPAT_BUILD) btnQuery->SetEnabled(on);
  };
  enable(false);
  RecordError("");  // this run says only its own outcome
  if (!BuildRequest()) {
    enable(true);
    return;
  }
  // Taken before generation, so only outputs written by this run count. A file written within two
  // seconds before this moment still counts; one written three seconds before does not.
  const auto started = std::filesystem::file_time_type::clock::now();
  std::string id;
  if (!RegisterAndGenerate(std::nullopt, id)) {
    enable(true);
    return;
  }
  const std::string key = JobKey(id);
  // Anything the run put in the message trail is shown first, one entry a line.
  if (const std::string said = TrailLines(MessageTexts); !said.empty())
    MessageBox(platform::VarToStr(VkConverter()->TextToUI(Variant(said))), vcl::mtInformation,
               vcl::MsgDlgButtons({vcl::mbOK}));
  // The outputs this run was asked for and wrote (an older file of the same
  // name is not shown).
  const BrantorINI::TBrantorIniS settings;
  // Only the report file and the HTML are looked for; direct printing leaves no file to open.
  for (const auto& [bit, extension] :
       {std::pair{JobRequest::kReportFile, ".pdf"}, std::pair{JobRequest::kHtml, ".html"}}) {
    if (!(OutputFlags & bit)) continue;
    const std::string path = settings.InstallPath + Outside::kReportOutputFolder +
                             Outside::ReportOutputName(ProgramCode, key, UserID, extension);
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    // A missing file or a read error skips that output without a message.
    if (error || written < started - std::chrono::seconds(2)) continue;
    // A file that will not open is reported with its path and the reason, both turned from UTF-8
    // to GB first.
    if (std::string why; !Outside::ShowReportFile(path, &why)) {
      std::string text;
      GetLangMessage("TfrmBaseRpt", "sFailedOpenRep", text, true, "开启报表失败! ");
      MessageBox(text + platform::VarToStr(VkConverter()->TextToUI(
                            Variant("\n" + GbText(path) + "\n" + GbText(why)))),
                 vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
    }
  }
  enable(true);
}

void TfrmBaseRpt::RunHostMode(int mode) {
  BaseOpt::TfrmBaseOpt::RunHostMode(mode);
  // Mode 3 runs the design button and mode 4 the query button; every mode closes the window
  // afterwards.
  if (mode == 3) btnDesign->Click();
  if (mode == 4) btnQuery->Click();
  Close();
}

std::string TfrmBaseRpt::RegisterAndPrepare(const std::string& kind) {
  RecordError("");  // this run says only its own outcome
  // An empty result means failure: either the request could not be built or the generation failed.
  if (!BuildRequest()) return "";
  std::string id;
  return RegisterAndGenerate(kind, id) ? id : "";
}

bool TfrmBaseRpt::RegisterAndGenerate(const std::optional<std::string>& prepareAs,
                                      std::string& id) {
  id.clear();
  // The report server is asked for a job id only when preparing data or when WantLog holds;
  // otherwise id stays empty.
  if (prepareAs || WantLog()) {
    // Any exception during the call yields "ERROR" instead of escaping.
    id = VkMsg::Fallback(
        "registering the job with the report server",
        [this] {
          return platform::VarToStr(Outside::Request1(
              AppServer, LibStrs::VarCodePageToWide(Request, 936), Variant(ComputerName())));
        },
        std::string("ERROR"));
    // Only preparation stops on a refusal; a plain run goes on and generates anyway.
    if (prepareAs && platform::SameText(id, "ERROR")) {
      // A job the server refused has no data to design or show: say why and
      // stop.
      const std::string why = VkMsg::Fallback(
          "asking the report server why it refused the job",
          [this] { return platform::VarToStr(Outside::ErrorDescript(AppServer)); }, std::string());
      ShowMessageCode("E;000013;" + why);
      return false;
    }
    if (prepareAs) {
      // The prepared job id becomes the window's result.
      ResultCode = 1;
      ResultValue = Variant(id);
    }
    Request = LibStrs::VarWideToCodePage(Request, 936);
  }
  if (prepareAs) {
    // The data prepared, not a report; the next run generates again.
    ProgramKind = *prepareAs;
    // GenerateData is false only for this one generation and is set back right after it.
    // ProgramKind stays as given; the web button's finish puts "R" back.
    GenerateData = false;
  }
  // A false return or any exception counts as not generated.
  const bool generated = VkMsg::Fallback(
      "running the work library here",
      [&] {
        return GenerateLocally(id, ProgramCode, JobKey(id), 1, Request[JobRequest::kValues], DbName,
                               ProgramKind, ServerClass, UserID, CompanyID, DataType);
      },
      false);
  if (prepareAs) GenerateData = true;
  std::string failed;
  if (!generated)
    GetLangMessage("TfrmBaseRpt", "sFailedReason", failed, false, "产生报表失败! 原因: ");
  // The job the server keeps for the user's list ends with this run.
  if (!id.empty() && !platform::SameText(id, "ERROR") && (generated || !prepareAs)) {
    // The failure text, if any, comes before the trail.
    const std::string texts = failed + MessageTexts;
    VkMsg::Fallback("recording the job's status with the report server", [&] {
      Outside::UpdateStatus1(AppServer, Variant(id), Variant(texts), Variant(platform::Now()));
    });
  }
  // A run that failed is said as a failure, with the trail's reason.
  if (!generated)
    MessageBox(platform::VarToStr(
                   VkConverter()->TextToUI(Variant(failed + "\n" + TrailLines(MessageTexts)))),
               vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
  return generated;
}

void TfrmBaseRpt::btnDesignClick(vcl::TObject*) {
  const TActionScope running(*this);
  // The current generation keeps the button off while its action runs; the
  // earlier one leaves it as it is.
  const auto enable = [this](bool on) {
    if (!VK_COMPAT_BUILD) btnDesign->SetEnabled(on);
  };
  const auto error = [this](const std::string& text) {
    MessageBox(text, vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
  };
  enable(false);
  // Prepares with the current program kind. An empty id means the failure has already been shown.
  const std::string id = RegisterAndPrepare(ProgramKind);
  if (id.empty()) {
    enable(true);
    return;
  }
  // The waiting window is shown before the queue manager is created, and it is freed on every path
  // below.
  auto* wait = vcl::Create<RunningWinCF::TfrmRunningWinC>(this);
  wait->Show();
  wait->Repaint();
  wait->SetActive(true);
  Variant manager;
  try {
    manager = Outside::CreateQueueManager();
  } catch (const std::exception&) {
    VkMsg::RecordCurrentException("creating the queue manager");
    std::string text;
    GetLangMessage("TfrmBaseRpt", "sFailedRunJobQ", text, true, "启动队列管理员失败! ");
    error(text);
    wait->Free();
    enable(true);
    return;
  }
  int answer = -1;
  std::string reason;
  try {
    // The request is [[id, job key, user, output flags], user, true]. Only an answer of 0 counts
    // as opened; the -1 kept when OpenReport throws counts as a failure.
    answer =
        Outside::OpenReport(
            manager, platform::VarArrayOf(
                         {platform::VarArrayOf({Variant(id), Variant(JobKey(id)), Variant(UserID),
                                                Variant(int32_t{OutputFlags})}),
                          Variant(UserID), Variant(true)}))
            .AsInteger();
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (answer != 0) {
    // The manager's own reason follows the message, when it gives one.
    if (reason.empty())
      reason = VkMsg::Fallback(
          "reading the queue manager's last error",
          [&] { return platform::VarToStr(platform::GetProperty(manager, "LastError")); },
          std::string());
    std::string text;
    GetLangMessage("TfrmBaseRpt", "sFailedOpenRep", text, true, "开启报表失败! ");
    error(reason.empty() ? text : text + "\n" + reason);
  }
  // The manager is released before the waiting window goes.
  manager = Variant();
  wait->Free();
  enable(true);
}

std::string TfrmBaseRpt::WebReportUrl(const std::string& site, const std::string& id,
                                      const std::string& sendKey) const {
  const std::string ui = UICodePage();
  // Code page 437 gives "en", 936 gives "zh-CHS", and any other gives "zh-CHT".
  const std::string culture = ui == "437" ? "en" : ui == "936" ? "zh-CHS" : "zh-CHT";
  // MainTable joins the program code, id, job key and data type: program "R01", id "ABCDEFGHIJ"
  // and type "X" give "R01ABCDEFGHIJABCDEFGH0001X".
  return site + "/Server/ReportView.aspx" + "?" + "UserID=" + UserID + "&" +
         "CompanyID=" + CompanyID + "&" + "DbName=" + DbName + "&" + "Culture=" + culture + "&" +
         "ReportID=" + ProgramCode + "&" + "ExtName=" + DataType + "&" +
         "MainTable=" + ProgramCode + id + JobKey(id) + DataType + "&" + "IsPageBreak='N'" + "&" +
         "SendKey=" + sendKey;
}

void TfrmBaseRpt::btnWebDesignClick(vcl::TObject*) {
  const TActionScope running(*this);
  btnWebDesign->SetEnabled(false);
  // Runs on every exit. RegisterAndPrepare leaves ProgramKind at "CR"; this puts "R" back and
  // re-enables the button.
  const auto finish = [this] {
    ProgramKind = "R";
    btnWebDesign->SetEnabled(true);
  };
  const auto error = [this](const std::string& text) {
    MessageBox(text, vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
  };
  // The data are prepared for the site (program kind "CR").
  const std::string id = RegisterAndPrepare("CR");
  if (id.empty()) {
    finish();
    return;
  }
  auto* wait = vcl::Create<RunningWinCF::TfrmRunningWinC>(this);
  wait->Show();
  wait->Repaint();
  wait->SetActive(true);
  bool opened = false;
  std::string why;  // why no browser showed the page
  try {
    Variant site;
    // A failed site lookup is shown and then thrown to the outer handler, which records it and
    // shows the general failure as well.
    if (!ValidateValue("CMSMA", "02", "N", -1, site, platform::VarArrayOf({Variant("")}))) {
      error("WebReportSiteUrl not Exists, Please Check the table WebReportConfig");
      throw platform::Exception("no web-report site");
    }
    std::string address;
    // The first element of the answer is the site address; an empty answer leaves it empty.
    if (site.IsArray() && site.HighBound() >= site.LowBound())
      address = platform::VarToStr(site[site.LowBound()]);
    const std::string url =
        WebReportUrl(address, id, platform::FormatDateTime("yyyymmddhhnnss", platform::Now()));
    // Stored before probing, so it holds the URL even when the site cannot be reached.
    LastWebReportUrl = url;
    try {
      Outside::ProbeUrl(url);
    } catch (const std::exception& e) {
      // The site's own failure is the reason, not what the preparation said.
      std::string text;
      GetLangMessage("TfrmBaseRpt", "sFailedReason", text, false,
                     "web报表网址配置不正确或无法访问！");
      error(platform::VarToStr(VkConverter()->TextToUI(Variant(text + "\n" + e.what()))));
      opened = true;  // said already
    }
    if (!opened) {
      try {
        const Variant browser = Outside::CreateBrowser();
        // The browser created here is placed at 0, 0 with a size of 1024 by 720. If any of these
        // steps throws, the URL is handed to OpenUrl instead.
        Outside::PlaceBrowser(browser, 0, 0, 1024, 720);
        Outside::Navigate(browser, url);
      } catch (const std::exception& e) {
        std::string opener;
        if (!Outside::OpenUrl(url, &opener)) {
          // Reached only when both ways fail: why carries the browser's error and the opener's
          // reason, which are shown after the failure message.
          why = std::string(e.what()) + "\n" + opener;
          throw platform::Exception("no browser for " + url);
        }
      }
      opened = true;
    }
  } catch (const std::exception&) {
    VkMsg::RecordCurrentException("opening the web report of job " + id);
    // Any failure inside, whether thrown or rethrown, ends with opened false.
    opened = false;
  }
  if (!opened) {
    std::string text;
    GetLangMessage("TfrmBaseRpt", "sFailedOpenRep", text, true, "开启报表失败! ");
    error(why.empty()
              ? text
              : text + platform::VarToStr(VkConverter()->TextToUI(Variant("\n" + GbText(why)))));
  }
  wait->Free();
  finish();
}

}  // namespace BaseRpt
