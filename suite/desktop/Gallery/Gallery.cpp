// The gallery window: every control of the control set on two pages.

#include "suite/desktop/Gallery/Gallery.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <charconv>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>

#include "platform/core/CodePage.h"
#include "runtime/TranslatorU.h"

namespace Gallery {

namespace {

// Gives the caller sole ownership of the list. Where it is passed as Lines(...).get(), as in
// BuildPanels, the list lives only until the end of that full statement.
std::unique_ptr<vcl::TStringList> Lines(std::initializer_list<const char*> texts) {
  auto list = std::make_unique<vcl::TStringList>();
  for (const char* text : texts) list->Add(text);
  return list;
}

// Creates a T with the given owner, then names it and parents it. Every call in this file passes
// the form itself as owner. The raw pointer returned is what the members keep.
template <class T>
T* Make(vcl::TComponent* owner, vcl::TWinControl* parent, const char* name) {
  auto* control = new T(owner);
  control->SetName(name);
  control->SetParent(parent);
  return control;
}

// A named group box placed at the given bounds. Its caption here is the class name or names of the
// controls it holds.
vcl::TGroupBox* Group(vcl::TComponent* owner, vcl::TWinControl* parent, const char* name,
                      const char* caption, int left, int top, int width, int height) {
  auto* group = Make<vcl::TGroupBox>(owner, parent, name);
  group->SetCaption(caption);
  group->SetBounds(left, top, width, height);
  return group;
}

// How one select panel of the first page is set up.
struct PanelSetup {
  const char* Name;
  const char* Caption;
  SelectPnl::TSelectStyle Style;
  bool UseVertical;
  bool UserChoice;
  SelectPnl::TValueType ValueType;
  // Passed unchanged to SetGlyphIndex.
  int GlyphIndex;
  // Bounds inside tsPanels. The two columns sit at Left 8 and 368, each 353 wide.
  int Left, Top, Width, Height;
};

// Applied only to the date panels, together with dt_YYYYMMDD, to match texts such as "2024/03/01".
constexpr char kDateMask[] = "!9999/99/99;1;_";

// Entry i is written into the member at index i of the panels array in BuildPanels (sp01 to sp07).
// An entry added here needs a matching member in that array, or the loop writes past its end.
const PanelSetup kPanels[] = {
    {"sp01", "单据日期（区间，横排）", SelectPnl::sp_Range, false, true, SelectPnl::vt_Date, 9, 8,
     6, 353, 45},
    {"sp02", "进货数量（区间，直排）", SelectPnl::sp_Range, true, true, SelectPnl::vt_Number, 44, 8,
     57, 353, 72},
    {"sp03", "供应商（多选）", SelectPnl::sp_Discrete, false, true, SelectPnl::vt_String, 61, 8,
     135, 353, 130},
    {"sp04", "验收日期（自选：区间）", SelectPnl::sp_UserChoice, false, true, SelectPnl::vt_Date, 9,
     368, 6, 353, 97},
    {"sp05", "进货单号（自选：多选）", SelectPnl::sp_UserChoice, false, false, SelectPnl::vt_Number,
     8, 368, 109, 353, 156},
    {"sp06", "仓库（区间，禁用）", SelectPnl::sp_Range, false, true, SelectPnl::vt_String, 63, 8,
     271, 353, 45},
    {"sp07", "币别（区间，无开窗按钮）", SelectPnl::sp_Range, false, true, SelectPnl::vt_String, 8,
     368, 271, 353, 45},
};

}  // namespace

// Converts through the translator first. If it throws any std::exception, the text is instead
// decoded as GBK and re-encoded as Big5 through the platform code pages.
std::string GBToBig5Text(const std::string& gbText) {
  try {
    TranslatorU::TTranslator translator;
    return translator.GBToBig5(gbText);
  } catch (const std::exception&) {
    return platform::WideToBytes(platform::BytesToWide(gbText, platform::CP_GBK),
                                 platform::CP_BIG5);
  }
}

// Built once, on first call, as a function-local static. It names TVKForm as the parent class and
// publishes FormShow and FormClose under their own names.
const vcl::TClassInfo* TfrmGallery::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmGallery>;
  static const vcl::TClassInfo info("TfrmGallery", VKForm::TVKForm::StaticClassInfo(), {},
                                    {
                                        P::PublishedMethod<&TfrmGallery::FormShow>("FormShow"),
                                        P::PublishedMethod<&TfrmGallery::FormClose>("FormClose"),
                                    });
  return &info;
}

