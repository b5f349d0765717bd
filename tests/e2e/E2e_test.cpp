// The goods-receipt list end to end: each scenario of scenarios/ is replayed
// by the desktop host (vkdesk --script) against a default installation
// written by scripts/install.sh into a temporary folder; the jobs it
// submitted are read back with "vkadmin job ID" and held, element by
// element, against the scenario's expected requests, and the host's
// transcript (notices, results, messages, outcome) against the expected one.
//
// A scenario is NAME.txt (the host's scenario language) and NAME.json:
//   "vkdesk":     extra arguments of vkdesk (for example ["--compat"]);
//   "server":     "embedded" (default: the server object in process) or
//                 "socket" (vksocketd, with BrantorC.ini pointing at it);
//   "portal":     true starts the company portal (vkportal) and turns it on
//                 in the installation's settings for the run;
//   "displays":   ["xvfb"] runs it a second time on an X display of its own
//                 (xvfb-run, the xcb platform), beside the headless run;
//   "transcript": the host's lines that start with notice, execute, modal,
//                 message or outcome (and any FAIL or error line), in order;
//                 "$any" for any text within a line (a system's reason),
//                 "$job1", "$job2", ... stand for the identifiers of the
//                 jobs the scenario submitted, in order, "$key1", ... for
//                 their job keys, "$home" for the installation folder;
//   "jobs":       the stored request of each job, as vkadmin prints it;
//                 "$now" stands for the time of the run, "$any" for anything;
//   "runner":     steps of the job runner after the scenario, each
//                 {"now": wall-clock time, "runs": [...], "html": {...}}: the
//                 runner runs what is due at that time ("vkrunner --once
//                 --now"), then the runs of the scenario's jobs are, in
//                 order, "$jobN RUN STATUS DUE OUTPUTS" (outputs: the
//                 extensions of the files that exist, "pdf+html", or "-"),
//                 and the HTML of run "$jobN RUN" holds the text given;
//                 the jobs of the scenarios before are set aside first;
//   "messages":   after the steps, the users' messages about the
//                 scenario's jobs: "USER TITLE", in order;
//   "after":      a second scenario file the host replays after the steps
//                 (it must run through without a failed expectation);
//   "webreport":  the company's web-report site (vkwebreport) started for
//                 the run and registered in the installation, and a
//                 browser that loads the page the window opens in
//                 headless Chromium: the page's address, key by key
//                 ("url": "KEY=VALUE" in order, "$any" for a value that
//                 varies), and its lines and totals against an independent
//                 query ("where", "date", "prices", as for "report");
//   "stoppedsite": true registers a web-report site that does not run (its
//                 port held, not listening) as the installation's site;
//   "report":     for a direct query, the HTML the run wrote (its newest in
//                 the installation's Reports folder) held against an
//                 independent query of the database: {"where": condition on
//                 receipt r and receipt_line l, "date": "doc_date" or
//                 "accept_date", "prices": whether prices show}.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "suite/server/PVQR82S/test/HtmlReport.h"
#include "suite/db/Database.h"
#include "suite/db/Json.h"
#include "suite/db/test/TestProcesses.h"
#include "tests/e2e/RequestMatch.h"

namespace {

namespace fs = std::filesystem;
using suitedb::Json;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Bin(const std::string& program) { return std::string(VK_BIN_DIR) + "/" + program; }

// The installation every scenario runs against, written once.
class Installation : public ::testing::Environment {
 public:
  static const fs::path& Home() { return home_; }
  static std::string RegistryFile() { return (home_ / "registry.reg").string(); }
  static std::vector<std::string> Environment() {
    return {"VRK_REGISTRY=" + RegistryFile(),
            "VRK_HOME=" + home_.string(),
            "VRK_CODEPAGE=936",
            "QT_QPA_PLATFORM=offscreen",
            "LANG=C.UTF-8",
            "VK_REPORT_OPENER=none",
            // vkdesk signs its user in: every demonstration user of the
            // installation has this password.
            "VK_PASSWORD=demo"};
  }

  void SetUp() override {
    installation_ = std::make_unique<suitedb::TDefaultInstallation>(VK_BIN_DIR, "vk-e2e");
    home_ = fs::path(installation_->Root()) / "vrk";
  }
  void TearDown() override { installation_.reset(); }

