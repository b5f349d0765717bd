/*
 * Runs RunAdmin end to end against a temporary installation: jobs are stored through the server
 * object as a signed-in client would store them, then admin commands run with in-memory streams,
 * and their exit codes, output, error text, database rows and audit entries are checked. The
 * AdminTest fixture holds the installation, a caller identity for the server objects, and two
 * string streams that Run clears before each command, so every check sees only that command's
 * text. Some tests also start the built vkadmin program through a shell pipe, pointed at the
 * installation by VRK_REGISTRY, and compare it with the in-process call. Printable is checked on
 * its own against a table of byte strings.
 */
#include "suite/server/admin/Admin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Dispatch.h"
#include "platform/core/SysUtils.h"
#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Audit.h"
#include "suite/db/Seed.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/desktop/VKDownLoad/Archive.h"
#include "suite/desktop/VKDownLoad/Transfer.h"
#include "suite/server/identity/Users.h"
#include "suite/server/identity/test/ActAs.h"

namespace suiteadmin {
namespace {

using platform::VarArrayOf;
using platform::Variant;

// Builds a job request shaped as the client sends it: an environment array indexed from 1 to 12,
// with slots 8, 9, 11 and 12 left empty, then one caption pair and one value triple; only the user
// and program vary between tests, which are the two fields the jobs filters match on.
Variant Request(const char16_t* user, const char16_t* program) {
  Variant env = platform::VarArrayCreate({{1, 12}});
  env[1] = Variant(program);
  env[2] = Variant(int32_t{12});
  env[3] = Variant(int32_t{1});
  env[4] = Variant(u"VRK");
  env[5] = Variant(user);
  env[6] = Variant(u"VRKDEMO");
  env[7] = Variant(platform::DateTime{45356.5});
  env[10] = Variant(int32_t{0});
  Variant captions = platform::VarArrayCreate({{1, 1}});
  // The caption is non-ASCII so that the job test can check it is printed as UTF-8 text rather
  // than as escapes.
  captions[1] = VarArrayOf({Variant(u"选择进货单号"), Variant(u"sp01")});
  Variant values = platform::VarArrayCreate({{1, 1}});
  // The last value is a narrow string, not UTF-16; the JSON round trip in the job test has to give
  // it back unchanged as well.
  values[1] = VarArrayOf({Variant(u"\x04"), Variant(u"3401-24010100001"), Variant("\xB7\xBD")});
  return VarArrayOf({env, captions, values});
}

// install_ is declared before caller_, and members are built in declaration order, so caller_ can
// take the installation's database file.
class AdminTest : public ::testing::Test {
 protected:
  // Stores the job as its user would, signed in; a user the database does
  // not know (a hostile name) with a sign-in made here.
  std::string Submit(const Variant& request) {
    // Element 5 of the environment array is the user that Request put there.
    const std::string user = suitedb::FromClient(request[0][5]);
    suitedb::Database db = install_.Open();
    // The session is made with the user's company and database from Request; the empty string and
    // 0 are passed through as they are.
    std::shared_ptr<identity::SignedInUser> signIn =
        identity::MakeSession(db, user, "VRK", "VRKDEMO", "", 0);
    // When no session can be made, the fixture caller's signed-in user is copied with only UserId
    // replaced, so names the database does not hold can still own a stored job.
    if (!signIn) {
      signIn = std::make_shared<identity::SignedInUser>(*caller_.Caller());
      signIn->UserId = user;
    }
    // ActAs makes signIn the caller of the server object until the end of this scope, so the job
    // is stored under that user.
    const identity::test::ActAs caller(signIn);
    Variant server = platform::CreateOleObject("ReportCounterS.dmReportCounter");
    // The server's Request returns the new job id, or "ERROR"; the expectation keeps a failure
    // from being passed on as if it were an id.
    const std::string id = platform::CallMethod(server, "Request", {request}).AsString();
    EXPECT_NE(id, "ERROR");
    return id;
  }
  // Clearing both streams first matters because every test runs several commands on the same
  // fixture; input becomes the stream passwords are read from when VK_PASSWORD is unset.
  int Run(const std::vector<std::string>& args, const std::string& input = "") {
    out_.str("");
    err_.str("");
    std::istringstream in(input);
    return RunAdmin(args, in, out_, err_);
  }
  // Signs in as the desktop host will, at the default cost.
  identity::SignInOutcome SignIn(const std::string& user, const std::string& password) {
    suitedb::Database db = install_.Open();
    // A fixed time stamp in seconds keeps the outcome from depending on the clock; a failed
    // attempt is recorded against the user, so sign-ins in a test affect later ones.
    return identity::Users(db).Authenticate(user, password, "127.0.0.1", 1767225600).Outcome;
  }