// Builds the header first, then the page control and both tab sheets, and only then BuildPanels
// and BuildControls. Those two parent their controls into tsPanels and tsControls, so both sheets
// must already be set when they run.
TfrmGallery::TfrmGallery(vcl::TComponent* owner) : VKForm::TVKForm(owner) {
  SetName("frmGallery");
  // Keeps the current position and sets the size to 760 by 520.
  SetBounds(Left(), Top(), 760, 520);
  BuildHeader();
  // Starts at y 36, below the header labels at y 10.
  pgGallery = Make<vcl::TPageControl>(this, this, "pgGallery");
  pgGallery->SetBounds(8, 36, 736, 448);
  tsPanels = Make<vcl::TTabSheet>(this, pgGallery, "tsPanels");
  tsPanels->SetPageControl(pgGallery);
  tsPanels->SetCaption("选择面板");
  tsControls = Make<vcl::TTabSheet>(this, pgGallery, "tsControls");
  tsControls->SetPageControl(pgGallery);
  tsControls->SetCaption("控件");
  pgGallery->SetActivePageIndex(0);
  BuildPanels();
  BuildControls();
  // Hooked only after every control is built, so the show handler finds them all.
  OnShow = vcl::MakeEvent<&TfrmGallery::FormShow>(this);
  OnClose = vcl::MakeEvent<&TfrmGallery::FormClose>(this);
}

TfrmGallery::~TfrmGallery() = default;

// Runs the base form's show handler, then sets the caption, then calls ConvertOnce, in that order.
void TfrmGallery::FormShow(vcl::TObject* sender) {
  VKForm::TVKForm::FormShow(sender);
  SetCaption(kCaption);
  ConvertOnce();
}

// caFree makes closing the window free the form as well.
void TfrmGallery::FormClose(vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; }

void TfrmGallery::BuildHeader() {
  lblGB = Make<vcl::TLabel>(this, this, "lblGB");
  lblGB->SetParentFont(false);
  // A negative font height, as usual for these fonts, gives the character height in pixels, here
  // 16.
  lblGB->Font()->SetName("宋体");
  lblGB->Font()->SetHeight(-16);
  lblGB->Font()->SetCharset(platform::GB2312_CHARSET);
  lblGB->SetCaption(kGBSample);
  // Passes the label's own width and height back unchanged, so only its position is set.
  lblGB->SetBounds(12, 10, lblGB->Width(), lblGB->Height());

  // Big5 bytes shown through a Big5 font: the label decodes its caption in
  // the code page of its font's character set.
  lblBig5 = Make<vcl::TLabel>(this, this, "lblBig5");
  lblBig5->SetParentFont(false);
  lblBig5->Font()->SetName("MingLiU");
  lblBig5->Font()->SetHeight(-16);
  lblBig5->Font()->SetCharset(platform::CHINESEBIG5_CHARSET);
  lblBig5->Font()->SetColor(vcl::clNavy);
  // The same GB sample, turned into Big5 bytes for the Big5 font above.
  lblBig5->SetCaption(GBToBig5Text(kGBSample));
  lblBig5->SetBounds(384, 10, lblBig5->Width(), lblBig5->Height());
}