 private:
  std::unique_ptr<suitedb::TDefaultInstallation> installation_;
  static inline fs::path home_;
};

const auto* const kInstallation = ::testing::AddGlobalTestEnvironment(new Installation);

// The client settings pointed at vksocketd for as long as the object lives.
class SocketServer {
 public:
  SocketServer()
      : daemon_(Bin("vksocketd"), Installation::RegistryFile()),
        settings_(Installation::Home() / "BrantorC.ini"),
        saved_(ReadFile(settings_)) {
    std::string text = saved_;
    text = std::regex_replace(text, std::regex("ComputerName=[^\r\n]*"), "ComputerName=localhost");
    text = std::regex_replace(text, std::regex("ServerPort=[^\r\n]*"),
                              "ServerPort=" + std::to_string(daemon_.Port()));
    WriteFile(settings_, text);
  }
  ~SocketServer() {
    try {
      WriteFile(settings_, saved_);
    } catch (const std::exception&) {
      // The installation is thrown away at the end anyway.
    }
  }

 private:
  suitedb::TSocketDaemon daemon_;
  fs::path settings_;
  std::string saved_;
};

suitedb::TRun Admin(const std::vector<std::string>& args) {
  return suitedb::Run(Bin("vkadmin"), args, Installation::Environment());
}

// The company's web-report site on a port of its own, registered as the
// installation's site for as long as the object lives.
class WebReportSite {
 public:
  WebReportSite()
      : process_(
            {Bin("vkwebreport"), "--port", "0", "--db", (Installation::Home() / "vrk.db").string()},
            Installation::Environment(), "vkwebreport: serving "),
        db_(suitedb::Database::Open((Installation::Home() / "vrk.db").string())) {
    saved_ = db_.QueryText("SELECT url FROM web_site WHERE site_id = 'MAIN'", {}).value_or("");
    db_.Execute("UPDATE web_site SET url = ? WHERE site_id = 'MAIN'", {process_.Announced()});
  }
  ~WebReportSite() {
    try {
      db_.Execute("UPDATE web_site SET url = ? WHERE site_id = 'MAIN'", {saved_});
    } catch (const std::exception&) {
      // The installation is thrown away at the end anyway.
    }
  }
  const std::string& Address() const { return process_.Announced(); }

 private:
  suitedb::TServerProcess process_;
  suitedb::Database db_;
  std::string saved_;
};

// A web-report site that is not running, registered as the installation's
// site for as long as the object lives: its port is held by a socket that
// does not listen, so that connecting is refused and no other program can
// take the port meanwhile.
class StoppedSite {
 public:
  StoppedSite() : db_(suitedb::Database::Open((Installation::Home() / "vrk.db").string())) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length))
      throw std::runtime_error("cannot hold a port for the stopped site");
    saved_ = db_.QueryText("SELECT url FROM web_site WHERE site_id = 'MAIN'", {}).value_or("");
    db_.Execute("UPDATE web_site SET url = ? WHERE site_id = 'MAIN'",
                {"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/VrkWebReport"});
  }
  ~StoppedSite() {
    try {
      db_.Execute("UPDATE web_site SET url = ? WHERE site_id = 'MAIN'", {saved_});
    } catch (const std::exception&) {
      // The installation is thrown away at the end anyway.
    }
    ::close(socket_);
  }
  StoppedSite(const StoppedSite&) = delete;
  StoppedSite& operator=(const StoppedSite&) = delete;

 private:
  suitedb::Database db_;
  int socket_ = -1;
  std::string saved_;
};

// The company portal on a port of its own, in use by the installation
// ('StartupPortal' Y, 'Portal WS' its address) for as long as the object
// lives; the settings are put back after.
class Portal {
 public:
  Portal()
      : process_(
            {Bin("vkportal"), "--port", "0", "--db", (Installation::Home() / "vrk.db").string()},
            Installation::Environment(), "vkportal: serving "),
        savedStarted_(Setting("StartupPortal")),
        savedAddress_(Setting("Portal WS")) {
    Set("StartupPortal", "Y");
    Set("Portal WS", process_.Announced());
  }
  ~Portal() {
    try {
      Set("StartupPortal", savedStarted_);
      Set("Portal WS", savedAddress_);
    } catch (const std::exception&) {
      // The installation is thrown away at the end anyway.
    }
  }

