#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "framework/BaseGene.h"
#include "framework/DateRules.h"
#include "platform/core/Variant.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/PeriodDates.h"

namespace BtChkBox {
class TBitCheckBox;
}
namespace F2Button {
class TF2Button;
}
namespace VkSpin {
class TVkSpinEdit;
}

/* The job window (TfrmBaseOpt): the generic option window turned into a
   window that submits a job to the application server's report module. */
namespace BaseOpt {

/* The server class every job window talks to. */
inline constexpr char kServerName[] = "ReportCounterS.dmReportCounter";

/* The one-recipient list for User that checking chkNotify creates: message
   on, short message and mail off, recipient type "5". */
std::string DefaultRecipientXml(const std::string& userID);

// The first run date of a schedule, and the condition values of a run
// (see PeriodDates.h).
using PeriodDates::ApplyDynamicDates;
using PeriodDates::NextPeriodDate;

/* The job window.

   Adds to the generic window the generation-time group and the
   notification box on the system page, the periodic toggle and its page
   with its dynamic date fields, the OK menu (exit or stay after a submitted
   job), the job request's environment fields 10 to 12 and its submission
   through the server operation Request, the rights request at start-up and
   the scheme property list.

   Descendants (the report window) override FillEnvironment to add fields
   13 and 14 and ComposeSchemeProperties for their own controls; both call
   the inherited operation first. */
class TfrmBaseOpt : public BaseGene::TfrmBaseGene {
  VCL_CLASS_INFO()
 public:
  /* Builds the generic window and the components below (name
     "frmBaseOpt"). */
  explicit TfrmBaseOpt(vcl::TComponent* owner);
  ~TfrmBaseOpt() override;

  // ---- Components: system page (tsOption2) --------------------------------
  vcl::TGroupBox* grpGenTime = nullptr;  // "生成时间"
  vcl::TRadioButton* rdoRealTime = nullptr;
  vcl::TRadioButton* rdoQueue = nullptr;  // checked at start
  vcl::TRadioButton* rdoExceptTime = nullptr;
  vcl::TPanel* pnlTime = nullptr;  // disabled until rdoExceptTime
  vcl::TMaskEdit* edDate = nullptr;
  F2Button::TF2Button* btnDate = nullptr;
  VkSpin::TVkSpinEdit* edHour = nullptr;  // 0..23
  VkSpin::TVkSpinEdit* edMin = nullptr;   // 0..59
  VkSpin::TVkSpinEdit* edSec = nullptr;   // 0..59
  vcl::TLabel* lalHour = nullptr;
  vcl::TLabel* lblMin = nullptr;
  vcl::TLabel* lblSec = nullptr;
  // The recipients (current build; null in the compatibility build).
  BtChkBox::TBitCheckBox* chkNotify = nullptr;  // "完成后通知"
  F2Button::TF2Button* btnNotify = nullptr;     // disabled until chkNotify
  /* The notification-method group: shown in the compatibility build (its
     states are environment field 12 there), hidden and without effect in
     the current build. */
  vcl::TGroupBox* grpAlarm = nullptr;
  BtChkBox::TBitCheckBox* chkAlarm = nullptr;    // "显示讯息"
  BtChkBox::TBitCheckBox* chkVkPager = nullptr;  // "B.B.CALL"

  // ---- Components: bottom panel and the OK menu ----------------------------
  vcl::TSpeedButton* btnPeriod = nullptr;  // toggle "周期性", group 2, all up allowed
  vcl::TSpeedButton* btnSpd = nullptr;     // the arrow beside btnOk that opens pmOKExit
  // Current build only (null in the compatibility build).
  vcl::TBitBtn* btnOK01 = nullptr;  // invisible
  vcl::TBitBtn* btnOK02 = nullptr;  // invisible; holds the glyph btnOk shows
  vcl::TPopupMenu* pmOKExit = nullptr;
  vcl::TMenuItem* miOKExit = nullptr;    // "处理后直接退出作业(&C)"
  vcl::TMenuItem* miOKNoExit = nullptr;  // "处理后并不退出作业(&B)"

