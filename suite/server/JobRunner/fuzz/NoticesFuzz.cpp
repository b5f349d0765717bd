// Fuzz target for the recipient list a job carries, as the job runner reads
// it at a run's end (libFuzzer), against a database with the suite's schema
// and no users. Besides the sanitizers' checks, the notices keep the
// promised limits: a known channel, no address over kMaxAddressBytes, and
// nobody told when the list is refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "suite/server/JobRunner/Notices.h"
#include "suite/db/Database.h"
#include "suite/db/Seed.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

suitedb::Database& Db() {
  static suitedb::Database db = [] {
    suitedb::Database opened = suitedb::Database::Open(":memory:", true);
    suitedb::CreateSchema(opened);
    return opened;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string refused;
  const std::vector<jobrunner::TNotice> notices =
      jobrunner::NoticesOf(Db(), platform::Variant(text), "DS", &refused);
  Require(refused.empty() || notices.empty());
  for (const jobrunner::TNotice& n : notices) {
    Require(n.Channel == 'M' || n.Channel == 'S' || n.Channel == 'E');
    Require(!n.Recipient.empty() && n.Address.size() <= jobrunner::kMaxAddressBytes);
  }
  return 0;
}
