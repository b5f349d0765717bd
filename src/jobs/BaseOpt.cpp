// The job window: components, creation and registration, the system page's
// layout, the generation time, notification, the OK menu, the job request's
// environment and periodic blocks, submission, Cancel, the rights request
// and the scheme property list.

#include "jobs/BaseOpt.h"

#include <QPoint>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/SelectPnl.h"
#include "controls/VkRadioButton.h"
#include "controls/VkRadioGroup.h"
#include "controls/VkSpin.h"
#include "framework/GeneConditionCF.h"
#include "platform/vcl/WindowTable.h"
#if !VK_COMPAT_BUILD
#include "notify/VkNotify.h"
#endif
#include "outside/AppServer.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/remote/SocketConnection.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "runtime/JobRequest.h"
#include "runtime/LibStrs.h"
#include "runtime/VkMsg.h"

namespace BaseOpt {

using platform::Variant;

// ---------------------------------------------------------------------------
// Free functions.

std::string DefaultRecipientXml(const std::string& userID) {
  // Used by chkNotifyClick as the starting recipient list. Example: "U001" gives a single R1
  // element with ID="U001", Type="5" and Msg="YNN".
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"" + userID +
         "\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>";
}

namespace {

// A small glyph drawn on a transparent background (the bottom-left pixel's
// colour): a check mark, or a down arrow.
std::unique_ptr<vcl::TBitmap> MakeGlyph(bool arrow, vcl::TColor colour) {
  // The arrow is 8x16 and the check 16x16. The clOlive fill is what AddMasked later treats as
  // transparent.
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetSize(arrow ? 8 : 16, 16);
  vcl::TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(vcl::clOlive);
  canvas->FillRect({0, 0, bitmap->Width(), bitmap->Height()});
  if (arrow) {
    // Each row is two pixels narrower than the one above: row 0 spans x 0..6 at y 6 and row 3 only
    // x 3 at y 9, forming a downward triangle.
    for (int row = 0; row < 4; ++row)
      for (int x = row; x < 7 - row; ++x) canvas->SetPixel(x, 6 + row, colour);
  } else {
    // Each point is drawn with the two pixels above it, giving a three-pixel stroke down from
    // (3,8) to (6,11) and then up to (13,4).
    const int points[][2] = {{3, 8}, {4, 9},  {5, 10}, {6, 11}, {7, 10}, {8, 9},
                             {9, 8}, {10, 7}, {11, 6}, {12, 5}, {13, 4}};
    for (const auto& p : points)
      for (int d = 0; d < 3; ++d) canvas->SetPixel(p[0], p[1] - d, colour);
  }
  return bitmap;
}

}  // namespace

// ---------------------------------------------------------------------------
// Class information.

const vcl::TClassInfo* TfrmBaseOpt::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmBaseOpt>;
  // Publishes the handlers under their names so they can be bound by name; the two notification
  // handlers exist only outside the compatibility build.
  static const vcl::TClassInfo info("TfrmBaseOpt", BaseGene::TfrmBaseGene::StaticClassInfo(), {}, {
    P::PublishedMethod<&TfrmBaseOpt::FormCreate>("FormCreate"),
        P::PublishedMethod<&TfrmBaseOpt::FormShow>("FormShow"),
        P::PublishedMethod<&TfrmBaseOpt::FormDestroy>("FormDestroy"),
        P::PublishedMethod<&TfrmBaseOpt::btnOkClick>("btnOkClick"),
        P::PublishedMethod<&TfrmBaseOpt::btnCancelClick>("btnCancelClick"),
        P::PublishedMethod<&TfrmBaseOpt::rdoQueueClick>("rdoQueueClick"),
        P::PublishedMethod<&TfrmBaseOpt::rdoExceptTimeClick>("rdoExceptTimeClick"),
        P::PublishedMethod<&TfrmBaseOpt::edDateEnter>("edDateEnter"),
        P::PublishedMethod<&TfrmBaseOpt::edDateExit>("edDateExit"),
        P::PublishedMethod<&TfrmBaseOpt::btnSpdClick>("btnSpdClick"),
        P::PublishedMethod<&TfrmBaseOpt::miOKExitClick>("miOKExitClick"),
        P::PublishedMethod<&TfrmBaseOpt::miOKNoExitClick>("miOKNoExitClick"),
#if !VK_COMPAT_BUILD
        P::PublishedMethod<&TfrmBaseOpt::chkNotifyClick>("chkNotifyClick"),
        P::PublishedMethod<&TfrmBaseOpt::btnNotifyClick>("btnNotifyClick"),
#endif
        P::PublishedMethod<&TfrmBaseOpt::btnInsertClick>("btnInsertClick"),
        P::PublishedMethod<&TfrmBaseOpt::pgOptionChange>("pgOptionChange"),
        P::PublishedMethod<&TfrmBaseOpt::btnPeriodClick>("btnPeriodClick"),
        P::PublishedMethod<&TfrmBaseOpt::tsPeriodOptionShow>("tsPeriodOptionShow"),
        P::PublishedMethod<&TfrmBaseOpt::rdoEverydayClick>("rdoEverydayClick"),
        P::PublishedMethod<&TfrmBaseOpt::rdoEveryWeekClick>("rdoEveryWeekClick"),
        P::PublishedMethod<&TfrmBaseOpt::rdoEveryMonthClick>("rdoEveryMonthClick"),
        P::PublishedMethod<&TfrmBaseOpt::rdomonth_1Click>("rdomonth_1Click"),
        P::PublishedMethod<&TfrmBaseOpt::rdomonth_2Click>("rdomonth_2Click"),
        P::PublishedMethod<&TfrmBaseOpt::rbEveryHourClick>("rbEveryHourClick"),
        P::PublishedMethod<&TfrmBaseOpt::rbCycleRang_1Click>("rbCycleRang_1Click"),
        P::PublishedMethod<&TfrmBaseOpt::rbCycleRang_2Click>("rbCycleRang_2Click"),
        P::PublishedMethod<&TfrmBaseOpt::rbCycleRang_3Click>("rbCycleRang_3Click"),
        P::PublishedMethod<&TfrmBaseOpt::meCycleRang_2Change>("meCycleRang_2Change"),
        P::PublishedMethod<&TfrmBaseOpt::meEndDateChange>("meEndDateChange"),
        P::PublishedMethod<&TfrmBaseOpt::meEndDateExit>("meEndDateExit"),
        P::PublishedMethod<&TfrmBaseOpt::meDayExit>("meDayExit"),
        P::PublishedMethod<&TfrmBaseOpt::meMonth_DExit>("meMonth_DExit"),
        P::PublishedMethod<&TfrmBaseOpt::sePeriodHourExit>("sePeriodHourExit"),
        P::PublishedMethod<&TfrmBaseOpt::edEveryHourKeyPress>("edEveryHourKeyPress"),
        P::PublishedMethod<&TfrmBaseOpt::edEveryHourExit>("edEveryHourExit"),
        P::PublishedMethod<&TfrmBaseOpt::cboconditionChange>("cboconditionChange"),
        P::PublishedMethod<&TfrmBaseOpt::edChangeDateClick>("edChangeDateClick"),
        P::PublishedMethod<&TfrmBaseOpt::spChangeDate_BClick>("spChangeDate_BClick"),
        P::PublishedMethod<&TfrmBaseOpt::spChangeDate_EClick>("spChangeDate_EClick"),
        P::PublishedMethod<&TfrmBaseOpt::cboDay2Change>("cboDay2Change"),
        P::PublishedMethod<&TfrmBaseOpt::cboDay_B2Change>("cboDay_B2Change"),
        P::PublishedMethod<&TfrmBaseOpt::cboDay_E2Change>("cboDay_E2Change"),
        P::PublishedMethod<&TfrmBaseOpt::seDay1Change>("seDay1Change"),
        P::PublishedMethod<&TfrmBaseOpt::seDay_B1Change>("seDay_B1Change"),
        P::PublishedMethod<&TfrmBaseOpt::seDay1Enter>("seDay1Enter"),
        P::PublishedMethod<&TfrmBaseOpt::seDay_B1Enter>("seDay_B1Enter"),
        P::PublishedMethod<&TfrmBaseOpt::seDay_B1Exit>("seDay_B1Exit"),
        P::PublishedMethod<&TfrmBaseOpt::PeriodSettingChange>("PeriodSettingChange"),
  });
  return &info;
}

