// The auto-update of a work library against the real "VKDownLoad.dll": the
// switch in the registry, both notations of the file information, a share
// whose master vkadmin publishes, the network-path refusal, the Abort/Retry
// question and the log.

#include "runtime/VKDownLoadNewFileU.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/core/test/CoreTestSupport.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/test/RuntimeTestSupport.h"

namespace {

namespace fs = std::filesystem;
using VKDownLoadNewFileU::TVKDownLoad;
using VKDownLoadNewFileU::UpdateFile;

// The master's modification time: SetMaster stamps the master with it, Info writes it as the
// server's stamp, and a successful update leaves the local copy with this same time.
constexpr time_t kMasterTime = 1700000001;
constexpr time_t kOldTime = 1600000000;
// The only log line expected when the registry has no switch key at all.
const std::string kNoKey = "Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH";

// A moment as the server's file information writes it.
std::string Stamp(time_t when) { return platform::FormatFileStamp(when); }

// Gives -1 when the file cannot be stat'ed, so a missing copy never equals kMasterTime.
time_t MTime(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
}

/* A sandbox (registry file, $TMPDIR, the clock at 2024-03-05) with an
   installation whose update share is "share/", the master "master/
   PVQR82S.DLL", the work folder "work/" and the log under "program/". */
class UpdateFileTest : public runtime_test::SandboxTest {
 protected:
  // The log folder is set before anything can log, and the ini names the update share by the
  // relative folder "share". The default answer of Abort means a dialog that a test does not
  // answer ends the retry loop instead of waiting. The work copy itself is not created here; each
  // test writes it or leaves it missing.
  void SetUp() override {
    SandboxTest::SetUp();
    VKDownLoadNewFileU::SetLogFolder(Path("program"));
    WriteFile("BrantorS.ini", "[Update]\r\nSharePath=share\r\n");
    fs::create_directories(Path("share"));
    fs::create_directories(Path("work"));
    SetMaster("module, second build", kMasterTime);
    vcl::ClearShownDialogs();
    Answer([] { return "Abort"; });  // unless a test answers otherwise
    local_ = Path("work/PVQR82S.DLL");
  }
  // The hook, the log folder and the library folder are process-wide settings, so they are reset
  // before the sandbox goes and the next test starts from the defaults.
  void TearDown() override {
    vcl::Application->SetModalHook(nullptr);
    VKDownLoadNewFileU::SetLogFolder(std::nullopt);
    VKDownLoadNewFileU::SetLibraryFolder(std::nullopt);
    SandboxTest::TearDown();
  }

  /* The registry: the installation, and the switch with this value (no key
     for nullopt). */
  void SetSwitch(const std::optional<std::string>& value) const {
    // ServerPath is the sandbox root, so the installation's paths resolve inside the sandbox.
    std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\VRK\\Brantor]\r\n" +
        RegValue("ServerPath", Path(""));
    // For nullopt the whole switch key is left out, not just given an empty value; that is what
    // produces the kNoKey log line.
    if (value)
      text +=
          "\r\n[HKEY_LOCAL_MACHINE\\Software\\HVNT\\Tobrenwick]\r\n" + RegValue("GoAhead", *value);
    WriteFile("registry.reg", text);
  }

