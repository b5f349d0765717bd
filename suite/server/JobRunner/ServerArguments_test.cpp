// The runner's command line: each option replaces its default, the rest is
// refused with a message.

#include "suite/server/JobRunner/ServerArguments.h"

#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "suite/server/JobRunner/LocalTime.h"

namespace jobrunner {
namespace {

TEST(RunnerArgumentsTest, ReadsTheCommandLineAndRefusesTheRest) {
  TRunnerOptions defaults;
  defaults.Database = "configured.db";
  defaults.HostMemoryMb = 512;
  // With no arguments, the fields the caller set pass through unchanged, and the other fields keep
  // their struct defaults: two workers, no fixed clock, not UntilIdle.
  const Arguments none = ParseArguments({}, defaults);
  EXPECT_EQ(none.Options.Database, "configured.db");
  EXPECT_EQ(none.Options.HostMemoryMb, 512);
  EXPECT_EQ(none.Options.Workers, 2);
  EXPECT_FALSE(none.Options.UntilIdle);
  EXPECT_FALSE(none.Options.NowMs);
  EXPECT_FALSE(none.Help);

  const Arguments given =
      ParseArguments({"--db",          "x.db", "--workers",      "5",
                      "--lease",       "7",    "--notice-lease", "90",
                      "--time-limit",  "30",   "--memory-limit", "0",
                      "--poll",        "15",   "--work-folder",  "/a",
                      "--work-folder", "b/",   "--now",          "2024-03-05 06:07:08",
                      "--once"},
                     defaults);
  EXPECT_EQ(given.Options.Database, "x.db");
  EXPECT_EQ(given.Options.Workers, 5);
  // The lease options take seconds and come back in milliseconds: 7 becomes 7000 and 90 becomes
  // 90000.
  EXPECT_EQ(given.Options.LeaseMs, 7000);
  EXPECT_EQ(given.Options.NoticeLeaseMs, 90000);
  EXPECT_EQ(given.Options.TimeLimitSeconds, 30);
  EXPECT_EQ(given.Options.HostMemoryMb, 0);
  EXPECT_EQ(given.Options.PollMs, 15);
  EXPECT_EQ(given.Options.WorkFolders, (std::vector<std::string>{"/a/", "b/"}));
  ASSERT_TRUE(given.Options.NowMs);
  const std::optional<TLocalTime> local = ParseLocalText("2024-03-05 06:07:08");
  ASSERT_TRUE(local);
  // The expected instant comes from the same parse-and-convert path rather than a written-out
  // number, so the check does not depend on the time zone.
  EXPECT_EQ(given.Options.NowMs(), *LocalToInstant(*local) * 1000);
  EXPECT_TRUE(given.Options.UntilIdle);
  EXPECT_TRUE(ParseArguments({"--help"}).Help);

  // Each case meets one refusal: a missing value, a number just outside either bound, a
  // non-number, an empty value, a time that does not parse or a date that does not exist, or an
  // unknown option. "--host" is refused here because main handles it before any parsing.
  const std::vector<std::vector<std::string>> refused = {
      {"--workers"},
      {"--workers", "0"},
      {"--workers", "65"},
      {"--lease", "x"},
      {"--time-limit", "0"},
      {"--memory-limit", "-1"},
      {"--poll", "60001"},
      {"--db", ""},
      {"--now", "yesterday"},
      {"--now", "2024-02-30 00:00:00"},
      {"--nope"},
      {"--host"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
    // The check expects platform::Exception, so the EConvertError the parser throws passes it.
    EXPECT_THROW(ParseArguments(args), platform::Exception);
  }
}

}  // namespace
}  // namespace jobrunner
