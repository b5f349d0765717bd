#pragma once

// The two arrays a job travels in, by name. The request is what the option
// window sends the application server and what the server stores:
// [environment, condition captions, condition values], with a schedule and a
// dynamic-field block after them for a periodic job. The work call is the
// argument array a report's work library runs with, made by the window for a
// local run and by the job runner from a stored request. Both sides of the
// wire reach the positions through these names only, so that they cannot
// drift apart.

#include <cstdint>

#include "platform/core/Variant.h"

namespace JobRequest {

/* The parts of a request, counted from its lower bound (0). */
enum TPart : int32_t {
  kEnvironment = 0,
  kCaptions = 1,
  kValues = 2,
  kSchedule = 3,       // periodic jobs only
  kDynamicFields = 4,  // periodic jobs only
};

/* The fields of the environment, by index (the environment runs from 1 to
   its field count). The generic window fills 1 to 9, the job window 10 to 12,
   the report window 13 and 14. */
enum TField : int32_t {
  kProgramCode = 1,     // in upper case
  kFieldCount = 2,      // the environment's upper bound
  kConditionCount = 3,  // the captions' and values' upper bound
  kCompanyId = 4,
  kUserId = 5,
  kDbName = 6,
  kMadeAt = 7,  // when the window built the request (a date)
  kServerClass = 8,
  kProgramKind = 9,      // upper case; lower case for a periodic job
  kGenerationMode = 10,  // 0 job queue, 1 real time, 2 at RunAt
  kRunAt = 11,           // the submission time, or the time asked for (a date)
  kNotify = 12,          // the recipients' XML, "" for none (an integer in the earlier generation)
  kOutputs = 13,         // the output bits
  kDataType = 14,        // the report's data-type code
};

/* The field count of each window's environment. */
inline constexpr int32_t kGenericFields = kProgramKind;
inline constexpr int32_t kJobFields = kNotify;
inline constexpr int32_t kReportFields = kDataType;

/* The output bits of a report job. */
inline constexpr int32_t kReportFile = 1;  // the report file (PDF)
inline constexpr int32_t kHtml = 2;        // HTML for web browsing
inline constexpr int32_t kPrint = 4;       // printed at once
inline constexpr int32_t kExcel = 8;       // the workbook (.xlsx)
inline constexpr int32_t kAllOutputs = kReportFile | kHtml | kPrint | kExcel;

/* Not an output of its own: the runner's ask, beside the output bits, that a
   run whose outputs show prices and amounts writes them a second time
   without, named PROGRAM-KEY-USER + kNoPriceSuffix + the extension, for the
   recipients who may not see them. The library alone decides whether its
   outputs show prices; when they do not, it writes no second set. */
inline constexpr int32_t kNoPriceCopy = 16;
inline constexpr char kNoPriceSuffix[] = "-noprice";

/* The first element of a condition value that is a range, [mark, from, to],
   and of one that is a list, [mark, row 1, ...]. */
inline constexpr char kRangeMark[] = "\x04";
inline constexpr char kListMark[] = "\x05";

/* A stored request read without trust: any shape gives an answer, and what
   the request does not hold is Empty. */
class TStoredRequest {
 public:
  /* Keeps a reference: Request outlives the reader. */
  explicit TStoredRequest(const platform::Variant& request) : request_(request) {}
  explicit TStoredRequest(platform::Variant&&) = delete;

  /* True for a one-dimensional array of at least the three parts every
     request has. */
  bool HasParts() const;
  /* The part at its position from the request's lower bound; Empty when
     there is none. */
  platform::Variant Part(TPart part) const;
  /* The environment's field, Empty when the request has no environment
     array or the environment no such index. */
  platform::Variant Field(TField field) const;

 private:
  const platform::Variant& request_;
};

/* The argument array of a report's work library for a kind other than "B"
   (bounds 0..11). Texts stay the Variants they travel as (byte strings in the
   client's code page from the window, whatever a stored request holds from
   the runner); the work library reads and checks them. */
struct TWorkCall {
  enum TElement : int32_t {
    kJobId = 0,
    kDataType = 1,
    kCompanyId = 2,
    kUserId = 3,
    kDbName = 4,
    kValues = 5,
    kCount = 6,
    kKind = 7,  // the program kind in upper case
    kJobKey = 8,
    kOutputs = 9,
    kGenerate = 10,    // 1: make the outputs; 0: prepare the data only
    kUICodePage = 11,  // the language the run is made in
  };
  static constexpr int32_t kElements = kUICodePage + 1;

  platform::Variant JobId, DataType, CompanyId, UserId, DbName;
  platform::Variant Values;
  int32_t Count = 1;
  platform::Variant Kind, JobKey;
  int32_t Outputs = kReportFile;
  bool Generate = true;
  platform::Variant UICodePage;

  /* The array, bounds 0..11; Count, Outputs and Generate (1 or 0) as
     integers. */
  platform::Variant ToVariant() const;
  /* Reads a one-dimensional array of twelve elements, whatever its lower
     bound. Count, Outputs and Generate (non-zero for true) are a number or
     the text of one. Raises platform::EConvertError naming the element for
     an array of another shape or an element that is not a number. */
  static TWorkCall FromVariant(const platform::Variant& args);
};

}  // namespace JobRequest
