/*
 * Holds the test window's overrides, an in-process application server for the tests, and the
 * per-test sandbox. Each override appends its name to Calls before calling the generic window,
 * with a few test-controlled adjustments. The server keeps condition schemes in the global
 * gSchemes, which SetUp empties along with the gServersMade count. SetUp builds a temporary
 * installation and fixes the code page, clock, modal hook and object factories; TearDown frees the
 * windows and undoes the rest in reverse order.
 */
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "framework/test/Support.h"
#include "platform/core/CodePage.h"
#include "platform/core/Registry.h"
#include "platform/remote/SocketConnection.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace framework_test {

using platform::AutoObject;
using platform::VarArrayOf;

// ---------------------------------------------------------------------------

const vcl::TClassInfo* TTestWindow::StaticClassInfo() {
  // Chains to the generic window's class info, so class lookups see TTestWindow as a TfrmBaseGene.
  static const vcl::TClassInfo info("TTestWindow", TfrmBaseGene::StaticClassInfo());
  return &info;
}

TTestWindow::TTestWindow(vcl::TComponent* owner) : TfrmBaseGene(owner) {
  SetName("frmPvqTest");
  // Replaces the OK handler with a counter, so clicking OK in a test runs none of the window's own
  // OK logic.
  btnOk->OnClick = vcl::MakeEvent<&TTestWindow::CountOk>(this);
}

void TTestWindow::ArrangeSystemPage() {
  Calls.push_back("ArrangeSystemPage");
  TfrmBaseGene::ArrangeSystemPage();
}
void TTestWindow::RegisterFields() {
  Calls.push_back("RegisterFields");
  TfrmBaseGene::RegisterFields();
  // Runs after the base so that the lookup flag overrides whatever the base set.
  if (WantLookup) ServiceFlags = 4;
}
void TTestWindow::SetRequired(const std::string& list) {
  Calls.push_back("SetRequired");
  TfrmBaseGene::SetRequired(list);
}
#if !VK_COMPAT_BUILD
void TTestWindow::PrepareDataSets() {
  Calls.push_back("PrepareDataSets");
  TfrmBaseGene::PrepareDataSets();
}
#endif
void TTestWindow::ConnectServices() {
  Calls.push_back("ConnectServices");
  TfrmBaseGene::ConnectServices();
}
bool TTestWindow::Initialize(const Variant& params) {
  Calls.push_back("Initialize");
  return TfrmBaseGene::Initialize(params);
}
bool TTestWindow::ApplyPreset(const Variant& values) {
  Calls.push_back("ApplyPreset");
  // The base's answer is discarded; the test decides the result through PresetAnswer.
  TfrmBaseGene::ApplyPreset(values);
  return PresetAnswer;
}
void TTestWindow::AfterRights() {
  Calls.push_back("AfterRights");
  TfrmBaseGene::AfterRights();
}
void TTestWindow::PrepareConnection(platform::remote::TSocketConnection* connection) {
  Calls.push_back("PrepareConnection");
  TfrmBaseGene::PrepareConnection(connection);
  // Set after the base, so the test's class name wins over any the base chose.
  connection->SetServerName(ServerName);
}
void TTestWindow::RunHostMode(int mode) {
  Calls.push_back("RunHostMode(" + std::to_string(mode) + ")");
  TfrmBaseGene::RunHostMode(mode);
}
void TTestWindow::LookupKey(vcl::Word key, vcl::TWinControl* control) {
  Calls.push_back("LookupKey");
  // Recorded before the base runs, so the control is listed even if the base throws.
  Lookups.push_back(control);
  TfrmBaseGene::LookupKey(key, control);
}
void TTestWindow::CreateHostServices() {
  Calls.push_back("CreateHostServices");
  TfrmBaseGene::CreateHostServices();
}
void TTestWindow::CreateLookupWindow() {
  Calls.push_back("CreateLookupWindow");
  TfrmBaseGene::CreateLookupWindow();
}

// ---------------------------------------------------------------------------

int gServersMade = 0;
TSchemeStore gSchemes;