  void SetMaster(const std::string& content, time_t when) const {
    const std::string file = WriteFile("master/PVQR82S.DLL", content);
    // Both the access time and the modification time become when. An ASSERT failure here returns
    // from this helper only, and the test goes on with the failure recorded.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }

  /* Publishes the master to the share with vkadmin, as an administrator
     does. */
  void Publish() const {
    // vkadmin reads the sandbox registry through VRK_REGISTRY, so the registry file written by
    // SetSwitch has to be there first, and every test calls SetSwitch before Publish. Its output
    // is discarded, and a nonzero exit fails with the full command line shown.
    const std::string command = "VRK_REGISTRY='" + Path("registry.reg") +
                                "' '" VK_BIN_DIR "/vkadmin' publish '" +
                                Path("master/PVQR82S.DLL") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  /* The server's file information of the master, in the tagged or the
     quoted notation. */
  std::string Info(bool tagged = true) const {
    // The share's file name is in lower case while the work copy's is upper case; the failure
    // messages below show that the download then reads that lower-case name with ".zip" appended.
    const std::string stamp = Stamp(kMasterTime), path = Path("share/") + "pvqr82s.dll";
    return tagged ? "<Modify>" + stamp + "</Modify><Path>" + path + "</Path>"
                  : "FileName = 'pvqr82s.dll', Modify = '" + stamp + "', Path = '" + path + "'";
  }

  /* The lines of today's log (the clock's day), without their time. */
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const auto text = ReadFile(Path("program/Log/Alert_VKDownLoadNewFileU_20240305.log"));
    // No log file yet means no lines, not a failure.
    if (!text) return lines;
    size_t start = 0;
    // Only lines ended by CRLF are taken; any text after the last CRLF is dropped.
    for (size_t end; (end = text->find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string line = text->substr(start, end - start);
      // Everything up to and including the first "] " is the time prefix and is cut; a line
      // without "] " is kept whole.
      const size_t cut = line.find("] ");
      lines.push_back(cut == std::string::npos ? line : line.substr(cut + 2));
    }
    return lines;
  }

  /* The files of the temporary folder. */
  std::vector<std::string> Downloaded() const {
    std::vector<std::string> names;
    // Directory order is unspecified, so the tests compare this only with an empty list or with a
    // single name.
    for (const auto& entry : fs::directory_iterator(Path("tmp")))
      names.push_back(entry.path().filename().string());
    return names;
  }

  /* Answers the next dialogs: each is recorded and answered by the button
     of that name. */
  void Answer(std::function<std::string()> button) {
    // button() is called anew for each dialog, so a closure can count dialogs and change its
    // answer. If the form has no component of that name, or that component is not a TButton,
    // nothing is clicked.
    vcl::Application->SetModalHook([button](vcl::TCustomForm& form) {
      if (auto* b = dynamic_cast<vcl::TButton*>(form.FindComponent(button()))) b->Click();
    });
  }

  /* The file's content, or "<missing>". */
  static std::string Content(const std::string& path) {
    // Gives the comparison a fixed value for a missing file, so one EXPECT_EQ covers the old
    // content, the new content and absence.
    return ReadFile(path).value_or("<missing>");
  }

  std::string local_;  // work/PVQR82S.DLL
};

// Every case returns true with the error cleared, even the cases that update nothing. Only a value
// of 1, with blanks around it allowed, counts as on, and only the missing key is logged.
TEST_F(UpdateFileTest, TheSwitchDecidesWhetherAnythingHappens) {
  struct Case {
    std::optional<std::string> Value;
    bool Updates;
    std::vector<std::string> Log;
  };
  const Case cases[] = {
      {std::nullopt, false, {kNoKey}},
      {"0", false, {}},
      {"", false, {}},
      {"11", false, {}},
      {"yes", false, {}},
      {" 1 ", true, {}},
  };
  // Published once with the switch on; each case then rewrites only the registry.
  SetSwitch("1");
  Publish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value.value_or("no key"));
    SetSwitch(c.Value);
    // The work copy and the log are reset for each case, so each case's content and log stand
    // alone.
    WriteFile("work/PVQR82S.DLL", "module, first build");
    fs::remove(Path("program/Log/Alert_VKDownLoadNewFileU_20240305.log"));
    // Seeded with text so the test proves that UpdateFile clears it.
    std::string error = "earlier";
    EXPECT_TRUE(UpdateFile(Info(), local_, error, true));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Content(local_), c.Updates ? "module, second build" : "module, first build");
    EXPECT_EQ(Downloaded().empty(), !c.Updates);
    EXPECT_EQ(LogLines(), c.Log);
  }
  // No case asks a question, although each call is interactive.
  EXPECT_TRUE(vcl::ShownDialogs().empty());
}