// ---------------------------------------------------------------------------
// Construction.

TfrmBaseOpt::TfrmBaseOpt(vcl::TComponent* owner) : BaseGene::TfrmBaseGene(owner) {
  SetName("frmBaseOpt");
  // Must exist before rules_, which is given a raw pointer to it.
  DynamicFieldRules = std::make_unique<vcl::TStringList>();
  BuildComponents();
  // Made after BuildComponents, because it takes pointers to controls that the tables create.
  rules_ = std::make_unique<DateRules::TRuleEditor>(
      DateRules::TRuleControls{cbocondition,
                               DynamicFieldRules.get(),
                               pnSp,
                               {spChangeDate_B, seDay_B1, cboDay_B1, cboDay_B2, seDay_B2},
                               {spChangeDate_E, seDay_E1, cboDay_E1, cboDay_E2, seDay_E2},
                               pnEdit,
                               {edChangeDate, seDay1, cboDay1, cboDay2, seDay2},
                               &RuleEditing});

  OnCreate = vcl::MakeEvent<&TfrmBaseOpt::FormCreate>(this);
  OnShow = vcl::MakeEvent<&TfrmBaseOpt::FormShow>(this);
  OnDestroy = vcl::MakeEvent<&TfrmBaseOpt::FormDestroy>(this);
  btnOk->OnClick = vcl::MakeEvent<&TfrmBaseOpt::btnOkClick>(this);
  btnCancel->OnClick = vcl::MakeEvent<&TfrmBaseOpt::btnCancelClick>(this);
  btnInsert->OnClick = vcl::MakeEvent<&TfrmBaseOpt::btnInsertClick>(this);
  pgOption->OnChange = vcl::MakeEvent<&TfrmBaseOpt::pgOptionChange>(this);
}

TfrmBaseOpt::~TfrmBaseOpt() = default;

