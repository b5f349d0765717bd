// vkportal as the recipients dialog meets it: a child process on loopback
// over a seeded installation, called with libcurl and through the client's
// CallWebService.dll with the application server's ticket, with the
// operator's log read back.

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/Launch.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/server/identity/PortalTicket.h"
#include "suite/server/identity/SignedInUser.h"
#include "suite/server/identity/WebToken.h"
#include "suite/web/HttpSite/test/HttpClient.h"
#include "suite/web/Portal/PortalService.h"
#include "suite/web/Portal/ServerArguments.h"

namespace portal {
namespace {

using Users = std::vector<std::pair<std::string, std::string>>;

using suitedb::U8;

// The request the recipients dialog sends, in its exact shape.
std::string Request(const std::string& organisation, const std::string& user = "DS") {
  // The blanks between elements, the empty password and the Connection and Locale elements keep
  // the dialog's shape; the service reads only Organization/@name and Authentication/@user.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication "
         "user=\"" +
         user +
         "\" password=\"\"/>     <Connection application=\"MUBAO\" source=\"\"/>     "
         "<Organization name=\"" +
         organisation +
         "\"/>     <Locale language=\"zh_CN\"/>   </Access>   <RequestContent/> </Request>";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/* vkportal --port 0 --db DATABASE with Extra arguments, from construction
   to Stop (or destruction); its standard error, the operator's log, goes
   to LogFile. */
class PortalProcess {
 public:
  // The process is launched during construction. The prefix given is that of the line the portal
  // writes once it listens, and Endpoint returns what the process announced, used as the full
  // service URL.
  PortalProcess(const std::string& database, const std::string& logFile,
                const std::vector<std::string>& extra = {})
      : logFile_(logFile),
        process_(Arguments(database, extra), {}, "vkportal: serving ", logFile) {}

  const std::string& Endpoint() const { return process_.Announced(); }
  int Port() const {
    const size_t colon = Endpoint().rfind(':');
    return std::stoi(Endpoint().substr(colon + 1));
  }
  /* The lines written to the log so far. */
  std::vector<std::string> LogLines() const {
    // The file is read again on every call, so tests compare line counts before and after a
    // request to see what that request logged.
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(logFile_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  /* SIGTERM, then the exit code. */
  int Stop() { return process_.Stop(); }

 private:
  static std::vector<std::string> Arguments(const std::string& database,
                                            const std::vector<std::string>& extra) {
    // Port 0 lets the system choose a free port.
    std::vector<std::string> args = {VK_BIN_DIR "/vkportal", "--port", "0", "--db", database};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  std::string logFile_;
  suitedb::TServerProcess process_;
};

using Reply = httpsite::test::THttpReply;

// The header as the client sends it, quotes included; MethodOfAction strips them.
constexpr char kAction[] = "SOAPAction: \"PORTAL.getAllUser\"";

/* A request as the client sends it: Verb to Url with Body and the Headers
   given (as the client sends them unless told otherwise). */
Reply Http(const std::string& url, const std::string& body,
           const std::vector<std::string>& headers = {"Content-Type: text/xml; charset=utf-8",
                                                      kAction},
           const std::string& verb = "POST") {
  return httpsite::test::Call(url, verb, headers, body);
}

/* A response document as the client reads it. */
struct Response {
  // False when the body is not XML or its root is not Response; the other fields then keep their
  // defaults.
  bool Xml = false;
  std::string Code;
  std::string Description;
  bool HasRecords = false;
  Users Records;  // (Id, Name)
};

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

bool Named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name));
}

// Missing elements leave defaults, so tests can check Code and HasRecords separately. A Field
// whose name is not Id is taken as the name.
Response ReadResponse(const std::string& xml) {
  Response response;
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  response.Xml = root && Named(root, "Response");
  for (xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
    if (Named(child, "Status")) {
      response.Code = Attribute(child, "code");
      response.Description = Attribute(child, "Description");
    } else if (Named(child, "Records")) {
      response.HasRecords = true;
      for (xmlNode* record = child->children; record; record = record->next) {
        if (!Named(record, "Record")) continue;
        std::pair<std::string, std::string> user;
        for (xmlNode* field = record->children; field; field = field->next) {
          if (!Named(field, "Field")) continue;
          (Attribute(field, "name") == "Id" ? user.first : user.second) = Attribute(field, "value");
        }
        // Records keep document order, so tests check the server's ordering directly.
        response.Records.push_back(user);
      }
    }
  }
  // xmlFreeDoc does nothing on null, so a body that is not XML also ends here.
  xmlFreeDoc(doc);
  return response;
}

class PortalTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& extra = {}) {
    // The portal's log goes into the installation's folder, read back through LogLines.
    portal_ = std::make_unique<PortalProcess>(install_.DatabaseFile(), LogFile(), extra);
  }
  std::string LogFile() const { return install_.Folder() + "vkportal.log"; }
  // The application server's ticket for User of Company, signed at Now.
  std::string Ticket(const std::string& user = "DS", const std::string& company = "VRK",
                     int64_t now = identity::NowSeconds()) {
    // Signed with the secret of the installation's database, the same one the portal checks
    // against.
    suitedb::Database db = install_.Open();
    return identity::SignPortalTicket(db, user, company, now);
  }
  // The headers the client sends with DS's ticket for Organisation (made
  // once for each, so that a test may break the database afterwards).
  std::vector<std::string> Headers(const std::string& organisation = "VRK") {
    // The reference into the map lets the first call store the ticket for every later call.
    std::string& ticket = tickets_[organisation];
    if (ticket.empty()) ticket = Ticket("DS", organisation);
    return {"Content-Type: text/xml; charset=utf-8", kAction, "Authorization: Bearer " + ticket};
  }
  // DS's call for the users of Organisation, with DS's ticket for it.
  Reply Post(const std::string& organisation = "VRK") {
    return Http(portal_->Endpoint(), Request(organisation), Headers(organisation));
  }
  Response Call(const std::string& organisation) {
    const Reply reply = Post(organisation);
    // Every answer except a refused ticket carries status 200.
    EXPECT_EQ(reply.Status, 200);
    return ReadResponse(reply.Body);
  }
  // Adds portal users to the organisation.
  void AddUsers(const std::string& organisation, const Users& users) {
    suitedb::Database db = install_.Open();
    suitedb::Transaction transaction(db);
    for (const auto& [id, name] : users)
      db.Execute("INSERT INTO portal_user (company_id, user_id, name) VALUES (?, ?, ?)",
                 {organisation, id, name});
    transaction.Commit();
  }

