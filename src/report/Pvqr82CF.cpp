// The goods-receipt list's option window: its two condition pages, their
// defaults, lookups and exit checks, and the eleven conditions it adds to
// the report job.

#include "report/Pvqr82CF.h"

#include <algorithm>
#include <cstdio>

#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/SelectPnl.h"
#include "controls/VkRadioGroup.h"
#include "outside/AppServer.h"
#include "platform/core/IniFile.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/WindowTable.h"
#include "runtime/BrantorINI.h"
#include "runtime/CodeConverter.h"
#include "runtime/JobRequest.h"
#include "runtime/LibStrs.h"

namespace Pvqr82CF {

using platform::Variant;
using SelectPnl::TSelectPanel;

namespace {

using F = TfrmPvqr82;

// Tables read as rows, one component per row.
// clang-format off

// tsOption1: the column of select panels, each made as the window's resource
// loads it (its style then keeps the stored size). A new panel's words,
// hint word, date sign, lookup buttons and list settings are the ones the
// resource stores; the rows set what differs.
constexpr WindowTable::Place kSameAsCurrent = {WindowTable::kSame};
const WindowTable::Part<F> kPanels[] = {
    // part, parent, caption, place, hint, settings, handlers, tab order, builds made and
    // shown in, compatibility place, made as loaded
    {VK_PART(F, sp01), "tsOption1", "选择进货单号", {8, 2, 353, 88}, nullptr,
     {"OtherWidth=353", "OtherHeight=45", "Style=sp_UserChoice", "UserChoice=True",
      "UseVertical=False", "ValueType=vt_String", "GlyphIndex=8",
      "ChildHints=用户自定输入方式|[F2]进货单号信息查询|进货单号信息查询|[F2]进货单号信息查询|"
      "进货单号信息查询|[F2]进货单号信息查询|进货单号信息查询|多选-删除一笔信息|多选-删除己选信息"},
     {}, 0, WindowTable::Builds::Both, WindowTable::Builds::Both, kSameAsCurrent, true},
    {VK_PART(F, sp03), "tsOption1", "选择日期", {8, 134, 353, 70}, nullptr,
     {"OtherWidth=353", "OtherHeight=45", "Style=sp_Range", "UserChoice=True",
      "UseVertical=True", "ValueType=vt_Date", "GlyphIndex=9",
      "ChildHints=用户自定输入方式|[F2]日期快手|日期快手|[F2]日期快手|日期快手|多选-己选择的信息|"
      "多选-信息开窗|多选-删除一笔信息|多选-删除己选信息"},
     {}, 2, WindowTable::Builds::Both, WindowTable::Builds::Both, kSameAsCurrent, true},
    {VK_PART(F, sp04), "tsOption1", "选择供应商编号", {8, 206, 353, 88}, nullptr,
     {"OtherWidth=353", "OtherHeight=45", "Style=sp_UserChoice", "UserChoice=True",
      "UseVertical=False", "ValueType=vt_String", "GlyphIndex=61",
      "ChildHints=用户自定输入方式|[F2]供应商编号信息查询|供应商编号信息查询|"
      "[F2]供应商编号信息查询|供应商编号信息查询|[F2]供应商编号信息查询|供应商编号信息查询|"
      "多选-删除一笔信息|多选-删除己选信息"},
     {}, 3, WindowTable::Builds::Both, WindowTable::Builds::Both, kSameAsCurrent, true},
};

// tsOption1: which date the range means, placed in the column of panels.
const WindowTable::Part<F> kDateChoice[] = {
    // part, parent, caption, place, hint, settings, handlers, tab order
    {VK_PART(F, rg02), "tsOption1", "日期选择", {8, 92, 353, 40}, nullptr,
     {"Columns=2", "Items=单据日|验收日"}, {}, 1},
};

// tsOption1: the plant and the currency under the column of panels; tops
// from the first row's.
const WindowTable::Part<F> kCodes[] = {
    {VK_PART(F, ed05), "tsOption1", nullptr, {96, 0, 80, 21}, "[F2]进货工厂信息查询", {"Text="},
     {VK_ON(F, OnExit, ed05Exit)}, 4},
    {VK_PART(F, lbl05), "tsOption1", "选择进货工厂", {10, 4}, nullptr, {"FocusControl=ed05"}},
    {VK_PART(F, btn05), "tsOption1", nullptr, {}, "进货工厂信息查询",
     {"GlyphIndex=63", "F2Control=ed05"}},
    {VK_PART(F, ed06), "tsOption1", nullptr, {96, 26, 80, 21}, "[F2]币种信息查询", {"Text="},
     {VK_ON(F, OnExit, ed06Exit)}, 5},
    {VK_PART(F, lbl06), "tsOption1", "选择币种", {10, 30}, nullptr, {"FocusControl=ed06"}},
    {VK_PART(F, btn06), "tsOption1", nullptr, {}, "币种信息查询",
     {"GlyphIndex=44", "F2Control=ed06"}},
};

// tsOption1: the count before submitting, beside and under the codes; tops
// from the first row's.
const WindowTable::Part<F> kCount[] = {
    {VK_PART(F, btnCount), "tsOption1", "预计笔数(&J)", {220, 24, 100, 25},
     "预计选出的单据与行数", {}, {VK_ON(F, OnClick, btnCountClick)}, 6},
    {VK_PART(F, lblCount), "tsOption1", "", {10, 56}},
};

// TabSheet1, the second condition page, right after the first.
const WindowTable::Part<F> kAdvancedPage[] = {
    {VK_PART(F, TabSheet1), "pgOption", "高级选项", {}, nullptr, {"PageIndex=1"}},
    {VK_PART(F, cbo07), "TabSheet1", nullptr, {110, 16, 145, 21}, nullptr,
     {"Style=csDropDownList", "Items=已审核|未审核|作废|全部", "ItemIndex=0"}, {}, 0},
    {VK_PART(F, lbl07), "TabSheet1", "选择审核状态", {16, 20}, nullptr, {"FocusControl=cbo07"}},
    {VK_PART(F, cbo08), "TabSheet1", nullptr, {110, 46, 145, 21}, nullptr,
     {"Style=csDropDownList", "Items=未结账|已结账|全部", "ItemIndex=0"}, {}, 1},
    {VK_PART(F, lbl08), "TabSheet1", "选择结账状态", {16, 50}, nullptr, {"FocusControl=cbo08"}},
    {VK_PART(F, chk09), "TabSheet1", "仅打印暂不付款者", {16, 80, 200, 17}, nullptr, {}, {}, 2},
    {VK_PART(F, chk10), "TabSheet1", "仅打印无采购单者", {16, 104, 200, 17}, nullptr, {}, {}, 3},
    {VK_PART(F, chk11), "TabSheet1", "打印单价金额", {16, 128, 200, 17}, nullptr, {}, {}, 4},
};

// clang-format on

// The text a lookup key is cut from: what a masked edit shows (with its
// literals), any other control's text.
std::string KeyText(vcl::TWinControl* control) {
  if (auto* edit = dynamic_cast<vcl::TCustomMaskEdit*>(control)) return edit->EditText();
  return control->Text();
}

// The select panel whose begin edit, final edit or list Control is; nullptr
// for any other control, the panel's choice box and the panel itself
// included, since a lookup can only put its answer into an edit or a list.
TSelectPanel* PanelOf(vcl::TWinControl* control) {
  auto* panel = control ? dynamic_cast<TSelectPanel*>(control->Owner()) : nullptr;
  if (!panel) return nullptr;
  if (control == panel->edBegin() || control == panel->edFinal() || control == panel->ListBox())
    return panel;
  return nullptr;
}

}  // namespace

namespace {

// 1234567 as "1,234,567".
std::string Thousands(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return n < 0 ? "-" + text : text;
}

}  // namespace

std::string ReceiptNumberText(const std::string& text, const std::string& mask) {
  if (mask.empty()) return LibStrs::ReplaceAll(text, "-", "", true);
  std::string keeping = mask;
  if (const size_t at = keeping.find(";0;"); at != std::string::npos) keeping.replace(at, 3, ";1;");
  return vcl::FormatMaskText(keeping, text);
}

// ---------------------------------------------------------------------------
// Class information.

const vcl::TClassInfo* TfrmPvqr82::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmPvqr82>;
  static const vcl::TClassInfo info(
      "TfrmPvqr82", BaseRpt::TfrmBaseRpt::StaticClassInfo(), {},
      {
          P::PublishedMethod<&TfrmPvqr82::ed05Exit>("ed05Exit"),
          P::PublishedMethod<&TfrmPvqr82::ed06Exit>("ed06Exit"),
          P::PublishedMethod<&TfrmPvqr82::btnOkClick>("btnOkClick"),
          P::PublishedMethod<&TfrmPvqr82::btnCountClick>("btnCountClick"),
      });
  return &info;
}