  suitedb::TestInstallation install_{VK_BIN_DIR};
  // The client the server objects below act for.
  identity::test::ActAs caller_{install_.DatabaseFile(), "U001"};
  std::ostringstream out_;
  std::ostringstream err_;
};

// job prints the stored request as JSON; the in-process call and the built program must print the
// same bytes.
TEST_F(AdminTest, JobPrintsTheStoredRequestAsReadableJson) {
  const Variant request = Request(u"U001", u"PVQR82");
  const std::string id = Submit(request);
  ASSERT_EQ(Run({"job", id}), 0) << err_.str();
  const std::string printed = out_.str();
  // Parsing the printed JSON back must give exactly the request, so printing loses no element and
  // no type.
  EXPECT_EQ(suitedb::JsonTextToVariant(printed), request);
  EXPECT_NE(printed.find(reinterpret_cast<const char*>(u8"选择进货单号")), std::string::npos);
  // The first newline is not the final character, so the JSON is pretty-printed over several
  // lines.
  EXPECT_NE(printed.find('\n'), printed.size() - 1) << "not broken over lines";

  // The program itself, reading the configuration through the environment.
  const std::string command =
      "VRK_REGISTRY='" + install_.RegistryFile() + "' '" VK_BIN_DIR "/vkadmin' job " + id;
  // popen runs the line through the shell; the single quotes keep the registry file and program
  // paths whole if they hold spaces.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string fromProgram;
  char buffer[4096];
  // fread is repeated until it returns 0, so output larger than the buffer is read completely.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) fromProgram.append(buffer, n);
  // pclose gives the program's exit status, which must be 0 as for the in-process call.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(fromProgram, printed);

  // An id that no job has fails with exit code 1 and names the id in the message.
  EXPECT_EQ(Run({"job", "00000000"}), 1);
  EXPECT_NE(err_.str().find("no job 00000000"), std::string::npos);
}

TEST_F(AdminTest, JobsListsAndFilters) {
  // Two programs and two users, so that each filter, and the two combined, selects a different
  // job.
  const std::string first = Submit(Request(u"U001", u"PVQR82"));
  const std::string second = Submit(Request(u"U002", u"PVQR82"));
  const std::string third = Submit(Request(u"U001", u"purr01"));
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Shown;
    std::vector<std::string> Hidden;
    const char* Count;
  };
  // Each case gives the arguments, the ids that must appear, those that must not, and the count
  // line; "u002" and "PURR01" show that the filters ignore case, and the "\n" after "1 job" keeps
  // it from matching inside "1 jobs".
  const Case cases[] = {
      {{"jobs"}, {first, second, third}, {}, "3 jobs"},
      {{"jobs", "--user", "u002"}, {second}, {first, third}, "1 job\n"},
      {{"jobs", "--program", "PURR01"}, {third}, {first, second}, "1 job\n"},
      {{"jobs", "--user", "U001", "--program", "PVQR82"}, {first}, {second, third}, "1 job\n"},
      {{"--db", install_.DatabaseFile(), "jobs", "--user", "NOBODY"}, {}, {first}, "0 jobs"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.Args), 0) << err_.str();
    const std::string listing = out_.str();
    // rfind with position 0 succeeds only at the start, so the listing must begin with its JOB
    // header.
    EXPECT_EQ(listing.rfind("JOB", 0), 0u) << listing;
    for (const std::string& id : c.Shown) EXPECT_NE(listing.find(id), std::string::npos) << listing;
    for (const std::string& id : c.Hidden)
      EXPECT_EQ(listing.find(id), std::string::npos) << listing;
    EXPECT_NE(listing.find(c.Count), std::string::npos) << listing;
  }
  ASSERT_EQ(Run({"jobs"}), 0);
  // first was submitted before third, so an earlier position means the older job is listed first.
  EXPECT_LT(out_.str().find(first), out_.str().find(third)) << "oldest first";
  // A new job's status letter stands on its own between spaces as a column.
  EXPECT_NE(out_.str().find(" Q "), std::string::npos) << "status column";
}

// Each case is the input text and what Printable must return for it.
TEST(PrintableTest, ControlCharactersAndBrokenBytesAreEscaped) {
  struct Case {
    std::string Text, Shown;
  } cases[] = {
      {"DS", "DS"},
      {"line\nbreak", "line\\nbreak"},
      {"\r\t", "\\r\\t"},
      {"\x1B[31mred", "\\x1B[31mred"},
      {"bell\x07 del\x7F", "bell\\x07 del\\x7F"},
      {"back\\slash", "back\\\\slash"},
      {"\xC2\x9B"
       "2J",
       "\\u009B2J"},             // C1 CSI as UTF-8
      {"\xC2\xA0", "\xC2\xA0"},  // no-break space stays
      {reinterpret_cast<const char*>(u8"选择"), reinterpret_cast<const char*>(u8"选择")},
      {"\x9B"
       "2J",
       "\\x9B2J"},                 // a lone 8-bit CSI
      {"\xE4\xB8", "\\xE4\\xB8"},  // a sequence cut short
      {"\xC0\x80", "\\xC0\\x80"},  // an overlong NUL
  };
  // The input is streamed on failure to show which case broke.
  for (const Case& c : cases) EXPECT_EQ(Printable(c.Text), c.Shown) << c.Text;
}

