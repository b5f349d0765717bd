// The generic option window: its components, creation, initialisation,
// registration of date and required fields, keys, Enter, page changes and
// window messages. The server link and the messages are in BaseGeneU.cpp,
// condition values and texts in BaseGeneValues.cpp, condition schemes in
// BaseGeneSchemes.cpp.

#include "framework/BaseGene.h"

#include <algorithm>

#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/SelectPnl.h"
#include "controls/VkRadioGroup.h"
#include "controls/VkSpin.h"
#include "framework/BaseGeneU.h"
#include "framework/Internal.h"
#include "framework/SchemeImages.h"
#include "platform/core/SysUtils.h"
#include "platform/remote/ClientDataSet.h"
#include "platform/remote/SocketConnection.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/WindowTable.h"
#include "runtime/JobRequest.h"
#include "runtime/LibRTTI.h"
#include "runtime/LibStrs.h"
#include "runtime/VkMsg.h"

namespace BaseGene {

using platform::Variant;
using SelectPnl::TSelectPanel;

namespace {

// The parts of a comma list, each trimmed; empty parts are kept so that the
// caller decides about them.
std::vector<std::string> CommaItems(const std::string& list) {
  // The loop relies on SplitFirst moving each head out of rest until nothing is left; an empty
  // list gives no items. " edA , edB" gives "edA" and "edB".
  std::vector<std::string> items;
  std::string rest = list;
  while (!rest.empty()) {
    std::string head;
    LibStrs::SplitFirst(rest, ",", head);
    items.push_back(platform::Trim(head));
  }
  return items;
}

// The select panel that owns a panel's inner edit or list. It gives null for a null component or
// for any other kind of owner.
TSelectPanel* OwningPanel(const vcl::TComponent* c) {
  return c ? dynamic_cast<TSelectPanel*>(c->Owner()) : nullptr;
}

// The four action buttons whose clicks check the required fields first.
constexpr const char* kActionButtons[] = {"btnOk", "btnQuery", "btnDesign", "btnPeriod"};

// Settings of the whole host process that the windows change for their own
// use (the date separator, the short date format, how long hints stay):
// taken when the first window is made, given back when the last one goes,
// so that a host finds them as they were.
struct HostSettings {
  // The number of live windows. The other fields hold the values taken when this count went from 0
  // to 1.
  int Windows = 0;
  char DateSeparator = '/';
  std::string ShortDateFormat;
  int HintHidePause = 0;
};

// A function-local static: one record for the whole process, shared by every window in it.
HostSettings& SavedHostSettings() {
  static HostSettings saved;
  return saved;
}

void TakeHostSettings() {
  HostSettings& saved = SavedHostSettings();
  // Post-increment, so only the call that finds 0 takes the values. A second window moves the
  // count from 1 to 2 and returns without overwriting what the first one saved.
  if (saved.Windows++ > 0) return;
  const platform::FormatSettings& format = platform::GlobalFormatSettings();
  saved.DateSeparator = format.DateSeparator;
  saved.ShortDateFormat = format.ShortDateFormat;
  // Without an application object the pause is saved as 0.
  saved.HintHidePause = vcl::Application ? vcl::Application->HintHidePause() : 0;
}

void GiveBackHostSettings() {
  HostSettings& saved = SavedHostSettings();
  // Pre-decrement, so only the last window restores the values. With two windows, the first
  // destroyed moves 2 to 1 and returns, and the second moves 1 to 0 and writes the saved values
  // back.
  if (--saved.Windows > 0) return;
  platform::FormatSettings& format = platform::GlobalFormatSettings();
  format.DateSeparator = saved.DateSeparator;
  format.ShortDateFormat = saved.ShortDateFormat;
  if (vcl::Application) vcl::Application->SetHintHidePause(saved.HintHidePause);
}

}  // namespace

// ---------------------------------------------------------------------------
// Saved handlers.

void TSavedHandlers::Add(const std::string& key, const vcl::TMethod& method) {
  // An empty method (no code and no data) is not stored, so First later returns an empty method
  // for a handler that never existed. Entries with the same key are kept in the order they were
  // added.
  if (method.Code || method.Data) entries_.emplace_back(key, method);
}

// Keys match case-insensitively and the earliest entry wins. That is the handler the control had
// before its first hook, because later Adds for the same key record the hook itself.
vcl::TMethod TSavedHandlers::First(const std::string& key) const {
  for (const auto& [name, method] : entries_)
    if (platform::SameText(name, key)) return method;
  return {};
}

// Counts every stored entry under the key, duplicates included.
int TSavedHandlers::Count(const std::string& key) const {
  int count = 0;
  for (const auto& entry : entries_) count += platform::SameText(entry.first, key) ? 1 : 0;
  return count;
}

// ---------------------------------------------------------------------------
// Class information.

const vcl::TClassInfo* TfrmBaseGene::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmBaseGene>;
  // Publishes the three hook events read-only and the handlers by name. ToolButton1Click finds its
  // view handlers through these names with MethodAddress, so renaming an entry here breaks that
  // lookup.
  static const vcl::TClassInfo info(
      "TfrmBaseGene", VKForm::TVKForm::StaticClassInfo(),
      {
          P::ReadOnlyEvent<&TfrmBaseGene::OnDateFieldEnter>("OnDateFieldEnter"),
          P::ReadOnlyEvent<&TfrmBaseGene::OnDateFieldExit>("OnDateFieldExit"),
          P::ReadOnlyEvent<&TfrmBaseGene::OnRequiredExit>("OnRequiredExit"),
          P::Bool<&TfrmBaseGene::WantLog, &TfrmBaseGene::SetWantLog>("WantLog"),
      },
      {
          P::PublishedMethod<&TfrmBaseGene::FormCreate>("FormCreate"),
          P::PublishedMethod<&TfrmBaseGene::FormShow>("FormShow"),
          P::PublishedMethod<&TfrmBaseGene::FormClose>("FormClose"),
          P::PublishedMethod<&TfrmBaseGene::FormDestroy>("FormDestroy"),
          P::PublishedMethod<&TfrmBaseGene::FormKeyDown>("FormKeyDown"),
          P::PublishedMethod<&TfrmBaseGene::FormKeyPress>("FormKeyPress"),
          P::PublishedMethod<&TfrmBaseGene::FormResize>("FormResize"),
          P::PublishedMethod<&TfrmBaseGene::btnOkClick>("btnOkClick"),
          P::PublishedMethod<&TfrmBaseGene::btnCancelClick>("btnCancelClick"),
          P::PublishedMethod<&TfrmBaseGene::btnInsertClick>("btnInsertClick"),
          P::PublishedMethod<&TfrmBaseGene::btnOpenClick>("btnOpenClick"),
          P::PublishedMethod<&TfrmBaseGene::btnDeleteClick>("btnDeleteClick"),
          P::PublishedMethod<&TfrmBaseGene::lstConditionEdited>("lstConditionEdited"),
          P::PublishedMethod<&TfrmBaseGene::lstConditionKeyDown>("lstConditionKeyDown"),
          P::PublishedMethod<&TfrmBaseGene::pgOptionChange>("pgOptionChange"),
          P::PublishedMethod<&TfrmBaseGene::pgOptionChanging>("pgOptionChanging"),
          P::PublishedMethod<&TfrmBaseGene::tsOption2Show>("tsOption2Show"),
          P::PublishedMethod<&TfrmBaseGene::ViewIconExecute>("ViewIconExecute"),
          P::PublishedMethod<&TfrmBaseGene::ViewSmallIconExecute>("ViewSmallIconExecute"),
          P::PublishedMethod<&TfrmBaseGene::ViewListExecute>("ViewListExecute"),
          P::PublishedMethod<&TfrmBaseGene::ViewReportExecute>("ViewReportExecute"),
          P::PublishedMethod<&TfrmBaseGene::ToolButton1Click>("ToolButton1Click"),
      });
  return &info;
}