// ---------------------------------------------------------------------------
// Construction.

TfrmPvqr82::TfrmPvqr82(vcl::TComponent* owner) : BaseRpt::TfrmBaseRpt(owner) {
  SetName("frmPvqr82");
  SetHeight(460);
  BuildComponents();
  ApplyLimits();
  btnOk->OnClick = vcl::MakeEvent<&TfrmPvqr82::btnOkClick>(this);
}

TfrmPvqr82::~TfrmPvqr82() = default;

void TfrmPvqr82::BuildComponents() {
  // tsOption1: the three select panels, the date choice and the two codes.
  WindowTable::Build(*this, kPanels);
  WindowTable::Build(*this, kDateChoice);
  // The list parts of sp01 and sp04 stack three glyph buttons: each panel is
  // as high as they need. The column is stacked from the top, 2 pixels apart,
  // with the plant and currency rows under it.
  for (TSelectPanel* panel : {sp01, sp04})
    panel->SetHeight(std::max(panel->Height(), panel->ListHeightNeeded()));
  int columnTop = sp01->Top();
  for (vcl::TControl* control : std::initializer_list<vcl::TControl*>{sp01, rg02, sp03, sp04}) {
    control->SetTop(columnTop);
    columnTop += control->Height() + 2;
  }
  WindowTable::Build(*this, kCodes, std::max(300, columnTop));
  WindowTable::Build(*this, kCount, std::max(300, columnTop));
  // The window grows (from its 460 pixels) until the last row fits the page.
  HoldPage(tsOption1);
  WindowTable::Build(*this, kAdvancedPage);
}

