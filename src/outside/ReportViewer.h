#pragma once

#include <functional>
#include <string>

/* Shows a report's output to the user: a report file (PDF) in the suite's
   report viewer "vkview", HTML (a report's web page, a help page) in the
   suite's browser (the browser object, Chromium), else through the system's
   opener (xdg-open). */
namespace Outside {

/* Opens Path (".pdf", ".html" or ".xlsx", the last by the system's
   opener); false when no viewer could be started or
   it ended at once with an error (platform::StartDetached), with the reason
   for the user in Why. The environment variable VK_REPORT_OPENER, when set,
   names the program started instead with the path as its one argument
   ("none": nothing is started, for headless runs). */
bool ShowReportFile(const std::string& path, std::string* why = nullptr);

/* Replaces what ShowReportFile does (tests); an empty function restores it. */
void SetReportOpener(std::function<bool(const std::string& path)> opener);

}  // namespace Outside