namespace {

// Tables read as rows, one component per row.
// clang-format off
using F = TfrmBaseOpt;
using WindowTable::Builds;

// The system page: the generation time and who is told when the job is done
// (the recipients in the current build; the notification method in the
// compatibility build, where the recipients do not exist, and hidden in the
// current one). Places and tab orders are those the page is arranged with
// when it is shown (ArrangeSystemPage); the compatibility build places some
// a little differently.
const WindowTable::Part<F> kSystemPage[] = {
    // part, parent, caption, place, hint, settings, handlers,
    //   tab order, made in, shown in, place in the compatibility build
    {VK_PART(F, grpGenTime), "tsOption2", "生成时间", {8, 41, 220, 115}, nullptr, {}, {}, 1,
     Builds::Both, Builds::Both, {8, 35, 220, 115}},
    {VK_PART(F, rdoRealTime), "grpGenTime", "实时生成信息", {5, 12, 150, 17}, "信息需要立即生成",
     {}, {VK_ON(F, OnClick, rdoQueueClick)}, 0},
    {VK_PART(F, rdoQueue), "grpGenTime", "放入工作队列", {5, 28, 150, 17}, "排入工作队列等候运行",
     {"Checked=True"}, {VK_ON(F, OnClick, rdoQueueClick)}, 1},
    {VK_PART(F, rdoExceptTime), "grpGenTime", "在下列时间生成信息", {5, 43, 150, 17},
     "按设置时间生成报表", {}, {VK_ON(F, OnClick, rdoExceptTimeClick)}, 2},
    {VK_PART(F, pnlTime), "grpGenTime", "", {15, 60, 200, 50}, nullptr,
     {"BevelOuter=bvNone", "Enabled=False"}, {}, 3},
    {VK_PART(F, edDate), "pnlTime", nullptr, {1, 1, 85, 21}, "[F2]日期快手", {"Text="},
     {VK_ON(F, OnEnter, edDateEnter), VK_ON(F, OnExit, edDateExit)}, 0},
    {VK_PART(F, btnDate), "pnlTime", nullptr, {}, "日期快手", {"GlyphIndex=9", "F2Control=edDate"}},
    {VK_PART(F, edHour), "pnlTime", nullptr, {1, 27, 35, 21}, "时间: 时",
     {"MinValue=0", "MaxValue=23", "Value=0", "MaxLength=2"}, {}, 1},
    {VK_PART(F, edMin), "pnlTime", nullptr, {64, 27, 35, 21}, "时间: 分",
     {"MinValue=0", "MaxValue=59", "Value=0", "MaxLength=2"}, {}, 2},
    {VK_PART(F, edSec), "pnlTime", nullptr, {130, 27, 35, 21}, "时间: 秒",
     {"MinValue=0", "MaxValue=59", "Value=0", "MaxLength=2"}, {}, 3},
    {VK_PART(F, lalHour), "pnlTime", "时", {36, 32}, nullptr, {}, {}, -1, Builds::Both,
     Builds::Both, {45, 32}},
    {VK_PART(F, lblMin), "pnlTime", "分", {100, 32}, nullptr, {}, {}, -1, Builds::Both,
     Builds::Both, {110, 32}},
    {VK_PART(F, lblSec), "pnlTime", "秒", {165, 32}, nullptr, {}, {}, -1, Builds::Both,
     Builds::Both, {175, 32}},
    {VK_PART(F, grpAlarm), "tsOption2", "通知方式", {8, 155, 140, 50}, nullptr, {}, {}, 2,
     Builds::Both, Builds::Compat},
    {VK_PART(F, chkVkPager), "grpAlarm", "B.B.CALL", {8, 30, 97, 17}, nullptr, {}, {}, 1,
     Builds::Both, Builds::Compat},
    {VK_PART(F, chkAlarm), "grpAlarm", "显示讯息", {8, 14, 97, 17}, nullptr, {}, {}, 0,
     Builds::Both, Builds::Compat},
    {VK_PART(F, chkNotify), "tsOption2", "完成后通知", {10, 162, 97, 17}, nullptr, {},
     {VK_ON(F, OnClick, chkNotifyClick)}, 2, Builds::Current},
    {VK_PART(F, btnNotify), "tsOption2", nullptr, {108, 156, 23, 23}, "选择需要通知的用户",
     {"Enabled=False"}, {VK_ON(F, OnClick, btnNotifyClick)}, -1, Builds::Current},
};

// The bottom panel: the periodic toggle, the OK menu and, in the current
// build, the two OK buttons whose images the OK button shows. The OK button
// moved 16 pixels to the left leaves room for the menu's arrow beside it
// (btnSpd at 395, 9).
const WindowTable::Part<F> kBottomPanel[] = {
    {VK_PART(F, btnPeriod), "Panel1", "周期性", {8, 9, 75, 25}, "周期性工作设置",
     {"GroupIndex=2", "AllowAllUp=True"}, {VK_ON(F, OnClick, btnPeriodClick)}},
    {VK_PART(F, btnSpd), "Panel1", nullptr, {395, 9, 16, 25}, nullptr, {"Visible=False"},
     {VK_ON(F, OnClick, btnSpdClick)}},
    {VK_PART(F, pmOKExit)},
    {VK_PART(F, miOKExit), "pmOKExit", "处理后直接退出作业(&C)", {}, nullptr, {},
     {VK_ON(F, OnClick, miOKExitClick)}},
    {VK_PART(F, miOKNoExit), "pmOKExit", "处理后并不退出作业(&B)", {}, nullptr, {},
     {VK_ON(F, OnClick, miOKNoExitClick)}},
    {VK_PART(F, btnOK01), "Panel1", "确定", {320, 9, 75, 25}, nullptr, {"Visible=False"}, {}, -1,
     Builds::Current},
    {VK_PART(F, btnOK02), "Panel1", "确定", {320, 9, 75, 25}, nullptr, {"Visible=False"},
     {VK_ON(F, OnClick, btnOkClick)}, -1, Builds::Current},
};

// The periodic page: run time, cycle style (each style's panel in one
// place), cycle range and the dynamic date fields. The compatibility build
// has no hourly cycle.
const WindowTable::Part<F> kPeriodPage[] = {
    {VK_PART(F, tsPeriodOption), "pgOption", "周期性设置", {}, nullptr, {"TabVisible=False"},
     {VK_ON(F, OnShow, tsPeriodOptionShow)}},
    {VK_PART(F, lblPeriod1), "tsPeriodOption", "运行时间", {8, 12}},
    {VK_PART(F, sePeriodHour), "tsPeriodOption", nullptr, {64, 8, 41, 21}, nullptr,
     {"MinValue=0", "MaxValue=23", "Value=0"},
     {VK_ON(F, OnExit, sePeriodHourExit), VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, lblPeriod2), "tsPeriodOption", "时", {108, 12}},
    {VK_PART(F, sePeriodMin), "tsPeriodOption", nullptr, {126, 8, 41, 21}, nullptr,
     {"MinValue=0", "MaxValue=59", "Value=0"},
     {VK_ON(F, OnExit, sePeriodHourExit), VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, lblPeriod3), "tsPeriodOption", "分", {170, 12}},

    {VK_PART(F, gbCycleStyle), "tsPeriodOption", "循环模式", {8, 34, 440, 100}},
    {VK_PART(F, rdoEveryday), "gbCycleStyle", "每天", {8, 16, 90, 17}, nullptr, {"Checked=True"},
     {VK_ON(F, OnClick, rdoEverydayClick)}},
    {VK_PART(F, rdoEveryWeek), "gbCycleStyle", "每周", {8, 34, 90, 17}, nullptr, {},
     {VK_ON(F, OnClick, rdoEveryWeekClick)}},
    {VK_PART(F, rdoEveryMonth), "gbCycleStyle", "每月", {8, 52, 90, 17}, nullptr, {},
     {VK_ON(F, OnClick, rdoEveryMonthClick)}},
    {VK_PART(F, rbEveryHour), "gbCycleStyle", "每小时", {8, 70, 90, 17}, nullptr, {},
     {VK_ON(F, OnClick, rbEveryHourClick)}, -1, Builds::Current},
    {VK_PART(F, pnDay), "gbCycleStyle", "", {110, 13, 250, 80}, nullptr, {"BevelOuter=bvNone"}},
    {VK_PART(F, lblPeriod4), "pnDay", "每", {4, 6}},
    {VK_PART(F, meDay), "pnDay", nullptr, {22, 2, 50, 21}, nullptr,
     {"MinValue=1", "MaxValue=999", "Value=1", "MaxLength=3"},
     {VK_ON(F, OnExit, meDayExit), VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, lblPeriod5), "pnDay", "天", {76, 6}},
    {VK_PART(F, pnWeek), "gbCycleStyle", "", {110, 13, 250, 80}, nullptr,
     {"BevelOuter=bvNone", "Visible=False"}},
    {VK_PART(F, lblPeriod6), "pnWeek", " 重复于每", {4, 6}},
    {VK_PART(F, meWeek), "pnWeek", nullptr, {66, 2, 45, 21}, nullptr,
     {"MinValue=1", "MaxValue=99", "Value=1"},
     {VK_ON(F, OnExit, meDayExit), VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, lblPeriod7), "pnWeek", "周的", {115, 6}},
    {VK_PART(F, cboDayofWeek), "pnWeek", nullptr, {66, 30, 90, 21}, nullptr,
     {"Style=csDropDownList", "Items=星期日|星期一|星期二|星期三|星期四|星期五|星期六",
      "ItemIndex=0"}, {VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, pnMonth), "gbCycleStyle", "", {110, 13, 250, 80}, nullptr,
     {"BevelOuter=bvNone", "Visible=False"}},
    {VK_PART(F, rdomonth_1), "pnMonth", "每", {4, 4, 34, 17}, nullptr, {"Checked=True"},
     {VK_ON(F, OnClick, rdomonth_1Click)}},
    {VK_PART(F, meMonth_M1), "pnMonth", nullptr, {40, 2, 45, 21}, nullptr,
     {"MinValue=1", "MaxValue=99", "Value=1"},
     {VK_ON(F, OnExit, meDayExit), VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, lblPeriod8), "pnMonth", "个月的", {88, 6}},
    {VK_PART(F, meMonth_D), "pnMonth", nullptr, {132, 2, 45, 21}, nullptr,
     {"MinValue=1", "MaxValue=31", "Value=1"},
     {VK_ON(F, OnExit, meMonth_DExit), VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, lblPeriod9), "pnMonth", "日", {180, 6}},
    {VK_PART(F, rdomonth_2), "pnMonth", "每", {4, 32, 34, 17}, nullptr, {},
     {VK_ON(F, OnClick, rdomonth_2Click)}},
    {VK_PART(F, meMonth_M2), "pnMonth", nullptr, {40, 30, 45, 21}, nullptr,
     {"MinValue=1", "MaxValue=99", "Value=1"},
     {VK_ON(F, OnExit, meDayExit), VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, lblPeriod10), "pnMonth", "个月的", {88, 34}},
    {VK_PART(F, cbo1Month_M2), "pnMonth", nullptr, {132, 30, 60, 21}, nullptr,
     {"Style=csDropDownList", "Items=第 1 个|第 2 个|第 3 个|第 4 个|最后", "ItemIndex=0"},
     {VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, cbo2Month_M2), "pnMonth", nullptr, {132, 56, 60, 21}, nullptr,
     {"Style=csDropDownList", "Items=星期日|星期一|星期二|星期三|星期四|星期五|星期六",
      "ItemIndex=0"}, {VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, pnEveryHour), "gbCycleStyle", "", {103, 70, 250, 24}, nullptr,
     {"BevelOuter=bvNone", "Visible=False"}, {}, -1, Builds::Current},
    {VK_PART(F, lblEveryHour), "pnEveryHour", "每隔", {4, 4}, nullptr, {}, {}, -1,
     Builds::Current},
    {VK_PART(F, edEveryHour), "pnEveryHour", nullptr, {34, 0, 50, 21}, nullptr, {"MaxLength=6"},
     {VK_ON(F, OnKeyPress, edEveryHourKeyPress), VK_ON(F, OnExit, edEveryHourExit),
      VK_ON(F, OnChange, PeriodSettingChange)}, -1,
     Builds::Current},
    {VK_PART(F, lblEveryHourEx), "pnEveryHour", "小时处理一次数据", {90, 4}, nullptr, {}, {}, -1,
     Builds::Current},

    {VK_PART(F, gbCycleRang), "tsPeriodOption", "循环范围", {8, 138, 440, 90}},
    {VK_PART(F, lblPeriod11), "gbCycleRang", "开始日期", {8, 20}},
    {VK_PART(F, meStartDate), "gbCycleRang", nullptr, {64, 16, 85, 21}, nullptr, {},
     {VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, btnStartDate), "gbCycleRang", nullptr, {}, nullptr,
     {"GlyphIndex=9", "F2Control=meStartDate"}},
    {VK_PART(F, rbCycleRang_1), "gbCycleRang", "没有退出日期", {180, 12, 120, 17}, nullptr,
     {"Checked=True"}, {VK_ON(F, OnClick, rbCycleRang_1Click)}},
    {VK_PART(F, rbCycleRang_2), "gbCycleRang", "在反复", {180, 36, 64, 17}, nullptr, {},
     {VK_ON(F, OnClick, rbCycleRang_2Click)}},
    {VK_PART(F, meCycleRang_2), "gbCycleRang", nullptr, {246, 34, 50, 21}, nullptr,
     {"MinValue=1", "MaxValue=999", "Value=1"},
     {VK_ON(F, OnExit, meDayExit), VK_ON(F, OnChange, meCycleRang_2Change)}},
    {VK_PART(F, lblPeriod12), "gbCycleRang", "次后退出", {300, 38}},
    {VK_PART(F, rbCycleRang_3), "gbCycleRang", "退出日期", {180, 62, 76, 17}, nullptr, {},
     {VK_ON(F, OnClick, rbCycleRang_3Click)}},
    {VK_PART(F, meEndDate), "gbCycleRang", nullptr, {258, 60, 85, 21}, nullptr, {},
     {VK_ON(F, OnChange, meEndDateChange), VK_ON(F, OnExit, meEndDateExit)}},
    {VK_PART(F, btnEndDate), "gbCycleRang", nullptr, {}, nullptr,
     {"GlyphIndex=9", "F2Control=meEndDate"}},

    {VK_PART(F, gbDynamicFields), "tsPeriodOption", "变动字段", {8, 232, 440, 120}},
    {VK_PART(F, lblCondition1), "gbDynamicFields", "   条件:", {8, 20}},
    {VK_PART(F, cbocondition), "gbDynamicFields", nullptr, {64, 16, 200, 21}, nullptr,
     {"Style=csDropDownList", "ItemIndex=0"}, {VK_ON(F, OnChange, cboconditionChange)}},

    // The runs to come, below the groups (the page grows to hold them).
    {VK_PART(F, cboCatchUp), "tsPeriodOption", nullptr, {198, 356, 126, 21}, nullptr,
     {"Style=csDropDownList", "Items=只补最后一次|逐次补上|跳过，等下一次", "ItemIndex=0"},
     {VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, sePreviewCount), "tsPeriodOption", nullptr, {366, 356, 45, 21}, nullptr,
     {"MinValue=1", "MaxValue=20", "Value=5", "MaxLength=2"},
     {VK_ON(F, OnChange, PeriodSettingChange)}},
    {VK_PART(F, lvPreview), "tsPeriodOption", nullptr, {8, 380, 440, 110}, nullptr,
     {"ViewStyle=vsReport", "ReadOnly=True", "RowSelect=True"}},
    {VK_PART(F, lblPreview), "tsPeriodOption", "运行预览(&V):", {8, 360}, nullptr,
     {"FocusControl=lvPreview"}},
    {VK_PART(F, lblCatchUp), "tsPeriodOption", "错过的运行(&M):", {108, 360}, nullptr,
     {"FocusControl=cboCatchUp"}},
    {VK_PART(F, lblPreviewCount), "tsPeriodOption", "显示(&N)", {330, 360}, nullptr,
     {"FocusControl=sePreviewCount"}},
    {VK_PART(F, lblPreviewTimes), "tsPeriodOption", "次", {415, 360}},
    {VK_PART(F, lblPreviewEnd), "tsPeriodOption", "", {8, 494}},
};

// The rules of the dynamic date fields: a start and an end rule for a range
// condition (pnSp), one rule for a single date (pnEdit), in one place. Each
// rule: its check box, "= the run date", a count of weeks or months, a way
// and a count of days; all but the check box start disabled at 0 or their
// first item.
// The settings of a rule's controls: disabled at 0 or their first item.
constexpr std::array<const char*, 8> kRuleCount = {"MinValue=-99", "MaxValue=99", "Value=0",
                                                   "Enabled=False"};
// The array size is 8, so entries after the listed settings are null.
constexpr std::array<const char*, 8> kRuleUnit = {"Style=csDropDownList", "Items=周|月",
                                                  "ItemIndex=0", "Enabled=False"};
constexpr std::array<const char*, 8> kRuleWay = {
    "Style=csDropDownList", "Items=加/减|第一天|最后一天", "ItemIndex=0", "Enabled=False"};
constexpr std::array<const char*, 8> kRuleDays = {"MinValue=-999", "MaxValue=999", "Value=0",
                                                  "Enabled=False"};

const WindowTable::Part<F> kDynamicRules[] = {
    {VK_PART(F, pnSp), "gbDynamicFields", "", {4, 42, 432, 60}, nullptr, {"BevelOuter=bvNone"}},
    {VK_PART(F, spChangeDate_B), "pnSp", "变动起始日期", {4, 4, 100, 17}, nullptr, {},
     {VK_ON(F, OnClick, spChangeDate_BClick)}},
    {VK_PART(F, lblRunDay_B), "pnSp", "=预定运行日", {106, 6}},
    {VK_PART(F, seDay_B1), "pnSp", nullptr, {192, 2, 40, 21}, nullptr, kRuleCount,
     {VK_ON(F, OnChange, seDay_B1Change), VK_ON(F, OnEnter, seDay_B1Enter),
      VK_ON(F, OnExit, seDay_B1Exit)}},
    {VK_PART(F, cboDay_B1), "pnSp", nullptr, {234, 2, 48, 21}, nullptr, kRuleUnit,
     {VK_ON(F, OnChange, seDay_B1Change), VK_ON(F, OnEnter, seDay_B1Enter)}},
    {VK_PART(F, cboDay_B2), "pnSp", nullptr, {284, 2, 80, 21}, nullptr, kRuleWay,
     {VK_ON(F, OnChange, cboDay_B2Change), VK_ON(F, OnEnter, seDay_B1Enter)}},
    {VK_PART(F, seDay_B2), "pnSp", nullptr, {366, 2, 44, 21}, nullptr, kRuleDays,
     {VK_ON(F, OnChange, seDay_B1Change), VK_ON(F, OnEnter, seDay_B1Enter),
      VK_ON(F, OnExit, seDay_B1Exit)}},
    {VK_PART(F, lblDay_B), "pnSp", "天", {414, 6}},
    {VK_PART(F, spChangeDate_E), "pnSp", "变动截止日期", {4, 32, 100, 17}, nullptr, {},
     {VK_ON(F, OnClick, spChangeDate_EClick)}},
    {VK_PART(F, lblRunDay_E), "pnSp", "=预定运行日", {106, 34}},
    {VK_PART(F, seDay_E1), "pnSp", nullptr, {192, 30, 40, 21}, nullptr, kRuleCount,
     {VK_ON(F, OnChange, seDay_B1Change), VK_ON(F, OnEnter, seDay_B1Enter),
      VK_ON(F, OnExit, seDay_B1Exit)}},
    {VK_PART(F, cboDay_E1), "pnSp", nullptr, {234, 30, 48, 21}, nullptr, kRuleUnit,
     {VK_ON(F, OnChange, seDay_B1Change), VK_ON(F, OnEnter, seDay_B1Enter)}},
    {VK_PART(F, cboDay_E2), "pnSp", nullptr, {284, 30, 80, 21}, nullptr, kRuleWay,
     {VK_ON(F, OnChange, cboDay_E2Change), VK_ON(F, OnEnter, seDay_B1Enter)}},
    {VK_PART(F, seDay_E2), "pnSp", nullptr, {366, 30, 44, 21}, nullptr, kRuleDays,
     {VK_ON(F, OnChange, seDay_B1Change), VK_ON(F, OnEnter, seDay_B1Enter),
      VK_ON(F, OnExit, seDay_B1Exit)}},
    {VK_PART(F, lblDay_E), "pnSp", "天", {414, 34}},
    {VK_PART(F, pnEdit), "gbDynamicFields", "", {4, 42, 432, 60}, nullptr,
     {"BevelOuter=bvNone", "Visible=False"}},
    {VK_PART(F, edChangeDate), "pnEdit", "变动日期", {4, 4, 100, 17}, nullptr, {},
     {VK_ON(F, OnClick, edChangeDateClick)}},
    {VK_PART(F, lblRunDay), "pnEdit", "=预定运行日", {106, 6}},
    {VK_PART(F, seDay1), "pnEdit", nullptr, {192, 2, 40, 21}, nullptr, kRuleCount,
     {VK_ON(F, OnChange, seDay1Change), VK_ON(F, OnEnter, seDay1Enter),
      VK_ON(F, OnExit, seDay_B1Exit)}},
    {VK_PART(F, cboDay1), "pnEdit", nullptr, {234, 2, 48, 21}, nullptr, kRuleUnit,
     {VK_ON(F, OnChange, seDay1Change), VK_ON(F, OnEnter, seDay1Enter)}},
    {VK_PART(F, cboDay2), "pnEdit", nullptr, {284, 2, 80, 21}, nullptr, kRuleWay,
     {VK_ON(F, OnChange, cboDay2Change), VK_ON(F, OnEnter, seDay1Enter)}},
    {VK_PART(F, seDay2), "pnEdit", nullptr, {366, 2, 44, 21}, nullptr, kRuleDays,
     {VK_ON(F, OnChange, seDay1Change), VK_ON(F, OnEnter, seDay1Enter),
      VK_ON(F, OnExit, seDay_B1Exit)}},
    {VK_PART(F, lblDay), "pnEdit", "天", {414, 6}},
};

// clang-format on

}  // namespace

