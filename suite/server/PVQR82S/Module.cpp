// The goods-receipt list's work library: its export hands out the
// controller whose Run generates the report, whose MessageText tells what
// the last run did and whose Count says how many receipts and lines a
// job's conditions select.

#include <algorithm>
#include <memory>
#include <utility>

#include "outside/ServerModule.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "suite/db/ServerConfig.h"
#include "suite/db/Text.h"
#include "suite/server/PVQR82S/ReceiptJob.h"
#include "suite/server/PVQR82S/ReceiptQuery.h"

namespace {

using platform::Variant;
using pvqr82s::U8;

class Controller : public platform::AutoObject {
 public:
  Controller() : AutoObject("PVQR82S.Controller") {
    AddMethod("Run", 1, 1, [this](std::vector<Variant>& a) {
      Run(a[0]);
      return Variant();
    });
    /* Count(values 1..15, time limit in ms) -> [status, receipts, lines,
       message]: status 0 counted, 1 not within the time limit, 2 the
       conditions cannot be read or the database failed (the message, GB,
       says why). Counts only: nothing is written. */
    AddMethod("Count", 2, 2, [](std::vector<Variant>& a) { return Count(a[0], a[1]); });
    AddMethod("MessageText", 0, 0,
              [this](std::vector<Variant>&) { return suitedb::ToClient(message_); });
  }

 private:
  static Variant Count(const Variant& values, const Variant& limit) {
    const auto answer = [](int status, int64_t receipts, int64_t lines, const std::string& text) {
      return platform::VarArrayOf({Variant(int32_t{status}), Variant(static_cast<double>(receipts)),
                                   Variant(static_cast<double>(lines)),
                                   Variant(suitedb::Utf8ToGb(text))});
    };
    try {
      const int limitMs = limit.IsNumeric() ? limit.AsInteger() : 0;
      const pvqr82s::TReceiptConditions conditions = pvqr82s::ReadConditions(values);
      suitedb::Database db = suitedb::OpenServerDatabase();
      const pvqr82s::TReceiptCount count =
          pvqr82s::CountReceipts(db, conditions, std::max(limitMs, 0));
      suitedb::KeepServerDatabase(std::move(db));
      return answer(0, count.Receipts, count.Lines, "");
    } catch (const pvqr82s::ECountTimeLimit&) {
      return answer(1, 0, 0, U8(u8"无法在时限内完成计数"));
    } catch (const pvqr82s::EBadCondition& e) {
      return answer(2, 0, 0, U8(u8"条件无法计数：") + e.what());
    } catch (const std::exception& e) {
      return answer(2, 0, 0, U8(u8"计数失败：") + e.what());
    }
  }

  void Run(const Variant& args) {
    message_.clear();
    try {
      const pvqr82s::TJobArgs job = pvqr82s::ReadJobArgs(args);
      suitedb::Database db = suitedb::OpenServerDatabase();
      const suitedb::ServerConfig config = suitedb::LoadServerConfig();
      message_ =
          pvqr82s::RunJob(job, db, config.InstallPath + Outside::kReportOutputFolder).Message;
    } catch (const pvqr82s::EBadCondition& e) {
      Fail(std::string(U8(u8"进货单明细表未产生：")) + e.what());
    } catch (const std::exception& e) {
      Fail(std::string(U8(u8"进货单明细表产生失败：")) + e.what());
    }
  }
  [[noreturn]] void Fail(const std::string& text) {
    message_ = text;
    throw platform::Exception(suitedb::Utf8ToGb(text));
  }

  std::string message_;  // UTF-8
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetSvrController(
    platform::DispatchPtr* result) {
  *result = std::make_shared<Controller>();
}
