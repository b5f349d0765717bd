/*
 * Tests for the client and server settings readers, TBrantorIniC and TBrantorIniS, which do all
 * their loading in the constructor. Each test writes a sandbox registry file and settings files
 * through the fixture, then builds a reader and checks its public fields. So every case writes its
 * files first and constructs the reader after. The cases cover missing or empty install paths,
 * file size limits, defaults, code-page convert kinds, yes/no words, host lists, per-user
 * profiles, the server's database table with unreadable passwords, and the password scramble round
 * trip.
 */
#include "runtime/BrantorINI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "runtime/test/RuntimeTestSupport.h"

namespace BrantorINI {
namespace {

using platform::Variant;
using Strings = std::vector<std::string>;

// The compatibility build's readers have no fields for these keys.
template <class T>
constexpr bool kHasMessageCenterKeys = requires(const T& ini) {
  // True only when all five member expressions compile for T.
  ini.CreateGifBeforeSendEF;
  ini.AutoCheckNewMsg;
  ini.CheckInterval;
  ini.PopupMsg;
  ini.LoginCheck;
};
template <class T>
constexpr bool kHasControlAddresses = requires(const T& ini) {
  // The same check for the two control-address fields of the server reader.
  ini.SystemControlAddress;
  ini.OtherSystemControlAddress;
};
// Compilation fails if a reader's fields and VK_COMPAT_BUILD disagree, so the #if blocks in the
// tests below always match the fields the reader has.
static_assert(kHasMessageCenterKeys<TBrantorIniC> == !VK_COMPAT_BUILD);
static_assert(kHasControlAddresses<TBrantorIniS> == !VK_COMPAT_BUILD);

/* An installation in the sandbox: "install/" with the client and server paths
   pointing at it. */
class BrantorIniTest : public runtime_test::SandboxTest {
 protected:
  // The install folder with its trailing slash, the form every path field of a loaded reader is
  // compared against.
  std::string Install() const { return Path("install/"); }

  // Points ClientPath and ServerPath at the install folder without a trailing slash; extra is
  // appended as further registry values, such as a ProfileType.
  void InstallRegistry(const std::string& extra = "") const {
    SetRegistry(RegValue("ClientPath", Path("install")) + RegValue("ServerPath", Path("install")) +
                extra);
  }
  // Each call rewrites the whole file, so a loop iteration sees only its own text.
  void ClientSettings(const std::string& text) const { WriteFile("install/BrantorC.ini", text); }
  void ServerSettings(const std::string& text) const { WriteFile("install/BrantorS.ini", text); }