  suitedb::TestInstallation install_{VK_BIN_DIR};
  std::unique_ptr<PortalProcess> portal_;
  std::map<std::string, std::string> tickets_;  // DS's, by organisation
};

TEST_F(PortalTest, AnswersTheUsersOfTheOrganisationInIdOrder) {
  Start();
  const Reply reply = Post("VRK");
  EXPECT_EQ(reply.Status, 200);
  // The whole header line with its CRLF is matched, so another type or charset fails.
  EXPECT_NE(reply.Headers.find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos)
      << reply.Headers;
  // rfind at position 0 returns 0 only when the body starts with this text: the declaration, a
  // Status of code 0 and the first record, with the name written as raw UTF-8 rather than as
  // character references.
  EXPECT_EQ(reply.Body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status "
                             "code=\"0\" Description=\"\"/><Records><Record><Field name=\"Id\" "
                             "value=\"P101\"/><Field name=\"Name\" value=\"" +
                                 U8(u8"周婷") + "\"/></Record><Record>",
                             0),
            0u)
      << reply.Body;

  struct Case {
    const char* Organisation;
    Users Expected;
  } cases[] = {
      {"VRK",
       {{"P101", U8(u8"周婷")},
        {"P102", U8(u8"孙浩")},
        {"P103", U8(u8"郑晓红")},
        {"U001", U8(u8"张伟")},
        {"U002", U8(u8"王芳")},
        {"U005", U8(u8"陈静")}}},
      {"VRK2", {}},  // a company without portal users
  };
  // An organisation without users still has HasRecords true, with an empty list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Organisation);
    const Response response = Call(c.Organisation);
    ASSERT_TRUE(response.Xml);
    EXPECT_EQ(response.Code, "0");
    EXPECT_EQ(response.Description, "");
    EXPECT_TRUE(response.HasRecords);
    EXPECT_EQ(response.Records, c.Expected);
  }
  EXPECT_EQ(portal_->LogLines(), std::vector<std::string>{}) << "answered calls are not logged";
  // Stop sends SIGTERM; 0 means the portal shut down without error.
  EXPECT_EQ(portal_->Stop(), 0);
}

