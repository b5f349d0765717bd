// Condition schemes of the generic window: the scheme list and its server
// records (loading, saving, opening, deleting and renaming in place).

#include <exception>
#include <string>

#include "framework/BaseGene.h"
#include "outside/AppServer.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/remote/ClientDataSet.h"
#include "platform/vcl/Forms.h"
#include "runtime/CodeConverter.h"
#include "runtime/LibStrs.h"

namespace BaseGene {

using platform::Variant;

namespace {

// Compared with the string's size, so the limit counts bytes: a name of multibyte characters
// reaches it in fewer characters.
constexpr size_t kLongestName = 20;  // bytes, as a renamed scheme may take

// The hourglass for as long as the object lives.
class THourGlass {
 public:
  // The destructor sets the default cursor, not the one shown before, so with nested hourglasses
  // the first to end brings the arrow back.
  THourGlass() { vcl::Screen->SetCursor(vcl::crHourGlass); }
  ~THourGlass() { vcl::Screen->SetCursor(vcl::crDefault); }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;
};

// Usable only as a non-null dispatch interface; an unassigned or differently typed variant counts
// as no server.
bool HoldsServer(const Variant& server) {
  return server.Type() == platform::VarType::Dispatch && server.AsDispatch() != nullptr;
}

// Makes the scheme of Key the current row. Names are matched exactly:
// schemes whose names differ in letter case alone are different schemes.
bool LocateScheme(platform::remote::TClientDataSet& rows, const Variant& key) {
  // An inactive data set fails at once; the key's three values follow the field order NCONDITION,
  // CREATOR, PROGRAMME, as SchemeKey builds them.
  return rows.Active() && rows.Locate("NCONDITION;CREATOR;PROGRAMME", key, false);
}

}  // namespace

// Only the name is converted to the data encoding, matching how SaveScheme stores NCONDITION; user
// and program codes go as they are.
Variant TfrmBaseGene::SchemeKey(const std::string& name) {
  return platform::VarArrayOf(
      {VkConverter()->UIToData(Variant(name)), Variant(UserID), Variant(ProgramCode)});
}

// Each column gets the widest of its header and its texts, plus the image width and 4 in the first
// column, plus 14; e.g. header 40, caption 60, 16-pixel images: max(40, 60 + 20) = 80, width 94.
// An item without the column's sub-item counts as empty.
void TfrmBaseGene::SizeSchemeColumns() {
  vcl::TListColumns* columns = lstCondition->Columns();
  vcl::TCanvas* canvas = lstCondition->Canvas();
  for (int c = 0; c < columns->Count(); ++c) {
    int width = canvas->TextWidth(columns->Items(c)->Caption());
    for (int i = 0; i < lstCondition->Items()->Count(); ++i) {
      vcl::TListItem* item = lstCondition->Items()->Item(i);
      const std::string text =
          c == 0 ? item->Caption()
                 : (item->SubItems()->Count() >= c ? item->SubItems()->Get(c - 1) : "");
      // The first column also shows the item's small image.
      const int image =
          c == 0 && lstCondition->SmallImages() ? lstCondition->SmallImages()->Width() + 4 : 0;
      width = std::max(width, canvas->TextWidth(text) + image);
    }
    columns->Items(c)->SetWidth(width + 14);
  }
}

// False without a server. The list is filled in list style and its style put back afterwards; on
// an exception the rows added so far stay and the result is false, but the columns are still
// sized.
bool TfrmBaseGene::RefreshSchemeList() {
  if (!HoldsServer(AppServer)) return false;
  vcl::TListItems* items = lstCondition->Items();
  const vcl::TViewStyle style = lstCondition->ViewStyle();
  bool loaded = false;
  items->BeginUpdate();
  {
    THourGlass hourGlass;
    try {
      lstCondition->SetViewStyle(vcl::vsList);
      items->Clear();
      // The server table is loaded for this user and program before the data set is reopened, so
      // the rows read are the fresh ones.
      Outside::LoadTable(AppServer, UserID, ProgramCode);
      ClientDataSet1->Close();
      ClientDataSet1->Open();
      ClientDataSet1->First();
      while (!ClientDataSet1->Eof()) {
        vcl::TListItem* item = items->Add();
        item->SetCaption(platform::VarToStr(
            VkConverter()->DataToUI(ClientDataSet1->FieldByName("NCONDITION")->Value())));
        item->SetImageIndex(0);
        const platform::DateTime created =
            LibStrs::YmdToDate(ClientDataSet1->FieldByName("CREATE_DATE")->AsString());
        // A creation date that converts to day 0 shows as an empty cell.
        item->SubItems()->Add(created.Value == 0 ? "" : platform::DateToStr(created));
        ClientDataSet1->Next();
      }
      loaded = true;
    } catch (const std::exception& e) {
      // The platform shows what went wrong; the list keeps what it got.
      vcl::Application->ShowException(e);
    }
    lstCondition->SetViewStyle(style);
  }
  items->EndUpdate();
  SizeSchemeColumns();
  return loaded;
}

// Seven fields, indices 0 to 6; the stored property list is SchemeProperties, while Properties
// only chooses which values are read into the value text.
bool TfrmBaseGene::SaveScheme(const std::string& properties, const std::string& name,
                              bool replace) {
  try {
    const std::string values = SchemeValueText(properties);
    Variant record = platform::VarArrayCreate({{0, 6}});
    record[0] = VkConverter()->UIToData(Variant(name));
    record[1] = Variant(UserID);
    // Today, through DateAdd with zero days, in the form LibStrs gives it.
    record[2] = Variant(LibStrs::DateAdd(Variant(platform::Date()), "D", 0));
    record[3] = Variant(ProgramCode);
    record[4] = Variant(SchemeProperties);
    record[5] = VkConverter()->UIToData(Variant(values));
    record[6] = Variant(replace);
    const std::string answer = platform::VarToStr(Outside::InsertConTable(AppServer, record));
    // An empty answer is success; any other text is recorded in the trail, not shown, and the
    // result is false.
    if (answer.empty()) return true;
    RecordError(answer);
  } catch (const std::exception& e) {
    RecordError(e.what());
  }
  return false;
}

void TfrmBaseGene::btnInsertClick(vcl::TObject*) {
  // The field being left runs its exit check before anything is saved;
  // the job window carries on when no entry error stands.
  if (pnlCondition->CanFocus()) pnlCondition->SetFocus();
}

// Nothing happens without a selection or when the local data set has no row of that name; R;200235
// reports a partial restore, and SchemeOpened runs in either case.
void TfrmBaseGene::btnOpenClick(vcl::TObject*) {
  vcl::TListItem* item = lstCondition->Selected();
  if (!item) return;
  try {
    if (!LocateScheme(*ClientDataSet1, SchemeKey(item->Caption()))) return;
    const std::string properties = ClientDataSet1->FieldByName("SCONDITION")->AsString();
    const std::string values = platform::VarToStr(
        VkConverter()->DataToUI(ClientDataSet1->FieldByName("VCONDITION")->Value()));
    THourGlass hourGlass;
    if (!RestoreScheme(properties, values))
      ShowMessage("R", "200235", vcl::MsgDlgButtons({vcl::mbOK}), {});
    SchemeOpened();
  } catch (const std::exception& e) {
    vcl::Application->ShowException(e);
  }
}

// The caption is appended to the confirmation text; a non-empty server answer becomes an
// exception, is shown, and the list is not reloaded.
void TfrmBaseGene::btnDeleteClick(vcl::TObject*) {
  vcl::TListItem* item = lstCondition->Selected();
  if (!item) return;
  std::string question;
  GetLangMessage("TfrmBaseGene", "sDeleteProj", question, true, "确实要删除此方案吗？");
  if (ShowMessageDialog(question + item->Caption(), vcl::mtConfirmation,
                        vcl::MsgDlgButtons({vcl::mbYes, vcl::mbNo})) != vcl::mrYes)
    return;
  try {
    const std::string answer =
        platform::VarToStr(Outside::DeleteConTable(AppServer, SchemeKey(item->Caption())));
    if (!answer.empty()) throw platform::Exception(answer);
  } catch (const std::exception& e) {
    vcl::Application->ShowException(e);
    return;
  }
  RefreshSchemeList();
}

// Every refusal shows its message and sets the edited text back to the old caption; checks run in
// order: blank, too long, duplicate (exact case), unchanged.
void TfrmBaseGene::lstConditionEdited(vcl::TObject*, vcl::TListItem* item, std::string& text) {
  const std::string old = item->Caption();
  auto refuse = [&](const char* key, const char* fallback) {
    std::string message;
    GetLangMessage("TfrmBaseGene", key, message, true, fallback);
    ShowMessageDialog(message, vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
    text = old;
  };
  if (platform::Trim(text).empty()) return refuse("sProjNameEmpty", "方案名不可空白!");
  // The length is taken before trimming, so surrounding blanks count.
  if (text.size() > kLongestName) return refuse("sProjNameError", "方案名长度不可大于20!");
  for (int i = 0; i < lstCondition->Items()->Count(); ++i) {
    const vcl::TListItem* other = lstCondition->Items()->Item(i);
    if (other != item && other->Caption() == text)
      return refuse("sProjNameExist", "此方案名称已经存在！");
  }
  // Reached only after the duplicate check, which skips the edited item itself; an unchanged name
  // makes no server call.
  if (text == old) return;
  try {
    const Variant oldKey = SchemeKey(old);
    const std::string answer =
        platform::VarToStr(Outside::ChangeConName(AppServer, oldKey, SchemeKey(text)));
    if (!answer.empty()) {
      // A failed rename shows the refusal and then the server's own text through the exception
      // handler, which also restores the old name.
      refuse("sFailedRename", "更改方案名失败!");
      throw platform::Exception(answer);
    }
    // The local row takes the new name; the next reload shows the server's.
    if (LocateScheme(*ClientDataSet1, oldKey)) {
      ClientDataSet1->Edit();
      ClientDataSet1->FieldByName("NCONDITION")->SetValue(VkConverter()->UIToData(Variant(text)));
      ClientDataSet1->Post();
    }
  } catch (const std::exception& e) {
    text = old;
    vcl::Application->ShowException(e);
  }
}

}  // namespace BaseGene