void TfrmBaseOpt::BuildComponents() {
  // Moves OK 16 pixels left before the tables are built, leaving room for the arrow button beside
  // it.
  btnOk->SetLeft(btnOk->Left() - 16);
  WindowTable::Build(*this, kSystemPage);
  WindowTable::Build(*this, kBottomPanel);
  btnSpd->SetGlyph(MakeGlyph(true, vcl::clBlack).get());
#if !VK_COMPAT_BUILD
  btnOK02->SetGlyph(MakeGlyph(false, vcl::clGreen).get());
#else
  // The menu draws its images from the window's image list: image 5 says
  // "submit and leave", image 6 "submit and stay". The list's first five
  // images are the scheme panel's; empty places are kept for any it lacks.
  const std::unique_ptr<vcl::TBitmap> blank = std::make_unique<vcl::TBitmap>();
  // Blank images pad the list to five. The two glyphs are added only when exactly five are
  // present; with more than five, the menu items use the images already at 5 and 6.
  blank->SetSize(ImageList1->Width(), ImageList1->Height());
  while (ImageList1->Count() < 5) ImageList1->Add(blank.get());
  if (ImageList1->Count() == 5) {
    // The olive background becomes transparent in the list.
    ImageList1->AddMasked(MakeGlyph(false, vcl::clGreen).get(), vcl::clOlive);
    ImageList1->AddMasked(MakeGlyph(false, vcl::clBlue).get(), vcl::clOlive);
  }
  pmOKExit->SetImages(ImageList1);
  miOKExit->SetImageIndex(5);
  miOKNoExit->SetImageIndex(6);
#endif
  WindowTable::Build(*this, kPeriodPage);
  WindowTable::Build(*this, kDynamicRules);
  // Three columns for the run preview, at widths 30, 150 and 236.
  for (const auto& [caption, width] :
       {std::pair<const char*, int>{"次", 30}, {"运行时间", 150}, {"变动字段", 236}}) {
    vcl::TListColumn* column = lvPreview->Columns()->Add();
    column->SetCaption(caption);
    column->SetWidth(width);
  }
}