// ---------------------------------------------------------------------------
// Construction: the window's components as its resource describes them.

TfrmBaseGene::TfrmBaseGene(vcl::TComponent* owner) : VKForm::TVKForm(owner) {
  // The host's settings are saved before this window can change them; the destructor's
  // GiveBackHostSettings is the matching call.
  TakeHostSettings();
  SetName("frmBaseGene");
  SetCaption("frmBaseGene");
  // Keeps the current position and sets only the size, 509 x 355.
  SetBounds(Left(), Top(), 509, 355);
  SetBorderIcons(vcl::BorderIcon(vcl::biMaximize));
  SetKeyPreview(true);
  SetPosition(vcl::poScreenCenter);

  // These lists exist before BuildComponents, so nothing built from the tables finds them missing.
  SysSettings = std::make_unique<vcl::TStringList>();
  ColourSnapshot = std::make_unique<vcl::TStringList>();
  SchemeDateRules = std::make_unique<vcl::TStringList>();

  // The window's handlers are assigned after the components exist.
  BuildComponents();

  OnCreate = vcl::MakeEvent<&TfrmBaseGene::FormCreate>(this);
  OnShow = vcl::MakeEvent<&TfrmBaseGene::FormShow>(this);
  OnClose = vcl::MakeEvent<&TfrmBaseGene::FormClose>(this);
  OnDestroy = vcl::MakeEvent<&TfrmBaseGene::FormDestroy>(this);
  OnKeyDown = vcl::MakeEvent<&TfrmBaseGene::FormKeyDown>(this);
  OnKeyPress = vcl::MakeEvent<&TfrmBaseGene::FormKeyPress>(this);
  OnResize = vcl::MakeEvent<&TfrmBaseGene::FormResize>(this);
}

TfrmBaseGene::~TfrmBaseGene() {
  // Called before the early return so that every constructed window is counted out, whether or not
  // it kept a dialog.
  GiveBackHostSettings();
  if (keptDialog_ == nullptr) return;
  // The window stops listening first, so the dialog's later destruction does not notify a window
  // that is gone.
  keptDialog_->RemoveFreeNotification(this);
  // Still open (the window went while its message was shown): it goes
  // when its modal loop has ended.
  if (keptDialog_->Visible())
    keptDialog_->Release();
  else
    keptDialog_->Free();
}

namespace {

// The window's components, as its resource lists them. Menus and image
// lists have no parent; everything else sits on the part named before it.
// Tables read as rows, one component per row.
// clang-format off
using F = TfrmBaseGene;
// Each row gives the part, its parent name, caption, place, hint, settings and handlers; trailing
// fields may be left out.
const WindowTable::Part<F> kImages[] = {
    {VK_PART(F, ImageList1), nullptr, nullptr, {}, nullptr, {"Width=18", "Height=18"}},
    {VK_PART(F, ImageList2), nullptr, nullptr, {}, nullptr, {"Width=24", "Height=24"}},
};

const WindowTable::Part<F> kMenus[] = {
    // part, parent, caption, place, hint, settings, handlers
    {VK_PART(F, muOperation)},
    {VK_PART(F, N2), "muOperation", "开启(&O)", {}, nullptr, {}, {VK_ON(F, OnClick, btnOpenClick)}},
    {VK_PART(F, N3), "muOperation", "删除(&D)", {}, nullptr, {}, {VK_ON(F, OnClick, btnDeleteClick)}},
    {VK_PART(F, mnList)},
    {VK_PART(F, N7), "mnList", "大型图标(&G)", {}, nullptr, {"RadioItem=True", "Checked=True"},
     {VK_ON(F, OnClick, ViewIconExecute)}},
    {VK_PART(F, N8), "mnList", "小型图标(&M)", {}, nullptr, {"RadioItem=True"},
     {VK_ON(F, OnClick, ViewSmallIconExecute)}},
    {VK_PART(F, N9), "mnList", "清单(&L)", {}, nullptr, {"RadioItem=True"},
     {VK_ON(F, OnClick, ViewListExecute)}},
    {VK_PART(F, N10), "mnList", "详细信息(&D)", {}, nullptr, {"RadioItem=True"},
     {VK_ON(F, OnClick, ViewReportExecute)}},
};

// The bottom panel first, so that it spans the window's width; then the
// scheme panel on the left, the splitter and the pages.
const WindowTable::Part<F> kFrame[] = {
    {VK_PART(F, Panel1), "", "", {}, nullptr, {"Align=alBottom", "Height=43"}},
    {VK_PART(F, btnOk), "Panel1", "确定", {336, 9, 75, 25}, "确定", {},
     {VK_ON(F, OnClick, btnOkClick)}},
    {VK_PART(F, btnCancel), "Panel1", "取消", {416, 9, 75, 25}, "取消",
     {"Cancel=True", "ModalResult=2"}, {VK_ON(F, OnClick, btnCancelClick)}},
    {VK_PART(F, pnlCondition), "", "", {}, nullptr, {"Align=alLeft", "Width=151"}},
    {VK_PART(F, lblCondition), "pnlCondition", " 条件方案", {}, nullptr,
     {"AutoSize=False", "Align=alTop", "Height=21"}},
    // Controls aligned to one side stack in the order of their Top: the tool
    // bar starts below the caption.
    {VK_PART(F, ToolBar1), "pnlCondition", nullptr, {WindowTable::kKeep, 21}, nullptr,
     {"Align=alTop", "Flat=True", "ButtonWidth=25", "ButtonHeight=24", "Images=ImageList1"}},
    {VK_PART(F, btnInsert), "ToolBar1", "保存(&S)", {}, "保存", {"ImageIndex=1"},
     {VK_ON(F, OnClick, btnInsertClick)}},
    {VK_PART(F, btnOpen), "ToolBar1", "开启(&O)", {}, "开启", {"ImageIndex=2"},
     {VK_ON(F, OnClick, btnOpenClick)}},
    {VK_PART(F, btnDelete), "ToolBar1", "删除(&D)", {}, "删除", {"ImageIndex=3"},
     {VK_ON(F, OnClick, btnDeleteClick)}},
    {VK_PART(F, ToolButton1), "ToolBar1", "ViewIcon", {}, "",
     {"ImageIndex=4", "Style=tbsDropDown", "DropdownMenu=mnList"},
     {VK_ON(F, OnClick, ToolButton1Click)}},
    {VK_PART(F, lstCondition), "pnlCondition", nullptr, {}, nullptr,
     {"Align=alClient", "ColumnClick=False", "LargeImages=ImageList2", "SmallImages=ImageList1",
      "SortType=stText", "PopupMenu=muOperation"},
     {VK_ON(F, OnDblClick, btnOpenClick), VK_ON(F, OnEdited, lstConditionEdited),
      VK_ON(F, OnKeyDown, lstConditionKeyDown)}},
    {VK_PART(F, Splitter1), "", nullptr, {}, nullptr, {"Align=alLeft", "Left=151", "Width=3"}},
    {VK_PART(F, pgOption), "", nullptr, {}, "请输入选项条件", {"Align=alClient"},
     {VK_ON(F, OnChange, pgOptionChange), VK_ON(F, OnChanging, pgOptionChanging)}},
    {VK_PART(F, tsOption1), "pgOption", "基本选项"},
    {VK_PART(F, tsOption2), "pgOption", "系统选项", {}, nullptr, {},
     {VK_ON(F, OnShow, tsOption2Show)}},
};

// The system page's print date.
const WindowTable::Part<F> kSystemPage[] = {
    {VK_PART(F, edPrintDate), "tsOption2", nullptr, {60, 8, 85, 21}, "[F2]日期快手",
     {"Text="}},
    {VK_PART(F, lblToday), "tsOption2", "制表日期", {}, nullptr,
     {"Pos=psLeft", "Gap=4", "FocusControl=edPrintDate"}},
    {VK_PART(F, btnPrintDate), "tsOption2", nullptr, {}, "日期快手",
     {"GlyphIndex=9", "Gap=2", "F2Control=edPrintDate"}},
};

// clang-format on

}  // namespace

