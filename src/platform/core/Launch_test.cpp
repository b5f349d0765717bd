#include "platform/core/Launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/test/CoreTestSupport.h"

namespace platform {
namespace {

// A program that cannot start or ends at once with an error answers why; one
// that ends well or goes on running answers nothing.
TEST(Launch, AProgramThatCannotRunSaysWhy) {
  // Long enough for a stand-in to end on a busy machine; a program that
  // goes on running is left after it.
  const test::ScopedEnv settle("VK_OPENER_SETTLE", "60");
  const struct {
    std::vector<std::string> command;
    std::string reason;  // "" when it ran
  } cases[] = {
      {{"/nonexistent/opener", "x"}, "cannot start /nonexistent/opener: No such file or directory"},
      {{"no-such-opener-anywhere"},
       "cannot start no-such-opener-anywhere: No such file or directory"},
      {{"/bin/sh", "-c", "echo starting >&2; echo 'no display here' >&2; exit 3"},
       "/bin/sh ended with exit code 3: no display here"},
      {{"/bin/sh", "-c", "exit 4"}, "/bin/sh ended with exit code 4"},
      {{"/bin/sh", "-c", "kill -TERM $$"}, "/bin/sh ended by signal 15"},
      {{"/bin/sh", "-c", "echo fine >&2; exit 0"}, ""},
      {{"true"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.back());
    EXPECT_EQ(StartDetached(c.command), c.reason);
  }
}

TEST(Launch, AProgramStillRunningAfterItsMomentHasStarted) {
  const test::ScopedEnv settle("VK_OPENER_SETTLE", "1");
  EXPECT_EQ(StartDetached({"/bin/sh", "-c", "exec sleep 10 >/dev/null"}), "");
}

}  // namespace
}  // namespace platform