void TfrmGallery::BuildPanels() {
  // Addresses of the member pointers, in the same order as kPanels.
  SelectPnl::TSelectPanel** panels[] = {&sp01, &sp02, &sp03, &sp04, &sp05, &sp06, &sp07};
  for (size_t i = 0; i < std::size(kPanels); ++i) {
    const PanelSetup& s = kPanels[i];
    auto* panel = new SelectPnl::TSelectPanel(this);
    // As a window's resource loads it: the style keeps the size given.
    panel->BeginLoad();
    panel->SetName(s.Name);
    panel->SetParent(tsPanels);
    panel->SetCaption(s.Caption);
    // Each temporary list is destroyed when this statement ends.
    panel->SetBeginWords(Lines({"起", "起"}).get());
    panel->SetFinalWords(Lines({"止", "止"}).get());
    panel->SetHintWord("区间选择");
    panel->SetStyle(s.Style);
    panel->SetUserChoice(s.UserChoice);
    panel->SetUseVertical(s.UseVertical);
    panel->SetValueType(s.ValueType);
    panel->SetGlyphIndex(s.GlyphIndex);
    // Only sp01 and sp04 are date panels.
    if (s.ValueType == SelectPnl::vt_Date) {
      panel->SetDateType(SelectPnl::dt_YYYYMMDD);
      panel->SetEditMask(kDateMask);
    }
    panel->SetBounds(s.Left, s.Top, s.Width, s.Height);
    // Closes the loading state opened by BeginLoad, after the bounds are set.
    panel->EndLoad();
    *panels[i] = panel;
  }

  // Sample values are set after EndLoad, on the finished panels.
  sp01->edBegin()->SetText("2024/03/01");
  sp01->edFinal()->SetText("2024/03/31");
  sp02->edBegin()->SetText("10");
  sp02->edFinal()->SetText("500");
  // Rows of sp03 carry two cells, a code and a name, under the two column captions.
  sp03->SetShowColumnHeader(true);
  sp03->SetColumnCaptions(Lines({"编号", "名称"}).get());
  for (auto [code, name] : {std::pair{"S001", "华东五金"}, std::pair{"S002", "联合电子"},
                            std::pair{"S003", "长城包装"}, std::pair{"S010", "永安物流"}})
    sp03->ListBox()->AddRow({code, name});
  sp04->edBegin()->SetText("2024/01/01");
  sp04->edFinal()->SetText("2024/12/31");
  // sp05 has no column captions, and each of its rows holds one number.
  for (const char* number : {"20240301001", "20240301002", "20240305017"})
    sp05->ListBox()->AddRow({number});
  sp06->edBegin()->SetText("W01");
  sp06->edFinal()->SetText("W09");
  sp06->SetEnabled(false);
  // As its caption says, this panel has no button to open a window.
  sp07->SetCanOpenWin(false);
  sp07->edBegin()->SetText("NTD");
  sp07->edFinal()->SetText("USD");
}