// The tables are built in this order: image lists, scheme images, menus, the frame, then the
// system page. Menus and images must exist before the rows whose settings name them, such as
// PopupMenu or Images.
void TfrmBaseGene::BuildComponents() {
  WindowTable::Build(*this, kImages);
  // The pictures come before the tool buttons and the list that show them.
  AddSchemeImages(ImageList1, ImageList2);
  WindowTable::Build(*this, kMenus);
  WindowTable::Build(*this, kFrame);
  // The basic page is made active before the system page's controls are added to tsOption2.
  pgOption->SetActivePage(tsOption1);
  WindowTable::Build(*this, kSystemPage);

  // The server link.
  ObjBroker = std::make_unique<platform::remote::TSimpleObjectBroker>();
  MainMidas = std::make_unique<platform::remote::TSocketConnection>();
  MainMidas->SetObjectBroker(ObjBroker.get());
  ClientDataSet1 = std::make_unique<platform::remote::TClientDataSet>();
  ClientDataSet1->SetProviderName("pvdConSave");
  ClientDataSet1->SetRemoteServer(MainMidas.get());
  ClientDataSet1->AddIndex("Index1", "NCONDITION;CREATOR;PROGRAMME");
  ClientDataSet1->SetIndexName("Index1");
}

void TfrmBaseGene::CreateParams(vcl::TCreateParams& params) {
  // The base's parameters are kept; only the owner window is replaced.
  VKForm::TVKForm::CreateParams(params);
  // Owned by the desktop, not by the host's window.
  params.WndParent = nullptr;
}

void TfrmBaseGene::AfterConstruction() {
  VKForm::TVKForm::AfterConstruction();
  // Construction may already have freed or disposed the window, and then its components must not
  // be touched.
  if (!vcl::IsLiveComponent(this) || Disposed()) return;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* button = dynamic_cast<F2Button::TF2Button*>(Components(i))) button->SetFlat(true);
}

// ---------------------------------------------------------------------------
// Creation, show, close and destruction.

void TfrmBaseGene::FormCreate(vcl::TObject* sender) {
  // The base's creation runs first, and everything below resets the window's own state over it.
  VKForm::TVKForm::FormCreate(sender);
  // On code page 950 the date separator is forced to '/'. That changes the process-wide format,
  // which GiveBackHostSettings restores when the last window goes.
  if (SystemCodePage() == "950") platform::GlobalFormatSettings().DateSeparator = '/';
  // A very long hint pause for the whole application, also given back when the last window goes.
  vcl::Application->SetHintHidePause(500000);
  VersionText = "870401-0.00.00";
  CompanyID.clear();
  ProgramCode.clear();
  ProgramName.clear();
  RequiredFields.clear();
  DateFields.clear();
  // These three events are built once and stored. The date and required-field code installs them
  // and recognises its own hooks by comparing against these methods.
  onDateFieldEnter_ = vcl::MakeEvent<&TfrmBaseGene::DateFieldEnter>(this);
  onDateFieldExit_ = vcl::MakeEvent<&TfrmBaseGene::DateFieldExit>(this);
  onRequiredExit_ = vcl::MakeEvent<&TfrmBaseGene::RequiredExit>(this);
  InputError = false;
  SystemPageArranged = false;
  // Until the first focus change reaches WndProc, focus returns to the window itself.
  FocusBack = this;
  QuietMessages = false;
  Interactive = true;
#if !VK_COMPAT_BUILD
  PrepareDataSets();
#endif
  // The scheme date rules start empty, and any component with an ImeName property gets it cleared.
  SchemeDateRules->Clear();
  for (int i = 0; i < ComponentCount(); ++i)
    if (LibRTTI::HasProperty(Components(i), "ImeName"))
      LibRTTI::SetTextProp(Components(i), "ImeName", "");
}

#if !VK_COMPAT_BUILD
// Descendants override this for their own data sets; the base has none to prepare.
void TfrmBaseGene::PrepareDataSets() {
  // Display labels and text conversion belong to data-aware data sets (the
  // component pack's client data set). This window's only data set is the
  // scheme data set, whose texts are converted where they are read, so
  // there is nothing to prepare here; descendants with data-aware data sets
  // prepare them in their override.
}
#endif

void TfrmBaseGene::FormShow(vcl::TObject* sender) {
  VKForm::TVKForm::FormShow(sender);
  // The caption is the title with the note in brackets: a title "X" and a note "Y" give "X[Y]".
  SetCaption(CaptionTitle + "[" + CaptionNote + "]");
  pgOption->SetActivePageIndex(0);
  // Called directly after selecting page 0, so that the first enabled control of the page is
  // focused even when selecting the page raised no change event.
  pgOptionChange(pgOption);
  ConvertOnce();

  // The scheme list's two columns, sized to their header and contents
  // whenever the list is loaded.
  std::string name, created;
  // Language texts for the column headers, with the given texts as fallbacks.
  GetLangMessage("TfrmBaseGene", "sProjectName", name, true, "方案名称");
  GetLangMessage("TfrmBaseGene", "sCreateTime", created, true, "创建时间");
  vcl::TListColumns* columns = lstCondition->Columns();
  columns->Clear();
  vcl::TListColumn* nameColumn = columns->Add();
  nameColumn->SetCaption(name);
  nameColumn->SetAlignment(vcl::taRightJustify);
  vcl::TListColumn* dateColumn = columns->Add();
  dateColumn->SetCaption(created);
  dateColumn->SetAlignment(vcl::taLeftJustify);
  // The columns are sized before the list is loaded.
  SizeSchemeColumns();
  RefreshSchemeList();
}