  // ---- Components: the periodic page (the last page of pgOption) -----------
  vcl::TTabSheet* tsPeriodOption = nullptr;  // "周期性设置", tab hidden
  vcl::TLabel* lblPeriod1 = nullptr;         // "运行时间"
  VkSpin::TVkSpinEdit* sePeriodHour = nullptr;
  vcl::TLabel* lblPeriod2 = nullptr;  // "时"
  VkSpin::TVkSpinEdit* sePeriodMin = nullptr;
  vcl::TLabel* lblPeriod3 = nullptr;       // "分"
  vcl::TGroupBox* gbCycleStyle = nullptr;  // "循环模式"
  vcl::TRadioButton* rdoEveryday = nullptr;
  vcl::TRadioButton* rdoEveryWeek = nullptr;
  vcl::TRadioButton* rdoEveryMonth = nullptr;
  vcl::TRadioButton* rbEveryHour = nullptr;  // current build only
  vcl::TPanel* pnDay = nullptr;
  vcl::TLabel* lblPeriod4 = nullptr;  // "每"
  VkSpin::TVkSpinEdit* meDay = nullptr;
  vcl::TLabel* lblPeriod5 = nullptr;  // "天"
  vcl::TPanel* pnWeek = nullptr;
  vcl::TLabel* lblPeriod6 = nullptr;  // " 重复于每"
  VkSpin::TVkSpinEdit* meWeek = nullptr;
  vcl::TLabel* lblPeriod7 = nullptr;  // "周的"
  vcl::TComboBox* cboDayofWeek = nullptr;
  vcl::TPanel* pnMonth = nullptr;
  vcl::TRadioButton* rdomonth_1 = nullptr;
  VkSpin::TVkSpinEdit* meMonth_M1 = nullptr;
  vcl::TLabel* lblPeriod8 = nullptr;  // "个月的"
  VkSpin::TVkSpinEdit* meMonth_D = nullptr;
  vcl::TLabel* lblPeriod9 = nullptr;  // "日"
  vcl::TRadioButton* rdomonth_2 = nullptr;
  VkSpin::TVkSpinEdit* meMonth_M2 = nullptr;
  vcl::TLabel* lblPeriod10 = nullptr;  // "个月的"
  vcl::TComboBox* cbo1Month_M2 = nullptr;
  vcl::TComboBox* cbo2Month_M2 = nullptr;
  // The hourly cycle: current build only.
  vcl::TPanel* pnEveryHour = nullptr;
  vcl::TLabel* lblEveryHour = nullptr;  // "每隔"
  vcl::TEdit* edEveryHour = nullptr;
  vcl::TLabel* lblEveryHourEx = nullptr;  // "小时处理一次数据"
  vcl::TGroupBox* gbCycleRang = nullptr;  // "循环范围"
  vcl::TLabel* lblPeriod11 = nullptr;     // "开始日期"
  vcl::TMaskEdit* meStartDate = nullptr;
  F2Button::TF2Button* btnStartDate = nullptr;
  vcl::TRadioButton* rbCycleRang_1 = nullptr;  // "没有退出日期", checked
  vcl::TRadioButton* rbCycleRang_2 = nullptr;  // "在反复"
  VkSpin::TVkSpinEdit* meCycleRang_2 = nullptr;
  vcl::TLabel* lblPeriod12 = nullptr;          // "次后退出"
  vcl::TRadioButton* rbCycleRang_3 = nullptr;  // "退出日期"
  vcl::TMaskEdit* meEndDate = nullptr;
  F2Button::TF2Button* btnEndDate = nullptr;
  vcl::TGroupBox* gbDynamicFields = nullptr;  // "变动字段"
  vcl::TLabel* lblCondition1 = nullptr;       // "   条件:"
  vcl::TComboBox* cbocondition = nullptr;
  vcl::TPanel* pnSp = nullptr;
  BtChkBox::TBitCheckBox* spChangeDate_B = nullptr;  // "变动起始日期"
  vcl::TLabel* lblRunDay_B = nullptr;                // "=预定运行日"
  VkSpin::TVkSpinEdit* seDay_B1 = nullptr;           // -99..99
  vcl::TComboBox* cboDay_B1 = nullptr;               // "周", "月"
  vcl::TComboBox* cboDay_B2 = nullptr;               // "加/减", "第一天", "最后一天"
  VkSpin::TVkSpinEdit* seDay_B2 = nullptr;           // -999..999
  vcl::TLabel* lblDay_B = nullptr;                   // "天"
  BtChkBox::TBitCheckBox* spChangeDate_E = nullptr;  // "变动截止日期"
  vcl::TLabel* lblRunDay_E = nullptr;
  VkSpin::TVkSpinEdit* seDay_E1 = nullptr;
  vcl::TComboBox* cboDay_E1 = nullptr;
  vcl::TComboBox* cboDay_E2 = nullptr;
  VkSpin::TVkSpinEdit* seDay_E2 = nullptr;
  vcl::TLabel* lblDay_E = nullptr;
  vcl::TPanel* pnEdit = nullptr;
  BtChkBox::TBitCheckBox* edChangeDate = nullptr;  // "变动日期"
  vcl::TLabel* lblRunDay = nullptr;
  VkSpin::TVkSpinEdit* seDay1 = nullptr;
  vcl::TComboBox* cboDay1 = nullptr;
  vcl::TComboBox* cboDay2 = nullptr;
  VkSpin::TVkSpinEdit* seDay2 = nullptr;
  vcl::TLabel* lblDay = nullptr;
  /* The runs to come, under the page's groups: a read-only list of the
     next sePreviewCount runs (1..20, 5 at first), each with its wall-clock
     time and the values its moving date conditions take, and a line on the
     series' end or why it never runs. */
  vcl::TLabel* lblPreview = nullptr;  // "运行预览(&V):", focuses lvPreview
  vcl::TListView* lvPreview = nullptr;
  vcl::TLabel* lblPreviewCount = nullptr;  // "显示(&N)"
  VkSpin::TVkSpinEdit* sePreviewCount = nullptr;
  vcl::TLabel* lblPreviewTimes = nullptr;  // "次"
  vcl::TLabel* lblPreviewEnd = nullptr;
  /* What becomes of runs missed while no runner ran: "只补最后一次" (item 0,
     also what a job without the choice does), "逐次补上", "跳过，等下一次";
     sent as the schedule block's element 4 for items 1 and 2 only. */
  vcl::TLabel* lblCatchUp = nullptr;  // "错过的运行(&M):", focuses cboCatchUp
  vcl::TComboBox* cboCatchUp = nullptr;