TEST_F(PortalTest, TheClientLibraryGetsTheSameAnswerWithTheProcesssTicket) {
  Start();
  // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than during the
  // call.
  void* library = dlopen(VK_BIN_DIR "/CallWebService.dll", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using TCall = void (*)(const char*, const char*, const char*, const char*);
  auto call = reinterpret_cast<TCall>(dlsym(library, "CallWebServiceFx"));
  ASSERT_NE(call, nullptr);
  const std::string file = install_.Folder() + "answer.xml";
  // As the desktop host has it: the server's ticket for the signed-in user.
  platform::SetProcessPortalTicketSource([this] { return Ticket(); });
  // The library writes the answer document to the file named last.
  call(portal_->Endpoint().c_str(), "PORTAL.getAllUser", Request("VRK").c_str(), file.c_str());
  const std::string answer = ReadFile(file);
  // The library's answer must equal a direct POST byte for byte.
  EXPECT_EQ(answer, Post("VRK").Body);
  EXPECT_EQ(ReadResponse(answer).Records.size(), 6u) << answer;

  // A misspelled method reaches the portal and comes back as code 1.
  call(portal_->Endpoint().c_str(), "PORTAL.getAllUsers", Request("VRK").c_str(), file.c_str());
  EXPECT_EQ(ReadResponse(ReadFile(file)).Code, "1");

  // Without a source no ticket goes: the portal's refusal reaches the dialog.
  platform::SetProcessPortalTicketSource({});
  call(portal_->Endpoint().c_str(), "PORTAL.getAllUser", Request("VRK").c_str(), file.c_str());
  const Response refused = ReadResponse(ReadFile(file));
  EXPECT_EQ(refused.Code, "4");
  EXPECT_FALSE(refused.HasRecords);
  dlclose(library);
}

// Only the application server's signed-in user of the company, with a
// ticket as the server made it and before its expiry, gets the users; any
// other call gets 403, code 4 and one log line without the ticket.
TEST_F(PortalTest, TheUsersGoOnlyToAGoodTicketOfTheRequestsUserAndCompany) {
  Start();
  const std::string good = Ticket("DS", "VRK");
  std::string forged = good;
  // Changing the last character keeps the format but breaks the signature; choosing between '0'
  // and '1' makes sure the character really changes.
  forged.back() = forged.back() == '0' ? '1' : '0';
  // A token the same database signs for a web-report address, a token of another kind, which must
  // not be taken as a ticket.
  const std::string webToken = [this] {
    suitedb::Database db = install_.Open();
    return *identity::WebAddressValue(
        identity::SignWebAddress(db, "http://h/Server/ReportView.aspx?UserID=DS&CompanyID=VRK",
                                 identity::NowSeconds()),
        "Token");
  }();
  // The expired ticket is signed the lifetime plus 60 seconds ago, so it is a minute past expiry.
  // The last case puts the scheme and the user in lower case, with two blanks after the scheme.
  const struct Case {
    const char* What;
    std::optional<std::string> Authorization;  // the header's value, none when not set
    std::string User;                          // of the request, of VRK
    const char* Said;                          // words of the description; nullptr: answered
  } cases[] = {
      {"no ticket", std::nullopt, "DS", "(no ticket)"},
      {"another scheme", "Basic " + good, "DS", "(no ticket)"},
      {"a forged ticket", "Bearer " + forged, "DS", "(the ticket is not the server's)"},
      {"an expired ticket",
       "Bearer " +
           Ticket("DS", "VRK", identity::NowSeconds() - identity::kPortalTicketLifetime - 60),
       "DS", "(the ticket has expired)"},
      {"another user's ticket", "Bearer " + Ticket("U001", "VRK"), "DS",
       "(the ticket names another user)"},
      {"a ticket for another company", "Bearer " + Ticket("DS", "VRK2"), "DS",
       "(the ticket names another company)"},
      {"a web-report token", "Bearer " + webToken, "DS", "(the ticket is not the server's)"},
      {"the ticket of another user asking", "Bearer " + good, "U001",
       "(the ticket names another user)"},
      {"a good ticket", "Bearer " + good, "DS", nullptr},
      {"a good ticket, the user in lower case", "bearer  " + good, "ds", nullptr},
  };
  // Lines logged so far: each refusal must add exactly one, each good call none.
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8", kAction};
    if (c.Authorization) headers.push_back("Authorization: " + *c.Authorization);
    // Every case asks for VRK; only the request's user and the Authorization header vary.
    const Reply reply = Http(portal_->Endpoint(), Request("VRK", c.User), headers);
    const Response response = ReadResponse(reply.Body);
    ASSERT_TRUE(response.Xml) << reply.Body;
    const std::vector<std::string> log = portal_->LogLines();
    if (!c.Said) {
      EXPECT_EQ(reply.Status, 200);
      EXPECT_EQ(response.Code, "0");
      EXPECT_EQ(response.Records.size(), 6u);
      EXPECT_EQ(log.size(), logged);
      continue;
    }
    EXPECT_EQ(reply.Status, 403);
    EXPECT_NE(reply.Headers.find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos);
    EXPECT_EQ(response.Code, "4");
    EXPECT_NE(response.Description.find(c.Said), std::string::npos) << response.Description;
    EXPECT_FALSE(response.HasRecords);
    ASSERT_EQ(log.size(), logged + 1);
    // The line starts with the program's prefix and the client's address.
    EXPECT_EQ(log.back().rfind("vkportal: 127.0.0.1:", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(": code 4 "), std::string::npos) << log.back();
    if (c.Authorization) {
      const std::string ticket = c.Authorization->substr(c.Authorization->find(' ') + 1);
      // The ticket's last 16 characters must appear nowhere in the line.
      EXPECT_EQ(log.back().find(ticket.substr(ticket.size() - 16)), std::string::npos)
          << "the ticket is not logged: " << log.back();
    }
    logged = log.size();
  }
}

TEST_F(PortalTest, FailuresAnswerAStatusAndALogLine) {
  Start();
  // Four levels of entities, each ten references to the one below: a is 10 characters, b 100, c
  // 1000 and d 10000. The portal must refuse the document at its DOCTYPE, before any expansion.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE Request [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><Request><Access><Organization "
      "name=\"&d;\"/></Access></Request>";
  // An external entity naming a local file, refused at the DOCTYPE too, so the file is never read.
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE Request [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<Request><Access><Organization name=\"&x;\"/></Access></Request>";
  struct Case {
    const char* Name;
    std::optional<std::string> Action;  // the SOAPAction header
    std::string Body;
    const char* Code;
    const char* Said;                  // words of the description
    const char* Organisation = "VRK";  // of DS's ticket sent with it
  } cases[] = {
      {"unknown method", "\"PORTAL.dropAllUser\"", Request("VRK"), "1", "'PORTAL.dropAllUser'"},
      {"no method", std::nullopt, Request("VRK"), "1", "SOAPAction"},
      {"not XML", "\"PORTAL.getAllUser\"", "users please", "2", "not well-formed"},
      {"no body", "\"PORTAL.getAllUser\"", "", "2", "not well-formed"},
      {"cut short", "\"PORTAL.getAllUser\"", Request("VRK").substr(0, 90), "2", "not well-formed"},
      {"another document", "\"PORTAL.getAllUser\"", "<Answer><Access/></Answer>", "2", "Request"},
      {"no Access", "\"PORTAL.getAllUser\"", "<Request><RequestContent/></Request>", "2", "Access"},
      {"entities expanding", "\"PORTAL.getAllUser\"", laughs, "2", "DOCTYPE"},
      {"external entity", "\"PORTAL.getAllUser\"", external, "2", "DOCTYPE"},
      {"unknown organisation", "\"PORTAL.getAllUser\"", Request("NOPE"), "3", "'NOPE'", "NOPE"},
      {"organisation in other case", "\"PORTAL.getAllUser\"", Request("vrk"), "3", "'vrk'", "vrk"},
      {"no organisation", "\"PORTAL.getAllUser\"", "<Request><Access/></Request>", "3",
       "names no organisation"},
  };
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case carries DS's ticket for its own organisation, so the ticket check passes and the
    // failure under test is the one answered.
    std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8",
                                        "Authorization: Bearer " + Ticket("DS", c.Organisation)};
    // A case without an action sends no SOAPAction header at all.
    if (c.Action) headers.push_back("SOAPAction: " + *c.Action);
    const Reply reply = Http(portal_->Endpoint(), c.Body, headers);
    // Service failures come with status 200 and a code in the document; only a refused ticket
    // changes the status.
    EXPECT_EQ(reply.Status, 200);
    const Response response = ReadResponse(reply.Body);
    ASSERT_TRUE(response.Xml) << reply.Body;
    EXPECT_EQ(response.Code, c.Code);
    EXPECT_NE(response.Description.find(c.Said), std::string::npos) << response.Description;
    EXPECT_FALSE(response.HasRecords);
    const std::vector<std::string> log = portal_->LogLines();
    ASSERT_EQ(log.size(), logged + 1);
    EXPECT_NE(log.back().find(std::string(": code ") + c.Code + " "), std::string::npos)
        << log.back();
    logged = log.size();
  }
  EXPECT_EQ(Call("VRK").Records.size(), 6u) << "still serving";
}

