/*
 * Calls the portal's web service through a dynamically loaded library and runs the recipients
 * dialog. InvokeWebService loads the library, lets its exported function write the answer to a
 * temporary file, and reads that file back in the system code page. TfrmNotify lays out an
 * eight-column grid from a part table and fills it from the recipient list text through the free
 * LoadRecipients. It lets the user pick recipients from a system lookup or from the portal's user
 * list, and on OK writes the rows back through the free BuildRecipients into ResultXml.
 * EditRecipients creates, runs and frees the dialog, and returns the new list, or the old one
 * unless OK was chosen.
 */
#include "notify/VkNotify.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "framework/BaseGene.h"
#include "notify/LibXml.h"
#include "notify/PortalUser.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/WindowTable.h"

namespace VkNotify {

namespace {

// A function-local static, so the path exists before its first use; SetWebServiceLibrary writes it
// and every load reads it.
std::string& WebServiceLibrary() {
  static std::string path;
  return path;
}

// The program's last command-line argument ("" without one).
std::string LastArgument() {
  // The file holds the arguments separated by NUL bytes. The first one, the program itself, is
  // skipped, so for the arguments "prog a T" the result is "T", and it is empty when there are no
  // arguments.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string argument, last;
  int count = 0;
  while (std::getline(in, argument, '\0')) {
    if (count++ > 0) last = argument;
  }
  return last;
}

void* LoadWebServiceLibrary() {
  // Once a path is set, only that path is tried, and a failure returns null instead of falling
  // back to the folder or the bare name.
  if (!WebServiceLibrary().empty()) return dlopen(WebServiceLibrary().c_str(), RTLD_NOW);
  const std::string beside =
      platform::IncludeTrailingPathDelimiter(platform::ProgramFolder()) + "CallWebService.dll";
  if (void* library = dlopen(beside.c_str(), RTLD_NOW)) return library;
  return dlopen("CallWebService.dll", RTLD_NOW);
}

// An answer in the system's code page: read as UTF-8 unless it declares
// another encoding (then it is taken as it is).
std::string AnswerText(const std::string& bytes) {
  static const std::regex kDeclared(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']*)["'])",
                                    std::regex::icase);
  std::smatch declared;
  // Only the first 200 bytes are searched for an encoding declaration.
  const std::string head = bytes.substr(0, 200);
  // For example, encoding="GB2312" returns the bytes unchanged, while no declaration or
  // encoding="utf-8" (compared without case) converts the answer from UTF-8.
  if (std::regex_search(head, declared, kDeclared) &&
      !platform::SameText(declared[1].str(), "UTF-8"))
    return bytes;
  return platform::WideToBytes(platform::Utf8ToWide(bytes), platform::CP_SYSTEM);
}

}  // namespace

void SetWebServiceLibrary(const std::string& path) { WebServiceLibrary() = path; }

std::string InvokeWebService(const std::string& endpoint, const std::string& method,
                             const std::string& request) {
  std::string result;
  // The name is built from the current time down to milliseconds, so calls made in different
  // milliseconds use different files.
  const std::string file = platform::IncludeTrailingPathDelimiter(platform::TempDir()) + "~Mubao_" +
                           platform::FormatDateTime("yyyymmddhhnnsszzz", platform::Now()) + ".tmp";
  void* library = LoadWebServiceLibrary();  // kept loaded
  // A last argument of "T", in either case, halts on a message box before the service call.
  if (platform::UpperCase(LastArgument()) == "T")
    vcl::MessageDlg("跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。", vcl::mtCustom,
                    vcl::MsgDlgButtons({vcl::mbOK}));
  using TCall = void (*)(const char*, const char*, const char*, const char*);
  auto call = library ? reinterpret_cast<TCall>(dlsym(library, "CallWebServiceFx")) : nullptr;
  // When the library or its CallWebServiceFx export cannot be found, the result is empty and no
  // temporary file is involved.
  if (!call) return result;
  // The arguments are passed as endpoint, method, request and then the file the answer is to be
  // written to.
  call(endpoint.c_str(), method.c_str(), request.c_str(), file.c_str());
  std::ifstream in(file, std::ios::binary);
  // When the function wrote no file, the result stays empty.
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    result = AnswerText(text.str());
  }
  // The temporary file is removed whether or not it could be read.
  std::remove(file.c_str());
  return result;
}

