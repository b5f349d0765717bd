/*
 * Checks that a job request variant has the expected array shape and pulls out the fields the job
 * table keeps. CheckRequest examines the outer array, then the environment block, then the
 * captions and values blocks, and, for the longer form only, the schedule and dynamic-field
 * blocks. It stops at the first problem and returns it as text. The anonymous-namespace helpers
 * test array shape and read integers without throwing. On success the result is nullopt and
 * JobFacts holds trimmed, client-decoded texts; on failure facts may already be partly filled.
 */
#include "suite/server/ReportCounterS/JobRequest.h"

#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "runtime/JobRequest.h"
#include "suite/db/Text.h"

namespace reportcounter {

using platform::Variant;
using platform::VarType;
using namespace JobRequest;

namespace {

bool IsOneDimensional(const Variant& value) { return value.IsArray() && value.DimCount() == 1; }

// Only numeric and string variants are tried. A string that AsInteger cannot convert raises
// platform::Exception, which becomes nullopt so the caller reports a message instead of failing.
std::optional<int32_t> IntegerOf(const Variant& value) {
  if (!value.IsNumeric() && value.Type() != VarType::String && value.Type() != VarType::OleStr)
    return std::nullopt;
  try {
    return value.AsInteger();
  } catch (const platform::Exception&) {
    return std::nullopt;
  }
}

// An array from 1 to count; an empty array of any lower bound counts as 1..0.
bool RunsFromOneTo(const Variant& value, int32_t count) {
  if (!IsOneDimensional(value)) return false;
  // An empty array has its high bound below its low bound (for example 0..-1). It matches only a
  // count of zero, whatever its low bound.
  if (value.HighBound() < value.LowBound()) return count == 0;
  return value.LowBound() == 1 && value.HighBound() == count;
}

}  // namespace

// Facts are written as the checks pass, so on a returned problem the caller must ignore facts.
std::optional<std::string> CheckRequest(const Variant& request, JobFacts& facts) {
  if (!IsOneDimensional(request) || request.LowBound() != 0 ||
      (request.HighBound() != kValues && request.HighBound() != kDynamicFields))
    return std::string("作业请求必须是三个或五个元素的数组（0..2 或 0..4）");
  const TStoredRequest stored(request);
  const Variant& env = request[kEnvironment];
  // The environment must start at 1 and reach at least kDbName, so the fields read below up to the
  // database name exist.
  if (!IsOneDimensional(env) || env.LowBound() != 1 || env.HighBound() < kDbName)
    return std::string("环境设置必须是从 1 开始、至少六个元素的数组");
  // The environment's own declared count must equal its upper bound: an environment 1..11 passes
  // only if its count entry reads 11.
  const std::optional<int32_t> envCount = IntegerOf(stored.Field(kFieldCount));
  if (!envCount || *envCount != env.HighBound())
    return platform::Format("环境设置的数量（第 2 项）与数组上界 %d 不符", {env.HighBound()});
  facts.ProgramCode =
      platform::UpperCase(platform::Trim(suitedb::FromClient(stored.Field(kProgramCode))));
  if (facts.ProgramCode.empty()) return std::string("环境设置缺少程序代号（第 1 项）");
  facts.CompanyID = platform::Trim(suitedb::FromClient(stored.Field(kCompanyId)));
  facts.UserID = platform::Trim(suitedb::FromClient(stored.Field(kUserId)));
  facts.DbName = platform::Trim(suitedb::FromClient(stored.Field(kDbName)));
  // Only the program code and user are required here; a blank company or database still passes.
  if (facts.UserID.empty()) return std::string("环境设置缺少用户代号（第 5 项）");
  // Zero conditions is allowed and then requires the captions and values blocks to be empty
  // arrays.
  const std::optional<int32_t> conditions = IntegerOf(stored.Field(kConditionCount));
  if (!conditions || *conditions < 0)
    return std::string("环境设置的条件数量（第 3 项）不是有效的整数");
  const Variant& captions = request[kCaptions];
  if (!RunsFromOneTo(captions, *conditions) || !RunsFromOneTo(request[kValues], *conditions))
    return platform::Format("条件文字与条件信息必须是从 1 到 %d 的数组", {*conditions});
  for (int32_t i = 1; i <= *conditions; ++i)
    if (!IsOneDimensional(captions[i])) return platform::Format("第 %d 项条件文字不是数组", {i});
  if (request.HighBound() == kDynamicFields) {
    if (!IsOneDimensional(request[kSchedule])) return std::string("周期设置（第 3 项）不是数组");
    const Variant& dynamic = request[kDynamicFields];
    if (!IsOneDimensional(dynamic) || dynamic.LowBound() != 0 || dynamic.HighBound() < 0)
      return std::string("动态日期字段（第 4 项）不是从 0 开始的数组");
    // The dynamic block's element 0 must equal its upper bound: three records at 1..3 need element
    // 0 to be 3.
    const std::optional<int32_t> records = IntegerOf(dynamic[0]);
    if (!records || *records != dynamic.HighBound())
      return std::string("动态日期字段的数量与数组上界不符");
  }
  facts.ProgramKind = platform::Trim(suitedb::FromClient(stored.Field(kProgramKind)));
  // GenerationMode stays nullopt when the entry is absent or is not a number.
  facts.GenerationMode = IntegerOf(stored.Field(kGenerationMode));
  // RunAt is cleared first so a reused facts cannot keep an earlier value; only a Date-typed entry
  // yields a moment.
  facts.RunAt.clear();
  if (const Variant runAt = stored.Field(kRunAt); runAt.Type() == VarType::Date) {
    const platform::FormatSettings settings;
    facts.RunAt = platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", runAt.AsDate(), settings);
  }
  return std::nullopt;
}

}  // namespace reportcounter
