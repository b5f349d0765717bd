/*
 * Builds a fixed-size dialog that lists a module file's properties as caption and value label
 * pairs, fills the values from a TModuleFileInfo, and lets Ctrl+C copy the file name. The
 * constructor creates every label and stores it in the header's pointer members. ShowFile and
 * FormKeyDown both rely on those pointers, so they must only run after construction.
 */
#include "framework/ModuleProperties.h"

#include <string>

#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Keys.h"

namespace BaseGene {

const vcl::TClassInfo* TfrmModuleProperties::StaticClassInfo() {
  static const vcl::TClassInfo info("TfrmModuleProperties", vcl::TForm::StaticClassInfo());
  return &info;
}

TfrmModuleProperties::TfrmModuleProperties(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetName("frmModuleProperties");
  SetCaption("属性");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poScreenCenter);
  SetBounds(Left(), Top(), 420, 250);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);

  struct Row {
    const char* caption;
    const char* name;
    vcl::TLabel** value;
  } rows[] = {
      {"文件名:", "lblFileName", &lblFileName},
      {"大小:", "lblSize", &lblSize},
      {"修改时间:", "lblModified", &lblModified},
      {"访问时间:", "lblAccessed", &lblAccessed},
      {"状态改变时间:", "lblChanged", &lblChanged},
      {"文件版本:", "lblFileVersion", &lblFileVersion},
      {"产品版本:", "lblProductVersion", &lblProductVersion},
  };
  // Rows are 22 pixels apart from y=12, so the seventh row sits at 144 and the loop leaves top at
  // 166; the button goes at 172.
  int top = 12;
  for (const Row& row : rows) {
    auto* caption = new vcl::TLabel(this);
    caption->SetParent(this);
    caption->SetCaption(row.caption);
    caption->SetBounds(12, top, caption->Width(), caption->Height());
    auto* value = new vcl::TLabel(this);
    value->SetName(row.name);
    value->SetParent(this);
    value->SetCaption("-");
    value->SetBounds(110, top, value->Width(), value->Height());
    *row.value = value;
    top += 22;
  }
  // A module's path may be longer than the dialog is wide: it is shortened
  // in the middle, shown whole as the label's hint, and Ctrl+C copies it.
  lblFileName->SetAutoSize(false);
  // AutoSize must be off first, or the label would shrink back to its text. The width ends 12
  // pixels short of the right edge.
  lblFileName->SetBounds(110, lblFileName->Top(), ClientWidth() - 110 - 12,
                         lblFileName->Height());
  lblFileName->SetEllipsisPosition(vcl::epPathEllipsis);
  lblFileName->SetShowHint(true);
  // With KeyPreview set, the form's OnKeyDown sees keys before the focused control does.
  SetKeyPreview(true);
  OnKeyDown = vcl::MakeEvent<&TfrmModuleProperties::FormKeyDown>(this);
  btnClose = new vcl::TButton(this);
  btnClose->SetName("btnClose");
  btnClose->SetParent(this);
  btnClose->SetCaption("确定");
  btnClose->SetBounds(330, top + 6, 75, 25);
  btnClose->SetModalResult(vcl::mrOk);
  btnClose->SetDefault(true);
  // Default plus Cancel make both Enter and Escape close the dialog with mrOk.
  btnClose->SetCancel(true);
}

void TfrmModuleProperties::FormKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift) {
  // Only Ctrl alone with C counts.
  if (key != 'C' || shift != vcl::ssCtrl) return;
  // The caption holds the whole name, since the ellipsis only affects drawing. Before ShowFile,
  // this copies "-".
  vcl::SetClipboardText(lblFileName->Caption(), lblFileName->Font()->CodePage());
  // Clearing the key keeps it from reaching the focused control.
  key = 0;
}

void TfrmModuleProperties::ShowFile(const BaseGeneU::TModuleFileInfo& info) {
  auto show = [](vcl::TLabel* label, const std::string& text) {
    label->SetCaption(text.empty() ? "-" : text);
  };
  show(lblFileName, info.FileName);
  lblFileName->SetHint(info.FileName + "\n(Ctrl+C 复制)");
  // For a missing file, the other labels keep what they already show, which is "-" on a fresh
  // dialog.
  if (!info.Exists) return;
  // The size is never empty, so it always shows, for example "1024 字节".
  show(lblSize, std::to_string(info.Size) + " 字节");
  show(lblModified, info.Modified);
  show(lblAccessed, info.Accessed);
  show(lblChanged, info.Changed);
  show(lblFileVersion, info.Version("FileVersion"));
  show(lblProductVersion, info.Version("ProductVersion"));
}

}  // namespace BaseGene
