// vkdesk as automation runs it: scenarios replayed headless in a child
// process, against the tests' program TSTQR1 (its window answers without a
// server) and against PVQR82 on the default installation, in both builds.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "suite/db/Database.h"
#include "suite/desktop/DesktopHost/test/Installation.h"

namespace {

using DesktopHostTest::RunDesktop;
using DesktopHostTest::TRun;
using DesktopHostTest::Utf8;

// Points vkdesk at the test module directory, where TSTQR1 lives, and has it read the scenario
// from standard input through "-".
std::vector<std::string> TestProgram() {
  return {"--modules", std::string(VK_BIN_DIR) + "/entry-testlib", "--script", "-"};
}

// The lines of Run that start with one of the prefixes, in order.
std::vector<std::string> Only(const TRun& run, const std::vector<std::string>& prefixes) {
  std::vector<std::string> kept;
  for (const std::string& line : run.Lines())
    for (const std::string& prefix : prefixes)
      if (line.rfind(prefix, 0) == 0) {
        kept.push_back(line);
        break;
      }
  return kept;
}

// Exit code and both streams are attached to every failing check, so a broken child run can be
// read from the test log alone.
std::string Describe(const TRun& run) {
  return "exit " + std::to_string(run.ExitCode) + "\n--- stdout\n" + run.Output + "--- stderr\n" +
         run.Errors;
}

// Each answer line precedes the click that raises the message. The trail shows the first question
// answered No and the second Yes, and only then does the window close with ResultCode 1 and J0001,
// which gives notices=3 and messages=2.
TEST(ScriptedMode, DrivesTheWindowItsDialogsAndAnswers) {
  const TRun run =
      RunDesktop(TestProgram(), Utf8(u8"open TSTQR1\n"
                                     "expect-notice 256 272\n"
                                     "set edPrintDate.Text 20240131\n"
                                     "expect edPrintDate.Text 20240131\n"
                                     "click btnAsk\n"
                                     "set edAnswer.Text \"答案 一\"\n"  // in the dialog
                                     "click btnOk\n"
                                     "expect Caption \"答案 一\"\n"
                                     "answer No\n"
                                     "click btnOk\n"
                                     "expect-message 提交吗\n"
                                     "answer Yes\n"
                                     "click btnOk\n"
                                     "expect-notice 304\n"
                                     "expect-result 1 J0001\n"));
  // Asserted first so the trail is never compared for a run that did not finish cleanly.
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  EXPECT_EQ(Only(run, {"notice", "execute", "modal", "message", "outcome"}),
            (std::vector<std::string>{
                "notice 256 created ResultCode=0 ResultValue=<unassigned>",
                "execute -> 0",
                "notice 272 shown ResultCode=0 ResultValue=<unassigned>",
                Utf8(u8"modal TForm \"问题\""),
                "modal end TForm -> 1",
                Utf8(u8"message Confirmation \"Confirmation\" \"提交吗?\" -> No"),
                Utf8(u8"message Confirmation \"Confirmation\" \"提交吗?\" -> Yes"),
                "notice 304 destroyed ResultCode=1 ResultValue=\"J0001\"",
                "outcome ResultCode=1 ResultValue=\"J0001\" notices=3 messages=2 failures=0",
            }))
      << Describe(run);
}

// With modal, the lines after open run while the window is up: info reports from inside it, and
// btnCancel ends it with 2. The window's destruction is seen only after "modal -> 2" returns, yet
// before echo after.
TEST(ScriptedMode, ModalWindowRunsTheFollowingLines) {
  const TRun run = RunDesktop(TestProgram(),
                              "open TSTQR1 modal\n"
                              "info\n"
                              "click btnCancel\n"
                              "echo after\n");
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  EXPECT_EQ(Only(run, {"notice", "modal", "info", "after", "outcome"}),
            (std::vector<std::string>{
                "notice 256 created ResultCode=0 ResultValue=<unassigned>",
                "notice 272 shown ResultCode=0 ResultValue=<unassigned>",
                "modal TfrmTestWindow \"frmBaseGene\"",
                Utf8(u8"info -> 0 [\"DS\", \"VRK\", \"TSTQR1\", \"测试程序\"]"),
                "modal end TfrmTestWindow -> 2",
                "notice 288 hidden ResultCode=0 ResultValue=<unassigned>",
                "modal -> 2",
                // The window frees itself when messages run after the line.
                "notice 304 destroyed ResultCode=2 ResultValue=<unassigned>",
                "after",
                "outcome ResultCode=2 ResultValue=<unassigned> notices=4 messages=0 failures=0",
            }))
      << Describe(run);
}

// A second execute answers -1, and hide and show give notices 288 and 272. Freeing the controller
// with its window open destroys the window first. The window opened with nonotify adds no notices,
// so the count stays at five.
TEST(ScriptedMode, BadInputCasesOfTheProtocol) {
  const TRun run = RunDesktop(TestProgram(),
                              "open TSTQR1\n"
                              "execute\n"  // twice on the same window
                              "hide\n"
                              "show\n"
                              "free-controller\n"  // with its window open
                              "open TSTQR1 nonotify\n"
                              "close\n");
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  EXPECT_EQ(Only(run, {"notice", "execute", "controller", "outcome"}),
            (std::vector<std::string>{
                "controller \"TDLLRPCtrller\" from \"" + std::string(VK_BIN_DIR) +
                    "/entry-testlib/TSTQR1C.dll\"",
                "notice 256 created ResultCode=0 ResultValue=<unassigned>",
                "execute -> 0",
                "notice 272 shown ResultCode=0 ResultValue=<unassigned>",
                "execute -> -1",
                "notice 288 hidden ResultCode=0 ResultValue=<unassigned>",
                "notice 272 shown ResultCode=0 ResultValue=<unassigned>",
                "notice 304 destroyed ResultCode=0 ResultValue=<unassigned>",
                "controller freed",
                // The second controller has no handler: nothing more is heard.
                "controller \"TDLLRPCtrller\" from \"" + std::string(VK_BIN_DIR) +
                    "/entry-testlib/TSTQR1C.dll\"",
                "execute -> 0",
                "outcome ResultCode=0 ResultValue=<unassigned> notices=5 messages=0 failures=0",
            }))
      << Describe(run);
}

// Failed expectations exit with 1 and errors with 2. The set case is refused while parsing, before
// any line runs.
TEST(ScriptedMode, ExitCodesOfFailedExpectationsAndErrors) {
  const struct {
    const char* scenario;
    int exitCode;
    const char* line;
  } cases[] = {
      {"open TSTQR1\nexpect-result 1\necho never\n", 1,
       "FAIL line 2: expected ResultCode 1, found 0"},
      {"open TSTQR1\nexpect-message nothing\n", 1, "FAIL line 2: no message with \"nothing\""},
      {"open TSTQR1\nexpect-notice 304\n", 1, "FAIL line 2: no notice 304 in order"},
      {"open TSTQR1\nclick btnMissing\n", 2, "error line 2: no component \"btnMissing\""},
      {"key F2\n", 2, "error line 1: no program window"},
      {"open TSTQR1\nkey Hyper+Q\n", 2, "error line 2: unknown key \"Hyper+Q\""},
      {"menu miNothing\n", 2, "error line 1: no menu item \"miNothing\""},
      {"open TSTQR1\nset Caption\n", 2, nullptr},  // refused before it runs
  };
  for (const auto& c : cases) {
    const TRun run = RunDesktop(TestProgram(), c.scenario);
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.scenario << Describe(run);
    // A null line marks the parse refusal: its message goes to standard error and standard output
    // stays empty, without even an outcome line.
    if (!c.line) {
      EXPECT_NE(run.Errors.find("\"set\" takes 2 arguments"), std::string::npos) << Describe(run);
      EXPECT_EQ(run.Output, "") << Describe(run);
      continue;
    }
    const auto lines = run.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end())
        << c.scenario << Describe(run);
    // The run stops there, and still ends with its outcome.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "never"), lines.end());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("outcome ", 0), 0u) << Describe(run);
  }
}

