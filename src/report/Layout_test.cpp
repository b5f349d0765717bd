// Every window of the program, and each of its dialogs, shown page by page
// in the build under test: every visible control lies inside the client
// area of its parent, so that none is cut off or covered by the window's
// bottom panel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/GeneConditionCF.h"
#include "framework/ModuleProperties.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "report/RunningWinCF.h"
#include "report/test/ReportTestSupport.h"

namespace ReportTest {
namespace {

// The visible controls below Root that leave their parent's client area,
// as "name (left, top, width x height) in parent (client width x height)".
void OutsideTheirParents(vcl::TWinControl* parent, std::vector<std::string>& found) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* control = parent->Controls(i);
    if (!control->Visible()) continue;
    const bool inside = control->Left() >= 0 && control->Top() >= 0 &&
                        control->Left() + control->Width() <= parent->ClientWidth() &&
                        control->Top() + control->Height() <= parent->ClientHeight();
    if (!inside) {
      found.push_back(control->Name() + " (" + std::to_string(control->Left()) + ", " +
                      std::to_string(control->Top()) + ", " + std::to_string(control->Width()) +
                      " x " + std::to_string(control->Height()) + ") in " + parent->Name() + " (" +
                      std::to_string(parent->ClientWidth()) + " x " +
                      std::to_string(parent->ClientHeight()) + ")");
    }
    if (auto* inner = dynamic_cast<vcl::TWinControl*>(control)) OutsideTheirParents(inner, found);
  }
}

std::vector<std::string> OutsideTheirParents(vcl::TWinControl* root) {
  std::vector<std::string> found;
  OutsideTheirParents(root, found);
  return found;
}

TEST_F(ReportWindowTest, EveryPageHoldsItsControls) {
  TfrmTestPvqr82* window = OpenReport();
  window->Show();
  vcl::TPageControl* pages = window->pgOption;
  // The periodic page as the user gets it, through the periodic switch.
  window->btnPeriod->SetDown(true);
  window->btnPeriod->Click();
  for (int i = 0; i < pages->PageCount(); ++i) {
    vcl::TTabSheet* page = pages->Pages(i);
    if (!page->TabVisible()) continue;
    pages->SetActivePage(page);
    vcl::Application->ProcessMessages();
    SCOPED_TRACE(page->Name());
    EXPECT_EQ(OutsideTheirParents(window), std::vector<std::string>{});
  }
}

TEST_F(ReportWindowTest, TheDialogsHoldTheirControls) {
  TfrmTestPvqr82* window = OpenReport();
  auto* wait = vcl::Create<RunningWinCF::TfrmRunningWinC>(window);
  wait->Show();
  EXPECT_EQ(OutsideTheirParents(wait), std::vector<std::string>{});
  auto* scheme = vcl::Create<GeneConditionCF::TfrmGeneCondition>(
      window, "sp03,edDate,meStartDate,meEndDate,edPrintDate", 4);
  scheme->Show();
  EXPECT_EQ(OutsideTheirParents(scheme), std::vector<std::string>{});
  scheme->Free();
  auto* properties = vcl::Create<BaseGene::TfrmModuleProperties>(window);
  properties->ShowFile(BaseGeneU::ReadModuleFileInfo(std::string(VK_BIN_DIR) + "/PVQR82C.dll"));
  properties->Show();
  EXPECT_EQ(OutsideTheirParents(properties), std::vector<std::string>{});
}

}  // namespace
}  // namespace ReportTest