TEST_F(PortalTest, AnUnreadableDatabaseAnswersCode9AndRecovers) {
  Start();
  struct Case {
    const char* Name;
    const char* Break;  // SQL that makes the users unreadable, or null: the file overwritten
    const char* Logged;
  } cases[] = {
      {"no table of portal users", "ALTER TABLE portal_user RENAME TO portal_user_kept",
       "portal_user"},
      {"not a database", nullptr, "not a database"},
  };
  // Ticket opens the database, which the cases make unreadable, so VRK's ticket is made and cached
  // first.
  Headers("VRK");  // the ticket made while the database is whole
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A database server's data are no file of the installation to spoil.
    if (!c.Break && suitedb::TestInstallation::OnPostgres()) continue;
    const std::string kept = install_.Folder() + "kept.db";
    if (c.Break) {
      // Renaming the table makes the SELECT fail with an engine message that names portal_user.
      install_.Open().ExecScript(c.Break);
    } else {
      std::filesystem::copy_file(install_.DatabaseFile(), kept);
      // 4096 bytes of 'x' replace the file, which the engine then reports as not a database; the
      // copy in kept.db is used to mend it.
      std::ofstream(install_.DatabaseFile(), std::ios::binary | std::ios::trunc)
          << std::string(4096, 'x');
    }
    const Response response = Call("VRK");
    EXPECT_EQ(response.Code, "9");
    EXPECT_EQ(response.Description, "The portal's users cannot be read");
    EXPECT_FALSE(response.HasRecords);
    const std::vector<std::string> log = portal_->LogLines();
    ASSERT_FALSE(log.empty());
    // The engine's message reaches the log only; the description stays the constant text checked
    // above.
    EXPECT_NE(log.back().find(c.Logged), std::string::npos) << log.back();

    // Mended, the same server answers again.
    if (c.Break) {
      install_.Open().ExecScript("ALTER TABLE portal_user_kept RENAME TO portal_user");
    } else {
      std::filesystem::copy_file(kept, install_.DatabaseFile(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    // No restart is needed because the database is opened again on each call.
    EXPECT_EQ(Call("VRK").Records.size(), 6u);
  }
}

TEST_F(PortalTest, RefusesOtherRequestsAndGoesOnServing) {
  Start();
  // A mebibyte of '<' is far over the default MaxBody of 65536 bytes.
  const std::string megabyte(1 << 20, '<');
  // The endpoint without its path, so cases can build other paths.
  const std::string base = portal_->Endpoint().substr(0, portal_->Endpoint().rfind('/'));
  // With "Expect: 100-continue" the client waits for the go-ahead and gets the 413 instead. An
  // empty "Expect:" makes libcurl drop that header and send the body at once. Chunked bodies must
  // be refused 411.
  struct Case {
    const char* Name;
    std::string Url;
    std::string Verb;
    std::string Body;
    std::vector<std::string> Headers;
    long Status;
  } cases[] = {
      {"GET", base + "/PortalWS", "GET", "", {}, 405},
      {"PUT", base + "/PortalWS", "PUT", Request("VRK"), {kAction}, 405},
      {"another path", base + "/Portal", "POST", Request("VRK"), {kAction}, 404},
      {"below the path", base + "/PortalWS/x", "POST", Request("VRK"), {kAction}, 404},
      {"a megabyte", base + "/PortalWS", "POST", megabyte, {kAction, "Expect: 100-continue"}, 413},
      {"a megabyte at once", base + "/PortalWS", "POST", megabyte, {kAction, "Expect:"}, 413},
      {"no length",
       base + "/PortalWS",
       "POST",
       Request("VRK"),
       {kAction, "Transfer-Encoding: chunked"},
       411},
  };
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A body sent whole without waiting may still be on its way when the
    // refusal comes and the connection closes: the client then sees the
    // connection cut off instead of the status. The log line and the next
    // call show the refusal all the same.
    const bool unasked = c.Status == 413 && !c.Headers.empty() && c.Headers.back() == "Expect:";
    try {
      const Reply reply = Http(c.Url, c.Body, c.Headers, c.Verb);
      EXPECT_EQ(reply.Status, c.Status);
      if (c.Status == 405) {
        // The 405 names the one verb that is served.
        EXPECT_NE(reply.Headers.find("Allow: POST\r\n"), std::string::npos) << reply.Headers;
      }
    } catch (const std::runtime_error& e) {
      // Only a send error on the body sent without asking is tolerated; any other exception fails
      // the case.
      if (!unasked || std::string(e.what()).find("sending") == std::string::npos) throw;
    }
    const std::vector<std::string> log = portal_->LogLines();
    ASSERT_EQ(log.size(), logged + 1);
    // The refusal's line holds its status after a colon, as Refuse writes it.
    EXPECT_NE(log.back().find(": " + std::to_string(c.Status) + " "), std::string::npos)
        << log.back();
    logged = log.size();
    EXPECT_EQ(Call("VRK").Records.size(), 6u) << "still serving";
  }
}

TEST_F(PortalTest, StalledClientsHoldUpNoOneAndAreClosed) {
  // A one-second idle timeout closes the stalled connections well within the test.
  Start({"--timeout", "1"});
  // More stalled clients than the server has threads: half a body, and
  // half a request's headers.
  const std::string body = Request("VRK");
  std::vector<std::unique_ptr<httpsite::test::TRawClient>> stalled;
  const auto stall = [&](const std::string& bytes) {
    stalled.push_back(std::make_unique<httpsite::test::TRawClient>(portal_->Port()));
    ASSERT_TRUE(stalled.back()->Send(bytes));
  };
  for (int i = 0; i < 6; ++i) {
    // Complete headers with a Content-Length and then half the body. Such a request gets an
    // Exchange, so its end is logged.
    stall("POST /PortalWS HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n" + kAction + "\r\n\r\n" +
          body.substr(0, body.size() / 2));
    // Headers cut inside a name never reach the portal's handlers, so closing them logs nothing.
    stall("POST /PortalWS HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
  }
  // Calls made while every stalled connection is open must still be answered.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Call("VRK").Records.size(), 6u);
  for (const auto& client : stalled) {
    client->Receive(15);  // what it sent before closing is dropped
    EXPECT_TRUE(client->Closed());
  }
  size_t unfinished = 0;
  for (const std::string& line : portal_->LogLines())
    unfinished += line.find("timed out after " + std::to_string(body.size() / 2) + " of " +
                            std::to_string(body.size()) + " bytes") != std::string::npos;
  // Only the six half-body requests are logged, each with half the body's length received of its
  // full length.
  EXPECT_EQ(unfinished, 6u);
}

// A call as the client sends it with Ticket, by hand, and the end of its
// headers with its body.
std::string RawCall(const std::string& ticket) {
  const std::string body = Request("VRK");
  // Connection: close makes the portal close after its answer, so Receive reads the whole reply.
  return "POST /PortalWS HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" +
         std::string(kAction) + "\r\nAuthorization: Bearer " + ticket +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         "Connection: close\r\n\r\n" + body;
}

TEST_F(PortalTest, ConnectionsFromOneAddressPastItsLimitAreRefusedWhileOthersAreServed) {
  // Neither time limit closes the connections held during the test.
  Start({"--per-address", "3", "--timeout", "3600", "--request-time", "3600"});
  const std::string call = RawCall(Ticket());
  // Splitting before Content-Type sends only the request line and Host, which holds each
  // connection open with an incomplete request.
  const size_t half = call.find("Content-Type");
  // Four connections of 127.0.0.1 with half a request each: one of them,
  // whichever the portal took last, is closed unanswered.
  std::vector<std::unique_ptr<httpsite::test::TRawClient>> clients;
  std::vector<httpsite::test::TRawClient*> open;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<httpsite::test::TRawClient>(portal_->Port()));
    clients.back()->Send(call.substr(0, half));  // the portal may have closed it already
    open.push_back(clients.back().get());
  }
  // Which connection is refused depends on the order the portal took them, so the test waits for
  // whichever closes first.
  httpsite::test::TRawClient* refused = httpsite::test::TRawClient::FirstClosed(open, 60);
  ASSERT_NE(refused, nullptr) << "no connection refused";
  // The refused connection gets no HTTP answer at all.
  EXPECT_EQ(refused->Receive(60), "");
  open.erase(std::find(open.begin(), open.end(), refused));
  // Another address is served meanwhile.
  httpsite::test::TRawClient other(portal_->Port(), "127.0.0.2");
  ASSERT_TRUE(other.Send(call));
  const std::string answer = other.Receive(60);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("<Record><Field name=\"Id\" value=\"P101\"/>"), std::string::npos);
  // The three held are served as they finish their requests.
  for (httpsite::test::TRawClient* client : open) {
    EXPECT_FALSE(client->Closed());
    // Sending the rest completes each held request, which is then answered.
    ASSERT_TRUE(client->Send(call.substr(half)));
    EXPECT_EQ(client->Receive(60).rfind("HTTP/1.1 200 ", 0), 0u);
  }
  // The address has room again (once the portal has seen them close).
  long status = 0;
  // The portal may not yet have seen the three closes, so calls are retried until one is let in.
  for (int i = 0; i < 1000 && status != 200; ++i) {
    try {
      status = Post("VRK").Status;
    } catch (const std::runtime_error&) {
      status = 0;  // refused: not seen closed yet
    }
  }
  EXPECT_EQ(status, 200);
}