// The lines a file holds, once it holds Count of them (the report opener
// runs detached, after the key that started it); what it holds after 20 s
// otherwise.
std::vector<std::string> LinesOnceThere(const std::string& file, size_t count) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Rereads the whole file on each pass, every 50 ms, until it holds count lines or the deadline
  // passes. The result is sorted because the detached opener may append in any order.
  do {
    lines.clear();
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The user's own windows as a scenario drives them: opened from the menu,
// their rows in words, the keys that open outputs (through a report opener
// that writes down what it was given) and the read mark.
TEST(ScriptedMode, DrivesMyReportsAndMyMessages) {
  // Sets up user W900 with two jobs, 00000901 done with a PDF and an HTML output and 00000902
  // failed with none, plus one message for each.
  const std::string home = DesktopHostTest::Home();
  DesktopHostTest::AddUser("W900", "W900-password");
  const std::string folder = home + "Reports/W900/";
  std::filesystem::create_directories(folder);
  const std::string pdf = folder + "PVQR82-000009010001.pdf";
  const std::string html = folder + "PVQR82-000009010001.html";
  // Both outputs are created on disk, so the paths listed for job 00000901 name real files.
  for (const std::string& file : {pdf, html}) std::ofstream(file) << "output";
  const std::string opened = home + "opened-W900.txt";
  const std::string opener = home + "opener-W900.sh";
  // The opener appends its first argument as one line to opened, so every output vkdesk hands it
  // is recorded. chmod makes it runnable through VK_REPORT_OPENER.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
  ::chmod(opener.c_str(), 0755);
  {
    suitedb::Database db = suitedb::Database::Open(DesktopHostTest::DatabaseFile());
    const char* jobs[][2] = {{"00000901", "2024-03-05 11:00:00"},
                             {"00000902", "2024-03-05 12:00:00"}};
    // The first parameter is joined to the timestamp, so 00000901 becomes job_id
    // 0000090120240305120000, the id the job_run and user_message rows refer to. ?2 fills both
    // created_at and updated_at.
    for (const auto& job : jobs)
      db.Execute(
          "INSERT INTO job (job_id, operation, user_id, program_code, status, created_at, "
          "updated_at, request_json) VALUES (? || '20240305120000', 'Request', 'W900', 'PVQR82', "
          "'F', ?2, ?2, '{}')",
          {std::string(job[0]), std::string(job[1])});
    // Run 1 of 00000901 has status D with the two paths in outputs, joined by a newline. Run 1 of
    // 00000902 has status F and empty outputs, which is what Enter on that row reports as having
    // no output file.
    db.Execute(
        "INSERT INTO job_run (job_id, run_no, due_at, due_local, status, ended_at, message, "
        "outputs) VALUES ('0000090120240305120000', 1, 1, '2024-03-05 11:00:00', 'D', "
        "'2024-03-05 11:02:00', ?, ?), ('0000090220240305120000', 1, 2, '2024-03-05 12:00:00', "
        "'F', '2024-03-05 12:01:00', ?, '')",
        {Utf8(u8"完成"), pdf + "\n" + html, Utf8(u8"找不到数据库")});
    // Only the 12:02 message, for 00000901, carries a link, and that link is the PDF path.
    db.Execute(
        "INSERT INTO user_message (user_id, created_at, title, body, job_id, run_no, link) VALUES "
        "('W900', '2024-03-05 12:01:00', ?, ?, '0000090220240305120000', 1, ''), "
        "('W900', '2024-03-05 12:02:00', ?, '', '0000090120240305120000', 1, ?)",
        {Utf8(u8"进货单明细表 失败"), Utf8(u8"找不到数据库"), Utf8(u8"进货单明细表 完成"), pdf});
  }
  // Rows come newest first, so the first Enter lands on 00000902 and Down moves to 00000901 for
  // the following keys. In the messages window, Enter on the first row turns its Unread mark to
  // Read, taking the unread count from 2 to 1.
  const TRun run =
      RunDesktop({"--user", "W900", "--company", "VRK", "--db", "VRKDEMO", "--script", "-"},
                 Utf8(u8"menu 我的报表\n"
                      "expect-items grRows "
                      "\"00000902|PVQR82 进货单明细表|2024-03-05 12:00|1|2024-03-05 12:00|失败|"
                      "2024-03-05 12:01|找不到数据库\" "
                      "\"00000901|PVQR82 进货单明细表|2024-03-05 11:00|1|2024-03-05 11:00|完成|"
                      "2024-03-05 11:02|完成\"\n"
                      "key Enter\n"
                      "expect-message 没有输出文件\n"
                      "key Down\n"
                      "key Enter\n"
                      "key Ctrl+Enter\n"
                      "key F5\n"
                      "expect lblStatus.Caption \"2 个作业\"\n"
                      "key Esc\n"
                      "menu 我的消息\n"
                      "expect-items grRows "
                      "\"未读|2024-03-05 12:02|进货单明细表 完成||00000901|1\" "
                      "\"未读|2024-03-05 12:01|进货单明细表 失败|找不到数据库|00000902|1\"\n"
                      "expect lblStatus.Caption \"未读 2 条，共 2 条\"\n"
                      "key Enter\n"
                      "expect lblStatus.Caption \"未读 1 条，共 2 条\"\n"
                      "expect-items grRows "
                      "\"已读|2024-03-05 12:02|进货单明细表 完成||00000901|1\" "
                      "\"未读|2024-03-05 12:01|进货单明细表 失败|找不到数据库|00000902|1\"\n"),
                 60, {"VK_REPORT_OPENER=" + opener, "VK_PASSWORD=W900-password"});
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  // The whole run raises one message box, the no-output notice, closed by its default button.
  EXPECT_EQ(
      Only(run, {"message", "outcome"}),
      (std::vector<std::string>{
          Utf8(u8"message Information \"Information\" \"作业 00000902 第 1 次执行没有输出文件。\""
               u8" -> OK (default)"),
          "outcome ResultCode=0 ResultValue=<unassigned> notices=0 messages=1 failures=0",
      }))
      << Describe(run);
  // Three opens are expected, the PDF twice and the HTML once. The list is sorted to match
  // LinesOnceThere, which sorts what it reads.
  std::vector<std::string> expected = {pdf, pdf, html};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(LinesOnceThere(opened, 3), expected);
}

// vkdesk signs its user in before anything else: the password from
// VK_PASSWORD or the first line of standard input, never an argument; a
// refusal ends it with status 2 and the server's text, which does not say
// whether the user or the password was wrong. The password is in none of
// its output nor in any file of the installation (logs, audit, database).
TEST(SignIn, WithThePasswordGivenOrRefused) {
  // A value no other input contains, so finding it in a stream or file means the password was
  // written out.
  const std::string secret = "Wrong-Secret-4711";
  const std::string refused = Utf8(u8"用户或密码错误");
  const struct {
    const char* What;
    std::vector<std::string> Arguments;
    std::string Password;  // VK_PASSWORD; "-": not set
    std::string Input;
    int ExitCode;
    const char* Output;  // a line of standard output, or nullptr
    std::string Errors;  // a part of standard error
  } cases[] = {
      {"the right password",
       {"--user", "U001", "--script", "-"},
       "demo",
       "echo ran\n",
       0,
       "signed in \"U001\" \"VRK\" \"VRKDEMO\"",
       ""},
      {"the names as the server stores them",
       {"--user", "u001", "--company", "vrk", "--db", "vrkdemo", "--script", "-"},
       "demo",
       "echo ran\n",
       0,
       "signed in \"U001\" \"VRK\" \"VRKDEMO\"",
       ""},
      {"the scripted mode's user by default",
       {"--script", "-"},
       "demo",
       "echo ran\n",
       0,
       "signed in \"DS\" \"VRK\" \"VRKDEMO\"",
       ""},
      {"a wrong password",
       {"--user", "U007", "--script", "-"},
       secret,
       "echo ran\n",
       2,
       nullptr,
       refused},
      {"an unknown user",
       {"--user", "NOBODY", "--script", "-"},
       "demo",
       "echo ran\n",
       2,
       nullptr,
       refused},
      {"a database the company does not keep",
       {"--user", "U001", "--db", "VRKSZ", "--script", "-"},
       "demo",
       "echo ran\n",
       2,
       nullptr,
       refused},
      {"the password on standard input, the scenario after it",
       {"--user", "U002", "--password-stdin", "--script", "-"},
       "-",
       "demo\necho ran\n",
       0,
       "ran",
       ""},
      {"a wrong password on standard input",
       {"--user", "U007", "--password-stdin", "--script", "-"},
       "-",
       secret + "\necho ran\n",
       2,
       nullptr,
       refused},
      {"the scripted mode without a password",
       {"--script", "-"},
       "-",
       "echo ran\n",
       2,
       nullptr,
       "needs the password"},
      {"a password as an argument",
       {"--password", secret, "--script", "-"},
       "demo",
       "echo ran\n",
       2,
       nullptr,
       "never taken as an argument"},
      {"the window with a user and a wrong password: no dialog, refused",
       {"--user", "U007", "--open", "PVQR82"},
       secret,
       "",
       2,
       nullptr,
       refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A Password of "-" passes the bare name VK_PASSWORD instead of an assignment. This is how a
    // case asks for the variable to be unset, per the field's rule.
    const TRun run = RunDesktop(c.Arguments, c.Input, 60,
                                {c.Password == "-" ? "VK_PASSWORD" : "VK_PASSWORD=" + c.Password});
    EXPECT_EQ(run.ExitCode, c.ExitCode) << Describe(run);
    const std::vector<std::string> lines = run.Lines();
    if (c.Output) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.Output), lines.end()) << Describe(run);
    }
    // Refused: nothing of the scenario ran.
    if (c.ExitCode != 0) {
      EXPECT_EQ(std::find(lines.begin(), lines.end(), "ran"), lines.end()) << Describe(run);
    }
    // When Errors is empty, find returns 0, so this check then accepts any standard error.
    EXPECT_NE(run.Errors.find(c.Errors), std::string::npos) << Describe(run);
    // The secret must reach neither stream, including in the case that passes it as an argument.
    EXPECT_EQ(run.Output.find(secret), std::string::npos) << Describe(run);
    EXPECT_EQ(run.Errors.find(secret), std::string::npos) << Describe(run);
  }
  // Nor did it go into a file: the logs, the audit log, the database.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DesktopHostTest::Home())) {
    // This walk runs once after every case has run, so a file written by any of them is searched.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(secret), std::string::npos) << entry.path();
  }
}