TEST_F(UpdateFileTest, EitherNotationFetchesTheMasterAndThenTheCopyIsCurrent) {
  SetSwitch("1");
  Publish();
  // The tagged run starts from an old work copy and the quoted run from none; both must end with
  // the master's content and time.
  for (const bool tagged : {true, false}) {
    SCOPED_TRACE(tagged ? "tagged" : "quoted");
    // The folders are rebuilt so the archive check sees only this run's download.
    fs::remove_all(Path("work"));
    fs::remove_all(Path("tmp"));
    fs::create_directories(Path("work"));
    fs::create_directories(Path("tmp"));
    if (tagged) WriteFile("work/PVQR82S.DLL", "module, first build");  // else missing
    std::string error;
    ASSERT_TRUE(UpdateFile(Info(tagged), local_, error, false)) << error;
    EXPECT_EQ(Content(local_), "module, second build");
    EXPECT_EQ(MTime(local_), kMasterTime);
    // The archive stays in the temporary folder under the file's own name.
    EXPECT_EQ(Downloaded(), std::vector<std::string>{"PVQR82S.DLL.zip"});

    // Current now: nothing is fetched, even with the share out of reach.
    fs::remove(Path("tmp/PVQR82S.DLL.zip"));
    // With the share renamed away, a second call that tried to fetch could not succeed; an empty
    // temporary folder shows that the stamps matched and nothing was read.
    fs::rename(Path("share"), Path("share.away"));
    EXPECT_TRUE(UpdateFile(Info(tagged), local_, error, false)) << error;
    EXPECT_TRUE(Downloaded().empty());
    fs::rename(Path("share.away"), Path("share"));
  }
  // Successful updates write nothing to the log.
  EXPECT_TRUE(LogLines().empty());
}