void TfrmPvqr82::ApplyLimits() {
  sp01->SetEditMask(kReceiptMask);
  for (TSelectPanel* panel : {sp01, sp04})
    for (vcl::TCustomEdit* edit : {static_cast<vcl::TCustomEdit*>(panel->edBegin()),
                                   static_cast<vcl::TCustomEdit*>(panel->edFinal())})
      edit->SetMaxLength(panel == sp01 ? 16 : 10);
  ed05->SetMaxLength(6);
  ed06->SetMaxLength(4);
}

// ---------------------------------------------------------------------------
// Registration and initialisation.

void TfrmPvqr82::RegisterFields() {
  BaseRpt::TfrmBaseRpt::RegisterFields();
  RegisterDateFields("sp03");
  SetConditionCount(11);
}

bool TfrmPvqr82::Initialize(const Variant& params) {
  if (!BaseRpt::TfrmBaseRpt::Initialize(params)) return false;
  try {
    ApplyLimits();
    rg02->SetItemIndex(0);
    cbo07->SetItemIndex(0);
    cbo08->SetItemIndex(0);
    chk09->SetChecked(false);
    chk10->SetChecked(false);
    chk11->SetChecked(RightsFlag8);
    chk11->SetEnabled(RightsFlag8);
    PageEndControls.push_back(ed06);
    PageEndControls.push_back(chk11);
    // The count's limits, as the client's settings give them.
    const BrantorINI::TBrantorIniC settings;
    if (!settings.IniFileName.empty()) {
      const platform::IniFile ini(settings.IniFileName);
      if (const auto limit = platform::TryStrToInt(ini.ReadString("PVQR82", "CountTimeLimit", "")))
        CountTimeLimitMs = std::clamp(*limit, 0, 60000);
      if (const auto lines = platform::TryStrToInt(ini.ReadString("PVQR82", "CountWarnLines", "")))
        CountWarnLines = std::max(*lines, 0);
    }
    return true;
  } catch (const std::exception& e) {
    RecordError(e.what());
    return false;
  }
}

// ---------------------------------------------------------------------------
// Lookups and exit checks.

