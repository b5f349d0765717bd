/*
 * Maps a help number to an HTML file under the installation folder and opens it through a
 * replaceable opener or, failing that, the report viewer. The number is checked before it becomes
 * a file name. A missing page or a viewer failure is reported in a message box only when a
 * QApplication exists.
 */
#include "suite/desktop/PilgarWorkCenter/Help.h"

#include <QApplication>
#include <cctype>

#include "outside/ReportViewer.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "runtime/BrantorINI.h"

namespace pilgarwc {

namespace {

// Shared by SetHelpOpener and ShowHelpPage; while it is empty, the report viewer is used.
HelpOpener& Opener() {
  static HelpOpener opener;
  return opener;
}

// Without the host's application there is nowhere to say what went wrong.
bool CanTell() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

void SetHelpOpener(HelpOpener opener) { Opener() = std::move(opener); }

std::string HelpPageFile(const std::string& number) {
  const BrantorINI::TBrantorIniC config;
  if (config.InstallPath.empty()) return {};
  return config.InstallPath + "Help/" + number + ".html";
}

bool ShowHelpPage(const std::string& number) {
  // The number becomes a file name: nothing in it may lead elsewhere.
  bool plain = !number.empty();
  // An empty number stays not plain, so "" throws just as "../x" does.
  for (const char c : number) plain = plain && std::isalnum(static_cast<unsigned char>(c));
  if (!plain) throw platform::EBadArgument("Help number '" + number + "' is not valid");
  const std::string file = HelpPageFile(number);
  if (file.empty() || !platform::FileExists(file)) {
    if (!CanTell()) return false;
    vcl::MessageDlg("找不到帮助编号 " + number + " 的说明页面。\r" + file, vcl::mtInformation,
                    vcl::MsgDlgButtons({vcl::mbOK}));
    return false;
  }
  // A set opener is asked before any application check, so it works without Qt running.
  if (Opener()) return Opener()(file);
  if (!QCoreApplication::instance()) return false;
  std::string why;
  if (Outside::ShowReportFile(file, &why)) return true;
  // The viewer's reason arrives as UTF-8 and is re-encoded to GBK for the message.
  if (CanTell())
    vcl::MessageDlg("无法打开帮助编号 " + number + " 的说明页面。\r" + file + "\r" +
                        platform::WideToBytes(platform::Utf8ToWide(why), platform::CP_GBK),
                    vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
  return false;
}

}  // namespace pilgarwc