void TfrmBaseGene::FormClose(vcl::TObject*, vcl::TCloseAction& action) {
  // While any action scope is open, the close is only noted. The outermost TActionScope replays it
  // when it ends, and then it reaches caFree.
  if (actionDepth_ > 0) {
    // Freed now, the window would vanish under the action that runs it;
    // it closes when that action ends (TActionScope).
    closeAsked_ = true;
    action = vcl::caNone;
    return;
  }
  // Without an open action, closing frees the window.
  action = vcl::caFree;
}

// Counts nested actions so that FormClose can tell whether the window is inside one.
TfrmBaseGene::TActionScope::TActionScope(TfrmBaseGene& window) : window_(window) {
  ++window_.actionDepth_;
}

TfrmBaseGene::TActionScope::~TActionScope() {
  // Only the end of the outermost scope with a close pending goes on. With two nested scopes, the
  // inner one moves the depth from 2 to 1 and returns; the outer one moves it to 0 and closes. The
  // flag is cleared before Close, so the close is replayed once.
  if (--window_.actionDepth_ > 0 || !window_.closeAsked_) return;
  window_.closeAsked_ = false;
  try {
    window_.Close();
  } catch (const std::exception& e) {
    window_.RecordError(e.what());
  }
}

void TfrmBaseGene::FormDestroy(vcl::TObject*) {
  // Releases the window's lists, saved handlers and service objects before the window goes.
  SysSettings->Clear();
  SavedDateHandlers.Clear();
  SavedClickHandlers.Clear();
  ColourSnapshot->Clear();
  PageEndControls.clear();
  LookupService = Variant();
  ValidatorService = Variant();
  CounterService = Variant();
  // A connection that cannot even close is gone anyway.
  if (!LocalServer)
    VkMsg::Fallback("closing the server connection", [this] { MainMidas->SetConnected(false); });
  ClientDataSet1->Close();
  AppServer = Variant();
  HostObject = Variant();
  SchemeDateRules->Clear();
}

void TfrmBaseGene::FormResize(vcl::TObject*) {
  // A window over a host window has the host repaint, so that it shows no trace of the resize.
  if (HostWindow) Internal::RepaintHostWindow(HostWindow);
}

void TfrmBaseGene::btnOkClick(vcl::TObject*) {
  // The job and report windows act on OK; the generic window has no job.
}

void TfrmBaseGene::btnCancelClick(vcl::TObject*) { Close(); }

// Posting WM_CLOSE lets the current call finish first; Initialize relies on this to close after it
// has returned.
void TfrmBaseGene::PostClose() { vcl::PostMessage(this, vcl::WM_CLOSE, 0, 0); }

// True once focus has moved to Cancel. DateFieldExit then skips its checks, so a bad date does not
// block cancelling. In the compatibility build it is always false.
bool TfrmBaseGene::LeavingByCancel() const {
#if VK_COMPAT_BUILD
  return false;
#else
  return btnCancel && btnCancel->Focused();
#endif
}

// ---------------------------------------------------------------------------
// Module file name, initialisation and registration.

void TfrmBaseGene::SetModuleFileName(const std::string& fileName) {
  ModuleFileName = fileName;
  // A name ending in ".Dll", in any case, is the library and waits for the host's Initialize. Any
  // other name is a stand-alone program that initialises itself at once with the stand-alone user,
  // company and database.
  if (platform::SameText(platform::ExtractFileExt(fileName), ".Dll")) return;
  standAlone_ = true;
  Initialize(platform::VarArrayOf({Variant(Internal::kStandAloneUser),
                                   Variant(Internal::kStandAloneCompany),
                                   Variant(Internal::kStandAloneDatabase)}));
}

bool TfrmBaseGene::Initialize(const Variant& params) {
  // A window initialises once: a non-empty CompanyID means it already has, and the call returns
  // false.
  if (!CompanyID.empty()) return false;
  try {
    // Every per-run list and service is made new, so that nothing from a previous run is left.
    SysSettings = std::make_unique<vcl::TStringList>();
    PageEndControls.clear();
    ColourSnapshot = std::make_unique<vcl::TStringList>();
    SavedDateHandlers.Clear();
    SavedClickHandlers.Clear();
    LookupService = Variant();
    ValidatorService = Variant();
    CounterService = Variant();

    ReservedConditions = 1;
    MessageCodes.clear();
    MessageTexts.clear();
    edPrintDate->SetText("");
    HostRequest = Variant::Null();
    PresetChecked = true;
    PresetApplied = false;

    // The host's array holds 0 user, 1 company, 2 database, 3 host window handle and 4 extras.
    // With a high bound of 2 there is no host window; the E;000038 message is shown and a close is
    // posted, but the set-up goes on.
    const int32_t high = params.HighBound();
    HostWindow = high >= 3 ? Internal::WindowHandleOf(params[3]) : 0;
    if (high > 3) {
      HostExtra = params[4];
    } else {
      ShowMessageCode("E;000038");
      PostClose();
    }

    // The window stays hidden while it connects; the host shows it later.
    Hide();
    UserID = platform::VarToStr(params[0]);
    CompanyID = platform::VarToStr(params[1]);
    DbName = platform::VarToStr(params[2]);

    // ConnectServices runs first because RegisterFields derives ProgramCode, which the name check
    // below needs.
    ConnectServices();

    // The window must belong to the library's program: its name's letters
    // 4 to 6 are the program code's first three.
    if (!platform::SameText(platform::Copy(Name(), 4, 3), platform::Copy(ProgramCode, 1, 3))) {
      ShowMessageCode("E;000036");
      PostClose();
      // Here the call returns true, with the message shown and a close already posted.
      return true;
    }

    // The connection is closed before it is configured again. It is opened only when configuration
    // succeeds and a server name is set.
    MainMidas->SetConnected(false);
    bool connected = false;
    if (ConfigureConnection()) {
      PrepareConnection(MainMidas.get());
      if (!MainMidas->ServerName().empty()) connected = OpenAppServer();
    }
    // Any of those steps failing ends up here: a message, a posted close and false.
    if (!connected) {
      ShowMessageCode("E;000006");
      PostClose();
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // Any standard exception during set-up is recorded and reported to the caller as failure.
    RecordError(e.what());
    return false;
  }
}

void TfrmBaseGene::ConnectServices() {
  // Colours are taken before RegisterFields and any required-field colouring, so that
  // RestoreColours can later put back the originals.
  TakeColourSnapshot();
  CreateHostServices();
  RegisterFields();
  CreateLookupWindow();
}

// The generic window's defaults: report kind, the generic field count, no service flags, the print
// date as its only date field, and a server class derived from the program code.
void TfrmBaseGene::RegisterFields() {
  ProgramKind = "R";
  EnvCount = JobRequest::kGenericFields;
  ServiceFlags = 0;
  RegisterDateFields("edPrintDate");
  ProgramCode = BaseGeneU::ProgramCodeOf(ModuleFileName);
  ServerClass = ProgramCode + "S.Class1";
  LookupProgramName();
  SetConditionCount(0);
}

// The reserve is added only while ReservedConditions is at least the current count. With a reserve
// of 1, calling with 0 from a count of 0 gives 1, then 5 gives 6, but a later 3 gives 3.
void TfrmBaseGene::SetConditionCount(int n) {
  ConditionCount = ReservedConditions >= ConditionCount ? n + ReservedConditions : n;
}

// ---------------------------------------------------------------------------
// Date fields.

void TfrmBaseGene::RegisterDateFields(const std::string& names) {
  // Registering the current list again changes nothing.
  std::string list = platform::Trim(names);
  if (list == DateFields) return;
  // Names registered already (a descendant registering its list again)
  // would only stand twice in the list: nothing changes. A list with the
  // print date replaces the old one and is always taken.
  if (!DateFields.empty() && platform::Pos("edPrintDate", list) == 0) {
    // If every name in the new list is already registered, nothing changes.
    const std::vector<std::string> registered = CommaItems(DateFields);
    const std::vector<std::string> wanted = CommaItems(list);
    if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
          return std::find(registered.begin(), registered.end(), name) != registered.end();
        }))
      return;
  }
  // The old hooks come off before the new list is hooked. A new list without the print date keeps
  // the old names after its own: with "edPrintDate" registered, "edA,edB" becomes
  // "edA,edB,edPrintDate".
  if (!DateFields.empty()) {
    for (const std::string& name : CommaItems(DateFields)) UnhookDateField(name);
    if (platform::Pos("edPrintDate", list) == 0) list += "," + DateFields;
  }
  DateFields = list;
  for (const std::string& name : CommaItems(DateFields)) HookDateField(name);
}

