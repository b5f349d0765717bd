#pragma once

#include <string>

#include "platform/core/Variant.h"

/* The automation objects outside the suite's server: the queue manager that
   opens the report designer, and the browser that shows a web report. */
namespace Outside {

inline constexpr char kQueueManagerClass[] = "QueueManagerC.Class1";
inline constexpr char kBrowserClass[] = "InternetExplorer.Application";

/* A new queue manager by class name. */
platform::Variant CreateQueueManager();
/* OpenReport(Args): 0 when the designer opened. */
platform::Variant OpenReport(const platform::Variant& queueManager, const platform::Variant& args);

/* A new browser by class name. */
platform::Variant CreateBrowser();
/* Puts the browser at (Left, Top) with Width x Height, without menu,
   address and tool bars, and makes it visible. */
void PlaceBrowser(const platform::Variant& browser, int left, int top, int width, int height);
/* Navigate(Url). */
void Navigate(const platform::Variant& browser, const std::string& url);

/* Asks Url synchronously (an HTTP GET, VK_WEBREPORT_PROBE_TIMEOUT seconds at
   most, 10 unless set). Raises platform::Exception with the reason when it
   cannot be reached or answers an HTTP error. */
void ProbeUrl(const std::string& url);

/* Asks the operating system to open Url (its opener, xdg-open); false when
   it could not be started or ended at once with an error, with the reason
   in Why. VK_REPORT_OPENER, when set, names the program started instead
   ("none": nothing, for headless runs). */
bool OpenUrl(const std::string& url, std::string* why = nullptr);

}  // namespace Outside