TEST_F(PortalTest, AClientStillSendingItsRequestIsClosedAtTheRequestTime) {
  // The idle timeout (10 s) never ends a client that sends a byte a second.
  Start({"--request-time", "2"});
  const std::string call = RawCall(Ticket());
  // Offset of the body, just past the blank line that ends the headers.
  const size_t body = call.find("\r\n\r\n") + 4;
  // The first case stops 20 bytes into the request; the second stops ten bytes into the body. The
  // rest then trickles at a byte a second, too slow to finish within the 2-second request time.
  const struct Case {
    const char* Name;
    size_t Sent;  // bytes of the call sent at once, the rest a byte a second
  } cases[] = {{"its headers", 20}, {"its body", body + 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    httpsite::test::TRawClient slow(portal_->Port());
    ASSERT_TRUE(slow.Send(call.substr(0, c.Sent)));
    std::string received;
    // At most 60 more bytes are tried; the portal should close long before that.
    for (size_t i = c.Sent; i < c.Sent + 60 && !slow.Closed(); ++i) {
      if (!slow.Send(call.substr(i, 1))) {  // reset by the portal
        received += slow.Receive(60);
        break;
      }
      received += slow.Receive(1);  // a second, or until the portal closes
      if (i % 2 == 0) {
        EXPECT_EQ(Call("VRK").Records.size(), 6u) << "serving others meanwhile";
      }
    }
    EXPECT_TRUE(slow.Closed()) << "closed while it was still sending";
    // Nothing may come back, because the connection is closed rather than answered.
    EXPECT_EQ(received, "");
  }
  size_t logged = 0;
  for (const std::string& line : portal_->LogLines())
    logged += line.find(": closed, its request was not whole within 2 s") != std::string::npos;
  // One log line is expected per case, written when the request time runs out.
  EXPECT_EQ(logged, 2u);
}

TEST_F(PortalTest, AQueryKeyOrValueWithANulByteIsRefused) {
  Start();
  const struct Case {
    const char* Name;
    const char* Query;
  } cases[] = {
      {"a value", "?organisation=VRK%00x"},
      {"a value of one NUL", "?x=%00"},
      {"a key", "?a%00b=1"},
      {"a key without a value", "?%00"},
  };
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The query does not change the path the portal compares, so the refusal comes from the NUL
    // check.
    const Reply reply = Http(portal_->Endpoint() + c.Query, Request("VRK"));
    EXPECT_EQ(reply.Status, 400);
    EXPECT_NE(reply.Body.find("holds a NUL byte"), std::string::npos) << reply.Body;
    const std::vector<std::string> log = portal_->LogLines();
    ASSERT_EQ(log.size(), logged + 1);
    EXPECT_NE(log.back().find(": 400 "), std::string::npos) << log.back();
    logged = log.size();
    EXPECT_EQ(Call("VRK").Records.size(), 6u) << "still serving";
  }
}