 private:
  static std::string Setting(const std::string& name) {
    const suitedb::TRun run = Admin({"setting", name});
    if (run.ExitCode != 0) throw std::runtime_error("vkadmin setting failed: " + run.Errors);
    return run.Output.substr(0, run.Output.find('\n'));
  }
  static void Set(const std::string& name, const std::string& value) {
    const suitedb::TRun run = Admin({"setting", name, value});
    if (run.ExitCode != 0) throw std::runtime_error("vkadmin setting failed: " + run.Errors);
  }

  suitedb::TServerProcess process_;
  std::string savedStarted_, savedAddress_;
};

// Identifiers of the goods-receipt jobs stored so far, oldest first.
std::vector<std::string> JobIds() {
  const suitedb::TRun run = Admin({"jobs", "--program", "PVQR82"});
  if (run.ExitCode != 0) throw std::runtime_error("vkadmin jobs failed: " + run.Errors);
  std::vector<std::string> ids;
  const std::vector<std::string> lines = run.Lines();
  // A title line, one line a job, a count line.
  for (size_t i = 1; i + 1 < lines.size(); ++i)
    ids.push_back(lines[i].substr(0, lines[i].find(' ')));
  return ids;
}

// The lines of the host's output a scenario states.
std::vector<std::string> Transcript(const suitedb::TRun& run) {
  static const char* const kPrefixes[] = {"notice ",  "execute ", "modal", "message ",
                                          "outcome ", "FAIL ",    "error "};
  std::vector<std::string> kept;
  for (const std::string& line : run.Lines())
    for (const char* prefix : kPrefixes)
      if (line.rfind(prefix, 0) == 0) {
        kept.push_back(line);
        break;
      }
  return kept;
}

void Replace(std::string& line, const std::string& mark, const std::string& text) {
  for (size_t at; (at = line.find(mark)) != std::string::npos;) line.replace(at, mark.size(), text);
}

// "$jobN" stands for the N-th job's identifier, "$keyN" for its job key
// (its first 8 characters and "0001"), "$home" for the installation folder.
std::string Substitute(std::string line, const std::vector<std::string>& ids) {
  for (size_t i = ids.size(); i > 0; --i) {
    Replace(line, "$job" + std::to_string(i), ids[i - 1]);
    Replace(line, "$key" + std::to_string(i), ids[i - 1].substr(0, 8) + "0001");
  }
  Replace(line, "$home", Installation::Home().string());
  return line;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// A program found on the PATH, or "" when there is none.
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

// One run of a scenario: headless (the offscreen platform) or on an X
// display of its own (Xvfb), as its "displays" list asks; headless only
// when it has none.
struct TScenarioRun {
  std::string Name;
  bool Xvfb = false;
};

std::vector<TScenarioRun> ScenarioRuns() {
  std::vector<TScenarioRun> runs;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(VK_E2E_SCENARIOS))
    if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    runs.push_back({name, false});
    try {
      const Json expected = Json::Parse(ReadFile(fs::path(VK_E2E_SCENARIOS) / (name + ".json")));
      if (const Json* displays = expected.Find("displays"))
        for (const Json& d : displays->Items())
          if (d.AsString() == "xvfb") runs.push_back({name, true});
    } catch (const std::exception&) {
      // The headless run reports the file.
    }
  }
  return runs;
}

class Scenario : public ::testing::TestWithParam<TScenarioRun> {};