  // ---- Overrides of the generic window, in slot order -----------------------
  /* Places the generation-time group, the notification box (or, in the
     compatibility build, the notification-method group) after the base
     layout; the window becomes at least 340 x 275. */
  void ArrangeSystemPage() override;
  /* The base request, and for a periodic job (btnPeriod down) the schedule
     and dynamic-field blocks with the first run's condition values. */
  bool BuildRequest() override;
  /* Puts "edDate,meStartDate,meEndDate" in front of the date fields,
     EnvCount 12, ServiceFlags 4 (the date picker needs the lookup
     service). */
  void RegisterFields() override;
  /* Extends List with entries of the current required-field list: while
     the window composes its own list (ComposingRequired) the entries on
     other pages than the system and periodic pages (with their
     qualifier), otherwise the entries on those two pages (name only). */
  void SetRequired(const std::string& list) override;
  bool GenerateLocally(const std::string& jobId, const std::string& programCode,
                       const std::string& jobKey, int count, const platform::Variant& values,
                       const std::string& dbName, const std::string& kind,
                       const std::string& serverClass, const std::string& userID,
                       const std::string& companyID, const std::string& dataType) override;
  /* After the base: empties edDate, asks SQLType and the rights, shows the
     window at once in stand-alone mode, shows the periodic tab only when
     btnPeriod is down. NotifyXml is emptied in every case. The result is the
     base's. */
  bool Initialize(const platform::Variant& params) override;
  /* After the base fields 1-9: field 9 in lower case for a periodic job,
     10 the generation mode (0 queue, 1 real time, 2 at a time), 11 the
     submission or scheduled time, 12 the recipient list (compatibility
     build: 1-4 from chkAlarm and chkVkPager). False (E;000005 with the texts
     of I 000009 and I 000010, field 10 set to 0) when the scheduled time
     cannot be read. */
  bool FillEnvironment(platform::Variant& env, int count) override;
  /* Composes SchemeProperties; hides the scheme panel when there is
     nothing to store. */
  void AfterRights() override;
  /* Sets the connection's server name to kServerName. */
  void PrepareConnection(platform::remote::TSocketConnection* connection) override;

  // ---- New virtual operations, in slot order ---------------------------------
  /* Asks the server for the user's rights on this program (GetPower) and
     applies them. */
  virtual void RequestRights();
  /* Initialises the periodic page: at the first switch-on its counts and
     lists and the dynamic date fields; at every switch-on the start date
     (today) and, later on, the checked cycle style again. */
  virtual void PreparePeriodPage();
  /* Rebuilds Schedule from the cycle controls; what cannot be read stays
     unassigned (and is recorded). */
  virtual void ComposeSchedule();
  /* Rewrites the date-shift record of the selected condition from the rule
     controls. */
  virtual void StoreDynamicRule();
  /* Appends "name.suffix;" to SchemeProperties for every named control in
     the tab order of a page of pgOption (pages in order, then tab order),
     leaving out the system and periodic pages and memos. Suffixes by class:
     edits ".text", combo boxes ".itemindex", check boxes and radio buttons
     ".checked", select panels ".style", radio groups ".itemindex". */
  virtual void ComposeSchemeProperties();