// ---------------------------------------------------------------------------
// Creation, show and destruction.

void TfrmBaseOpt::FormCreate(vcl::TObject* sender) {
  // The generic creation runs first; the settings below override what it set.
  TfrmBaseGene::FormCreate(sender);
#if !VK_COMPAT_BUILD
  // The OK button starts with the "submit and leave" image: btnOK02's green check here, image 5 in
  // the compatibility build.
  btnOk->SetGlyph(btnOK02->Glyph());
#else
  ImageList1->GetBitmap(miOKExit->ImageIndex(), btnOk->Glyph());
#endif
  edDate->SetText("");
  DatabaseKind = 0;
  // By default the submit menu arrow is shown and the window closes after a successful submit.
  ShowSubmitMenu = true;
  ExitAfterSubmit = true;
}

void TfrmBaseOpt::FormShow(vcl::TObject* sender) {
  TfrmBaseGene::FormShow(sender);
  if (ShowSubmitMenu) {
    // Repositioned at each show so the arrow sits directly right of OK, with OK's top and height,
    // wherever OK currently is.
    btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), btnSpd->Width(),
                      btnOk->Height());
    btnSpd->SetVisible(true);
  } else {
    btnSpd->SetVisible(false);
  }
}

void TfrmBaseOpt::FormDestroy(vcl::TObject* sender) {
  TfrmBaseGene::FormDestroy(sender);
  // The base runs first; the rule records are then dropped.
  DynamicFieldRules->Clear();
}