TEST_F(PortalTest, AnswersFiveThousandUsers) {
  Users many;
  for (int i = 1; i <= 5000; ++i) {
    char id[16];
    // Zero padding to five digits makes text order equal numeric order, so ORDER BY user_id
    // returns many as built.
    std::snprintf(id, sizeof id, "W%05d", i);
    many.emplace_back(id, U8(u8"用户") + std::to_string(i));
  }
  // Stored in another order than the answer's.
  AddUsers("VRK2", Users(many.rbegin(), many.rend()));
  Start();
  const Response response = Call("VRK2");
  EXPECT_EQ(response.Code, "0");
  EXPECT_EQ(response.Records, many);
}

TEST_F(PortalTest, NamesAreEscapedAndKeptToXmlCharacters) {
  // E1 checks that markup characters round-trip through escaping, E2 that tab and line feed
  // survive, and E3 that a control becomes U+FFFD. In E4, D5 is a two-byte lead whose next byte is
  // no continuation byte, and C5 has none left, so each is replaced. E5 keeps a four-byte
  // character whole.
  struct Case {
    std::string Id, Stored, Read;
  } cases[] = {
      {"E1", "<\"A&B\"> 'x'", "<\"A&B\"> 'x'"},
      {"E2", "tab\tline\nend", "tab\tline\nend"},
      {"E3", "bell\x07!", "bell" + U8(u8"\uFFFD") + "!"},
      {"E4", "gb \xD5\xC5", "gb " + U8(u8"\uFFFD\uFFFD")},
      {"E5", U8(u8"张 \U0001F600"), U8(u8"张 \U0001F600")},
  };
  Users stored, read;
  for (const Case& c : cases) {
    // PostgreSQL keeps only well-formed UTF-8: broken bytes never get in.
    if (c.Id == "E4" && suitedb::TestInstallation::OnPostgres()) continue;
    stored.emplace_back(c.Id, c.Stored);
    read.emplace_back(c.Id, c.Read);
  }
  AddUsers("VRK2", stored);
  Start();
  const Response response = Call("VRK2");
  ASSERT_TRUE(response.Xml);
  EXPECT_EQ(response.Records, read);
}