// The folder is the Path value up to and including its last separator, forward slash or backslash.
// The tagged notation wins when both notations occur. An unclosed tag gives an empty stamp, and a
// path without a separator, or no path at all, gives an empty folder.
TEST(FileInfoTest, EitherNotationGivesTheStampAndTheSharesFolder) {
  const struct {
    const char* Info;
    const char* Stamp;
    const char* Folder;
  } cases[] = {
      {"<Modify>2024/03/05 12:00:00</Modify><Path>/srv/share/S_PKG/PVQR82S.DLL</Path>",
       "2024/03/05 12:00:00", "/srv/share/S_PKG/"},
      {"Modify = '2024/03/05 12:00:00', Path = '\\\\server\\vrk\\PVQR82S.DLL'",
       "2024/03/05 12:00:00", "\\\\server\\vrk\\"},
      {"<Modify>2024/03/05</Modify>Modify = 'quoted'", "2024/03/05", ""},  // tagged first
      {"<Modify>unclosed<Path>PVQR82S.DLL</Path>", "", ""},                // no folder part
      {"Modify = '", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const VKDownLoadNewFileU::TFileInfo info = VKDownLoadNewFileU::ReadFileInfo(c.Info);
    EXPECT_EQ(info.Stamp, c.Stamp) << c.Info;
    EXPECT_EQ(info.Folder, c.Folder) << c.Info;
  }
}

TEST_F(UpdateFileTest, AFileOnANetworkPathIsNotUpdated) {
  SetSwitch("1");
  Publish();
  // A path beginning with two backslashes is refused before any download, and no dialog is shown
  // even though the call is interactive.
  const std::string net = "\\\\server\\vrk\\S_PKG\\PVQR82S.DLL";
  std::string error;
  EXPECT_FALSE(UpdateFile(Info(), net, error, true));
  EXPECT_EQ(error, "Net File can't update![" + net + "]");
  // The returned error and the single log line are the same text.
  EXPECT_EQ(LogLines(), std::vector<std::string>{error});
  EXPECT_TRUE(Downloaded().empty());
  EXPECT_TRUE(vcl::ShownDialogs().empty());
}

TEST_F(UpdateFileTest, AFailedDownloadIsAskedAboutAndRetrySucceeds) {
  SetSwitch("1");  // nothing published yet
  int asked = 0;
  // The first dialog publishes the master and answers Retry. A second dialog would answer Abort,
  // but the retried download succeeds, so only one dialog is shown.
  Answer([&] {
    if (++asked > 1) return "Abort";
    Publish();  // the administrator publishes it meanwhile
    return "Retry";
  });
  std::string error;
  ASSERT_TRUE(UpdateFile(Info(), local_, error, true)) << error;
  EXPECT_EQ(Content(local_), "module, second build");
  ASSERT_EQ(vcl::ShownDialogs().size(), 1u);
  const vcl::TShownDialog& shown = vcl::ShownDialogs()[0];
  // The archive read is the share's file name plus ".zip", and the message carries the system's
  // error text.
  EXPECT_EQ(shown.Text, "DownLoad new file[" + local_ + "] failed. cannot read " + Path("share/") +
                            "pvqr82s.dll.zip: No such file or directory");
  EXPECT_EQ(shown.DialogType, vcl::mtError);
  ASSERT_EQ(shown.Buttons.size(), 2u);
  EXPECT_EQ(shown.Buttons[0].Name, "Abort");
  EXPECT_EQ(shown.Buttons[1].Name, "Retry");
  // A failure overcome by Retry leaves no log line.
  EXPECT_TRUE(LogLines().empty());
}

// The share is emptied for each case and nothing is published, so a case that puts nothing there
// fails at the download. Interactive failures are answered Abort by the fixture's default.
TEST_F(UpdateFileTest, FailuresGiveTheirMessageAndALogLine) {
  const std::string missing = "DownLoad new file[" + local_ + "] failed. cannot read " +
                              Path("share/") + "pvqr82s.dll.zip: No such file or directory";
  struct Case {
    const char* What;
    std::function<void()> Prepare;
    bool Interactive;
    std::string Error;  // the message's beginning
    size_t Dialogs;
  };
  const Case cases[] = {
      {"download aborted", [] {}, true, missing, 1},
      {"download not interactive", [] {}, false, missing, 0},
      {"an archive that is no zip", [this] { WriteFile("share/pvqr82s.dll.zip", "not a zip"); },
       false,
       "Unzip new file[" + local_ + "] failed. cannot open the archive " + Path("tmp/") +
           "PVQR82S.DLL.zip: ",
       0},
      {"an archive that climbs out",
       [this] {
         // The client's archive, made by hand: the share keeps what it gets.
         fs::copy_file(std::string(VK_TEST_DATA_DIR) + "/climbing.zip",
                       Path("share/pvqr82s.dll.zip"), fs::copy_options::overwrite_existing);
       },
       true, "Unzip new file[" + local_ + "] failed. unsafe entry name ../PVQR82S.DLL", 1},
      {"no library", [this] { VKDownLoadNewFileU::SetLibraryFolder(Path("nolibrary")); }, true,
       "function VkDownLoad.CompareFileToDown not found!", 0},
  };
  SetSwitch("1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(Path("share"));
    fs::create_directories(Path("share"));
    fs::remove(Path("program/Log/Alert_VKDownLoadNewFileU_20240305.log"));
    vcl::ClearShownDialogs();
    c.Prepare();
    std::string error;
    EXPECT_FALSE(UpdateFile(Info(), local_, error, c.Interactive));
    // A prefix check, because the unzip message for a non-zip archive ends with a reason that is
    // not fixed here.
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
    // Each failure is logged once, with the exact text returned.
    EXPECT_EQ(LogLines(), std::vector<std::string>{error});
    // Dialogs appear only for interactive download or unzip failures; a missing library fails
    // without a dialog even when the call is interactive.
    ASSERT_EQ(vcl::ShownDialogs().size(), c.Dialogs);
    for (const vcl::TShownDialog& shown : vcl::ShownDialogs()) EXPECT_EQ(shown.Text, error);
    // Neither the work copy nor an entry escaping the work folder, which would land at the sandbox
    // root, may exist after a failure.
    EXPECT_FALSE(fs::exists(local_));
    EXPECT_FALSE(fs::exists(Path("PVQR82S.DLL")));
  }
}

TEST_F(UpdateFileTest, WithoutTheLibraryEachOperationSaysWhatIsMissing) {
  VKDownLoadNewFileU::SetLibraryFolder(Path("nolibrary"));
  // Construction does not fail without the library; each operation reports the missing function
  // when it is used.
  const TVKDownLoad library;  // no error yet
  try {
    // NeedsUpdate throws, while Download and Unzip return false and fill the error, each naming
    // the function it could not find.
    library.NeedsUpdate(Stamp(kMasterTime), local_);
    ADD_FAILURE() << "no error";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "function VkDownLoad.CompareFileToDown not found!");
  }
  std::string error;
  EXPECT_FALSE(library.Download(Path("share/pvqr82s.dll.zip"), Path("tmp/x.zip"), error));
  EXPECT_EQ(error, "function VkDownLoad.VKDownLoadFile not found!");
  EXPECT_FALSE(library.Unzip(Path("tmp/x.zip"), Path("work"), error));
  EXPECT_EQ(error, "function VkDownLoad.UnZipFilesOrDir not found!");
}

}  // namespace
