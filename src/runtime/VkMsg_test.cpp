/*
 * Checks the alert log and the exception report against a sandbox with a fixed clock at 2024-03-05
 * 14:07:09, a registry file of its own and TMPDIR inside the sandbox. Each test points the suite's
 * key where it needs through SetRegistry, calls the functions and compares the log file byte for
 * byte with text built by Lines. The table-driven tests delete the Log folder before each case, so
 * every comparison sees only that case's lines.
 */
#include "runtime/VkMsg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "runtime/test/RuntimeTestSupport.h"

namespace VkMsg {
namespace {

// The stamp the fixed sandbox clock produces; its milliseconds do not appear.
const std::string kStamp = "[2024/03/05 14:07:09] ";
// Same width as the header in VkMsg.cpp, so the expected header lines match.
const std::string kHyphens(34, '-');

class VkMsgTest : public runtime_test::SandboxTest {
 protected:
  // The alert log of the sandbox's day under a base folder.
  std::optional<std::string> AlertLog(const std::string& base) const {
    // The date in the name comes from the fixed clock, 2024-03-05.
    return ReadFile(base + "/Log/Alert_KORALGenerator_20240305.log");
  }
  // What WriteAlert puts in the file for these texts.
  static std::string Lines(const std::vector<std::string>& texts) {
    std::string out;
    // {"first"} gives "[2024/03/05 14:07:09] first\r\n", and an empty list gives "".
    for (const std::string& text : texts) out += kStamp + text + "\r\n";
    return out;
  }
};

TEST_F(VkMsgTest, AlertBasePathPrefersTheRegistryThenTheTemporaryFolder) {
  const struct {
    std::string values;
    std::string expected;
  } cases[] = {
      {RegValue("ClientPath", "/c") + RegValue("ServerPath", "/s"), "/c"},
      {RegValue("ServerPath", "D:\\VRK\\Server"), "D:/VRK/Server"},
      {RegValue("ClientPath", "") + RegValue("ServerPath", ""), Path("tmp/")},
  };
  // The registry file starts empty, so the key is missing and the sandbox's tmp folder is
  // expected, written with a trailing slash.
  EXPECT_EQ(GetAlertBasePath(), Path("tmp/"));  // no key
  for (const auto& c : cases) {
    // SetRegistry truncates and rewrites the file, so no value carries over from an earlier case.
    SetRegistry(c.values);
    EXPECT_EQ(GetAlertBasePath(), c.expected) << c.values;
  }
  // A temporary folder longer than the system hands out is no answer.
  setenv("TMPDIR", ("/" + std::string(300, 'x')).c_str(), 1);
  // A path of 301 characters is over the 255 limit, so the fixed folder wins; TearDown restores
  // TMPDIR afterwards.
  EXPECT_EQ(GetAlertBasePath(), "/tmp");
}

TEST_F(VkMsgTest, WriteAlertAppendsToTheDailyAlertLog) {
  SetRegistry(RegValue("ClientPath", Path("client")));
  ASSERT_TRUE(WriteAlert("first"));
  ASSERT_TRUE(WriteAlert("second"));
  // Both calls append to the same dated file, in call order.
  EXPECT_EQ(AlertLog(Path("client")), Lines({"first", "second"}));
}

TEST_F(VkMsgTest, WriteAlertWithoutRegistryUsesTheTemporaryFolder) {
  ASSERT_TRUE(WriteAlert("no key"));
  EXPECT_EQ(AlertLog(Path("tmp")), Lines({"no key"}));
}

TEST_F(VkMsgTest, WriteAlertReportsAnUnwritableFolder) {
  // A plain file stands where the base folder should be, so the log cannot be created beneath it.
  WriteFile("blocker", "x");
  SetRegistry(RegValue("ClientPath", Path("blocker")));
  // The failure comes back as false, not as an exception.
  EXPECT_FALSE(WriteAlert("lost"));
}

TEST_F(VkMsgTest, ExceptionReportNamesTheErrorByItsClass) {
  SetRegistry(RegValue("ClientPath", Path("client")));
  const platform::EWin32Error win32("M", 5);
  const platform::EInOutError io("Disk full", 112);
  const platform::EDBEngineError db({{10024, "Table is busy"}, {8708, "Lock failed"}});
  // No entries: the report has no numbered line and a count of 0.
  const platform::EDBEngineError noEntries({});
  // The "%" checks that the message is appended without being read as a format.
  const platform::EConvertError percent("'50%' is not a valid integer value");
  const platform::Exception plain("plain");
  // Not one of the three classes with their own layout, so it takes the generic line under its own
  // class name.
  const platform::EOleException ole("Access denied", "Host.Object");
  const struct {
    const char* what;
    const platform::Exception* e;
    const char* title;
    const char* programmer;
    std::vector<std::string> lines;
  } cases[] = {
      {"os error",
       &win32,
       "T",
       "P",
       {kHyphens + " on T " + kHyphens, "讯息信息:", "EWin32Error Error 01: Code: 5, Message: M",
        "ErrorMessage Count: 1", "Programer Message: P"}},
      {"io error",
       &io,
       "",
       "",
       {kHyphens + kHyphens, "讯息信息:", "EInOutError Error 01: Code: 112, Message: Disk full",
        "ErrorMessage Count: 1"}},
      {"database error",
       &db,
       "Open",
       "",
       {kHyphens + " on Open " + kHyphens,
        "讯息信息:", "EDBEngineError Error 01: Code: 10024, Message: Table is busy",
        "EDBEngineError Error 02: Code: 8708, Message: Lock failed", "ErrorMessage Count: 2"}},
      {"database error without entries",
       &noEntries,
       "",
       "",
       {kHyphens + kHyphens, "讯息信息:", "ErrorMessage Count: 0"}},
      {"other error, message with a percent sign",
       &percent,
       "",
       "",
       {kHyphens + kHyphens,
        "讯息信息:", "Exception is EConvertError\r\nMessage 01: '50%' is not a valid integer value",
        "ErrorMessage Count: 1"}},
      {"the base class",
       &plain,
       "",
       "",
       {kHyphens + kHyphens, "讯息信息:", "Exception is Exception\r\nMessage 01: plain",
        "ErrorMessage Count: 1"}},
      {"a subclass by its own name",
       &ole,
       "",
       "",
       {kHyphens + kHyphens, "讯息信息:", "Exception is EOleException\r\nMessage 01: Access denied",
        "ErrorMessage Count: 1"}},
      {"no error, blank title", nullptr, "   ", "", {kHyphens + kHyphens}},
      {"no error, programmer message",
       nullptr,
       "",
       "解析 Sa 时发生错误!",
       {kHyphens + kHyphens, "Programer Message: 解析 Sa 时发生错误!"}},
      {"blank programmer message", nullptr, "T", " \t", {kHyphens + " on T " + kHyphens}},
  };
  for (const auto& c : cases) {
    // Only the Log folder is removed; the client base stays, so each case writes a fresh file.
    std::filesystem::remove_all(Path("client/Log"));
    FormatExceptionReport(c.e, c.title, c.programmer);
    EXPECT_EQ(AlertLog(Path("client")), Lines(c.lines)) << c.what;
  }
}

TEST_F(VkMsgTest, ExceptionReportToAnUnwritableFolderDoesNotRaise) {
  WriteFile("blocker", "x");
  SetRegistry(RegValue("ClientPath", Path("blocker")));
  const platform::EWin32Error e("M", 5);
  // Even though every WriteAlert fails here, the report must not raise.
  EXPECT_NO_THROW(FormatExceptionReport(&e, "T", "P"));
}

// A step that falls back gives its value when it runs through, and when it
// raises the fall-back, with what was being done, the exception's class and
// its message in the alert log; what it was not asked to catch passes
// through, unrecorded.
TEST_F(VkMsgTest, FallbackGivesTheValueOrTheFallBackWithTheReasonInTheAlertLog) {
  SetRegistry(RegValue("ClientPath", Path("client")));
  const struct {
    const char* what;
    // True runs Fallback<AnyException>; false uses the default, which catches std::exception.
    bool catchAll;  // Fallback<AnyException>
    std::function<int()> call;
    // nullopt: the exception is expected to escape Fallback and reach the catch (int) below.
    std::optional<int> result;  // none: the exception passes through
    std::vector<std::string> log;
  } cases[] = {
      {"a value", false, [] { return 7; }, 7, {}},
      {"a platform error by its class name",
       false,
       []() -> int { throw platform::EOleException("Request1 failed", "Test.Server"); },
       -1,
       {"registering the job: EOleException: Request1 failed"}},
      {"a message with a percent sign",
       false,
       []() -> int { throw platform::EConvertError("'50%' is not a number"); },
       -1,
       {"registering the job: EConvertError: '50%' is not a number"}},
      {"a std error by its type",
       false,
       []() -> int { throw std::runtime_error("boom"); },
       -1,
       {"registering the job: std::runtime_error: boom"}},
      {"not a std exception, caught all",
       true,
       []() -> int { throw 42; },
       -1,
       {"registering the job: int"}},
      {"not a std exception, not caught", false, []() -> int { throw 42; }, std::nullopt, {}},
      {"a value, caught all", true, [] { return 3; }, 3, {}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Path("client/Log"));
    std::optional<int> result;
    try {
      // With the default class, throw 42 is not caught and passes out to the catch (int), which
      // leaves result empty.
      result = c.catchAll ? Fallback<AnyException>("registering the job", c.call, -1)
                          : Fallback("registering the job", c.call, -1);
    } catch (int) {
      result.reset();
    }
    EXPECT_EQ(result, c.result) << c.what;
    // value_or("") lets a case that records nothing pass whether or not the file exists, since
    // Lines({}) is "".
    EXPECT_EQ(AlertLog(Path("client")).value_or(""), Lines(c.log)) << c.what;
  }
}

TEST_F(VkMsgTest, FallbackOfACallWithoutValueSaysWhetherItRanThrough) {
  SetRegistry(RegValue("ClientPath", Path("client")));
  int ran = 0;
  // A call that runs through gives true and writes nothing.
  EXPECT_TRUE(Fallback("closing the connection", [&] { ++ran; }));
  // Nothing failed, so not even an empty log file is created.
  EXPECT_FALSE(AlertLog(Path("client")).has_value());
  EXPECT_FALSE(Fallback("closing the connection", [&] {
    ++ran;
    throw platform::Exception("already closed");
  }));
  // Each lambda ran exactly once: Fallback neither skips nor retries the call.
  EXPECT_EQ(ran, 2);
  // The base class is named "Exception", as ClassName gives it.
  EXPECT_EQ(AlertLog(Path("client")), Lines({"closing the connection: Exception: already closed"}));
  // Only the class asked for is caught.
  EXPECT_THROW(Fallback<platform::EOleError>("closing the connection",
                                             [] { throw platform::EConvertError("x"); }),
               platform::EConvertError);
}

}  // namespace
}  // namespace VkMsg