class ProgramScenario : public ::testing::TestWithParam<bool> {
 protected:
  // A true parameter selects the compat build through --compat. The "-" at index 1 reads the
  // script from standard input unless a test replaces it.
  std::vector<std::string> Arguments() const {
    std::vector<std::string> args = {"--script", "-"};
    if (GetParam()) args.push_back("--compat");
    return args;
  }
};

// Cancel leaves ResultCode 2 in the controller when notice 304 comes.
TEST_P(ProgramScenario, OpensPVQR82FromTheMenuAndClosesByCancel) {
  // Opens PVQR82 by its menu caption, moves focus with two Ctrl+Tab presses and leaves by Cancel.
  // The trail also carries the program's version line.
  const TRun run = RunDesktop(Arguments(), Utf8(u8"menu \"PVQR82 进货单明细表\"\n"
                                                "expect-notice 256 272\n"
                                                "info\n"
                                                "key Ctrl+Tab\n"
                                                "key Ctrl+Tab\n"
                                                "click btnCancel\n"
                                                "expect-notice 304\n"
                                                "expect-result 2\n"));
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  EXPECT_EQ(Only(run, {"notice", "execute", "info", "version", "message", "outcome"}),
            (std::vector<std::string>{
                "notice 256 created ResultCode=0 ResultValue=<unassigned>",
                "execute -> 0",
                "notice 272 shown ResultCode=0 ResultValue=<unassigned>",
                Utf8(u8"info -> 0 [\"DS\", \"VRK\", \"PVQR82\", \"进货单明细表\"]"),
                "version \"870401-0.00.00\"",
                "notice 304 destroyed ResultCode=2 ResultValue=<unassigned>",
                "outcome ResultCode=2 ResultValue=<unassigned> notices=3 messages=0 failures=0",
            }))
      << Describe(run);
}