TEST(XmlCharactersTest, KeepsUtf8OfXmlCharactersAndReplacesTheRest) {
  const std::string bad = U8(u8"\uFFFD");
  struct Case {
    std::string Text, Kept;
  } cases[] = {
      {"plain", "plain"},
      {"\t\n\r", "\t\n\r"},
      {std::string("a\0b", 3), "a" + bad + "b"},
      {"\x1F\x7F", bad + "\x7F"},  // DEL is an XML character
      {U8(u8"\u00E9\u4E2D\U00010348"), U8(u8"\u00E9\u4E2D\U00010348")},
      {"\xC0\xAF", bad + bad},                           // overlong '/'
      {"\xE0\x80\xAF", bad + bad + bad},                 // overlong, three bytes
      {"\xED\xA0\x80", bad + bad + bad},                 // a surrogate
      {"\xEF\xBF\xBE", bad + bad + bad},                 // U+FFFE
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},       // past U+10FFFF
      {"\xE4\xB8", bad + bad},                           // cut short
      {std::string("\xE4\xB8") + "a", bad + bad + "a"},  // cut short, then ASCII
      {"\x80z", bad + "z"},                              // a lone continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(XmlCharacters(c.Text), c.Kept) << c.Text;
}

TEST(MethodOfActionTest, TakesTheNameOutOfItsQuotes) {
  struct Case {
    const char* Action;
    const char* Method;
  } cases[] = {
      {"\"PORTAL.getAllUser\"", "PORTAL.getAllUser"},
      {"PORTAL.getAllUser", "PORTAL.getAllUser"},
      {" \"PORTAL.getAllUser\"\t", "PORTAL.getAllUser"},
      {"\"\"", ""},
      {"\"", "\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MethodOfAction(c.Action), c.Method) << c.Action;
}

TEST(TicketOfAuthorizationTest, TakesTheTicketOfTheBearerScheme) {
  struct Case {
    const char* Authorization;
    const char* Ticket;
  } cases[] = {
      {"Bearer RFM.VlJL.1.ab", "RFM.VlJL.1.ab"},
      {"bearer RFM.VlJL.1.ab", "RFM.VlJL.1.ab"},
      {" BEARER \t RFM.VlJL.1.ab \t", "RFM.VlJL.1.ab"},
      {"Bearer", ""},
      {"Bearer ", ""},
      {"BearerRFM.VlJL.1.ab", ""},
      {"Basic RFM6VlJL", ""},
      {"RFM.VlJL.1.ab", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TicketOfAuthorization(c.Authorization), c.Ticket) << c.Authorization;
}

TEST(PortalArgumentsTest, ReadsTheCommandLineAndRefusesTheRest) {
  // No arguments give the defaults, with the port kDefaultPort.
  const Arguments none = ParseArguments({});
  EXPECT_EQ(none.Options.Port, 8213);
  EXPECT_EQ(none.Options.ListenAddress, "127.0.0.1");
  EXPECT_EQ(none.Options.DatabaseFile, "");
  EXPECT_EQ(none.Options.TimeoutSeconds, 10u);
  EXPECT_EQ(none.Options.MaxPerAddress, 16u);
  EXPECT_EQ(none.Options.RequestSeconds, 10u);
  const Arguments all =
      ParseArguments({"--db", "/srv/vrk.db", "--port", "0", "--listen", "::1", "--timeout", "3",
                      "--per-address", "4", "--request-time", "20"});
  EXPECT_EQ(all.Options.DatabaseFile, "/srv/vrk.db");
  EXPECT_EQ(all.Options.Port, 0);
  EXPECT_EQ(all.Options.ListenAddress, "::1");
  EXPECT_EQ(all.Options.TimeoutSeconds, 3u);
  EXPECT_EQ(all.Options.MaxPerAddress, 4u);
  EXPECT_EQ(all.Options.RequestSeconds, 20u);
  EXPECT_TRUE(ParseArguments({"--help"}).Help);

  // Each of these must throw: a flag without its value, a port outside 0 to 65535 or not a number,
  // an empty database path, a zero time limit or per-address count, a request time over 3600, an
  // unknown flag and a bare word.
  const std::vector<std::string> refused[] = {
      {"--port"},   {"--port", "65536"},    {"--port", "-1"},        {"--port", "eighty"},
      {"--db", ""}, {"--timeout", "0"},     {"--verbose"},           {"8213"},
      {"--listen"}, {"--per-address", "0"}, {"--request-time", "0"}, {"--request-time", "3601"},
  };
  for (const auto& args : refused)
    EXPECT_THROW(ParseArguments(args), platform::EConvertError) << testing::PrintToString(args);
}

TEST_F(PortalTest, RefusesToStartWithoutADatabaseOrAnAddress) {
  Start();
  // The running portal holds this port, so a second process asking for it cannot listen.
  const std::string taken = std::to_string(portal_->Port());
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Said;
  } cases[] = {
      {{"--port", "0", "--db", install_.Folder() + "missing.db"}, 1, "cannot use the database"},
      {{"--port", "0", "--db", install_.DatabaseFile(), "--listen", "localhost"},
       1,
       "'localhost' is not an IP address"},
      {{"--port", taken, "--db", install_.DatabaseFile()},
       1,
       "cannot listen on 127.0.0.1 port " + taken + ": Address already in use"},
      {{"--port", "0", "--bogus"}, 2, "usage:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    // Runs the program to its end; every message must go to standard error, with nothing on
    // standard output.
    const suitedb::TRun run = suitedb::Run(VK_BIN_DIR "/vkportal", c.Args, {}, {}, 20);
    // Exit code 1 means it could not start with valid arguments; 2 means a usage error.
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_NE(run.Errors.find(c.Said), std::string::npos) << run.Errors;
    EXPECT_EQ(run.Output, "");
  }
}

}  // namespace
}  // namespace portal
