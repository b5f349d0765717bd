#pragma once

#include <memory>
#include <string>

#include "framework/DateRules.h"
#include "platform/core/Variant.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/VKForm.h"

namespace BaseGene {
class TfrmBaseGene;
}
namespace BtChkBox {
class TBitCheckBox;
}
namespace DBLabel {
class TDBLabel;
}
namespace VkSpin {
class TVkSpinEdit;
}

/* The scheme dialog (TfrmGeneCondition): the name a condition scheme is
   saved under, the replacement of a scheme of that name, and a date-shift
   rule for each of the window's date conditions. */
namespace GeneConditionCF {

/* Shows the dialog for Owner modally and frees it. [name as typed,
   DateFields, replace] when the user confirmed, ["", "", ""] when the
   dialog was cancelled or closed otherwise. The rules are left in Owner's
   SchemeDateRules, one record per date condition, in the order of the
   dialog's list. OwnDateFields is the count of the framework's date fields
   at the end of DateFields (4). */
platform::Variant ShowSchemeDialog(const std::string& dateFields, BaseGene::TfrmBaseGene* owner,
                                   int ownDateFields);

class TfrmGeneCondition : public VKForm::TVKForm {
  VCL_CLASS_INFO()
 public:
  /* Made for Owner (a generic window): captions converted, the owner's
     caption, the rules built (SetDateEnv) for DateFields. */
  TfrmGeneCondition(BaseGene::TfrmBaseGene* owner, const std::string& dateFields,
                    int ownDateFields);
  ~TfrmGeneCondition() override;

  DBLabel::TDBLabel* lblCondition = nullptr;  // "         方案名", attached to edConName
  vcl::TEdit* edConName = nullptr;            // at most 20 characters, the required colour
  vcl::TGroupBox* gbDateFields = nullptr;     // "日期字段"
  vcl::TLabel* lblPeriod13 = nullptr;         // "      条件"
  vcl::TComboBox* cbodatecondition = nullptr;
  vcl::TPanel* pnEdit = nullptr;  // a single date
  BtChkBox::TBitCheckBox* edSetDate = nullptr;
  vcl::TLabel* lblRunDay = nullptr;
  VkSpin::TVkSpinEdit* seSetDay1 = nullptr;  // -99..99
  vcl::TComboBox* cboSetDay1 = nullptr;      // "周", "月"
  vcl::TComboBox* cboSetDay2 = nullptr;      // "加/减", "第一天", "最后一天"
  VkSpin::TVkSpinEdit* seSetDay2 = nullptr;  // -999..999
  vcl::TLabel* lblDay = nullptr;
  vcl::TPanel* pnSp = nullptr;  // a range
  BtChkBox::TBitCheckBox* spDate_B = nullptr;
  vcl::TLabel* lblRunDay_B = nullptr;
  VkSpin::TVkSpinEdit* seSetDay_B1 = nullptr;
  vcl::TComboBox* cboSetDay_B1 = nullptr;
  vcl::TComboBox* cboSetDay_B2 = nullptr;
  VkSpin::TVkSpinEdit* seSetDay_B2 = nullptr;
  vcl::TLabel* lblDay_B = nullptr;
  BtChkBox::TBitCheckBox* spDate_E = nullptr;
  vcl::TLabel* lblRunDay_E = nullptr;
  VkSpin::TVkSpinEdit* seSetDay_E1 = nullptr;
  vcl::TComboBox* cboSetDay_E1 = nullptr;
  vcl::TComboBox* cboSetDay_E2 = nullptr;
  VkSpin::TVkSpinEdit* seSetDay_E2 = nullptr;
  vcl::TLabel* lblDay_E = nullptr;
  vcl::TButton* btnOk = nullptr;      // "确定"
  vcl::TButton* btnCancel = nullptr;  // "取消", cancel button

  /* The name was confirmed to replace an existing scheme. */
  bool Replace() const { return replace_; }
  /* True while the user edits the shown rule. */
  bool RuleEditing = false;

  // Handlers (published methods).
  /* An empty name: sEmptyProjName, the focus back. A name the owner's
     check "GENES" 01 finds: sReplaceProj, OK replaces, Cancel goes back to
     the name. Otherwise the dialog closes with OK. */
  void btnOkClick(vcl::TObject* sender);
  /* Enter moves to the next control. */
  void FormKeyPress(vcl::TObject* sender, char& key);
  /* Builds the date conditions and their rules into the owner's
     SchemeDateRules (emptied first). */
  void SetDateEnv(vcl::TObject* sender);
  void cbodateconditionChange(vcl::TObject* sender);
  void edSetDateClick(vcl::TObject* sender);
  void spDate_BClick(vcl::TObject* sender);
  void spDate_EClick(vcl::TObject* sender);
  void cboSetDay2Change(vcl::TObject* sender);
  void cboSetDay_B2Change(vcl::TObject* sender);
  void cboSetDay_E2Change(vcl::TObject* sender);
  void cboSetDay1Change(vcl::TObject* sender);
  void seSetDay1Change(vcl::TObject* sender);
  void seSetDay_B1Change(vcl::TObject* sender);
  void seSetDay1Enter(vcl::TObject* sender);
  void seSetDay_B1Enter(vcl::TObject* sender);
  /* Leaving a count or days field (not seSetDay2) empty, unreadable or 0
     gives "0". */
  void seSetDay1Exit(vcl::TObject* sender);
  void seSetDay_B1Exit(vcl::TObject* sender);

 private:
  /* The caption of a date edit no condition names: its own Caption, the
     text of a label of the owner attached to it, or its name. */
  std::string OwnCaption(vcl::TComponent& edit) const;

  BaseGene::TfrmBaseGene* owner_;
  std::string dateFields_;
  int ownDateFields_;
  bool replace_ = false;
  std::unique_ptr<DateRules::TRuleEditor> rules_;
};

}  // namespace GeneConditionCF