// Unknown names are skipped. The control's own OnEnter and OnExit are saved under "name.OnEnter"
// and "name.OnExit" before the date hooks replace them.
void TfrmBaseGene::HookDateField(const std::string& name) {
  vcl::TComponent* c = FindComponent(name);
  if (!c) return;
  if (LibRTTI::HasProperty(c, "OnEnter")) {
    SavedDateHandlers.Add(name + ".OnEnter", LibRTTI::GetEventProp(c, "OnEnter"));
    LibRTTI::SetEventProp(c, "OnEnter", onDateFieldEnter_.Method());
  }
  if (LibRTTI::HasProperty(c, "OnExit")) {
    SavedDateHandlers.Add(name + ".OnExit", LibRTTI::GetEventProp(c, "OnExit"));
    LibRTTI::SetEventProp(c, "OnExit", onDateFieldExit_.Method());
  }
  // A select panel also becomes a date panel that uses the window's date separator and format.
  if (auto* panel = dynamic_cast<TSelectPanel*>(c)) {
    panel->SetValueType(SelectPnl::vt_Date);
    panel->SetDateSign(DateSeparator());
    panel->SetDateType(BaseGeneU::PanelDateType(DateFormatKind()));
  }
}

// Puts back the earliest saved handler; that is an empty method when the control had none.
void TfrmBaseGene::UnhookDateField(const std::string& name) {
  vcl::TComponent* c = FindComponent(name);
  if (!c) return;
  for (const char* event : {"OnEnter", "OnExit"})
    if (LibRTTI::HasProperty(c, event))
      LibRTTI::SetEventProp(c, event, SavedDateHandlers.First(name + "." + event));
}

// OnClick handlers come from the click store and every other event from the date store. A saved
// method without code is not called.
void TfrmBaseGene::RunSavedHandler(vcl::TObject* sender, const std::string& event) {
  auto* c = dynamic_cast<vcl::TComponent*>(sender);
  if (!c) return;
  const TSavedHandlers& saved = event == "OnClick" ? SavedClickHandlers : SavedDateHandlers;
  const vcl::TMethod m = saved.First(c->Name() + "." + event);
  if (m.Code) vcl::TNotifyEvent::FromMethod(m)(sender);
}

// The check is skipped for unnamed senders and for names not in DateFields, again by substring.
// The control's own handler runs only when the date passed.
void TfrmBaseGene::DateFieldEnter(vcl::TObject* sender) {
  InputError = false;
  auto* c = dynamic_cast<vcl::TComponent*>(sender);
  if (c && !c->Name().empty() && platform::Pos(c->Name(), DateFields) > 0)
    InputError = !CheckDateField(sender, true);
  if (!InputError) RunSavedHandler(sender, "OnEnter");
}

void TfrmBaseGene::DateFieldExit(vcl::TObject* sender) {
  // Leaving by Cancel skips both the check and the control's own OnExit.
  if (LeavingByCancel()) return;
  InputError = false;
  auto* c = dynamic_cast<vcl::TComponent*>(sender);
  if (c && !c->Name().empty() && platform::Pos(c->Name(), DateFields) > 0)
    InputError = !CheckDateField(sender, false);
  if (!InputError) RunSavedHandler(sender, "OnExit");
}

// ---------------------------------------------------------------------------
// Required fields.

void TfrmBaseGene::SetRequired(const std::string& list) {
  // Items are comma-separated "name;flag;part". Part 0 colours all of a select panel; 1, 2 and 3
  // colour its begin edit, final edit or list. Any other value counts as 0.
  const std::string items = platform::Trim(list);
  if (!RequiredFields.empty()) {
    // The previous list's colours and button hooks are undone first, so that lists do not pile up.
    RestoreColours();
    // Only a button that carries the hook gets its saved handler back: a
    // list that named no component hooked nothing, and putting back "no
    // handler" would leave those buttons dead.
    for (const char* name : kActionButtons)
      if (vcl::TComponent* button = FindComponent(name);
          button && LibRTTI::HasProperty(button, "OnClick") &&
          LibRTTI::GetEventProp(button, "OnClick") == onRequiredExit_.Method())
        LibRTTI::SetEventProp(button, "OnClick",
                              SavedClickHandlers.First(std::string(name) + ".OnClick"));
  }
  RequiredFields = items;

  // Items whose name is empty or finds no component are skipped. The buttons are hooked only when
  // at least one item names a component.
  for (const std::string& item : CommaItems(items)) {
    const std::string name = platform::Trim(LibStrs::GetField(item, ";", 1));
    vcl::TComponent* c = name.empty() ? nullptr : FindComponent(name);
    if (!c) continue;
    int part = platform::StrToIntDef(platform::Trim(LibStrs::GetField(item, ";", 3)), 0);
    if (auto* panel = dynamic_cast<TSelectPanel*>(c)) {
      if (part < 0 || part > 3) part = 0;
      if (part == 0 || part == 1) panel->edBegin()->SetColor(kRequiredColour);
      if (part == 0 || part == 2) panel->edFinal()->SetColor(kRequiredColour);
      if (part == 0 || part == 3) panel->ListBox()->SetColor(kRequiredColour);
    } else if (LibRTTI::HasProperty(c, "Color")) {
      LibRTTI::SetOrdinalProp(c, "Color", kRequiredColour);
    }
    // Every found item hooks all four buttons again and adds another saved entry. First still
    // returns the earliest, which is the button's original handler.
    for (const char* buttonName : kActionButtons) {
      vcl::TComponent* button = FindComponent(buttonName);
      if (!button || !LibRTTI::HasProperty(button, "OnClick")) continue;
      SavedClickHandlers.Add(std::string(buttonName) + ".OnClick",
                             LibRTTI::GetEventProp(button, "OnClick"));
      LibRTTI::SetEventProp(button, "OnClick", onRequiredExit_.Method());
    }
  }
}

