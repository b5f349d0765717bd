/*
 * Defines a modal dialog that lists portal users in a two-column grid (user number and name) and
 * reports the row that is picked. The constructor builds the controls from kParts, sets up the
 * grid and shows an empty list; ShowUsers then fills the grid. On closing, FormCloseQuery copies
 * the current row into PickedUser, which PickPortalUser reads after ShowModal returns OK. A
 * double-click on the grid closes the dialog with OK, just as the default button does.
 */
#include "notify/PortalUser.h"

#include <algorithm>

#include "platform/vcl/WindowTable.h"

namespace PortalUser {

namespace {

using F = TfrmPortalUser;

// clang-format off
const WindowTable::Part<F> kParts[] = {
    // part, parent, caption, place, hint, settings, handlers
    {VK_PART(F, grUser), "", nullptr, {4, 4, 351, 382}, nullptr, {},
     {VK_ON(F, OnDblClick, grUserDblClick)}},
    {VK_PART(F, BitBtn1), "", "确定", {198, 394, 75, 25}, nullptr,
     {"Default=True", "ModalResult=1"}},
    {VK_PART(F, BitBtn2), "", "取消", {280, 394, 75, 25}, nullptr,
     {"Cancel=True", "ModalResult=2"}},
};
// clang-format on

}  // namespace

const vcl::TClassInfo* TfrmPortalUser::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmPortalUser>;
  // The info is built once, on the first call, and registers both handlers under their names.
  static const vcl::TClassInfo info("TfrmPortalUser", VKDialogCF::TfrmVKDialog::StaticClassInfo(),
                                    {},
                                    {
                                        P::PublishedMethod<&F::FormCloseQuery>("FormCloseQuery"),
                                        P::PublishedMethod<&F::grUserDblClick>("grUserDblClick"),
                                    });
  return &info;
}

TfrmPortalUser::TfrmPortalUser(vcl::TComponent* owner) : VKDialogCF::TfrmVKDialog(owner) {
  SetName("frmPortalUser");
  SetCaption("Portal 用户信息查询");
  SetClientWidth(359);
  SetClientHeight(426);
  // Build creates the grid and both buttons before the grid settings below are applied to it.
  WindowTable::Build(*this, kParts);
  grUser->SetColCount(2);
  grUser->SetFixedCols(0);
  grUser->SetColWidths(0, 154);
  grUser->SetColWidths(1, 143);
  grUser->SetOptions(vcl::GridOption(vcl::goFixedVertLine) | vcl::GridOption(vcl::goFixedHorzLine) |
                     vcl::GridOption(vcl::goVertLine) | vcl::GridOption(vcl::goHorzLine) |
                     vcl::GridOption(vcl::goRowSelect));
  ShowUsers({});
  OnCloseQuery = vcl::MakeEvent<&F::FormCloseQuery>(this);
}

void TfrmPortalUser::ShowUsers(const std::vector<TUserPair>& users) {
  // Dropping to two rows first discards earlier data rows. Row 1 is then blanked, so an empty list
  // shows no leftover names.
  grUser->SetRowCount(2);
  grUser->SetCells(0, 1, "");
  grUser->SetCells(1, 1, "");
  // Example: three users give four rows, the header plus three; an empty list still gives two.
  grUser->SetRowCount(std::max(static_cast<int>(users.size()) + 1, 2));
  grUser->SetCells(0, 0, "用户编号");
  grUser->SetCells(1, 0, "用户名称");
  for (size_t i = 0; i < users.size(); ++i) {
    grUser->SetCells(0, static_cast<int>(i) + 1, users[i].first);
    grUser->SetCells(1, static_cast<int>(i) + 1, users[i].second);
  }
}

void TfrmPortalUser::FormCloseQuery(vcl::TObject*, bool&) {
  // This runs on every close, including Cancel, and the caller decides by the modal result. With
  // an empty list the blank row is read, so the pair holds empty strings.
  PickedUser = {grUser->Cells(0, grUser->Row()), grUser->Cells(1, grUser->Row())};
}

void TfrmPortalUser::grUserDblClick(vcl::TObject*) { SetModalResult(vcl::mrOk); }

std::pair<bool, TUserPair> PickPortalUser(vcl::TComponent* owner,
                                          const std::vector<TUserPair>& users) {
  auto* dialog = vcl::Create<TfrmPortalUser>(owner);
  std::pair<bool, TUserPair> result{false, {}};
  try {
    dialog->ShowUsers(users);
    // An OK close whose first cell is blank, as with the blank row of an empty list, counts as no
    // pick.
    if (dialog->ShowModal() == vcl::mrOk && !dialog->PickedUser.first.empty())
      result = {true, dialog->PickedUser};
  } catch (...) {
    // The dialog is freed before the exception propagates, so it does not stay alive under the
    // owner.
    dialog->Free();
    throw;
  }
  dialog->Free();
  return result;
}

}  // namespace PortalUser
