#pragma once

// Notification recipients: the recipient list a job carries (environment
// field 12) read into the rows of the recipients grid and written back, the
// portal's user list asked for and read, and the recipients dialog
// (TfrmNotify) that edits the list.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/AlignGrid.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/VKForm.h"

namespace BaseGene {
class TfrmBaseGene;
}

namespace VkNotify {

/* The recipient types; a dialog keeps one of them (the portal's when the
   company runs the portal). */
inline constexpr char kSystemUserType[] = "1.系统用户";
inline constexpr char kPortalUserType[] = "5.Portal用户";

/* A row of the recipients grid: code, name, mobile, mail, type line, and
   the three delivery flags (message, short message, mail) as "Y" or "N"
   (or "" for a box never set). */
using TRecipientRow = std::array<std::string, 8>;

/* The rows of a recipient list (at least one, empty when the text is not a
   list, such as "N", or is one SafeXml refuses: a document type, entity
   declarations, too large or too deep). Every recipient element of the
   list is read, in the list's order, whatever its number. TypeLine: the kept type line, shown
   for a recipient whose type is its first character. */
std::vector<TRecipientRow> LoadRecipients(const std::string& list, const std::string& typeLine);

/* The list of the rows with a code, numbered R1, R2, ... in their order (an
   empty row between them leaves no gap), or "N" when there is none. */
std::string BuildRecipients(const std::vector<TRecipientRow>& rows);

/* The request for the portal's method "PORTAL.getAllUser" (the language by
   the system code page: "936", "950" or any other). */
std::string PortalRequest(const std::string& userId, const std::string& companyId,
                          const std::string& systemCodePage);

/* The portal's answer read: on success (Status code "0") the users as
   [Id, Name] pairs in the answer's order; otherwise Failure gets the
   answer's description (or why the answer cannot be read). */
struct TPortalUsers {
  bool Ok = false;
  std::vector<std::pair<std::string, std::string>> Users;
  std::string Failure;
};
TPortalUsers ReadPortalUsers(const std::string& response);

/* Calls a web service's method through the library "CallWebService.dll"
   (loaded by name from the program's folder, else from the search path,
   and kept loaded): the request goes out, the answer comes back through a
   temporary file "~Mubao_<time>.tmp" in the temporary folder, which is
   deleted. The answer in the system's code page (read as UTF-8 unless it
   declares another encoding); "" when the library or its export is missing
   or the service gave nothing. When the program's last command-line
   argument is "T", a message first pauses the call. */
std::string InvokeWebService(const std::string& endpoint, const std::string& method,
                             const std::string& request);
/* The library InvokeWebService loads instead of the one it looks for
   (tests); empty: the usual search. */
void SetWebServiceLibrary(const std::string& path);

/* Edits List in the recipients dialog, owned by the job window Owner (who
   gives the user and company and the user lookup); PortalStarted ("Y" when
   the company runs the portal) and PortalAddress (its web service) decide
   where recipients are picked from. The list built when the user confirmed
   ("N" for an empty grid), else List unchanged. */
std::string EditRecipients(BaseGene::TfrmBaseGene* owner, const std::string& list,
                           const std::string& portalStarted, const std::string& portalAddress);

/* The recipients dialog "被通知人": one grid row per recipient (code with a
   lookup button, name, mobile, mail, type, and the message, short-message
   and mail boxes). */
class TfrmNotify : public VKForm::TVKForm {
  VCL_CLASS_INFO()
 public:
  TfrmNotify(BaseGene::TfrmBaseGene* owner, const std::string& portalStarted,
             const std::string& portalAddress);

  vcl::TStringAlignGrid* grReceive = nullptr;
  vcl::TMemo* me04 = nullptr;       // hidden: the hint of column 0
  vcl::TMemo* me01 = nullptr;       // hidden: the type line kept
  vcl::TBitBtn* BitBtn1 = nullptr;  // "确定", default: builds ResultXml
  vcl::TBitBtn* BitBtn2 = nullptr;  // "取消", cancel

  std::string PortalStarted;
  std::string PortalAddress;
  /* The list built by BitBtn1. */
  std::string ResultXml;

  /* The type line the dialog keeps ("1.系统用户" or "5.Portal用户"). */
  std::string TypeLine() const;
  /* Fills the grid from a recipient list (one empty row when it holds
     none). */
  void LoadRecipients(const std::string& list);
  /* The list of the grid's rows that have a code, or "N". */
  std::string BuildRecipients() const;
  /* The portal's answer with its users, or "" (no address, no answer, or a
     failure, which is shown). */
  std::string PortalUsersXml();

  // Handlers (published methods).
  /* The base window's creation; the type line kept (the portal's when the
     portal is in use and has an address), the columns' editors, the
     captions converted, the header texts from the language packages. */
  void FormCreate(vcl::TObject* sender);
  /* F2 in the grid or its editor: the edit button. */
  void FormKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
  void BitBtn1Click(vcl::TObject* sender);
  /* Picks the current row's recipient from the user lookup or, when the
     portal is in use, from the portal's users (column 0 of a data row of
     the editable grid only). */
  void grReceiveEditButtonClick(vcl::TObject* sender);
  /* Down on the last row appends a row; Ctrl+Delete deletes the current row
     (the only one is emptied). */
  void grReceiveKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
  /* Column 0 hints me04's line while the grid is editable; no other cell
     has a hint. */
  void grReceiveShowHintCell(vcl::TObject* sender, int col, int row, std::string& hint,
                             bool& canShow);

 private:
  void SetRow(int row, const TRecipientRow& values);
  TRecipientRow RowAt(int row) const;

  BaseGene::TfrmBaseGene* owner_;
};

}  // namespace VkNotify
