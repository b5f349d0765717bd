/*
 * Sets up what the job window tests run against, then reads their results back. Installation::Get
 * builds one installation for the whole process on first use, by running install.sh into a
 * temporary directory. ClientRegistry gives a window its own client directory and registry file,
 * and ReadJob and JobCount read submitted jobs from the installation's SQLite database. TJobWindow
 * adds three scheme controls and their captions and values to the base window. JobsTest::SetUp
 * points the registry and caller at the installation, fixes the clock and code page, and answers
 * message boxes. TearDown frees the windows before it restores those settings, and the registered
 * environment deletes the installation after the last test.
 */
#include "jobs/test/JobsSupport.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/CodePage.h"
#include "platform/core/Registry.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace jobs_test {

namespace fs = std::filesystem;
using platform::AutoObject;
using platform::VarArrayOf;

// ---------------------------------------------------------------------------

namespace {

// Reads the whole file as bytes; a file that cannot be read yields an empty string.
std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& file, const std::string& text) {
  // Creates missing parent directories, then truncates and writes the file.
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

namespace {
Installation& Instance() {
  // One installation object per process, created on first use.
  static Installation installation;
  return installation;
}
}  // namespace

Installation& Installation::Get() {
  Installation& installation = Instance();
  // An empty home means nothing is installed yet; after RemoveIfMade clears it, the next call
  // installs again.
  if (installation.home_.empty()) {
    char pattern[] = "/tmp/vk-jobs-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    installation.root_ = pattern;
    installation.home_ = installation.root_ + "/vrk/";
    const std::string script = (fs::path(VK_SOURCE_ROOT) / "scripts" / "install.sh").string();
    const std::string command = "VRK_HOME='" + installation.home_ + "' bash '" + script + "' '" +
                                VK_BIN_DIR + "' >/dev/null 2>'" + installation.root_ +
                                "/install.log'";
    // A non-zero exit aborts with the script's error output, read from install.log.
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("install.sh failed: " +
                               ReadText(installation.root_ + "/install.log"));
  }
  return installation;
}

std::string Installation::ClientRegistry(const std::string& uiCodePage) {
  // Each call makes a new client directory, e.g. client1 then client2, so windows built with
  // different code pages do not share files.
  const std::string client = home_ + "client" + std::to_string(++clients_) + "/";
  WriteText(client + "BrantorC.ini",
            "[Server Information]\nComputerName=127.0.0.1\n"
            "ServerPort=211\n[CodePage]\nUICodePage=" +
                uiCodePage + "\nDBCodePage=936\n");
  std::string registry = ReadText(home_ + "registry.reg");
  const std::string key = "\"ClientPath\"=\"" + home_ + "\"";
  const size_t at = registry.find(key);
  if (at == std::string::npos) throw std::runtime_error("no ClientPath in the registry file");
  // The copy points ClientPath at the client directory; a registry file without that key is an
  // error.
  registry.replace(at, key.size(), "\"ClientPath\"=\"" + client + "\"");
  WriteText(client + "registry.reg", registry);
  return client + "registry.reg";
}

void Installation::RemoveIfMade() {
  Installation& installation = Instance();
  std::error_code ignored;
  // Removal errors are ignored, and both paths are cleared either way so Get reinstalls.
  if (!installation.root_.empty()) fs::remove_all(installation.root_, ignored);
  installation.root_.clear();
  installation.home_.clear();
}

namespace {

// The installation the tests share goes after the last test.
class InstallationCleanUp : public ::testing::Environment {
 public:
  void TearDown() override { Installation::RemoveIfMade(); }
};

// Registered with googletest, which calls TearDown once after all tests have run.
const auto* const kCleanUp = ::testing::AddGlobalTestEnvironment(new InstallationCleanUp);

}  // namespace

namespace {

// A read-only connection of the test's own to the installation's database.
class Db {
 public:
  // Opened read-only on each use, so reads see what the window's own connection has committed.
  Db() {
    if (sqlite3_open_v2(Installation::Get().DatabaseFile().c_str(), &db_, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the database");
  }
  ~Db() { sqlite3_close(db_); }
  /* The first row's columns as texts (NULL as "<null>"); empty when none. */
  std::vector<std::string> Row(const std::string& sql, const std::vector<std::string>& args) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    for (size_t i = 0; i < args.size(); ++i)
      sqlite3_bind_text(statement, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> row;
    if (sqlite3_step(statement) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const auto* text = sqlite3_column_text(statement, c);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
      }
    sqlite3_finalize(statement);
    return row;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

// Found stays false when no job row has that id; a NULL generation mode keeps the default.
StoredJob ReadJob(const std::string& jobId) {
  StoredJob job;
  const std::vector<std::string> row =
      Db().Row("SELECT gen_mode, program_kind, run_at, user_id FROM job WHERE job_id = ?", {jobId});
  if (row.empty()) return job;
  job.Found = true;
  if (row[0] != "<null>") job.GenerationMode = std::stoi(row[0]);
  job.ProgramKind = row[1];
  job.RunAt = row[2];
  job.UserID = row[3];
  job.Part = [jobId](const std::string& path) {
    const auto part =
        Db().Row("SELECT json_extract(request_json, ?) FROM job WHERE job_id = ?", {path, jobId});
    return part.empty() ? std::string("<none>") : part[0];
  };
  return job;
}

// A count query always returns one row, so at(0) is safe here.
int JobCount() { return std::stoi(Db().Row("SELECT count(*) FROM job", {}).at(0)); }

// ---------------------------------------------------------------------------

const vcl::TClassInfo* TJobWindow::StaticClassInfo() {
  static const vcl::TClassInfo info("TJobWindow", TfrmBaseOpt::StaticClassInfo());
  return &info;
}

// Tab orders 0..2 give the default scheme list order sp01, ed05, chk09.
TJobWindow::TJobWindow(vcl::TComponent* owner) : TfrmBaseOpt(owner) {
  SetName("frmPvqJob");
  sp01 = Add<SelectPnl::TSelectPanel>("sp01", tsOption1);
  sp01->SetBounds(8, 8, 353, 45);
  sp01->SetTabOrder(0);
  ed05 = Add<vcl::TEdit>("ed05", tsOption1);
  ed05->SetBounds(8, 60, 85, 21);
  ed05->SetTabOrder(1);
  chk09 = Add<BtChkBox::TBitCheckBox>("chk09", tsOption1);
  chk09->SetBounds(8, 90, 97, 17);
  chk09->SetTabOrder(2);
}

// The base registers its own date fields and conditions first; the tests count four conditions in
// all, so the base adds one to these three.
void TJobWindow::RegisterFields() {
  TfrmBaseOpt::RegisterFields();
  RegisterDateFields("sp01");
  SetConditionCount(3);
}

// Slots 1..3 hold caption and control name; the base fills the slots after them.
bool TJobWindow::FillConditionCaptions(Variant& captions, int own) {
  captions[1] = VarArrayOf({Variant("进货日期"), Variant("sp01")});
  captions[2] = VarArrayOf({Variant("进货工厂"), Variant("ed05")});
  captions[3] = VarArrayOf({Variant("仅打印暂不付款者"), Variant("chk09")});
  return TfrmBaseOpt::FillConditionCaptions(captions, own);
}

bool TJobWindow::FillConditionValues(Variant& values, int own) {
  // The date range fills slot 1 through DateRangeValue; the check box is sent as Y or N.
  DateRangeValue(sp01->edBegin()->Text(), sp01->edFinal()->Text(), values, 1);
  values[2] = Variant(ed05->Text());
  values[3] = Variant(chk09->Checked() ? "Y" : "N");
  return TfrmBaseOpt::FillConditionValues(values, own);
}

// ---------------------------------------------------------------------------

void JobsTest::SetUp() {
  // Each test starts with a fresh client registry at code page 936 and runs as caller U001.
  platform::SetRegistryFile(Installation::Get().ClientRegistry("936"));
  caller_.emplace(Installation::Get().DatabaseFile(), "U001");
  platform::SetSystemCodePage(936);
  // Saved so that TearDown can restore format settings changed by windows or by the tests.
  savedSettings_ = platform::GlobalFormatSettings();
  clock_.emplace([] {
    return platform::ComposeDateTime(platform::EncodeDate(2024, 3, 5),
                                     platform::EncodeTime(14, 7, 9, 0));
  });
  vcl::ClearShownDialogs();
  // Message boxes are answered with the first button found; other modal forms are left to the
  // test's own hook.
  vcl::Application->SetModalHook([](vcl::TCustomForm& form) {
    if (dynamic_cast<vcl::TMessageForm*>(&form))
      for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* button = dynamic_cast<vcl::TButton*>(form.Components(i))) {
          form.SetModalResult(button->ModalResult());
          return;
        }
  });
}

void JobsTest::TearDown() {
  // Windows that already freed themselves after submitting or Cancel are skipped. Freeing comes
  // first, because the last window gone restores host settings, and TearDown's own restores must
  // come after that.
  for (TJobWindow* window : windows_)
    if (vcl::IsLiveComponent(window)) window->Free();
  vcl::Application->ProcessMessages();
  vcl::Application->SetModalHook(nullptr);
  clock_.reset();
  platform::GlobalFormatSettings() = savedSettings_;
  platform::SetSystemCodePage(std::nullopt);
  platform::SetRegistryFile(std::nullopt);
  caller_.reset();
}

TJobWindow* JobsTest::Window(const std::function<void(TJobWindow*)>& prepare,
                             const std::string& uiCodePage) {
  // A different code page needs its own client registry, set before the window is created and
  // reads it.
  if (uiCodePage != "936")
    platform::SetRegistryFile(Installation::Get().ClientRegistry(uiCodePage));
  TJobWindow* window = vcl::Create<TJobWindow>(nullptr);
  windows_.push_back(window);
  window->SetModuleFileName(Installation::Get().Home() + "PVQR82C.dll");
  window->HostObject = host_.Object();
  // Runs before Initialize, so changes made here shape the scheme list and layout.
  if (prepare) prepare(window);
  EXPECT_TRUE(window->Initialize(HostParams()));
  return window;
}

Variant JobsTest::HostParams() {
  return VarArrayOf(
      {Variant("U001"), Variant("VRK"), Variant("VRKDEMO"), Variant(int32_t{0}), Variant("extra")});
}

void JobsTest::ShowWindow(TJobWindow* window) {
  window->Show();
  // Processes messages so that layout done on show has run before the test checks it.
  vcl::Application->ProcessMessages();
}

std::vector<std::string> JobsTest::DialogTexts() {
  std::vector<std::string> texts;
  for (const vcl::TShownDialog& d : vcl::ShownDialogs()) texts.push_back(d.Text);
  return texts;
}

}  // namespace jobs_test