TEST_F(AdminTest, JobsListingCannotBeForgedOrReachTheTerminal) {
  // The first user name holds a newline followed by text shaped like a listing row; the second
  // holds escape sequences that a terminal would act on.
  const std::string id = Submit(Request(u"U\n0000009920990101000000 EVIL", u"PVQR82"));
  Submit(Request(u"U\x1b]0;owned\x07\x1b[2J", u"PVQR82"));
  ASSERT_EQ(Run({"jobs"}), 0) << err_.str();
  const std::string listing = out_.str();
  // A title, one line per job, the count.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4) << listing;
  // No ESC byte reaches the output at all; it appears only as the escape \x1B.
  EXPECT_EQ(listing.find('\x1b'), std::string::npos) << listing;
  EXPECT_NE(listing.find("U\\n0000009920990101000000 EVIL"), std::string::npos) << listing;
  EXPECT_NE(listing.find("U\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos) << listing;
  // The request of that job, as JSON, holds the same escaped.
  ASSERT_EQ(Run({"job", id}), 0) << err_.str();
  EXPECT_NE(out_.str().find("U\\n0000009920990101000000 EVIL"), std::string::npos);
  // The id given on the command line is escaped in the error message too, not only stored values.
  EXPECT_EQ(Run({"job", "\x1b[2J"}), 1);
  EXPECT_EQ(err_.str(), "vkadmin: no job \\x1B[2J\n");
}

TEST_F(AdminTest, InitCreatesASeededDatabaseOnce) {
  const std::string file = install_.Folder() + "new.db";
  // With --factor and --seed given, the seeded database has a fixed size, checked by the counts
  // below.
  ASSERT_EQ(Run({"--db", file, "init", "--factor", "0.02", "--seed", "9"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("receipt lines"), std::string::npos);
  suitedb::Database db = suitedb::Database::Open(file);
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM supplier", {}), "10");
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM message WHERE msg_type = 'E'", {}), "11");
  // A second init on the same file fails instead of seeding it again.
  EXPECT_EQ(Run({"--db", file, "init"}), 1);
  EXPECT_NE(err_.str().find("already exists"), std::string::npos);
}

TEST_F(AdminTest, SettingPrintsAndSetsAnIntegrationSetting) {
  const std::string portal = "http://127.0.0.1:8213/PortalWS";
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out;
    const char* Err;
  } cases[] = {
      {{"setting", "StartupPortal"}, 0, "N\n", ""},
      {{"setting", "StartupPortal", "Y"}, 0, "StartupPortal=Y\n", ""},
      {{"--db", install_.DatabaseFile(), "setting", "StartupPortal"}, 0, "Y\n", ""},
      {{"setting", "Portal WS"}, 0, "\n", ""},
      {{"setting", "Portal WS", portal}, 0, "Portal WS=" + portal + "\n", ""},
      {{"setting", "MailServer", "-"}, 0, "MailServer=-\n", ""},
      {{"setting", "MailServer", ""}, 0, "MailServer=\n", ""},
      {{"setting", "MailServer", "mail\n\x1b[2J"}, 0, "MailServer=mail\\n\\x1B[2J\n", ""},
      {{"setting", "MailServer"}, 0, "mail\\n\\x1B[2J\n", ""},
      // Names are exact: a wrong one is no new setting.
      {{"setting", "startupportal", "N"},
       1,
       "",
       "vkadmin: no setting startupportal (there are MailFrom, MailServer, Portal WS, SmsGateway, "
       "StartupPortal)\n"},
      {{"setting", "Nope"}, 1, "", "vkadmin: no setting Nope (there are "},
  };
  // SCOPED_TRACE prints the arguments of the case that fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    EXPECT_EQ(Run(c.Args), c.ExitCode);
    EXPECT_EQ(out_.str(), c.Out);
    // This checks that err begins with Err, so the last case can give only the start of the
    // message.
    EXPECT_EQ(err_.str().rfind(c.Err, 0), 0u) << err_.str();
  }
  // The client reads what was set, through the server object it asks (on
  // PostgreSQL, which answers no query of the client, from the database).
  Variant system = platform::CreateOleObject("PilgarServerS.dmSystem");
  // Reads one value as the client does: on SQLite through the server's GetCounter with SIMPLESQL,
  // the query, a field name and the company pair; on PostgreSQL straight from the database.
  auto read = [&](const char* sql) {
    if (suitedb::TestInstallation::OnPostgres())
      return install_.Open().QueryText(sql, {}).value_or("");
    const Variant rows =
        platform::CallMethod(system, "GetCounter",
                             {Variant("SIMPLESQL"), VarArrayOf({Variant(sql), Variant("MA003")}),
                              VarArrayOf({Variant("VRK"), Variant("VRKDEMO")})});
    // A high bound of 0 means exactly one row came back; its first field is the value, and
    // anything else reads as "".
    return rows.HighBound() == 0 ? rows[0][0].AsString() : "";
  };
  EXPECT_EQ(read("SELECT MA003 FROM VRKINTMA WHERE MA001='StartupPortal' "), "Y");
  EXPECT_EQ(read("SELECT MA003 FROM VRKINTMA WHERE MA001='Portal WS' "), portal);
  // Five rows remain, so neither the wrongly cased name nor the unknown one created a setting.
  EXPECT_EQ(install_.Open().QueryText("SELECT count(*) FROM VRKINTMA", {}), "5");
}

// The text between two marks of the server's file information.
std::string Between(const std::string& info, const std::string& open, const std::string& close) {
  const size_t from = info.find(open);
  const size_t to = from == std::string::npos ? from : info.find(close, from);
  return to == std::string::npos ? "" : info.substr(from + open.size(), to - from - open.size());
}

TEST_F(AdminTest, PublishWritesTheMasterTheServerAnnouncesAndAClientKeeps) {
  namespace fs = std::filesystem;
  const std::string build = install_.Folder() + "build/";
  fs::create_directories(build);
  const std::string file = build + "Pvqr90S.DLL";
  // Writes the build's content and sets both its access and modification times to when, since
  // publish gives the zip that modification time.
  auto buildAt = [&](const std::string& content, time_t when) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  Variant system = platform::CreateOleObject("PilgarServerS.dmSystem");
  // Asks the server object what it announces for the lower-case library name, as a client would
  // ask.
  auto info = [&] {
    return platform::CallMethod(system, "GetFileList", {VarArrayOf({Variant("pvqr90s.dll")})})
        .AsString();
  };
  const std::string share = install_.Folder() + "Update/";  // made by the command
  const std::string client = install_.Folder() + "client/";
  fs::create_directories(client);
  const std::string copy = client + "Pvqr90S.DLL";

  // A fixed modification time lets the zip's stamp be compared with the stamp of the copy unpacked
  // from it.
  buildAt(std::string(50000, 'a') + "first", 1700000005);
  ASSERT_EQ(Run({"publish", file}), 0) << err_.str();
  const std::string zip = share + "pvqr90s.dll.zip";
  // publish prints the zip's path, the file's own name as the entry, and the zip's modification
  // stamp.
  EXPECT_EQ(out_.str(), zip + ": Pvqr90S.DLL of " + platform::FileModifyStamp(zip) + "\n");
  // The server names the zip as the client will ask for it (the folder of
  // the path, the name in lower case, ".zip"), with a stamp that the copy
  // unpacked from it has too.
  std::string announced = info();
  // The announced path is the share folder and the lower-case name, without ".zip".
  EXPECT_EQ(Between(announced, "<Path>", "</Path>"), share + "pvqr90s.dll") << announced;
  std::string error;
  ASSERT_TRUE(vkdownload::UnzipInto(zip, client, {}, error)) << error;
  std::ifstream unpacked(copy, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unpacked), {}),
            std::string(50000, 'a') + "first");
  // The unpacked copy keeps the entry's time, so the stamp the server announces shows it as up to
  // date.
  EXPECT_FALSE(vkdownload::NeedsUpdate(Between(announced, "<Modify>", "</Modify>"), copy));

  // A new build published over it: the stamp moves, the copy is out of date.
  buildAt("second", 1700000100);
  ASSERT_EQ(Run({"publish", file}), 0) << err_.str();
  announced = info();
  EXPECT_TRUE(vkdownload::NeedsUpdate(Between(announced, "<Modify>", "</Modify>"), copy));
  std::vector<std::string> onShare;
  for (const auto& entry : fs::directory_iterator(share))
    onShare.push_back(entry.path().filename().string());
  // Only the final zip is on the share, so the temporary file written before the rename is gone.
  EXPECT_EQ(onShare, std::vector<std::string>{"pvqr90s.dll.zip"});  // nothing half-written

  // A missing input fails with exit code 1 and names the path that could not be read.
  EXPECT_EQ(Run({"publish", build + "missing.dll"}), 1);
  EXPECT_NE(err_.str().find("cannot read " + build + "missing.dll"), std::string::npos)
      << err_.str();
}