namespace {

std::string Text(const Variant& value) { return platform::VarToStr(value); }

// A new instance is made on each factory call. user_ and program_ belong to the instance, so
// AS_GetRecords filters by the LoadTable of that same object.
class TestServer : public AutoObject {
 public:
  TestServer() : AutoObject("Test.AppServer") {
    AddMethod("SQLType", 0, 0, [](std::vector<Variant>&) { return Variant(int32_t{5}); });
    AddMethod("LoadTable", 1, 1, [this](std::vector<Variant>& a) {
      // Entries join the name and the shown argument directly, without parentheses, unlike the
      // host's log.
      gSchemes.Calls.push_back("LoadTable" + Show(a[0]));
      // The argument is an array whose elements 0 and 1 are the user and the program.
      user_ = Text(a[0][0]);
      program_ = Text(a[0][1]);
      return Variant("");
    });
    // Ignores its arguments. Rows are filtered by creator and programme and sorted by whole row,
    // so by name first. The answer is [field names, rows]; when nothing matches, the rows array
    // has bounds {0,-1}.
    AddMethod("AS_GetRecords", 1, 7, [this](std::vector<Variant>&) {
      std::vector<TSchemeStore::Row> rows;
      for (const TSchemeStore::Row& row : gSchemes.Rows)
        if (row[1] == user_ && row[2] == program_) rows.push_back(row);
      std::sort(rows.begin(), rows.end());
      Variant answer = platform::VarArrayCreate({{0, static_cast<int32_t>(rows.size()) - 1}});
      for (size_t i = 0; i < rows.size(); ++i)
        answer[static_cast<int32_t>(i)] =
            VarArrayOf({Variant(rows[i][0]), Variant(rows[i][1]), Variant(rows[i][2]),
                        Variant(rows[i][3]), Variant(rows[i][4]), Variant(rows[i][5])});
      return VarArrayOf({VarArrayOf({Variant("NCONDITION"), Variant("CREATOR"),
                                     Variant("PROGRAMME"), Variant("CREATE_DATE"),
                                     Variant("SCONDITION"), Variant("VCONDITION")}),
                         answer});
    });
    // Argument layout: r[0] name, r[1] user, r[2] date, r[3] program, r[4] and r[5] the two
    // condition texts, r[6] the replace flag. The row is stored in row order, so program goes to
    // [2] and date to [3].
    AddMethod("InsertConTable", 1, 1, [](std::vector<Variant>& a) {
      gSchemes.Calls.push_back("InsertConTable" + Show(a[0]));
      // A set Answer is still logged, but the store is left unchanged.
      if (gSchemes.Answer) return Variant(*gSchemes.Answer);
      const Variant& r = a[0];
      TSchemeStore::Row* row = gSchemes.Find(Text(r[0]), Text(r[1]), Text(r[3]));
      // An existing scheme with replace false is refused; with replace true it is overwritten in
      // place.
      if (row && !r[6].AsBoolean()) return Variant("exists");
      if (!row) row = &gSchemes.Rows.emplace_back();
      *row = {Text(r[0]), Text(r[1]), Text(r[3]), Text(r[2]), Text(r[4]), Text(r[5])};
      return Variant("");
    });
    AddMethod("DeleteConTable", 1, 1, [](std::vector<Variant>& a) {
      gSchemes.Calls.push_back("DeleteConTable" + Show(a[0]));
      if (gSchemes.Answer) return Variant(*gSchemes.Answer);
      TSchemeStore::Row* row = gSchemes.Find(Text(a[0][0]), Text(a[0][1]), Text(a[0][2]));
      if (!row) return Variant("not found");
      // Turns the row pointer into an iterator by its offset from the start of the vector.
      gSchemes.Rows.erase(gSchemes.Rows.begin() + (row - gSchemes.Rows.data()));
      return Variant("");
    });
    AddMethod("ChangeConName", 2, 2, [](std::vector<Variant>& a) {
      gSchemes.Calls.push_back("ChangeConName" + Show(a[0]) + Show(a[1]));
      if (gSchemes.Answer) return Variant(*gSchemes.Answer);
      // a[0] is [name, user, program] and a[1][0] is the new name; only column 0 changes.
      TSchemeStore::Row* row = gSchemes.Find(Text(a[0][0]), Text(a[0][1]), Text(a[0][2]));
      if (!row) return Variant("not found");
      (*row)[0] = Text(a[1][0]);
      return Variant("");
    });
  }

 private:
  std::string user_, program_;
};

}  // namespace

// Returns the first row matching all three keys, or nullptr when none does.
TSchemeStore::Row* TSchemeStore::Find(const std::string& name, const std::string& user,
                                      const std::string& program) {
  for (Row& row : Rows)
    if (row[0] == name && row[1] == user && row[2] == program) return &row;
  return nullptr;
}

