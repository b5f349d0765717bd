/*
 * Opens report windows for tests on the suite's installation and cleans up after them. SetUp
 * installs a modal hook that clicks a button on each message dialog and passes other modal forms
 * to OnForm or cancels them. Each window opened is recorded, and Start signs the user in and
 * initialises it. TearDown frees those windows, then writes back any settings SetCompanySetting
 * changed, before the suite's own teardown runs.
 */
#include "report/test/ReportTestSupport.h"

#include "platform/core/Dispatch.h"
#include "suite/db/Database.h"

namespace ReportTest {

using pilgarwc::test::Suite;
using platform::Variant;

void ReportWindowTest::SetUp() {
  pilgarwc::test::SuiteTest::SetUp();
  seenDialogs_ = 0;
  AnswerWith.reset();
  vcl::Application->SetModalHook([this](vcl::TCustomForm& form) {
    if (auto* dialog = dynamic_cast<vcl::TMessageForm*>(&form)) {
      if (OnMessage) OnMessage();
      // Buttons are tried in component order: with AnswerWith unset the first button is clicked,
      // otherwise the first whose ModalResult equals it. If no button matches, the hook returns
      // without clicking anything.
      for (int i = 0; i < dialog->ComponentCount(); ++i)
        if (auto* button = dynamic_cast<vcl::TButton*>(dialog->Components(i));
            button && (!AnswerWith || button->ModalResult() == *AnswerWith)) {
          button->Click();
          return;
        }
      return;
    }
    if (OnForm)
      OnForm(form);
    else
      form.SetModalResult(vcl::mrCancel);
  });
}

void ReportWindowTest::TearDown() {
  // Windows are freed newest first, and only those still live, since one may already have been
  // freed during the test.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
    if (vcl::IsLiveComponent(*it)) (*it)->Free();
  windows_.clear();
  OnMessage = nullptr;
  // Lets messages posted while the windows closed be handled before the database is touched and
  // the suite is torn down.
  vcl::Application->ProcessMessages();
  if (!saved_.empty()) {
    suitedb::Database db = suitedb::Database::Open(Suite::Get().DatabaseFile());
    // Restoring newest first returns a setting changed twice to its original state: X absent, set
    // to a, then to b, leaves saved as {absent, a}, so restoring writes a and then deletes X.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->Value)
        db.Execute("INSERT OR REPLACE INTO sys_setting (company_id, name, value) VALUES (?, ?, ?)",
                   {it->Company, it->Name, *it->Value});
      else
        db.Execute("DELETE FROM sys_setting WHERE company_id = ? AND name = ?",
                   {it->Company, it->Name});
    }
    saved_.clear();
  }
  pilgarwc::test::SuiteTest::TearDown();
}

void ReportWindowTest::Start(BaseGene::TfrmBaseGene* form, const Opening& opening) {
  // The window's user signed in, for the server objects made in process.
  ActFor(opening.User, opening.Company, opening.Database);
  form->SetModuleFileName("/opt/vrk/" + opening.Module);
  form->HostObject = NewHost();
  Initialized = form->Initialize(
      platform::VarArrayOf({Variant(opening.User), Variant(opening.Company),
                            Variant(opening.Database), Variant(int32_t{0}), Variant("")}));
}

std::vector<std::string> ReportWindowTest::TakeMessages() {
  std::vector<std::string> texts;
  const auto& shown = vcl::ShownDialogs();
  // Example: with 5 dialogs shown and seenDialogs_ at 3, texts 3 and 4 are returned and the cursor
  // moves to 5.
  for (size_t i = seenDialogs_; i < shown.size(); ++i) texts.push_back(shown[i].Text);
  seenDialogs_ = shown.size();
  return texts;
}

void ReportWindowTest::SetCompanySetting(const std::string& company, const std::string& name,
                                         const std::string& value) {
  suitedb::Database db = suitedb::Database::Open(Suite::Get().DatabaseFile());
  // The earlier value is read before the write, so TearDown can write it back or delete the row
  // when it was unset.
  saved_.push_back({company, name,
                    db.QueryText("SELECT value FROM sys_setting WHERE company_id = ? AND name = ?",
                                 {company, name})});
  db.Execute("INSERT OR REPLACE INTO sys_setting (company_id, name, value) VALUES (?, ?, ?)",
             {company, name, value});
}

std::vector<std::string> Texts(const Variant& array) {
  std::vector<std::string> texts;
  if (!array.IsArray()) return texts;
  // Bounds are inclusive, so an array with bounds 1..3 gives three texts.
  for (int32_t i = array.LowBound(); i <= array.HighBound(); ++i)
    texts.push_back(platform::VarToStr(array[i]));
  return texts;
}

}  // namespace ReportTest
