/*
 * Checks the shape of the OpenReport argument array, looks up the job it names, and builds a
 * TDesignJob from what it finds. FindDesignJob works in a fixed order: it checks the argument
 * shape and that the two users agree, then reads the job row and its program name, then parses the
 * stored request JSON for the data type and values, and last confirms that the prepared table
 * exists. The table's name is built from the program, job, key and data type. Each refusal is
 * raised as an EOpenReport whose code names the step that failed.
 */
#include "suite/desktop/QueueManager/DesignJob.h"

#include "platform/core/SysUtils.h"
#include "runtime/JobRequest.h"
#include "suite/server/PVQR82S/ReceiptQuery.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"

namespace queuemanager {

using platform::Variant;
using suitedb::U8;

namespace {

// True only for a one-dimensional array with exactly Count elements, counted inclusively from its
// own bounds: an array indexed 0..3 has 4.
bool Vector(const Variant& v, int count) {
  return v.IsArray() && v.DimCount() == 1 && v.HighBound() - v.LowBound() + 1 == count;
}

// A nested array here means a job field is not a single value, which is refused as a bad argument.
// Anything else is converted from the client's text and trimmed.
std::string Text(const Variant& v) {
  if (v.IsArray()) throw EOpenReport(kBadArguments, U8(u8"开启报表的参数不是文字"));
  return platform::Trim(suitedb::FromClient(v));
}

}  // namespace

TDesignJob FindDesignJob(suitedb::Database& db, const Variant& args) {
  // Elements are reached from LowBound because Variant arrays need not start at 0. The job array's
  // fourth element and the outer third element are only counted, never read.
  if (!Vector(args, 3) || !Vector(args[args.LowBound()], 4))
    throw EOpenReport(kBadArguments,
                      U8(u8"开启报表的参数应为 [[作业编号, 作业键, 用户, 保留数字], 用户, true]"));
  const Variant& job = args[args.LowBound()];
  TDesignJob d;
  d.JobId = Text(job[job.LowBound()]);
  d.JobKey = Text(job[job.LowBound() + 1]);
  d.UserId = Text(job[job.LowBound() + 2]);
  // The user inside the job array must match the second argument, or the call is refused before
  // the database is touched.
  if (!platform::SameText(d.UserId, Text(args[args.LowBound() + 1])))
    throw EOpenReport(kBadArguments, U8(u8"开启报表的两个用户不同"));
  // An empty ID or the text ERROR means the server did not register the job, so no lookup is
  // tried.
  if (d.JobId.empty() || platform::SameText(d.JobId, "ERROR"))
    throw EOpenReport(kNoJob, U8(u8"服务器没有登记这个作业"));

  suitedb::Statement q = db.Prepare(
      "SELECT j.program_code, j.company_id, j.user_id, j.request_json, coalesce(p.name, '') FROM "
      "job j LEFT JOIN program p ON p.code = j.program_code WHERE j.job_id = ?1");
  q.Bind(1, d.JobId);
  // A missing row and another user's job give the same refusal, so the answer does not show
  // whether the job exists.
  if (!q.Step() || !platform::SameText(q.ColumnText(2), d.UserId))
    throw EOpenReport(kNoJob, U8(u8"找不到用户 ") + d.UserId + U8(u8" 的作业 ") + d.JobId);
  d.ProgramCode = q.ColumnText(0);
  d.CompanyId = q.ColumnText(1);
  // The LEFT JOIN with coalesce yields an empty name when no program row exists, and the code then
  // stands in as the name.
  d.ProgramName = q.ColumnText(4).empty() ? d.ProgramCode : q.ColumnText(4);
  if (d.ProgramCode != "PVQR82")
    throw EOpenReport(kNoDesigner, U8(u8"报表设计不支持程序 ") + d.ProgramCode);

  // The job's environment and values, as the report window sent them.
  Variant request;
  // A parse failure of the stored JSON is reported as kNoJob with the parser's message appended.
  try {
    request = suitedb::JsonTextToVariant(q.ColumnText(3));
  } catch (const std::exception& e) {
    throw EOpenReport(kNoJob, U8(u8"作业的请求无法读取：") + e.what());
  }
  const JobRequest::TStoredRequest stored(request);
  // The request must be a three-element array whose environment part is an array; anything else is
  // an incomplete job.
  if (!Vector(request, 3) || !stored.Part(JobRequest::kEnvironment).IsArray())
    throw EOpenReport(kNoJob, U8(u8"作业的请求不完整"));
  d.DataType = platform::Trim(suitedb::FromClient(stored.Field(JobRequest::kDataType)));
  // For example, program PVQR82, job 0000005120261213120000, key 000000510001 and data type A give
  // PVQR820000005120261213120000000000510001A.
  d.PreparedTable = d.ProgramCode + d.JobId + d.JobKey + d.DataType;
  // The name is checked before HasTable, so a name that fails IsPreparedTableName is never looked
  // up.
  if (!pvqr82s::IsPreparedTableName(d.PreparedTable) ||
      !db.HasTable(d.PreparedTable))
    throw EOpenReport(kNoPreparedData, U8(u8"作业 ") + d.JobId + U8(u8" 的数据没有准备好（") +
                                           d.PreparedTable + U8(u8"）"));
  // Args repeats the job's identity and values for the report's header, taking Values from the
  // stored request rather than from the arguments.
  d.Args.JobId = d.JobId;
  d.Args.JobKey = d.JobKey;
  d.Args.CompanyId = d.CompanyId;
  d.Args.UserId = d.UserId;
  d.Args.DataType = d.DataType;
  d.Args.Values = stored.Part(JobRequest::kValues);
  return d;
}

}  // namespace queuemanager