// ---------------------------------------------------------------------------
// The recipients dialog.

namespace {

using F = TfrmNotify;

// The package name under which GetLangMessage looks up the translated grid headers.
constexpr char kPackage[] = "TfrmNotify";
constexpr char kPortalError[] = "Call portal webservice error! ";

struct TColumn {
  const char* Header;
  int Width;
};
// Header and width for each grid column, indexed by column: 0 is the ID with an edit button, 4 the
// type pick list, and 5 to 7 the Y/N check boxes.
const TColumn kColumns[8] = {{"收件人", 47}, {"姓名", 50}, {"手机号码", 80}, {"邮箱地址", 133},
                             {"类型", 68},   {"消息", 33}, {"短信", 32},     {"邮件", 32}};

// clang-format off
const WindowTable::Part<F> kParts[] = {
    // part, parent, caption, place, hint, settings, handlers
    {VK_PART(F, grReceive), "", nullptr, {4, 4, 486, 214}, nullptr, {"ShowHint=True"},
     {VK_ON(F, OnEditButtonClick, grReceiveEditButtonClick), VK_ON(F, OnKeyDown, grReceiveKeyDown),
      VK_ON(F, OnShowHintCell, grReceiveShowHintCell)}},
    {VK_PART(F, me04), "", nullptr, {8, 40, 185, 21}, nullptr,
     {"Visible=False", "Lines=[F2]系统用户开窗"}},
    {VK_PART(F, me01), "", nullptr, {8, 64, 185, 41}, nullptr,
     {"Visible=False", "Lines=1.系统用户|5.Portal用户"}},
    {VK_PART(F, BitBtn1), "", "确定", {334, 226, 75, 25}, nullptr, {"Default=True"},
     {VK_ON(F, OnClick, BitBtn1Click)}},
    {VK_PART(F, BitBtn2), "", "取消", {415, 226, 75, 25}, nullptr,
     {"Cancel=True", "ModalResult=2"}},
};
// clang-format on

vcl::TGridOptions NotifyGridOptions() {
  using vcl::GridOption;
  // goEditing also enables the edit-button lookup and the column-0 hint, both of which check for
  // this flag.
  return GridOption(vcl::goFixedVertLine) | GridOption(vcl::goFixedHorzLine) |
         GridOption(vcl::goVertLine) | GridOption(vcl::goHorzLine) | GridOption(vcl::goColSizing) |
         GridOption(vcl::goEditing) | GridOption(vcl::goAlwaysShowEditor);
}

}  // namespace

const vcl::TClassInfo* TfrmNotify::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmNotify>;
  static const vcl::TClassInfo info(
      "TfrmNotify", VKForm::TVKForm::StaticClassInfo(), {},
      {
          P::PublishedMethod<&F::FormCreate>("FormCreate"),
          P::PublishedMethod<&F::FormKeyDown>("FormKeyDown"),
          P::PublishedMethod<&F::BitBtn1Click>("BitBtn1Click"),
          P::PublishedMethod<&F::grReceiveEditButtonClick>("grReceiveEditButtonClick"),
          P::PublishedMethod<&F::grReceiveKeyDown>("grReceiveKeyDown"),
          P::PublishedMethod<&F::grReceiveShowHintCell>("grReceiveShowHintCell"),
      });
  return &info;
}

// A fixed 494 x 258 dialog; key preview lets FormKeyDown catch F2 before the grid does.
TfrmNotify::TfrmNotify(BaseGene::TfrmBaseGene* owner, const std::string& portalStarted,
                       const std::string& portalAddress)
    : VKForm::TVKForm(owner),
      PortalStarted(portalStarted),
      PortalAddress(portalAddress),
      owner_(owner) {
  SetName("frmNotify");
  SetCaption("被通知人");
  SetBorderStyle(vcl::bsDialog);
  SetClientWidth(494);
  SetClientHeight(258);
  SetKeyPreview(true);
  // The part table creates grReceive, the hidden memos me04 and me01, and both buttons, so they
  // must exist before the grid is configured below.
  WindowTable::Build(*this, kParts);
  grReceive->SetColCount(8);
  // One header row and one data row until LoadRecipients sets the real count.
  grReceive->SetRowCount(2);
  grReceive->SetFixedCols(0);
  grReceive->SetFixedRows(1);
  grReceive->SetDefaultRowHeight(18);
  grReceive->SetOptions(NotifyGridOptions());
  for (int i = 0; i < 8; ++i) {
    grReceive->SetColWidths(i, kColumns[i].Width);
    grReceive->SetCells(i, 0, kColumns[i].Header);
  }
  grReceive->SetCol(0);
  OnCreate = vcl::MakeEvent<&F::FormCreate>(this);
  OnKeyDown = vcl::MakeEvent<&F::FormKeyDown>(this);
}

