#include "suite/web/HttpSite/HttpSite.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace httpsite
