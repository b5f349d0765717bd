#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {
class Exception;
}

/* The alert log and the exception report: failures that must not interrupt
   the user are written to a small daily text file and the program goes on. */
namespace VkMsg {

/* The folder the alert log lives under: the registry value "ClientPath", else
   "ServerPath", of the suite's key ("\" read as "/"); when both are empty the
   temporary folder (if it is at most 255 characters); "/tmp" when that is
   empty too or anything fails. */
std::string GetAlertBasePath();

/* Appends "[<date and time>] " + text and CR LF to
   <GetAlertBasePath>/Log/Alert_KORALGenerator_<YYYYMMDD>.log, the time stamp
   being DateTimeToStr of the clock's present moment. False when the line
   could not be written; never raises. */
bool WriteAlert(std::string_view text);

/* Writes the report of an error through WriteAlert: a header of hyphens with
   the title (when not blank), then for e (nullptr = none) its class, numbered
   messages and their count, then "Programer Message: " + programmerMessage
   when that is not blank. Never raises; lines that cannot be written are
   lost. */
void FormatExceptionReport(const platform::Exception* e, std::string_view title,
                           std::string_view programmerMessage);

// ---- Call, fall back, record the reason -------------------------------------
// The one way a step that may fail gives way to a fall-back without losing
// why: the failure becomes one line of the alert log,
//     <what>: <exception class>: <message>

/* What Fallback<AnyException> catches: every exception, std or not. */
struct AnyException {};

/* The class and message of the exception being handled (call only inside a
   handler): "EOleError: call failed" for the platform's exceptions (by their
   class name), the type's name and what() for other std exceptions, the
   type's name alone for anything else. */
std::string DescribeCurrentException();

/* Writes "<what>: " + DescribeCurrentException() through WriteAlert (call
   only inside a handler). Never raises. */
void RecordCurrentException(std::string_view what) noexcept;

/* Runs call and returns its value; when it raises an exception of class
   Caught (AnyException: any exception at all) returns value instead and
   records What (what was being done) with the exception in the alert log.
   Other exceptions pass through, unrecorded. */
template <class Caught = std::exception, class Call>
std::invoke_result_t<Call&> Fallback(std::string_view what, Call&& call,
                                     std::invoke_result_t<Call&> value) {
  if constexpr (std::is_same_v<Caught, AnyException>) {
    try {
      return std::invoke(call);
    } catch (...) {
      RecordCurrentException(what);
    }
  } else {
    try {
      return std::invoke(call);
    } catch (const Caught&) {
      RecordCurrentException(what);
    }
  }
  return value;
}

/* The same for a call whose value is not wanted: true when it ran through,
   false when it raised and the reason was recorded. */
template <class Caught = std::exception, class Call>
bool Fallback(std::string_view what, Call&& call) {
  return Fallback<Caught>(
      what,
      [&call] {
        std::invoke(call);
        return true;
      },
      false);
}

}  // namespace VkMsg
