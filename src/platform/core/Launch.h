#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

/* Starts Command (program, then its arguments; a program without a slash is
   looked for on the search path) detached from this process, so that it
   outlives it, and watches it for a moment (VK_OPENER_SETTLE seconds, 1
   unless set): a browser or an opener that cannot run ends at once.
   Answers "" when it started and still runs or ended well, else the reason
   for the user: it could not be started (the system's reason), or it ended
   at once with an exit code or a signal, with the last line it wrote to
   standard error. */
std::string StartDetached(const std::vector<std::string>& command);

/* The process's signer of the web addresses it probes and opens
   (Outside::SetWebAddressSigner): kept in this shared library, which the
   program and every module it loads share, so that a signer the host
   program sets reaches the probes and browsers of the plug-ins it loads,
   whose own parts are their own. An empty function: none. Thread-safe. */
using AddressSigner = std::function<std::string(const std::string& url)>;
void SetProcessAddressSigner(AddressSigner signer);
AddressSigner ProcessAddressSigner();

/* The process's source of the company portal's tickets
   (Outside::SetPortalTicketSource), kept here for the same reason: the
   web-service library a plug-in loads asks the one the host program set.
   It answers a ticket or raises why there is none. An empty function:
   none. Thread-safe. */
using PortalTicketSource = std::function<std::string()>;
void SetProcessPortalTicketSource(PortalTicketSource source);
PortalTicketSource ProcessPortalTicketSource();

}  // namespace platform
