#pragma once

#include <functional>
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
/* Navigate(Url), the address signed first (SetWebAddressSigner). */
void Navigate(const platform::Variant& browser, const std::string& url);

/* Asks Url (signed first, SetWebAddressSigner) synchronously (an HTTP GET,
   VK_WEBREPORT_PROBE_TIMEOUT seconds at most, 10 unless set). Raises platform::Exception with the
   reason when it cannot be reached or answers an HTTP error. */
void ProbeUrl(const std::string& url);

/* Asks the operating system to open Url (signed first,
   SetWebAddressSigner; its opener, xdg-open); false when it could not be
   signed, could not be started or ended at once with an error, with the
   reason in Why. VK_REPORT_OPENER, when set, names the program started instead
   ("none": nothing, for headless runs). */
bool OpenUrl(const std::string& url, std::string* why = nullptr);

/* The web-report site shows a page only for an address the application
   server signed: ProbeUrl, Navigate and OpenUrl pass every address through
   Signer first when one is set (it answers the address to use, or raises
   why it cannot be signed), and use it unchanged when none is (an empty
   function: the default). The signer is the process's
   (platform::SetProcessAddressSigner): one the desktop host sets reaches
   the plug-ins it loads. The desktop host sets SignThroughAppServer
   (AppServer.h) after its sign-in. */
using WebAddressSigner = std::function<std::string(const std::string& url)>;
void SetWebAddressSigner(WebAddressSigner signer);
/* Url through the signer, or Url when none is set. */
std::string SignedWebAddress(const std::string& url);

/* The company portal answers its users only with a ticket of the
   application server's (identity::SignPortalTicket): CallWebService.dll
   asks Source for one before each call and sends it as
   "Authorization: Bearer <ticket>"; when Source raises, the call is not
   made and its answer says why. Without a source (an empty function: the
   default) no ticket is sent. The source is the process's
   (platform::SetProcessPortalTicketSource), as the signer is. The desktop
   host sets PortalTicketFromAppServer (AppServer.h) after its sign-in. */
using PortalTicketSource = std::function<std::string()>;
void SetPortalTicketSource(PortalTicketSource source);

}  // namespace Outside