void TfrmPvqr82::LookupKey(vcl::Word key, vcl::TWinControl* control) {
  BaseRpt::TfrmBaseRpt::LookupKey(key, control);
  if (!control) return;
  TSelectPanel* panel = PanelOf(control);

  if (panel == sp01) {
    const std::string text = KeyText(control);
    const Variant lookupKey = platform::VarArrayOf(
        {Variant(LibStrs::GetField(text, "-", 1)), Variant(LibStrs::GetField(text, "-", 2))});
    Variant rows;
    OpenLookup("ASTTO", "01", rows, !sp01->IsRangeMode(), "", lookupKey);
    if (rows.IsArray() && rows.HighBound() >= rows.LowBound())
      FillPanelFromRows(control, rows, "-");
  } else if (panel == sp03) {
    if (control != sp03->ListBox()) control->SetText(PickDate(control->Text()));
  } else if (panel == sp04) {
    LookupIntoPanel(control, "PURMA", "01", false, control->Text(),
                    platform::VarArrayOf({Variant("")}));
  } else if (control == ed05 || control == ed06) {
    auto* edit = static_cast<vcl::TEdit*>(control);
    Variant rows;
    OpenLookup(edit == ed05 ? "CMSMB" : "CMSMF", "01", rows, false, edit->Text(),
               platform::VarArrayOf({Variant("")}));
    if (rows.IsArray() && rows.HighBound() >= rows.LowBound() && rows[rows.LowBound()].IsArray()) {
      const Variant& row = rows[rows.LowBound()];
      edit->SetText(platform::VarToStr(row[row.LowBound()]));
    }
  }
}

bool TfrmPvqr82::CheckCode(vcl::TEdit* edit, const std::string& table) {
  // Sending the focus back to a refused code leaves the other code edit
  // when it has the focus; that exit is not a check of its own.
  if (refocusing_) return true;
  const std::string code = edit->Text();
  if (code.empty()) {
    InputError = false;
    return true;
  }
  Variant answer;
  if (ValidateValue(table, "01", "E", -1, answer, platform::VarArrayOf({Variant(code)}))) {
    InputError = false;
    return true;
  }
  InputError = true;
  refocusing_ = true;
  if (edit->CanFocus()) edit->SetFocus();
  refocusing_ = false;
  edit->SelectAll();
  return false;
}

void TfrmPvqr82::ed05Exit(vcl::TObject*) { CheckCode(ed05, "CMSMB"); }

void TfrmPvqr82::ed06Exit(vcl::TObject*) { CheckCode(ed06, "CMSMF"); }

void TfrmPvqr82::SchemeOpened() {
  ed05Exit(ed05);
  ed06Exit(ed06);
}

void TfrmPvqr82::btnOkClick(vcl::TObject* sender) {
  if (LastCount && (LastCount->Lines == 0 || LastCount->Lines > CountWarnLines)) {
    const std::string question = LastCount->Lines == 0
                                     ? std::string("没有数据：仍要提交吗？")
                                     : "预计 " + Thousands(LastCount->Lines) + " 行，超过 " +
                                           Thousands(CountWarnLines) + " 行：仍要提交吗？";
    if (vcl::MessageDlg(question, vcl::mtConfirmation, (1u << vcl::mbYes) | (1u << vcl::mbNo)) !=
        vcl::mrYes)
      return;
  }
  BaseRpt::TfrmBaseRpt::btnOkClick(sender);
}

void TfrmPvqr82::btnCountClick(vcl::TObject*) {
  LastCount.reset();
  lblCount->SetCaption("");
  // The very request OK would send (its checks and messages included).
  if (!BuildRequest()) return;
  std::string said;
  try {
    const Variant answer =
        Outside::CountRows(AppServer, LibStrs::VarCodePageToWide(Request, 936), CountTimeLimitMs);
    const int32_t low = answer.LowBound();
    const int status = answer[low].AsInteger();
    if (status == 0) {
      LastCount = TCount{static_cast<int64_t>(answer[low + 1].AsDouble()),
                         static_cast<int64_t>(answer[low + 2].AsDouble())};
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.2f", answer[low + 3].AsDouble() / 1000);
      said = Thousands(LastCount->Receipts) + " 张单据 / " + Thousands(LastCount->Lines) +
             " 行，用时 " + seconds + " 秒";
    } else if (status == 1) {
      said = "无法在时限内完成计数";
    } else {
      said = "未能计数：" + VkConverter()->DataToUI(answer[low + 4]).AsString();
    }
  } catch (const std::exception& e) {
    // The call itself failed: no server, or its connection was lost.
    RecordError(e.what());
    said = "无法连接服务器，未能计数";
  }
  lblCount->SetCaption(said);
}