  /* F2 on edDate, meStartDate or meEndDate (after the base): the date
     picker's answer replaces the text. */
  void LookupKey(vcl::Word key, vcl::TWinControl* control) override;

  /* The computer's name (at most 15 characters), "Unknown" when it cannot
     be told. */
  static std::string ComputerName();

  // ---- Handlers (published methods) -------------------------------------------
  void FormCreate(vcl::TObject* sender);
  void FormShow(vcl::TObject* sender);
  void FormDestroy(vcl::TObject* sender);
  /* Builds the request, converts it to wide texts (code page 936) and calls
     the server's Request: accepted → I;000004 (recorded only as I;-000004
     when not interactive), ResultCode 1, ResultValue the job id, closes
     when ExitAfterSubmit; "ERROR" or a failure → E;000013 with
     ErrorDescript, the window stays. */
  void btnOkClick(vcl::TObject* sender);
  /* The base (closes the window), then ResultCode 2. */
  void btnCancelClick(vcl::TObject* sender);
  /* rdoQueue and rdoRealTime: pnlTime off, no generation-time required
     field. */
  void rdoQueueClick(vcl::TObject* sender);
  /* pnlTime on, edDate required. */
  void rdoExceptTimeClick(vcl::TObject* sender);
  void edDateEnter(vcl::TObject* sender);
  void edDateExit(vcl::TObject* sender);
  /* Pops pmOKExit up under btnOk. */
  void btnSpdClick(vcl::TObject* sender);
  /* Set ExitAfterSubmit (true / false), give btnOk its glyph and click it. */
  void miOKExitClick(vcl::TObject* sender);
  void miOKNoExitClick(vcl::TObject* sender);
  /* btnNotify follows chkNotify; a first check creates the default
     recipient list for the current user. Bound in the current build only. */
  void chkNotifyClick(vcl::TObject* sender);
  /* Reads the portal settings ("SimpleSQL") and lets the user edit the
     recipients (VkNotify::EditRecipients). Bound in the current build
     only; the compatibility build has no recipients dialog. */
  void btnNotifyClick(vcl::TObject* sender);
  /* The scheme Save button: the base check, then the scheme dialog, and
     for a name it gave SaveScheme; the list is reloaded in every case. */
  void btnInsertClick(vcl::TObject* sender);
  void pgOptionChange(vcl::TObject* sender);
  /* Periodic mode on or off. On: the periodic page prepared and shown, the
     generation time fixed to "at a time" (the first run) and disabled, the
     required fields of the page composed. Off: the first page, the job
     queue, the page's required fields gone; the page keeps its values. The
     report window binds its own handler, which calls this one first. */
  void btnPeriodClick(vcl::TObject* sender);

  // The periodic page: the cycle style and range, the entry rules.
  /* The window grows to at least 538 x 424 and until the page holds its
     controls. */
  void tsPeriodOptionShow(vcl::TObject* sender);
  /* Each shows its parameter panel (hiding the others) and makes its
     fields required with the start date. */
  void rdoEverydayClick(vcl::TObject* sender);
  void rdoEveryWeekClick(vcl::TObject* sender);
  void rdoEveryMonthClick(vcl::TObject* sender);
  void rdomonth_1Click(vcl::TObject* sender);
  void rdomonth_2Click(vcl::TObject* sender);
  void rbEveryHourClick(vcl::TObject* sender);
  /* The range's required field: none, the count, the end date. */
  void rbCycleRang_1Click(vcl::TObject* sender);
  void rbCycleRang_2Click(vcl::TObject* sender);
  void rbCycleRang_3Click(vcl::TObject* sender);
  /* Typing a count or an end date chooses that range. */
  void meCycleRang_2Change(vcl::TObject* sender);
  void meEndDateChange(vcl::TObject* sender);
  /* With the end-date range, an end date before the start date: InputError,
     E;100082 with the captions of the two dates, the focus back. */
  void meEndDateExit(vcl::TObject* sender);
  /* The counts (meDay, meWeek, meMonth_M1, meMonth_M2, meCycleRang_2): 0
     or unreadable becomes "1". */
  void meDayExit(vcl::TObject* sender);
  /* The day of the month: 0 becomes "1", 32 or more "31". */
  void meMonth_DExit(vcl::TObject* sender);
  /* The run time (sePeriodHour, sePeriodMin): unreadable becomes "0". */
  void sePeriodHourExit(vcl::TObject* sender);
  /* The hours of an hourly cycle: digits, backspace and one decimal point
     (not first); leaving with 0 or unreadable gives "1". */
  void edEveryHourKeyPress(vcl::TObject* sender, char& key);
  void edEveryHourExit(vcl::TObject* sender);