// The operator pauses a periodic job's series (its waiting run held) and
// lets it go on; a job that runs once is no series to pause.
TEST_F(AdminTest, ASeriesIsPausedAndGoesOn) {
  Variant periodic = Request(u"U001", u"PVQR82");
  // The request is grown so that elements 3 and 4 can be set; element 3 holds the schedule that
  // makes this job periodic.
  periodic.Redim(4);
  periodic[3] = platform::VarArrayOf(
      {Variant(u"Y"), Variant(u"08:30"), platform::VarArrayOf({Variant(int32_t{0}), Variant(u"1")}),
       platform::VarArrayOf({Variant(u"20240305"), Variant(int32_t{0})})});
  periodic[4] = platform::VarArrayOf({Variant(int32_t{0})});
  const std::string series = Submit(periodic);
  const std::string once = Submit(Request(u"U001", u"PVQR82"));
  suitedb::Database db = install_.Open();
  // A waiting run (status W) is inserted by hand for the series, so that pausing has a run to
  // hold.
  db.Execute(
      "INSERT INTO job_run (job_id, run_no, due_at, due_local, run_date, status) VALUES (?1, 1, "
      "1709627400, '2024-03-05 08:30:00', '20240305', 'W')",
      {series});
  // Joins the job's status and its run's status, for example "P H" after a pause; both queries
  // read the series job only.
  const auto state = [&] {
    return *db.QueryText("SELECT status FROM job WHERE job_id = ?", {series}) + " " +
           *db.QueryText("SELECT status FROM job_run WHERE job_id = ?", {series});
  };
  // The steps run in order over the same job; a step that fails must leave the state as the step
  // before left it.
  const struct {
    std::vector<std::string> Args;
    int Exit;
    std::string Said, State;
  } steps[] = {
      {{"pause", series}, 0, series + " paused\n", "P H"},
      {{"pause", series}, 1, series + " is no periodic job whose series goes on\n", "P H"},
      {{"resume", series}, 0, series + " goes on\n", "Q W"},
      {{"resume", series}, 1, series + " is not paused\n", "Q W"},
      {{"pause", once}, 1, once + " is no periodic job whose series goes on\n", "Q W"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Args[0] + " " + step.Args[1]);
    EXPECT_EQ(Run(step.Args), step.Exit);
    // A success is reported on out, a failure on err with the "vkadmin: " prefix.
    EXPECT_EQ((step.Exit == 0 ? out_ : err_).str(),
              (step.Exit == 0 ? "" : "vkadmin: ") + step.Said);
    EXPECT_EQ(state(), step.State);
  }
}

