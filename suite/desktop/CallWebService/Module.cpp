// CallWebService.dll: calls a method of a web service. Its one export,
// CallWebServiceFx(endpoint, method, request, file), posts the request (UTF-8
// XML) to the endpoint with the method named in the SOAPAction header and
// writes the answer's body into the file. When the service cannot be
// reached, does not answer within the time limit (VK_WEBSERVICE_TIMEOUT
// seconds, 15 unless set) or answers with an HTTP error (but a refusal, 403,
// that is an answer of the portal's form, which is kept), the file gets a
// failure answer of the portal's form instead, a Status whose code is "-1"
// and whose Description says what went wrong, so the caller can tell the
// user.
//
// The portal answers only the application server's signed-in users: when
// the process has a source of portal tickets (Outside::SetPortalTicketSource,
// kept in the platform layer the host program shares with the modules it
// loads), the request carries its ticket as "Authorization: Bearer
// <ticket>"; when the source cannot give one, nothing is posted and the
// failure answer says why. Without a source no ticket is sent.

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/core/Launch.h"
#include "platform/core/SysUtils.h"

namespace {

// A UTF-8 literal as bytes.
std::string u8s(const char8_t* text) { return reinterpret_cast<const char*>(text); }

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void Write(const char* file, const std::string& text) {
  if (std::FILE* out = std::fopen(file, "wb")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

// The failure answer: "网页服务 <endpoint> 没有回应：<why>" in UTF-8.
std::string Failure(const char* endpoint, const std::string& why) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status code=\"-1\" "
         "Description=\"" +
         platform::HtmlEscaped(u8s(u8"\u7F51\u9875\u670D\u52A1 ") + endpoint +
                               u8s(u8" \u6CA1\u6709\u56DE\u5E94\uFF1A") + why) +
         "\"/></Response>";
}

// A ticket fit for a header line: visible ASCII only, so that no text of
// the source can end the line and add headers of its own.
bool HeaderSafe(const std::string& ticket) {
  if (ticket.empty()) return false;
  for (const char c : ticket)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// The Authorization header of the process's portal ticket, "" without a
// source; False with Why when the source has none to give.
bool TicketHeader(std::string& header, std::string& why) {
  header.clear();
  const platform::PortalTicketSource source = platform::ProcessPortalTicketSource();
  if (!source) return true;
  std::string ticket;
  try {
    ticket = source();
  } catch (const std::exception& e) {
    // "没有门户票据：" in UTF-8.
    why = u8s(u8"\u6CA1\u6709\u95E8\u6237\u7968\u636E\uFF1A") + e.what();
    return false;
  }
  if (!HeaderSafe(ticket)) {
    why = u8s(u8"\u95E8\u6237\u7968\u636E\u65E0\u6548");  // "门户票据无效"
    return false;
  }
  header = "Authorization: Bearer " + ticket;
  return true;
}

long TimeoutSeconds() {
  const char* set = std::getenv("VK_WEBSERVICE_TIMEOUT");
  const long seconds = set ? std::atol(set) : 0;
  return seconds > 0 ? seconds : 15;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void CallWebServiceFx(const char* endpoint,
                                                                        const char* method,
                                                                        const char* request,
                                                                        const char* file) {
  if (!endpoint || !method || !request || !file) return;
  std::string ticket, refused;
  if (!TicketHeader(ticket, refused)) {
    Write(file, Failure(endpoint, refused));
    return;
  }
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return;
  CURL* curl = curl_easy_init();
  if (!curl) return;
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
  headers = curl_slist_append(headers, ("SOAPAction: \"" + std::string(method) + "\"").c_str());
  if (!ticket.empty()) headers = curl_slist_append(headers, ticket.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, endpoint);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, TimeoutSeconds());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, 16L << 20);
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode done = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (done != CURLE_OK) {
    Write(file, Failure(endpoint, error[0] ? error : curl_easy_strerror(done)));
  } else if (status < 400 || (status == 403 && answer.find("<Response") != std::string::npos)) {
    // A refusal of the portal's own (no ticket, or one that does not fit
    // the request) says why in its Status.
    Write(file, answer);
  } else {
    Write(file, Failure(endpoint, "The requested URL returned error: " + std::to_string(status)));
  }
}