namespace {

// Walks the window's controls as the colour snapshot does: a select panel
// gives its three parts; a container that is not a spin edit is walked
// into; any other windowed control with a colour gives itself.
template <class Visit>
void WalkColours(vcl::TWinControl* parent, Visit&& visit) {
  // Only windowed controls are visited. A spin edit counts as one control even though it has
  // children.
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* control = dynamic_cast<vcl::TWinControl*>(parent->Controls(i));
    if (!control) continue;
    if (auto* panel = dynamic_cast<TSelectPanel*>(control)) {
      visit(panel->Name() + ".edBegin", static_cast<vcl::TControl*>(panel->edBegin()));
      visit(panel->Name() + ".edFinal", static_cast<vcl::TControl*>(panel->edFinal()));
      visit(panel->Name() + ".ListBox", static_cast<vcl::TControl*>(panel->ListBox()));
    } else if (control->ControlCount() > 0 && !dynamic_cast<VkSpin::TVkSpinEdit*>(control)) {
      WalkColours(control, visit);
    } else if (LibRTTI::HasProperty(control, "Color")) {
      visit(control->Name(), static_cast<vcl::TControl*>(control));
    }
  }
}

}  // namespace

// Stores each colour as a "name=colour" line, with a select panel's parts as "panel.edBegin" and
// so on.
void TfrmBaseGene::TakeColourSnapshot() {
  ColourSnapshot->Clear();
  WalkColours(this, [this](const std::string& name, vcl::TControl* control) {
    ColourSnapshot->Add(name + "=" + std::to_string(control->Color()));
  });
}

// Only names in the snapshot are restored. A value that does not parse keeps the control's current
// colour.
void TfrmBaseGene::RestoreColours() {
  WalkColours(this, [this](const std::string& name, vcl::TControl* control) {
    if (ColourSnapshot->IndexOfName(name) >= 0)
      control->SetColor(platform::StrToIntDef(ColourSnapshot->Values(name), control->Color()));
  });
}

// OK, or any sender while the period button is down, checks the required fields, as do the query
// and design buttons. Other senders leave InputError as it was.
void TfrmBaseGene::RequiredExit(vcl::TObject* sender) {
  vcl::TComponent* period = FindComponent("btnPeriod");
  const bool periodDown = period && LibRTTI::GetOrdinalProp(period, "Down") != 0;
  if (sender == btnOk || (period && periodDown)) InputError = CheckRequired(RequiredFields);
  vcl::TComponent* query = FindComponent("btnQuery");
  vcl::TComponent* design = FindComponent("btnDesign");
  if ((query && sender == query) || (design && sender == design))
    InputError = CheckRequired(RequiredFields);

  // With a period button and a missing field, the period press is undone and the last page's tab
  // hidden, unless that page is active. The button's own handler is not run.
  if (period && InputError) {
    const int last = pgOption->PageCount() - 1;
    if (pgOption->ActivePageIndex() != last) {
      LibRTTI::SetOrdinalProp(period, "Down", 0);
      if (last >= 0) pgOption->Pages(last)->SetTabVisible(false);
    }
    return;
  }
  // The original click handler runs only when nothing required is missing.
  if (!InputError) RunSavedHandler(sender, "OnClick");
}

