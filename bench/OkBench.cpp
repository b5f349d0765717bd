// The OK press of the goods-receipt window, from the click on btnOk to the
// message dialog showing the job identifier, against the raw server call
// alone (Request with the very request the window sent, read back from the
// job table), in one host process on a default installation written by
// scripts/install.sh into a temporary folder:
//   - in process: BrantorC.ini names 127.0.0.1, the window and the raw call
//     use a server object made in this process;
//   - over the socket: BrantorC.ini names vksocketd (started on the same
//     installation, the process signed in there as DS), the window and the
//     raw call go through it.
// The window submits with "OK without exit" (miOKNoExit) so that it stays
// open between runs; the message dialog is answered by the modal hook the
// moment it is shown. Five rounds, each of 40 OK presses and 40 raw calls
// in process, then the same over the socket; the medians of each round and
// their ratio, printed with their least and middle values over the rounds
// against the goals: OK <= 2 x the raw call in process, <= 1.5 x over the
// socket.
//
// Usage: ok_bench [--compat]. Headless (QT_QPA_PLATFORM=offscreen) unless
// QT_QPA_PLATFORM is set.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/WindowBenchSupport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Registry.h"
#include "platform/core/SysUtils.h"
#include "platform/remote/SocketConnection.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"
#include "suite/db/Database.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/desktop/DesktopHost/PluginHost.h"
#include "suite/server/identity/test/ActAs.h"
#include "suite/server/identity/test/SignedIn.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Variant;
using namespace benchsupport;

constexpr char kServerClass[] = "ReportCounterS.dmReportCounter";
constexpr int kRounds = 5;
constexpr int kRuns = 40;

struct World {
  std::unique_ptr<suitedb::TDefaultInstallation> installation;
  std::string home;  // the installation's folder, ending in "/"
  std::unique_ptr<suitedb::TSocketDaemon> daemon;
  std::unique_ptr<DesktopHost::TPluginHost> host;
  vcl::TCustomForm* window = nullptr;
  Clock::time_point shown;  // when the last message dialog was shown
  std::string message;      // its text
  Variant request;          // the window's last request, as stored
};
World* world = nullptr;

std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The client settings name the server: 127.0.0.1 (in process) or vksocketd.
void PointClientAt(const std::string& address, int port) {
  const std::string file = world->home + "BrantorC.ini";
  std::string text = ReadFile(file);
  text = std::regex_replace(text, std::regex("ComputerName=[^\r\n]*"), "ComputerName=" + address);
  text = std::regex_replace(text, std::regex("ServerPort=[^\r\n]*"),
                            "ServerPort=" + std::to_string(port));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Opens the window (connecting as BrantorC.ini says) and submits once with
// "OK without exit", so that later clicks on btnOk leave it open.
void OpenWindow() {
  if (world->host->Controller() && !world->host->Controller()->NoWindow())
    world->host->FreeWindow();
  vcl::Application->ProcessMessages();
  if (world->host->Execute(5) != 0) throw std::runtime_error("Execute failed");
  world->host->Show(false);
  vcl::Application->ProcessMessages();
  world->window = ProgramWindow(*world->host);
  auto* item = dynamic_cast<vcl::TMenuItem*>(world->window->FindComponent("miOKNoExit"));
  if (!item) throw std::runtime_error("no miOKNoExit");
  world->message.clear();
  item->Click();
  vcl::Application->ProcessMessages();
  if (world->message.find("000") == std::string::npos)
    throw std::runtime_error("the first submission showed no job identifier");
}

// The request of the newest job, as the server stored it.
Variant LastRequest() {
  suitedb::Database db = suitedb::Database::Open(world->home + "vrk.db");
  const auto json = db.QueryText("SELECT request_json FROM job ORDER BY seq DESC LIMIT 1", {});
  if (!json) throw std::runtime_error("no job stored");
  return suitedb::JsonTextToVariant(*json);
}

// The server keeps at most 100 waiting jobs of a user: before the next
// submission would pass them, the jobs stored so far are marked finished,
// out of the measured time.
void KeepBelowTheWaitingCap() {
  static int stored = 0;
  if (++stored % 90 != 0) return;
  suitedb::Database db = suitedb::Database::Open(world->home + "vrk.db");
  db.Execute("UPDATE job SET status = 'F' WHERE status = 'Q'");
}

// A job identifier: eight digits of the number and the fourteen of the time.
bool ShowsJobId(const std::string& message) {
  static const std::regex id("[0-9]{22}");
  return std::regex_search(message, id);
}

// Milliseconds from the click on btnOk to the message dialog with the job
// identifier, Runs times.
std::vector<double> MeasureOk(int runs) {
  auto* ok = dynamic_cast<vcl::TControl*>(world->window->FindComponent("btnOk"));
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    KeepBelowTheWaitingCap();
    world->message.clear();
    const Clock::time_point start = Clock::now();
    vcl::SimulateClick(ok);
    if (!ShowsJobId(world->message))
      throw std::runtime_error("the window showed no job identifier: " + world->message);
    times.push_back(std::chrono::duration<double, std::milli>(world->shown - start).count());
    vcl::Application->ProcessMessages();
  }
  world->request = LastRequest();
  return times;
}