  // Gives WorkDLLPaths as a vector so a whole list compares in one EXPECT_EQ.
  static Strings Paths(const TBrantorIniBase& ini) { return ini.WorkDLLPaths.Strings(); }
  // Servers is a two-dimensional Variant: index 0 of the first dimension holds host names, index 1
  // ports, one column per server.
  static Strings Hosts(const TBrantorIniC& ini) {
    Strings hosts;
    // A failed load leaves Servers empty, which gives an empty host list here.
    if (!ini.Servers.IsArray()) return hosts;
    for (int32_t i = 0; i <= ini.Servers.HighBound(2); ++i) {
      hosts.push_back(ini.Servers.At(0, i).AsString());
      // A port stored as text fails here, even when its value is right.
      EXPECT_EQ(ini.Servers.At(1, i).Type(), platform::VarType::Integer);
    }
    return hosts;
  }
  // The server reader's alert log; nullopt when no such file was written.
  std::optional<std::string> AlertLog() const {
    return ReadFile(Path("install/Log/Alert_KORALGenerator_20240305.log"));
  }
};

// With no registry values both readers fail with E;000015, yet still take their code pages from
// the system; DBCodePage stays 936. For system 950 the interface is 950 and the database 936, so
// both kinds come out as 2.
TEST_F(BrantorIniTest, MissingRegistryKeyLeavesTheSystemCodePages) {
  const struct {
    int system;
    const char* codePage;
    int uiKind;
    int dataKind;
  } cases[] = {
      {936, "936", 0, 0},
      {950, "950", 2, 2},  // a Big5 interface on the GB default database
      {437, "437", 0, 0},
  };
  for (const auto& c : cases) {
    // Must come before the readers are built, since they take the system code page while
    // constructing.
    platform::SetSystemCodePage(c.system);
    const TBrantorIniC client;
    const TBrantorIniS server;
    for (const TBrantorIniBase* ini : {static_cast<const TBrantorIniBase*>(&client),
                                       static_cast<const TBrantorIniBase*>(&server)}) {
      EXPECT_FALSE(ini->Loaded);
      EXPECT_EQ(ini->LastError, "E;000015");
      EXPECT_EQ(ini->SystemCodePage, c.codePage);
      EXPECT_EQ(ini->UICodePage, c.codePage);
      EXPECT_EQ(ini->DBCodePage, "936");
      EXPECT_EQ(ini->UIConvertKind, c.uiKind) << c.system;
      EXPECT_EQ(ini->DataConvertKind, c.dataKind) << c.system;
      EXPECT_EQ(ini->WorkDLLPaths.Count(), 0);
      EXPECT_EQ(ini->InstallPath, "");
    }
    // Nothing past the code pages is filled: no default server or database table.
    EXPECT_TRUE(client.Servers.IsEmpty());
    EXPECT_TRUE(server.DBSettings.IsEmpty());
  }
}

// An empty ClientPath, or no ServerPath at all, stops the load with no error code, unlike the
// missing-registry case above.
TEST_F(BrantorIniTest, EmptyInstallPathEndsTheLoadWithoutError) {
  SetRegistry(RegValue("ClientPath", "") + RegValue("ProfileType", "0"));
  const TBrantorIniC client;
  EXPECT_FALSE(client.Loaded);
  EXPECT_EQ(client.LastError, "");
  EXPECT_TRUE(client.Servers.IsEmpty());
  EXPECT_EQ(client.WorkDLLPaths.Count(), 0);
  const TBrantorIniS server;  // no "ServerPath" at all
  EXPECT_FALSE(server.Loaded);
  EXPECT_EQ(server.LastError, "");
  EXPECT_TRUE(server.DBSettings.IsEmpty());
}

// A registry or settings file over the limit is not read: making a reader
// raises an error naming the file; at the limit it reads.
TEST_F(BrantorIniTest, FilesOverTheLimitAreRefused) {
  // Each row puts at most one file over the limit.
  const struct {
    const char* what;
    int64_t registryExtra, clientExtra, serverExtra;  // bytes of comment past the limit
    bool client, server;                              // which readers read
  } cases[] = {
      {"all at the limit", 0, 0, 0, true, true},
      {"the registry file over it", 1, 0, 0, false, false},
      {"BrantorC.ini over it", 0, 1, 0, false, true},
      {"BrantorS.ini over it", 0, 0, 1, true, false},
  };
  // Text, then one comment line up to the limit and Extra bytes past it.
  const auto filled = [](const std::string& text, int64_t extra) {
    // Pads text to exactly kMaxSettingsFileBytes + extra bytes: text, one ';', then the x's. With
    // a 40-byte text and extra 1 that is 40 + 1 + (limit + 1 - 41) = limit + 1.
    return text + ";" +
           std::string(
               static_cast<size_t>(platform::kMaxSettingsFileBytes + extra) - text.size() - 1, 'x');
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The trailing "\r\n" ends the last registry line, so the ';' appended below starts a line of
    // its own.
    InstallRegistry("\r\n");
    // The registry is read back so filled() pads its real content.
    const std::string registry = *ReadFile(Path("registry.reg"));
    WriteFile("registry.reg", filled(registry, c.registryExtra));
    ClientSettings(filled("[Server Information]\nComputerName=h1\n", c.clientExtra));
    ServerSettings(filled("[DBE Setting]\nMainDBName=main.db\n", c.serverExtra));
    // true when construction completes; an EInOutError must say the file is too large and name it.
    // Any other exception propagates and fails the test.
    const auto reads = [](auto make, const std::string& file) {
      try {
        make();
        return true;
      } catch (const platform::EInOutError& e) {
        EXPECT_NE(e.Message().find("is too large to read"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
        return false;
      }
    };
    // Both readers read the registry, so when it is over the limit both fail and name
    // registry.reg.
    const std::string overClient = c.registryExtra ? "registry.reg" : "BrantorC.ini";
    const std::string overServer = c.registryExtra ? "registry.reg" : "BrantorS.ini";
    EXPECT_EQ(reads([] { EXPECT_TRUE(TBrantorIniC().Loaded); }, overClient), c.client);
    // Row 0, column 4 of DBSettings holds MainDBName.
    EXPECT_EQ(reads([] { EXPECT_EQ(TBrantorIniS().DBSettings.At(0, 4).AsString(), "main.db"); },
                    overServer),
              c.server);
  }
}

// The fixture sets every client key to a value that differs from its default.
TEST_F(BrantorIniTest, ClientReadsEveryKeyOfItsFile) {
  InstallRegistry();
  CopyFixture("BrantorC_full.ini", "install/BrantorC.ini");
  const TBrantorIniC ini;
  ASSERT_TRUE(ini.Loaded);
  EXPECT_EQ(ini.LastError, "");
  EXPECT_EQ(ini.InstallPath, Install());
  EXPECT_EQ(ini.ProfileType, "0");
  EXPECT_EQ(ini.ProfileName, "Default");
  EXPECT_EQ(ini.ProfileDir, Install());
  EXPECT_EQ(ini.IniFileName, Install() + "BrantorC.ini");
  EXPECT_EQ(ini.LangType, "CHT");
  EXPECT_EQ(ini.Version, "9.0.3");
  EXPECT_EQ(ini.SystemCodePage, "936");
  EXPECT_EQ(ini.UICodePage, "950");
  EXPECT_EQ(ini.DBCodePage, "936");
  EXPECT_EQ(ini.UIConvertKind, 2);
  EXPECT_EQ(ini.DataConvertKind, 2);
  EXPECT_TRUE(ini.SupportCallBack);
  // ASSERT, because the port checks below index the first two columns.
  ASSERT_EQ(Hosts(ini), (Strings{"hostA", "hostB"}));
  EXPECT_EQ(ini.Servers.At(1, 0), Variant(212));
  EXPECT_EQ(ini.Servers.At(1, 1), Variant(212));
  // Relative entries resolve under the install folder, and each entry ends with a separator;
  // duplicates stay, in file order.
  EXPECT_EQ(Paths(ini), (Strings{"D:/Bin/", Install() + "Pkg/", Install() + "Pkg/", "/opt/pkg/",
                                 "\\\\server\\share\\bin\\", Install() + "Sub/Dir/"}));
#if !VK_COMPAT_BUILD
  EXPECT_EQ(ini.CreateGifBeforeSendEF, "N");
  EXPECT_EQ(ini.AutoCheckNewMsg, "0");
  EXPECT_EQ(ini.CheckInterval, "5");
  EXPECT_EQ(ini.PopupMsg, "0");
  EXPECT_EQ(ini.LoginCheck, "1");
#endif
}

TEST_F(BrantorIniTest, ClientWithoutSettingsFileTakesTheDefaults) {
  platform::SetSystemCodePage(437);
  SetRegistry(RegValue("ClientPath", Path("install")));  // a "/" is added
  const TBrantorIniC ini;
  ASSERT_TRUE(ini.Loaded);
  EXPECT_EQ(ini.IniFileName, Install() + "BrantorC.ini");
  EXPECT_EQ(ini.SystemCodePage, "437");
  EXPECT_EQ(ini.UICodePage, "437");
  EXPECT_EQ(ini.DBCodePage, "936");
  EXPECT_EQ(ini.UIConvertKind, 0);
  EXPECT_EQ(ini.DataConvertKind, 0);
  EXPECT_EQ(ini.LangType, "ENG");
  EXPECT_EQ(ini.Version, "");
  EXPECT_FALSE(ini.SupportCallBack);
  ASSERT_EQ(Hosts(ini), (Strings{"127.0.0.1"}));
  EXPECT_EQ(ini.Servers.At(1, 0), Variant(211));
  EXPECT_EQ(Paths(ini), (Strings{Install() + "C_PKG/"}));
#if !VK_COMPAT_BUILD
  EXPECT_EQ(ini.CreateGifBeforeSendEF, "Y");
  EXPECT_EQ(ini.AutoCheckNewMsg, "1");
  EXPECT_EQ(ini.CheckInterval, "1");
  EXPECT_EQ(ini.PopupMsg, "1");
  EXPECT_EQ(ini.LoginCheck, "0");
#endif
}

// A stored folder with backslashes and a trailing backslash reads the same as the plain slash
// form.
TEST_F(BrantorIniTest, StoredFolderWithBackslashesReadsWithSlashes) {
  std::string stored = Path("install");
  for (char& c : stored) {
    if (c == '/') c = '\\';
  }
  SetRegistry(RegValue("ClientPath", stored + "\\"));
  const TBrantorIniC ini;
  EXPECT_EQ(ini.InstallPath, Install());
  EXPECT_EQ(Paths(ini), (Strings{Install() + "C_PKG/"}));
}

// UI kind: 2 when the interface is 950, 4 when the system is 950 and the interface 936, else 0.
// Data kind: 1 for a 950 database under a 936 interface, 2 for a 936 database under a 950
// interface, 0 when they match. Example: 950/936/950 gives 4 and 1.
TEST_F(BrantorIniTest, ConvertKindsFollowTheCodePages) {
  const struct {
    int system;
    const char* ui;
    const char* db;
    int uiKind;
    int dataKind;
  } cases[] = {
      {936, "950", "936", 2, 2}, {950, "936", "950", 4, 1}, {936, "936", "950", 0, 1},
      {950, "950", "950", 2, 0}, {437, "437", "936", 0, 0}, {950, "936", "936", 4, 0},
      {936, "936", "936", 0, 0},
  };
  InstallRegistry();
  for (const auto& c : cases) {
    platform::SetSystemCodePage(c.system);
    // Both files get the same pages, so client and server must compute the same kinds.
    ClientSettings(std::string("[CodePage]\nUICodePage=") + c.ui + "\nDBCodePage=" + c.db + "\n");
    ServerSettings(std::string("[CodePage]\nUICodePage=") + c.ui + "\nDBCodePage=" + c.db + "\n");
    const TBrantorIniC client;
    const TBrantorIniS server;
    for (const TBrantorIniBase* ini : {static_cast<const TBrantorIniBase*>(&client),
                                       static_cast<const TBrantorIniBase*>(&server)}) {
      EXPECT_EQ(ini->UICodePage, c.ui);
      EXPECT_EQ(ini->DBCodePage, c.db);
      EXPECT_EQ(ini->UIConvertKind, c.uiKind) << c.system << " " << c.ui << " " << c.db;
      EXPECT_EQ(ini->DataConvertKind, c.dataKind) << c.system << " " << c.ui << " " << c.db;
    }
  }
}

// Accepted as true: yes, y, 1 and true, in any case and after trimming; "on" and "2" are false.
TEST_F(BrantorIniTest, SupportCallBackIsOneOfFourWords) {
  const struct {
    const char* value;
    bool expected;
  } cases[] = {
      {"yes", true}, {"on", false}, {"1", true}, {"TRUE", true},  {"y", true},
      {"0", false},  {"2", false},  {"", false}, {"true ", true},  // values are trimmed
  };
  InstallRegistry();
  for (const auto& c : cases) {
    ClientSettings(std::string("[Server Information]\nSupportCallBack=") + c.value + "\n");
    // The server reads the key from [DBPasswordCtrl], the client from [Server Information].
    ServerSettings(std::string("[DBPasswordCtrl]\nSupportCallBack=") + c.value + "\n");
    EXPECT_EQ(TBrantorIniC().SupportCallBack, c.expected) << c.value;
    EXPECT_EQ(TBrantorIniS().SupportCallBack, c.expected) << c.value;
  }
}

// Tls takes the same yes/no words, so "on" is false. A relative TlsTrust resolves under the
// install folder, and a blank one reads as empty.
TEST_F(BrantorIniTest, TlsToTheServersIsReadBesideTheirAddress) {
  const struct {
    const char* lines;
    bool tls;
    std::string trust;
  } cases[] = {
      {"", false, ""},
      {"Tls=1\nTlsTrust=/etc/vrk/ca.pem", true, "/etc/vrk/ca.pem"},
      {"Tls=Yes", true, ""},
      {"Tls=0\nTlsTrust=certs/ca.pem", false, "install/certs/ca.pem"},  // from the installation
      {"Tls=on\nTlsTrust= ", false, ""},
  };
  InstallRegistry();
  for (const auto& c : cases) {
    ClientSettings(std::string("[Server Information]\nComputerName=srv\n") + c.lines + "\n");
    const TBrantorIniC ini;
    EXPECT_TRUE(ini.Loaded) << c.lines;
    EXPECT_EQ(ini.ServerTls, c.tls) << c.lines;
    // Expected values starting with "install/" are sandbox-relative, so they pass through Path
    // before comparing.
    EXPECT_EQ(ini.ServerTlsTrust, c.trust.rfind("install/", 0) == 0 ? Path(c.trust) : c.trust)
        << c.lines;
  }
}

// ComputerName is split on ';'. Only one trailing ';' is dropped, empty names in between stay, and
// the outer quotes go but the spaces inside stay. A port that is not a number falls back to 211,
// and no ComputerName gives 127.0.0.1.
TEST_F(BrantorIniTest, HostListGivesOneServerPerName) {
  const struct {
    const char* lines;
    Strings hosts;
    int port;
  } cases[] = {
      {"ComputerName=a;b;\nServerPort=212", {"a", "b"}, 212},
      {"ComputerName=a;b;;", {"a", "b", ""}, 211},  // only one trailing ";" goes
      {"ComputerName=a;;b", {"a", "", "b"}, 211},
      {"ComputerName=\" a ; b \"", {"a ", " b"}, 211},  // names are taken as written
      {"ComputerName=srv1\nServerPort=port", {"srv1"}, 211},
      {"ServerPort=300", {"127.0.0.1"}, 300},
  };
  InstallRegistry();
  for (const auto& c : cases) {
    ClientSettings(std::string("[Server Information]\n") + c.lines + "\n");
    const TBrantorIniC ini;
    EXPECT_TRUE(ini.Loaded) << c.lines;
    EXPECT_EQ(Hosts(ini), c.hosts) << c.lines;
    // The first dimension stays 0..1 for any number of hosts.
    ASSERT_EQ(ini.Servers.LowBound(1), 0);
    ASSERT_EQ(ini.Servers.HighBound(1), 1);
    EXPECT_EQ(ini.Servers.At(1, 0), Variant(c.port)) << c.lines;
  }
}

// An empty or blank host list fails with E;000016, and WorkDLLPaths then holds the section's raw
// name=value lines, unresolved.
TEST_F(BrantorIniTest, EmptyHostListFailsWithTheRawFolderLines) {
  InstallRegistry();
  for (const char* lines : {"ComputerName=", "ComputerName=  ;  "}) {
    ClientSettings(std::string("[Server Information]\n") + lines + "\n[WorkDLLPath]\nP=\\Pkg\n");
    const TBrantorIniC ini;
    EXPECT_FALSE(ini.Loaded) << lines;
    EXPECT_EQ(ini.LastError, "E;000016") << lines;
    EXPECT_TRUE(ini.Servers.IsEmpty());
    EXPECT_EQ(Paths(ini), (Strings{"P=\\Pkg"}));
  }
  // The same holds for a full fixture file: two raw lines, in file order.
  CopyFixture("BrantorC_nohost.ini", "install/BrantorC.ini");
  const TBrantorIniC ini;
  EXPECT_EQ(ini.LastError, "E;000016");
  EXPECT_EQ(Paths(ini), (Strings{"Path1=\\Pkg", "Path2=D:\\Bin"}));
}

TEST_F(BrantorIniTest, PerUserProfileReadsTheUsersFile) {
  // The user name is cut to 31 characters, as in the profile folder's name.
  const std::string user = platform::UserName().substr(0, 31);
  const std::string profile = Install() + "Profile/" + user + "/";
  InstallRegistry(RegValue("ProfileType", "1"));
  ClientSettings("[Client Components]\nLangType=shared\n");
  WriteFile("install/Profile/" + user + "/BrantorC.ini", "[Client Components]\nLangType=own\n");
  const TBrantorIniC ini;
  EXPECT_EQ(ini.ProfileType, "1");
  EXPECT_EQ(ini.ProfileName, user);
  EXPECT_EQ(ini.ProfileDir, profile);
  EXPECT_EQ(ini.IniFileName, profile + "BrantorC.ini");
  EXPECT_EQ(ini.LangType, "own");
  // Only the settings file moves to the profile; folders still resolve under the install.
  EXPECT_EQ(Paths(ini), (Strings{Install() + "C_PKG/"}));  // folders stay under the install
}

// ProfileType 1 or 2 without a user file keeps the user's name but falls back to the install
// folder and the shared file. 0 or empty gives the name Default.
TEST_F(BrantorIniTest, PerUserProfileWithoutAFileFallsBackToTheSharedOne) {
  const std::string user = platform::UserName().substr(0, 31);
  const struct {
    const char* profileType;
    const char* profileName;
  } cases[] = {{"1", nullptr}, {"2", nullptr}, {"0", "Default"}, {"", "Default"}};
  ClientSettings("[Client Components]\nLangType=shared\n");
  ServerSettings("[ProductVersion]\nVersion=shared\n");
  for (const auto& c : cases) {
    InstallRegistry(RegValue("ProfileType", c.profileType));
    const TBrantorIniC client;
    const TBrantorIniS server;
    EXPECT_EQ(client.LangType, "shared") << c.profileType;
    EXPECT_EQ(server.Version, "shared") << c.profileType;
    for (const TBrantorIniBase* ini : {static_cast<const TBrantorIniBase*>(&client),
                                       static_cast<const TBrantorIniBase*>(&server)}) {
      EXPECT_EQ(ini->ProfileType, c.profileType);
      EXPECT_EQ(ini->ProfileName, c.profileName ? c.profileName : user) << c.profileType;
      EXPECT_EQ(ini->ProfileDir, Install()) << c.profileType;
    }
  }
}

// DBSettings is 4 by 8: rows 0 and 1 fill all eight columns, row 2 four and row 3 three, the rest
// being empty Variants; numbers are stored as integers.
TEST_F(BrantorIniTest, ServerReadsEveryKeyOfItsFile) {
  InstallRegistry();
  CopyFixture("BrantorS_full.ini", "install/BrantorS.ini");
  const TBrantorIniS ini;
  ASSERT_TRUE(ini.Loaded);
  EXPECT_EQ(ini.LastError, "");
  EXPECT_EQ(ini.IniFileName, Install() + "BrantorS.ini");
  EXPECT_EQ(ini.Version, "9.0.3");
  EXPECT_EQ(ini.UIConvertKind, 0);
  EXPECT_EQ(ini.DataConvertKind, 1);
  EXPECT_TRUE(ini.SupportCallBack);
  EXPECT_EQ(ini.DBKind, 1);
  const Variant& db = ini.DBSettings;
  ASSERT_EQ(db.DimCount(), 2);
  EXPECT_EQ(db.HighBound(1), 3);
  EXPECT_EQ(db.HighBound(2), 7);
  const Variant expected[4][8] = {
      {Variant("ErpMain"), Variant("erp"), Variant("secret"), Variant("oracle"), Variant("ERPDB"),
       Variant("dbhost"), Variant(60), Variant(600)},
      {Variant("ErpTemp"), Variant("tmpuser"), Variant("temp pw"), Variant("MSSQL"),
       Variant("TEMPDB"), Variant("SQL Server"), Variant(30), Variant(3000)},
      {Variant("pwhost"), Variant(215), Variant(2048), Variant("Chinese_PRC_BIN"), Variant(),
       Variant(), Variant(), Variant()},
      {Variant("EDI"), Variant("edi"), Variant("plainEct"), Variant(), Variant(), Variant(),
       Variant(), Variant()},
  };
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 8; ++col) {
      EXPECT_EQ(db.At(row, col), expected[row][col]) << row << "," << col;
    }
  }
#if !VK_COMPAT_BUILD
  EXPECT_EQ(ini.SystemControlAddress, "ctrl1");
  EXPECT_EQ(ini.OtherSystemControlAddress, "dbhost");  // blank: the main server
#endif
  EXPECT_EQ(Paths(ini), (Strings{Install() + "S_PKG/", "/srv/pkg/"}));
  // Every password in the fixture must unscramble, or the alert log would exist.
  EXPECT_FALSE(AlertLog().has_value()) << "no password problem to report";
}

// With no BrantorS.ini the reader still loads and fills the whole default table, kind 0 and empty
// control addresses.
TEST_F(BrantorIniTest, ServerWithoutSettingsFileTakesTheDefaults) {
  InstallRegistry();
  const TBrantorIniS ini;
  ASSERT_TRUE(ini.Loaded);
  const Variant expected[4][8] = {
      {Variant("Pilgar"), Variant("sa"), Variant(""), Variant("MSSQL"), Variant(""), Variant(""),
       Variant(300), Variant(3000)},
      {Variant("PilgarTemp"), Variant("sa"), Variant(""), Variant("PARADOX"), Variant(""),
       Variant("PostgreSQL"), Variant(300), Variant(3000)},
      {Variant(""), Variant(211), Variant(1024), Variant("Chinese_Taiwan_Stroke_BIN"), Variant(),
       Variant(), Variant(), Variant()},
      {Variant("EDIDATA"), Variant("sa"), Variant(""), Variant(), Variant(), Variant(), Variant(),
       Variant()},
  };
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 8; ++col) {
      EXPECT_EQ(ini.DBSettings.At(row, col), expected[row][col]) << row << "," << col;
    }
  }
  EXPECT_EQ(ini.DBKind, 0);
  EXPECT_FALSE(ini.SupportCallBack);
#if !VK_COMPAT_BUILD
  EXPECT_EQ(ini.SystemControlAddress, "");
  EXPECT_EQ(ini.OtherSystemControlAddress, "");
#endif
  EXPECT_EQ(Paths(ini), (Strings{Install() + "S_PKG/"}));
}