// Returns true at the first missing field and false when all are filled.
bool TfrmBaseGene::CheckRequired(const std::string& list) {
  for (const std::string& item : CommaItems(list)) {
    const std::string name = platform::Trim(LibStrs::GetField(item, ";", 1));
    const std::string flag = platform::Trim(LibStrs::GetField(item, ";", 2));
    // A numeric or "N" flag marks an item as not required: "edVendor;N" and "edVendor;1" are
    // skipped, while "edVendor;Y" is checked.
    if (platform::TryStrToInt(flag) || platform::SameText(flag, "N")) continue;
    vcl::TComponent* c = name.empty() ? nullptr : FindComponent(name);
    if (!c) continue;

    vcl::TWinControl* focus = dynamic_cast<vcl::TWinControl*>(c);
    bool missing = false;
    if (auto* panel = dynamic_cast<TSelectPanel*>(c)) {
      // A range panel needs both ends filled, and a list panel needs at least one list item. Focus
      // goes to the part that was checked.
      if (panel->IsRangeMode()) {
        missing =
            Internal::IsBlankText(panel->edBegin()) || Internal::IsBlankText(panel->edFinal());
        focus = panel->edBegin();
      } else {
        missing = panel->ListBox()->Items()->Count() == 0;
        focus = panel->ListBox();
      }
    } else {
      missing = Internal::IsBlankText(c);
    }
    if (!missing) continue;

    ShowMessageCode("E;000037");
    auto* control = dynamic_cast<vcl::TControl*>(c);
    // Activates the nearest tab sheet that holds the field, so the field can receive focus.
    for (vcl::TControl* p = control ? control->Parent() : nullptr; p && p != this; p = p->Parent())
      if (auto* sheet = dynamic_cast<vcl::TTabSheet*>(p)) {
        if (sheet->PageControl()) sheet->PageControl()->SetActivePage(sheet);
        break;
      }
    if (control && control->Enabled() && focus && focus->CanFocus()) focus->SetFocus();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Host requests.

void TfrmBaseGene::ApplyHostRequest(const Variant& request) {
  // The controller sends [flag, value], and only element 1 is read. It is stored even when it is
  // not an array.
  const Variant v = request[1];
  HostRequest = v;
  if (!v.IsArray()) return;

  // Modes 0 and 1 are interactive. An applied preset counts only when the mode is not 0.
  const int mode = v[0].AsInteger();
  Interactive = mode == 0 || mode == 1;
  PresetApplied = false;
  bool accepted = false;
  // The preset is [check-only flag, settings]. With the flag set, the settings are only checked;
  // otherwise they are applied.
  if (v.HighBound() >= 1 && v[1].IsArray()) {
    const Variant& preset = v[1];
    PresetChecked = preset[0].AsBoolean();
    const Variant s = preset[1];
    if (s.IsArray()) accepted = PresetChecked ? CheckPreset(s) : ApplyPreset(s);
    PresetApplied = accepted && mode != 0;
  }

  // The first request converts the texts. On code page 950 it also converts the title to Big5 and
  // sets the caption, adding a note for stand-alone runs.
  if (!Converted) {
    ConvertOnce();
    // Shown windows have their caption from FormShow; a Big5 system needs
    // the title converted before the window is first shown.
    if (SystemCodePage() == "950") {
      CaptionTitle = VkConverter()->GBToBig5(CaptionTitle);
      if (standAlone_) {
        std::string note;
        GetLangMessage("TfrmBaseGene", "sExeVer", note, false, "[您现在运行的是Exe版本!]");
        CaptionTitle += note;
      }
      SetCaption(CaptionTitle + "[" + CaptionNote + "]");
    }
  }

  // Modes above 2 with an accepted preset go to the descendant's RunHostMode. Otherwise an applied
  // preset presses OK.
  if (mode > 2 && accepted) {
    RunHostMode(mode);
  } else if (PresetApplied) {
    btnOk->Click();
  }
}

// Each item's element 1 names a component, which must be a select panel, a combo box or have one
// of the listed properties. The loop stops at the first item that fails or throws, and any failure
// shows W;000014.
bool TfrmBaseGene::CheckPreset(const Variant& preset) {
  bool ok = true;
  if (!VkMsg::Fallback("checking the host's preset", [&] {
        const Variant items = preset[0];
        for (int32_t i = items.LowBound(); i <= items.HighBound() && ok; ++i)
          ok = VkMsg::Fallback(
              "checking item " + std::to_string(i) + " of the host's preset",
              [&] {
                vcl::TComponent* c = FindComponent(platform::VarToStr(items[i][1]));
                return c &&
                       (dynamic_cast<TSelectPanel*>(c) || dynamic_cast<vcl::TCustomComboBox*>(c) ||
                        LibRTTI::HasProperty(c, "ItemIndex") ||
                        LibRTTI::HasProperty(c, "Checked") || LibRTTI::HasProperty(c, "Text") ||
                        LibRTTI::HasProperty(c, "Lines"));
              },
              false);
      }))
    ok = false;
  if (!ok) ShowMessageCode("W;000014");
  return ok;
}

// The generic window applies no preset, so applying is never accepted here.
bool TfrmBaseGene::ApplyPreset(const Variant&) { return false; }

// ---------------------------------------------------------------------------
// Keys.

void TfrmBaseGene::FormKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift) {
  // Only Shift, Alt and Ctrl are compared; Ctrl+Alt+V must be exactly those two modifiers.
  // Ctrl+Tab moves forward through the pages and Ctrl+Shift+Tab back, as do Ctrl+PgDn and
  // Ctrl+PgUp. The key is cleared only for these page moves.
  const vcl::TShiftState modifiers = shift & (vcl::ssShift | vcl::ssAlt | vcl::ssCtrl);
  const bool ctrl = (modifiers & vcl::ssCtrl) != 0;
  switch (key) {
    case vcl::VK_ESCAPE:
      Close();
      return;
    case vcl::VK_F1:
      ShowProgramHelp();
      return;
    case vcl::VK_F2:
      LookupKey(key, ActiveControl());
      return;
    case 'V':
      if (modifiers == (vcl::ssCtrl | vcl::ssAlt)) ShowModuleProperties();
      return;
    case vcl::VK_TAB:
      if (ctrl) {
        pgOption->SelectNextPage((modifiers & vcl::ssShift) == 0);
        key = 0;
      }
      return;
    case vcl::VK_PRIOR:
    case vcl::VK_NEXT:
      if (ctrl) {
        pgOption->SelectNextPage(key == vcl::VK_NEXT);
        key = 0;
      }
      return;
    default:
      return;
  }
}

// A select panel's begin edit never ends a page. Its final edit and list count as the panel
// itself, and a radio group's button counts as the group.
bool TfrmBaseGene::IsPageEnd(vcl::TWinControl* control) const {
  if (!control) return false;
  vcl::TWinControl* counted = control;
  if (TSelectPanel* panel = OwningPanel(control)) {
    if (control == panel->edBegin()) return false;
    if (control == panel->edFinal() || control == panel->ListBox()) counted = panel;
  } else if (auto* group = dynamic_cast<VkRadioGroup::TVkRadioGroup*>(control->Owner())) {
    counted = group;
  }
  return std::find(PageEndControls.begin(), PageEndControls.end(), counted) !=
         PageEndControls.end();
}

void TfrmBaseGene::FormKeyPress(vcl::TObject*, char& key) {
  // Only Enter (13) is handled.
  if (key != 13) return;
  vcl::TWinControl* active = ActiveControl();
  if (!active) return;
  // Enter on a selected scheme opens it, as a double click does.
  if (active == lstCondition && lstCondition->Selected()) {
    key = 0;
    btnOpenClick(lstCondition);
    return;
  }
  auto* memo = dynamic_cast<vcl::TCustomMemo*>(active);
  const int line = memo ? memo->CaretPos().Y : 0;

  // In a draw grid Enter moves right, and from the last column to the first non-fixed column of
  // the next row. From the last column of the last row it adds a row first.
  if (auto* grid = dynamic_cast<vcl::TCustomDrawGrid*>(active)) {
    key = 0;
    if (grid->Col() == grid->ColCount() - 1) {
      if (grid->Row() == grid->RowCount() - 1) grid->SetRowCount(grid->RowCount() + 1);
      grid->SetRow(grid->Row() + 1);
      grid->SetCol(grid->FixedCols());
    } else {
      grid->SetCol(grid->Col() + 1);
    }
    return;
  }

  // The next page with a visible tab, never wrapping to the first.
  auto nextPage = [this] {
    vcl::TTabSheet* current = pgOption->ActivePage();
    vcl::TTabSheet* next = pgOption->FindNextPage(current, true, true);
    // The index test keeps Enter on the last page from wrapping to the first.
    if (next && current && next->PageIndex() > current->PageIndex()) pgOption->UserSelect(next);
  };

  // Off a page end, Enter moves to the next control.
  if (!IsPageEnd(active)) {
    if (memo && line < 2) return;
    key = 0;
    SelectNext(active, true, true);
    return;
  }
  if (memo) {
    if (line < 2) return;
    key = 0;
    nextPage();
  } else if (dynamic_cast<vcl::TCustomGrid*>(active)) {
    key = 0;
    SelectNext(active, true, true);
  } else {
    key = 0;
    nextPage();
  }
}

// ---------------------------------------------------------------------------
// Pages.

void TfrmBaseGene::HoldPage(vcl::TWinControl* page) {
  // Grows the window until every visible, unaligned control fits with a 3-pixel margin. A control
  // with left 300 and width 100 needs 403, so a client width of 380 widens the window by 23.
  constexpr int kMargin = 3;
  int right = 0, bottom = 0;
  for (int i = 0; i < page->ControlCount(); ++i) {
    const vcl::TControl* control = page->Controls(i);
    if (!control->Visible() || control->Align() != vcl::alNone) continue;
    right = std::max(right, control->Left() + control->Width() + kMargin);
    bottom = std::max(bottom, control->Top() + control->Height() + kMargin);
  }
  if (right > page->ClientWidth()) SetWidth(Width() + right - page->ClientWidth());
  if (bottom > page->ClientHeight()) SetHeight(Height() + bottom - page->ClientHeight());
}

void TfrmBaseGene::pgOptionChange(vcl::TObject*) {
  vcl::TTabSheet* page = pgOption->ActivePage();
  if (!page) return;
  // Looks for the children by tab order 0, 1, 2 and so on, skipping disabled ones. A gap in the
  // numbering ends the search without focusing anything.
  for (int order = 0;; ++order) {
    vcl::TWinControl* found = nullptr;
    for (int i = 0; i < page->ControlCount() && !found; ++i)
      if (auto* child = dynamic_cast<vcl::TWinControl*>(page->Controls(i));
          child && child->TabOrder() == order)
        found = child;
    if (!found) return;
    if (!found->Enabled()) continue;
    vcl::TWinControl* target = found;
    // A range panel takes focus at its begin edit; a list panel takes it at its list.
    if (auto* panel = dynamic_cast<TSelectPanel*>(found))
      target = panel->IsRangeMode() ? static_cast<vcl::TWinControl*>(panel->edBegin())
                                    : static_cast<vcl::TWinControl*>(panel->ListBox());
    SetActiveControl(target);
    return;
  }
}

void TfrmBaseGene::pgOptionChanging(vcl::TObject*, bool& allowChange) {
  // Runs the active control's exit checks quietly, using the owning panel's OnExit for a panel's
  // inner control. An InputError set by those checks keeps the current page.
  QuietMessages = true;
  InputError = false;
  if (vcl::TWinControl* active = ActiveControl()) {
    if (TSelectPanel* panel = OwningPanel(active)) {
      panel->OnExit(panel);
    } else {
      active->OnExit(active);
    }
  }
  QuietMessages = false;
  allowChange = !InputError;
}

void TfrmBaseGene::tsOption2Show(vcl::TObject*) {
  // The system page is arranged on its first show only.
  if (SystemPageArranged) return;
  SystemPageArranged = true;
  ArrangeSystemPage();
}

void TfrmBaseGene::ArrangeSystemPage() {
  tsOption2->SetParentFont(true);
  tsOption2->Font()->SetSize(9);
  // The window is made at least 315 x 110, so that the system page's controls fit.
  if (Height() < 110) SetHeight(110);
  if (Width() < 315) SetWidth(315);
  lblToday->SetAutoSize(true);
  lblToday->SetBounds(8, 12, lblToday->Width(), lblToday->Height());
  edPrintDate->SetBounds(60, 8, 85, edPrintDate->Height());
  btnPrintDate->AlignToControl();
}

// ---------------------------------------------------------------------------
// Lookups and window messages.

void TfrmBaseGene::LookupKey(vcl::Word, vcl::TWinControl* control) {
  if (!control) return;
  // Only the print date has a lookup here: the picked date replaces its text.
  if (control->CanFocus()) control->SetFocus();
  if (control == edPrintDate) edPrintDate->SetText(PickDate(edPrintDate->Text()));
}

void TfrmBaseGene::WndProc(vcl::TMessage& message) {
  switch (message.Msg) {
    case F2Button::kLookupMessage: {
      // The F2 buttons send this message with the target control in LParam.
      if (auto* control = vcl::ParamComponent<vcl::TWinControl>(message.LParam))
        LookupKey(vcl::VK_F2, control);
      message.Result = 0;
      return;
    }
    case vcl::CM_FOCUSCHANGED:
      VKForm::TVKForm::WndProc(message);
      // FocusBack records the control named in LParam after the base has handled the change.
      FocusBack = vcl::ParamComponent<vcl::TWinControl>(message.LParam);
      return;
    case vcl::WM_MOVE:
      VKForm::TVKForm::WndProc(message);
      if (HostWindow) Internal::RepaintHostWindow(HostWindow);
      return;
    default:
      VKForm::TVKForm::WndProc(message);
  }
}

// ---------------------------------------------------------------------------
// Empty hooks for descendants.

void TfrmBaseGene::AfterRights() {}
// These hooks are empty in the base and are overridden in descendants.
void TfrmBaseGene::PrepareConnection(platform::remote::TSocketConnection*) {}
void TfrmBaseGene::SchemeOpened() {}
void TfrmBaseGene::RunHostMode(int) {}
void TfrmBaseGene::BeforeRestoreValue(vcl::TComponent*, const std::string&) {}
void TfrmBaseGene::AfterRestoreValue(vcl::TComponent*, const std::string&) {}
void TfrmBaseGene::lstConditionKeyDown(vcl::TObject*, vcl::Word&, vcl::TShiftState) {}

// ---------------------------------------------------------------------------
// The scheme list's view styles.

namespace {

// The style change is made inside an update of the items, and the menu item is checked. Its radio
// setting unchecks the other items.
void SetViewStyle(vcl::TListView* list, vcl::TViewStyle style, vcl::TMenuItem* item) {
  list->Items()->BeginUpdate();
  list->SetViewStyle(style);
  list->Items()->EndUpdate();
  item->SetChecked(true);
}

}  // namespace

void TfrmBaseGene::ViewIconExecute(vcl::TObject*) { SetViewStyle(lstCondition, vcl::vsIcon, N7); }
void TfrmBaseGene::ViewSmallIconExecute(vcl::TObject*) {
  SetViewStyle(lstCondition, vcl::vsSmallIcon, N8);
}
void TfrmBaseGene::ViewListExecute(vcl::TObject*) { SetViewStyle(lstCondition, vcl::vsList, N9); }
void TfrmBaseGene::ViewReportExecute(vcl::TObject*) {
  SetViewStyle(lstCondition, vcl::vsReport, N10);
}

void TfrmBaseGene::ToolButton1Click(vcl::TObject* sender) {
  // Each click shows the next style of the sequence; the handler is found
  // by its published name, as the sequence names it.
  static const char* const kSequence[] = {"ViewIcon", "ViewSmallIcon", "ViewList", "ViewReport"};
  // The style that follows the current tag is shown, tag 3 wrapping to 0. The icon style is
  // checked at start, so the first click shows small icons.
  ToolButton1->SetTag((ToolButton1->Tag() + 1) % 4);
  const std::string handler = std::string(kSequence[ToolButton1->Tag()]) + "Execute";
  // A name with no published method does nothing.
  if (void* code = MethodAddress(handler))
    vcl::TNotifyEvent::FromMethod(vcl::TMethod{code, this})(sender);
}

}  // namespace BaseGene