// Fewer than five parameters: E;000038, and since a message is on the trail
// the window does not connect (E;000006); Execute fails, the window is not
// shown and goes as soon as messages run.
TEST_P(ProgramScenario, ShortParameterArrayShowsItsMessageAndCloses) {
  // params=3 passes fewer than five parameters. Both messages land before any show, so only
  // notices 256 and 304 are seen and execute answers -1.
  const TRun run = RunDesktop(Arguments(), Utf8(u8"open PVQR82 params=3\n"
                                                "expect-message 主程序传入的参数不完整\n"
                                                "expect-message 无法连接应用服务器\n"
                                                "expect-notice 256 304\n"));
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  EXPECT_EQ(Only(run, {"notice", "execute"}),
            (std::vector<std::string>{
                "notice 256 created ResultCode=0 ResultValue=<unassigned>",
                "execute -> -1",
                "notice 304 destroyed ResultCode=0 ResultValue=<unassigned>",
            }))
      << Describe(run);
}

// The demonstration scripts/run.sh runs where there is no display.
TEST_P(ProgramScenario, DemonstrationRunsThrough) {
  std::vector<std::string> args = Arguments();
  // Replaces the "-" after --script with demo.txt, found under scenarios beside the test data
  // directory, so the empty input is never read as a scenario.
  args[1] =
      (std::filesystem::path(VK_TEST_DATA_DIR).parent_path() / "scenarios" / "demo.txt").string();
  const TRun run = RunDesktop(args, "");
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  EXPECT_EQ(run.Lines().back(),
            "outcome ResultCode=2 ResultValue=<unassigned> notices=3 messages=0 failures=0")
      << Describe(run);
}

