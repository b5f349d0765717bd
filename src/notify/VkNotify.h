#pragma once

// Notification recipients: the recipient list a job carries (environment
// field 12) read into the rows of the recipients grid and written back, and
// the portal's user list asked for and read.

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace VkNotify {

/* The recipient types; a dialog keeps one of them (the portal's when the
   company runs the portal). */
inline constexpr char kSystemUserType[] = "1.系统用户";
inline constexpr char kPortalUserType[] = "5.Portal用户";

/* A row of the recipients grid: code, name, mobile, mail, type line, and
   the three delivery flags (message, short message, mail) as "Y" or "N"
   (or "" for a box never set). */
using TRecipientRow = std::array<std::string, 8>;

/* The rows of a recipient list (at least one, empty when the text is not a
   list, such as "N"). Every recipient element of the list is read, in the
   list's order, whatever its number. TypeLine: the kept type line, shown
   for a recipient whose type is its first character. */
std::vector<TRecipientRow> LoadRecipients(const std::string& list, const std::string& typeLine);

/* The list of the rows with a code, numbered R1, R2, ... in their order (an
   empty row between them leaves no gap), or "N" when there is none. */
std::string BuildRecipients(const std::vector<TRecipientRow>& rows);

/* The request for the portal's method "PORTAL.getAllUser" (the language by
   the system code page: "936", "950" or any other). */
std::string PortalRequest(const std::string& userId, const std::string& companyId,
                          const std::string& systemCodePage);

/* The portal's answer read: on success (Status code "0") the users as
   [Id, Name] pairs in the answer's order; otherwise Failure gets the
   answer's description (or why the answer cannot be read). */
struct TPortalUsers {
  bool Ok = false;
  std::vector<std::pair<std::string, std::string>> Users;
  std::string Failure;
};
TPortalUsers ReadPortalUsers(const std::string& response);

/* Calls a web service's method through the library "CallWebService.dll"
   (loaded by name from the program's folder, else from the search path,
   and kept loaded): the request goes out, the answer comes back through a
   temporary file "~Mubao_<time>.tmp" in the temporary folder, which is
   deleted. The answer in the system's code page (read as UTF-8 unless it
   declares another encoding); "" when the library or its export is missing
   or the service gave nothing. When the program's last command-line
   argument is "T", a message first pauses the call. */
std::string InvokeWebService(const std::string& endpoint, const std::string& method,
                             const std::string& request);
/* The library InvokeWebService loads instead of the one it looks for
   (tests); empty: the usual search. */
void SetWebServiceLibrary(const std::string& path);

}  // namespace VkNotify