void TfrmNotify::FormCreate(vcl::TObject* sender) {
  VKForm::TVKForm::FormCreate(sender);
  // One type line: the portal's when the portal is in use.
  vcl::TStrings* lines = me01->Lines();
  // The portal counts as in use only when PortalStarted is "Y" and an address is given. The line
  // for the unused user type is removed from me01, so TypeLine returns the remaining line.
  const bool portal = PortalStarted == "Y" && !PortalAddress.empty();
  const int gone = lines->IndexOf(portal ? kSystemUserType : kPortalUserType);
  if (gone >= 0) lines->Delete(gone);

  grReceive->SetColEditor(0, vcl::ceEditButton);
  grReceive->PickList(4)->Clear();
  // The type pick list offers exactly one entry: the current type line.
  grReceive->PickList(4)->Add(TypeLine());
  grReceive->SetColEditor(4, vcl::cePickList);
  for (int col = 5; col <= 7; ++col) {
    // The check columns store "Y" or "N", which is the form both the free LoadRecipients and
    // BuildRecipients use.
    grReceive->SetCheckValues(col, "Y", "N");
    grReceive->SetColEditor(col, vcl::ceCheckBox);
  }
  // Headers are reloaded after conversion, each defaulting to its kColumns text when no
  // translation is found.
  ConvertOnce();
  for (int i = 0; i < 8; ++i) {
    std::string header;
    GetLangMessage(kPackage, "Cells" + std::to_string(i) + "0", header, true, kColumns[i].Header);
    grReceive->SetCells(i, 0, header);
  }
}

std::string TfrmNotify::TypeLine() const {
  // Empty when me01 has no lines left.
  return me01->Lines()->Count() > 0 ? me01->Lines()->Get(0) : std::string();
}

void TfrmNotify::SetRow(int row, const TRecipientRow& values) {
  for (int col = 0; col < 8; ++col) grReceive->SetCells(col, row, values[col]);
}

TRecipientRow TfrmNotify::RowAt(int row) const {
  TRecipientRow values;
  for (int col = 0; col < 8; ++col) values[col] = grReceive->Cells(col, row);
  return values;
}