// ---------------------------------------------------------------------------
// Overrides of the generic window.

void TfrmBaseOpt::ArrangeSystemPage() {
  TfrmBaseGene::ArrangeSystemPage();
  // Enforces a minimum size of 340 x 275.
  if (Width() < 340) SetWidth(340);
  if (Height() < 275) SetHeight(275);
  edPrintDate->SetTabOrder(0);
  // Reapplies the table's places and tab orders. kSystemPage[0] is grpGenTime, so its place is
  // {8,41,220,115} here and {8,35,220,115} in the compatibility build.
  WindowTable::Arrange(*this, kSystemPage);
  // The group and the time panel take their whole place again.
  const WindowTable::Place group = WindowTable::PlaceInThisBuild(kSystemPage[0]);
  grpGenTime->SetBounds(group.Left, group.Top, group.Width, group.Height);
  pnlTime->SetBounds(15, 60, 200, 50);
  // btnNotify is tested for null below because the table makes it only in the current build.
  btnDate->AlignToControl();
  // An English interface needs room for the longer check box caption.
  if (btnNotify)
    btnNotify->SetBounds(UICodePage() == "437" ? 160 : 108, 156, btnNotify->Width(),
                         btnNotify->Height());
}

bool TfrmBaseOpt::BuildRequest() {
  // Periodic blocks are added only when the period toggle is down and the generic request
  // succeeded.
  if (!TfrmBaseGene::BuildRequest()) return false;
  if (!btnPeriod->Down()) return true;
  return AddPeriodicBlocks();
}

bool TfrmBaseOpt::AddPeriodicBlocks() {
  try {
    // A throw from here or below is caught at the end: the reason is recorded and false returned.
    const Variant schedule = ScheduleBlock();

    // Each record learns which condition value it rewrites: the position of
    // its component among the condition captions.
    const Variant& captions = Request[JobRequest::kCaptions];
    // Each matching caption entry appends its index to the record, so a component named by two
    // captions gets two indexes.
    for (int i = 0; i < DynamicFieldRules->Count(); ++i) {
      std::string record = DynamicFieldRules->Get(i);
      const std::string component = LibStrs::GetField(record, LibStrs::kFieldSeparator, 2);
      for (int32_t j = captions.LowBound(); j <= captions.HighBound(); ++j)
        if (captions[j].IsArray() && platform::VarToStr(captions[j][1]) == component)
          record += LibStrs::kFieldSeparator + std::to_string(j);
      DynamicFieldRules->Put(i, record);
    }
    const int32_t count = DynamicFieldRules->Count();
    // Element 0 holds the count and elements 1..count the records. Two records give bounds {0,2};
    // an empty list gives [0].
    Variant dynamic = platform::VarArrayCreate({{0, count}});
    dynamic[0] = Variant(count);
    for (int32_t i = 1; i <= count; ++i) dynamic[i] = Variant(DynamicFieldRules->Get(i - 1));

    // A 1-based block of values, schedule and dynamic rules, from which ApplyDynamicDates shifts
    // the date conditions for the first run's base date.
    Variant block = platform::VarArrayCreate({{1, 3}});
    block[1] = Request[JobRequest::kValues];
    block[2] = schedule;
    block[3] = dynamic;
    const Variant firstRun = ApplyDynamicDates(block, FirstRunBase());
    // A failed rewrite must not send a request without its values: the
    // first run then keeps the values as entered.
    if (firstRun.IsArray()) {
      Request[JobRequest::kValues] = firstRun;
    } else {
      RecordError("The date conditions of the first run could not be shifted");
    }
    // The request is grown to reach the dynamic-fields slot before the two writes below.
    Request.Redim(JobRequest::kDynamicFields);
    Request[JobRequest::kSchedule] = schedule;
    Request[JobRequest::kDynamicFields] = dynamic;
    return true;
  } catch (const std::exception& e) {
    RecordError(e.what());  // nothing is shown, but the reason is kept
    return false;
  }
}

void TfrmBaseOpt::RegisterFields() {
  TfrmBaseGene::RegisterFields();
  RegisterDateFields("edDate,meStartDate,meEndDate");
  // The environment part of the request takes the job's field count.
  EnvCount = JobRequest::kJobFields;
  ServiceFlags = 4;
}

vcl::TTabSheet* TfrmBaseOpt::PageOf(vcl::TControl* control) const {
  // Walks up the parents until one sits directly on pgOption, stopping at the window; answers null
  // for controls on no page of pgOption.
  for (vcl::TControl* c = control; c && c != this; c = c->Parent()) {
    if (c->Parent() == pgOption) return dynamic_cast<vcl::TTabSheet*>(c);
  }
  return nullptr;
}

// Extends the caller's list with entries from RequiredFields of the form "name;qualifier".
// Composing keeps entries outside this window's own two pages, with their qualifier; otherwise
// only own-page entries, by name. Example: RequiredFields "edA;X,edDate", with edDate on tsOption2
// and edA elsewhere, while composing "meStartDate" gives "meStartDate,edA;X".
void TfrmBaseOpt::SetRequired(const std::string& list) {
  std::string extended = list;
  std::vector<std::string> taken;
  std::string rest = RequiredFields;
  while (!rest.empty()) {
    std::string entry;
    LibStrs::SplitFirst(rest, ",", entry);
    std::string qualifier = entry;
    std::string name;
    LibStrs::SplitFirst(qualifier, ";", name);
    name = platform::Trim(name);
    qualifier = platform::Trim(qualifier);
    // taken holds the items added so far; an entry whose name equals one of them is skipped.
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
    auto* control = dynamic_cast<vcl::TWinControl*>(name.empty() ? nullptr : FindComponent(name));
    // Names that find no component, or one that is not a TWinControl, are dropped.
    if (!control) continue;
    const vcl::TTabSheet* page = PageOf(control);
    const bool ownPages = page && (page == tsOption2 || page == tsPeriodOption);
    std::string item;
    if (ComposingRequired) {
      if (ownPages) continue;
      item = qualifier.empty() ? name : name + ";" + qualifier;
    } else {
      if (!ownPages) continue;
      item = name;
    }
    taken.push_back(item);
    extended += "," + item;
  }
  TfrmBaseGene::SetRequired(extended);
}

// Joins the non-empty parts with commas; for example {"", "", "edDate"} gives "edDate".
void TfrmBaseOpt::ComposeRequired(std::initializer_list<std::string> parts) {
  std::string list;
  for (const std::string& part : parts)
    if (!part.empty()) list += (list.empty() ? "" : ",") + part;
  // The flag switches SetRequired into composing mode and is cleared on both the normal and the
  // exception path.
  ComposingRequired = true;
  try {
    SetRequired(list);
  } catch (...) {
    ComposingRequired = false;
    throw;
  }
  ComposingRequired = false;
}