TEST_F(AdminTest, RunsAreListedRunHereAndJobsCancelled) {
  // The run's host process finds the installation as the server does.
  const platform::test::ScopedEnv registry("VRK_REGISTRY", install_.RegistryFile().c_str());
  const std::string ran = Submit(Request(u"U001", u"PVQR82"));
  const std::string cancelled = Submit(Request(u"U002", u"PVQR82"));
  // Cancelled before any run was made, so the job has no run for the runner to pick up.
  ASSERT_EQ(Run({"cancel", cancelled}), 0) << err_.str();
  EXPECT_EQ(out_.str(), cancelled + " cancelled\n");
  // Only the job that was not cancelled is due, so exactly one run is made.
  ASSERT_EQ(Run({"run"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "ran 1 run\n");
  // A second call finds nothing due; the cancelled job made no run.
  ASSERT_EQ(Run({"run"}), 0);
  EXPECT_EQ(out_.str(), "no run is due\n");
  ASSERT_EQ(Run({"runs", ran}), 0);
  const std::string listing = out_.str();
  // The work library ran the job and said how it went (this request names
  // no dates, so the report was made or refused with a reason).
  EXPECT_NE(listing.find(ran + "  1    "), std::string::npos) << listing;
  EXPECT_NE(listing.find("1 run\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(reinterpret_cast<const char*>(u8"进货单明细表")), std::string::npos)
      << listing;
  // The job cancelled before it ran has no run and runs no more.
  ASSERT_EQ(Run({"runs"}), 0);
  EXPECT_NE(out_.str().find("\n1 run\n"), std::string::npos) << out_.str();
  ASSERT_EQ(Run({"jobs", "--user", "U002"}), 0);
  // In the jobs listing the cancelled job carries status C.
  EXPECT_NE(out_.str().find(cancelled + "  U002      PVQR82   C  "), std::string::npos)
      << out_.str();
  // stop on an unknown job fails, yet it is still written to the audit log as a failure.
  EXPECT_EQ(Run({"stop", "nosuchjob"}), 1);
  EXPECT_NE(err_.str().find("no job nosuchjob"), std::string::npos);
  // Each change is in the audit log, by the administrator here; a listing
  // is none.
  suitedb::Database db = install_.Open();
  std::vector<std::string> changes;
  for (const suitedb::AuditEntry& e : suitedb::AuditTrail(db, "", 1000)) {
    // Sign-ins and user commands come from the sessions Submit makes and are skipped; the listings
    // run above add no entry.
    if (e.Action == "sign-in" || e.Action.rfind("user ", 0) == 0) continue;
    changes.push_back(e.Action + " " + e.Outcome + " " + e.Detail);
    EXPECT_EQ(e.Address, "local:" + platform::UserName());
  }
  // Each run command is logged, including the one that found nothing due, so "run success" appears
  // twice.
  EXPECT_EQ(changes, (std::vector<std::string>{"cancel success job " + cancelled, "run success ",
                                               "run success ", "stop failure job nosuchjob"}));
}

// A run's notices, listed and the failed ones sent again; sent ones never.
TEST_F(AdminTest, DeliveriesAreListedAndTheFailedResent) {
  const std::string job = Submit(Request(u"U001", u"PVQR82"));
  {
    suitedb::Database db = install_.Open();
    // Makes sure the run tables exist before rows are inserted into them directly.
    suitedb::EnsureRunTables(db);
    // Two finished runs (status D), with due_at equal to the run number so they are told apart.
    for (int run = 1; run <= 2; ++run)
      db.Execute(
          "INSERT INTO job_run (job_id, run_no, due_at, due_local, status) VALUES (?, ?, ?, "
          "'', 'D')",
          {job, int64_t{run}, int64_t{run}});
    // Each run gets the same four notices: one sent mail, a mail tried twice with a reason, a mail
    // with status F, and a message with no attempt; the reason with a newline checks escaping in
    // the listing.
    for (int64_t run : {1, 2})
      db.Execute(
          "INSERT INTO notice_outbox (job_id, run_no, recipient, channel, address, status, "
          "attempts, sent_at, tried_at, last_error) VALUES (?1, ?2, 'U001', 'E', 'a@x.test', 'S', "
          "1, '2026-12-14 09:00:00', '2026-12-14 09:00:00', ''), (?1, ?2, 'U002', 'E', "
          "'b@x.test', 'P', 2, '', '2026-12-14 09:01:00', 'RCPT failed: 550'), (?1, ?2, 'U003', "
          "'E', 'c@x.test', 'F', 5, '', '2026-12-14 09:02:00', 'gone\nfor good'), (?1, ?2, "
          "'U001', 'M', '', 'P', 0, '', '', '')",
          {job, run});
  }
  ASSERT_EQ(Run({"deliveries", job + "/1"}), 0) << err_.str();
  const std::string listing = out_.str();
  // Here status P is shown as failed when there were attempts and a reason, and as waiting when
  // there were none; the summary counts failed and given up together, so it reads 1 of 4
  // delivered, 2 failed.
  for (const std::string& line :
       {std::string("message  U001                                        waiting   0      -"),
        std::string("mail     U001        a@x.test                        sent      1      "
                    "2026-12-14 09:00:00  \n"),
        std::string("mail     U002        b@x.test                        failed    2      "
                    "2026-12-14 09:01:00  RCPT failed: 550\n"),
        std::string("mail     U003        c@x.test                        given up  5      "
                    "2026-12-14 09:02:00  gone\\nfor good\n"),
        job + "/1: 1 of 4 delivered, 2 failed\n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  // The job alone names its last run; so does runs' summary line.
  ASSERT_EQ(Run({"deliveries", job}), 0) << err_.str();
  EXPECT_NE(out_.str().find(job + "/2: 1 of 4 delivered, 2 failed\n"), std::string::npos);
  ASSERT_EQ(Run({"runs", job}), 0) << err_.str();
  EXPECT_NE(out_.str().find("    notices 1 of 4 delivered, 2 failed\n"), std::string::npos)
      << out_.str();

  // Only U003's given-up notice is set back, so one notice is counted.
  ASSERT_EQ(Run({"resend", job + "/1", "--recipient", "U003"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), job + "/1: 1 notice to send again\n");
  // Without --recipient only U002 remains to set back, since U003's notice is already waiting, so
  // the count is again 1.
  ASSERT_EQ(Run({"resend", job + "/1"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), job + "/1: 1 notice to send again\n");
  ASSERT_EQ(Run({"deliveries", job + "/1"}), 0);
  // With no failed notice left, the summary drops its failed part.
  EXPECT_NE(out_.str().find(job + "/1: 1 of 4 delivered\n"), std::string::npos) << out_.str();
  // A notice set back shows as waiting with its attempts reset to 0.
  EXPECT_NE(out_.str().find("mail     U002        b@x.test                        waiting   0"),
            std::string::npos)
      << out_.str();
  ASSERT_EQ(Run({"deliveries", job + "/2"}), 0);  // the other run as it was
  EXPECT_NE(out_.str().find(job + "/2: 1 of 4 delivered, 2 failed\n"), std::string::npos);
  // Nothing is left to set back, and the count uses the plural "notices" for 0.
  ASSERT_EQ(Run({"resend", job + "/1"}), 0);
  EXPECT_EQ(out_.str(), job + "/1: 0 notices to send again\n");

  // A run number with no run, a run number that is not a number, and an unknown job all fail as
  // "no run".
  for (const std::string& missing : {job + "/3", job + "/x", std::string("nosuchjob")}) {
    EXPECT_EQ(Run({"deliveries", missing}), 1) << missing;
    EXPECT_NE(err_.str().find("no run " + missing), std::string::npos) << err_.str();
    EXPECT_EQ(Run({"resend", missing}), 1) << missing;
  }
}

TEST_F(AdminTest, UserCommandsAddUsersSetPasswordsAndEnable) {
  const std::string megabyte(1 << 20, 'x');
  struct Case {
    std::vector<std::string> Args;
    // Passwords come from this input unless Environment sets VK_PASSWORD.
    std::string Input;        // standard input
    const char* Environment;  // VK_PASSWORD, or nullptr
    int ExitCode;
    std::string Out;
    std::string Err;
  } cases[] = {
      {{"user", "add", "U100", reinterpret_cast<const char*>(u8"新用户")},
       "pw-one\n",
       nullptr,
       0,
       "U100 added\n",
       ""},
      {{"user", "add", "U100", "again"},
       "pw\n",
       nullptr,
       1,
       "",
       "vkadmin: the user U100 exists already\n"},
      {{"user", "add", "U 1", "x"},
       "pw\n",
       nullptr,
       1,
       "",
       "vkadmin: a user id is 1 to 64 letters, digits, '-' and '_'\n"},
      {{"user", "passwd", "U100"}, "ignored\n", "pw-two", 0, "U100 password set\n", ""},
      {{"user", "passwd", "NOBODY"}, "pw\n", nullptr, 1, "", "vkadmin: no user NOBODY\n"},
      {{"user", "passwd", "U100"}, "\n", nullptr, 1, "", "vkadmin: the password is empty\n"},
      {{"user", "passwd", "U100"}, "", "", 1, "", "vkadmin: the password is empty\n"},
      {{"user", "passwd", "U100"},
       megabyte,
       nullptr,
       1,
       "",
       "vkadmin: the password is longer than 1024 bytes\n"},
      {{"user", "passwd", "DS", "--if-none"}, "demo\r\n", nullptr, 0, "DS password set\n", ""},
      {{"user", "passwd", "--if-none", "ds"},
       "other\n",
       nullptr,
       0,
       "ds has a password, kept\n",
       ""},
      {{"user", "roles", "U100", "design,admin"}, "", nullptr, 0, "U100 roles: design,admin\n", ""},
      {{"user", "roles", "U100", "boss"},
       "",
       nullptr,
       1,
       "",
       "vkadmin: a role is admin or design, not 'boss'\n"},
      {{"user", "roles", "NOBODY", "admin"}, "", nullptr, 1, "", "vkadmin: no user NOBODY\n"},
      {{"user", "disable", "U100"}, "", nullptr, 0, "U100 disabled\n", ""},
      {{"user", "disable", "NOBODY"}, "", nullptr, 1, "", "vkadmin: no user NOBODY\n"},
  };
  // The cases run in order over one database, so later ones see the users and passwords earlier
  // ones set.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    // A nullptr Environment leaves VK_PASSWORD unset for the case, so the password is read from
    // Input.
    const platform::test::ScopedEnv password("VK_PASSWORD", c.Environment);
    EXPECT_EQ(Run(c.Args, c.Input), c.ExitCode);
    EXPECT_EQ(out_.str(), c.Out);
    EXPECT_EQ(err_.str(), c.Err);
  }
  // The correct password gives Disabled, and pw-one is refused because the passwd case replaced
  // it.
  EXPECT_EQ(SignIn("U100", "pw-two"), identity::SignInOutcome::Disabled);
  EXPECT_EQ(SignIn("U100", "pw-one"), identity::SignInOutcome::Refused);
  // The lower-case id finds U100, and the reply uses the id as typed.
  ASSERT_EQ(Run({"user", "enable", "u100"}), 0);
  EXPECT_EQ(out_.str(), "u100 enabled\n");
  EXPECT_EQ(SignIn("U100", "pw-two"), identity::SignInOutcome::Success);
  // DS signs in with "demo", so the "\r" of its "demo\r\n" input was not taken into the password.
  EXPECT_EQ(SignIn("DS", "demo"), identity::SignInOutcome::Success);

  // Each command is in the audit log, by the administrator here, with no
  // password in it.
  suitedb::Database db = install_.Open();
  // Only U100's entries: the refused "U 1" add and the NOBODY cases are logged under other ids, if
  // at all.
  const std::vector<suitedb::AuditEntry> trail = suitedb::AuditTrail(db, "U100");
  std::vector<std::string> done;
  for (const suitedb::AuditEntry& e : trail) {
    if (e.Action == "sign-in") continue;
    done.push_back(e.Action + " " + e.Outcome);
    EXPECT_EQ(e.Address, "local:" + platform::UserName());
  }
  EXPECT_EQ(done, (std::vector<std::string>{
                      "user add success", "user add refused", "user passwd success",
                      "user passwd refused", "user passwd refused", "user passwd refused",
                      "user roles success", "user disable success", "user enable success"}));
  // No detail or user id anywhere in the log holds the "pw-" passwords.
  for (const suitedb::AuditEntry& e : suitedb::AuditTrail(db, "", 1000))
    EXPECT_EQ((e.Detail + e.UserId).find("pw-"), std::string::npos) << e.Detail;
}

TEST_F(AdminTest, UserListShowsWhoMaySignIn) {
  {
    suitedb::Database db = install_.Open();
    identity::Users users(db, {1, 8192});
    // Gives DS a password and one successful sign-in, so its row shows a password set and where it
    // last signed in from.
    users.SetPassword("DS", "demo", "test", 1);
    users.Authenticate("DS", "demo", "10.0.0.9", 1767225600);  // 2026-01-01 00:00:00 UTC
    // Ten failed sign-ins for U001, at times 100 to 1000, give it 10 failures in a row and a
    // lock-out.
    for (int64_t at = 100; at < 1100; at += 100) users.Authenticate("U001", "x", "10.0.0.6", at);
    users.Disable("U002", "test", 2);
  }
  ASSERT_EQ(Run({"user", "list"}), 0) << err_.str();
  const std::string listing = out_.str();
  // The listing must begin with its header line.
  EXPECT_EQ(listing.rfind("ID          ENABLED  LOCKED  FAILURES  PASSWORD  LAST SIGN-IN (UTC)   "
                          "FROM              ROLES         NAME\n",
                          0),
            0u)
      << listing;
  for (const std::string& line : {
           std::string("DS          yes      no      0         set       2026-01-01 00:00:00  "
                       "10.0.0.9          admin,design  ") +
               reinterpret_cast<const char*>(u8"系统管理员") + "\n",
           std::string("U001        yes      yes     10        none      -                    -"
                       "                 design        ") +
               reinterpret_cast<const char*>(u8"张伟") + "\n",
           std::string("U002        no       no      0         none      -"),
           std::string("\n8 users\n"),
       })
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  // Enabling lifts the lock-out.
  ASSERT_EQ(Run({"user", "enable", "U001"}), 0);
  ASSERT_EQ(Run({"user", "list"}), 0);
  // Enabling U001 clears both the lock-out and its failure count.
  EXPECT_NE(out_.str().find("U001        yes      no      0  "), std::string::npos) << out_.str();
}

// The program itself: the password from a pipe and from the environment,
// never echoed, and a database made before the sign-in columns.
TEST_F(AdminTest, VkadminTakesThePasswordFromAPipeOrTheEnvironment) {
  {
    suitedb::Database db = install_.Open();
    // The sign-in columns and the audit and sign-in tables are dropped, and the commands below
    // must still set passwords and add users.
    for (const char* column : {"password_hash", "enabled", "failures", "last_failure_at",
                               "locked_at", "last_sign_in_at", "last_sign_in_from"})
      db.ExecScript(std::string("ALTER TABLE app_user DROP COLUMN ") + column);
    db.ExecScript("DROP TABLE audit_log; DROP TABLE sign_in_unknown");
  }
  // Exports VRK_REGISTRY for the shell, joins stderr with stdout, and returns the exit code (-1
  // when the program did not exit normally) with everything it wrote.
  auto program = [&](const std::string& command) {
    const std::string line =
        "export VRK_REGISTRY='" + install_.RegistryFile() + "'; " + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, output);
  };
  const std::string vkadmin = "'" VK_BIN_DIR "/vkadmin'";
  // The piped password is used, and the output is only the confirmation: the password is not
  // echoed.
  EXPECT_EQ(program("printf 'Piped-Secret\\n' | " + vkadmin + " user passwd U001"),
            std::make_pair(0, std::string("U001 password set\n")));
  // Standard input is /dev/null, so only the environment variable can supply the password.
  EXPECT_EQ(program("VK_PASSWORD='Env-Secret' " + vkadmin + " --db '" + install_.DatabaseFile() +
                    "' user add U200 Name </dev/null"),
            std::make_pair(0, std::string("U200 added\n")));
  // A password given as an argument is bad arguments, exit code 2, and no user is added.
  EXPECT_EQ(program(vkadmin + " user add U300 Name Arg-Secret").first, 2);
  EXPECT_EQ(SignIn("U001", "Piped-Secret"), identity::SignInOutcome::Success);
  EXPECT_EQ(SignIn("U200", "Env-Secret"), identity::SignInOutcome::Success);
  EXPECT_EQ(SignIn("U300", "Arg-Secret"), identity::SignInOutcome::Refused);
  // Nothing of them in the database's files.
  for (const char* suffix : {"", "-wal"}) {
    std::ifstream file(install_.DatabaseFile() + suffix, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(bytes.find("-Secret"), std::string::npos) << suffix;
  }
}

TEST_F(AdminTest, RefusesArgumentsOutsideTheUsage) {
  // Every one of these must give exit code 2 with the usage; they include --db before publish, an
  // empty setting name, --recipient outside resend, and a password as an argument.
  const std::vector<std::string> cases[] = {
      {},
      {"bogus"},
      {"job"},
      {"jobs", "--factor", "2"},
      {"init", "--factor", "many"},
      {"init", "--user", "U001"},
      {"jobs", "--user"},
      {"--db"},
      {"job", "1", "2"},
      {"publish"},
      {"publish", "a.dll", "b.dll"},
      {"--db", "x.db", "publish", "a.dll"},
      {"setting"},
      {"setting", "--user"},
      {"setting", "StartupPortal", "Y", "N"},
      {"setting", ""},
      {"cancel"},
      {"stop"},
      {"run", "x"},
      {"runs", "a", "b"},
      {"deliveries"},
      {"deliveries", "a", "b"},
      {"resend"},
      {"resend", "a", "--recipient"},
      {"resend", "a", "--recipient", ""},
      {"deliveries", "a", "--recipient", "U001"},
      {"user"},
      {"user", "add", "U100"},
      {"user", "add", "U100", "name", "password"},  // never on the command line
      {"user", "passwd"},
      {"user", "passwd", "U100", "password"},
      {"user", "passwd", "--if-none", "--if-none", "U100"},
      {"user", "enable", "U100", "--if-none"},
      {"user", "disable"},
      {"user", "list", "U100"},
      {"user", "remove", "U100"},
      {"user", "add", "-x", "name"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Run(args), 2) << testing::PrintToString(args);
    EXPECT_NE(err_.str().find("usage:"), std::string::npos);
  }
}

}  // namespace
}  // namespace suiteadmin
