// Each outside call goes to the member of that name with its arguments in
// the stated order and shape; errors of the call reach the caller; the
// server work library is loaded, asked for its controller and unloaded.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "outside/AppServer.h"
#include "outside/Automation.h"
#include "outside/HostServices.h"
#include "outside/ReportViewer.h"
#include "outside/ServerModule.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "platform/core/Launch.h"
#include "platform/core/Registry.h"
#include "platform/core/test/CoreTestSupport.h"

namespace Outside {
namespace {

using platform::VarArrayOf;
using platform::Variant;
using platform::test::Show;

// Renders a Variant with its kind, so that a wrong kind or shape shows.

// Records every call (member, arguments) and answers with Answer; writes
// OutArg into the last argument of a call when set.
class Recorder : public platform::Dispatch {
 public:
  // Logs the call as name(arg,arg,...) with each argument rendered by Show. The log entry is made
  // before outArg is written and before the failure is thrown, so a refused call is still
  // recorded. outArg replaces the last argument in place; the CheckValue test shows that the write
  // reaches the caller's row.
  Variant Invoke(std::string_view name, std::vector<Variant>& args) override {
    std::string call = std::string(name) + "(";
    for (size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + Show(args[i]);
    calls.push_back(call + ")");
    if (!outArg.IsEmpty() && !args.empty()) args.back() = outArg;
    if (fail) throw platform::EOleException("refused", "Recorder");
    return answer;
  }
  // A property read is logged as "get Name" and answered with the same answer as Invoke.
  Variant GetProperty(std::string_view name) override {
    calls.push_back("get " + std::string(name));
    return answer;
  }
  // A property write is logged as "Name=value", the form the PlaceBrowser test compares.
  void PutProperty(std::string_view name, const Variant& value) override {
    calls.push_back(std::string(name) + "=" + Show(value));
  }
  std::string ClassName() const override { return "Recorder"; }

  std::vector<std::string> calls;
  Variant answer;
  Variant outArg;
  bool fail = false;
};

class OutsideTest : public ::testing::Test {
 protected:
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  // object_ wraps the same Recorder as a Dispatch Variant. Each test calls through object_ and
  // then inspects recorder_.
  Variant object_{platform::DispatchPtr(recorder_)};
};

// Each case must produce exactly one logged call. ASSERT_EQ stops at the first case that makes
// none or several, naming it through the expected text.
TEST_F(OutsideTest, EveryCallGoesByItsNameWithItsArguments) {
  const Variant row = VarArrayOf({Variant("x")});
  struct Case {
    std::function<void(const Variant&)> call;
    const char* expected;
  } cases[] = {
      {[](const Variant& o) { ComCounter(o); }, "Com_Counter()"},
      {[](const Variant& o) { ComValidator(o); }, "Com_Validator()"},
      {[](const Variant& o) { ComF2Window(o); }, "Com_F2Window()"},
      {[](const Variant& o) { GetMessage(o, "E", "000005"); }, "GetMessage('E','000005')"},
      {[](const Variant& o) { GetFileList(o, "pvqr82s.dll"); }, "GetFileList(['pvqr82s.dll'])"},
      {[](const Variant& o) { CallHelp(o, "PVQ", "12820000"); }, "CallHelp(['PVQ','12820000'])"},
      {[](const Variant& o) { GetSysInfo(o, "VRK"); }, "GetSysInfo('VRK')"},
      {[](const Variant& o) { GetCounter(o, "SIMPLESQL", Variant(int32_t{7}), "VRK", "VRKDEMO"); },
       "GetCounter('SIMPLESQL',7,['VRK','VRKDEMO'])"},
      {[](const Variant& o) { SetBaseLimited(o, Variant(u"L")); }, "BaseLimited='L'"},
      {[](const Variant& o) { F2GetData(o, VarArrayOf({Variant("PURMA")})); },
       "F2GetData(['PURMA'])"},
      {[](const Variant& o) { ShowInputDay(o, true, "20240305", "VRKDEMO"); },
       "ShowInputDay([true,'20240305','VRKDEMO'])"},
      {[](const Variant& o) { LoadTable(o, "U001", "PVQR82"); }, "LoadTable(['U001','PVQR82'])"},
      {[&](const Variant& o) { InsertConTable(o, row); }, "InsertConTable(['x'])"},
      {[&](const Variant& o) { DeleteConTable(o, row); }, "DeleteConTable(['x'])"},
      {[&](const Variant& o) { ChangeConName(o, row, Variant("y")); }, "ChangeConName(['x'],'y')"},
      {[](const Variant& o) { GetPower(o, "VRKDEMO", "U001", "PVQR82"); },
       "GetPower(['VRKDEMO','U001','PVQR82',''])"},
      {[](const Variant& o) { SQLType(o); }, "SQLType()"},
      {[&](const Variant& o) { Request(o, row); }, "Request(['x'])"},
      {[&](const Variant& o) { Request1(o, row, Variant("PC1")); }, "Request1(['x'],'PC1')"},
      {[](const Variant& o) {
         UpdateStatus1(o, Variant("J1"), Variant("texts"), Variant(int32_t{3}));
       },
       "UpdateStatus1('J1','texts',3)"},
      {[](const Variant& o) { ErrorDescript(o); }, "ErrorDescript()"},
      {[](const Variant& o) { AS_GetRecords(o, "pvdConSave"); }, "AS_GetRecords('pvdConSave')"},
      {[&](const Variant& o) { OpenReport(o, row); }, "OpenReport(['x'])"},
      {[](const Variant& o) { Navigate(o, "http://h/Server/ReportView.aspx"); },
       "Navigate('http://h/Server/ReportView.aspx')"},
  };
  for (const Case& c : cases) {
    // The log is cleared before each case, so the comparison sees only that case's call.
    recorder_->calls.clear();
    c.call(object_);
    ASSERT_EQ(recorder_->calls.size(), 1u) << c.expected;
    EXPECT_EQ(recorder_->calls[0], c.expected);
  }
}

TEST_F(OutsideTest, BrowserIsPlacedWithoutBars) {
  PlaceBrowser(object_, 0, 0, 1024, 720);
  EXPECT_EQ(recorder_->calls,
            (std::vector<std::string>{"Visible=true", "left=0", "top=0", "height=720", "width=1024",
                                      "menubar=false", "addressbar=false", "toolbar=false"}));
}

// CheckValue and QueryData send their last argument empty (shown as <empty>) and read the row back
// from it. Here the Recorder's outArg fills it, and the Boolean answer becomes the return value.
TEST_F(OutsideTest, CheckAndQueryAnswerABooleanAndTheRowOutArgument) {
  recorder_->answer = Variant(true);
  recorder_->outArg = VarArrayOf({Variant("CNY"), Variant("人民币")});
  Variant row;
  EXPECT_TRUE(CheckValue(object_, "CMSMF", "01", "VRKDEMO", VarArrayOf({Variant("CNY")}), row));
  EXPECT_EQ(recorder_->calls.back(), "CheckValue('CMSMF','01','VRKDEMO',['CNY'],<empty>)");
  EXPECT_EQ(Show(row), Show(recorder_->outArg));

  recorder_->answer = Variant(false);
  row = Variant();
  EXPECT_FALSE(QueryData(object_, "ADMMB", "01", "VRKDEMO", Variant("k"), row));
  EXPECT_EQ(recorder_->calls.back(), "QueryData('ADMMB','01','VRKDEMO','k',<empty>)");

  // An answer that is not a Boolean is the call's failure.
  recorder_->answer = Variant("maybe");
  // A text answer cannot be read as a Boolean, so the conversion raises EVariantError rather than
  // returning false.
  EXPECT_THROW(CheckValue(object_, "T", "01", "DB", Variant("k"), row), platform::EVariantError);
}

TEST_F(OutsideTest, FailuresReachTheCaller) {
  recorder_->fail = true;
  // With fail set, Invoke records the call and then throws EOleException, which must reach this
  // caller unchanged.
  EXPECT_THROW(LoadTable(object_, "U", "P"), platform::EOleException);
  // No object at all.
  EXPECT_THROW(ComCounter(Variant()), platform::EVariantError);
  // Classes nobody registered.
  EXPECT_THROW(CreateQueueManager(), platform::EOleError);
  EXPECT_THROW(CreateBrowser(), platform::EOleError);
  EXPECT_THROW(CreateServerObject("No.SuchClass"), platform::EOleError);
}

TEST_F(OutsideTest, HostAndServerObjectsAreCreatedByClassName) {
  std::vector<std::string> made;
  for (const char* name : {kHostClassName, kReportServerClass}) {
    // Each factory records its class name in made, so the final check proves that each object came
    // from the factory of its own class, in call order.
    platform::RegisterObjectFactory(name, [&made, name, this] {
      made.push_back(name);
      return platform::DispatchPtr(recorder_);
    });
  }
  EXPECT_EQ(CreateHostObject().AsDispatch(), recorder_);
  EXPECT_EQ(CreateServerObject(kReportServerClass).AsDispatch(), recorder_);
  EXPECT_EQ(made, (std::vector<std::string>{kHostClassName, kReportServerClass}));
  // The factories are removed so that later tests find these classes unregistered again.
  platform::UnregisterObjectFactory(kHostClassName);
  platform::UnregisterObjectFactory(kReportServerClass);
}

// ---------------------------------------------------------------------------
// Opening a report's output or a page: what cannot open says why.

class OpenerTest : public ::testing::Test {
 protected:
  // Writes two shell scripts: one prints a reason to stderr and exits 2, the other exits 0.
  // owner_all grants the owner read, write and execute, so the scripts can be run.
  OpenerTest() {
    for (const auto& [name, text] :
         {std::pair{"failing.sh", "#!/bin/sh\necho 'cannot open display' >&2\nexit 2\n"},
          std::pair{"ok.sh", "#!/bin/sh\nexit 0\n"}}) {
      const std::string file = folder_.Write(name, text);
      std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
  }
  // Removes any browser factory a test registered, so a test that stops early does not leave it
  // behind.
  ~OpenerTest() override { platform::UnregisterObjectFactory(kBrowserClass); }

  platform::test::TTempFolder folder_{"opener"};
  // Long enough for a stand-in to end on a busy machine.
  platform::test::ScopedEnv settle_{"VK_OPENER_SETTLE", "60"};
};

// Four openers are checked: a script that fails, a program that does not exist, a script that
// succeeds, and "none", which starts nothing.
TEST_F(OpenerTest, AnOpenerThatCannotRunSaysWhy) {
  const struct {
    std::string opener;  // VK_REPORT_OPENER
    std::string reason;  // part of why it failed; "" when it opened
  } cases[] = {
      {folder_.Path() + "failing.sh", "failing.sh ended with exit code 2: cannot open display"},
      {"/nonexistent/opener", "cannot start /nonexistent/opener: No such file or directory"},
      {folder_.Path() + "ok.sh", ""},
      {"none", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opener);
    const platform::test::ScopedEnv use("VK_REPORT_OPENER", c.opener.c_str());
    // Each opener is checked with a PDF file and an HTML file, then with a URL through OpenUrl.
    for (const std::string& file : {folder_.Path() + "r.pdf", folder_.Path() + "r.html"}) {
      std::string why;
      EXPECT_EQ(ShowReportFile(file, &why), c.reason.empty()) << file;
      // find("") always returns 0, so in the success cases only the emptiness check on the next
      // line constrains why.
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      EXPECT_EQ(why.empty(), c.reason.empty()) << why;
    }
    std::string why;
    EXPECT_EQ(OpenUrl("http://127.0.0.1/", &why), c.reason.empty());
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(why.empty(), c.reason.empty()) << why;
  }
}

// An HTML file goes to the suite's browser, else to the system's opener;
// when neither can show it, both reasons are told.
TEST_F(OpenerTest, APageGoesToTheBrowserElseToTheSystemsOpener) {
  // Passing nullptr removes VK_REPORT_OPENER, so the default xdg-open applies.
  const platform::test::ScopedEnv noOpener("VK_REPORT_OPENER", nullptr);
  const std::string page = folder_.Path() + "r.html";
  auto browser = std::make_shared<Recorder>();
  platform::RegisterObjectFactory(kBrowserClass, [browser] { return browser; });
  std::string why;
  EXPECT_TRUE(ShowReportFile(page, &why)) << why;
  EXPECT_EQ(browser->calls, (std::vector<std::string>{"Navigate('file://" + page + "')"}));

  browser->fail = true;  // as a browser that cannot start raises
  std::filesystem::copy_file(folder_.Path() + "failing.sh", folder_.Path() + "xdg-open");
  // PATH holds only the test folder, so the xdg-open found is the failing script copied there.
  const platform::test::ScopedEnv path("PATH", folder_.Path().c_str());
  EXPECT_FALSE(ShowReportFile(page, &why));
  // Both reasons must appear: the browser's refusal text and the opener's exit code with its
  // stderr.
  EXPECT_NE(why.find("refused"), std::string::npos) << why;
  EXPECT_NE(why.find("xdg-open ended with exit code 2: cannot open display"), std::string::npos)
      << why;
}

// A workbook goes to the system's opener, never to the browser.
TEST_F(OpenerTest, AWorkbookGoesToTheSystemsOpener) {
  const platform::test::ScopedEnv noOpener("VK_REPORT_OPENER", nullptr);
  const std::string book = folder_.Path() + "r.xlsx";
  auto browser = std::make_shared<Recorder>();
  platform::RegisterObjectFactory(kBrowserClass, [browser] { return browser; });
  const std::string opener =
      folder_.Write("xdg-open", "#!/bin/sh\necho \"opened $1\" >&2\nexit 2\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const platform::test::ScopedEnv path("PATH", folder_.Path().c_str());
  std::string why;
  EXPECT_FALSE(ShowReportFile(book, &why));
  EXPECT_NE(why.find("opened file://" + book), std::string::npos) << why;
  // An empty call log proves the browser was never asked for the workbook.
  EXPECT_TRUE(browser->calls.empty());
}

// ---------------------------------------------------------------------------
// The web-report site's addresses are signed before they are probed or opened.

class SignerTest : public OpenerTest {
 protected:
  // telling.sh echoes its argument and exits 2, so OpenUrl fails with why showing the address it
  // opened.
  SignerTest() {
    const std::string file =
        folder_.Write("telling.sh", "#!/bin/sh\necho \"opened $1\" >&2\nexit 2\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  ~SignerTest() override {
    // The signer, the ticket source and the registry file are process-wide. They are reset here so
    // they do not reach later tests.
    SetWebAddressSigner({});
    SetPortalTicketSource({});
    platform::UnregisterObjectFactory(kReportServerClass);
    platform::SetRegistryFile(std::nullopt);
  }
  // The first server of the client configuration is at Address.
  void ConfigureServer(const std::string& address, const std::string& lines = "ServerPort=211") {
    // Writes a client configuration with CRLF line ends whose first server is the given address.
    // It also writes a registry file whose ClientPath points at that folder, and makes the
    // platform read it through SetRegistryFile.
    std::filesystem::create_directories(folder_.Path() + "client");
    folder_.Write("client/BrantorC.ini",
                  "[Server Information]\r\nComputerName=" + address + "\r\n" + lines + "\r\n");
    platform::SetRegistryFile(
        folder_.Write("registry.reg",
                      "Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\VRK\\Brantor]\r\n\"ClientPath\"=\"" +
                          folder_.Path() + "client/\"\r\n"));
  }

  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  Variant object_{platform::DispatchPtr(recorder_)};
};

// The path of this address ends in /Server/ReportView.aspx, so the report server signs it.
constexpr char kPage[] =
    "http://127.0.0.1:8080/VrkWebReport/Server/ReportView.aspx?UserID=DS&CompanyID=VRK";

TEST_F(SignerTest, ProbeNavigateAndOpenUseTheSignedAddressWhenASignerIsSet) {
  const platform::test::ScopedEnv opener("VK_REPORT_OPENER",
                                         (folder_.Path() + "telling.sh").c_str());
  std::vector<std::string> asked;
  // The signed address names no protocol curl takes: the probe fails at
  // once, saying which address it asked.
  const WebAddressSigner signer = [&asked](const std::string& url) {
    asked.push_back(url);
    return "signed:" + url + "&Token=t";
  };
  const std::string signed_ = std::string("signed:") + kPage + "&Token=t";
  const struct Case {
    const char* What;
    WebAddressSigner Signer;
    std::string Used;
  } cases[] = {{"with a signer", signer, signed_}, {"without", {}, kPage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetWebAddressSigner(c.Signer);
    asked.clear();
    recorder_->calls.clear();
    Navigate(object_, kPage);
    EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"Navigate('" + c.Used + "')"}));
    std::string why;
    // The call fails because telling.sh exits 2; why carries the address it received.
    EXPECT_FALSE(OpenUrl(kPage, &why));
    EXPECT_NE(why.find("opened " + c.Used), std::string::npos) << why;
    if (c.Signer) {
      // The replacement signer returns a "nosuch" scheme that CURLOPT_PROTOCOLS_STR rejects, so
      // the probe fails at once with no network. The probe's error message starts with that
      // address.
      SetWebAddressSigner([](const std::string&) { return std::string("nosuch://signed"); });
      try {
        ProbeUrl(kPage);
        ADD_FAILURE() << "the probe of an address of no protocol answered";
      } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("nosuch://signed: ", 0), 0u) << e.what();
      }
      // Two entries are expected, from Navigate and OpenUrl. The probe went through the
      // replacement signer, which logs nothing.
      EXPECT_EQ(asked, (std::vector<std::string>{kPage, kPage}));
    } else {
      EXPECT_TRUE(asked.empty());
    }
  }
  // A signer that cannot sign: nothing is opened and the reason is told.
  SetWebAddressSigner([](const std::string&) -> std::string {
    throw platform::EOleError("refused SignWebAddress");
  });
  std::string why;
  EXPECT_FALSE(OpenUrl(kPage, &why));
  EXPECT_EQ(why, "refused SignWebAddress");
  recorder_->calls.clear();
  EXPECT_THROW(Navigate(object_, kPage), platform::EOleError);
  EXPECT_THROW(ProbeUrl(kPage), platform::EOleError);
  EXPECT_TRUE(recorder_->calls.empty());
}

// The signer the program sets is the one a module it loads (a plug-in,
// with a copy of this layer of its own) signs with.
TEST_F(SignerTest, TheProgramsSignerReachesTheModulesItLoads) {
  // RTLD_LOCAL keeps the module's symbols to itself, including its own copy of this layer. Only
  // the process-wide signer held by the platform can link the two copies.
  void* module = dlopen((VK_SERVER_MODULE_DIR "/SIGNADDR.DLL"), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using SignedAddressOf = size_t (*)(const char*, char*, size_t);
  const auto sign = reinterpret_cast<SignedAddressOf>(dlsym(module, "SignedAddressOf"));
  ASSERT_NE(sign, nullptr) << dlerror();
  const auto signedByModule = [sign](const std::string& url) {
    char out[512] = "";
    // The capacity passed is one less than the buffer, so the final byte, zeroed at declaration,
    // is not offered to the module.
    sign(url.c_str(), out, sizeof out - 1);
    return std::string(out);
  };
  // The module signs nothing before a signer is set. It follows each later set and reset of the
  // program's signer.
  EXPECT_EQ(signedByModule(kPage), kPage);
  SetWebAddressSigner([](const std::string& url) { return url + "&Token=t"; });
  EXPECT_EQ(signedByModule(kPage), std::string(kPage) + "&Token=t");
  SetWebAddressSigner({});
  EXPECT_EQ(signedByModule(kPage), kPage);
  dlclose(module);
}

TEST_F(SignerTest, TheReportServerSignsTheSitesPagesOnly) {
  ConfigureServer("127.0.0.1");
  recorder_->answer = Variant("http://signed");
  int made = 0;
  platform::RegisterObjectFactory(kReportServerClass, [this, &made] {
    ++made;
    return recorder_;
  });
  // The cases show the match: the path's ending is compared in any letter case, and a fragment may
  // follow. A longer suffix, the path inside a query, or a relative address is not signed.
  const struct Case {
    std::string Url;
    bool Signed;
  } cases[] = {
      {kPage, true},
      {"https://site/a/SERVER/reportview.ASPX", true},
      {"http://site/Server/ReportView.aspx#top", true},
      {"file:///tmp/r.html", false},
      {"http://site/Server/ReportView.aspx.html", false},
      {"http://site/Server/Other.aspx?x=/Server/ReportView.aspx", false},
      {"ReportView.aspx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Url);
    recorder_->calls.clear();
    const int before = made;
    EXPECT_EQ(SignThroughAppServer(c.Url), c.Signed ? "http://signed" : c.Url);
    EXPECT_EQ(recorder_->calls, c.Signed
                                    ? std::vector<std::string>{"SignWebAddress('" + c.Url + "')"}
                                    : std::vector<std::string>{});
    EXPECT_EQ(made, before + (c.Signed ? 1 : 0));
  }
  // The server's refusal reaches the caller; so does a missing configuration.
  recorder_->fail = true;
  // The server's refusal reaches the caller as EOleException. A registry file that does not exist
  // leaves no configured server, which raises EOleError.
  EXPECT_THROW(SignThroughAppServer(kPage), platform::EOleException);
  platform::SetRegistryFile(folder_.Path() + "none.reg");
  EXPECT_THROW(SignThroughAppServer(kPage), platform::EOleError);
  // Installed as the signer, it signs what the window opens.
  ConfigureServer("127.0.0.1");
  recorder_->fail = false;
  // The same Recorder is both server and browser. The log therefore shows the SignWebAddress call
  // first, then Navigate with the server's answer.
  SetWebAddressSigner(SignThroughAppServer);
  recorder_->calls.clear();
  Navigate(object_, kPage);
  EXPECT_EQ(recorder_->calls,
            (std::vector<std::string>{"SignWebAddress('" + std::string(kPage) + "')",
                                      "Navigate('http://signed')"}));
}

// The portal's ticket is the report server's for the signed-in user, asked
// as the signature is.
TEST_F(SignerTest, ThePortalTicketIsTheReportServersForTheCaller) {
  ConfigureServer("127.0.0.1");
  // The ticket text is returned to the caller exactly as the server answered it.
  recorder_->answer = Variant("RFM.VlJL.1800000000.0a1b");
  platform::RegisterObjectFactory(kReportServerClass, [this] { return recorder_; });
  EXPECT_EQ(PortalTicketFromAppServer(), "RFM.VlJL.1800000000.0a1b");
  EXPECT_EQ(recorder_->calls, std::vector<std::string>{"PortalTicket()"});
  // The server's refusal reaches the caller; so does a missing configuration.
  recorder_->fail = true;
  EXPECT_THROW(PortalTicketFromAppServer(), platform::EOleException);
  platform::SetRegistryFile(folder_.Path() + "none.reg");
  EXPECT_THROW(PortalTicketFromAppServer(), platform::EOleError);
  // Set as the source, it is the process's.
  SetPortalTicketSource(PortalTicketFromAppServer);
  // ProcessPortalTicketSource returns the stored std::function; converted to bool, it tells
  // whether one is set.
  EXPECT_TRUE(platform::ProcessPortalTicketSource());
  SetPortalTicketSource({});
  EXPECT_FALSE(platform::ProcessPortalTicketSource());
}

// With Tls=1 in the client configuration the signer's connection to the
// report server speaks TLS on loopback too: a server that answers the
// handshake by closing has not proved who it is.
TEST_F(SignerTest, TheSignersConnectionSpeaksTlsWhenTheConfigurationAsks) {
  // Binding with port 0 lets the kernel pick a free loopback port, which getsockname then reads
  // back into address.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  // Takes one connection (waiting a minute at most) and closes it at once.
  std::jthread closer([listener] {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 60000) == 1) ::close(::accept(listener, nullptr, nullptr));
  });
  ConfigureServer("localhost",
                  "ServerPort=" + std::to_string(ntohs(address.sin_port)) + "\r\nTls=1");
  try {
    SignThroughAppServer(kPage);
    ADD_FAILURE() << "signed";
  } catch (const platform::EOleError& e) {
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix.
    EXPECT_EQ(e.Message().rfind("The server localhost did not prove who it is: ", 0), 0u)
        << e.Message();
  }
  // The thread is joined before the listener is closed, so its poll and accept never touch a
  // closed descriptor.
  closer.join();
  ::close(listener);
}

// ---------------------------------------------------------------------------

const std::string kModuleDir = VK_SERVER_MODULE_DIR "/";

bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD returns a handle only when the library is already loaded, without loading it. The
  // dlclose drops the extra reference this check took.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

// Job fields name the report files: only letters, digits, '-' and '_'
// make a name, nothing is mapped, and the path stays in the folder.
TEST(ReportOutputPathTest, OnlyPlainJobFieldsNameAReportFile) {
  const std::string folder = "/srv/vrk/Reports/";
  // The name joins program, job key and user with '-' and appends the extension: PVQR82,
  // 000000010001 and DS with .pdf give PVQR82-000000010001-DS.pdf.
  EXPECT_EQ(ReportOutputPath(folder, "PVQR82", "000000010001", "DS", ".pdf"),
            folder + "PVQR82-000000010001-DS.pdf");
  EXPECT_EQ(ReportOutputPath(folder, "PVQR82", "000000010001", "u-01_A", ".html"),
            folder + "PVQR82-000000010001-u-01_A.html");
  const std::string hostile[] = {"../../x",
                                 "a/b",
                                 "..",
                                 "/etc/x",
                                 std::string("a\0b", 3),
                                 std::string(kMaxNameFieldBytes + 1, 'a'),
                                 "",
                                 "a b",
                                 "\xD6\xD0",
                                 "a\\b"};
  // Each rejected value must fail IsNameField, and, placed in each of the three fields in turn,
  // must make ReportOutputPath throw. The message must name the field at fault.
  for (const std::string& bad : hostile) {
    SCOPED_TRACE("\"" + bad + "\"");
    EXPECT_FALSE(IsNameField(bad));
    for (const auto& [what, program, key, user] :
         {std::tuple{"program code", bad, std::string("000000010001"), std::string("DS")},
          {"job key", std::string("PVQR82"), bad, std::string("DS")},
          {"user", std::string("PVQR82"), std::string("000000010001"), bad}}) {
      try {
        ReportOutputPath(folder, program, key, user, ".pdf");
        ADD_FAILURE() << what << " accepted";
      } catch (const platform::Exception& e) {
        EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
      }
    }
  }
  // Exactly kMaxNameFieldBytes bytes are accepted, and one more is refused, which fixes the length
  // limit at its boundary.
  EXPECT_TRUE(IsNameField(std::string(kMaxNameFieldBytes, 'a')));
  // An extension of the program's own that leaves the folder is refused too.
  EXPECT_THROW(ReportOutputPath(folder, "PVQR82", "1", "DS", "/../../x"), platform::Exception);
}

TEST(ServerModuleTest, LoadsRunsAndUnloads) {
  const std::string path = kModuleDir + "TESTS.DLL";
  const std::string log = (std::filesystem::temp_directory_path() / "outside-module.log").string();
  std::filesystem::remove(log);
  setenv("VK_SERVER_MODULE_LOG", log.c_str(), 1);
  {
    std::unique_ptr<TServerModule> module = TServerModule::Load(path);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->HasController());
    EXPECT_TRUE(IsLoaded(path));
    Variant controller = module->NewController();
    EXPECT_EQ(ServerControllerMessage(controller), "");
    // Runs the controller with ["J1", 1]; its message then reads "ran J1". A run with "FAIL"
    // raises EOleException, yet it is still written to the log.
    RunServerController(controller, VarArrayOf({Variant("J1"), Variant(int32_t{1})}));
    EXPECT_EQ(ServerControllerMessage(controller), "ran J1");
    EXPECT_THROW(RunServerController(controller, VarArrayOf({Variant("FAIL")})),
                 platform::EOleException);
  }
  // Destroying the TServerModule at the end of the scope unloaded the library.
  EXPECT_FALSE(IsLoaded(path));
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[J1|1]\n[FAIL]\n");
  unsetenv("VK_SERVER_MODULE_LOG");
  std::filesystem::remove(log);

  {
    std::unique_ptr<TServerModule> module = TServerModule::Load(path);
    ASSERT_NE(module, nullptr);
    module->KeepLoaded();
  }
  EXPECT_TRUE(IsLoaded(path));
}

TEST(ServerModuleTest, MissingLibraryOrExport) {
  // A missing library gives nullptr. A library without the controller export still loads, but
  // NewController then raises EOleError.
  EXPECT_EQ(TServerModule::Load(kModuleDir + "MISSINGS.DLL"), nullptr);
  std::unique_ptr<TServerModule> module = TServerModule::Load(kModuleDir + "NOEXPS.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_FALSE(module->HasController());
  EXPECT_THROW(module->NewController(), platform::EOleError);
}

}  // namespace
}  // namespace Outside
