/*
 * Checks that Loggable escapes client text so it cannot add log lines, and that CheckDatabase
 * accepts only schema versions 0 and 1 and otherwise says why on standard error. Also checks that
 * a daemon given TLS files speaks TLS with a certificate the client must trust, and refuses to
 * start plain beyond loopback or with faulty TLS files. Each TLS start case builds a daemon on
 * default options, which is loopback and a free port, and compares the exception's message.
 */
#include "suite/web/HttpSite/HttpSite.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/core/Exception.h"
#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Database.h"
#include "suite/db/Seed.h"
#include "suite/web/HttpSite/ServiceOptions.h"
#include "suite/web/HttpSite/test/HttpClient.h"

namespace httpsite {
namespace {

TEST(LoggableTest, ClientTextsCannotForgeALogLine) {
  const struct {
    std::string text, logged;
  } cases[] = {
      {"GET /PortalWS", "GET /PortalWS"},
      {"a\nforged line", "a\\x0Aforged line"},
      {"\x1b[2J", "\\x1B[2J"},
      {"back\\slash", "back\\x5Cslash"},
      {"\xE4\xB8\xAD", "\\xE4\\xB8\\xAD"},
      {std::string(150, 'x'), std::string(100, 'x') + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(Loggable(c.text), c.logged) << c.text;
}

// A web site does not start on a database of another schema version; one
// made before the version was kept (0) is version 1.
TEST(CheckDatabaseTest, RefusesAnotherSchemaVersion) {
  // Each version gets its own file in the temporary folder, so the cases do not share a database.
  const platform::test::TTempFolder temp("vk-site-version");
  const struct {
    int Version;
    bool Accepted;
  } kCases[] = {{0, true}, {1, true}, {2, false}, {9, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Version);
    TServiceOptions options;
    options.DatabaseFile = temp.Path() + "v" + std::to_string(c.Version) + ".db";
    {
      suitedb::Database db = suitedb::Database::Open(options.DatabaseFile, true);
      suitedb::CreateSchema(db);
      // The schema is made as current, and then its version number is overwritten with the case's.
      db.ExecScript("PRAGMA user_version = " + std::to_string(c.Version));
    }
    ::testing::internal::CaptureStderr();
    // Standard error is captured around the check, because a refusal is told there rather than
    // returned.
    const bool accepted = CheckDatabase("vksite", options);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(accepted, c.Accepted) << said;
    if (!c.Accepted) {
      EXPECT_EQ(said, "vksite: cannot use the database: the database's schema is version " +
                          std::to_string(c.Version) + "; this program reads version 1\n");
    }
  }
}

// Answers every request with 200 "ok"; Send also stops the connection's request deadline.
MHD_Result AnswerOk(void*, MHD_Connection* connection, const char*, const char*, const char*,
                    const char*, size_t*, void**) {
  return Send(connection, 200, "ok", "text/plain");
}

// Throws the daemon's refusal to start, or "" when it started.
std::string StartError(const TServiceOptions& options) {
  try {
    // The daemon is destroyed at once, so each case releases its port before the next one starts.
    TDaemon daemon(options, AnswerOk, nullptr, nullptr, nullptr);
    return "";
  } catch (const platform::Exception& e) {
    return e.Message();
  }
}

TEST(TlsTest, BeyondLoopbackASiteSpeaksOnlyTlsAndClientsCheckItsCertificate) {
  const std::string data = VK_TEST_DATA_DIR "/";
  TServiceOptions options;
  options.CertificateFile = data + "site-cert.pem";
  options.KeyFile = data + "site-key.pem";
  const TDaemon daemon(options, AnswerOk, nullptr, nullptr, nullptr);
  // With Port left at 0, the daemon reports the port the system chose.
  const std::string https = HttpAddress("127.0.0.1", daemon.Port(), true) + "/";
  EXPECT_EQ(https.rfind("https://", 0), 0u);
  // A client that trusts the site's certificate gets the page...
  const test::THttpReply reply = test::Call(https, "GET", {}, {}, options.CertificateFile);
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, "ok");
  // ...one that does not refuses to talk to it.
  EXPECT_THROW(test::Call(https), std::runtime_error);

  const struct {
    const char* What;
    std::function<void(TServiceOptions&)> Change;
    const char* Says;  // "" when the site starts
  } cases[] = {
      {"plain on loopback", [](TServiceOptions&) {}, ""},
      {"plain on every address", [](TServiceOptions& o) { o.ListenAddress = "0.0.0.0"; },
       "listening on 0.0.0.0, beyond this machine, needs TLS"},
      {"plain on another address", [](TServiceOptions& o) { o.ListenAddress = "192.0.2.7"; },
       "needs TLS"},
      {"plain on IPv6", [](TServiceOptions& o) { o.ListenAddress = "::"; }, "needs TLS"},
      {"a certificate without its key",
       [&](TServiceOptions& o) { o.CertificateFile = options.CertificateFile; },
       "TLS needs both --tls-cert FILE and --tls-key FILE"},
      {"a key file that is not there",
       [&](TServiceOptions& o) {
         o.CertificateFile = options.CertificateFile;
         o.KeyFile = data + "no-such-key.pem";
       },
       "cannot read the TLS private key"},
      {"a certificate that is no PEM",
       [&](TServiceOptions& o) {
         // The file exists but has no PEM header, so reading succeeds and the PEM check refuses
         // it.
         o.CertificateFile = data + "../CMakeLists.txt";
         o.KeyFile = options.KeyFile;
       },
       "holds no TLS certificate in PEM form"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from default options, which are loopback with no TLS, and changes only what
    // it tests.
    TServiceOptions tried;
    c.Change(tried);
    const std::string error = StartError(tried);
    // An empty Says means the daemon must start; otherwise its message must contain Says.
    if (*c.Says == 0)
      EXPECT_EQ(error, "");
    else
      EXPECT_NE(error.find(c.Says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace httpsite
