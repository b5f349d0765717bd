#pragma once

#include <string>
#include <utility>
#include <vector>

#include "notify/VKDialogCF.h"
#include "platform/vcl/AlignGrid.h"
#include "platform/vcl/Buttons.h"

/* The portal's users to choose a recipient from (TfrmPortalUser). */
namespace PortalUser {

using TUserPair = std::pair<std::string, std::string>;  // [Id, Name]

/* Shows Users (one row each, in order) in a dialog owned by Owner and
   frees it. {true, [Id, Name] of the chosen row} when the user confirmed a
   row that holds a user, else {false, ["", ""]} (also when the list was
   empty). */
std::pair<bool, TUserPair> PickPortalUser(vcl::TComponent* owner,
                                          const std::vector<TUserPair>& users);

class TfrmPortalUser : public VKDialogCF::TfrmVKDialog {
  VCL_CLASS_INFO()
 public:
  explicit TfrmPortalUser(vcl::TComponent* owner);

  vcl::TStringAlignGrid* grUser = nullptr;  // "用户编号", "用户名称"; whole rows, not editable
  vcl::TBitBtn* BitBtn1 = nullptr;          // "确定", default
  vcl::TBitBtn* BitBtn2 = nullptr;          // "取消", cancel

  /* [Id, Name] of the current row when the dialog closed. */
  TUserPair PickedUser;

  /* Fills the grid: a header row, then one row per user. */
  void ShowUsers(const std::vector<TUserPair>& users);

  // Handlers (published methods).
  /* Keeps the current row's two cells in PickedUser. */
  void FormCloseQuery(vcl::TObject* sender, bool& canClose);
  /* A double click on a row confirms it. */
  void grUserDblClick(vcl::TObject* sender);
};

}  // namespace PortalUser