void TfrmGallery::BuildControls() {
  // Glyph check boxes: the three states, and a disabled one.
  vcl::TGroupBox* grpCheck = Group(this, tsControls, "grpCheck", "TBitCheckBox", 8, 6, 230, 112);
  // Each entry holds the address of the member that receives the box, so the loop fills
  // chkUnchecked to chkDisabled.
  struct {
    BtChkBox::TBitCheckBox** Box;
    const char* Name;
    const char* Caption;
    vcl::TCheckBoxState State;
    bool Enabled;
  } const boxes[] = {
      {&chkUnchecked, "chkUnchecked", "未选（&U）", vcl::cbUnchecked, true},
      {&chkChecked, "chkChecked", "已选（&C）", vcl::cbChecked, true},
      {&chkGrayed, "chkGrayed", "不确定（&G）", vcl::cbGrayed, true},
      {&chkDisabled, "chkDisabled", "已选，禁用", vcl::cbChecked, false},
  };
  // Rows fall at 22, 44, 66 and 88, inside the 112-high group.
  int top = 22;
  for (const auto& b : boxes) {
    auto* box = Make<BtChkBox::TBitCheckBox>(this, grpCheck, b.Name);
    box->SetCaption(b.Caption);
    // Graying is allowed only for the cbGrayed entry, and it is set before the state.
    box->SetAllowGrayed(b.State == vcl::cbGrayed);
    box->SetState(b.State);
    box->SetEnabled(b.Enabled);
    box->SetBounds(12, top, 200, 17);
    *b.Box = box;
    top += 22;
  }

  // Glyph buttons of the library, one disabled, and a lookup button bound
  // to an edit.
  vcl::TGroupBox* grpButtons =
      Group(this, tsControls, "grpButtons", "TGSpeedButton / TF2Button", 8, 124, 230, 110);
  // At a 26-pixel step, the eight buttons run from x 10 to 192. The last ends at 217, within the
  // 230-wide group.
  const int glyphs[] = {4, 8, 9, 44, 47, 61, 63, 12};
  int left = 10;
  for (int glyph : glyphs) {
    const std::string name = "btnGlyph" + std::to_string(glyph);
    auto* button = Make<GSpdBtn::TGSpeedButton>(this, grpButtons, name.c_str());
    button->SetBounds(left, 22, 25, 25);
    button->SetGlyphIndex(glyph);
    glyphButtons.push_back(button);
    left += 26;
  }
  // Second row at y 52, with the disabled and the flat button.
  auto* disabled = Make<GSpdBtn::TGSpeedButton>(this, grpButtons, "btnGlyphDisabled");
  disabled->SetBounds(10, 52, 25, 25);
  disabled->SetGlyphIndex(4);
  disabled->SetEnabled(false);
  glyphButtons.push_back(disabled);
  auto* flat = Make<GSpdBtn::TGSpeedButton>(this, grpButtons, "btnGlyphFlat");
  flat->SetBounds(36, 52, 25, 25);
  flat->SetFlat(true);
  flat->SetGlyphIndex(8);
  glyphButtons.push_back(flat);
  edLookup = Make<vcl::TEdit>(this, grpButtons, "edLookup");
  edLookup->SetBounds(72, 54, 110, 21);
  edLookup->SetText("S001");
  btnLookup = Make<F2Button::TF2Button>(this, grpButtons, "btnLookup");
  // Binds the lookup button to edLookup.
  btnLookup->SetF2Control(edLookup);

  // Attached labels in the four positions, each beside an edit of its own.
  vcl::TGroupBox* grpLabels = Group(this, tsControls, "grpLabels", "TDBLabel", 246, 6, 230, 228);
  struct {
    const char* Edit;
    const char* Label;
    const char* Caption;
    DBLabel::TPos Pos;
    int Left, Top;
  } const attached[] = {
      {"edTop", "lblTop", "上方 psTop", DBLabel::psTop, 60, 42},
      {"edLeft", "lblLeft", "左方", DBLabel::psLeft, 60, 82},
      {"edRight", "lblRight", "右方", DBLabel::psRight, 60, 122},
      {"edBottom", "lblBottom", "下方 psBottom", DBLabel::psBottom, 60, 162},
  };
  // The edits stand at x 60, 40 pixels apart from y 42 to 162. Each label's place comes from its
  // Pos, so its bounds are never set here.
  for (const auto& a : attached) {
    auto* edit = Make<vcl::TEdit>(this, grpLabels, a.Edit);
    edit->SetBounds(a.Left, a.Top, 110, 21);
    auto* label = Make<DBLabel::TDBLabel>(this, grpLabels, a.Label);
    label->SetCaption(a.Caption);
    label->SetPos(a.Pos);
    label->SetFocusControl(edit);
    labelledEdits.push_back(edit);
    dbLabels.push_back(label);
  }

  // The labelled edits.
  vcl::TGroupBox* grpEdits =
      Group(this, tsControls, "grpEdits", "TVkEdit/TVkDBEdit/TVkBtnDBEdit", 484, 6, 236, 130);
  edVk = Make<VrkEdit::TVkEdit>(this, grpEdits, "edVk");
  edVk->SetCaption("名称");
  edVk->SetBounds(64, 22, 150, 21);
  edVk->SetText("进货验收单");
  edVkDB = Make<VrkEdit::TVkDBEdit>(this, grpEdits, "edVkDB");
  edVkDB->SetCaption("数据栏位（上方）");
  // Moves this edit's caption above it. The other two edits leave the label position unchanged.
  edVkDB->SetLabelPosition(VrkEdit::lpAbove);
  edVkDB->SetBounds(64, 64, 150, 21);
  edVkBtn = Make<VrkEdit::TVkBtnDBEdit>(this, grpEdits, "edVkBtn");
  edVkBtn->SetCaption("供应商");
  edVkBtn->SetBounds(64, 96, 125, 21);
  edVkBtn->SetText("S002");
  edVkBtn->SetButtonHint("供应商信息查询");

  // Spin edit and radio buttons.
  vcl::TGroupBox* grpRadio =
      Group(this, tsControls, "grpRadio", "TVkRadioButton / TVkSpinEdit", 484, 142, 236, 92);
  const char* radioCaptions[] = {"立即产生（&N）", "排入队列（&Q）", "定时产生（&T）"};
  // The three radios fall at y 20, 42 and 64.
  for (int i = 0; i < 3; ++i) {
    const std::string name = "rbMode" + std::to_string(i + 1);
    auto* radio = Make<VkRadioButton::TVkRadioButton>(this, grpRadio, name.c_str());
    radio->SetCaption(radioCaptions[i]);
    radio->SetBounds(12, 20 + i * 22, 120, 17);
    radioButtons.push_back(radio);
  }
  // The middle mode, 排入队列, starts checked.
  radioButtons[1]->SetChecked(true);
  auto* spinLabel = Make<vcl::TLabel>(this, grpRadio, "lblCount");
  spinLabel->SetCaption("次数");
  spinLabel->SetBounds(140, 24, spinLabel->Width(), spinLabel->Height());
  seCount = Make<VkSpin::TVkSpinEdit>(this, grpRadio, "seCount");
  // The range 1 to 99 is set before the value 12.
  seCount->SetMinValue(1);
  seCount->SetMaxValue(99);
  seCount->SetBounds(140, 42, 70, 22);
  seCount->SetValue(12);

  // A two-column radio group.
  rgColumns = Make<VkRadioGroup::TVkRadioGroup>(this, tsControls, "rgColumns");
  rgColumns->SetCaption("TVkRadioGroup（两栏）");
  rgColumns->SetColumns(2);
  // Four items in two columns give two rows.
  for (const char* item : {"单据日", "验收日", "过账日", "到货日"}) rgColumns->Items()->Add(item);
  // Index 1 selects 验收日.
  rgColumns->SetItemIndex(1);
  rgColumns->SetBounds(8, 240, 230, 76);

  // The page control with drawn tabs.
  pgDrawn = Make<ExtPage::TExtPageControl>(this, tsControls, "pgDrawn");
  pgDrawn->SetBounds(246, 240, 474, 170);
  const char* pages[][2] = {{"tsGeneral", "一般"}, {"tsDetail", "明细"}, {"tsNote", "备注"}};
  for (const auto& [name, caption] : pages) {
    auto* page = Make<vcl::TTabSheet>(this, pgDrawn, name);
    page->SetPageControl(pgDrawn);
    page->SetCaption(caption);
    // Made with new, owned by the form and left unnamed, unlike the controls made through Make.
    auto* note = new vcl::TLabel(this);
    note->SetParent(page);
    note->SetCaption(std::string("TExtPageControl：") + caption + "页");
    note->SetBounds(12, 12, note->Width(), note->Height());
  }
  pgDrawn->SetActivePageIndex(0);
}

