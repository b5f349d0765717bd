// The goods-receipt list's work library: its export hands out the
// controller whose Run generates the report and whose MessageText tells
// what the last run did.

#include <memory>

#include "outside/ServerModule.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "suite/db/ServerConfig.h"
#include "suite/db/Text.h"
#include "suite/server/PVQR82S/ReceiptJob.h"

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
    AddMethod("MessageText", 0, 0,
              [this](std::vector<Variant>&) { return suitedb::ToClient(message_); });
  }

 private:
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