// ---------------------------------------------------------------------------
// Conditions.

bool TfrmPvqr82::FillConditionCaptions(Variant& captions, int own) {
  if (!BaseRpt::TfrmBaseRpt::FillConditionCaptions(captions, own)) return false;
  try {
    const std::pair<std::string, const char*> items[] = {
        {sp01->Caption(), "sp01"},   {rg02->Caption(), "rg02"},   {sp03->Caption(), "sp03"},
        {sp04->Caption(), "sp04"},   {lbl05->Caption(), "ed05"},  {lbl06->Caption(), "ed06"},
        {lbl07->Caption(), "cbo07"}, {lbl08->Caption(), "cbo08"}, {chk09->Caption(), "chk09"},
        {chk10->Caption(), "chk10"}, {chk11->Caption(), "chk11"},
    };
    int i = 1;
    for (const auto& [caption, name] : items)
      captions[i++] = platform::VarArrayOf({Variant(caption), Variant(name)});
    return true;
  } catch (const std::exception& e) {
    ShowStepFailure(e, "E;000030;" + GetMessageText("I", "000011"));
    return false;
  }
}

Variant TfrmPvqr82::ChoiceValue(int index, const std::string& text) {
  return platform::VarArrayOf({Variant(static_cast<int32_t>(index + 1)), Variant(text)});
}

Variant TfrmPvqr82::ReceiptNumbersValue() const {
  const std::string& mask = sp01->EditMask();
  if (sp01->IsRangeMode())
    return platform::VarArrayOf({Variant(JobRequest::kRangeMark),
                                 Variant(ReceiptNumberText(sp01->edBegin()->Text(), mask)),
                                 Variant(ReceiptNumberText(sp01->edFinal()->Text(), mask))});
  vcl::TListItems* items = sp01->Items();
  Variant list = platform::VarArrayCreate({{0, items->Count()}});
  list[0] = Variant(JobRequest::kListMark);
  for (int i = 0; i < items->Count(); ++i) {
    vcl::TListItem* item = items->Item(i);
    vcl::TStrings* subItems = item->SubItems();
    Variant row = platform::VarArrayCreate({{0, subItems->Count()}});
    row[0] = Variant(ReceiptNumberText(item->Caption(), mask));
    for (int s = 0; s < subItems->Count(); ++s) row[s + 1] = Variant(subItems->Get(s));
    list[i + 1] = row;
  }
  return list;
}

bool TfrmPvqr82::FillConditionValues(Variant& values, int own) {
  if (rg02->ItemIndex() == 0) SetDataType("A");
  if (rg02->ItemIndex() == 1) SetDataType("B");
  if (!BaseRpt::TfrmBaseRpt::FillConditionValues(values, own)) return false;
  try {
    auto itemText = [](vcl::TStrings* items, int index) {
      return index >= 0 && index < items->Count() ? items->Get(index) : std::string();
    };
    auto yesNo = [](const BtChkBox::TBitCheckBox* box) {
      return Variant(box->Checked() ? "Y" : "N");
    };

    values[1] = ReceiptNumbersValue();
    values[2] = ChoiceValue(rg02->ItemIndex(), itemText(rg02->Items(), rg02->ItemIndex()));
    DateRangeValue(sp03->edBegin()->Text(), sp03->edFinal()->Text(), values, 3);
    PanelValue(sp04, values, 4);
    values[5] = Variant(ed05->Text());
    values[6] = Variant(ed06->Text());
    values[7] = ChoiceValue(cbo07->ItemIndex(), itemText(cbo07->Items(), cbo07->ItemIndex()));
    values[8] = ChoiceValue(cbo08->ItemIndex(), itemText(cbo08->Items(), cbo08->ItemIndex()));
    values[9] = yesNo(chk09);
    values[10] = yesNo(chk10);
    values[11] = yesNo(chk11);
    return true;
  } catch (const std::exception& e) {
    ShowStepFailure(e, "E;000030");
    return false;
  }
}

}  // namespace Pvqr82CF