  // The dynamic date fields (the rule editor does the work).
  void cboconditionChange(vcl::TObject* sender);
  void edChangeDateClick(vcl::TObject* sender);
  void spChangeDate_BClick(vcl::TObject* sender);
  void spChangeDate_EClick(vcl::TObject* sender);
  void cboDay2Change(vcl::TObject* sender);
  void cboDay_B2Change(vcl::TObject* sender);
  void cboDay_E2Change(vcl::TObject* sender);
  /* A count, unit or days field of a single date (seDay1Change) or of a
     range (seDay_B1Change) changed. */
  void seDay1Change(vcl::TObject* sender);
  void seDay_B1Change(vcl::TObject* sender);
  /* A rule field entered: the user edits the record from now on. */
  void seDay1Enter(vcl::TObject* sender);
  void seDay_B1Enter(vcl::TObject* sender);
  /* A count or days field left empty, unreadable or 0: "0". */
  void seDay_B1Exit(vcl::TObject* sender);
  /* A setting of the periodic page (run time, cycle, start, end, the
     number of runs shown) changed: the runs to come are shown afresh. */
  void PeriodSettingChange(vcl::TObject* sender);

  // ---- State the report window and tests read ---------------------------------
  bool ExitAfterSubmit = true;
  bool ShowSubmitMenu = true;
  std::string NotifyXml;
  std::string PortalStarted;
  std::string PortalAddress;
  /* The first run date of a periodic job ('yyyymmdd'). */
  std::string FirstRunDate;
  /* The cycle style [style, parameters] (bounds 0..1). */
  platform::Variant Schedule;
  /* The date-shift records of the periodic page. */
  std::unique_ptr<vcl::TStringList> DynamicFieldRules;
  /* The answer of SQLType; kept, read by nothing. */
  uint8_t DatabaseKind = 0;

 protected:
  std::string SavedRequired;
  std::string GenTimeRequired;
  std::string CycleStyleRequired;
  std::string CycleRangeRequired;
  bool ComposingRequired = false;
  bool PeriodPageFresh = false;
  bool RuleEditing = false;

  /* Hands the non-empty parts, joined by commas, to SetRequired with
     ComposingRequired set. */
  void ComposeRequired(std::initializer_list<std::string> parts);
  /* The cycle range of the periodic page: [start, 0] without an end,
     [start, 1, count] after a number of runs, [start, 2, end] until a date;
     the dates 'yyyymmdd'. */
  virtual platform::Variant CycleRangeValue();
  /* True while periodic mode is on with the hourly cycle (never in the
     compatibility build). */
  bool HourlyCycle() const;
  /* The base date of a periodic job's first run: the first run date; for
     an hourly cycle the start date, or today when the start is past. */
  std::string FirstRunBase();
  /* True when the end date of the cycle range lies before its start. */
  bool EndBeforeStart();
  /* Shows one cycle style's parameter panel and hides the others. */
  void ShowCyclePanel(vcl::TPanel* panel);
  /* The required fields after a choice on the periodic page. */
  void ComposePeriodRequired();
  /* The scheduled date and time of mode 2 from a date text in the short
     date format "YYYY/MM/DD" and the three time fields; raises when the
     text cannot be read. */
  platform::DateTime ScheduledTime(const std::string& dateText) const;
  /* The page of pgOption holding Control; nullptr when none. */
  vcl::TTabSheet* PageOf(vcl::TControl* control) const;
  /* The periodic block of BuildRequest (Request 0..2 → 0..4). */
  bool AddPeriodicBlocks();
  /* The schedule block: "Y", the run time "hh:nn", Schedule and the cycle
     range, and the choice for missed runs when it is not the first. */
  platform::Variant ScheduleBlock();
  /* Shows the runs to come in lvPreview and lblPreviewEnd, computed from
     the page as it stands by the job runner's own rules (PeriodSeries):
     while periodic mode is on; nothing is recorded or shown as a message. */
  void RefreshPreview();
  /* The request the page would send for the preview: conditions, values,
     the schedule block and the dynamic-field block with each record's
     index; the window's records are left as they are. */
  platform::Variant PreviewRequest();

 private:
  void BuildComponents();

  std::unique_ptr<DateRules::TRuleEditor> rules_;
};

}  // namespace BaseOpt