// Milliseconds of the raw Request with the window's last request, Runs times.
std::vector<double> MeasureRaw(const Variant& server, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    KeepBelowTheWaitingCap();
    const Clock::time_point start = Clock::now();
    const Variant id = platform::CallMethod(server, "Request", {world->request});
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (platform::VarToStr(id) == "ERROR")
      throw std::runtime_error(
          "the server refused the request: " +
          platform::VarToStr(platform::CallMethod(server, "ErrorDescript", {})));
  }
  return times;
}

// The medians of each round of one measurement.
struct Rounds {
  std::vector<double> Ok, Raw, Ratio;
};

void Print(const char* way, const Rounds& r, double goal) {
  const auto minOf = [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  };
  std::printf("%-11s OK click to job identifier shown: min %7.3f ms, median %7.3f ms\n", way,
              minOf(r.Ok), Median(r.Ok));
  std::printf("%-11s raw Request call                : min %7.3f ms, median %7.3f ms\n", way,
              minOf(r.Raw), Median(r.Raw));
  const double ratio = Median(r.Ratio);
  std::printf("%-11s OK / raw call over %zu rounds: min %5.2f, median %5.2f  (goal <= %.1f: %s)\n",
              way, r.Ratio.size(), minOf(r.Ratio), ratio, goal, ratio <= goal ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
  const bool compat = StartWindowBenchmark(argc, argv);
  World w;
  world = &w;
  int status = 0;
  try {
    w.installation =
        std::make_unique<suitedb::TDefaultInstallation>(platform::ProgramFolder(), "vk-ok-bench");
    w.home = w.installation->Home();
    platform::SetRegistryFile(w.installation->RegistryFile());
    // The desktop's user signed in, for the server objects made in process.
    const identity::test::ActAs caller(w.home + "vrk.db", "DS");
    w.daemon = std::make_unique<suitedb::TSocketDaemon>(platform::ProgramFolder() + "vksocketd",
                                                        w.installation->RegistryFile());
    vcl::Application->SetModalHook([](vcl::TCustomForm& form) {
      if (auto* dialog = dynamic_cast<vcl::TMessageForm*>(&form)) {
        world->shown = Clock::now();
        world->message = dialog->Message() ? dialog->Message()->Caption() : std::string("?");
      }
      form.SetModalResult(vcl::mrOk);
    });
    w.host = LoadProgram(compat);
    // The desktop's sign-in at vksocketd, which the window's connections
    // and the raw calls over the socket attach to.
    const identity::test::SignedIn signedIn(w.daemon->Port(), "DS");

    const Variant inProcess(platform::CreateOleObject(kServerClass));
    platform::remote::TSocketConnection connection;
    connection.SetAddress("localhost");
    connection.SetPort(w.daemon->Port());
    connection.SetServerName(kServerClass);
    connection.Open();
    // Rounds of each way, one after the other, so that a change of the
    // machine's load falls on both ways and on both measurements alike.
    Rounds local, remote;
    for (int round = 0; round < kRounds; ++round) {
      for (Rounds* r : {&local, &remote}) {
        const bool socket = r == &remote;
        PointClientAt(socket ? "localhost" : "127.0.0.1", socket ? w.daemon->Port() : 211);
        OpenWindow();
        const double ok = Median(MeasureOk(kRuns));
        const double raw = Median(MeasureRaw(socket ? connection.AppServer() : inProcess, kRuns));
        r->Ok.push_back(ok);
        r->Raw.push_back(raw);
        r->Ratio.push_back(ok / raw);
      }
    }

    std::printf("\n%s build, platform %s, %d rounds of %d runs each way\n",
                compat ? "compatibility" : "current", qPrintable(QGuiApplication::platformName()),
                kRounds, kRuns);
    Print("in process", local, 2.0);
    Print("socket", remote, 1.5);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ok_bench: %s\n", DesktopHost::ErrorText(e).c_str());
    status = 1;
  }
  vcl::Application->SetModalHook(nullptr);
  w.host.reset();
  vcl::Application->ProcessMessages();
  w.daemon.reset();
  platform::SetRegistryFile(std::nullopt);
  w.installation.reset();
  benchmark::Shutdown();
  return status;
}