// Takes only --screenshot and --page, each followed by a value. A repeated option overwrites the
// earlier one.
bool ParseOptions(const std::vector<std::string>& args, TOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg != "--screenshot" && arg != "--page") {
      error = "unknown option " + arg;
      return false;
    }
    if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return false;
    }
    // Moves i past the value, so the loop resumes at the next option.
    const std::string& value = args[++i];
    if (arg == "--screenshot") {
      if (value.empty()) {
        error = "--screenshot needs a file name";
        return false;
      }
      options.Screenshot = value;
      continue;
    }
    int page = 0;
    // The whole text must parse as an int from 1 upward. "2" gives Page 2. "2x" fails because end
    // stops before x. "0" and "-1" fail on page < 1, and a number too large for an int fails on
    // ec.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), page);
    if (ec != std::errc() || end != value.data() + value.size() || page < 1) {
      error = "--page needs a page number from 1, not " + value;
      return false;
    }
    options.Page = page;
  }
  return true;
}

bool SaveWindowImage(vcl::TCustomForm* form, const std::string& file, std::string& error) {
  // A form whose window handle was never allocated cannot be grabbed.
  if (form == nullptr || !form->HandleAllocated()) {
    error = "the window has not been made";
    return false;
  }
  // Renders the form's widget into a pixmap.
  const QPixmap image = form->Handle()->grab();
  if (image.isNull()) {
    error = "the window could not be rendered";
    return false;
  }
  // Always writes PNG, whatever extension the file name has.
  if (!image.save(QString::fromStdString(file), "PNG")) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

}  // namespace Gallery
