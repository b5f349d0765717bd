/*
 * Packs and unpacks the argument array of a run, and reads parts and fields of a stored request.
 * Reads go through IsVector and At, so a missing or out-of-range element gives Empty instead of
 * raising. ToVariant builds a zero-based array. FromVariant accepts any low bound, but requires
 * exactly kElements elements.
 */
#include "runtime/JobRequest.h"

#include <optional>
#include <string>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"

namespace JobRequest {

using platform::Variant;

namespace {

bool IsVector(const Variant& value) { return value.IsArray() && value.DimCount() == 1; }

// index is absolute, not an offset from the low bound.
Variant At(const Variant& array, int32_t index) {
  return IsVector(array) && index >= array.LowBound() && index <= array.HighBound() ? array[index]
                                                                                    : Variant();
}

// A number, or the text of one; an array is no text and raises as the
// Variant's conversion does.
std::optional<int32_t> NumberOf(const Variant& value) {
  // A numeric value is read as an integer. Anything else is trimmed and parsed, giving nullopt
  // when the text is not an integer.
  if (value.IsNumeric()) return value.AsInteger();
  return platform::TryStrToInt(platform::Trim(platform::VarToStr(value)));
}

}  // namespace

bool TStoredRequest::HasParts() const {
  // Requires indices up to low bound + kValues to exist, which is at least kValues + 1 elements.
  return IsVector(request_) && request_.HighBound() - request_.LowBound() >= kValues;
}

Variant TStoredRequest::Part(TPart part) const {
  return IsVector(request_) ? At(request_, request_.LowBound() + part) : Variant();
}

// field is used as an absolute index into the environment part, so it only matches when that
// part's own low bound is 0.
Variant TStoredRequest::Field(TField field) const { return At(Part(kEnvironment), field); }

Variant TWorkCall::ToVariant() const {
  Variant args = platform::VarArrayCreate({{0, kElements - 1}});
  args[kJobId] = JobId;
  args[kDataType] = DataType;
  args[kCompanyId] = CompanyId;
  args[kUserId] = UserId;
  args[kDbName] = DbName;
  args[kValues] = Values;
  args[kCount] = Variant(Count);
  args[kKind] = Kind;
  args[kJobKey] = JobKey;
  args[kOutputs] = Variant(Outputs);
  args[kGenerate] = Variant(int32_t{Generate ? 1 : 0});
  args[kUICodePage] = UICodePage;
  return args;
}

TWorkCall TWorkCall::FromVariant(const Variant& args) {
  // Example: an array with bounds 1..kElements is accepted, and each element is read relative to
  // its low bound of 1.
  if (!IsVector(args) || args.HighBound() - args.LowBound() + 1 != kElements)
    throw platform::EConvertError("the run expects an array of " + std::to_string(kElements) +
                                  " arguments");
  const auto element = [&args](TElement e) -> const Variant& { return args[args.LowBound() + e]; };
  const auto number = [&element](TElement e) {
    const std::optional<int32_t> n = NumberOf(element(e));
    if (!n)
      throw platform::EConvertError("argument " + std::to_string(e) +
                                    " of the run is not a number");
    return *n;
  };
  TWorkCall call;
  call.JobId = element(kJobId);
  call.DataType = element(kDataType);
  call.CompanyId = element(kCompanyId);
  call.UserId = element(kUserId);
  call.DbName = element(kDbName);
  call.Values = element(kValues);
  // No work library reads the count, so a count that is no number stays 0
  // rather than refusing the run.
  call.Count = element(kCount).IsArray() ? 0 : NumberOf(element(kCount)).value_or(0);
  call.Kind = element(kKind);
  call.JobKey = element(kJobKey);
  // Outputs and Generate must be numbers or numeric text. Otherwise the run is refused with the
  // element's index in the message. Any non-zero Generate counts as true.
  call.Outputs = number(kOutputs);
  call.Generate = number(kGenerate) != 0;
  call.UICodePage = element(kUICodePage);
  return call;
}

}  // namespace JobRequest