void SandboxTest::SetUp() {
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real folder. The fatal ASSERT
  // returns from SetUp when it fails.
  std::string pattern = (std::filesystem::temp_directory_path() / "framework-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern + "/";
  // dir_ ends in "/", so both registered paths keep the trailing slash that file names are
  // appended to.
  WriteFile("registry.reg",
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\VRK\\Brantor]\r\n"
            "\"ClientPath\"=\"" +
                dir_ + "\"\r\n\"ServerPath\"=\"" + dir_ + "\"\r\n");
  WriteClientSettings("");
  WriteServerSettings("");
  // The files are written first, then the platform is pointed at them.
  platform::SetRegistryFile(dir_ + "registry.reg");
  platform::SetSystemCodePage(936);
  // Saved here and restored in TearDown, because the job window changes the global short date
  // format for the whole process.
  savedSettings_ = platform::GlobalFormatSettings();
  clock_.emplace([] {
    return platform::ComposeDateTime(platform::EncodeDate(2024, 3, 5),
                                     platform::EncodeTime(14, 7, 9, 0));
  });
  vcl::ClearShownDialogs();
  // Every modal form is logged by class name. For message forms the first TButton among the
  // components gives the modal result; other modal forms get nothing from the hook.
  vcl::Application->SetModalHook([this](vcl::TCustomForm& form) {
    modals_.push_back(form.ClassName());
    if (dynamic_cast<vcl::TMessageForm*>(&form))
      for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* button = dynamic_cast<vcl::TButton*>(form.Components(i))) {
          form.SetModalResult(button->ModalResult());
          return;
        }
  });
  const Variant host = host_.Object();
  // The factory captures a copy of the host Variant, so each creation returns the same host
  // object.
  platform::RegisterObjectFactory("PilgarWorkCenter.Manager", [host] { return host.AsDispatch(); });
  gServersMade = 0;
  // The globals are reset before the server factory is registered, so counts and schemes start
  // empty in every test.
  gSchemes = {};
  platform::RegisterObjectFactory("Test.AppServer", [] {
    ++gServersMade;
    return platform::DispatchPtr(std::make_shared<TestServer>());
  });
}

void SandboxTest::TearDown() {
  // Only windows still alive are freed, since a test may already have freed or closed one.
  for (TTestWindow* window : windows_)
    if (vcl::IsLiveComponent(window)) window->Free();
  // Pending messages are processed before the hook and factories go, so deferred work still finds
  // them.
  vcl::Application->ProcessMessages();
  vcl::Application->SetModalHook(nullptr);
  platform::UnregisterObjectFactory("PilgarWorkCenter.Manager");
  platform::UnregisterObjectFactory("Test.AppServer");
  clock_.reset();
  platform::GlobalFormatSettings() = savedSettings_;
  platform::SetSystemCodePage(std::nullopt);
  platform::SetRegistryFile(std::nullopt);
  std::error_code ignored;
  // The error_code overload reports failures instead of throwing, and the result is ignored.
  std::filesystem::remove_all(dir_, ignored);
}

std::string SandboxTest::WriteFile(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path path = dir_ + relative;
  // Missing parent folders are created, and an existing file is truncated.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  return path.string();
}

void SandboxTest::WriteClientSettings(const std::string& lines,
                                      const std::string& uiCodePage) const {
  const bool hasServer = lines.find("[Server Information]") != std::string::npos;
  WriteFile("BrantorC.ini", "[CodePage]\r\nUICodePage=" + uiCodePage + "\r\nDBCodePage=936\r\n" +
                                (hasServer ? ""
                                           : "[Server Information]\r\nComputerName=127.0.0.1\r\n"
                                             "ServerPort=211\r\n") +
                                lines);
}

void SandboxTest::WriteServerSettings(const std::string& lines) const {
  WriteFile("BrantorS.ini", "[CodePage]\r\nUICodePage=936\r\nDBCodePage=936\r\n" + lines);
}

TTestWindow* SandboxTest::NewWindow() {
  // Kept in windows_ so that TearDown frees it.
  TTestWindow* window = vcl::Create<TTestWindow>(nullptr);
  windows_.push_back(window);
  window->SetModuleFileName(dir_ + "PVQR82C.dll");
  window->HostObject = host_.Object();
  return window;
}

Variant SandboxTest::HostParams(int count) {
  const Variant all[] = {Variant("U001"), Variant("VRK"), Variant("VRKDEMO"), Variant(int32_t{0}),
                         Variant("extra")};
  // Takes the first count of the five values: count 3 gives [U001, VRK, VRKDEMO], and count 0
  // gives an array with bounds {0,-1}.
  Variant params = platform::VarArrayCreate({{0, count - 1}});
  for (int i = 0; i < count; ++i) params[i] = all[i];
  return params;
}

TTestWindow* SandboxTest::InitializedWindow() {
  TTestWindow* window = NewWindow();
  // EXPECT is non-fatal, so the window is returned even when Initialize fails.
  EXPECT_TRUE(window->Initialize(HostParams()));
  return window;
}

void SandboxTest::ShowWindow(TTestWindow* window) {
  window->Show();
  vcl::Application->ProcessMessages();
}

std::vector<std::string> SandboxTest::DialogTexts() {
  std::vector<std::string> texts;
  for (const vcl::TShownDialog& d : vcl::ShownDialogs()) texts.push_back(d.Text);
  return texts;
}

}  // namespace framework_test
