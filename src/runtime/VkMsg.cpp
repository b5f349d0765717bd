/*
 * Keeps a daily alert log of timestamped lines and builds its entries: a report of a platform
 * exception laid out by its class, and a one-line description of whichever exception is being
 * handled. FormatExceptionReport turns the exception into lines through ReportHeader and
 * ErrorLines and passes each line to WriteAlert. RecordCurrentException, which the Fallback
 * templates call, goes through DescribeCurrentException and then WriteAlert. WriteAlert looks up
 * the folder again through GetAlertBasePath on every call, so a registry change takes effect on
 * the next line. The public functions catch whatever their steps raise, so logging never
 * interrupts the caller.
 */
#include "runtime/VkMsg.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/Registry.h"
#include "platform/core/SysUtils.h"
#include "runtime/LibStrs.h"

namespace VkMsg {

namespace {

// Where the alert log goes when nothing better is known.
constexpr char kFallbackFolder[] = "/tmp";
// The longest temporary folder the system hands out.
constexpr size_t kMaxTempPath = 255;

// Each side of the header is 34 hyphens, so a blank title gives 68 hyphens in a row, and title "T"
// gives 34 hyphens, " on T ", then 34 more.
const std::string kHyphens(34, '-');

std::string ReportHeader(std::string_view title) {
  std::string header = kHyphens;
  // Blankness is judged on the trimmed title, so "   " adds nothing, but a title that is kept is
  // written untrimmed.
  if (!platform::Trim(title).empty()) header += " on " + std::string(title) + " ";
  return header + kHyphens;
}

/* The numbered lines describing e, by its class. */
std::vector<std::string> ErrorLines(const platform::Exception& e) {
  std::vector<std::string> lines;
  if (const auto* db = dynamic_cast<const platform::EDBEngineError*>(&e)) {
    int number = 0;
    // Entries are numbered from 01 in list order, so an engine error with no entries adds no lines
    // and the report counts 0.
    for (const auto& entry : db->Errors()) {
      // %.2d pads the number to two digits (1 gives "01"), and the message goes in as an argument,
      // so a "%" inside it is not read as a format.
      lines.push_back(platform::Format("EDBEngineError Error %.2d: Code: %d, Message: %s",
                                       {++number, entry.Code, entry.Message}));
    }
  } else if (const auto* os = dynamic_cast<const platform::EWin32Error*>(&e)) {
    // An OS error has a single code, so it always makes exactly one line numbered 01.
    lines.push_back(platform::Format("EWin32Error Error %.2d: Code: %d, Message: %s",
                                     {1, os->ErrorCode(), os->Message()}));
  } else if (const auto* io = dynamic_cast<const platform::EInOutError*>(&e)) {
    lines.push_back(platform::Format("EInOutError Error %.2d: Code: %d, Message: %s",
                                     {1, io->ErrorCode(), io->Message()}));
  } else {
    // The message is appended as it is: it may hold a "%" of its own.
    lines.push_back(std::string("Exception is ") + e.ClassName() + "\r\n" +
                    platform::Format("Message %.2d: ", {1}) + e.Message());
  }
  return lines;
}

/* A type's readable name ("std::runtime_error", "int"). */
std::string TypeName(const std::type_info* type) {
  // A null type, which the catch-all path can get when the type cannot be found, is reported under
  // a fixed name.
  if (type == nullptr) return "unknown exception";
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so the unique_ptr releases it with free; a
  // non-zero status leaves the raw mangled name as the answer.
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? readable.get() : type->name();
}

}  // namespace

std::string GetAlertBasePath() {
  try {
    platform::Registry registry(platform::RegRoot::LocalMachine);
    std::string path;
    if (registry.OpenKeyReadOnly(LibStrs::kBrantorKey)) {
      path = registry.ReadString("ClientPath");
      // An empty ClientPath, whether the value is absent or set to "", falls through to
      // ServerPath.
      if (path.empty()) path = registry.ReadString("ServerPath");
    }
    if (path.empty()) {
      path = platform::TempDir();
      // A temporary folder longer than 255 characters is dropped, so the path falls back to /tmp.
      if (path.size() > kMaxTempPath) path.clear();
    }
    if (path.empty()) return kFallbackFolder;
    // Backslashes become slashes, so "D:\VRK\Server" becomes "D:/VRK/Server".
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
  } catch (...) {
    return kFallbackFolder;
  }
}

bool WriteAlert(std::string_view text) {
  try {
    // One reading of the clock serves both the file name and the stamp, so a line never lands in a
    // file dated differently from its own stamp.
    const platform::DateTime now = platform::Now();
    const std::string fileName =
        "Alert_KORALGenerator_" + platform::FormatDateTime("yyyymmdd", now) + ".log";
    const std::string line = "[" + platform::DateTimeToStr(now) + "] " + std::string(text);
    return LibStrs::AppendLogLine(GetAlertBasePath(), fileName, line);
  } catch (...) {
    return false;
  }
}

void FormatExceptionReport(const platform::Exception* e, std::string_view title,
                           std::string_view programmerMessage) {
  try {
    // The header is written even when there is no exception and no programmer message, so every
    // report leaves at least one line.
    WriteAlert(ReportHeader(title));
    if (e != nullptr) {
      WriteAlert("讯息信息:");
      const std::vector<std::string> lines = ErrorLines(*e);
      for (const std::string& line : lines) WriteAlert(line);
      // The count is the number of lines ErrorLines produced, so the generic branch counts 1 even
      // though its line holds a CR LF.
      WriteAlert(platform::Format("ErrorMessage Count: %d", {static_cast<int32_t>(lines.size())}));
    }
    // " \t" counts as blank and writes nothing.
    if (!platform::Trim(programmerMessage).empty()) {
      WriteAlert("Programer Message: " + std::string(programmerMessage));
    }
  } catch (...) {
    // The report is a last resort; a failure in it has nowhere else to go.
  }
}

std::string DescribeCurrentException() {
  // With no active exception the bare throw below would call std::terminate, so this case is
  // answered first.
  if (!std::current_exception()) return "no exception";
  try {
    // Rethrowing lets the catch clauses sort the exception. Platform exceptions are tried first,
    // so they are named by ClassName rather than by their C++ type.
    throw;
  } catch (const platform::Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  } catch (const std::exception& e) {
    // typeid on a reference gives the dynamic type, so a thrown std::runtime_error is named as
    // that type and not as std::exception.
    return TypeName(&typeid(e)) + ": " + e.what();
  } catch (...) {
    // An exception that is not a std::exception has only its type to show: throw 42 gives "int".
    return TypeName(abi::__cxa_current_exception_type());
  }
}

void RecordCurrentException(std::string_view what) noexcept {
  try {
    // Building the string can itself throw, for example bad_alloc; the catch keeps the noexcept
    // promise.
    WriteAlert(std::string(what) + ": " + DescribeCurrentException());
  } catch (...) {
    // The alert log is the last place a reason can go.
  }
}

}  // namespace VkMsg
