/*
 * Drives the automation objects outside the application server, the queue manager and the browser,
 * both made by class name. Every web address that leaves the process first passes through the
 * process-wide signer. Navigate, ProbeUrl and OpenUrl each call SignedWebAddress before using an
 * address, so one signer set with SetWebAddressSigner changes all three at once. The signer and
 * the portal-ticket source are held by the platform layer, and the setters here only forward to
 * it. ProbeUrl checks an address with a blocking libcurl GET, and OpenUrl hands it to an external
 * opener program.
 */
#include "outside/Automation.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "platform/core/Launch.h"

namespace Outside {

using platform::Variant;

Variant CreateQueueManager() { return Variant(platform::CreateOleObject(kQueueManagerClass)); }

Variant OpenReport(const Variant& queueManager, const Variant& args) {
  return platform::CallMethod(queueManager, "OpenReport", {args});
}

Variant CreateBrowser() { return Variant(platform::CreateOleObject(kBrowserClass)); }

void PlaceBrowser(const Variant& browser, int left, int top, int width, int height) {
  // The properties are written in this order, one PutProperty each; the browser test compares this
  // exact sequence.
  platform::PutProperty(browser, "Visible", Variant(true));
  platform::PutProperty(browser, "left", Variant(int32_t{left}));
  platform::PutProperty(browser, "top", Variant(int32_t{top}));
  platform::PutProperty(browser, "height", Variant(int32_t{height}));
  platform::PutProperty(browser, "width", Variant(int32_t{width}));
  platform::PutProperty(browser, "menubar", Variant(false));
  platform::PutProperty(browser, "addressbar", Variant(false));
  platform::PutProperty(browser, "toolbar", Variant(false));
}

namespace {

// libcurl write callback that takes and drops each chunk of the body. Returning size * count
// reports every byte as taken; a smaller value would make libcurl abort the transfer.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

void SetWebAddressSigner(WebAddressSigner signer) {
  platform::SetProcessAddressSigner(std::move(signer));
}

void SetPortalTicketSource(PortalTicketSource source) {
  platform::SetProcessPortalTicketSource(std::move(source));
}

std::string SignedWebAddress(const std::string& url) {
  // Called with a copy: signing asks the server, which takes its time.
  const WebAddressSigner signer = platform::ProcessAddressSigner();
  // An empty std::function means no signer, and the address comes back unchanged. A signer that
  // throws passes its exception to the caller.
  return signer ? signer(url) : url;
}

void Navigate(const Variant& browser, const std::string& url) {
  platform::CallMethod(browser, "Navigate", {Variant(SignedWebAddress(url))});
}

void ProbeUrl(const std::string& address) {
  const std::string url = SignedWebAddress(address);
  // Function-local static, so curl_global_init runs once per process, on the first probe. Its
  // outcome is kept, so after a failed start every later probe throws as well.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) throw platform::Exception("libcurl cannot start");
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw platform::Exception("libcurl cannot start");
  const char* set = std::getenv("VK_WEBREPORT_PROBE_TIMEOUT");
  // Only a positive number in the variable counts. For example, "3" gives 3 seconds; unset, "0",
  // "-5" or "abc" (atol gives 0) all give 10. The same value bounds the connection and the whole
  // transfer.
  const long timeout = set && std::atol(set) > 0 ? std::atol(set) : 10;
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Only http and https are allowed. An address with any other scheme fails in curl_easy_perform,
  // and the thrown message starts with that signed address.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, timeout);
  // Keeps libcurl from using signals for its timeouts, which matters when probes run on threads
  // other than the main one.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // An HTTP status of 400 or above makes curl_easy_perform fail, so an error page counts as a
  // failed probe rather than an answer.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  const CURLcode done = curl_easy_perform(curl.get());
  if (done != CURLE_OK)
    throw platform::Exception(url + ": " + (error[0] ? error : curl_easy_strerror(done)));
}

bool OpenUrl(const std::string& address, std::string* why) {
  std::string url;
  try {
    // A failure to sign becomes a false answer carrying the exception's text. Navigate and
    // ProbeUrl, unlike this function, let that exception propagate.
    url = SignedWebAddress(address);
  } catch (const std::exception& e) {
    if (why) *why = e.what();
    return false;
  }
  std::string program = "xdg-open";
  if (const char* set = std::getenv("VK_REPORT_OPENER"); set && *set) {
    // "none" reports success without starting anything. An empty variable fails the *set test, so
    // the default xdg-open is kept.
    if (std::string(set) == "none") return true;
    program = set;
  }
  // An empty reason means the opener started. The opener tests show a non-zero exit code and its
  // stderr text returned here instead.
  const std::string reason = platform::StartDetached({program, url});
  if (reason.empty()) return true;
  if (why) *why = reason;
  return false;
}

}  // namespace Outside