void TfrmNotify::LoadRecipients(const std::string& list) {
  // The free LoadRecipients returns at least one row, so the grid always keeps at least one data
  // row below the header.
  const std::vector<TRecipientRow> rows = VkNotify::LoadRecipients(list, TypeLine());
  grReceive->SetRowCount(2);
  SetRow(1, {});
  grReceive->SetRowCount(static_cast<int>(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) SetRow(static_cast<int>(i) + 1, rows[i]);
}

std::string TfrmNotify::BuildRecipients() const {
  std::vector<TRecipientRow> rows;
  // Row 0 holds the headers and is skipped; rows with an empty ID are dropped by the free
  // BuildRecipients.
  for (int row = 1; row < grReceive->RowCount(); ++row) rows.push_back(RowAt(row));
  return VkNotify::BuildRecipients(rows);
}

void TfrmNotify::BitBtn1Click(vcl::TObject*) {
  grReceive->SetEditorMode(false);  // what is being typed counts
  ResultXml = BuildRecipients();
  SetModalResult(vcl::mrOk);
}

std::string TfrmNotify::PortalUsersXml() {
  // Without an address, an empty answer makes the caller do nothing.
  if (PortalAddress.empty()) return {};
  // The request is built in the system code page and converted to UTF-8 before it is sent.
  const std::string request = PortalRequest(owner_->UserID, owner_->CompanyID, SystemCodePage());
  std::string response;
  try {
    response =
        InvokeWebService(PortalAddress, "PORTAL.getAllUser",
                         platform::WideToUtf8(platform::BytesToWide(request, platform::CP_SYSTEM)));
  } catch (const std::exception& e) {
    vcl::ShowMessage(kPortalError + std::string(e.what()) + "\n\rResult:" + response);
    return {};
  }
  // An empty answer, for example when the library is missing, ends quietly without a message.
  if (response.empty()) return {};
  const TPortalUsers users = ReadPortalUsers(response);
  if (!users.Ok) {
    vcl::ShowMessage(kPortalError + std::string("\n\r") + users.Failure);
    return {};
  }
  // The raw answer is returned; the caller parses it again to obtain the users.
  return response;
}

void TfrmNotify::grReceiveEditButtonClick(vcl::TObject*) {
  // Only when editing is enabled, the current column is 0 and the current row is a data row.
  if (!(grReceive->Options() & vcl::GridOption(vcl::goEditing))) return;
  const int row = grReceive->Row();
  if (grReceive->Col() != 0 || row < grReceive->FixedRows()) return;
  // Any value other than "Y" uses the system user lookup.
  if (PortalStarted != "Y") {
    platform::Variant found;
    owner_->OpenLookup("VRKMA", "04", found, false, "", platform::Variant(""));
    // The lookup must yield a non-empty array whose first element is itself an array.
    if (!found.IsArray() || found.HighBound() < found.LowBound()) return;
    const platform::Variant user = found[found.LowBound()];
    if (!user.IsArray()) return;
    for (int col = 0; col < 4; ++col) {
      const int at = user.LowBound() + col;
      // The first four values of that array fill columns 0 to 3, and any missing position writes
      // "".
      grReceive->SetCells(col, row, at <= user.HighBound() ? platform::VarToStr(user[at]) : "");
    }
  } else {
    const std::string answer = PortalUsersXml();
    if (answer.empty()) return;
    const auto [confirmed, user] = PortalUser::PickPortalUser(this, ReadPortalUsers(answer).Users);
    if (!confirmed) return;
    grReceive->SetCells(0, row, user.first);
    grReceive->SetCells(1, row, user.second);
  }
  // Whichever source was used, column 4 gets the type line and column 5 is set to "Y"; columns 6
  // and 7 are left as they were.
  grReceive->SetCells(4, row, TypeLine());
  grReceive->SetCells(5, row, "Y");
}

void TfrmNotify::FormKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift) {
  // F2 with no modifier keys opens the picker only while the grid has the focus; the key is zeroed
  // so the grid does not handle it as well.
  if (key != vcl::VK_F2 || shift != 0 || ActiveControl() != grReceive) return;
  key = 0;
  grReceiveEditButtonClick(grReceive);
}

void TfrmNotify::grReceiveKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift) {
  const int row = grReceive->Row();
  // Down on the last row appends a blank row and moves to it.
  if (key == vcl::VK_DOWN && shift == 0 && row == grReceive->RowCount() - 1) {
    key = 0;
    grReceive->SetRowCount(grReceive->RowCount() + 1);
    grReceive->SetRow(row + 1);
  } else if (key == vcl::VK_DELETE && shift == vcl::ssCtrl) {
    key = 0;
    grReceive->SetEditorMode(false);
    if (grReceive->RowCount() - grReceive->FixedRows() <= 1) {
      SetRow(row, {});
      return;
    }
    for (int r = row; r + 1 < grReceive->RowCount(); ++r) SetRow(r, RowAt(r + 1));
    grReceive->SetRowCount(grReceive->RowCount() - 1);
  }
}

void TfrmNotify::grReceiveShowHintCell(vcl::TObject*, int col, int, std::string& hint,
                                       bool& canShow) {
  const bool editable = grReceive->Options() & vcl::GridOption(vcl::goEditing);
  // Only column 0 shows a hint, and only while editing is enabled and me04 still has a first line.
  if (col == 0 && editable && me04->Lines()->Count() > 0) {
    hint = me04->Lines()->Get(0);
  } else {
    canShow = false;
  }
}

std::string EditRecipients(BaseGene::TfrmBaseGene* owner, const std::string& list,
                           const std::string& portalStarted, const std::string& portalAddress) {
  // The original list is returned unless OK is chosen. The dialog is freed on both paths, and any
  // exception is rethrown after it is freed.
  auto* dialog = vcl::Create<TfrmNotify>(owner, portalStarted, portalAddress);
  std::string result = list;
  try {
    dialog->LoadRecipients(list);
    if (dialog->ShowModal() == vcl::mrOk) result = dialog->ResultXml;
  } catch (...) {
    dialog->Free();
    throw;
  }
  dialog->Free();
  return result;
}

}  // namespace VkNotify