// One instance per build that ProgramBuilds lists, named Compat or Current after the parameter.
INSTANTIATE_TEST_SUITE_P(Builds, ProgramScenario,
                         ::testing::ValuesIn(DesktopHostTest::ProgramBuilds()),
                         [](const auto& info) { return info.param ? "Compat" : "Current"; });

TEST(DesktopWindow, ScreenshotOfTheOpenedProgram) {
  const std::string file = DesktopHostTest::Home() + "shot.png";
  // Opens PVQR82 directly, with no scenario, and asks for a screenshot after a delay of 500.
  const TRun run = RunDesktop({"--user", "DS", "--company", "VRK", "--db", "VRKDEMO", "--open",
                               "PVQR82", "--screenshot", file, "--delay", "500"},
                              "");
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  std::ifstream png(file, std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  // A PNG file begins with one non-text byte followed by the letters PNG, so bytes 1 to 3 are
  // compared.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  // A size above 10000 bytes rules out an empty or near-blank image.
  EXPECT_GT(std::filesystem::file_size(file), 10000u);
  // Only keeps order, so the shot line coming after the shown notice means the window was on
  // screen when the file was written.
  EXPECT_EQ(Only(run, {"notice 272", "screenshot"}),
            (std::vector<std::string>{"notice 272 shown ResultCode=0 ResultValue=<unassigned>",
                                      "screenshot " + file}));
}

}  // namespace