bool TfrmBaseOpt::GenerateLocally(const std::string& jobId, const std::string& programCode,
                                  const std::string& jobKey, int count, const Variant& values,
                                  const std::string& dbName, const std::string& kind,
                                  const std::string& serverClass, const std::string& userID,
                                  const std::string& companyID, const std::string& dataType) {
  return TfrmBaseGene::GenerateLocally(jobId, programCode, jobKey, count, values, dbName, kind,
                                       serverClass, userID, companyID, dataType);
}

bool TfrmBaseOpt::Initialize(const Variant& params) {
  // The extras below run only after a successful generic initialize; NotifyXml is cleared either
  // way.
  const bool result = TfrmBaseGene::Initialize(params);
  if (result) {
    edDate->SetText("");
    try {
      // Failures here and in RequestRights are recorded without failing Initialize. The test
      // server's SQLType answer of 5 gives DatabaseKind 5.
      DatabaseKind = static_cast<uint8_t>(Outside::SQLType(AppServer).AsInteger());
    } catch (const std::exception& e) {
      RecordError(e.what());
    }
    try {
      RequestRights();
    } catch (const std::exception& e) {
      RecordError(e.what());
    }
    // The periodic page's tab is visible only while the period toggle is down.
    if (StandAlone()) Show();
    tsPeriodOption->SetTabVisible(btnPeriod->Down());
    PeriodPageFresh = true;
  }
  NotifyXml.clear();
  return result;
}

// Joins the date with the three time edits as "date H:M:S", for example "2024/03/05 14:07:09", and
// throws EConvertError quoting the text when it does not parse.
platform::DateTime TfrmBaseOpt::ScheduledTime(const std::string& dateText) const {
  const std::string text =
      dateText + " " + edHour->Text() + ":" + edMin->Text() + ":" + edSec->Text();
  platform::DateTime moment;
  if (!platform::TryStrToDateTime(text, moment))
    throw platform::EConvertError("'" + text + "' is not a valid date and time");
  return moment;
}

bool TfrmBaseOpt::FillEnvironment(Variant& env, int count) {
  // The base result is what gets returned, unless reading the generation time fails below.
  const bool result = TfrmBaseGene::FillEnvironment(env, count);
  // Dates below go to text and back in this form, and the process keeps it.
  platform::GlobalFormatSettings().ShortDateFormat = "YYYY/MM/DD";
  if (btnPeriod->Down()) env[JobRequest::kProgramKind] = Variant(platform::LowerCase(ProgramKind));
  env[JobRequest::kRunAt] = Variant(platform::Now());
  // Queue gives 0, real time 1, and otherwise (the set time) 2.
  const int32_t mode = rdoQueue->Checked() ? 0 : rdoRealTime->Checked() ? 1 : 2;
  env[JobRequest::kGenerationMode] = Variant(mode);
  if (mode == 2) {
    try {
      if (btnPeriod->Down()) {
        // For periodic jobs the first run date comes from the start date and the schedule. The
        // time comes from the periodic spinners with seconds "00", and an hourly schedule (type 3)
        // keeps Now as the run time.
        ComposeSchedule();
        FirstRunDate = NextPeriodDate(ToStorageDate(meStartDate->Text()), Schedule);
        const std::string dateText = platform::DateToStr(LibStrs::YmdToDate(FirstRunDate));
        edHour->SetText(sePeriodHour->Text());
        edMin->SetText(sePeriodMin->Text());
        edSec->SetText("00");
        bool hourly = false;
#if !VK_COMPAT_BUILD
        hourly = Schedule.IsArray() && Schedule[0].IsNumeric() && Schedule[0].AsInteger() == 3;
#endif
        if (!hourly) env[JobRequest::kRunAt] = Variant(ScheduledTime(dateText));
      } else {
        const std::string dateText = platform::DateToStr(
            LibStrs::DisplayToDate(edDate->Text(), DateFormatKind(), DateSeparator()));
        env[JobRequest::kRunAt] = Variant(ScheduledTime(dateText));
      }
    } catch (const std::exception&) {
      // On any failure the mode falls back to queue (0), a message is shown and false is returned,
      // leaving the notify slot unset.
      VkMsg::RecordCurrentException("reading the generation time");
      env[JobRequest::kGenerationMode] = Variant(int32_t{0});
      ShowMessageCode("E;000005;" + GetMessageText("I", "000009") + GetMessageText("I", "000010"));
      return false;
    }
  }
#if !VK_COMPAT_BUILD
  env[JobRequest::kNotify] = Variant(chkNotify->Checked() ? NotifyXml : std::string());
#else
  // The base value is 1, plus 1 for the alarm and 2 for the pager; both checked give 4.
  env[JobRequest::kNotify] =
      Variant(int32_t{1 + (chkAlarm->Checked() ? 1 : 0) + (chkVkPager->Checked() ? 2 : 0)});
#endif
  return result;
}

void TfrmBaseOpt::AfterRights() {
  TfrmBaseGene::AfterRights();
  // When no control yields a property, the scheme panel is hidden.
  ComposeSchemeProperties();
  if (platform::Trim(SchemeProperties).empty()) pnlCondition->SetVisible(false);
}

void TfrmBaseOpt::PrepareConnection(platform::remote::TSocketConnection* connection) {
  TfrmBaseGene::PrepareConnection(connection);
  // Set after the base, so this window's server class wins.
  connection->SetServerName(kServerName);
}

// ---------------------------------------------------------------------------
// New virtual operations.

void TfrmBaseOpt::RequestRights() {
  ApplyRights(Outside::GetPower(AppServer, DbName, UserID, ProgramCode));
}

void TfrmBaseOpt::ComposeSchemeProperties() {
  // Walks each page other than this window's own two, in tab order, adding "name.suffix;" by
  // control type; for example an edit "edCode" adds "edCode.text;".
  for (int p = 0; p < pgOption->PageCount(); ++p) {
    vcl::TTabSheet* page = pgOption->Pages(p);
    if (page == tsOption2 || page == tsPeriodOption) continue;
    std::vector<vcl::TWinControl*> controls;
    page->GetTabOrderList(controls);
    for (vcl::TWinControl* c : controls) {
      // The window's own controls only: the parts of a select panel or a
      // radio group belong to it and travel with its own entry.
      if (c->Name().empty() || c->Owner() != this) continue;
      // Memos are excluded before the edit test, so they never get ".text".
      if (dynamic_cast<vcl::TCustomMemo*>(c)) continue;
      const char* suffix = nullptr;
      if (dynamic_cast<vcl::TCustomEdit*>(c)) {
        suffix = ".text";
      } else if (dynamic_cast<vcl::TCustomComboBox*>(c)) {
        suffix = ".itemindex";
      } else if (dynamic_cast<vcl::TCustomCheckBox*>(c) ||
                 dynamic_cast<BtChkBox::TBitCheckBox*>(c) || dynamic_cast<vcl::TRadioButton*>(c) ||
                 dynamic_cast<VkRadioButton::TVkRadioButton*>(c)) {
        suffix = ".checked";
      } else if (dynamic_cast<SelectPnl::TSelectPanel*>(c)) {
        suffix = ".style";
      } else if (dynamic_cast<vcl::TCustomRadioGroup*>(c) ||
                 dynamic_cast<VkRadioGroup::TVkRadioGroup*>(c)) {
        suffix = ".itemindex";
      }
      if (suffix) SchemeProperties += c->Name() + suffix + ";";
    }
  }
}