// MainDBType maps without regard to case: ORACLE to 1, DB2 to 2, anything else to 0, so DB2X gives
// 0. A blank or all-space SystemControlAddress falls back to MainServerName.
TEST_F(BrantorIniTest, DatabaseKindAndControlAddresses) {
  const struct {
    const char* type;
    int kind;
    const char* control;
    const char* expectedControl;
  } cases[] = {
      {"ORACLE", 1, "ctrl", "ctrl"}, {"Db2", 2, "", "main"},    {"MSSQL", 0, "  ", "main"},
      {"DB2X", 0, "x", "x"},         {"oracle", 1, "", "main"},
  };
  InstallRegistry();
  for (const auto& c : cases) {
    ServerSettings(std::string("[DBE Setting]\nMainDBType=") + c.type +
                   "\nMainServerName=main\nSystemControlAddress=\"" + c.control + "\"\n");
    const TBrantorIniS ini;
    EXPECT_EQ(ini.DBKind, c.kind) << c.type;
#if !VK_COMPAT_BUILD
    EXPECT_EQ(ini.SystemControlAddress, c.expectedControl) << c.control;
    EXPECT_EQ(ini.OtherSystemControlAddress, "main");
#endif
  }
}

// Only ServerPath is set. Each password that can't be unscrambled becomes kBadPasswordMarker and
// the load goes on, while each failure adds one report naming EConvertError to the alert log.
TEST_F(BrantorIniTest, UnreadablePasswordGivesTheMarkerAndAReport) {
  SetRegistry(RegValue("ServerPath", Path("install")));
  CopyFixture("BrantorS_badpassword.ini", "install/BrantorS.ini");
  const TBrantorIniS ini;
  ASSERT_TRUE(ini.Loaded);  // the load goes on
  EXPECT_EQ(ini.DBSettings.At(0, 2), Variant(kBadPasswordMarker));
  EXPECT_EQ(ini.DBSettings.At(1, 2), Variant(kBadPasswordMarker));
  EXPECT_EQ(ini.DBSettings.At(3, 0), Variant("EDI2"));
  const auto log = AlertLog();
  ASSERT_TRUE(log.has_value());
  size_t reports = 0;
  // The first search needs the full report line; after it, each later "Programer Message:" counts.
  for (size_t at = log->find("Programer Message: 解析 Sa 时发生错误!\r\n"); at != std::string::npos;
       at = log->find("Programer Message:", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 2u);
  EXPECT_NE(log->find("Exception is EConvertError"), std::string::npos);
}

// GetWorkDLLPaths empties the given list first, so "stale" goes. It then adds the resolved
// folders: Bin becomes install/Bin/, and /opt/x gains a trailing slash.
TEST_F(BrantorIniTest, GetWorkDLLPathsReplacesTheCallersList) {
  InstallRegistry();
  ServerSettings("[WorkDLLPath]\nA=Bin\nB=/opt/x\n");
  const TBrantorIniS ini;
  platform::StringList list;
  list.Add("stale");
  ini.GetWorkDLLPaths(list);
  EXPECT_EQ(list.Strings(), (Strings{Install() + "Bin/", "/opt/x/"}));
}

// A stored form is "VKS1:" and then only uppercase hex, never containing the plain password; the
// cases include non-ASCII, 300 characters, and bytes 0x01 and 0xFF.
TEST(PasswordTest, ScrambledPasswordsComeBack) {
  for (const std::string& password :
       {std::string("sa"), std::string("p@ss w0rd;=\""), std::string("中文密码"),
        std::string(300, 'x'), std::string("\x01\xFF", 2)}) {
    const std::string stored = ScramblePassword(password);
    EXPECT_TRUE(stored.starts_with("VKS1:")) << stored;
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF", 5), std::string::npos) << stored;
    EXPECT_EQ(stored.find(password), std::string::npos) << "not stored as plain text";
    EXPECT_EQ(UnscramblePassword(stored), password);
  }
  // Empty maps to empty both ways, and a bare prefix unscrambles to empty.
  EXPECT_EQ(ScramblePassword(""), "");
  EXPECT_EQ(UnscramblePassword(""), "");
  EXPECT_EQ(UnscramblePassword("VKS1:"), "");
  EXPECT_EQ(UnscramblePassword("VKS1:6d6c98a5c9ec"), "secret");  // either case of hex
}

// Each of these throws EConvertError: no prefix, an odd number of hex digits, a non-hex digit, a
// lowercase prefix, a leading space.
TEST(PasswordTest, OtherTextsCannotBeUnscrambled) {
  for (const char* stored : {"secret", "VKS1:ABC", "VKS1:ZZ", "vks1:6D6C98A5C9EC", " VKS1:00"}) {
    EXPECT_THROW(UnscramblePassword(stored), platform::EConvertError) << stored;
  }
}

}  // namespace
}  // namespace BrantorINI
