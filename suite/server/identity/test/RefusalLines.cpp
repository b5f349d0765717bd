/*
 * Collects refusal-log lines into a locked vector while an instance lives, and detaches the log
 * when it is destroyed.
 */
#include "suite/server/identity/test/RefusalLines.h"

#include "suite/server/identity/Rules.h"

namespace identity::test {

RefusalLines::RefusalLines() {
  // The callback captures this, so the destructor has to reset the log before the object goes
  // away.
  SetRefusalLog([this](const std::string& line) {
    const std::lock_guard hold(lock_);
    lines_.push_back(line);
  });
}

RefusalLines::~RefusalLines() { SetRefusalLog({}); }

std::vector<std::string> RefusalLines::Lines() const {
  const std::lock_guard hold(lock_);
  return lines_;
}

void RefusalLines::Clear() {
  const std::lock_guard hold(lock_);
  lines_.clear();
}

}  // namespace identity::test