TEST_P(Scenario, StoredRequestsAndTranscriptAreTheExpectedOnes) {
  const fs::path folder = VK_E2E_SCENARIOS;
  const fs::path script = folder / (GetParam().Name + ".txt");
  const Json expected = Json::Parse(ReadFile(folder / (GetParam().Name + ".json")));

  std::string program = Bin("vkdesk");
  std::vector<std::string> args = {"--script", script.string()};
  if (const Json* extra = expected.Find("vkdesk"))
    for (const Json& a : extra->Items()) args.push_back(a.AsString());
  if (!VK_WITH_COMPAT && std::find(args.begin(), args.end(), "--compat") != args.end())
    GTEST_SKIP() << "the compatibility build is not part of this build";
  std::vector<std::string> environment = Installation::Environment();
  if (GetParam().Xvfb) {
    const std::string xvfb = OnPath("xvfb-run");
    if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed";
    args.insert(args.begin(), {"-a", "-s", "-screen 0 1024x768x24", program});
    program = xvfb;
    for (std::string& variable : environment)
      if (variable.rfind("QT_QPA_PLATFORM=", 0) == 0) variable = "QT_QPA_PLATFORM=xcb";
  }
  std::optional<SocketServer> socket;
  const Json* server = expected.Find("server");
  if (server && server->AsString() == "socket") socket.emplace();
  std::optional<Portal> portal;
  if (const Json* wanted = expected.Find("portal"); wanted && wanted->AsBool()) portal.emplace();
  std::optional<StoppedSite> stopped;
  if (const Json* wanted = expected.Find("stoppedsite"); wanted && wanted->AsBool())
    stopped.emplace();
  std::optional<WebReportSite> site;
  const Json* webReport = expected.Find("webreport");
  const fs::path dom = fs::path(::testing::TempDir()) / (GetParam().Name + ".dom.html");
  if (webReport) {
    site.emplace();
    fs::remove(dom);
    fs::remove(dom.string() + ".url");
    environment.push_back(
        "VK_BROWSER=" +
        (fs::path(VK_E2E_SCENARIOS).parent_path() / "headless-browser.sh").string());
    environment.push_back("VK_E2E_DOM=" + dom.string());
  }

  const std::vector<std::string> before = JobIds();
  e2e::TTimeWindow window;
  window.From = e2e::NowAsDate();
  const suitedb::TRun run = suitedb::Run(program, args, environment);
  window.To = e2e::NowAsDate();
  socket.reset();
  portal.reset();
  const std::string output = "--- vkdesk exit " + std::to_string(run.ExitCode) + "\n" + run.Output +
                             "--- stderr\n" + run.Errors;
  ASSERT_FALSE(run.TimedOut) << output;
  EXPECT_EQ(run.ExitCode, 0) << output;

  std::vector<std::string> ids = JobIds();
  ASSERT_GE(ids.size(), before.size());
  ASSERT_TRUE(std::equal(before.begin(), before.end(), ids.begin()));
  ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(before.size()));

  // The host's side: notices with the outcome they carried, messages, results.
  std::vector<std::string> wanted;
  for (const Json& line : expected.Find("transcript")->Items())
    wanted.push_back(Substitute(line.AsString(), ids));
  const std::vector<std::string> found = Transcript(run);
  // "$any" in a line stands for any text there (a system's reason).
  for (size_t i = 0; i < wanted.size() && i < found.size(); ++i) {
    const size_t any = wanted[i].find("$any");
    if (any == std::string::npos) continue;
    const std::string head = wanted[i].substr(0, any), tail = wanted[i].substr(any + 4);
    if (found[i].size() >= head.size() + tail.size() && found[i].rfind(head, 0) == 0 &&
        found[i].compare(found[i].size() - tail.size(), tail.size(), tail) == 0)
      wanted[i] = found[i];
  }
  EXPECT_EQ(found, wanted) << "expected:\n"
                           << Joined(wanted) << "found:\n"
                           << Joined(found) << output;

  // The server's side: every job the scenario submitted, as stored.
  const std::vector<Json>& jobs = expected.Find("jobs")->Items();
  ASSERT_EQ(ids.size(), jobs.size()) << "jobs submitted:\n" << Joined(ids) << output;
  static const std::regex kJobId("[0-9]{8}[0-9]{14}");
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE("job " + std::to_string(i + 1) + " " + ids[i]);
    EXPECT_TRUE(std::regex_match(ids[i], kJobId)) << ids[i];
    const suitedb::TRun job = Admin({"job", ids[i]});
    ASSERT_EQ(job.ExitCode, 0) << job.Errors;
    const std::vector<std::string> differences =
        e2e::CompareRequest(jobs[i], Json::Parse(job.Output), window);
    EXPECT_TRUE(differences.empty()) << Joined(differences) << "stored:\n" << job.Output;
  }

  // The server runs the jobs, as the steps' clock says.
  if (const Json* steps = expected.Find("runner")) {
    suitedb::Database db = suitedb::Database::Open((Installation::Home() / "vrk.db").string());
    std::string mine;
    for (const std::string& id : ids) mine += (mine.empty() ? "'" : ",'") + id + "'";
    // Jobs of the scenarios before wait for no runner here.
    db.Execute("UPDATE job SET status = 'S' WHERE status = 'Q' AND job_id NOT IN (" + mine + ")");
    for (const Json& step : steps->Items()) {
      const std::string now = step.Find("now")->AsString();
      SCOPED_TRACE("runner at " + now);
      const suitedb::TRun runner = suitedb::Run(Bin("vkrunner"), {"--once", "--now", now},
                                                Installation::Environment(), {}, 300);
      ASSERT_EQ(runner.ExitCode, 0) << runner.Output << runner.Errors;
      std::vector<std::string> wantedRuns, foundRuns;
      for (const Json& line : step.Find("runs")->Items())
        wantedRuns.push_back(Substitute(line.AsString(), ids));
      std::map<std::string, std::string> html;
      suitedb::Statement q = db.Prepare(
          "SELECT job_id, run_no, status, due_local, outputs FROM job_run WHERE job_id IN (" +
          mine + ") ORDER BY job_id, run_no");
      while (q.Step()) {
        std::string kinds;
        std::istringstream files(q.ColumnText(4));
        for (std::string file; std::getline(files, file);) {
          if (!fs::exists(file)) continue;
          const std::string extension = fs::path(file).extension().string().substr(1);
          kinds += (kinds.empty() ? "" : "+") + extension;
          if (extension == "html")
            html[q.ColumnText(0) + " " + std::to_string(q.ColumnInt(1))] = ReadFile(file);
        }
        foundRuns.push_back(q.ColumnText(0) + " " + std::to_string(q.ColumnInt(1)) + " " +
                            q.ColumnText(2) + " " + q.ColumnText(3) + " " +
                            (kinds.empty() ? "-" : kinds));
      }
      EXPECT_EQ(foundRuns, wantedRuns) << "expected:\n"
                                       << Joined(wantedRuns) << "found:\n"
                                       << Joined(foundRuns) << runner.Errors;
      if (const Json* texts = step.Find("html")) {
        for (const auto& [run, text] : texts->ObjectMembers()) {
          EXPECT_NE(html[Substitute(run, ids)].find(text.AsString()), std::string::npos)
              << run << " lacks " << text.AsString();
        }
      }
    }
    if (const Json* messages = expected.Find("messages")) {
      std::vector<std::string> wantedMessages, foundMessages;
      for (const Json& line : messages->Items()) wantedMessages.push_back(line.AsString());
      suitedb::Statement q =
          db.Prepare("SELECT user_id, title FROM user_message WHERE job_id IN (" + mine +
                     ") ORDER BY job_id, run_no, user_id");
      while (q.Step()) foundMessages.push_back(q.ColumnText(0) + " " + q.ColumnText(1));
      EXPECT_EQ(foundMessages, wantedMessages) << Joined(foundMessages);
    }
  }
  if (const Json* after = expected.Find("after")) {
    // The second scenario names the jobs as the transcript does, and
    // "$shortN" and "$createdN" for a job's first eight digits and the
    // minute it was stored.
    std::string text = ReadFile(fs::path(VK_E2E_SCENARIOS) / after->AsString());
    suitedb::Database db = suitedb::Database::Open((Installation::Home() / "vrk.db").string());
    for (size_t i = ids.size(); i >= 1; --i) {
      const std::string n = std::to_string(i);
      Replace(text, "$short" + n, ids[i - 1].substr(0, 8));
      Replace(
          text, "$created" + n,
          db.QueryText("SELECT substr(created_at, 1, 16) FROM job WHERE job_id = ?", {ids[i - 1]})
              .value_or(""));
    }
    const fs::path script = fs::path(::testing::TempDir()) / (after->AsString() + ".txt");
    WriteFile(script, Substitute(text, ids));
    std::vector<std::string> again = {"--script", script.string()};
    if (const Json* extra = expected.Find("vkdesk"))
      for (const Json& a : extra->Items()) again.push_back(a.AsString());
    const suitedb::TRun host = suitedb::Run(Bin("vkdesk"), again, Installation::Environment());
    EXPECT_EQ(host.ExitCode, 0) << host.Output << host.Errors;
    EXPECT_NE(host.Output.find(" failures=0"), std::string::npos) << host.Output;
  }

  // The web report as the browser showed it, against the database.
  if (webReport) {
    for (int i = 0; i < 600 && !fs::exists(dom); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(dom)) << "the browser showed no page";
    const std::string url = ReadFile(dom.string() + ".url");
    const std::string address = site->Address() + "/Server/ReportView.aspx?";
    ASSERT_EQ(url.rfind(address, 0), 0u) << url;
    std::vector<std::string> keys;
    for (size_t at = address.size(); at <= url.size();) {
      const size_t end = std::min(url.find('&', at), url.size());
      keys.push_back(url.substr(at, end - at));
      at = end + 1;
    }
    std::vector<std::string> wantedKeys;
    for (const Json& key : webReport->Find("url")->Items()) wantedKeys.push_back(key.AsString());
    ASSERT_EQ(keys.size(), wantedKeys.size()) << url;
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string wantedKey = Substitute(wantedKeys[i], ids);
      const size_t any = wantedKey.find("$any");
      if (any != std::string::npos) {
        EXPECT_EQ(keys[i].substr(0, any), wantedKey.substr(0, any)) << url;
      } else {
        EXPECT_EQ(keys[i], wantedKey) << url;
      }
    }
    const bool prices = webReport->Find("prices")->AsBool();
    // The browser writes the document as it holds it: the end tags the
    // report leaves out are there, and each row's line end has moved into
    // its last cell. Written back as the report writes it, one row a line.
    std::string page;
    const std::string document = ReadFile(dom);
    for (size_t i = 0; i < document.size(); ++i) {
      if (document.compare(i, 5, "</td>") == 0 || document.compare(i, 5, "</tr>") == 0) {
        i += 4;
        continue;
      }
      if (document[i] == '\n') continue;
      if (document.compare(i, 3, "<tr") == 0) page += '\n';
      page += document[i];
    }
    const pvqr82s::test::THtmlReport found = pvqr82s::test::ParseHtml(page, prices);
    suitedb::Database db = suitedb::Database::Open((Installation::Home() / "vrk.db").string());
    const pvqr82s::test::THtmlReport wanted = pvqr82s::test::ExpectedReport(
        db, webReport->Find("where")->AsString(), webReport->Find("date")->AsString(), prices);
    EXPECT_FALSE(wanted.Lines.empty());
    EXPECT_EQ(found.Lines, wanted.Lines) << dom;
    EXPECT_EQ(found.Totals, wanted.Totals) << dom;
  }

  // The report a direct query wrote, against the database.
  if (const Json* report = expected.Find("report")) {
    const fs::path folder = Installation::Home() / "Reports";
    std::optional<fs::path> newest;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".html" &&
          (!newest || fs::last_write_time(entry.path()) > fs::last_write_time(*newest)))
        newest = entry.path();
    ASSERT_TRUE(newest) << "no HTML in " << folder;
    const bool prices = report->Find("prices")->AsBool();
    const pvqr82s::test::THtmlReport found = pvqr82s::test::ParseHtml(ReadFile(*newest), prices);
    suitedb::Database db = suitedb::Database::Open((Installation::Home() / "vrk.db").string());
    const pvqr82s::test::THtmlReport wanted = pvqr82s::test::ExpectedReport(
        db, report->Find("where")->AsString(), report->Find("date")->AsString(), prices);
    EXPECT_FALSE(wanted.Lines.empty());
    EXPECT_EQ(found.Lines, wanted.Lines) << *newest;
    EXPECT_EQ(found.Totals, wanted.Totals) << *newest;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Scenario, ::testing::ValuesIn(ScenarioRuns()),
                         [](const auto& info) {
                           return info.param.Name + (info.param.Xvfb ? "_OnXvfb" : "");
                         });

}  // namespace