void TfrmBaseOpt::LookupKey(vcl::Word key, vcl::TWinControl* control) {
  TfrmBaseGene::LookupKey(key, control);
  // After the base, the three date edits take the picked date.
  if (auto* edit = dynamic_cast<vcl::TMaskEdit*>(control);
      edit && (edit == edDate || edit == meStartDate || edit == meEndDate))
    edit->SetText(PickDate(edit->Text()));
}

std::string TfrmBaseOpt::ComputerName() {
  const std::string name = platform::ComputerName();
  // An empty name gives "Unknown"; a longer one is cut to its first 15 characters.
  return name.empty() ? "Unknown" : name.substr(0, 15);
}

// ---------------------------------------------------------------------------
// Handlers.

void TfrmBaseOpt::btnOkClick(vcl::TObject*) {
  if (!BuildRequest()) return;
  std::string answer;
  std::string failure;  // the call's own exception
  try {
    // The request is converted to code page 936 before sending. An exception is treated like an
    // "ERROR" answer, with its text kept for later.
    answer =
        platform::VarToStr(Outside::Request(AppServer, LibStrs::VarCodePageToWide(Request, 936)));
  } catch (const std::exception& e) {
    answer = "ERROR";
    failure = e.what();
    RecordError(failure);
  }
  // The compare ignores case. On success the result code is 1, the answer is kept, and the window
  // closes only when ExitAfterSubmit is set.
  if (!platform::SameText(answer, "ERROR")) {
    // Outside interactive use the message number is negated.
    ShowMessageCode((Interactive ? "I;000004;" : "I;-000004;") + answer);
    ResultCode = 1;
    ResultValue = Variant(answer);
    if (ExitAfterSubmit) Close();
    return;
  }
  // The server's reason; when it cannot say one, the call's own.
  std::string reason;
  try {
    reason = platform::VarToStr(Outside::ErrorDescript(AppServer));
  } catch (const std::exception& e) {
    RecordError(e.what());
  }
  // The server's blank reason falls back to the call's own exception text, which is empty when the
  // server simply answered "ERROR".
  if (platform::Trim(reason).empty()) reason = failure;
  ShowMessageCode("E;000013;" + reason);
}

void TfrmBaseOpt::btnCancelClick(vcl::TObject* sender) {
  TfrmBaseGene::btnCancelClick(sender);
  // Set after the base handler runs.
  ResultCode = 2;
}

void TfrmBaseOpt::rdoQueueClick(vcl::TObject*) {
  // Also the handler of rdoRealTime: no time is needed, so the date requirement is dropped and the
  // list recomposed.
  pnlTime->SetEnabled(false);
  GenTimeRequired.clear();
  ComposeRequired({CycleStyleRequired, CycleRangeRequired, GenTimeRequired});
}

void TfrmBaseOpt::rdoExceptTimeClick(vcl::TObject*) {
  pnlTime->SetEnabled(true);
  // Without the period toggle, only the date is required.
  GenTimeRequired = "edDate";
  if (btnPeriod->Down()) {
    ComposeRequired({CycleStyleRequired, CycleRangeRequired, GenTimeRequired});
  } else {
    ComposeRequired({GenTimeRequired});
  }
}

// Kept empty because they are published by name and bound by the system page table.
void TfrmBaseOpt::edDateEnter(vcl::TObject*) {}
void TfrmBaseOpt::edDateExit(vcl::TObject*) {}

void TfrmBaseOpt::btnSpdClick(vcl::TObject*) {
  // Without a widget handle the menu opens at (0, OK's height); otherwise just below OK in screen
  // coordinates.
  int x = 0, y = btnOk->Height();
  if (QWidget* widget = btnOk->Handle()) {
    const QPoint at = widget->mapToGlobal(QPoint(0, btnOk->Height()));
    x = at.x();
    y = at.y();
  }
  pmOKExit->Popup(x, y);
}

void TfrmBaseOpt::miOKExitClick(vcl::TObject*) {
  // Sets the flag, shows the matching image, then submits through OK's own handler.
  ExitAfterSubmit = true;
#if !VK_COMPAT_BUILD
  btnOk->SetGlyph(btnOK02->Glyph());
#else
  ImageList1->GetBitmap(miOKExit->ImageIndex(), btnOk->Glyph());
#endif
  btnOk->Click();
}

void TfrmBaseOpt::miOKNoExitClick(vcl::TObject*) {
  ExitAfterSubmit = false;
#if !VK_COMPAT_BUILD
  btnOk->SetGlyph(btnOK02->Glyph());
#else
  ImageList1->GetBitmap(miOKNoExit->ImageIndex(), btnOk->Glyph());
#endif
  btnOk->Click();
}

void TfrmBaseOpt::chkNotifyClick(vcl::TObject*) {
  btnNotify->SetEnabled(chkNotify->Checked());
  // The default recipient list is created only when none was chosen before.
  if (chkNotify->Checked() && NotifyXml.empty()) NotifyXml = DefaultRecipientXml(UserID);
}

void TfrmBaseOpt::btnNotifyClick(vcl::TObject*) {
#if !VK_COMPAT_BUILD
  // The portal's settings: a first cell of a non-empty answer, else the
  // value read before stays.
  auto setting = [this](const char* sql, std::string& into) {
    Variant answer;
    // Asks for column MA003 through SimpleSQL on the counter service.
    GetCounter("SimpleSQL", platform::VarArrayOf({Variant(sql), Variant("MA003")}), answer);
    // Not the shape of an answer: the value read before stays.
    VkMsg::Fallback("reading the portal setting of " + std::string(sql), [&] {
      // Only a non-empty array answer replaces the stored value, taking its first cell.
      if (answer.IsArray() && answer.HighBound() >= answer.LowBound())
        into = platform::VarToStr(answer[0][0]);
    });
  };
  setting("SELECT MA003 FROM VRKINTMA WHERE MA001='StartupPortal' ", PortalStarted);
  setting("SELECT MA003 FROM VRKINTMA WHERE MA001='Portal WS' ", PortalAddress);
  // The chosen recipients replace NotifyXml.
  NotifyXml = VkNotify::EditRecipients(this, NotifyXml, PortalStarted, PortalAddress);
#endif
}

void TfrmBaseOpt::btnInsertClick(vcl::TObject* sender) {
  TfrmBaseGene::btnInsertClick(sender);
  // An input error found by the base stops the save.
  if (InputError) return;
  // The dialog answers [name, date fields, replace], the name "" when it
  // was cancelled.
  const Variant answer = GeneConditionCF::ShowSchemeDialog(DateFields, this, 4);
  const std::string name = platform::VarToStr(answer[0]);
  // answer[2] is the replace flag passed to SaveScheme.
  if (!name.empty()) SaveScheme(SchemeProperties, name, answer[2].AsBoolean());
  // The list is refreshed even when the dialog was cancelled.
  RefreshSchemeList();
}

}  // namespace BaseOpt
